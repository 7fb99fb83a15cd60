// Reading and writing numbers by the system's own rules, digit for digit.
//
// The reader accumulates up to 28 significant digits exactly, cuts them to
// 64 bits and scales by the power-of-ten constants in a fixed order, so the
// value of a text never depends on the C library.  The integer conversions
// and the sticky-flag test raise the run-time errors of their checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/extended_real.h"

namespace quelvane {

// The nine power-of-ten constants for k = 256, 128, ..., 1, always used in
// this order: P(k) close to 10^k and N(k) close to 10^-k.
struct PowerOfTen {
  int k;
  ExtendedReal positive;  // P(k)
  ExtendedReal negative;  // N(k)
};
extern const std::array<PowerOfTen, 9> kPowerOfTenTable;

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

// Reads the digits of a radix literal; `position` is the 0-based offset of the
// byte after the "&" (H or h: hexadecimal, anything else: octal).  Each step
// is stored as a double, so a value too large for one sets the overflow flag.
double readRadixText(std::string_view text, size_t position);

// The number at the start of a field text; 0 when there is none.  Raises 6
// (0x9F01) when the reader fails.
NumberValue textToNumber(std::string_view text);

int16_t roundToInt16(ExtendedReal x);     // nearest, ties to even; 6 at 0xF701
int32_t toInt32Argument(ExtendedReal x);  // ties away from zero; 6 at 0xE401
int16_t narrowToInt16(int32_t v);         // 6 at 0xE201
// Tests and clears the sticky flags: invalid 5 (0xE001), division by zero
// 11 (0xE002), overflow 6 (0xE003).
void checkArithmetic();
// Counter plus step, in 16 bits; leaving the range raises 6 (0xE701).
int16_t stepCounter(int16_t counter, int16_t step);

// A blank or "-", then the digits: " 5", "-5", " 0".
void appendInt16Text(std::string& out, int16_t v);
std::string int16ToText(int16_t v);
// int16ToText followed by one blank: the print form of an integer item.
std::string int16ItemText(int16_t v);

}  // namespace quelvane
