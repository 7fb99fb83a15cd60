// Output files are only ever created new: a name that is taken in any way
// (a file, a symbolic link that points anywhere or nowhere, a folder, the
// same name in other letter case) is refused with 64, and nothing is
// written through it.  End to end on the built program, for the .mif file
// (step 12) and the .mid file (step 70, where the run takes the .mif file
// it made away again).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "guarded_run.h"
#include "program_runner.h"

namespace quelvane {
namespace {

using testing::reportLine;
using testing::runGuarded;
using testing::ScratchFolder;
using testing::treeOf;

namespace fs = std::filesystem;

struct TakenName {
  const char* name;
  // Makes `file` (out.mif or out.mid) taken, in a folder that also holds
  // other.txt with "theirs".
  std::function<void(const ScratchFolder&, const std::string& file)> take;
};

const TakenName kTakenNames[] = {
    {"ExistingFile",
     [](const ScratchFolder& folder, const std::string& file) {
       folder.write(file, "mine");
     }},
    {"DanglingSymbolicLink",
     [](const ScratchFolder& folder, const std::string& file) {
       fs::create_symlink("nowhere.txt", folder.path() / file);
     }},
    {"SymbolicLinkToAnotherFile",
     [](const ScratchFolder& folder, const std::string& file) {
       fs::create_symlink("other.txt", folder.path() / file);
     }},
    {"Folder",
     [](const ScratchFolder& folder, const std::string& file) {
       fs::create_directory(folder.path() / file);
     }},
    {"SameNameInOtherCase",
     [](const ScratchFolder& folder, const std::string& file) {
       std::string upper = file;
       for (char& c : upper) c = static_cast<char>(std::toupper(c));
       folder.write(upper, "mine");
     }},
};

// The bytes of every regular file of the folder, by name.
std::map<std::string, std::string> contentsOf(const ScratchFolder& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
    if (entry.is_regular_file() && !entry.is_symlink())
      contents[fs::relative(entry.path(), folder.path()).string()] =
          folder.read(fs::relative(entry.path(), folder.path()).string());
  return contents;
}

struct Output {
  const char* file;
  int step;
};

void PrintTo(const TakenName& taken, std::ostream* out) { *out << taken.name; }
void PrintTo(const Output& output, std::ostream* out) { *out << output.file; }

class OutputSafety
    : public ::testing::TestWithParam<std::tuple<TakenName, Output>> {};

TEST_P(OutputSafety, TakenNameIsRefused) {
  const auto& [taken, output] = GetParam();
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  folder.write("other.txt", "theirs");
  taken.take(folder, output.file);
  const std::set<std::string> tree = treeOf(folder.path());
  const std::map<std::string, std::string> contents = contentsOf(folder);
  auto result = runGuarded(folder.path());
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("\n" + reportLine(output.step, 64) + "\n"),
            std::string::npos)
      << result.output;
  // Nothing written, nothing made; refused at the .mid file, the .mif file
  // this run made is taken away again.
  EXPECT_EQ(contentsOf(folder), contents);
  EXPECT_EQ(treeOf(folder.path()), tree);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, OutputSafety,
    ::testing::Combine(::testing::ValuesIn(kTakenNames),
                       ::testing::Values(Output{"out.mif", 12},
                                         Output{"out.mid", 70})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param).step == 12 ? "Mif" : "Mid");
    });

}  // namespace
}  // namespace quelvane
