// The decimal digits of a number: the scaling to [1, 10) by the
// power-of-ten constants, and the digit string of the scaled value rounded
// half up on its first dropped digit.
//
// Values from 1 up to below 10 are used exactly as they are, while every
// value of 10 or more passes through at least one rounded division: this is
// why 12.75, an exact half, comes out as 12.7 while 12.25 comes out as 12.3.
#pragma once

#include "values/extended_real.h"

namespace quelvane {

// v = scaled * 10^exponent, scaled in [1, 10).
struct DecimalScale {
  int exponent;         // E
  ExtendedReal scaled;  // s
};
DecimalScale scaleToDecimal(ExtendedReal v);  // v > 0

// Digits of the scaled value that can be non-zero: one integer digit and at
// most 63 of the 63-bit fraction of a significand (2^-63 has 63 decimals).
// Later positions are zeros, so a fixed buffer holds every digit string.
inline constexpr int kMaxDigits = 72;

// A digit string, without a heap allocation.
struct DigitRun {
  char digits[kMaxDigits];
  int count = 0;  // 0: nothing
  int carry = 0;
};

// n digits of s (in [1, 10), or 0), rounded half up on digit n + 1; with
// the rounding carried past the first digit, the string is "1" and carry 1.
// Trailing zeros are dropped (the first digit stays); n < 0, and n = 0
// without rounding up, give no digits.
void makeDigits(ExtendedReal s, int n, DigitRun& run);

}  // namespace quelvane
