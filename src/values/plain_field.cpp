// The fixed form of a plain field by a direct path: the value scaled to
// [1, 10) as the general formatter scales it, then all its digits at once.
//
// For E >= 0 the general formatter takes n = a + E + 1 digits of the scaled
// value s, rounded half up on digit n + 1, and writes them with the point
// before the last a of them.  Those n digits are floor(s * 10^(n-1)), and
// digit n + 1 is 5 or more exactly when the fraction of s * 10^(n-1) is at
// least one half; a carry that runs past the first digit makes the integer
// 10^n, whose digits are the "1" and zeros of the carried string.  So the
// field's digits are those of one integer, computed from the 64-bit
// significand of s in one 128-bit product.

#include <bit>
#include <cstdint>
#include <cstring>

#include "values/extended_kernels.h"
#include "values/pattern_format.h"
#include "values/power_of_ten.h"

namespace quelvane {

namespace {

// 10^0 to 10^18: 10^18 < 2^60, so a significand times any of them fits in
// 128 bits.
constexpr int kMaxPlainDigits = 18;
constexpr uint64_t kPowersOfTen[kMaxPlainDigits + 1] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u};

// For two positive normal values, the order of their bits read as one
// number, the sign and exponent word first, is the order of their values.
unsigned __int128 orderKey(ExtendedReal x) {
  return static_cast<unsigned __int128>(x.signExponent) << 64 | x.significand;
}

// The first of the constants below 2^53 (10^8 and down: 10^16 lies above
// it): the larger ones exceed every value taken here, so the general
// scaling passes over them, as this one does.
size_t firstConstantBelowTwoTo53() {
  size_t i = 0;
  while (kPowerOfTenTable[i].positive.biasedExponent() >= 16383 + 53) ++i;
  return i;
}

// The last `count` decimal digits of `digits`, written before `cursor`, two
// at a time from a table; `digits` keeps what is left of it.
char* writeDigits(char* cursor, int count, uint64_t& digits) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334"
      "3536373839404142434445464748495051525354555657585960616263646566676869"
      "707172737475767778798081828384858687888990919293949596979899";
  for (; count >= 2; count -= 2) {
    const uint64_t pair = digits % 100;
    digits /= 100;
    cursor -= 2;
    std::memcpy(cursor, kPairs + 2 * pair, 2);
  }
  if (count == 1) {
    *--cursor = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  return cursor;
}

}  // namespace

bool isPlainField(const PatternField& field) {
  return !field.asteriskFill && !field.currencySign &&
         !field.thousandsCommas && field.signMode == SignMode::kMinusOnly &&
         field.exponentCarets == 0;
}

size_t formatPlainField(double x, const PatternField& field, char* out) {
  ExtendedReal signedValue;
  if (!kernel::loadNormal<52, 1023, 11>(std::bit_cast<uint64_t>(x),
                                        signedValue))
    return 0;  // zero, subnormal, infinite or NaN
  ExtendedReal v = signedValue.absolute();
  // 1 <= v < 2^53: normal, with a binary exponent of 0 to 52.
  const int binaryExponent = int{v.biasedExponent()} - 16383;
  if (binaryExponent < 0 || binaryExponent > 52) return 0;

  // Scaled to [1, 10) exactly as the general formatter does: from 2 up,
  // divided by each constant it reaches, the largest first.
  int e = 0;
  if (binaryExponent >= 1) {
    static const size_t first = firstConstantBelowTwoTo53();
    for (size_t i = first; i < kPowerOfTenTable.size(); ++i) {
      const PowerOfTen& p = kPowerOfTenTable[i];
      if (orderKey(p.positive) <= orderKey(v)) {
        v = kernel::divideFinite(kernel::unpackNormal(v),
                                 kernel::unpackNormal(p.positive));
        e += p.k;
      }
    }
  }
  const int a = field.digitsAfter;
  const bool negative = signedValue.isNegative();
  const int room = field.digitsBefore - (negative ? 1 : 0);
  const int n = a + e + 1;
  if (e + 1 > room || n > kMaxPlainDigits) return 0;

  // s = significand * 2^(q - 63), q in [0, 3]; the digits are
  // floor(s * 10^(n-1)) rounded half up.
  const int fractionBits = 63 - (int{v.biasedExponent()} - 16383);
  const unsigned __int128 product =
      static_cast<unsigned __int128>(v.significand) * kPowersOfTen[n - 1];
  uint64_t digits = static_cast<uint64_t>(product >> fractionBits);
  if ((product >> (fractionBits - 1)) & 1) ++digits;
  const int count = n + (digits == kPowersOfTen[n]);
  const int needed = count - a;  // integer digits, a carry's included
  if (needed > room) return 0;

  // Blanks, the sign, the integer digits, the point, the fraction: all
  // blanks first, eight at a time, then the rest written from the end.
  const size_t length = static_cast<size_t>(field.digitsBefore + a) +
                        (field.decimalPoint ? 1 : 0);
  if (length > kMaxPlainFieldBytes) return 0;
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  for (size_t i = 0; i < length; i += sizeof kEightBlanks)
    std::memcpy(out + i, &kEightBlanks, sizeof kEightBlanks);
  char* cursor = out + length;
  cursor = writeDigits(cursor, a, digits);
  if (field.decimalPoint) *--cursor = '.';
  cursor = writeDigits(cursor, needed, digits);
  if (negative) *--cursor = '-';
  return length;
}

}  // namespace quelvane
