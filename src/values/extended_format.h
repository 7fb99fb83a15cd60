// The 80-bit extended format: ExtendedReal's layout, its bits and its
// conversions, and the sticky exception flags of the working state.  The
// arithmetic on it is in extended_real.h.
//
// Layout: 1 sign bit and a 15-bit exponent biased by 16383 in `signExponent`
// (sign in bit 15), and a 64-bit significand whose leading (integer) bit is
// explicit.  A finite non-zero value is significand / 2^63 * 2^(exp - 16383).
// Exponent 0 holds zeros and denormals (integer bit clear); exponent 0x7FFF
// holds infinities (significand 0x8000000000000000) and NaNs.
#pragma once

#include <cstdint>

namespace quelvane {

// Sticky exception flags, as a bit set.
namespace fpflag {
inline constexpr unsigned kInvalid = 1u << 0;
inline constexpr unsigned kDivisionByZero = 1u << 2;
inline constexpr unsigned kOverflow = 1u << 3;
inline constexpr unsigned kUnderflow = 1u << 4;
inline constexpr unsigned kInexact = 1u << 5;
}  // namespace fpflag

// The working state of the thread that computes: the flags raised since
// they were last cleared.  Each thread has its own, so that folders
// converted side by side cannot see each other's flags.
inline unsigned& arithmeticFlags() {
  static thread_local unsigned flags = 0;
  return flags;
}

struct ExtendedReal {
  uint16_t signExponent = 0;
  uint64_t significand = 0;

  static constexpr ExtendedReal fromBits(uint16_t signExponent,
                                         uint64_t significand) {
    return ExtendedReal{signExponent, significand};
  }
  // Exact conversions.  Loading a signalling NaN makes it quiet and raises
  // invalid.
  static ExtendedReal fromInt32(int32_t v);
  static ExtendedReal fromUint64(uint64_t v);
  static ExtendedReal fromSingle(float v);
  static ExtendedReal fromDouble(double v);

  bool isNegative() const { return (signExponent & 0x8000) != 0; }
  uint16_t biasedExponent() const { return signExponent & 0x7FFF; }
  bool isZero() const { return biasedExponent() == 0 && significand == 0; }
  // Exponent 0x7FFF: an infinity when the significand is the integer bit
  // alone, else a NaN.
  bool isNaN() const {
    return biasedExponent() == 0x7FFF && significand != 0x8000000000000000u;
  }
  bool isInfinite() const {
    return biasedExponent() == 0x7FFF && significand == 0x8000000000000000u;
  }
  ExtendedReal negated() const {
    return ExtendedReal{static_cast<uint16_t>(signExponent ^ 0x8000),
                        significand};
  }
  ExtendedReal absolute() const {
    return ExtendedReal{static_cast<uint16_t>(signExponent & 0x7FFF),
                        significand};
  }

  // Rounded to nearest, ties to even; sets overflow, underflow and inexact
  // as the store of the value would.  Singles keep their subnormals.  A NaN
  // keeps the top bits of its payload and is stored quiet (a signalling one
  // raises invalid); an unsupported encoding stores the default NaN.
  double toDouble() const;
  float toSingle() const;
};

}  // namespace quelvane
