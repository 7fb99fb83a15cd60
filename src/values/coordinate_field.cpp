// The coordinate field "########.#" by a direct path: the value scaled to
// [1, 10) as the general formatter scales it, then all its digits at once.
//
// For E >= 0 the general formatter takes n = E + 2 digits of the scaled
// value s (one after the point), rounded half up on digit n + 1, and writes
// them with the point before the last one.  Those n digits are
// floor(s * 10^(n-1)), and digit n + 1 is 5 or more exactly when the
// fraction of s * 10^(n-1) is at least one half; a carry that runs past the
// first digit makes the integer 10^n, whose digits are the "1" and zeros of
// the carried string.  So the field's digits are those of one integer,
// computed from the 64-bit significand of s in one 128-bit product.
#include <bit>
#include <cstdint>
#include <cstring>

#include "values/extended_kernels.h"
#include "values/pattern_format.h"
#include "values/power_of_ten.h"

namespace quelvane {

namespace {

// The constants the scaling can reach below 10^8 (larger values do not fit
// the field): P(4), P(2), P(1), the last three of the table, in its order.
constexpr size_t kFirstSmallConstant = 6;

constexpr uint64_t kPowersOfTen[] = {1,         10,         100,
                                     1000,      10000,      100000,
                                     1000000,   10000000,   100000000,
                                     1000000000};

// For two positive normal values, the order of their bits read as one
// number, the sign and exponent word first, is the order of their values.
unsigned __int128 orderKey(ExtendedReal x) {
  return static_cast<unsigned __int128>(x.signExponent) << 64 | x.significand;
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

bool isCoordinateField(const PatternField& field) {
  return field.digitsBefore == 8 && field.decimalPoint &&
         field.digitsAfter == 1 && !field.asteriskFill &&
         !field.currencySign && !field.thousandsCommas &&
         field.signMode == SignMode::kMinusOnly && field.exponentCarets == 0;
}

bool formatCoordinateField(double x, char* out) {
  ExtendedReal v;
  if (!kernel::loadNormal<52, 1023, 11>(std::bit_cast<uint64_t>(x), v))
    return false;  // zero, subnormal, infinite or NaN
  const bool negative = v.isNegative();
  v = v.absolute();
  // 1 <= v < 2^27: normal, with a binary exponent of 0 to 26.
  const int binaryExponent = int{v.biasedExponent()} - 16383;
  if (binaryExponent < 0 || binaryExponent > 26) return false;

  // Scaled to [1, 10) exactly as the general formatter does: from 2 up,
  // divided by each constant it reaches, the largest first.  P(8) and the
  // larger ones it reaches only for values that overflow the field.
  int e = 0;
  if (binaryExponent >= 1) {
    const PowerOfTen& p8 = kPowerOfTenTable[kFirstSmallConstant - 1];
    if (orderKey(p8.positive) <= orderKey(v)) return false;
    for (size_t i = kFirstSmallConstant; i < kPowerOfTenTable.size(); ++i) {
      const PowerOfTen& p = kPowerOfTenTable[i];
      if (orderKey(p.positive) <= orderKey(v)) {
        v = kernel::divideFinite(kernel::unpackNormal(v),
                                 kernel::unpackNormal(p.positive));
        e += p.k;
      }
    }
  }
  // Eight positions, one of them the sign's for a negative value.
  const int room = negative ? 7 : 8;
  if (e + 1 > room) return false;

  // s = significand * 2^(q - 63), q in [0, 3]; the digits are
  // floor(s * 10^(n-1)) rounded half up, n = e + 2.
  const int n = e + 2;
  const int fractionBits = 63 - (int{v.biasedExponent()} - 16383);
  const unsigned __int128 product =
      static_cast<unsigned __int128>(v.significand) * kPowersOfTen[n - 1];
  uint64_t digits = static_cast<uint64_t>(product >> fractionBits);
  if ((product >> (fractionBits - 1)) & 1) ++digits;
  // The integer digits, one more when the rounding carried into 10^n.
  const int needed = n - 1 + (digits == kPowersOfTen[n]);
  if (needed > room) return false;

  // Blanks, the sign, the integer digits, the point, the fraction digit.
  std::memset(out, ' ', kCoordinateFieldBytes);
  out[9] = static_cast<char>('0' + digits % 10);
  digits /= 10;
  out[8] = '.';
  char* cursor = writeDigits(out + 8, needed, digits);
  if (negative) cursor[-1] = '-';
  return true;
}

}  // namespace quelvane
