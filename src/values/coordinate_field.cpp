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

#include "values/byte_classes.h"
#include "values/extended_kernels.h"
#include "values/extended_real.h"
#include "values/pattern_format.h"
#include "values/power_of_ten.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUELVANE_WIDE_COORDINATES 1
#endif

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

bool formatCoordinatePairByValues(double originX, float offsetX, double originY,
                                  float offsetY, char* xField, char* yField) {
  double x, y;
  return exactDoubleSum(originX, offsetX, x) &&
         exactDoubleSum(originY, offsetY, y) &&
         formatCoordinateField(x, xField) && formatCoordinateField(y, yField);
}

#if QUELVANE_WIDE_COORDINATES

namespace {

// Constant vectors kept as vectors.  Where GCC sees a constant's value,
// it rebuilds a vector of two equal doubles from one double and a
// broadcast, and a product by a constant from shifts and additions, at every
// use: two to five instructions for a load that can stay in a register.
template <typename Vector>
inline Vector opaque(Vector v) {
#if defined(__GNUC__)
  __asm__("" : "+x"(v));
#endif
  return v;
}
// Two equal doubles from their bits: as a vector of integers, GCC loads
// them whole.
inline __m128d pairOf(double x) {
  return _mm_castsi128_pd(opaque(_mm_set1_epi64x(std::bit_cast<int64_t>(x))));
}

// The two values' exactness tests, the roundings and the field's bounds,
// side by side in the two lanes of a vector of doubles (lane 0 y, lane 1
// x, the order in which a sheet origin and a pair hold them), then the
// digits of both integer parts in one integer sequence.
//
// The rounding without the significand's shift: for 1 <= a < 2^31 (a = |v|)
// the whole part w = trunc(a) is exact in 32 bits, and so is the fraction
// f = a - w (w and a are multiples of a's last place, and a / 2 <= w <= a).
// The field's digits are 10 * w + d, d = f * 10 rounded half up, d in
// [0, 10] (10 carries into w).  The product t = f * 10 in double is
// rounded, but rounding is monotonic and every k + 0.5 below 10 is a
// double: t lies on the same side of each k + 0.5 as f * 10 does, or on
// it.  The same holds for u = t + 0.5, rounded too, and the integers: u
// lies on the side of each integer that t + 0.5 does, or on it.  So where
// u is not an integer, its whole part is floor(t + 0.5), which is d.  Where
// it is one, t is k + 0.5 or a last place from it, and the double product
// cannot tell a true half (f = 0.25 or 0.75, which the scaling decides)
// from its neighbours: the value goes to the one-at-a-time path.
bool formatCoordinatePairWide(double originX, float offsetX, double originY,
                              float offsetY, char* xField, char* yField) {
  const __m128d origin = _mm_set_pd(originX, originY);
  const __m128d offset =
      _mm_cvtps_pd(_mm_setr_ps(offsetY, offsetX, 0.0f, 0.0f));
  const __m128d sum = _mm_add_pd(origin, offset);
  // The sum s of a and b is exact when s - a gives b and s - b gives a.
  // Then it is, both differences being exact.  And if it were not, let a be
  // the operand of the larger magnitude: s - a is then exact (the first
  // step of the fast two-sum), so it is s - a and not b.  An infinity or a
  // NaN anywhere makes a difference NaN, which equals nothing.  Each lane
  // of `taken` stays all ones while its value passes every test.
  __m128d taken = _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(sum, origin), offset),
                             _mm_cmpeq_pd(_mm_sub_pd(sum, offset), origin));

  // The whole parts, the fractions' tenths and their roundings.  A value
  // of 2^31 or more, or a NaN, converts to -2^31, which the bounds below
  // refuse; so does one below 1 (w = 0).
  const __m128d magnitude = _mm_andnot_pd(pairOf(-0.0), sum);
  const __m128d negative = _mm_cmplt_pd(sum, _mm_setzero_pd());
  const __m128i whole = _mm_cvttpd_epi32(magnitude);  // w0, w1, 0, 0
  const __m128d fraction = _mm_sub_pd(magnitude, _mm_cvtepi32_pd(whole));
  const __m128d tenths = _mm_mul_pd(fraction, pairOf(10.0));
  const __m128d up = _mm_add_pd(tenths, pairOf(0.5));
  const __m128i tenth = _mm_cvttpd_epi32(up);  // d0, d1, 0, 0; 0 to 10
  taken = _mm_and_pd(taken, _mm_cmpneq_pd(_mm_cvtepi32_pd(tenth), up));

  // From here on each value's integers lie in the low 32 bits of its 64-bit
  // lane, with 0 above them, the lanes in which the digits are made.
  const __m128i zero = _mm_setzero_si128();
  const __m128i rounded = _mm_unpacklo_epi32(tenth, zero);
  const __m128i carry = _mm_cmpeq_epi32(rounded, _mm_set1_epi32(10));
  const __m128i lastDigit = _mm_andnot_si128(carry, rounded);
  const __m128i wholes = _mm_unpacklo_epi32(whole, zero);
  // The integer digits' value n.
  const __m128i n = _mm_sub_epi32(wholes, carry);

  // The bounds, on the integers: 1 <= w, and n below 10^8, eight digits,
  // or below 10^7 beside a sign.  n = floor(r / 10) for r = a * 10 rounded
  // half up, so n < 10^8 is r < 10^9, the field's widest.  w is tested
  // against the bound too: for w = 2^31 - 1 a carry makes n wrap round to
  // -2^31, which n's own test would take.  The tests hold in the low 32
  // bits of each lane; the upper ones compare 0 with 0.
  const __m128i beyond =
      _mm_sub_epi32(_mm_set1_epi64x(100000000),
                    _mm_and_si128(_mm_castpd_si128(negative),
                                  _mm_set1_epi64x(100000000 - 10000000)));
  const __m128i inside =
      _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(wholes, zero),
                                  _mm_cmpgt_epi32(beyond, wholes)),
                    _mm_cmpgt_epi32(beyond, n));
  const __m128i passed = _mm_and_si128(_mm_castpd_si128(taken), inside);
  if (_mm_movemask_ps(_mm_castsi128_ps(passed)) != 0b0101) return false;

  // Eight digits of each integer n, as eightDigits makes them, both in one
  // vector: n split into n / 10^4 and the rest (the product by 0xD1B71759
  // >> 45 is n / 10^4 for every 32-bit n), the four groups of four digits
  // in the 32-bit lanes in the order of the digits.
  const __m128i high = _mm_srli_epi64(
      _mm_mul_epu32(n, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
  const __m128i low =
      _mm_sub_epi32(n, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
  const __m128i groups = _mm_or_si128(high, _mm_slli_epi64(low, 32));
  // Each group g (below 10^4, so the 16-bit lane above it is 0) into
  // q = g / 100 and the rest: (g * 5243 >> 16) >> 3 is g / 100 (the error,
  // g * 2.3e-7, stays below 0.0023).  q in both 16-bit halves, times 1 and
  // -100, plus g in the upper half, gives the two pairs of digits in the
  // 16-bit lanes in order.
  const __m128i hundreds =
      _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(5243)), 3);
  const __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_or_si128(hundreds, _mm_slli_epi32(hundreds, 16)),
                      _mm_set1_epi32(1 | -100 * 65536)),
      _mm_slli_epi32(groups, 16));
  // Each pair p = 10 t + u (below 100) into its digits: p * 6554 >> 16 is
  // t (the error, p * 6.2e-6, stays below 0.00062), and the product's low
  // 16 bits are L = 6554 u + 4 t, whose 10 L >> 16 is u (the excess, 40 t +
  // 4 u, stays below 400).  The tens in the low byte, the units in the high
  // one.
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i units = _mm_mulhi_epu16(
      _mm_mullo_epi16(pairs, _mm_set1_epi16(6554)), _mm_set1_epi16(10));
  const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(units, 8));

  // The zeros before each value's first other digit, byte j: in the mask
  // of the digits that are not 0, x & -x is the lowest bit of byte j, one
  // less than it the bytes before it (at most seven: n is at least 1).
  // They become blanks ("0" xor 0x10), and the last of them, which a
  // negative value always has (n < 10^7), its sign: the lowest bit moved to
  // that byte, times " " xor "-" (0x0D; a byte's product stays in its own
  // byte of the 16-bit lane).
  const __m128i nonzero = _mm_cmpgt_epi8(digits, zero);
  const __m128i first = _mm_and_si128(nonzero, _mm_sub_epi64(zero, nonzero));
  const __m128i leading = _mm_sub_epi64(first, _mm_set1_epi64x(1));
  const __m128i signAt =
      _mm_and_si128(_mm_srli_epi64(first, 8), _mm_castpd_si128(negative));
  __m128i text = _mm_or_si128(digits, _mm_set1_epi8('0'));
  text = _mm_xor_si128(text, _mm_and_si128(leading, _mm_set1_epi8(0x10)));
  const __m128i signTimes = opaque(_mm_set1_epi16('-' ^ ' '));
  text = _mm_xor_si128(text, _mm_mullo_epi16(signAt, signTimes));
  // Both stores take any alignment (the double store of the high half
  // would not: as the compiler's header writes it, it is a store of a
  // double).
  _mm_storel_epi64(reinterpret_cast<__m128i*>(yField), text);
  _mm_storeh_pi(reinterpret_cast<__m64*>(xField), _mm_castsi128_ps(text));

  // The point and the digit after it, as one 16-bit word each.
  const __m128i tails = _mm_add_epi32(_mm_slli_epi32(lastDigit, 8),
                                      _mm_set1_epi32('.' | '0' << 8));
  const unsigned yTail = static_cast<unsigned>(_mm_extract_epi16(tails, 0));
  const unsigned xTail = static_cast<unsigned>(_mm_extract_epi16(tails, 4));
  xField[8] = static_cast<char>(xTail);
  xField[9] = static_cast<char>(xTail >> 8);
  yField[8] = static_cast<char>(yTail);
  yField[9] = static_cast<char>(yTail >> 8);
  return true;
}

}  // namespace

bool formatCoordinatePair(double originX, float offsetX, double originY,
                          float offsetY, char* xField, char* yField) {
  return formatCoordinatePairWide(originX, offsetX, originY, offsetY, xField,
                                  yField);
}

bool coordinatePairIsWide() { return true; }

#else

bool formatCoordinatePair(double originX, float offsetX, double originY,
                          float offsetY, char* xField, char* yField) {
  return formatCoordinatePairByValues(originX, offsetX, originY, offsetY,
                                      xField, yField);
}

bool coordinatePairIsWide() { return false; }

#endif

}  // namespace quelvane
