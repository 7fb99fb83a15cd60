// The inputs kept for the fuzz targets, replayed through the same checks in
// the normal build: every seed of fuzz/corpus/<target>/ and every input
// that once found a fault, kept in fuzz/findings/<target>/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "answer_scan_check.h"
#include "arc_file_check.h"
#include "console_keys_check.h"
#include "conversion_check.h"
#include "number_field_check.h"

namespace quelvane {
namespace {

struct Target {
  const char* name;
  std::function<std::string(std::string_view)> check;
};

const Target kTargets[] = {
    {"arc_file", fuzz::checkArcFile},
    {"number_field", fuzz::checkNumberField},
    {"answer_scan", fuzz::checkAnswerScan},
    {"console_keys", fuzz::checkConsoleKeys},
    {"conversion", fuzz::checkConversion},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, KeptInputsFindNothing) {
  const std::filesystem::path fuzzDir =
      std::filesystem::path(QUELVANE_SOURCE_DIR) / "fuzz";
  int replayed = 0;
  for (const char* kept : {"corpus", "findings"}) {
    const std::filesystem::path folder = fuzzDir / kept / GetParam().name;
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string input(std::istreambuf_iterator<char>(in), {});
      EXPECT_EQ(GetParam().check(input), "") << entry.path();
      ++replayed;
    }
  }
  // The seeds are committed: a target without any would replay nothing.
  EXPECT_GT(replayed, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelvane
