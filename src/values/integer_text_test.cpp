#include "values/integer_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quelvane
