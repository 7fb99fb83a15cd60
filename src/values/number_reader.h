// Reading numbers from text by the system's own rules, digit for digit.
//
// The reader accumulates up to 28 significant digits exactly, cuts them to
// 64 bits and scales by the power-of-ten constants in a fixed order, so the
// value of a text never depends on the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUELVANE_WIDE_POINT_LINE 1
#endif

#include "values/byte_classes.h"
#include "values/extended_real.h"

namespace quelvane {

enum class NumberKind { kInt16, kInt32, kSingle, kDouble };

// A number with its kind; `value` holds it exactly for every kind.
struct NumberValue {
  NumberKind kind;
  ExtendedReal value;
};

enum class ReadTarget { kAutomatic, kInt16, kInt32, kSingle, kDouble };

struct NumberRead {
  bool ok;            // false: no number, exponent out of range, overflow
  NumberValue value;  // the value, already of the target's kind
  size_t end;         // 0-based offset of the first byte not taken
};

// Reads one decimal number from `text` starting at the 0-based `position`.
// Blanks are skipped everywhere inside the number.  The arithmetic flags are
// left as they were: a failure is reported in `ok` alone.
NumberRead readNumberText(std::string_view text, size_t position,
                          ReadTarget target);

// The quick path of readNumberText into a single, for the plain decimal
// number at the start of `text`: a sign, digits and a point, at most 19
// significant digits.  Gives the number of bytes it takes, and stores the
// single that readNumberText would give for those bytes alone; gives 0,
// storing nothing, when the text does not begin with such a number, which
// is then the general reader's.  The flags are left as they were.
size_t readPlainSingle(std::string_view text, float& value);

// The quick reading of the usual offset, eight bytes at a time: an
// optional sign, one to seven integer digits, and a point with up to three
// digits after it, or none, at most seven digits in all.  Needs
// kShortPlainBytes readable bytes from `p` on (the bytes after the number
// are looked at, not taken).  Gives the end of the number and stores the
// single that readNumberText gives for it; nullptr for any other text,
// storing nothing.
inline constexpr size_t kShortPlainBytes = 9;
const char* readShortPlainSingle(const char* p, float& value);

// Two singles, made at once.
struct SinglePair {
  float first;
  float second;
};

// The digits of a short plain number as the reader of a point line takes
// them, lined up on the point: the eight bytes from four before the point
// to three after it, the lowest byte the first, each byte a digit's value
// 0 to 9, and 0 for the point's byte and for every byte before the
// number's first digit or after its last.  So up to four digits before the
// point and up to three after it, the decimals padded with zeros to three:
// 123.4 is 0 1 2 3 0 4 0 0.
//
// The two singles that readNumberText gives for the two numbers, made at
// once: the digits of both joined in one set of lane operations and both
// quotients from one division.  pointSinglesByWords is the same without
// vector operations (the build for a machine without them uses it), one
// number at a time.
SinglePair pointSingles(uint64_t first, uint64_t second);
SinglePair pointSinglesByWords(uint64_t first, uint64_t second);
#if defined(QUELVANE_WIDE_POINT_LINE)
// pointSingles for the two numbers' digits in the low and the high half of
// one vector, where a reader has them so already.
SinglePair pointSinglesOfLanes(__m128i digits);
#endif

// Reads the digits of a radix literal; `position` is the 0-based offset of the
// byte after the "&" (H or h: hexadecimal, anything else: octal).  Each step
// is stored as a double, so a value too large for one sets the overflow flag.
double readRadixText(std::string_view text, size_t position);

// The number at the start of a field text; 0 when there is none.  Raises 6
// (0x9F01) when the reader fails.
NumberValue textToNumber(std::string_view text);

// A sign and one to four digits from `p` on, up to the first byte that is
// not a digit: stores the digits' value with the sign and gives where they
// end; nullptr, storing nothing, when the bytes from `p` do not begin so.
// Such a field is the 16-bit integer that textToInt16 gives its text,
// exactly: the usual code or count of a record line.
[[gnu::always_inline]] inline const char* readShortInteger(const char* p,
                                                           const char* end,
                                                           int& value) {
  if (p == end) return nullptr;
  const char sign = *p;
  if (sign == '-' || sign == '+') ++p;
  const char* const digits = p;
  // Unsigned, so that a long run of digits wraps before it is refused.
  unsigned v = 0;
  for (; p != end; ++p) {
    const unsigned digit = digitValue(*p);
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  const ptrdiff_t count = p - digits;
  if (count == 0 || count > 4) return nullptr;
  value = sign == '-' ? -static_cast<int>(v) : static_cast<int>(v);
  return p;
}

// The number at the start of a field text rounded to a 16-bit integer: what
// roundToInt16 gives for textToNumber's value, raising what they raise.  A
// field of a sign and one to four digits alone, the usual code or count, is
// its own value at once.
int16_t textToInt16(std::string_view text);

}  // namespace quelvane
