// The arithmetic of ExtendedReal, the 80-bit extended working format of all
// arithmetic (extended_format.h), implemented in software so that every
// compiler and processor gives the same bits.
//
// Every operation rounds its exact result to a 64-bit significand, to
// nearest with ties to even, never traps, and sets the sticky flags below.
// Underflow is raised for a result that is tiny (below 2^-16382 after
// rounding to 64 bits with an unbounded exponent) and inexact.  An invalid
// operation (inf - inf, 0 * inf, 0 / 0, inf / inf, a signalling NaN operand,
// or an operand in one of the encodings that no operation produces: an
// exponent other than 0 with the integer bit clear) delivers the default
// NaN, sign 1, exponent 0x7FFF, significand 0xC000000000000000.  A NaN
// operand otherwise comes back quiet: of two, the quiet one, else the one
// with the larger significand, else the positive one.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>

#include "values/extended_format.h"

namespace quelvane {

// Tests and clears the flags, as every addition and subtraction of the run
// is followed: an invalid operation raises 5 (0xE001), else a division by
// zero 11 (0xE002), else an overflow 6 (0xE003); underflow and inexact pass.
// The error of `flags`, which hold at least one of the three.
[[noreturn]] void raiseArithmeticError(unsigned flags);
inline constexpr unsigned kRaisingFlags =
    fpflag::kInvalid | fpflag::kDivisionByZero | fpflag::kOverflow;
// checkArithmetic when some flag is set: clears them, then raises for the
// three that raise.
void checkSetFlags();
inline void checkArithmetic() {
  // Flags that are all clear need no clearing and raise nothing: the usual
  // check is one test of the flags, whose store of 0 is left to the rare
  // case.
  if (arithmeticFlags() != 0) [[unlikely]]
    checkSetFlags();
}

ExtendedReal add(ExtendedReal a, ExtendedReal b);
// add(fromDouble(a), fromSingle(b)): the sum of a double and a single,
// formed from their exact values and rounded once.
ExtendedReal addSingleToDouble(double a, float b);

// The sum of a double and a single in double, when that sum is exact: then
// it is also the working format's sum (which addSingleToDouble gives), and
// no flag is raised.  Most sums of a sheet origin and an offset are.  The
// two-sum steps give the double sum's rounding error exactly for finite
// operands (an infinite or NaN operand, or an overflow, makes it NaN), so
// an error of 0 means the double sum is exact.
inline bool exactDoubleSum(double a, float b, double& sum) {
  static_assert(FLT_EVAL_METHOD == 0, "double operations round to double");
  const double wide = b;
  sum = a + wide;
  const double fromB = sum - a;
  const double fromA = sum - fromB;
  return (a - fromA) + (wide - fromB) == 0;
}
ExtendedReal subtract(ExtendedReal a, ExtendedReal b);
ExtendedReal multiply(ExtendedReal a, ExtendedReal b);
ExtendedReal divide(ExtendedReal a, ExtendedReal b);

// Ordered comparison of numbers (false when either is a NaN); +0 == -0.
// Both raise invalid when either operand is a NaN or an unsupported
// encoding.
bool less(ExtendedReal a, ExtendedReal b);
bool lessOrEqual(ExtendedReal a, ExtendedReal b);

enum class Rounding { kNearestEven, kTowardZero };

// x rounded to an integral value in the given direction; exact apart from
// that rounding, which sets inexact when it changed the value.
ExtendedReal roundToIntegral(ExtendedReal x, Rounding rounding);

// The value of x when x is an integer in the int64_t range; otherwise none
// (a fraction, an infinity, a NaN, a value out of range).
std::optional<int64_t> exactInt64(ExtendedReal x);

}  // namespace quelvane
