#include "values/extended_real.h"

#include <bit>
#include <utility>

#include "values/runtime_error.h"

namespace quelvane {

unsigned& arithmeticFlags() {
  static unsigned flags = 0;
  return flags;
}

void checkArithmetic() {
  constexpr uint16_t kInvalidOperation = 0xE001;
  constexpr uint16_t kDivisionByZero = 0xE002;
  constexpr uint16_t kArithmeticOverflow = 0xE003;
  const unsigned flags = arithmeticFlags();
  arithmeticFlags() = 0;
  if (flags & fpflag::kInvalid)
    raiseError(error::kIllegalCall, kInvalidOperation);
  if (flags & fpflag::kDivisionByZero)
    raiseError(error::kDivisionByZero, kDivisionByZero);
  if (flags & fpflag::kOverflow)
    raiseError(error::kOverflow, kArithmeticOverflow);
}

namespace {

// ---------------------------------------------------------------------------
// Encoding constants.

constexpr int32_t kBias = 16383;
constexpr int32_t kSpecialExponent = 0x7FFF;  // infinities and NaNs
constexpr uint16_t kSignBit = 0x8000;
constexpr uint64_t kIntegerBit = 0x8000000000000000u;
// The top fraction bit tells a quiet NaN from a signalling one.
constexpr uint64_t kQuietBit = 0x4000000000000000u;

// The default NaN that every invalid operation delivers: negative, quiet,
// empty payload.
constexpr ExtendedReal kIndefinite =
    ExtendedReal::fromBits(0xFFFF, 0xC000000000000000u);

void raise(unsigned flags) { arithmeticFlags() |= flags; }

uint16_t signWord(bool negative) { return negative ? kSignBit : 0; }

ExtendedReal zero(bool negative) { return {signWord(negative), 0}; }
ExtendedReal infinity(bool negative) {
  return {static_cast<uint16_t>(signWord(negative) | kSpecialExponent),
          kIntegerBit};
}

// ---------------------------------------------------------------------------
// Operand classes.  The encodings that the format allows but no operation
// produces (an exponent other than 0 with the integer bit clear: unnormals,
// pseudo-zeros, pseudo-infinities, pseudo-NaNs) are unsupported: using one is
// an invalid operation.  An exponent of 0 with the integer bit set (a
// pseudo-denormal) is accepted and means the same as exponent 1.

enum class Kind { kZero, kFinite, kInfinity, kQuietNaN, kSignalingNaN, kBad };

Kind classify(ExtendedReal x) {
  const uint16_t e = x.biasedExponent();
  const bool integerBit = (x.significand & kIntegerBit) != 0;
  if (e == kSpecialExponent) {
    if (!integerBit) return Kind::kBad;
    if ((x.significand << 1) == 0) return Kind::kInfinity;
    return (x.significand & kQuietBit) ? Kind::kQuietNaN : Kind::kSignalingNaN;
  }
  if (e == 0) return x.significand == 0 ? Kind::kZero : Kind::kFinite;
  return integerBit ? Kind::kFinite : Kind::kBad;
}

bool isNaNKind(Kind k) {
  return k == Kind::kQuietNaN || k == Kind::kSignalingNaN;
}

// A finite non-zero value with its significand shifted so that bit 63 is set:
// significand / 2^63 * 2^(exponent - kBias), the exponent unbounded below.
struct Unpacked {
  bool negative;
  int32_t exponent;
  uint64_t significand;
};

Unpacked unpack(ExtendedReal x) {
  // Denormals (and pseudo-denormals) share the scale of exponent 1.
  int32_t exponent = x.biasedExponent() == 0 ? 1 : x.biasedExponent();
  const int shift = std::countl_zero(x.significand);
  return {x.isNegative(), exponent - shift, x.significand << shift};
}

// Normal: a biased exponent from 1 to 0x7FFE with the integer bit set, the
// encoding of every finite non-zero value that is not a denormal.  classify
// gives such an operand Kind::kFinite, and unpack leaves its bits as they are
// (no leading zero to shift out), so the operations below may take it as
// Unpacked directly and skip the tests for special operands: they come to
// the same bits and flags as the general path.
bool isNormal(ExtendedReal x) {
  const unsigned e = x.biasedExponent();
  return e - 1u < unsigned{kSpecialExponent} - 1u &&
         (x.significand & kIntegerBit) != 0;
}

bool bothNormal(ExtendedReal a, ExtendedReal b) {
  return isNormal(a) && isNormal(b);
}

Unpacked unpackNormal(ExtendedReal x) {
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
Wide shiftRightJam(Wide x, int n) {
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
Wide shiftLeft(Wide x, int n) {
  if (n == 0) return x;
  if (n < 64) return {(x.hi << n) | (x.lo >> (64 - n)), x.lo << n};
  return {x.lo << (n - 64), 0};
}

int countLeadingZeros(Wide x) {
  return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

using U128 = unsigned __int128;

Wide multiply64(uint64_t a, uint64_t b) {
  const U128 p = static_cast<U128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
}

// (hi * 2^64) / d and its remainder, for hi < d (the quotient fits 64 bits).
uint64_t divide128(uint64_t hi, uint64_t d, uint64_t& remainder) {
  const U128 n = static_cast<U128>(hi) << 64;
  remainder = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
}

// ---------------------------------------------------------------------------
// Rounding.  `hi` holds the bits that are kept, `lo` the bits below them
// (bit 63 the round bit, the rest sticky).  To nearest, ties to even.

bool roundsUp(uint64_t hi, uint64_t lo) {
  return (lo >> 63) != 0 && ((lo << 1) != 0 || (hi & 1) != 0);
}

// Rounds the exact value m / 2^127 * 2^(exponent - kBias), with bit 63 of
// m.hi set, to the format and raises its flags.
//
// Underflow is a tiny result that is also inexact; tiny means below 2^-16382
// after rounding to 64 bits as if the exponent had no lower bound.  So a
// value just under 2^-16382 that rounds up to it is not tiny.
inline ExtendedReal roundAndPack(bool negative, int32_t exponent, Wide m) {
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

ExtendedReal repack(Unpacked u) {
  return roundAndPack(u.negative, u.exponent, {u.significand, 0});
}

// ---------------------------------------------------------------------------
// Special operands.

ExtendedReal invalid() {
  raise(fpflag::kInvalid);
  return kIndefinite;
}

ExtendedReal quieted(ExtendedReal x) {
  return {x.signExponent, x.significand | kQuietBit};
}

// The NaN result of an operation with at least one NaN operand: a quiet NaN
// wins over a signalling one, then the larger significand, then the positive
// sign.  A signalling operand makes it an invalid operation.
ExtendedReal propagateNaN(ExtendedReal a, Kind ka, ExtendedReal b, Kind kb) {
  if (ka == Kind::kSignalingNaN || kb == Kind::kSignalingNaN)
    raise(fpflag::kInvalid);
  if (!isNaNKind(kb)) return quieted(a);
  if (!isNaNKind(ka)) return quieted(b);
  if (ka != kb) return quieted(ka == Kind::kQuietNaN ? a : b);
  if (a.significand != b.significand)
    return quieted(a.significand > b.significand ? a : b);
  return quieted(a.isNegative() ? b : a);
}

// The result for operands of which at least one is unsupported or a NaN;
// false when both are numbers.
bool specialOperands(ExtendedReal a, Kind ka, ExtendedReal b, Kind kb,
                     ExtendedReal& result) {
  if (ka == Kind::kBad || kb == Kind::kBad) {
    result = invalid();
    return true;
  }
  if (isNaNKind(ka) || isNaNKind(kb)) {
    result = propagateNaN(a, ka, b, kb);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The four operations on finite non-zero operands.

ExtendedReal addFinite(Unpacked a, Unpacked b) {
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

ExtendedReal multiplyFinite(Unpacked a, Unpacked b) {
  // Two significands in [2^63, 2^64) give a product in [2^126, 2^128).
  Wide p = multiply64(a.significand, b.significand);
  int32_t exponent = a.exponent + b.exponent - kBias + 1;
  if ((p.hi & kIntegerBit) == 0) {
    p = shiftLeft(p, 1);
    --exponent;
  }
  return roundAndPack(a.negative != b.negative, exponent, p);
}

ExtendedReal divideFinite(Unpacked a, Unpacked b) {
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

ExtendedReal addOrSubtract(ExtendedReal a, ExtendedReal b, bool subtracting) {
  if (bothNormal(a, b)) {
    Unpacked y = unpackNormal(b);
    y.negative = y.negative != subtracting;
    return addFinite(unpackNormal(a), y);
  }
  const Kind ka = classify(a), kb = classify(b);
  ExtendedReal result;
  // A NaN operand keeps its own sign, so b is negated only after this.
  if (specialOperands(a, ka, b, kb, result)) return result;
  if (subtracting) b = b.negated();
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity && a.isNegative() != b.isNegative())
      return invalid();
    return a;
  }
  if (kb == Kind::kInfinity) return b;
  if (ka == Kind::kZero) {
    if (kb == Kind::kZero)
      return zero(a.isNegative() && b.isNegative());  // -0 only from -0 + -0
    return repack(unpack(b));
  }
  if (kb == Kind::kZero) return repack(unpack(a));
  return addFinite(unpack(a), unpack(b));
}

// ---------------------------------------------------------------------------
// Binary formats of memory: double and single.

struct BinaryFormat {
  int fractionBits;  // stored significand bits, the leading 1 implicit
  int32_t bias;
  uint64_t maxExponent;  // all ones: infinities and NaNs
  uint64_t defaultNaN;   // what an unsupported operand stores
};

constexpr BinaryFormat kDouble{52, 1023, 0x7FF, 0xFFF8000000000000u};
constexpr BinaryFormat kSingle{23, 127, 0xFF, 0xFFC00000u};

uint64_t signOf(const BinaryFormat& f, bool negative) {
  const int signShift = f.fractionBits + (f.maxExponent == 0x7FF ? 11 : 8);
  return uint64_t{negative} << signShift;
}

// Rounds x to the format as a store to memory does.  Tininess is judged
// after rounding, as in the arithmetic above.
uint64_t toBinary(ExtendedReal x, const BinaryFormat& f) {
  const uint64_t fractionMask = (uint64_t{1} << f.fractionBits) - 1;
  const uint64_t sign = signOf(f, x.isNegative());
  const uint64_t specialExponent = f.maxExponent << f.fractionBits;
  switch (classify(x)) {
    case Kind::kBad:
      raise(fpflag::kInvalid);
      return f.defaultNaN;
    case Kind::kSignalingNaN:
      raise(fpflag::kInvalid);
      [[fallthrough]];
    case Kind::kQuietNaN: {
      // The payload keeps the top fraction bits; the quiet bit is set.
      const uint64_t payload = (x.significand >> (63 - f.fractionBits)) |
                               (uint64_t{1} << (f.fractionBits - 1));
      return sign | specialExponent | (payload & fractionMask);
    }
    case Kind::kInfinity:
      return sign | specialExponent;
    case Kind::kZero:
      return sign;
    case Kind::kFinite:
      break;
  }
  const Unpacked u = unpack(x);
  const int64_t exponent = int64_t{u.exponent} - kBias + f.bias;
  if (exponent >= static_cast<int64_t>(f.maxExponent)) {
    raise(fpflag::kOverflow | fpflag::kInexact);
    return sign | specialExponent;
  }
  // Normal results keep fractionBits + 1 bits; subnormal ones fewer, down to
  // none at all far below the range.
  const int normalShift = 63 - f.fractionBits;
  int64_t shift = normalShift;
  bool tiny = false;
  if (exponent <= 0) {
    const Wide atNormalPrecision =
        shiftRightJam({u.significand, 0}, normalShift);
    const bool reachesNormal =
        exponent == 0 && atNormalPrecision.hi == (fractionMask << 1 | 1) &&
        roundsUp(atNormalPrecision.hi, atNormalPrecision.lo);
    tiny = !reachesNormal;
    shift += 1 - exponent;
  }
  const Wide m = shiftRightJam({u.significand, 0},
                               shift > 128 ? 128 : static_cast<int>(shift));
  const uint64_t rounded = m.hi + roundsUp(m.hi, m.lo);
  const bool inexact = m.lo != 0;
  // The implicit bit of a normal value adds one to the exponent field, and a
  // carry out of the top fraction bit adds another; a subnormal's carry makes
  // it the smallest normal in the same way.
  const uint64_t bits =
      exponent <= 0
          ? rounded
          : (static_cast<uint64_t>(exponent - 1) << f.fractionBits) + rounded;
  if (bits >= specialExponent) {
    raise(fpflag::kOverflow | fpflag::kInexact);
    return sign | specialExponent;
  }
  if (inexact) raise(fpflag::kInexact | (tiny ? fpflag::kUnderflow : 0));
  return sign | bits;
}

// The exact value of a double or single given by its bits.  Loading a
// signalling NaN is an invalid operation and makes it quiet.
ExtendedReal fromBinary(uint64_t bits, const BinaryFormat& f) {
  const uint64_t fractionMask = (uint64_t{1} << f.fractionBits) - 1;
  const bool negative = (bits & signOf(f, true)) != 0;
  const uint64_t exponent = (bits >> f.fractionBits) & f.maxExponent;
  const uint64_t fraction = bits & fractionMask;
  const int alignFraction = 63 - f.fractionBits;
  if (exponent == f.maxExponent) {
    ExtendedReal special = infinity(negative);
    if (fraction == 0) return special;
    special.significand |= fraction << alignFraction;
    if ((special.significand & kQuietBit) == 0) {
      raise(fpflag::kInvalid);
      special.significand |= kQuietBit;
    }
    return special;
  }
  if (exponent == 0) {
    if (fraction == 0) return zero(negative);
    // A subnormal fraction * 2^(1 - bias - fractionBits), normalized.
    const int shift = std::countl_zero(fraction);
    const int32_t e = kBias + 63 - shift + 1 - f.bias - f.fractionBits;
    return {static_cast<uint16_t>(signWord(negative) | e), fraction << shift};
  }
  const int32_t e = static_cast<int32_t>(exponent) - f.bias + kBias;
  return {static_cast<uint16_t>(signWord(negative) | e),
          kIntegerBit | (fraction << alignFraction)};
}

// The exact value of the integer magnitude with the given sign.
ExtendedReal fromMagnitude(bool negative, uint64_t magnitude) {
  if (magnitude == 0) return zero(false);
  const int shift = std::countl_zero(magnitude);
  return {static_cast<uint16_t>(signWord(negative) | (kBias + 63 - shift)),
          magnitude << shift};
}

// ---------------------------------------------------------------------------
// Comparison.

// The magnitude as an ordering key: a pseudo-denormal has the scale of
// exponent 1, so it compares like the normal value with the same bits.
struct MagnitudeKey {
  uint16_t exponent;
  uint64_t significand;
};

MagnitudeKey magnitudeKey(ExtendedReal x) {
  uint16_t e = x.biasedExponent();
  if (e == 0 && (x.significand & kIntegerBit) != 0) e = 1;
  return {e, x.significand};
}

// -1, 0 or 1 for two numbers (no NaN, no unsupported encoding).
int compareNumbers(ExtendedReal a, ExtendedReal b) {
  const Kind ka = classify(a), kb = classify(b);
  if (ka == Kind::kZero && kb == Kind::kZero) return 0;
  const bool aNegative = a.isNegative() && ka != Kind::kZero;
  const bool bNegative = b.isNegative() && kb != Kind::kZero;
  if (aNegative != bNegative) return aNegative ? -1 : 1;
  const MagnitudeKey x = magnitudeKey(a), y = magnitudeKey(b);
  int magnitude = 0;
  if (x.exponent != y.exponent)
    magnitude = x.exponent < y.exponent ? -1 : 1;
  else if (x.significand != y.significand)
    magnitude = x.significand < y.significand ? -1 : 1;
  return aNegative ? -magnitude : magnitude;
}

bool unordered(Kind k) { return k == Kind::kBad || isNaNKind(k); }

// compareNumbers for two normal operands, which no comparison raises a flag
// for.  Neither is zero, so the signs alone order operands of opposite sign;
// of the same sign, the biased exponent and then the significand order the
// magnitudes, as the keys above do (a normal operand's key is its own bits).
int compareNormals(ExtendedReal a, ExtendedReal b) {
  const bool negative = a.isNegative();
  if (negative != b.isNegative()) return negative ? -1 : 1;
  const uint16_t ea = a.biasedExponent(), eb = b.biasedExponent();
  int magnitude = 0;
  if (ea != eb)
    magnitude = ea < eb ? -1 : 1;
  else if (a.significand != b.significand)
    magnitude = a.significand < b.significand ? -1 : 1;
  return negative ? -magnitude : magnitude;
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
  if (dropped != 0) raise(fpflag::kInexact);
  bits = uint64_t{x.isNegative()} << (fractionBits + exponentBits) | magnitude;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public operations.

ExtendedReal ExtendedReal::fromInt32(int32_t v) {
  const uint64_t magnitude =
      v < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(v))
            : static_cast<uint64_t>(v);
  return fromMagnitude(v < 0, magnitude);
}

ExtendedReal ExtendedReal::fromUint64(uint64_t v) {
  return fromMagnitude(false, v);
}

ExtendedReal ExtendedReal::fromDouble(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  ExtendedReal x;
  if (loadNormal<52, 1023, 11>(bits, x)) return x;
  return fromBinary(bits, kDouble);
}

ExtendedReal ExtendedReal::fromSingle(float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  ExtendedReal x;
  if (loadNormal<23, 127, 8>(bits, x)) return x;
  return fromBinary(bits, kSingle);
}

double ExtendedReal::toDouble() const {
  uint64_t bits;
  if (!storeNormal<52, 1023, 11>(*this, bits)) bits = toBinary(*this, kDouble);
  return std::bit_cast<double>(bits);
}

float ExtendedReal::toSingle() const {
  uint64_t bits;
  if (!storeNormal<23, 127, 8>(*this, bits)) bits = toBinary(*this, kSingle);
  return std::bit_cast<float>(static_cast<uint32_t>(bits));
}

ExtendedReal add(ExtendedReal a, ExtendedReal b) {
  return addOrSubtract(a, b, false);
}

ExtendedReal subtract(ExtendedReal a, ExtendedReal b) {
  return addOrSubtract(a, b, true);
}

ExtendedReal multiply(ExtendedReal a, ExtendedReal b) {
  if (bothNormal(a, b)) return multiplyFinite(unpackNormal(a), unpackNormal(b));
  const Kind ka = classify(a), kb = classify(b);
  ExtendedReal result;
  if (specialOperands(a, ka, b, kb, result)) return result;
  const bool negative = a.isNegative() != b.isNegative();
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) return invalid();  // 0 * inf
    return infinity(negative);
  }
  if (ka == Kind::kZero || kb == Kind::kZero) return zero(negative);
  return multiplyFinite(unpack(a), unpack(b));
}

ExtendedReal divide(ExtendedReal a, ExtendedReal b) {
  if (bothNormal(a, b)) return divideFinite(unpackNormal(a), unpackNormal(b));
  const Kind ka = classify(a), kb = classify(b);
  ExtendedReal result;
  if (specialOperands(a, ka, b, kb, result)) return result;
  const bool negative = a.isNegative() != b.isNegative();
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity) return invalid();  // inf / inf
    return infinity(negative);                    // inf / 0 is exact
  }
  if (kb == Kind::kInfinity) return zero(negative);
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) return invalid();  // 0 / 0
    raise(fpflag::kDivisionByZero);
    return infinity(negative);
  }
  if (ka == Kind::kZero) return zero(negative);
  return divideFinite(unpack(a), unpack(b));
}

bool less(ExtendedReal a, ExtendedReal b) {
  if (bothNormal(a, b)) return compareNormals(a, b) < 0;
  if (unordered(classify(a)) || unordered(classify(b))) {
    raise(fpflag::kInvalid);
    return false;
  }
  return compareNumbers(a, b) < 0;
}

bool lessOrEqual(ExtendedReal a, ExtendedReal b) {
  if (bothNormal(a, b)) return compareNormals(a, b) <= 0;
  if (unordered(classify(a)) || unordered(classify(b))) {
    raise(fpflag::kInvalid);
    return false;
  }
  return compareNumbers(a, b) <= 0;
}

ExtendedReal roundToIntegral(ExtendedReal x, Rounding rounding) {
  switch (classify(x)) {
    case Kind::kBad:
      return invalid();
    case Kind::kSignalingNaN:
      raise(fpflag::kInvalid);
      return quieted(x);
    case Kind::kQuietNaN:
    case Kind::kInfinity:
    case Kind::kZero:
      return x;
    case Kind::kFinite:
      break;
  }
  const Unpacked u = unpack(x);
  const int32_t scale = u.exponent - kBias;  // x = significand * 2^(scale-63)
  if (scale >= 63) return x;                 // no fraction bits
  if (scale < 0) {
    // |x| < 1: 0, or 1 when nearest and |x| > 1/2.
    raise(fpflag::kInexact);
    const bool toOne = rounding == Rounding::kNearestEven && scale == -1 &&
                       u.significand > kIntegerBit;
    return toOne ? ExtendedReal{static_cast<uint16_t>(signWord(u.negative) |
                                                      kBias),
                                kIntegerBit}
                 : zero(u.negative);
  }
  const int fractionBits = 63 - scale;
  const uint64_t unit = uint64_t{1} << fractionBits;
  const uint64_t fraction = u.significand & (unit - 1);
  if (fraction == 0) return x;
  raise(fpflag::kInexact);
  uint64_t integral = u.significand - fraction;
  int32_t exponent = u.exponent;
  const uint64_t half = unit >> 1;
  if (rounding == Rounding::kNearestEven &&
      (fraction > half || (fraction == half && (integral & unit) != 0))) {
    integral += unit;
    if (integral == 0) {  // all ones up to the point: the next power of two
      integral = kIntegerBit;
      ++exponent;
    }
  }
  return {static_cast<uint16_t>(signWord(u.negative) | exponent), integral};
}

std::optional<int64_t> exactInt64(ExtendedReal x) {
  const Kind k = classify(x);
  if (k == Kind::kZero) return 0;
  if (k != Kind::kFinite) return std::nullopt;
  const Unpacked u = unpack(x);
  const int32_t scale = u.exponent - kBias;
  if (scale < 0 || scale > 63) return std::nullopt;
  if (scale == 63) {
    // Only -2^63 has this scale and fits.
    if (u.negative && u.significand == kIntegerBit) return INT64_MIN;
    return std::nullopt;
  }
  const int fractionBits = 63 - scale;
  if ((u.significand & ((uint64_t{1} << fractionBits) - 1)) != 0)
    return std::nullopt;
  const int64_t magnitude = static_cast<int64_t>(u.significand >> fractionBits);
  return u.negative ? -magnitude : magnitude;
}

}  // namespace quelvane
