// The quick scan of a plain decimal text: an optional sign, digits, and an
// optional point with more digits, of at most 19 significant digits (so that
// M fits 64 bits), with no blank anywhere and no exponent letter after it.
// That is by far the most common shape, and for it the general scan takes
// exactly these steps one byte at a time: no blank is skipped, the exponent
// is 0 and the mark none.  Anything else (a blank, an exponent letter, a
// longer mantissa) makes this scan give up, and the general scan reads the
// text from its start.
#include <string_view>

#include "values/decimal_text.h"

namespace quelvane {

bool scanPlainDecimal(std::string_view text, size_t position, DecimalText& t) {
  const size_t n = text.size();
  size_t i = position;
  bool present = false, negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  while (i < n && text[i] == '0') {
    present = true;
    ++i;
  }
  // 19 digits are below 10^19 < 2^64; a 20th one goes to the general scan
  // (the mantissa may have wrapped by then, and is dropped).
  constexpr int kPlainDigits = 19;
  uint64_t mantissa = 0;
  int digits = 0;
  auto takeDigits = [&]() {
    const size_t start = i;
    for (; i < n; ++i) {
      const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (d > 9) break;
      mantissa = mantissa * 10 + d;
    }
    digits += static_cast<int>(i - start);
    return static_cast<int64_t>(i - start);
  };
  if (takeDigits() != 0) present = true;
  int64_t fractionDigits = 0, zerosPassed = 0;
  if (i < n && text[i] == '.') {
    present = true;
    ++i;
    if (digits == 0) {
      for (; i < n && text[i] == '0'; ++i) ++zerosPassed;
    }
    fractionDigits = takeDigits();
  }
  if (digits > kPlainDigits) return false;
  if (i < n) {
    const char c = text[i];
    if (c == ' ') return false;
    if (present && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) return false;
  }
  t.present = present;
  t.negative = negative;
  t.mantissa = mantissa;
  t.significantDigits = digits;
  t.decimalExponent = -fractionDigits - zerosPassed;
  t.mark = 0;
  t.end = i;
  return true;
}

}  // namespace quelvane
