// The kernels of the working format's arithmetic: the exact operations on
// normal operands, with the rounding to a 64-bit significand, to nearest
// with ties to even, and the loads and stores of normal doubles and singles.
// ExtendedReal's operations take them for their normal operands, which
// are the operands of every sum, product and quotient of a conversion; the
// quick paths of this folder call them directly, without a call.  Everything
// here gives the same bits and flags as the general path would.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "values/extended_format.h"

namespace quelvane::kernel {

// ---------------------------------------------------------------------------
// Encoding constants.

inline constexpr int32_t kBias = 16383;
inline constexpr int32_t kSpecialExponent = 0x7FFF;  // infinities and NaNs
inline constexpr uint16_t kSignBit = 0x8000;
inline constexpr uint64_t kIntegerBit = 0x8000000000000000u;
// The top fraction bit tells a quiet NaN from a signalling one.
inline constexpr uint64_t kQuietBit = 0x4000000000000000u;

inline void raise(unsigned flags) { arithmeticFlags() |= flags; }

inline uint16_t signWord(bool negative) { return negative ? kSignBit : 0; }

inline ExtendedReal zero(bool negative) { return {signWord(negative), 0}; }
inline ExtendedReal infinity(bool negative) {
  return {static_cast<uint16_t>(signWord(negative) | kSpecialExponent),
          kIntegerBit};
}
// A finite non-zero value with its significand shifted so that bit 63 is set:
// significand / 2^63 * 2^(exponent - kBias), the exponent unbounded below.
struct Unpacked {
  bool negative;
  int32_t exponent;
  uint64_t significand;
};

// Normal: a biased exponent from 1 to 0x7FFE with the integer bit set, the
// encoding of every finite non-zero value that is not a denormal.  classify
// gives such an operand Kind::kFinite, and unpack leaves its bits as they are
// (no leading zero to shift out), so the operations below may take it as
// Unpacked directly and skip the tests for special operands: they come to
// the same bits and flags as the general path.
inline bool isNormal(ExtendedReal x) {
  const unsigned e = x.biasedExponent();
  return e - 1u < unsigned{kSpecialExponent} - 1u &&
         (x.significand & kIntegerBit) != 0;
}

inline bool bothNormal(ExtendedReal a, ExtendedReal b) {
  return isNormal(a) && isNormal(b);
}

inline Unpacked unpackNormal(ExtendedReal x) {
  return {x.isNegative(), x.biasedExponent(), x.significand};
}

// ---------------------------------------------------------------------------
// 128-bit intermediate values, hi * 2^64 + lo.

struct Wide {
  uint64_t hi;
  uint64_t lo;
};

// x / 2^n with every bit shifted out or-ed into bit 0 ("jammed"), so that the
// rounding below still sees that the value lay above the truncated one.
inline Wide shiftRightJam(Wide x, int n) {
  if (n == 0) return x;
  if (n < 64) {
    const uint64_t lost = x.lo << (64 - n);
    return {x.hi >> n, (x.hi << (64 - n)) | (x.lo >> n) | (lost != 0)};
  }
  if (n < 128) {
    const uint64_t lost = (n == 64 ? 0 : x.hi << (128 - n)) | x.lo;
    return {0, (n == 64 ? x.hi : x.hi >> (n - 64)) | (lost != 0)};
  }
  return {0, (x.hi | x.lo) != 0};
}

// x * 2^n for 0 <= n < 128, bits above 2^128 dropped.
inline Wide shiftLeft(Wide x, int n) {
  if (n == 0) return x;
  if (n < 64) return {(x.hi << n) | (x.lo >> (64 - n)), x.lo << n};
  return {x.lo << (n - 64), 0};
}

inline int countLeadingZeros(Wide x) {
  return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

using U128 = unsigned __int128;

inline Wide multiply64(uint64_t a, uint64_t b) {
  const U128 p = static_cast<U128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
}

// (hi * 2^64) / d and its remainder, for hi < d (the quotient fits 64 bits).
// On x86-64 that is one divq: the compiler would call a general 128-bit
// division, which does not know that the quotient fits.
inline uint64_t divide128(uint64_t hi, uint64_t d, uint64_t& remainder) {
#if defined(__x86_64__)
  uint64_t quotient;
  asm("divq %[d]"
      : "=a"(quotient), "=d"(remainder)
      : "a"(uint64_t{0}), "d"(hi), [d] "rm"(d)
      : "cc");
  return quotient;
#else
  const U128 n = static_cast<U128>(hi) << 64;
  remainder = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

// ---------------------------------------------------------------------------
// Rounding.  `hi` holds the bits that are kept, `lo` the bits below them
// (bit 63 the round bit, the rest sticky).  To nearest, ties to even.

inline bool roundsUp(uint64_t hi, uint64_t lo) {
  return (lo >> 63) != 0 && ((lo << 1) != 0 || (hi & 1) != 0);
}

// Rounds the exact value m / 2^127 * 2^(exponent - kBias), with bit 63 of
// m.hi set, to the format and raises its flags: the general case, with
// results that are tiny or overflow.
//
// Underflow is a tiny result that is also inexact; tiny means below 2^-16382
// after rounding to 64 bits as if the exponent had no lower bound.  So a
// value just under 2^-16382 that rounds up to it is not tiny.
[[gnu::noinline]] inline ExtendedReal roundAndPackAny(bool negative,
                                                     int32_t exponent,
                                                     Wide m) {
  bool tiny = false;
  if (exponent <= 0) {
    tiny = exponent < 0 || m.hi != ~uint64_t{0} || !roundsUp(m.hi, m.lo);
    m = shiftRightJam(m, 1 - exponent);
    exponent = 0;
  }
  const bool inexact = m.lo != 0;
  if (roundsUp(m.hi, m.lo)) {
    ++m.hi;
    if (m.hi == 0) {  // 0xFFFF...F + 1: the significand doubles
      m.hi = kIntegerBit;
      ++exponent;
    }
  }
  // A denormal that rounds up into the integer bit becomes the smallest
  // normal, whose exponent is 1.
  if (exponent == 0 && (m.hi & kIntegerBit) != 0) exponent = 1;
  if (exponent >= kSpecialExponent) {
    raise(fpflag::kOverflow | fpflag::kInexact);
    return infinity(negative);
  }
  if (inexact) raise(fpflag::kInexact | (tiny ? fpflag::kUnderflow : 0));
  return {static_cast<uint16_t>(signWord(negative) | exponent), m.hi};
}

// The same, with the common case inline: a normal result that stays normal
// and finite when the rounding carries into one more binade.
inline ExtendedReal roundAndPack(bool negative, int32_t exponent, Wide m) {
  if (exponent > 0 && exponent < kSpecialExponent - 1) [[likely]] {
    if (m.lo != 0) raise(fpflag::kInexact);
    if (roundsUp(m.hi, m.lo) && ++m.hi == 0) {
      m.hi = kIntegerBit;  // 0xFFFF...F + 1: the significand doubles
      ++exponent;
    }
    return {static_cast<uint16_t>(signWord(negative) | exponent), m.hi};
  }
  return roundAndPackAny(negative, exponent, m);
}

// ---------------------------------------------------------------------------
// The four operations on finite non-zero operands.

inline ExtendedReal addFinite(Unpacked a, Unpacked b) {
  // a is the operand of larger magnitude, so a difference is never negative.
  if (a.exponent < b.exponent ||
      (a.exponent == b.exponent && a.significand < b.significand))
    std::swap(a, b);
  const int32_t distance = a.exponent - b.exponent;
  const Wide x{a.significand, 0};
  const Wide y = shiftRightJam(
      {b.significand, 0}, distance > 128 ? 128 : static_cast<int>(distance));
  int32_t exponent = a.exponent;
  if (a.negative == b.negative) {
    Wide sum{x.hi + y.hi, x.lo + y.lo};
    sum.hi += sum.lo < x.lo;
    if (sum.hi < x.hi) {  // carry out of bit 127: one more integer bit
      sum = shiftRightJam(sum, 1);
      sum.hi |= kIntegerBit;
      ++exponent;
    }
    return roundAndPack(a.negative, exponent, sum);
  }
  Wide diff{x.hi - y.hi, x.lo - y.lo};
  diff.hi -= x.lo < y.lo;
  if (diff.hi == 0 && diff.lo == 0) return zero(false);  // x - x is +0
  // With the operands a distance of 2 or more apart only one bit can cancel,
  // so a jammed sticky bit never reaches the round bit; closer operands are
  // aligned exactly.
  const int shift = countLeadingZeros(diff);
  return roundAndPack(a.negative, exponent - shift, shiftLeft(diff, shift));
}

inline ExtendedReal multiplyFinite(Unpacked a, Unpacked b) {
  // Two significands in [2^63, 2^64) give a product in [2^126, 2^128).
  Wide p = multiply64(a.significand, b.significand);
  int32_t exponent = a.exponent + b.exponent - kBias + 1;
  if ((p.hi & kIntegerBit) == 0) {
    p = shiftLeft(p, 1);
    --exponent;
  }
  return roundAndPack(a.negative != b.negative, exponent, p);
}

inline ExtendedReal divideFinite(Unpacked a, Unpacked b) {
  const uint64_t d = b.significand;
  int32_t exponent = a.exponent - b.exponent + kBias;
  uint64_t remainder = 0;
  Wide q;
  if (a.significand >= d) {
    // The ratio lies in [1, 2): 2^64 * ratio = 2^64 + ((a - d) * 2^64) / d,
    // whose top 64 bits are the significand and whose next bit rounds.
    const uint64_t low = divide128(a.significand - d, d, remainder);
    q = {kIntegerBit | (low >> 1), (low << 63) | (remainder != 0)};
  } else {
    // The ratio lies in (1/2, 1): the 64-bit quotient is the significand and
    // the remainder gives the round bit (2r >= d) and the sticky bit.
    const uint64_t high = divide128(a.significand, d, remainder);
    const bool roundBit = remainder >= d - remainder;
    const bool sticky = roundBit ? remainder != d - remainder : remainder != 0;
    q = {high, (uint64_t{roundBit} << 63) | sticky};
    --exponent;
  }
  return roundAndPack(a.negative != b.negative, exponent, q);
}

// ---------------------------------------------------------------------------
// The common case of the loads and stores of doubles and singles: a normal
// value, and a normal ExtendedReal whose exponent lies in the normal range
// of the format.  Everything else (zeros, subnormals, infinities, NaNs,
// unsupported encodings, values beyond the range) takes the general
// conversions above, which give the same bits and flags for the common case
// too.

// A normal value of a format with `fractionBits` stored fraction bits,
// `exponentBits` exponent bits and the given bias: the exponent rebiased,
// the fraction under the explicit integer bit.  Exact.
template <int fractionBits, int bias, int exponentBits>
inline bool loadNormal(uint64_t bits, ExtendedReal& x) {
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
inline bool storeNormal(ExtendedReal x, uint64_t& bits) {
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
  if (dropped != 0) raise(fpflag::kInexact);
  bits = uint64_t{x.isNegative()} << (fractionBits + exponentBits) | magnitude;
  return true;
}

}  // namespace quelvane::kernel
