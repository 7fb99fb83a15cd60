#include <gtest/gtest.h>

#include <string_view>

#include "platform/charset.h"

namespace quelvane {
namespace {

// UTF-8 text (a catalogue's) in the user's set, the sets that every system
// has: UTF-8 unchanged; code page 932 with each invalid byte as one "?".
TEST(CharsetOfUtf8, ConvertedToTheSetsOfEverySystem) {
  struct Case {
    Charset charset;
    std::string_view utf8;
    std::string_view expected;
  } cases[] = {
      {{CharsetKind::kUtf8, "UTF-8"}, "使い方 é", "使い方 é"},
      {{CharsetKind::kShiftJis, "CP932"},
       "使い方: -x",
       "\x8e\x67\x82\xa2\x95\xfb: -x"},
      {{CharsetKind::kShiftJis, "CP932"},
       "a\xff\xfe"
       "b",
       "a??b"},
      // U+00E9 has no place in code page 932.
      {{CharsetKind::kShiftJis, "CP932"}, "x\u00e9y", "x?y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8ToUserCharset(c.utf8, c.charset), c.expected) << c.utf8;
}

}  // namespace
}  // namespace quelvane
