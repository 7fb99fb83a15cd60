#include "platform/common/shown_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

TEST(ShownLine, KeepsWhatFollowsTheLastLineEnd) {
  struct Case {
    std::vector<std::string_view> shown;
    std::string_view line;
  } cases[] = {
      {{}, ""},
      {{"ab", "c"}, "abc"},
      {{"ab\r\ncd"}, "cd"},
      {{"ab", "\r\n", "? "}, "? "},
      {{"x\r\ny\r\n"}, ""},
      {{"a\r\nb\r\nc", "d"}, "cd"},
      // A lone LF or CR is no line end.
      {{"a\nb", "\rc"}, "a\nb\rc"},
      // A CR LF split over two texts is no line end either.
      {{"a\r", "\nb"}, "a\r\nb"},
  };
  for (const Case& c : cases) {
    ShownLine line;
    for (std::string_view text : c.shown) line.follow(text);
    EXPECT_EQ(line.text(), c.line);
  }
}

}  // namespace
}  // namespace quelvane
