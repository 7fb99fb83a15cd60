#include "values/extended_real.h"

#include <bit>
#include <cfloat>
#include <utility>

#include "values/extended_kernels.h"
#include "values/runtime_error.h"

namespace quelvane {

void raiseArithmeticError(unsigned flags) {
  constexpr uint16_t kInvalidOperation = 0xE001;
  constexpr uint16_t kDivisionByZero = 0xE002;
  constexpr uint16_t kArithmeticOverflow = 0xE003;
  if (flags & fpflag::kInvalid)
    raiseError(error::kIllegalCall, kInvalidOperation);
  if (flags & fpflag::kDivisionByZero)
    raiseError(error::kDivisionByZero, kDivisionByZero);
  // Called with one of the three flags set: here, the overflow.
  raiseError(error::kOverflow, kArithmeticOverflow);
}

void checkSetFlags() {
  const unsigned flags = arithmeticFlags();
  arithmeticFlags() = 0;
  if (flags & kRaisingFlags) raiseArithmeticError(flags);
}

namespace {

using namespace kernel;

// The default NaN that every invalid operation delivers: negative, quiet,
// empty payload.
constexpr ExtendedReal kIndefinite =
    ExtendedReal::fromBits(0xFFFF, 0xC000000000000000u);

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

Unpacked unpack(ExtendedReal x) {
  // Denormals (and pseudo-denormals) share the scale of exponent 1.
  int32_t exponent = x.biasedExponent() == 0 ? 1 : x.biasedExponent();
  const int shift = std::countl_zero(x.significand);
  return {x.isNegative(), exponent - shift, x.significand << shift};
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

ExtendedReal addSingleToDouble(double a, float b) {
  double sum;
  ExtendedReal x, y;
  if (exactDoubleSum(a, b, sum) &&
      loadNormal<52, 1023, 11>(std::bit_cast<uint64_t>(sum), x))
    return x;
  if (loadNormal<52, 1023, 11>(std::bit_cast<uint64_t>(a), x) &&
      loadNormal<23, 127, 8>(std::bit_cast<uint32_t>(b), y))
    return addFinite(unpackNormal(x), unpackNormal(y));
  return add(ExtendedReal::fromDouble(a), ExtendedReal::fromSingle(b));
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
