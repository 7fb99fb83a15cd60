/*
 * Checks the software extended arithmetic by exact bit pattern and by the flags it raises. Tables
 * of worked operands and results come first; on x86-64 the same operations then run beside the x87
 * unit on edge and random operands, and differences are counted. The sticky word behind
 * arithmeticFlags() is shared by the operations, so a flag check clears it, runs the operation and
 * copies the flags before anything else can add to them; the hardware side does the same with the
 * processor's exception flags. Random operands come from generators with fixed seeds, so the
 * sequence of draws decides which cases are tested. The last tests cover the order in which flags
 * turn into errors and the shortcut for adding a single to a double.
 */
#include "values/extended_real.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

#if defined(__x86_64__)
#include <cfenv>
#endif

namespace quelvane {
namespace {

using fpflag::kDivisionByZero;
using fpflag::kInexact;
using fpflag::kInvalid;
using fpflag::kOverflow;
using fpflag::kUnderflow;

// Packs the sign (bit 15) and the exponent (biased by 0x3FFF) with a significand whose integer bit
// is explicit at bit 63. So bits(0x4000, 0xC000000000000000) is 1.5 * 2^1 = 3. Being constexpr, it
// can build the constants below at compile time.
constexpr ExtendedReal bits(uint16_t signExponent, uint64_t significand) {
  return ExtendedReal::fromBits(signExponent, significand);
}

// Comparing this text instead of numeric values tells -0 from +0 and one NaN payload from another,
// and a failure prints both patterns.
std::string hex(ExtendedReal x) {
  // The text takes 4 + 1 + 16 characters and a terminator, 22 bytes of the 32.
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.signExponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

// Builds one letter per flag in a fixed order, so equal sets give equal text: kOverflow | kInexact
// is "OP". Bits outside these five are dropped, so a comparison of texts does not see them.
std::string flagText(unsigned flags) {
  std::string text;
  if (flags & kInvalid) text += "I";
  if (flags & kDivisionByZero) text += "Z";
  if (flags & kOverflow) text += "O";
  if (flags & kUnderflow) text += "U";
  if (flags & kInexact) text += "P";
  return text.empty() ? "-" : text;
}

// Compares encodings, not values: +0 and -0 differ, a NaN equals itself, and no floating-point
// comparison runs that could raise a flag.
bool sameBits(ExtendedReal a, ExtendedReal b) {
  return a.signExponent == b.signExponent && a.significand == b.significand;
}

// Frequently used values.
constexpr ExtendedReal kOne = bits(0x3FFF, 0x8000000000000000);
constexpr ExtendedReal kTwo = bits(0x4000, 0x8000000000000000);
// With an exponent field and a significand of 0, the sign bit is all that separates the two zeros.
constexpr ExtendedReal kZero = bits(0x0000, 0);
constexpr ExtendedReal kMinusZero = bits(0x8000, 0);
constexpr ExtendedReal kInfinity = bits(0x7FFF, 0x8000000000000000);
constexpr ExtendedReal kMinusInfinity = bits(0xFFFF, 0x8000000000000000);
// The default NaN. Its sign bit is set, so a table that expects it also checks that the sign comes
// out as 1.
constexpr ExtendedReal kIndefinite = bits(0xFFFF, 0xC000000000000000);
// 2^-16382, the lower end of the normal range. Field 0 below it uses the same scale as field 1,
// just without the integer bit.
constexpr ExtendedReal kMinNormal = bits(0x0001, 0x8000000000000000);
// (2 - 2^-63) * 2^16383: field 0x7FFE is the highest that still holds finite numbers.
constexpr ExtendedReal kMaxNormal = bits(0x7FFE, 0xFFFFFFFFFFFFFFFF);
// 2^-16445: the last significand bit, worth 2^-63, at the scale 2^-16382.
constexpr ExtendedReal kMinDenormal = bits(0x0000, 1);

// ---------------------------------------------------------------------------
// Hand-computed results: the rounding rule at the 64th bit, gradual
// underflow, overflow and the invalid operations.

using BinaryOp = ExtendedReal (*)(ExtendedReal, ExtendedReal);

// One row of a table: the operation is a plain function pointer, so rows for different operations
// can share a table. The flags are the complete expected set, and 0 means that none may be raised.
struct BinaryCase {
  const char* what;
  BinaryOp op;
  ExtendedReal a, b, expected;
  unsigned flags;
};

// Runs rows independently of each other, and names the failing row through its text. The flags of
// the last row stay set on return, so a later test that reads flags must clear them first.
void expectCases(const std::vector<BinaryCase>& cases) {
  for (const BinaryCase& c : cases) {
    // The flags are sticky: without this store, a row that expects 0 would see what the row before
    // it raised.
    arithmeticFlags() = 0;
    const ExtendedReal r = c.op(c.a, c.b);
    EXPECT_EQ(hex(r), hex(c.expected)) << c.what;
    EXPECT_EQ(flagText(arithmeticFlags()), flagText(c.flags)) << c.what;
  }
}

// A tie is decided by the last kept bit alone. One third shows the other case: its significand is
// 0xAAAAAAAAAAAAAAAA plus two thirds of an ulp, more than half, so it rounds up to ...AAAB. The
// rows on zeros fix the sign rule: equal operands cancel to +0, while -0 survives when both
// addends are -0.
TEST(ExtendedRealArithmetic, RoundsToNearestEvenAtTheLastBit) {
  const ExtendedReal pow2m64 = bits(0x3FBF, 0x8000000000000000);   // 2^-64
  const ExtendedReal pow2m65 = bits(0x3FBE, 0x8000000000000000);   // 2^-65
  const ExtendedReal threeM65 = bits(0x3FBF, 0xC000000000000000);  // 3 * 2^-65
  const ExtendedReal oneUlpUp = bits(0x3FFF, 0x8000000000000001);  // 1 + 2^-63
  expectCases({
      // Half an ulp of 1: a tie, and 1 is even.
      {"1 + 2^-64", add, kOne, pow2m64, kOne, kInexact},
      {"1 + 3*2^-65", add, kOne, threeM65, oneUlpUp, kInexact},
      // A tie from an odd significand goes up to the even one.
      {"(1 + 2^-63) + 2^-64", add, oneUlpUp, pow2m64,
       bits(0x3FFF, 0x8000000000000002), kInexact},
      // Below 1 the ulp halves: 1 - 2^-64 is exact, 1 - 2^-65 a tie
      // between the odd 1 - 2^-64 and the even 1.
      {"1 - 2^-64", subtract, kOne, pow2m64, bits(0x3FFE, 0xFFFFFFFFFFFFFFFF),
       0},
      {"1 - 2^-65", subtract, kOne, pow2m65, kOne, kInexact},
      {"1 / 3", divide, kOne, bits(0x4000, 0xC000000000000000),
       bits(0x3FFD, 0xAAAAAAAAAAAAAAAB), kInexact},
      {"2 / 3", divide, kTwo, bits(0x4000, 0xC000000000000000),
       bits(0x3FFE, 0xAAAAAAAAAAAAAAAB), kInexact},
      // (2^32 + 1)^2 = 2^64 + 2^33 + 1 needs 65 bits: the last one is a tie
      // that goes to even.
      {"(2^32+1)^2", multiply, bits(0x401F, 0x8000000080000000),
       bits(0x401F, 0x8000000080000000), bits(0x403F, 0x8000000100000000),
       kInexact},
      {"x - x", subtract, oneUlpUp, oneUlpUp, kZero, 0},
      {"-x + x", add, oneUlpUp.negated(), oneUlpUp, kZero, 0},
      {"-0 + -0", add, kMinusZero, kMinusZero, kMinusZero, 0},
      {"-0 - +0", subtract, kMinusZero, kZero, kMinusZero, 0},
      {"+0 - +0", subtract, kZero, kZero, kZero, 0},
      {"-1 * 0", multiply, kOne.negated(), kZero, kMinusZero, 0},
  });
}

// Exercises both ends of the exponent range. At the low end, underflow needs a result that is both
// tiny and inexact, so the rows come in contrasts: halving the smallest normal is exact and raises
// nothing, while halving 3 denormal units gives 1.5, a tie that rounds to 2 and raises both flags.
TEST(ExtendedRealArithmetic, OverflowAndGradualUnderflow) {
  // The ulp of the largest number is 2^(16383 - 63) = 2^16320, so half of it is 2^16319, with the
  // biased exponent 0x7FBE. A quarter is one exponent lower and falls short of the tie.
  const ExtendedReal halfUlpOfMax = bits(0x7FBE, 0x8000000000000000);
  const ExtendedReal quarterUlpOfMax = bits(0x7FBD, 0x8000000000000000);
  expectCases({
      // The largest significand is odd, so its tie goes up and overflows.
      {"max + ulp/2", add, kMaxNormal, halfUlpOfMax, kInfinity,
       kOverflow | kInexact},
      {"max + ulp/4", add, kMaxNormal, quarterUlpOfMax, kMaxNormal, kInexact},
      {"-max * 2", multiply, kMaxNormal.negated(), kTwo, kMinusInfinity,
       kOverflow | kInexact},
      // Exact denormal results raise nothing.
      {"min normal / 2", divide, kMinNormal, kTwo,
       bits(0x0000, 0x4000000000000000), 0},
      {"min normal - min denormal", subtract, kMinNormal, kMinDenormal,
       bits(0x0000, 0x7FFFFFFFFFFFFFFF), 0},
      // Half the smallest denormal is a tie with 0, which is even.
      {"min denormal / 2", divide, kMinDenormal, kTwo, kZero,
       kUnderflow | kInexact},
      {"-3 min denormal / 2", divide, bits(0x8000, 3), kTwo, bits(0x8000, 2),
       kUnderflow | kInexact},
      {"min denormal / 3", divide, kMinDenormal,
       bits(0x4000, 0xC000000000000000), kZero, kUnderflow | kInexact},
      // 2^-16382 - 2^-16446 has 64 bits but lies halfway between two
      // denormals; it rounds up to the smallest normal, yet was tiny.
      {"min normal * (1 - 2^-64)", multiply, kMinNormal,
       bits(0x3FFE, 0xFFFFFFFFFFFFFFFF), kMinNormal, kUnderflow | kInexact},
      // 2^-16382 * (1 - 2^-66) rounds to 2^-16382 even with an unbounded
      // exponent, so it is not tiny: inexact only.
      {"(1 - 2^-33) * 2^-16382 (1 + 2^-33)", multiply,
       bits(0x3FFE, 0xFFFFFFFF80000000), bits(0x0001, 0x8000000040000000),
       kMinNormal, kInexact},
  });
}

TEST(ExtendedRealArithmetic, InvalidOperationsAndDivisionByZero) {
  // Bit 62 separates the two kinds of NaN: clear here, so signalling; quieting sets it and turns
  // 0xA000000000000000 into 0xE000000000000000.
  const ExtendedReal signalingNaN = bits(0x7FFF, 0xA000000000000000);
  const ExtendedReal quietNaN = bits(0xFFFF, 0xE000000000000000);
  // Read as arithmetic this would be 0.5, but a nonzero exponent with the integer bit clear is an
  // unsupported encoding, and it takes precedence even over a quiet NaN in the other operand.
  const ExtendedReal unnormal = bits(0x3FFF, 0x4000000000000000);
  expectCases({
      {"inf - inf", subtract, kInfinity, kInfinity, kIndefinite, kInvalid},
      {"inf + -inf", add, kInfinity, kMinusInfinity, kIndefinite, kInvalid},
      {"inf + inf", add, kInfinity, kInfinity, kInfinity, 0},
      {"0 * inf", multiply, kZero, kInfinity, kIndefinite, kInvalid},
      {"0 / 0", divide, kMinusZero, kZero, kIndefinite, kInvalid},
      {"inf / inf", divide, kInfinity, kMinusInfinity, kIndefinite, kInvalid},
      {"1 / 0", divide, kOne, kZero, kInfinity, kDivisionByZero},
      {"1 / -0", divide, kOne, kMinusZero, kMinusInfinity, kDivisionByZero},
      {"denormal / 0", divide, kMinDenormal, kZero, kInfinity, kDivisionByZero},
      {"inf / 0", divide, kInfinity, kZero, kInfinity, 0},
      {"1 / inf", divide, kOne, kMinusInfinity, kMinusZero, 0},
      {"sNaN + 1", add, signalingNaN, kOne, bits(0x7FFF, 0xE000000000000000),
       kInvalid},
      {"1 - qNaN keeps the sign of the NaN", subtract, kOne, quietNaN, quietNaN,
       0},
      // Of two NaNs: the quiet one, else the larger significand, else the
      // positive one.
      {"sNaN * qNaN", multiply, bits(0x7FFF, 0xBFFFFFFFFFFFFFFF),
       bits(0xFFFF, 0xC000000000000000), bits(0xFFFF, 0xC000000000000000),
       kInvalid},
      {"qNaN + larger qNaN", add, bits(0x7FFF, 0xC000000000000001),
       bits(0xFFFF, 0xC000000000000002), bits(0xFFFF, 0xC000000000000002), 0},
      {"-qNaN / +qNaN alike", divide, bits(0xFFFF, 0xC000000000000005),
       bits(0x7FFF, 0xC000000000000005), bits(0x7FFF, 0xC000000000000005), 0},
      {"sNaN - sNaN", subtract, bits(0x7FFF, 0x8000000000000001),
       bits(0xFFFF, 0x8000000000000002), bits(0xFFFF, 0xC000000000000002),
       kInvalid},
      {"unnormal + 1", add, unnormal, kOne, kIndefinite, kInvalid},
      {"qNaN + unnormal", add, quietNaN, unnormal, kIndefinite, kInvalid},
      {"pseudo-infinity * 1", multiply, bits(0x7FFF, 0), kOne, kIndefinite,
       kInvalid},
  });
}

// The results are dropped on purpose, since the flags alone are under test. They must add up over
// the three calls, and the exact sum at the end must not wipe what the first two raised.
TEST(ExtendedRealArithmetic, FlagsAreStickyAcrossOperations) {
  arithmeticFlags() = 0;
  add(kOne, bits(0x3FBF, 0x8000000000000000));  // inexact
  divide(kOne, kZero);                          // division by zero
  add(kOne, kOne);                              // exact: clears nothing
  EXPECT_EQ(flagText(arithmeticFlags()), flagText(kInexact | kDivisionByZero));
  arithmeticFlags() = 0;
}

// ---------------------------------------------------------------------------
// Conversions.

TEST(ExtendedRealConversion, FromIntegersAndBinaryFormatsIsExact) {
  // Each conversion runs while the table is built, so the loop below just compares. A narrower
  // format fills the significand from the top: the double 0.1 has 53 bits, so the low 11 bits of
  // its extended form are 0.
  struct Case {
    const char* what;
    ExtendedReal got, expected;
  } cases[] = {
      {"int32 0", ExtendedReal::fromInt32(0), kZero},
      {"int32 -1", ExtendedReal::fromInt32(-1),
       bits(0xBFFF, 0x8000000000000000)},
      {"int32 min", ExtendedReal::fromInt32(INT32_MIN),
       bits(0xC01E, 0x8000000000000000)},
      {"int32 max", ExtendedReal::fromInt32(INT32_MAX),
       bits(0x401D, 0xFFFFFFFE00000000)},
      {"uint64 max", ExtendedReal::fromUint64(UINT64_MAX),
       bits(0x403E, 0xFFFFFFFFFFFFFFFF)},
      {"uint64 5", ExtendedReal::fromUint64(5),
       bits(0x4001, 0xA000000000000000)},
      {"double -0", ExtendedReal::fromDouble(-0.0), kMinusZero},
      {"double 0.1", ExtendedReal::fromDouble(0.1),
       bits(0x3FFB, 0xCCCCCCCCCCCCD000)},
      {"double max", ExtendedReal::fromDouble(1.7976931348623157e308),
       bits(0x43FE, 0xFFFFFFFFFFFFF800)},
      // Subnormals become normalized extended values.
      {"double 2^-1074", ExtendedReal::fromDouble(4.9406564584124654e-324),
       bits(0x3BCD, 0x8000000000000000)},
      {"largest subnormal double",
       ExtendedReal::fromDouble(2.2250738585072009e-308),
       bits(0x3C00, 0xFFFFFFFFFFFFF000)},
      {"single 2^-149", ExtendedReal::fromSingle(1.40129846e-45f),
       bits(0x3F6A, 0x8000000000000000)},
      {"single 0.1", ExtendedReal::fromSingle(0.1f),
       bits(0x3FFB, 0xCCCCCD0000000000)},
      {"single -inf",
       ExtendedReal::fromSingle(-std::numeric_limits<float>::infinity()),
       kMinusInfinity},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.got), hex(c.expected)) << c.what;
}

// Covers the narrowing to 53 and 24 significand bits. A double drops the low 11 bits, so 0x400 is
// the tie: after an even kept part it goes down, 0xC00 has an odd kept bit and goes up, and 0x401
// is past the tie and goes up regardless. For a single the dropped part is 40 bits and the tie is
// 0x8000000000.
TEST(ExtendedRealConversion, ToDoubleAndSingleRoundToNearestEven) {
  struct Case {
    const char* what;
    ExtendedReal x;
    // Selects the conversion, and with it how `expected` is read: as the 64 bits of a double, or
    // as the 32 bits of a single widened with zeros.
    bool single;
    uint64_t expected;
    unsigned flags;
  } cases[] = {
      {"1 + 2^-53 ties to 1", bits(0x3FFF, 0x8000000000000400), false,
       0x3FF0000000000000, kInexact},
      {"1 + 3*2^-53 ties up", bits(0x3FFF, 0x8000000000000C00), false,
       0x3FF0000000000002, kInexact},
      {"1 + 2^-53 + 2^-63 goes up", bits(0x3FFF, 0x8000000000000401), false,
       0x3FF0000000000001, kInexact},
      {"max double + ulp/2 overflows", bits(0x43FE, 0xFFFFFFFFFFFFFC00), false,
       0x7FF0000000000000, kOverflow | kInexact},
      {"-2^1024 overflows", bits(0xC3FF, 0x8000000000000000), false,
       0xFFF0000000000000, kOverflow | kInexact},
      {"2^-1074 exact", bits(0x3BCD, 0x8000000000000000), false, 1, 0},
      {"2^-1075 ties to 0", bits(0x3BCC, 0x8000000000000000), false, 0,
       kUnderflow | kInexact},
      {"1.5 * 2^-1075 goes up", bits(0x3BCC, 0xC000000000000000), false, 1,
       kUnderflow | kInexact},
      {"extended denormal underflows to -0", bits(0x8000, 5), false,
       0x8000000000000000, kUnderflow | kInexact},
      // 2^-1022 - 2^-1076 rounds to 2^-1022 at 53 bits: not tiny.
      {"just below min normal", bits(0x3C00, 0xFFFFFFFFFFFFFC00), false,
       0x0010000000000000, kInexact},
      {"signalling NaN is quieted", bits(0x7FFF, 0xA000000000000001), false,
       0x7FFC000000000000, kInvalid},
      {"unnormal stores the default NaN", bits(0x3FFF, 0x4000000000000000),
       false, 0xFFF8000000000000, kInvalid},
      {"single 1 + 2^-24 ties to 1", bits(0x3FFF, 0x8000008000000000), true,
       0x3F800000, kInexact},
      {"single 1 + 3*2^-24 ties up", bits(0x3FFF, 0x8000018000000000), true,
       0x3F800002, kInexact},
      {"single 2^-150 ties to 0", bits(0x3F69, 0x8000000000000000), true, 0,
       kUnderflow | kInexact},
      {"single 2^128 overflows", bits(0x407F, 0x8000000000000000), true,
       0x7F800000, kOverflow | kInexact},
      {"single 0.1", bits(0x3FFB, 0xCCCCCCCCCCCCCCCD), true, 0x3DCCCCCD,
       kInexact},
  };
  for (const Case& c : cases) {
    arithmeticFlags() = 0;
    uint64_t got;
    if (c.single) {
      // Hides the helper bits() inside this block. The copy into 32 bits and the widening
      // assignment leave the upper half of `got` at 0, as the table expects.
      uint32_t bits;
      const float f = c.x.toSingle();
      std::memcpy(&bits, &f, sizeof bits);
      got = bits;
    } else {
      const double d = c.x.toDouble();
      std::memcpy(&got, &d, sizeof got);
    }
    // Compares patterns as integers, since a numeric comparison would take -0 for 0 and would fail
    // for a NaN even when its payload is right.
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(flagText(arithmeticFlags()), flagText(c.flags)) << c.what;
  }
  arithmeticFlags() = 0;
}

// ---------------------------------------------------------------------------
// Comparisons, integral rounding, exact integers.

TEST(ExtendedRealCompare, OrdersNumbersAndNotNaNs) {
  const ExtendedReal pseudoDenormal = bits(0x0000, 0x8000000000000000);
  const ExtendedReal quietNaN = bits(0x7FFF, 0xC000000000000000);
  // Cleared once for the whole group: because flags are sticky, the single check after the group
  // proves that none of its comparisons raised anything, denormals and infinities included.
  arithmeticFlags() = 0;
  EXPECT_FALSE(less(kMinusZero, kZero));
  EXPECT_TRUE(lessOrEqual(kMinusZero, kZero));
  EXPECT_TRUE(less(kOne.negated(), kMinDenormal.negated().negated()));
  EXPECT_TRUE(less(kMinDenormal.negated(), kZero));
  EXPECT_TRUE(less(bits(0x0000, 0x7FFFFFFFFFFFFFFF), kMinNormal));
  EXPECT_TRUE(less(kMaxNormal, kInfinity));
  EXPECT_TRUE(less(kMinusInfinity, kMaxNormal.negated()));
  EXPECT_TRUE(less(bits(0xBFFF, 0x8000000000000001), kOne.negated()));
  // A pseudo-denormal has the value of the smallest normal.
  EXPECT_TRUE(lessOrEqual(pseudoDenormal, kMinNormal));
  EXPECT_TRUE(lessOrEqual(kMinNormal, pseudoDenormal));
  EXPECT_FALSE(less(pseudoDenormal, kMinNormal));
  EXPECT_EQ(flagText(arithmeticFlags()), "-");
  // Ordering with a quiet NaN is invalid.
  EXPECT_FALSE(less(quietNaN, kOne));
  EXPECT_FALSE(lessOrEqual(kOne, quietNaN));
  // Invalid and nothing else. Both calls must also return false, so "not less" cannot be read as
  // "greater or equal" once a NaN is involved.
  EXPECT_EQ(flagText(arithmeticFlags()), "I");
  arithmeticFlags() = 0;
}

// Inexact is the one flag expected here: even the smallest denormal, which becomes 0, raises no
// underflow. The sign outlives the value, so -0.5 rounds to -0.
TEST(ExtendedRealRounding, RoundToIntegral) {
  const ExtendedReal half = bits(0x3FFE, 0x8000000000000000);
  const ExtendedReal twoAndHalf = bits(0x4000, 0xA000000000000000);
  const ExtendedReal threeAndHalf = bits(0x4000, 0xE000000000000000);
  const ExtendedReal threeQuarters = bits(0x3FFE, 0xC000000000000000);
  const ExtendedReal twoAndThreeQuarters = bits(0x4000, 0xB000000000000000);
  const ExtendedReal three = bits(0x4000, 0xC000000000000000);
  const ExtendedReal four = bits(0x4001, 0x8000000000000000);
  // 2^63 - 0.5: all 64 significand bits, the last one the half.
  const ExtendedReal bigTie = bits(0x403D, 0xFFFFFFFFFFFFFFFF);
  struct Case {
    ExtendedReal x;
    Rounding rounding;
    ExtendedReal expected;
    unsigned flags;
  } cases[] = {
      {twoAndHalf, Rounding::kNearestEven, kTwo, kInexact},
      {threeAndHalf, Rounding::kNearestEven, four, kInexact},
      {twoAndHalf.negated(), Rounding::kNearestEven, kTwo.negated(), kInexact},
      {half, Rounding::kNearestEven, kZero, kInexact},
      {half.negated(), Rounding::kNearestEven, kMinusZero, kInexact},
      {threeQuarters, Rounding::kNearestEven, kOne, kInexact},
      {twoAndThreeQuarters, Rounding::kNearestEven, three, kInexact},
      {twoAndThreeQuarters, Rounding::kTowardZero, kTwo, kInexact},
      {threeQuarters.negated(), Rounding::kTowardZero, kMinusZero, kInexact},
      {kMinDenormal, Rounding::kNearestEven, kZero, kInexact},
      {bigTie, Rounding::kNearestEven, bits(0x403E, 0x8000000000000000),
       kInexact},
      {bigTie, Rounding::kTowardZero, bits(0x403D, 0xFFFFFFFFFFFFFFFE),
       kInexact},
      {three, Rounding::kNearestEven, three, 0},
      {kMaxNormal, Rounding::kTowardZero, kMaxNormal, 0},
      {kMinusInfinity, Rounding::kNearestEven, kMinusInfinity, 0},
  };
  for (const Case& c : cases) {
    arithmeticFlags() = 0;
    const ExtendedReal r = roundToIntegral(c.x, c.rounding);
    // A row has no text of its own, so the operand's bits identify it. Rows with the same operand
    // and different rounding directions are told apart by the expected value.
    EXPECT_EQ(hex(r), hex(c.expected)) << hex(c.x);
    EXPECT_EQ(flagText(arithmeticFlags()), flagText(c.flags)) << hex(c.x);
  }
  arithmeticFlags() = 0;
}

TEST(ExtendedRealRounding, ExactInt64) {
  EXPECT_EQ(exactInt64(bits(0x4000, 0xC000000000000000)), 3);
  EXPECT_EQ(exactInt64(kMinusZero), 0);
  // The range is not symmetric: -2^63 is a valid int64_t, while +2^63, two lines below, is not.
  EXPECT_EQ(exactInt64(bits(0xC03E, 0x8000000000000000)), INT64_MIN);
  // 2^63 - 1 takes 63 bits, so it sits one place up in the 64-bit significand and the last bit is
  // 0. With that bit set the value is 2^63 - 0.5, a fraction, which has no integer value.
  EXPECT_EQ(exactInt64(bits(0x403D, 0xFFFFFFFFFFFFFFFE)), INT64_MAX);
  EXPECT_EQ(exactInt64(bits(0x403E, 0x8000000000000000)),
            std::nullopt);  // 2^63
  EXPECT_EQ(exactInt64(bits(0x403D, 0xFFFFFFFFFFFFFFFF)), std::nullopt);
  EXPECT_EQ(exactInt64(bits(0x3FFE, 0x8000000000000000)), std::nullopt);
  EXPECT_EQ(exactInt64(kInfinity), std::nullopt);
  EXPECT_EQ(exactInt64(kIndefinite), std::nullopt);
  // Its fields would work out to 0.5 * 2 = 1, but the encoding is unsupported, so it must not pass
  // for an integer.
  EXPECT_EQ(exactInt64(bits(0x4000, 0x4000000000000000)), std::nullopt);
}

// ---------------------------------------------------------------------------
// Bit-for-bit cross-check against the x87 unit, which has this very format:
// results and flags of every operation, with all exceptions masked and the
// precision control at 64 bits (the default of the platform).

#if defined(__x86_64__)

static_assert(sizeof(long double) == 16 &&
              std::numeric_limits<long double>::digits == 64);

// Lays the number out as the x87 stores it: 8 bytes of significand, then 2 bytes of sign and
// exponent. The remaining 6 bytes of the 16 are padding and stay 0. Moving an 80-bit value leaves
// its bits alone and raises nothing, so signalling NaNs and unsupported encodings reach the
// operation intact.
long double toHardware(ExtendedReal x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x.significand, 8);
  std::memcpy(bytes + 8, &x.signExponent, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The reverse of toHardware: takes the 10 bytes that carry the value and ignores the padding,
// whose content is unspecified.
ExtendedReal fromHardware(long double v) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof v);
  ExtendedReal x;
  std::memcpy(&x.significand, bytes, 8);
  std::memcpy(&x.signExponent, bytes + 8, 2);
  return x;
}

// Translates the processor's flags into the fpflag bits, so that the two sides can be compared as
// plain numbers. It reads without clearing, so the caller must have cleared them before the
// operation. The x87's denormal-operand exception has no counterpart among these five and is not
// reported.
unsigned hardwareFlags() {
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  unsigned flags = 0;
  if (raised & FE_INVALID) flags |= kInvalid;
  if (raised & FE_DIVBYZERO) flags |= kDivisionByZero;
  if (raised & FE_OVERFLOW) flags |= kOverflow;
  if (raised & FE_UNDERFLOW) flags |= kUnderflow;
  if (raised & FE_INEXACT) flags |= kInexact;
  return flags;
}

// The enumerators serve as indexes into kOpNames, so the order of that array must follow the order
// here.
enum class Op { kAdd, kSubtract, kMultiply, kDivide };
constexpr Op kOps[] = {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kDivide};
const char* const kOpNames[] = {"+", "-", "*", "/"};

// The operands pass through volatile memory and the function is not
// inlined, so the compiler can neither fold the operation nor move it past
// the flag test around the call.
__attribute__((noinline)) long double hardwareOp(Op op, long double a,
                                                 long double b) {
  // The result is volatile as well, which makes the operation happen even if a caller ignores the
  // value. Its type is long double, so storing it is not a second rounding.
  volatile long double x = a, y = b, r = 0;
  switch (op) {
    case Op::kAdd:
      r = x + y;
      break;
    case Op::kSubtract:
      r = x - y;
      break;
    case Op::kMultiply:
      r = x * y;
      break;
    case Op::kDivide:
      r = x / y;
      break;
  }
  return r;
}

// Mirrors hardwareOp case by case, so that one Op value drives both sides of a comparison.
ExtendedReal softwareOp(Op op, ExtendedReal a, ExtendedReal b) {
  switch (op) {
    case Op::kAdd:
      return add(a, b);
    case Op::kSubtract:
      return subtract(a, b);
    case Op::kMultiply:
      return multiply(a, b);
    case Op::kDivide:
      return divide(a, b);
  }
  // Reached just for a value outside the enumerators; it gives the function a result on that path
  // too.
  return {};
}

struct Outcome {
  ExtendedReal value;
  unsigned flags;
};

// The order matters: clear, operate, read the flags, and convert last. toHardware runs after the
// clearing, which is harmless because it merely copies bytes.
Outcome onHardware(Op op, ExtendedReal a, ExtendedReal b) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double r = hardwareOp(op, toHardware(a), toHardware(b));
  const unsigned flags = hardwareFlags();
  return {fromHardware(r), flags};
}

Outcome inSoftware(Op op, ExtendedReal a, ExtendedReal b) {
  arithmeticFlags() = 0;
  const ExtendedReal r = softwareOp(op, a, b);
  // The operation has finished by now, so the second member picks up its flags and not those of an
  // earlier one.
  return {r, arithmeticFlags()};
}

// Counts disagreements and reports the first few of them.
class Mismatches {
 public:
  // Keeps the pointer and does not copy the text, so the name must outlive the object; the callers
  // pass string literals or entries of kOpNames.
  explicit Mismatches(const char* what) : what_(what) {}
  // The verdict falls when the object goes out of scope, so the scope decides what is summed: an
  // object declared inside a loop over operations gives one total per operation.
  ~Mismatches() {
    EXPECT_EQ(count_, 0u) << what_ << ": " << count_ << " of " << checked_
                          << " cases differ from the reference";
  }
  void check(bool same, const std::string& detail) {
    ++checked_;
    if (same) return;
    // The count runs on past 8, so the total stays right while a systematic error does not print
    // hundreds of thousands of lines.
    if (++count_ <= 8) ADD_FAILURE() << what_ << ": " << detail;
  }
  unsigned long checked() const { return checked_; }

 private:
  const char* what_;
  unsigned long count_ = 0;
  unsigned long checked_ = 0;
};

// Passes one operand pair through both implementations and demands equal bits and an equal flag
// word. The flags are compared as numbers, so a software bit outside the five known flags would
// count as a difference too.
void crossCheck(Mismatches& m, Op op, ExtendedReal a, ExtendedReal b) {
  const Outcome hw = onHardware(op, a, b);
  const Outcome sw = inSoftware(op, a, b);
  const bool same = sameBits(hw.value, sw.value) && hw.flags == sw.flags;
  // Leaves early because building the message takes many string operations, and the random test
  // comes through here 250000 times for each operation.
  if (same) {
    m.check(true, {});
    return;
  }
  m.check(false, hex(a) + " " + kOpNames[static_cast<int>(op)] + " " + hex(b) +
                     ": hardware " + hex(hw.value) + " " + flagText(hw.flags) +
                     ", software " + hex(sw.value) + " " + flagText(sw.flags));
}

// A fixed-seed generator (splitmix64), so that a failure repeats.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // The state moves on by an odd constant, so it visits all 2^64 values before it repeats. The
  // shifts and multiplications then spread each step over the whole word, which keeps the low bits
  // that below() relies on usable.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must be positive. The remainder favours small values slightly, by an
  // amount that is negligible for ranges this far below 2^64.
  int below(int n) {
    return static_cast<int>(next() % static_cast<uint64_t>(n));
  }
  // Both ends are included, and hi - lo + 1 must fit in an int. between(-3, 3) has 7 possible
  // results.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  uint64_t state_;
};

// Significands with structure: short ones (exact results, ties), runs of
// ones (carries through all 64 bits), single bits, and plain random ones.
uint64_t randomSignificand(Random& rng) {
  // k stays within 0 to 63, so the shifts below are defined. Drawing k even when the pattern does
  // not use it keeps the number of draws per call constant.
  uint64_t s = rng.next();
  const int k = rng.below(64);
  switch (rng.below(6)) {
    case 0:
      s &= ~uint64_t{0} << k;  // low bits clear
      break;
    case 1:
      s |= (uint64_t{1} << k) - 1;  // low bits set
      break;
    case 2:
      s = uint64_t{1} << k;
      break;
    case 3:
      s = ~uint64_t{0} << k;
      break;
    default:
      break;
  }
  // The integer bit is forced on for every pattern, as a normal number needs it. With k = 0 the
  // single-bit pattern becomes 0x8000000000000001, one ulp above a power of two.
  return s | 0x8000000000000000u;
}

// Biased exponents where things happen: around 1, near the denormals, near
// overflow, and anywhere.
int randomExponent(Random& rng) {
  // The four ranges are equally likely. Both ends of the last one are finite: 0 leads withExponent
  // to a denormal, and 0x7FFE is the top exponent below infinity and the NaNs.
  switch (rng.below(4)) {
    case 0:
      return rng.between(0x3FFF - 70, 0x3FFF + 70);
    case 1:
      return rng.between(0, 70);
    case 2:
      return rng.between(0x7FFE - 70, 0x7FFE);
    default:
      return rng.between(0, 0x7FFE);
  }
}

// Builds a finite, nonzero number with a random sign, for any int as the exponent in the ranges
// used here. Values below the normal range become denormals and values above it are capped, so
// callers may aim past either end.
ExtendedReal withExponent(Random& rng, int exponent, uint64_t significand) {
  const uint16_t sign = rng.below(2) ? 0x8000 : 0;
  if (exponent <= 0) {
    // Denormal: the exponent says how far below the normal range it lies;
    // now and then the integer bit stays (a pseudo-denormal).
    const int shift = 1 - exponent;
    // Shifting a 64-bit value by 64 or more is undefined, hence the test. Exponent 0 shifts by 1:
    // 0x8000000000000000 becomes 0x4000000000000000 in field 0, which is 2^-16383, just where the
    // scale continues.
    if (shift < 64)
      significand >>= shift;
    else
      significand = 0;
    if (rng.below(16) == 0) significand |= 0x8000000000000000u;
    // From exponent -63 down the whole significand is shifted out; the smallest denormal takes its
    // place, so that a zero does not crowd out the case meant to be tested.
    if (significand == 0) significand = 1;
    return bits(sign, significand);
  }
  // Field 0x7FFF would turn the number into an infinity or a NaN, so a larger request is held at
  // the highest finite exponent.
  if (exponent >= 0x7FFF) exponent = 0x7FFE;
  return bits(static_cast<uint16_t>(sign | exponent), significand);
}

// Half of these significands have the integer bit clear, so about half of the operands are
// unsupported encodings. Infinities and NaNs are rare, as the field 0x7FFF comes up once in 32768
// draws.
ExtendedReal rawBits(Random& rng) {
  return bits(static_cast<uint16_t>(rng.next()), rng.next());
}

// A product or quotient within a few ulps of a power of two, 2^(t - 16383)
// with t near the bottom of the normal range, near overflow or near 1:
// where rounding carries into the next binade, and where tininess is decided.
void boundaryPair(Random& rng, Op op, ExtendedReal& a, ExtendedReal& b) {
  // Biased exponents of the result: -1 and 0 lie in the denormals, 1 is the smallest normal, 2 the
  // power above it, 0x3FFF is 1, 0x7FFE the last finite binade, and 0x7FFF is 2^16384, just past
  // the largest number.
  static constexpr int kTargets[] = {-1, 0, 1, 2, 0x3FFF, 0x7FFE, 0x7FFF};
  const int t = kTargets[rng.below(7)];
  const uint64_t sa = randomSignificand(rng);
  uint64_t sb;
  int ea, eb;
  if (op == Op::kMultiply) {
    // sa * (2^127 / sa) is about 2^127: the product is about 2^(ea+eb-2bias+1).
    unsigned __int128 reciprocal =
        (static_cast<unsigned __int128>(1) << 127) / sa;
    // A negative draw wraps to a huge unsigned value and the addition wraps back, so this
    // subtracts as intended.
    reciprocal += rng.between(-3, 3);
    // For sa = 2^63 the reciprocal is 2^64, one bit too wide; it is capped at 64 ones, still
    // within an ulp or so of the power of two.
    if (reciprocal >> 64) reciprocal = ~uint64_t{0};
    sb = static_cast<uint64_t>(reciprocal) | 0x8000000000000000u;
    // The bounds keep eb, derived next, within 1 to 0x7FFE, so withExponent neither shifts nor
    // caps and the target is met. For t = 0x7FFF, ea runs from 0x3FFF to 0x7FFE, and ea = 0x3FFF
    // gives eb = 0x7FFE.
    ea = rng.between(std::max(1, t + 0x3FFF - 1 - 0x7FFE),
                     std::min(0x7FFE, t + 0x3FFF - 2));
    eb = t - ea + 0x3FFF - 1;
  } else {
    // sa / (sa + small) is about 1: the quotient is about 2^(ea - eb).
    sb = sa + rng.between(-3, 3);
    // The small offset can leave the normal range at either end: 2^63 - 1 loses the integer bit,
    // and 2^64 - 1 + 3 wraps to 2. Falling back to equal significands gives a quotient that is an
    // exact power of two.
    if ((sb & 0x8000000000000000u) == 0) sb = sa;
    ea = rng.between(std::max(1, t - 0x3FFF + 1),
                     std::min(0x7FFE, t - 0x3FFF + 0x7FFE));
    // From t = ea - eb + 0x3FFF, the biased exponent of a quotient whose significands nearly
    // cancel. The bounds on ea above come from requiring this eb to stay within 1 to 0x7FFE.
    eb = ea - t + 0x3FFF;
  }
  a = withExponent(rng, ea, sa);
  b = withExponent(rng, eb, sb);
}

// A pair of operands that meet: their exponents are chosen for the
// operation so that results fall near 1, into the denormals or near
// overflow, and additions overlap in their significands.
void randomPair(Random& rng, Op op, ExtendedReal& a, ExtendedReal& b) {
  // One pair in 16 has raw bits in at least one operand; the swap lets the raw one appear on
  // either side when the other is an ordinary number.
  if (rng.below(16) == 0) {
    a = rawBits(rng);
    b = rng.below(2)
            ? rawBits(rng)
            : withExponent(rng, randomExponent(rng), randomSignificand(rng));
    if (rng.below(2)) std::swap(a, b);
    return;
  }
  // The operation is tested first, so additions and subtractions do not spend a draw here. A
  // quarter of the remaining products and quotients go to the boundary cases.
  if ((op == Op::kMultiply || op == Op::kDivide) && rng.below(4) == 0) {
    boundaryPair(rng, op, a, b);
    return;
  }
  const int ea = randomExponent(rng);
  a = withExponent(rng, ea, randomSignificand(rng));
  int eb = ea;
  switch (op) {
    case Op::kAdd:
    case Op::kSubtract:
      // Significands are 64 bits wide, so gaps up to 68 reach from full overlap to an operand that
      // lies wholly below the last bit and matters just for rounding. One pair in 8 ignores this
      // and takes an unrelated exponent.
      eb = rng.below(8) == 0 ? randomExponent(rng) : ea + rng.between(-68, 68);
      break;
    case Op::kMultiply:
    case Op::kDivide: {
      // The result exponent aimed at, then the operand that gives it.
      int target;
      switch (rng.below(3)) {
        case 0:
          target = rng.between(-70, 70);
          break;
        case 1:
          target = rng.between(0x7FFE - 4, 0x7FFE + 4);
          break;
        default:
          target = rng.between(1, 0x7FFE);
          break;
      }
      // Solves for the second operand: a product has a biased exponent near ea + eb - 0x3FFF, a
      // quotient near ea - eb + 0x3FFF. The significands can move the result by one, which the
      // ranges around the targets absorb.
      eb = op == Op::kMultiply ? target - ea + 0x3FFF : ea - target + 0x3FFF;
      break;
    }
  }
  // Far below the denormals withExponent would nearly always produce the smallest one, so such
  // exponents are redrawn from a range that also yields longer denormals. An exponent that is too
  // high is capped there instead, and in both cases the result misses the target.
  if (eb < -66) eb = rng.between(-66, 0);
  b = withExponent(rng, eb, randomSignificand(rng));
}

// Operands every operation must get right, the power-of-ten constants of
// the number reader among them.
std::vector<ExtendedReal> edgeOperands() {
  std::vector<ExtendedReal> edges = {
      kZero,
      kOne,
      kTwo,
      bits(0x3FFE, 0x8000000000000000),  // 0.5
      bits(0x4000, 0xC000000000000000),  // 3
      bits(0x3FFF, 0x8000000000000001),  // 1 + ulp
      bits(0x3FFE, 0xFFFFFFFFFFFFFFFF),  // 1 - ulp/2
      bits(0x3FBF, 0x8000000000000000),  // 2^-64
      bits(0x3FBF, 0xC000000000000000),  // 3 * 2^-65
      kMinNormal,
      bits(0x0001, 0x8000000000000001),
      kMaxNormal,
      bits(0x7FFE, 0x8000000000000000),
      bits(0x7FBE, 0x8000000000000000),  // half an ulp of the largest
      kMinDenormal,
      bits(0x0000, 3),
      bits(0x0000, 0x7FFFFFFFFFFFFFFF),  // largest denormal
      bits(0x0000, 0x4000000000000000),
      bits(0x0000, 0x8000000000000000),  // pseudo-denormals
      bits(0x0000, 0xFFFFFFFFFFFFFFFF),
      kInfinity,
      bits(0x7FFF, 0xC000000000000000),  // quiet NaNs
      bits(0x7FFF, 0xC000000000000001),
      bits(0x7FFF, 0xFFFFFFFFFFFFFFFF),
      bits(0x7FFF, 0x8000000000000001),  // signalling NaNs
      bits(0x7FFF, 0xA000000000000000),
      bits(0x7FFF, 0xBFFFFFFFFFFFFFFF),
      bits(0x7FFF, 0),                   // pseudo-infinity
      bits(0x7FFF, 0x4000000000000000),  // pseudo-NaN
      bits(0x3FFF, 0x4000000000000000),  // unnormal
      bits(0x3FFF, 0),                   // pseudo-zero
      bits(0x0001, 0x7FFFFFFFFFFFFFFF),  // unnormal just above the denormals
      // P(k) and N(k) for k = 256, 128, ..., 1.
      bits(0x4351, 0xAA7EEBFB9DF9DE8C),
      bits(0x3CAC, 0xC0314325637A19CA),
      bits(0x41A8, 0x93BA47C980E98CDF),
      bits(0x3E55, 0xDDD0467C64BCE4F4),
      bits(0x40D3, 0xC2781F49FFCFA6D5),
      bits(0x3F2A, 0xA87FEA27A539E9C5),
      bits(0x4069, 0x9DC5ADA82B70B59E),
      bits(0x3F94, 0xCFB11EAD453994CE),
      bits(0x4034, 0x8E1BC9BF04000000),
      bits(0x3FC9, 0xE69594BEC44DE166),
      bits(0x4019, 0xBEBC200000000000),
      bits(0x3FE4, 0xABCC77118461CF01),
      bits(0x400C, 0x9C40000000000000),
      bits(0x3FF1, 0xD1B71758E219652E),
      bits(0x4005, 0xC800000000000000),
      bits(0x3FF8, 0xA3D70A3D70A3D70B),
      bits(0x4002, 0xA000000000000000),
      bits(0x3FFB, 0xCCCCCCCCCCCCCCCD),
  };
  // The size is taken before the loop, because the loop appends to the same vector and would
  // otherwise never reach its end. The 50 entries become 100, each with its opposite sign, NaNs
  // and zeros included.
  const size_t count = edges.size();
  for (size_t i = 0; i < count; ++i) edges.push_back(edges[i].negated());
  return edges;
}

// Guards the tests that use the x87 as their reference: the unit's settings are checked before the
// test, and both sets of flags are cleared after it.
class ExtendedRealHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reference is only valid at 64-bit precision control, to nearest.
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    // Bits 8 and 9 hold the precision and bits 10 and 11 the rounding direction; 0x0300 means 64
    // bits, to nearest. At a lower precision the unit would round to fewer bits and every inexact
    // case could differ. A failed ASSERT in SetUp keeps the test body from running.
    ASSERT_EQ(control & 0x0F00, 0x0300)
        << "x87 control word " << std::hex << control;
    // The low six bits mask the exceptions. With one unmasked, the first operation to raise it
    // would trap instead of setting a flag and delivering a result.
    ASSERT_EQ(control & 0x3F, 0x3F) << "exceptions must be masked";
    arithmeticFlags() = 0;
  }
  void TearDown() override {
    std::feclearexcept(FE_ALL_EXCEPT);
    arithmeticFlags() = 0;
  }
};

// Takes all ordered pairs, an operand with itself included: 100 * 100 for each operation. Both
// orders matter, as subtraction and division are not symmetric and the choice between two NaNs
// must not depend on the side.
TEST_F(ExtendedRealHardware, ArithmeticOnEdgeOperands) {
  const std::vector<ExtendedReal> edges = edgeOperands();
  for (Op op : kOps) {
    Mismatches m(kOpNames[static_cast<int>(op)]);
    for (ExtendedReal a : edges)
      for (ExtendedReal b : edges) crossCheck(m, op, a, b);
  }
}

TEST_F(ExtendedRealHardware, ArithmeticOnRandomOperands) {
  constexpr int kCasesPerOp = 250000;
  // One generator serves all four operations in turn, so a change in the number of cases or draws
  // of one also changes the operands of those after it.
  Random rng(20240601);
  for (Op op : kOps) {
    Mismatches m(kOpNames[static_cast<int>(op)]);
    ExtendedReal a, b;
    for (int i = 0; i < kCasesPerOp; ++i) {
      randomPair(rng, op, a, b);
      crossCheck(m, op, a, b);
    }
  }
}

__attribute__((noinline)) double hardwareToDouble(long double x) {
  // The load from `in` is exact, so the store to the narrower `out` is the one place where
  // rounding happens and flags are raised. Volatile keeps both steps inside the call, between the
  // caller's clearing and reading of the flags.
  volatile long double in = x;
  volatile double out = in;
  return out;
}

__attribute__((noinline)) float hardwareToSingle(long double x) {
  // Goes straight from 80 bits to single. A detour through double would round twice and could turn
  // a value just past a tie into the tie itself.
  volatile long double in = x;
  volatile float out = in;
  return out;
}

// Checks both narrowing conversions on the same operands, with the flags cleared separately before
// each of the four conversions.
TEST_F(ExtendedRealHardware, StoresToDoubleAndSingle) {
  std::vector<ExtendedReal> operands = edgeOperands();
  Random rng(77);
  for (int i = 0; i < 100000; ++i) {
    // Exponents at the edges of the double and single ranges.
    static constexpr int kCentres[] = {
        0x3FFF,       0x3FFF + 1024, 0x3FFF - 1022, 0x3FFF - 1074,
        0x3FFF + 128, 0x3FFF - 126,  0x3FFF - 149};
    ExtendedReal x;
    if (rng.below(10) == 0) {
      x = rawBits(rng);
    } else {
      const int centre = kCentres[rng.below(7)];
      // Reaches further down than up, so that the subnormal range, where the number of kept bits
      // shrinks with the exponent, gets most of the cases around the lower limits.
      x = withExponent(rng, centre + rng.between(-30, 3),
                       randomSignificand(rng));
    }
    operands.push_back(x);
  }
  Mismatches toDouble("toDouble"), toSingle("toSingle");
  for (ExtendedReal x : operands) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const double hd = hardwareToDouble(toHardware(x));
    const unsigned hdFlags = hardwareFlags();
    arithmeticFlags() = 0;
    const double sd = x.toDouble();
    const unsigned sdFlags = arithmeticFlags();
    // The bits are compared rather than the values, so that NaN payloads and the signs of zeros
    // count.
    uint64_t hdBits, sdBits;
    std::memcpy(&hdBits, &hd, 8);
    std::memcpy(&sdBits, &sd, 8);
    char detail[160];
    std::snprintf(
        detail, sizeof detail, "%s: hardware %016llX %s, software %016llX %s",
        hex(x).c_str(), static_cast<unsigned long long>(hdBits),
        flagText(hdFlags).c_str(), static_cast<unsigned long long>(sdBits),
        flagText(sdFlags).c_str());
    toDouble.check(hdBits == sdBits && hdFlags == sdFlags, detail);

    // The conversion to double may have left hardware flags set, and they would be taken for flags
    // of the conversion to single.
    std::feclearexcept(FE_ALL_EXCEPT);
    const float hs = hardwareToSingle(toHardware(x));
    const unsigned hsFlags = hardwareFlags();
    arithmeticFlags() = 0;
    const float ss = x.toSingle();
    const unsigned ssFlags = arithmeticFlags();
    uint32_t hsBits, ssBits;
    std::memcpy(&hsBits, &hs, 4);
    std::memcpy(&ssBits, &ss, 4);
    std::snprintf(detail, sizeof detail,
                  "%s: hardware %08X %s, software %08X %s", hex(x).c_str(),
                  hsBits, flagText(hsFlags).c_str(), ssBits,
                  flagText(ssFlags).c_str());
    toSingle.check(hsBits == ssBits && hsFlags == ssFlags, detail);
  }
}

__attribute__((noinline)) long double hardwareFromDouble(double v) {
  // Widening is exact for numbers; what this can show is a signalling NaN, which the load quiets
  // while raising invalid.
  volatile double in = v;
  volatile long double out = in;
  return out;
}

__attribute__((noinline)) long double hardwareFromSingle(float v) {
  volatile float in = v;
  volatile long double out = in;
  return out;
}

__attribute__((noinline)) long double hardwareFromInt32(int32_t v) {
  volatile int32_t in = v;
  volatile long double out = in;
  return out;
}

__attribute__((noinline)) long double hardwareFromUint64(uint64_t v) {
  // A long double has 64 significand bits, so values up to 2^64 - 1 convert exactly and no inexact
  // flag is due.
  volatile uint64_t in = v;
  volatile long double out = in;
  return out;
}

TEST_F(ExtendedRealHardware, LoadsFromIntegersDoublesAndSingles) {
  Random rng(5);
  Mismatches m("from*");
  // Receives the flags already read, so the conversions and string work inside cannot disturb
  // them. `input` goes into the message alone.
  auto compare = [&](const char* what, long double hw, unsigned hwFlags,
                     ExtendedReal sw, unsigned swFlags, uint64_t input) {
    const ExtendedReal h = fromHardware(hw);
    char detail[160];
    std::snprintf(
        detail, sizeof detail, "%s(%016llX): hardware %s %s, software %s %s",
        what, static_cast<unsigned long long>(input), hex(h).c_str(),
        flagText(hwFlags).c_str(), hex(sw).c_str(), flagText(swFlags).c_str());
    m.check(sameBits(h, sw) && hwFlags == swFlags, detail);
  };
  for (int i = 0; i < 50000; ++i) {
    uint64_t bits = rng.next();
    // Every third pattern has an extreme exponent field: zero (subnormals)
    // or all ones (infinities and NaNs).
    switch (rng.below(3)) {
      case 0:
        // Keeps the sign and the 52 fraction bits and clears the exponent, which leaves a
        // subnormal; the next line turns half of these into infinities and NaNs.
        bits &= 0x800FFFFFFFFFFFFFu;
        if (rng.below(2)) bits |= 0x7FF0000000000000u;
        // Clearing low bits makes short fractions. A shift of 52 clears the fraction entirely and
        // gives a zero or an infinity, which a random fraction would practically never produce.
        if (rng.below(4) == 0) bits &= ~uint64_t{0} << rng.below(64);
        break;
      default:
        break;
    }
    double d;
    std::memcpy(&d, &bits, 8);
    std::feclearexcept(FE_ALL_EXCEPT);
    long double hw = hardwareFromDouble(d);
    unsigned hwFlags = hardwareFlags();
    arithmeticFlags() = 0;
    ExtendedReal sw = ExtendedReal::fromDouble(d);
    compare("fromDouble", hw, hwFlags, sw, arithmeticFlags(), bits);

    // Reuses the upper half of the double's pattern, so an extreme exponent there is one here as
    // well; the step below adds further extreme ones by the same method, with the masks of the
    // single format.
    uint32_t bits32 = static_cast<uint32_t>(bits >> 32);
    if (rng.below(3) == 0) {
      bits32 &= 0x807FFFFFu;
      if (rng.below(2)) bits32 |= 0x7F800000u;
    }
    float f;
    std::memcpy(&f, &bits32, 4);
    std::feclearexcept(FE_ALL_EXCEPT);
    hw = hardwareFromSingle(f);
    hwFlags = hardwareFlags();
    arithmeticFlags() = 0;
    sw = ExtendedReal::fromSingle(f);
    compare("fromSingle", hw, hwFlags, sw, arithmeticFlags(), bits32);

    // The random shift gives integers of every length from 64 bits down to 1 or 0, so
    // normalization is tested for many shift distances and not just for values with a high bit
    // set.
    const uint64_t integer = rng.next() >> rng.below(64);
    // Takes the low 32 bits, so negative values occur. The message for fromInt32 prints the whole
    // 64-bit integer, of which the lower half was the input.
    const int32_t i32 = static_cast<int32_t>(static_cast<uint32_t>(integer));
    std::feclearexcept(FE_ALL_EXCEPT);
    hw = hardwareFromInt32(i32);
    hwFlags = hardwareFlags();
    arithmeticFlags() = 0;
    sw = ExtendedReal::fromInt32(i32);
    compare("fromInt32", hw, hwFlags, sw, arithmeticFlags(), integer);

    std::feclearexcept(FE_ALL_EXCEPT);
    hw = hardwareFromUint64(integer);
    hwFlags = hardwareFlags();
    arithmeticFlags() = 0;
    sw = ExtendedReal::fromUint64(integer);
    compare("fromUint64", hw, hwFlags, sw, arithmeticFlags(), integer);
  }
}

// The ordered comparisons signal on any NaN (fcomi).  The hardware compares
// st(0) = b with st(1) = a.
__attribute__((noinline)) bool hardwareLess(long double a, long double b) {
  bool r;
  // The first instruction compares and pops b, the second pops a without touching the processor
  // flags. An unordered result sets both carry and zero, so "above" is false for a NaN without a
  // separate test; that is why the operands are reversed and b > a is asked.
  asm volatile("fcomip %%st(1), %%st\n\tfstp %%st(0)\n\tseta %0"
               : "=q"(r)
               : "t"(b), "u"(a)
               : "st", "st(1)", "cc");
  return r;
}

__attribute__((noinline)) bool hardwareLessOrEqual(long double a,
                                                   long double b) {
  bool r;
  // Differs from hardwareLess in the condition alone: "above or equal" needs just a clear carry,
  // so equality passes, and an unordered result, which sets the carry, still gives false.
  asm volatile("fcomip %%st(1), %%st\n\tfstp %%st(0)\n\tsetae %0"
               : "=q"(r)
               : "t"(b), "u"(a)
               : "st", "st(1)", "cc");
  return r;
}

TEST_F(ExtendedRealHardware, Comparisons) {
  std::vector<ExtendedReal> operands = edgeOperands();
  Random rng(99);
  // Adds 200 operands in pairs drawn for subtraction, whose exponents are mostly close, so that
  // many comparisons are decided by the significands. Afterwards each operand meets every other
  // one, not just its partner.
  for (int i = 0; i < 100; ++i) {
    ExtendedReal a, b;
    randomPair(rng, Op::kSubtract, a, b);
    operands.push_back(a);
    operands.push_back(b);
  }
  Mismatches m("comparisons");
  using SoftCompare = bool (*)(ExtendedReal, ExtendedReal);
  using HardCompare = bool (*)(long double, long double);
  // Ties each software comparison to its hardware reference, so that the loops below serve both.
  const struct {
    const char* name;
    SoftCompare soft;
    HardCompare hard;
  } comparisons[] = {{"less", less, hardwareLess},
                     {"lessOrEqual", lessOrEqual, hardwareLessOrEqual}};
  for (const auto& c : comparisons)
    for (ExtendedReal a : operands)
      for (ExtendedReal b : operands) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const bool hw = c.hard(toHardware(a), toHardware(b));
        const unsigned hwFlags = hardwareFlags();
        arithmeticFlags() = 0;
        const bool sw = c.soft(a, b);
        const unsigned swFlags = arithmeticFlags();
        m.check(hw == sw && hwFlags == swFlags,
                std::string(c.name) + "(" + hex(a) + ", " + hex(b) +
                    "): hardware " + (hw ? "true " : "false ") +
                    flagText(hwFlags) + ", software " +
                    (sw ? "true " : "false ") + flagText(swFlags));
      }
}

__attribute__((noinline)) long double hardwareRound(long double x,
                                                    int direction) {
  // The instruction takes its direction from the unit's rounding control, which is therefore
  // changed around it and put back to nearest; left changed, it would falsify every later hardware
  // result. Neither call clears the exception flags, so the caller can still read what the
  // rounding raised.
  std::fesetround(direction);
  asm volatile("frndint" : "+t"(x));
  std::fesetround(FE_TONEAREST);
  return x;
}

TEST_F(ExtendedRealHardware, RoundToIntegralAndExactInt64) {
  std::vector<ExtendedReal> operands = edgeOperands();
  Random rng(31);
  for (int i = 0; i < 60000; ++i) {
    // Values run from 1/8 to just under 2^67: small enough to round to 0, large enough that all 64
    // bits are integer bits and nothing is left to round. The int64_t limit of 2^63 lies within
    // the range.
    operands.push_back(rng.below(10) == 0
                           ? rawBits(rng)
                           : withExponent(rng, 0x3FFF + rng.between(-3, 66),
                                          randomSignificand(rng)));
  }
  Mismatches rounding("roundToIntegral"), integers("exactInt64");
  const struct {
    Rounding rounding;
    int direction;
  } modes[] = {{Rounding::kNearestEven, FE_TONEAREST},
               {Rounding::kTowardZero, FE_TOWARDZERO}};
  for (ExtendedReal x : operands) {
    for (const auto& mode : modes) {
      std::feclearexcept(FE_ALL_EXCEPT);
      const ExtendedReal hw =
          fromHardware(hardwareRound(toHardware(x), mode.direction));
      const unsigned hwFlags = hardwareFlags();
      arithmeticFlags() = 0;
      const ExtendedReal sw = roundToIntegral(x, mode.rounding);
      const unsigned swFlags = arithmeticFlags();
      rounding.check(
          sameBits(hw, sw) && hwFlags == swFlags,
          hex(x) +
              (mode.direction == FE_TONEAREST ? " nearest" : " toward zero") +
              ": hardware " + hex(hw) + " " + flagText(hwFlags) +
              ", software " + hex(sw) + " " + flagText(swFlags));
    }
    // An integer is a value that truncation leaves alone; in range it
    // converts exactly.
    const long double v = toHardware(x);
    const long double truncated = hardwareRound(v, FE_TOWARDZERO);
    std::optional<int64_t> expected;
    // A NaN or an unsupported encoding fails the first comparison, and an infinity passes it but
    // fails the range, so the cast, undefined for such values, is not reached. The lower limit is
    // included and the upper one excluded, as in int64_t itself.
    if (truncated == v && v >= -0x1p63L && v < 0x1p63L)
      expected = static_cast<int64_t>(v);
    integers.check(exactInt64(x) == expected, hex(x));
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

#endif  // defined(__x86_64__)

// The first rows set several flags at once and expect a single error, which proves the priority:
// invalid before division by zero before overflow. The flags are stored directly, so no arithmetic
// is involved until the second part.
TEST(CheckArithmetic, PriorityAndClearing) {
  struct Case {
    unsigned flags;
    uint16_t number, location;
  } const raising[] = {
      {fpflag::kInvalid | fpflag::kDivisionByZero | fpflag::kOverflow, 5,
       0xE001},
      {fpflag::kDivisionByZero | fpflag::kOverflow, 11, 0xE002},
      {fpflag::kOverflow | fpflag::kInexact, 6, 0xE003},
  };
  for (const Case& c : raising) {
    arithmeticFlags() = c.flags;
    EXPECT_RAISES(checkArithmetic(), c.number, c.location);
    // The flags must be gone although the check raised; otherwise the next check would report the
    // same error again for an operation that did nothing wrong.
    EXPECT_EQ(arithmeticFlags(), 0u);
  }
  arithmeticFlags() = fpflag::kUnderflow | fpflag::kInexact;
  checkArithmetic();
  // Underflow and inexact raise no error, but they are cleared like the others.
  EXPECT_EQ(arithmeticFlags(), 0u);

  // The flags of real arithmetic.
  ExtendedReal one = ExtendedReal::fromInt32(1);
  (void)divide(one, ExtendedReal{});
  // The value-initialized divisor acts as a zero, so 1 divided by it must arrive as error 11.
  EXPECT_RAISES(checkArithmetic(), 11, 0xE002);
  ExtendedReal huge = ExtendedReal::fromDouble(1e300);
  (void)multiply(huge, huge).toDouble();  // 1e600 stored as a double
  // The product, about 1e600, is well within the extended range, which reaches beyond 1e4932.
  // Overflow comes from the conversion to double, so the check must follow the store and not just
  // the multiplication.
  EXPECT_RAISES(checkArithmetic(), 6, 0xE003);
  (void)add(one, ExtendedReal::fromDouble(0.1));
  checkArithmetic();  // inexact only
}

// The sum of a double and a single, the point path's one addition, must be
// the general sum of their exact values: bits and flags, for origins and
// offsets as the data have them and for any bits at all.
TEST(ExtendedRealArithmetic, SumOfDoubleAndSingleIsTheGeneralSum) {
  Random rng(91);
  auto origin = [&rng]() {
    switch (rng.below(4)) {
      case 0:  // whole metres, as most sheets have them
        // The minus is applied to the double, so a draw of 0 gives -0.0 and the sign rules for
        // zero sums are exercised as well.
        return -static_cast<double>(rng.between(0, 300000));
      // Eighths are exact in binary, so this kind of origin brings fraction bits without any
      // rounding of its own.
      case 1:  // eighths of a metre
        return rng.between(-2400000, 2400000) / 8.0;
      case 2:  // decimals that no double holds exactly
        return rng.between(-30000000, 30000000) / 100.0;
      default: {
        // Any 64 bits at all: huge and tiny exponents, subnormals, and now and then an infinity or
        // a NaN.
        const uint64_t raw = rng.next();
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
      }
    }
  };
  auto offset = [&rng]() {
    switch (rng.below(3)) {
      case 0:
        // Most hundredths have no exact binary form, so the conversion to single rounds, and the
        // error it leaves is part of the exact value to be added.
        return static_cast<float>(rng.between(-300000, 300000) / 100.0);
      case 1:
        return static_cast<float>(rng.between(-3000000, 3000000) / 1000.0);
      default: {
        const uint32_t raw = static_cast<uint32_t>(rng.next());
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
      }
    }
  };
  Mismatches mismatches("addSingleToDouble");
  for (int n = 0; n < 400000; ++n) {
    const double a = origin();
    // Every fiftieth pair cancels. A whole number such as -1234 meets 1234 and sums to zero; an
    // origin like 1234.56 leaves the small difference between the double and its nearest single,
    // which tests normalization after heavy cancellation.
    const float b = n % 50 == 0 ? static_cast<float>(-a) : offset();
    arithmeticFlags() = 0;
    const ExtendedReal quick = addSingleToDouble(a, b);
    // Copied now, because the word is cleared for the general sum, whose own flags are read
    // straight from it in the check below.
    const unsigned quickFlags = arithmeticFlags();
    arithmeticFlags() = 0;
    const ExtendedReal general =
        add(ExtendedReal::fromDouble(a), ExtendedReal::fromSingle(b));
    mismatches.check(
        sameBits(quick, general) && quickFlags == arithmeticFlags(),
        std::to_string(a) + " + " + std::to_string(b) + ": " + hex(quick) +
            " " + flagText(quickFlags) + ", general " + hex(general) + " " +
            flagText(arithmeticFlags()));
  }
  arithmeticFlags() = 0;
}

}  // namespace
}  // namespace quelvane
