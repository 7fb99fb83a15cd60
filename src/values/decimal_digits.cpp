#include "values/decimal_digits.h"

#include <algorithm>

#include "values/power_of_ten.h"

namespace quelvane {

namespace {

// s split into its integer part and its binary fraction, the fraction held
// with its binary point at the top of 64 bits: s = integer + fraction / 2^64,
// exactly.
struct FixedPoint {
  uint64_t integer = 0;
  uint64_t fraction = 0;
};

// s is 0 or in [1, 10): its unbiased exponent q is 0 to 3, so the binary
// point falls inside the significand, below its top q + 1 bits.  The 63 - q
// fraction bits move up by q + 1 places to the top of the word; nothing is
// lost.
bool splitScaled(ExtendedReal s, FixedPoint& fp) {
  if (s.isZero()) return true;
  int q = int{s.biasedExponent()} - 16383;
  if (q < 0 || q > 3) return false;
  const int fractionBits = 63 - q;
  fp.integer = s.significand >> fractionBits;
  fp.fraction = s.significand << (q + 1);
  return true;
}

// The next decimal digit of the fraction: the integer part of ten times it,
// which is the upper word of the 128-bit product, while the lower word is
// the fraction that remains.
int nextDigit(FixedPoint& fp) {
  unsigned __int128 t = static_cast<unsigned __int128>(fp.fraction) * 10;
  fp.fraction = static_cast<uint64_t>(t);
  return static_cast<int>(t >> 64);
}

void setOne(DigitRun& run) {
  run.digits[0] = '1';
  run.count = 1;
  run.carry = 1;
}

// Adds one to the last kept digit, carrying left over nines; the nines that
// became zeros are dropped with the digits after them.
void roundUp(DigitRun& run) {
  int i = run.count - 1;
  while (i >= 0 && run.digits[i] == '9') --i;
  if (i < 0) return setOne(run);
  ++run.digits[i];
  run.count = i + 1;
}

void dropTrailingZeros(DigitRun& run) {
  while (run.count > 1 && run.digits[run.count - 1] == '0') --run.count;
}

bool positiveNormal(ExtendedReal x) {
  return x.signExponent - 1u < 0x7FFEu && (x.significand >> 63) != 0;
}

bool constantsPositiveNormal() {
  static const bool all = std::all_of(
      kPowerOfTenTable.begin(), kPowerOfTenTable.end(),
      [](const PowerOfTen& p) {
        return positiveNormal(p.positive) && positiveNormal(p.negative);
      });
  return all;
}

// The comparisons of the scaling.  Its operands are as a rule positive and
// normal: 1, 2, 10 and the constants, the magnitude of a double, and what
// the loops make of it, since a quotient of operands that compare as the
// loops require lies in [1, v] (v >= P(k)) or in [v, 1] (v <= N(k) < 1),
// and ten times a value of [v, 1] lies in [10v, 10].  For two positive
// normal operands the order is that of their bits read as one number, the
// sign and exponent word first, which is the order the general comparison
// finds for them, with no flag raised.  So when the value and the
// constants are positive and normal, the scaling compares bits throughout;
// otherwise it takes the general comparisons.
class ScalingOrder {
 public:
  explicit ScalingOrder(ExtendedReal v)
      : byBits_(positiveNormal(v) && constantsPositiveNormal()) {}
  bool atMost(ExtendedReal a, ExtendedReal b) const {
    return byBits_ ? key(a) <= key(b) : lessOrEqual(a, b);
  }
  bool below(ExtendedReal a, ExtendedReal b) const {
    return byBits_ ? key(a) < key(b) : less(a, b);
  }

 private:
  static unsigned __int128 key(ExtendedReal x) {
    return static_cast<unsigned __int128>(x.signExponent) << 64 | x.significand;
  }
  bool byBits_;
};

}  // namespace

// n digits of s, rounded half up on digit n + 1, the one after them.  The
// expansion of a 64-bit significand is exact, so the rounding looks at the
// true digit of the scaled value.
void makeDigits(ExtendedReal s, int n, DigitRun& run) {
  run.count = 0;
  run.carry = 0;
  FixedPoint fp;
  if (n < 0 || !splitScaled(s, fp)) return;
  if (n == 0) {
    if (fp.integer >= 5) setOne(run);
    return;
  }
  run.digits[0] = static_cast<char>('0' + fp.integer);
  const int produced = std::min(n, kMaxDigits);
  for (int i = 1; i < produced; ++i)
    run.digits[i] = static_cast<char>('0' + nextDigit(fp));
  run.count = produced;
  // Past the buffer every digit is zero, and so is the rounding digit.
  int roundingDigit = n < kMaxDigits ? nextDigit(fp) : 0;
  if (roundingDigit >= 5) {
    roundUp(run);
  } else {
    dropTrailingZeros(run);
  }
}

DecimalScale scaleToDecimal(ExtendedReal v) {
  // 1 and 2 have the significand 1.000...; 10 is 1.010 (0xA0...) times 2^3.
  const ExtendedReal one = ExtendedReal::fromBits(0x3FFF, 1ull << 63);
  const ExtendedReal two = ExtendedReal::fromBits(0x4000, 1ull << 63);
  const ExtendedReal ten = ExtendedReal::fromBits(0x4002, 0xAull << 60);
  const ScalingOrder order(v);
  int e = 0;
  if (order.atMost(two, v)) {
    // Divided down by the largest powers first; from 10 on, at least one
    // rounded division, which is why 12.75 prints as 12.7.
    for (const PowerOfTen& p : kPowerOfTenTable) {
      if (order.atMost(p.positive, v)) {
        v = divide(v, p.positive);
        e += p.k;
      }
    }
  } else if (order.below(v, one)) {
    for (const PowerOfTen& p : kPowerOfTenTable) {
      if (order.atMost(v, p.negative)) {
        v = divide(v, p.negative);
        e += p.k;
      }
    }
    e = -e;
    if (order.below(v, one) || order.atMost(two, v)) {
      e -= 1;
      v = multiply(v, ten);
    }
  }
  return DecimalScale{e, v};
}

}  // namespace quelvane
