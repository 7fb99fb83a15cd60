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

}  // namespace
}  // namespace quelvane
