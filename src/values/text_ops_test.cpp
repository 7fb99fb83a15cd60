/*
 * Pins the edge results of the text operations: starts at and past the end, empty operands, counts
 * beyond the text, and the error number with the location code of refused arguments. Each case
 * uses literals, so the views returned by the cuts stay valid.
 */
#include "values/text_ops.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quelvane {
namespace {

// A start on the match itself still finds it, and an empty pattern returns its start only while
// that lies inside the text. In "aaa", start 3 leaves one byte, too few for "aa".
TEST(FindText, EdgesOfStartAndPattern) {
  struct Case {
    int32_t start;
    std::string_view text, pattern;
    int32_t expected;
  } cases[] = {
      {1, "abc,def", ",", 4}, {4, "abc,def", ",", 4}, {5, "abc,def", ",", 0},
      {7, "abc,def", ",", 0}, {8, "abc,def", ",", 0}, {1, "", "", 0},
      {3, "", "x", 0},        {2, "abc", "", 2},      {4, "abc", "", 0},
      {1, "ab", "abc", 0},    {1, "a,b,c", "b,c", 3}, {3, "aaa", "aa", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findText(c.start, c.text, c.pattern), c.expected)
        << c.text << " from " << c.start;
  EXPECT_RAISES(findText(0, "abc,def", ","), 5, 0x9801);
}

TEST(CutText, LeftRightMiddle) {
  EXPECT_EQ(leftPart("abc", 0), "");
  EXPECT_EQ(leftPart("abc", 5), "abc");
  EXPECT_EQ(rightPart("abc", 2), "bc");
  EXPECT_EQ(rightPart("abc", 7), "abc");
  EXPECT_EQ(rightPart("abc", 0), "");
  EXPECT_EQ(middlePart("abcdef", 3, 2), "cd");
  EXPECT_EQ(middlePart("abcdef", 5, 10), "ef");
  EXPECT_EQ(middlePart("abcdef", 7, 1), "");
  // Two double-byte characters cut after three bytes leave a lone lead byte.
  EXPECT_EQ(leftPart("\x93\xb9\x98\x48", 3), "\x93\xb9\x98");
  EXPECT_RAISES(leftPart("abc", -1), 5, 0x9901);
  EXPECT_RAISES(rightPart("abc", -1), 5, 0x9B01);
  EXPECT_RAISES(middlePart("abcdef", 0, 1), 5, 0x9A01);
  // The negative count raises even though the text is empty, which fixes the order of the checks
  // in middlePart.
  EXPECT_RAISES(middlePart("", 1, -1), 5, 0x9A01);
}

TEST(CompareText, UnsignedBytesThenLength) {
  EXPECT_LT(compareText("ab", "abc"), 0);
  // As unsigned bytes 0x81 is 129 and sorts after 0x7a, 122; a signed comparison would see -127
  // and reverse the order.
  EXPECT_GT(compareText("\x81", "\x7a"), 0);
  EXPECT_EQ(compareText("", ""), 0);
  EXPECT_LT(compareText("", "a"), 0);
  EXPECT_TRUE(textEquals("L", "L"));
  EXPECT_FALSE(textEquals("l", "L"));
  EXPECT_FALSE(textEquals("L ", "L"));
  EXPECT_FALSE(textEquals("", "L"));
}

TEST(JoinAndCodes, ResultsAndLimits) {
  EXPECT_EQ(concatText("", ""), "");
  EXPECT_EQ(concatText("ab", "c"), "abc");
  EXPECT_EQ(concatTexts({"\"", "A", "/", "", "\"", ","}), "\"A/\",");
  EXPECT_EQ(charFromCode({34}), "\"");
  // The explicit length 2 is needed because a string built from the literal alone would stop at
  // the zero byte.
  EXPECT_EQ(charFromCode({0, 65}), std::string("\0A", 2));
  EXPECT_RAISES(charFromCode({256}), 5, 0x9201);
  EXPECT_RAISES(charFromCode({-1}), 5, 0x9201);
  // The limit is tested through joinFits on plain numbers, so no text of 2 GB has to be built;
  // 2147483646 + 1 is exactly the largest length allowed.
  EXPECT_TRUE(joinFits(2147483646, 1));
  EXPECT_FALSE(joinFits(2147483647, 1));
  EXPECT_FALSE(joinFits(1, 2147483647));
}

}  // namespace
}  // namespace quelvane
