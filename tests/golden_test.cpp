// Whole runs compared byte for byte with known-good output: the bundled
// sample by the SHA-256 of its two files, and a small generated set, full
// of the shapes whose bytes are easy to get wrong, by committed copies of
// its .mif, .mid and console text.
//
// The expected bytes were written by the converter as it stood when these
// tests were added, after its pieces had been checked against the rules one
// by one.  Run with QUELVANE_WRITE_GOLDEN=1 to write them anew (only for a
// change that is meant to change the output).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generated_set.h"
#include "program_runner.h"
#include "sha256.h"

namespace quelvane {
namespace {

using testing::ScratchFolder;
using testing::sha256Hex;

const std::filesystem::path kSourceDir = QUELVANE_SOURCE_DIR;
const std::filesystem::path kGoldenDir = kSourceDir / "tests" / "golden";

bool writingGolden() {
  const char* value = std::getenv("QUELVANE_WRITE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares `actual` with the golden file `name`, or writes it.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = kGoldenDir / name;
  if (writingGolden()) {
    std::filesystem::create_directories(kGoldenDir);
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::string expected = readFile(path);
  ASSERT_EQ(actual.size(), expected.size()) << name;
  // The first differing byte, with the line around it, says more than two
  // whole files.
  size_t at = 0;
  while (at < actual.size() && actual[at] == expected[at]) ++at;
  if (at < actual.size()) {
    size_t from = expected.rfind('\n', at);
    from = from == std::string::npos ? 0 : from + 1;
    ADD_FAILURE() << name << " differs at byte " << at << ": expected \""
                  << expected.substr(from, at - from + 40) << "\", got \""
                  << actual.substr(from, at - from + 40) << "\"";
  }
}

// The run as typed, and with the folders converted four at a time, which
// must give the same bytes.
const std::vector<std::vector<std::string>> kModes = {
    {}, {"--buffered", "-j", "4"}};

std::string modeName(const std::vector<std::string>& mode) {
  std::string name = "mode:";
  for (const std::string& word : mode) name += " " + word;
  return name;
}

TEST(Golden, BundledSample) {
  for (const std::vector<std::string>& mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    ScratchFolder folder;
    std::filesystem::copy(kSourceDir / "examples", folder.path(),
                          std::filesystem::copy_options::recursive);
    auto result = testing::runProgramWith(
        folder, testing::ProgramRun{"09\nsample\n\n", mode, "C.UTF-8", {}, {}});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string mif = folder.read("sample.mif");
    const std::string mid = folder.read("sample.mid");
    EXPECT_EQ(mif.size(), 761805u);
    EXPECT_EQ(mid.size(), 86347u);
    EXPECT_EQ(
        sha256Hex(mif),
        "6a8d4aef0b20791cfb6778ef348bd2ecddf597412ae15d125cf5592cd4d91650");
    EXPECT_EQ(
        sha256Hex(mid),
        "4d3efdbd60c2fc2c483696789833f32e131a0bd56cd5324338e1ec9f6bb84c52");
  }
}

TEST(Golden, GeneratedSet) {
  ScratchFolder folder;
  testing::writeGeneratedSet(
      [&](const std::string& path, const std::string& bytes) {
        folder.write(path, bytes);
      });
  for (const std::vector<std::string>& mode : kModes) {
    // The golden files are written from the run as typed alone.
    if (writingGolden() && !mode.empty()) continue;
    SCOPED_TRACE(modeName(mode));
    folder.remove("set.mif");
    folder.remove("set.mid");
    auto result = testing::runProgramWith(
        folder, testing::ProgramRun{"09\nset\n\n", mode, "C.UTF-8", {}, {}});
    ASSERT_EQ(result.status, 0) << result.output;
    expectGolden("generated.mif", folder.read("set.mif"));
    expectGolden("generated.mid", folder.read("set.mid"));
    expectGolden("generated.console", result.output);
  }
}

}  // namespace
}  // namespace quelvane
