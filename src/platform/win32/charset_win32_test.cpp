#include <gtest/gtest.h>

#include <string_view>

#include "platform/charset.h"

namespace quelvane {
namespace {

// UTF-8 text in a set of another Windows code page, named "CP" and its
// number: each character the code page cannot hold as one "?", never a
// look-alike.
TEST(Win32CharsetOfUtf8, ConvertedToAnotherCodePage) {
  struct Case {
    std::string_view utf8;
    std::string_view expected;
  } cases[] = {
      {"é名前x", "\xe9??x"},
      // U+2212 MINUS SIGN has no byte in code page 1252; a best fit would
      // give "-".
      {"a\u2212b", "a?b"},
  };
  const Charset westEuropean{CharsetKind::kOther, "CP1252"};
  for (const Case& c : cases)
    EXPECT_EQ(utf8ToUserCharset(c.utf8, westEuropean), c.expected) << c.utf8;
}

// Code page 932 text as a UTF-8 console shows it: CR LF stays, every other
// control byte in caret notation, a two-byte character as its UTF-8 bytes.
TEST(Win32CharsetToDisplay, ShowsControlBytesInCaretNotation) {
  struct Case {
    std::string_view cp932;
    std::string_view shown;
  } cases[] = {
      {"a\r\nb", "a\r\nb"}, {"\x1b[31m", "^[[31m"},
      {"\t\x7f", "^I^?"},   {std::string_view("x\0y", 3), "x^@y"},
      {"\r", "^M"},         {"\x96\xbc", "\xe5\x90\x8d"},  // U+540D
  };
  CharsetConverter converter(Charset{CharsetKind::kUtf8, "UTF-8"});
  for (const Case& c : cases)
    EXPECT_EQ(converter.toDisplay(c.cp932), c.shown) << c.cp932;
}

}  // namespace
}  // namespace quelvane
