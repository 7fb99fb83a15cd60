/*
 * Pins the rounding rule, the accepted range and the error location of each conversion and of the
 * counter step. Inputs sit on ties and just either side of the limits, where the two rounding
 * rules and the order of rounding and checking show. Failures are matched on both error number 6
 * and the location code.
 */
#include "values/integer_conversion.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "values/number_reader.h"

namespace quelvane {
namespace {

TEST(IntegerConversions, RoundingAndRange) {
  struct Case {
    double x;
    int16_t expected;
  } const roundCases[] = {
      {2.5, 2},         {3.5, 4},         {-2.5, -2},
      {-3.5, -4},       {2.4999, 2},      {-0.5, 0},
      {32766.5, 32766}, {32767.4, 32767}, {-32768.5, -32768},
  };
  for (const Case& c : roundCases)
    EXPECT_EQ(roundToInt16(ExtendedReal::fromDouble(c.x)), c.expected) << c.x;
  // 32767.5 ties to the even 32768 and overflows, whereas -32768.5 above ties to -32768 and fits.
  for (double x : {40000.0, 32767.5, -32769.5, 1e10, -1e300})
    EXPECT_RAISES(roundToInt16(ExtendedReal::fromDouble(x)), 6, 0xF701);

  struct ArgumentCase {
    double x;
    int32_t expected;
  } const argumentCases[] = {
      {2.5, 3},
      {-2.5, -3},
      {2.4999, 2},
      {-2.4999, -2},
      {0.0, 0},
      {-0.0, 0},
      {3.5, 4},
      {0.5, 1},
      {2147483646.5, 2147483647},
      {-2147483648.4, -2147483648},
  };
  for (const ArgumentCase& c : argumentCases)
    EXPECT_EQ(toInt32Argument(ExtendedReal::fromDouble(c.x)), c.expected)
        << c.x;
  // Ties move away from zero here, so both half values land one past their limit: 2147483648 and
  // -2147483649.
  for (double x : {2147483647.5, -2147483648.5, 1e20})
    EXPECT_RAISES(toInt32Argument(ExtendedReal::fromDouble(x)), 6, 0xE401);

  EXPECT_EQ(narrowToInt16(32767), 32767);
  EXPECT_EQ(narrowToInt16(-32768), -32768);
  EXPECT_RAISES(narrowToInt16(32768), 6, 0xE201);
  EXPECT_RAISES(narrowToInt16(-32769), 6, 0xE201);
}

// A 16-bit field text of 40000 reads as a 32-bit integer and fails only when
// it is narrowed.
TEST(IntegerConversions, FieldTextForA16BitVariable) {
  NumberValue v = textToNumber("40000");
  EXPECT_EQ(static_cast<int>(v.kind), static_cast<int>(NumberKind::kInt32));
  EXPECT_RAISES(roundToInt16(v.value), 6, 0xF701);
  EXPECT_EQ(roundToInt16(textToNumber("7").value), 7);
}

TEST(StepCounter, SumAndWrap) {
  EXPECT_EQ(stepCounter(1, 1), 2);
  EXPECT_EQ(stepCounter(32766, 1), 32767);
  EXPECT_EQ(stepCounter(5, 0), 5);
  EXPECT_EQ(stepCounter(-32767, -1), -32768);
  // Opposite extremes stay in range; only a sum past a limit raises, whichever operand is the
  // large one.
  EXPECT_EQ(stepCounter(-32768, 32767), -1);
  EXPECT_RAISES(stepCounter(32767, 1), 6, 0xE701);
  EXPECT_RAISES(stepCounter(-32768, -1), 6, 0xE701);
  EXPECT_RAISES(stepCounter(1, 32767), 6, 0xE701);
}

}  // namespace
}  // namespace quelvane
