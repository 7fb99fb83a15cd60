// ExtendedReal: the 80-bit extended working format of all arithmetic,
// implemented in software so that every compiler and processor gives the
// same bits.
//
// Layout: 1 sign bit and a 15-bit exponent biased by 16383 in `signExponent`
// (sign in bit 15), and a 64-bit significand whose leading (integer) bit is
// explicit.  A finite non-zero value is significand / 2^63 * 2^(exp - 16383).
// Exponent 0 holds zeros and denormals (integer bit clear); exponent 0x7FFF
// holds infinities (significand 0x8000000000000000) and NaNs.
//
// Every operation rounds its exact result to a 64-bit significand, to
// nearest with ties to even, never traps, and sets the sticky flags below.
// Underflow is raised for a result that is tiny (below 2^-16382 after
// rounding to 64 bits with an unbounded exponent) and inexact.  An invalid
// operation (inf - inf, 0 * inf, 0 / 0, inf / inf, a signalling NaN operand,
// or an operand in one of the encodings that no operation produces: an
// exponent other than 0 with the integer bit clear) delivers the default
// NaN, sign 1, exponent 0x7FFF, significand 0xC000000000000000.  A NaN
// operand otherwise comes back quiet: of two, the quiet one, else the one
// with the larger significand, else the positive one.
#pragma once

#include <cstdint>
#include <optional>

namespace quelvane {

// Sticky exception flags, as a bit set.
namespace fpflag {
inline constexpr unsigned kInvalid = 1u << 0;
inline constexpr unsigned kDivisionByZero = 1u << 2;
inline constexpr unsigned kOverflow = 1u << 3;
inline constexpr unsigned kUnderflow = 1u << 4;
inline constexpr unsigned kInexact = 1u << 5;
}  // namespace fpflag

// The run's one working state: the flags raised since they were last cleared.
unsigned& arithmeticFlags();

// Tests and clears the flags, as every addition and subtraction of the run
// is followed: an invalid operation raises 5 (0xE001), else a division by
// zero 11 (0xE002), else an overflow 6 (0xE003); underflow and inexact pass.
void checkArithmetic();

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

ExtendedReal add(ExtendedReal a, ExtendedReal b);
ExtendedReal subtract(ExtendedReal a, ExtendedReal b);
ExtendedReal multiply(ExtendedReal a, ExtendedReal b);
ExtendedReal divide(ExtendedReal a, ExtendedReal b);

// Ordered comparison of numbers (false when either is a NaN); +0 == -0.
// Both raise invalid when either operand is a NaN or an unsupported
// encoding.
bool less(ExtendedReal a, ExtendedReal b);
bool lessOrEqual(ExtendedReal a, ExtendedReal b);

enum class Rounding { kNearestEven, kTowardZero };

// x rounded to an integral value in the given direction; exact apart from
// that rounding, which sets inexact when it changed the value.
ExtendedReal roundToIntegral(ExtendedReal x, Rounding rounding);

// The value of x when x is an integer in the int64_t range; otherwise none
// (a fraction, an infinity, a NaN, a value out of range).
std::optional<int64_t> exactInt64(ExtendedReal x);

}  // namespace quelvane
