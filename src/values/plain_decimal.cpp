// The quick reading of a plain decimal number: an optional sign, digits,
// and an optional point with more digits, of at most 19 significant digits
// (so that M fits 64 bits).  That is by far the most common shape of a
// number, and for it the general scan takes exactly these steps one byte at
// a time: no blank is skipped, the exponent is 0 and the mark none.
// Anything else makes the quick reading give up, and the general scan reads
// the text from its start.
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "values/decimal_text.h"
#include "values/number_reader.h"

namespace quelvane {

namespace {

struct PlainNumber {
  bool present = false;  // a digit or a point
  bool negative = false;
  uint64_t mantissa = 0;        // M
  int significantDigits = 0;    // S
  int64_t decimalExponent = 0;  // D
};

// Takes decimal digits from `p` on into `mantissa`; returns where they end.
// The mantissa wraps silently past 19 digits, which the callers refuse.  It
// is a local value through the loop: stored through a reference, it would
// go to memory at every digit, since a byte read may alias it.
const char* takeDigits(const char* p, const char* end, uint64_t& mantissa) {
  uint64_t m = mantissa;
  for (; p != end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (d > 9) break;
    m = m * 10 + d;
  }
  mantissa = m;
  return p;
}

// The plain number from `p` on: where it ends, or nullptr when it has more
// than 19 significant digits.
// Inlined, so that the number stays in registers: a call would take it
// through memory at every field.
[[gnu::always_inline]] inline const char* scanPlainNumber(const char* p,
                                                          const char* end,
                                                          PlainNumber& n) {
  if (p != end && (*p == '-' || *p == '+')) n.negative = *p++ == '-';
  // Zeros before the first other digit add nothing and are not counted.
  const char* const zeros = p;
  while (p != end && *p == '0') ++p;
  const char* const integer = p;
  p = takeDigits(p, end, n.mantissa);
  int digits = static_cast<int>(p - integer);
  n.present = p != zeros;
  if (p != end && *p == '.') {
    n.present = true;
    ++p;
    const char* const fraction = p;
    if (digits == 0)
      while (p != end && *p == '0') ++p;
    const char* const significant = p;
    p = takeDigits(p, end, n.mantissa);
    digits += static_cast<int>(p - significant);
    n.decimalExponent = -(p - fraction);
  }
  // 19 digits are below 10^19 < 2^64; with more the mantissa may have
  // wrapped.
  if (digits > 19) return nullptr;
  n.significantDigits = digits;
  return p;
}

// The single that the rule's products give for M * 10^D, found by one
// division in double, for the shape of nearly every offset: M below 2^24
// and at most three digits after the point (D of 0 to -3); false for any
// other M and D.
//
// Why they agree.  Let q = M / 10^k, k = -D, and 2^E <= q < 2^(E+1).  For
// k = 0 there is nothing to round: M < 2^24 is a single.  For k >= 1 the
// rule multiplies by at most two constants N(1), N(2), each within 1.5
// units in their last place of 10^-j, rounding each product to 64 bits, so
// its result lies within q * 2^-61 < 2^(E-60) of q.  The double quotient
// lies within 2^(E-53) of q.  Rounding to single goes one way or the other
// of the midpoints t * 2^(E-24), t odd; and q is never one of them: q is
// below 2^21, so E <= 20, and in M * 2^(24-E) = 10^k * t the left side has
// a factor 2^4 or more, the right one exactly 2^k, k <= 3.  So q lies at
// least 2^(E-24) / 10^k > 2^(E-34) from every midpoint, far more than
// either error, and both values round to the single nearest q.
//
// The quotient of the signed mantissa is the negated quotient of its
// magnitude, and a mantissa of 0 gives +0: a minus sign is dropped.
float singleByDivision(uint32_t mantissa, int decimals, bool negative) {
  static_assert(FLT_EVAL_METHOD == 0, "double and float operations round");
  static constexpr double kDivisors[] = {1, 10, 100, 1000};
  const int32_t m = negative ? -static_cast<int32_t>(mantissa)
                             : static_cast<int32_t>(mantissa);
  return static_cast<float>(static_cast<double>(m) / kDivisors[decimals]);
}

bool quickSingle(const PlainNumber& n, float& value) {
  if (n.mantissa >= (uint64_t{1} << 24) || n.decimalExponent < -3) return false;
  value = singleByDivision(static_cast<uint32_t>(n.mantissa),
                           static_cast<int>(-n.decimalExponent), n.negative);
  return true;
}

// Pairs and fours of eight digit values, the lowest byte the first digit,
// joined in all lanes at once (each step multiplies a lane by 10 or 100
// and adds the next lane): the first four's number in the low 32 bits, the
// second's in the high ones.  The products wrap past 64 bits only above
// the lanes that are kept.
uint64_t joinFours(uint64_t v) {
  v = (v * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFu;
  return (v * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFu;
}

// The number of eight digit values: the fours joined with 10^4.
uint32_t joinDigits(uint64_t v) {
  return static_cast<uint32_t>(
      (joinFours(v) * (10000 * (uint64_t{1} << 32) + 1)) >> 32);
}

// The number of the lowest `count` digit values (1 to 7), the lowest byte
// the first digit: moved to the top, so that the bytes below become leading
// zeros.
uint32_t digitsValue(uint64_t values, int count) {
  return joinDigits(values << (64 - 8 * count));
}

}  // namespace

// The eight bytes from the number's first digit on, each less '0': the
// digits become 0 to 9 and every other byte something above 9 (the
// exclusive or maps 0x30 to 0x39, and only them, onto 0 to 9, and never
// borrows from the next byte).  A byte is above 9 exactly when its top bit
// is set or its low seven bits plus 0x76 reach 0x80, which no byte's sum
// carries out of; so the lowest such byte ends the integer digits, and the
// next one after a point ends the fraction.  With at most seven digits in
// all, M is below 2^24, and the single is the division's of quickSingle.
const char* readShortPlainSingle(const char* p, float& value) {
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const uint64_t values = bytesLowFirst(p) ^ ('0' * kEachByte);
  uint64_t above9 =
      (((values & (0x7F * kEachByte)) + 0x76 * kEachByte) | values) &
      (0x80 * kEachByte);
  if (above9 == 0) return nullptr;  // eight digits or more
  const int integerDigits = std::countr_zero(above9) / 8;
  if (integerDigits == 0) return nullptr;
  int end = integerDigits;
  int fractionDigits = 0;
  uint64_t digits = values;
  int count = integerDigits;
  if (p[integerDigits] == '.') [[likely]] {
    above9 &= above9 - 1;  // the point's byte is no end
    if (above9 == 0) return nullptr;
    end = std::countr_zero(above9) / 8;
    fractionDigits = end - integerDigits - 1;
    if (fractionDigits > 3) return nullptr;
    // The bytes after the point moved down over it.
    const uint64_t integerBytes = (uint64_t{1} << (8 * integerDigits)) - 1;
    digits = (values & integerBytes) | (values >> 8 & ~integerBytes);
    count = end - 1;
  }
  value =
      singleByDivision(digitsValue(digits, count), fractionDigits, negative);
  return p + end;
}

// The number of eight digit values lined up on the point: I * 1000 + F,
// I the four digits before the point and F the three after it (the
// point's byte is 0).  Pairs and fours are joinDigits's; the last step
// joins the fours with 1000 instead of 10^4, as the point's zero is not a
// digit.  I * 1000 + F is M * 10^(3 - k) for the number's M and its k
// decimals, so N / 1000 and M / 10^k are the same number, and one division
// rounds them to the same double: singleByDivision with three decimals
// gives the number's single.
uint32_t joinPointDigits(uint64_t v) {
  return static_cast<uint32_t>(
      (joinFours(v) * (1000 * (uint64_t{1} << 32) + 1)) >> 32);
}

SinglePair pointSinglesByWords(uint64_t first, uint64_t second) {
  return {singleByDivision(joinPointDigits(first), 3, false),
          singleByDivision(joinPointDigits(second), 3, false)};
}

#if defined(QUELVANE_WIDE_POINT_LINE)
// The digits joined as joinPointDigits joins them, both numbers in the
// same operations.  A 16-bit lane holds a digit d in its low byte and the
// next one e in its high byte, the lane d + 256e with d, e at most 9:
// times 10 * 256 + 1 it is 256(10d + e) + d + 10 * 65536e, of which the
// 16-bit product keeps 256(10d + e) + d (10d + e is at most 99, d below
// 256), so its top byte is the pair's number 10d + e.  The
// multiply-add of 16-bit lanes forms 100 times each even pair plus the odd
// one, a four below 10^4, in each 32-bit lane; packed to 16 bits (which
// holds them as they are), a second multiply-add forms 1000 times each
// first four plus its second one, N below 10^7, the first number's in the
// lowest 32 bits and the second's in the next.  Both go to doubles
// exactly, are divided as singleByDivision divides one double, rounded
// once to nearest, and rounded to singles as one double is.
//
// The multiplier is given to the multiply as a value the compiler does not
// look into: it would otherwise make the multiply by a constant four
// shifts and adds.  The divisor goes the same way only because the pair
// loop that this is inlined into then came out shorter (by 0.7
// instructions a written point when measured); it is still built from one
// double.
SinglePair pointSinglesOfLanes(__m128i words) {
  static_assert(FLT_EVAL_METHOD == 0, "double and float operations round");
  __m128i pairMultiplier = _mm_set1_epi16(10 * 256 + 1);
  __m128d divisor = _mm_set1_pd(1000);
#if defined(__GNUC__)
  asm("" : "+x"(pairMultiplier), "+x"(divisor));
#endif
  const __m128i pairs =
      _mm_srli_epi16(_mm_mullo_epi16(words, pairMultiplier), 8);
  const __m128i fours =
      _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i numbers =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours),
                     _mm_setr_epi16(1000, 1, 1000, 1, 1000, 1, 1000, 1));
  const __m128 singles =
      _mm_cvtpd_ps(_mm_div_pd(_mm_cvtepi32_pd(numbers), divisor));
  return {_mm_cvtss_f32(singles),
          _mm_cvtss_f32(_mm_shuffle_ps(singles, singles, 1))};
}

SinglePair pointSingles(uint64_t first, uint64_t second) {
  return pointSinglesOfLanes(_mm_set_epi64x(static_cast<int64_t>(second),
                                            static_cast<int64_t>(first)));
}
#else
SinglePair pointSingles(uint64_t first, uint64_t second) {
  return pointSinglesByWords(first, second);
}
#endif

bool scanPlainDecimal(std::string_view text, size_t position, DecimalText& t) {
  PlainNumber n;
  const char* const end = text.data() + text.size();
  const char* const p = scanPlainNumber(text.data() + position, end, n);
  if (p == nullptr) return false;
  // A blank or an exponent letter would let the general scan go on.
  if (p != end) {
    const char c = *p;
    if (c == ' ') return false;
    if (n.present && (c == 'E' || c == 'e' || c == 'D' || c == 'd'))
      return false;
  }
  t.present = n.present;
  t.negative = n.negative;
  t.mantissa = n.mantissa;
  t.significantDigits = n.significantDigits;
  t.decimalExponent = n.decimalExponent;
  t.mark = 0;
  t.end = static_cast<size_t>(p - text.data());
  return true;
}

size_t readPlainSingle(std::string_view text, float& value) {
  if (text.size() >= kShortPlainBytes) {
    if (const char* p = readShortPlainSingle(text.data(), value))
      return static_cast<size_t>(p - text.data());
  }
  PlainNumber n;
  const char* const p =
      scanPlainNumber(text.data(), text.data() + text.size(), n);
  if (p == nullptr || !n.present || n.decimalExponent <= -kDecimalExponentLimit)
    return 0;
  if (quickSingle(n, value)) return static_cast<size_t>(p - text.data());
  // Below 2^64 and never scaled up, the value cannot overflow a single; the
  // roundings raise nothing that the reader's caller would see.
  const unsigned flags = arithmeticFlags();
  const ExtendedReal v =
      decimalValue(n.mantissa, n.decimalExponent, n.negative);
  uint64_t bits;
  value = kernel::storeNormal<23, 127, 8>(v, bits)
              ? std::bit_cast<float>(static_cast<uint32_t>(bits))
              : v.toSingle();
  arithmeticFlags() = flags;
  return static_cast<size_t>(p - text.data());
}

}  // namespace quelvane
