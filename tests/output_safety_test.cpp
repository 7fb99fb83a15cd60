// Output files are only ever created new: a name that is taken in any way
// (a file, a symbolic link that points anywhere or nowhere, a folder, the
// same name in other letter case) is refused with 64, and nothing is
// written through it.  End to end on the built program, for the .mif file
// (step 12) and the .mid file (step 70, where the run takes the .mif file
// it made away again).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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

// --overwrite takes the old .mif at step 12 and the old .mid at step 70:
// a run that cannot take both names, or that ends at the zone, keeps both
// old files as they were, and is refused as a run without --overwrite is
// refused for the name that cannot be taken, at that name's step.
struct Replacing {
  const char* name;
  // Makes the folder's out.mif and out.mid (and what else the row needs);
  // `user` is the one who runs the program.
  std::function<void(const ScratchFolder&, const testing::User& user)> setUp;
  bool asAnotherUser;  // as root, run by nobody (else by the tests' user)
  bool needsRoot;      // needs a file of another user than the runner
  int status;
  int step;    // of the refusal
  int number;  // of the refusal; 0: none
  // The same refusal, byte for byte, as a run without --overwrite into the
  // folder without the old .mif.
  bool asWithoutOverwrite;
  std::string input = "09\nout\n\n";
  std::vector<std::string> arguments = {"-z", "09", "-o", "out", "--overwrite"};
};

void PrintTo(const Replacing& row, std::ostream* out) { *out << row.name; }

void writeOld(const ScratchFolder& folder) {
  folder.write("out.mif", "old mif");
  folder.write("out.mid", "old mid");
}

void own(const fs::path& path, const testing::User& user) {
  ASSERT_EQ(lchown(path.c_str(), user.uid, user.gid), 0) << path;
}

const Replacing kReplacing[] = {
    {"MidIsAFolder",
     [](const ScratchFolder& f, const testing::User&) {
       f.write("out.mif", "old mif");
       f.write("out.mid/inside", "kept");
     },
     false, false, 1, 70, 64, true},
    {"MidIsALink",
     [](const ScratchFolder& f, const testing::User&) {
       f.write("out.mif", "old mif");
       fs::create_symlink("other.txt", f.path() / "out.mid");
     },
     false, false, 1, 70, 64, true},
    {"MidInOtherCase",
     [](const ScratchFolder& f, const testing::User&) {
       f.write("out.mif", "old mif");
       f.write("OUT.MID", "old mid");
     },
     false, false, 1, 70, 64, true},
    {"MidOfAnotherUserInAStickyFolder",
     [](const ScratchFolder& f, const testing::User& user) {
       writeOld(f);
       // The folder and the .mid are root's, the .mif the runner's own: the
       // runner may remove the .mif only.
       fs::permissions(f.path(), fs::perms::all | fs::perms::sticky_bit);
       own(f.path() / "out.mif", user);
     },
     true, true, 1, 70, 75, false},
    {"UnwritableFolder",
     [](const ScratchFolder& f, const testing::User&) {
       writeOld(f);
       fs::permissions(f.path(),
                       fs::perms::owner_read | fs::perms::owner_exec |
                           fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
     },
     true, false, 1, 12, 75, false},
    {"MifIsAFolder",
     [](const ScratchFolder& f, const testing::User&) {
       f.write("out.mif/inside", "kept");
       f.write("out.mid", "old mid");
     },
     false, false, 1, 12, 64, false},
    {"MifAlsoInOtherCase",
     [](const ScratchFolder& f, const testing::User&) {
       writeOld(f);
       f.write("OUT.MIF", "other case");
     },
     false, false, 1, 12, 64, false},
    {"ZoneNotInTable",
     [](const ScratchFolder& f, const testing::User&) { writeOld(f); },
     false,
     false,
     2,
     0,
     0,
     false,
     "9\n\n",
     {"-o", "out", "--overwrite"}},
    {"BothReplaced",
     [](const ScratchFolder& f, const testing::User&) { writeOld(f); }, false,
     false, 0, 0, 0, false},
};

class Replacement : public ::testing::TestWithParam<Replacing> {};

TEST_P(Replacement, ARefusedRunKeepsBothOldFiles) {
  const Replacing& row = GetParam();
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  folder.write("other.txt", "theirs");
  testing::GuardedRun run;
  run.input = row.input;
  run.arguments = row.arguments;
  run.errorsToOutput = true;
  testing::User runner{geteuid(), getegid()};
  std::optional<testing::ProgramCopy> copy;
  if (row.asAnotherUser && geteuid() == 0) {
    // Root may remove anything: the run drops to nobody, who owns the
    // folder and what is in it unless the row says otherwise.
    run.user = testing::unprivilegedUser();
    if (!run.user)
      GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    runner = *run.user;
    copy.emplace();
    run.binary = copy->path();
    if (!row.needsRoot) {
      own(folder.path(), runner);
      for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        own(entry.path(), runner);
    }
  } else if (row.needsRoot) {
    GTEST_SKIP() << "needs root, to give a file to another user";
  }
  row.setUp(folder, runner);
  const std::set<std::string> tree = treeOf(folder.path());
  const std::map<std::string, std::string> contents = contentsOf(folder);
  const auto result = runGuarded(folder.path(), run);
  ASSERT_FALSE(result.timedOut);
  fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(result.status, row.status) << result.output;
  if (row.status == 0) {
    // Replaced: the files of a run into a folder without them.
    ScratchFolder fresh;
    fresh.write("folder_name.txt", "");
    ASSERT_EQ(runGuarded(fresh.path(), run).status, 0);
    EXPECT_EQ(folder.read("out.mif"), fresh.read("out.mif"));
    EXPECT_EQ(folder.read("out.mid"), fresh.read("out.mid"));
    return;
  }
  if (row.number != 0) {
    EXPECT_NE(
        result.output.find("\n" + reportLine(row.step, row.number) + "\n"),
        std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("quelvane: error " +
                                 std::to_string(row.number) + " at step " +
                                 std::to_string(row.step) + ": creating out." +
                                 (row.step == 12 ? "mif" : "mid")),
              std::string::npos)
        << result.output;
  }
  EXPECT_EQ(contentsOf(folder), contents);
  EXPECT_EQ(treeOf(folder.path()), tree);
  if (row.asWithoutOverwrite) {
    ScratchFolder without;
    without.write("folder_name.txt", "");
    without.write("other.txt", "theirs");
    row.setUp(without, runner);
    fs::remove(without.path() / "out.mif");
    testing::GuardedRun plain = run;
    plain.arguments = {"-z", "09", "-o", "out"};
    const auto expected = runGuarded(without.path(), plain);
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.output, expected.output);
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Replacement, ::testing::ValuesIn(kReplacing),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelvane
