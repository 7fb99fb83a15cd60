#include "platform/common/text_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvane {
namespace {

// "漢" in code page 932, two bytes, two cells.
constexpr std::string_view kKan = "\x8a\xbf";

TEST(TextRows, WrapsAtTheEdgeAndNeverCutsATwoByteCharacter) {
  struct Case {
    std::string line;
    size_t columns;
    std::vector<size_t> starts;
  };
  const std::string kan(kKan);
  const Case cases[] = {
      {"", 10, {0}},
      {"abcde", 5, {0}},
      {"abcdef", 5, {0, 5}},
      {"abcdefghijk", 5, {0, 5, 10}},
      // One cell left: the character starts the next row whole.
      {"abcd" + kan, 5, {0, 4}},
      {"abc" + kan, 5, {0}},
      {kan + kan + kan, 4, {0, 4}},
      // A control byte takes two cells.
      {"abc\x01", 4, {0, 3}},
      // A lead byte without its trail byte is one byte of one cell.
      {"abcd\x8a", 5, {0}},
      // Half-width katakana are one cell each.
      {"\xb1\xb2\xb3\xb4\xb5\xb6", 5, {0, 5}},
      // A window too narrow for a two-byte character is taken as two cells.
      {kan + kan, 1, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " in " + std::to_string(c.columns));
    EXPECT_EQ(wrappedRowStarts(c.line, c.columns), c.starts);
  }
}

TEST(TextRows, PlaceOfAnOffsetFollowsTheWrapping) {
  struct Case {
    std::string line;
    size_t columns;
    size_t offset;
    size_t row, column;
  };
  const std::string kan(kKan);
  const Case cases[] = {
      {"", 5, 0, 0, 0},
      {"abc", 5, 3, 0, 3},
      {"abcde", 5, 4, 0, 4},
      // The end of a full row is the start of the next.
      {"abcde", 5, 5, 1, 0},
      {"abcdefg", 5, 6, 1, 1},
      // Where the character is drawn: whole, on the next row.
      {"abcd" + kan, 5, 4, 1, 0},
      {"abcd" + kan, 5, 6, 1, 2},
      {kan + kan + kan, 4, 4, 1, 0},
      {kan + kan + kan, 4, 6, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " at " + std::to_string(c.offset));
    const RowColumn place = placeOf(c.line, c.columns, c.offset);
    EXPECT_EQ(place.row, c.row);
    EXPECT_EQ(place.column, c.column);
  }
}

}  // namespace
}  // namespace quelvane
