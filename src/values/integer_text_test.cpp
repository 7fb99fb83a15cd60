#include "values/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quelvane {
namespace {

TEST(Int16Text, SignPositionAndItemBlank) {
  const std::pair<int16_t, std::string_view> cases[] = {
      {5, " 5"},  {-5, "-5"},        {0, " 0"},          {12, " 12"},
      {-3, "-3"}, {32767, " 32767"}, {-32768, "-32768"}, {1000, " 1000"},
  };
  for (auto [v, text] : cases) {
    EXPECT_EQ(int16ToText(v), text);
    EXPECT_EQ(int16ItemText(v), std::string(text) + " ");
  }
}

// Every 16-bit value: the sign position, then the digits that the
// standard library's integer text gives.
TEST(Int16Text, EveryValue) {
  char text[kMaxInt16TextBytes];
  for (int32_t v = -32768; v <= 32767; ++v) {
    const std::string expected = (v < 0 ? "" : " ") + std::to_string(v);
    ASSERT_EQ(
        std::string_view(text, int16TextInto(static_cast<int16_t>(v), text)),
        expected);
  }
}

}  // namespace
}  // namespace quelvane
