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
//
// The scaling itself can mostly be skipped.  For 1 <= |x| < 10^8, s is
// |x| / 10^E after at most three divisions by exact constants, each
// rounded to 64 bits, so s * 10^(n-1) lies within 3.01 * 2^-64 of
// y = |x| * 10 relatively, that is within 2^(B-57) for 2^B <= |x|.  And y =
// 10 * M * 2^(B-52) for the 53-bit significand M of x, so y is a multiple
// of 2^(B-52): unless it is exactly an integer and a half, it lies at least
// 2^(B-52) from every one, and both round half up to the same integer.
// The count of digits agrees too: the divisions reach E = floor(log10 |x|),
// since the largest double below 10^j lies 2^-53 below it relatively, too
// far for them to round up to 10^j.
// So only exact halves, where the divisions' roundings decide ("12.75"
// gives "12.7"), take the scaling.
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

constexpr uint64_t kPowersOfTen[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// For two positive normal values, the order of their bits read as one
// number, the sign and exponent word first, is the order of their values.
unsigned __int128 orderKey(ExtendedReal x) {
  return static_cast<unsigned __int128>(x.signExponent) << 64 | x.significand;
}

// The eight decimal digits of `value` (below 10^8), leading zeros included,
// two at a time from a table.
void writeEightDigits(char* out, uint32_t value) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334"
      "3536373839404142434445464748495051525354555657585960616263646566676869"
      "707172737475767778798081828384858687888990919293949596979899";
  const uint32_t high = value / 10000;
  const uint32_t low = value % 10000;
  std::memcpy(out, kPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kPairs + 2 * (low % 100), 2);
}

// The field's digits by the scaling: the integer that the general
// formatter's digits make, the last of them after the point.
uint64_t digitsByScaling(ExtendedReal v) {
  // Scaled to [1, 10) exactly as the general formatter does: from 2 up,
  // divided by each constant it reaches, the largest first.
  int e = 0;
  if (int{v.biasedExponent()} - 16383 >= 1) {
    for (size_t i = kFirstSmallConstant; i < kPowerOfTenTable.size(); ++i) {
      const PowerOfTen& p = kPowerOfTenTable[i];
      if (orderKey(p.positive) <= orderKey(v)) {
        v = kernel::divideFinite(kernel::unpackNormal(v),
                                 kernel::unpackNormal(p.positive));
        e += p.k;
      }
    }
  }
  // s = significand * 2^(q - 63), q in [0, 3]; the digits are
  // floor(s * 10^(n-1)) rounded half up, n = e + 2.  A rounding that
  // carries makes 10^n, whose digits are those of the carried string.
  const int fractionBits = 63 - (int{v.biasedExponent()} - 16383);
  const unsigned __int128 product =
      static_cast<unsigned __int128>(v.significand) * kPowersOfTen[e + 1];
  uint64_t digits = static_cast<uint64_t>(product >> fractionBits);
  if ((product >> (fractionBits - 1)) & 1) ++digits;
  return digits;
}

}  // namespace

bool isCoordinateField(const PatternField& field) {
  return field.digitsBefore == 8 && field.decimalPoint &&
         field.digitsAfter == 1 && !field.asteriskFill && !field.currencySign &&
         !field.thousandsCommas && field.signMode == SignMode::kMinusOnly &&
         field.exponentCarets == 0;
}

bool formatCoordinateField(double x, char* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int binaryExponent = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
  // 1 <= |x| < 2^27, so below 1, zero, subnormal, infinite and NaN go to
  // the general formatter; so does 10^8 and more, the overflow form.
  if (binaryExponent < 0 || binaryExponent > 26) return false;
  const bool negative = (bits >> 63) != 0;
  const double magnitude = negative ? -x : x;
  if (magnitude >= 1e8) return false;
  // Eight positions, one of them the sign's for a negative value.
  const int room = negative ? 7 : 8;

  // y = |x| * 10 = 10 * M / 2^f, rounded half up unless it is a half.
  const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1}
                                                                        << 52;
  const int f = 52 - binaryExponent;    // 26 to 52
  const uint64_t y = significand * 10;  // below 2^57
  const uint64_t half = uint64_t{1} << (f - 1);
  uint64_t digits;
  if ((y & ((half << 1) - 1)) != half) {
    digits = (y + half) >> f;
  } else {
    ExtendedReal v;
    kernel::loadNormal<52, 1023, 11>(bits & ~(uint64_t{1} << 63), v);
    digits = digitsByScaling(v);
  }
  // 10 <= digits <= 10^9: two to ten digits, one after the point.
  int needed = 1;
  while (needed < 9 && digits >= kPowersOfTen[needed + 1]) ++needed;
  if (needed > room) return false;

  // The eight integer positions as digits with leading zeros, then blanks
  // and the sign over those before the integer digits; the point, the
  // fraction digit.
  const uint32_t integer = static_cast<uint32_t>(digits / 10);  // < 10^8
  writeEightDigits(out, integer);
  for (int i = 0; i < 8 - needed; ++i) out[i] = ' ';
  if (negative) out[7 - needed] = '-';
  out[8] = '.';
  out[9] = static_cast<char>('0' + digits % 10);
  return true;
}

}  // namespace quelvane
