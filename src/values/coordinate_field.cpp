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

// The eight decimal digits of `value` (below 10^8), leading zeros
// included, as the bytes 0 to 9 of one word, the first digit in its lowest
// byte: the value split into two groups of four digits, each group into two
// pairs, each pair into two digits, every split done in all lanes of the
// word at once.  Each lane's quotient is a product and a shift that is exact
// below its bound: v * 10486 >> 20 is v / 100 for v below 10^4 (the error,
// v * 2.3e-7, stays below 0.0023), and v * 103 >> 10 is v / 10 for v below
// 100 (below 0.059); and no lane's product reaches the next lane.
uint64_t eightDigits(uint32_t value) {
  const uint32_t high = value / 10000;
  const uint64_t groups = high | uint64_t{value - high * 10000} << 32;
  const uint64_t hundreds = (groups * 10486 >> 20) & 0x0000007F0000007Fu;
  const uint64_t pairs = hundreds | (groups - hundreds * 100) << 16;
  const uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000Fu;
  return tens | (pairs - tens * 10) << 8;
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
  const unsigned biasedExponent = static_cast<unsigned>(bits >> 52 & 0x7FF);
  // 1 <= |x| < 2^27, so below 1, zero, subnormal, infinite and NaN go to
  // the general formatter (below 1 the difference wraps round); so does
  // 10^8 and more, the overflow form.
  if (biasedExponent - 1023 > 26) return false;
  // (From 10^8 up to 2^27 the digits below show a ninth integer digit.)
  const bool negative = (bits >> 63) != 0;

  // y = |x| * 10 = 10 * M / 2^f, rounded half up unless it is a half: a
  // half is what makes y + half a multiple of 2^f.
  const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1}
                                                                        << 52;
  const unsigned f = 1075 - biasedExponent;  // 26 to 52
  const uint64_t y = significand * 10;       // below 2^57
  const uint64_t rounded = y + (uint64_t{1} << (f - 1));
  uint64_t digits;
  if (rounded << (64 - f) != 0) [[likely]] {
    digits = rounded >> f;
  } else {
    ExtendedReal v;
    kernel::loadNormal<52, 1023, 11>(bits & ~(uint64_t{1} << 63), v);
    digits = digitsByScaling(v);
  }
  // 10 <= digits <= 10^9, the last one after the point: eight integer
  // digits fit, seven beside a sign.
  const uint32_t integer = static_cast<uint32_t>(digits / 10);
  if (integer >= (negative ? 10000000u : 100000000u)) return false;
  const uint64_t digitBytes = eightDigits(integer);
  // The integer is at least 1, so some digit byte is not 0; the zeros
  // before the first other one (at most seven) become blanks, and a sign
  // goes on the last of those blanks, which a negative value always has.
  const unsigned leadingZeros =
      static_cast<unsigned>(std::countr_zero(digitBytes)) / 8;
  constexpr uint64_t kEachByte = 0x0101010101010101u;
  const uint64_t blanks = (uint64_t{1} << (8 * leadingZeros)) - 1;
  uint64_t bytes =
      digitBytes + '0' * kEachByte - (uint64_t{'0' - ' '} * kEachByte & blanks);
  bytes += (uint64_t{negative} * ('-' - ' ')) << (8 * leadingZeros) >> 8;
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(out, &bytes, sizeof bytes);
  else
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bytes >> (8 * i));
  out[8] = '.';
  out[9] = static_cast<char>('0' + (digits - uint64_t{integer} * 10));
  return true;
}

}  // namespace quelvane
