// The scan of a decimal number text, before any rounding: the significant
// digits as an exact integer M and a decimal exponent D, value = M * 10^D.
// Used by the number reader only.
//
// Two scans give it: a quick one for the common shape (a sign, digits and a
// point, no blank, no exponent, at most 19 significant digits), which says
// when a text is not of that shape, and the general one, which reads every
// text and takes the same steps as the quick one where both apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvane {

struct DecimalText {
  bool present = false;  // a digit, a "0" or a "." was seen
  bool negative = false;
  unsigned __int128 mantissa = 0;  // M: 28 digits need 94 bits
  int significantDigits = 0;       // S
  int64_t decimalExponent = 0;     // D
  char mark = 0;   // 'E' (single) or 'D' (double) when an exponent letter came
  size_t end = 0;  // 0-based offset of the first byte not taken
};

// The plain shape from `position` on, or false with `text` not of it.
bool scanPlainDecimal(std::string_view text, size_t position, DecimalText& t);

// Any text: blanks are skipped everywhere inside the number.
DecimalText scanDecimalText(std::string_view text, size_t position);

}  // namespace quelvane
