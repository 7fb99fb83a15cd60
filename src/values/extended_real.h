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

#include <bit>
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

// The loads and stores of doubles and singles take their common case
// inline: a normal value, and a normal ExtendedReal whose exponent lies in
// the normal range of the format.  Everything else (zeros, subnormals,
// infinities, NaNs, unsupported encodings, values beyond the range) goes to
// the general conversions, which give the same bits and flags for the
// common case too.
namespace binary_conversion {

ExtendedReal loadDouble(uint64_t bits);
ExtendedReal loadSingle(uint32_t bits);
uint64_t storeDouble(ExtendedReal x);
uint32_t storeSingle(ExtendedReal x);

// A normal value of a format with `fractionBits` stored fraction bits,
// `exponentBits` exponent bits and the given bias: the exponent rebiased,
// the fraction under the explicit integer bit.  Exact.
template <int fractionBits, int bias, int exponentBits>
bool loadNormal(uint64_t bits, ExtendedReal& x) {
  constexpr uint64_t kExponentMask = (uint64_t{1} << exponentBits) - 1;
  constexpr uint64_t kFractionMask = (uint64_t{1} << fractionBits) - 1;
  const uint64_t exponent = (bits >> fractionBits) & kExponentMask;
  if (exponent - 1 >= kExponentMask - 1) return false;  // 0 or all ones
  const uint64_t sign = (bits >> (fractionBits + exponentBits)) & 1;
  x.signExponent =
      static_cast<uint16_t>(sign << 15 | (exponent - bias + 16383));
  x.significand = uint64_t{1} << 63 | (bits & kFractionMask)
                                          << (63 - fractionBits);
  return true;
}

// x rounded to nearest, ties to even, into such a format, when x is normal
// with an exponent in the format's normal range and the rounded value stays
// in it; inexact is raised when bits were dropped.  There is no subnormal
// shift here, so nothing is tiny.
template <int fractionBits, int bias, int exponentBits>
bool storeNormal(ExtendedReal x, uint64_t& bits) {
  constexpr int64_t kMaxExponent = (int64_t{1} << exponentBits) - 1;
  constexpr int kShift = 63 - fractionBits;
  const int64_t exponent = int64_t{x.biasedExponent()} - 16383 + bias;
  if ((x.significand >> 63) == 0 || exponent < 1 || exponent >= kMaxExponent)
    return false;
  const uint64_t kept = x.significand >> kShift;
  const uint64_t dropped = x.significand << (64 - kShift);
  const bool up = (dropped >> 63) != 0 && ((dropped << 1) != 0 || (kept & 1));
  // The implicit bit adds one to the exponent field, a carry out of the
  // fraction another.
  const uint64_t magnitude =
      (static_cast<uint64_t>(exponent - 1) << fractionBits) + kept + up;
  if (magnitude >= static_cast<uint64_t>(kMaxExponent) << fractionBits)
    return false;  // rounds to infinity: overflow
  if (dropped != 0) arithmeticFlags() |= fpflag::kInexact;
  bits = uint64_t{x.isNegative()} << (fractionBits + exponentBits) | magnitude;
  return true;
}

}  // namespace binary_conversion

inline ExtendedReal ExtendedReal::fromDouble(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  ExtendedReal x;
  if (binary_conversion::loadNormal<52, 1023, 11>(bits, x)) return x;
  return binary_conversion::loadDouble(bits);
}

inline ExtendedReal ExtendedReal::fromSingle(float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  ExtendedReal x;
  if (binary_conversion::loadNormal<23, 127, 8>(bits, x)) return x;
  return binary_conversion::loadSingle(bits);
}

inline double ExtendedReal::toDouble() const {
  uint64_t bits;
  if (!binary_conversion::storeNormal<52, 1023, 11>(*this, bits))
    bits = binary_conversion::storeDouble(*this);
  return std::bit_cast<double>(bits);
}

inline float ExtendedReal::toSingle() const {
  uint64_t bits;
  if (!binary_conversion::storeNormal<23, 127, 8>(*this, bits))
    bits = binary_conversion::storeSingle(*this);
  return std::bit_cast<float>(static_cast<uint32_t>(bits));
}

ExtendedReal add(ExtendedReal a, ExtendedReal b);
ExtendedReal subtract(ExtendedReal a, ExtendedReal b);
ExtendedReal multiply(ExtendedReal a, ExtendedReal b);
ExtendedReal divide(ExtendedReal a, ExtendedReal b);

// Ordered comparison of numbers (false when either is a NaN); +0 == -0.
// less and lessOrEqual raise invalid when either operand is a NaN or an
// unsupported encoding; equal only for a signalling NaN or an unsupported
// encoding.
bool less(ExtendedReal a, ExtendedReal b);
bool lessOrEqual(ExtendedReal a, ExtendedReal b);
bool equal(ExtendedReal a, ExtendedReal b);

enum class Rounding { kNearestEven, kTowardZero };

// x rounded to an integral value in the given direction; exact apart from
// that rounding, which sets inexact when it changed the value.
ExtendedReal roundToIntegral(ExtendedReal x, Rounding rounding);

// The value of x when x is an integer in the int64_t range; otherwise none
// (a fraction, an infinity, a NaN, a value out of range).
std::optional<int64_t> exactInt64(ExtendedReal x);

}  // namespace quelvane
