// Odd inputs end to end, one table: each row a small fixture of a folder
// list and one map folder "m" whose first layer is the odd one, run on the
// built program under a time limit.  Each row gives the error number and
// step of the report (none for a run that ends normally) and the bytes that
// must be in both output files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "guarded_run.h"
#include "program_runner.h"

namespace quelvane {
namespace {

using testing::GuardedRun;
using testing::ProgramCopy;
using testing::reportLine;
using testing::runGuarded;
using testing::ScratchFolder;
using testing::unprivilegedUser;

namespace fs = std::filesystem;

// These four layers get an arc file of the header line alone, so they hold no records and add
// nothing to the output. Whatever stands after the .mif header therefore comes from layer 1.
const char* const kOtherLayers[] = {"ROAD/ROADNTWK.ARC", "MIZU/MIZU.ARC",
                                    "TATEMONO/TATEMONO.ARC",
                                    "OTHERS/OTHERS.ARC"};
// Items 9 and 10 are the y and x that get added to each point: "0,0" comes out as 100.0, -20.0. It
// takes a comma after each of them to be read. Without its line end the line is 29 bytes, which is
// what the row with the 1 MB header line cuts off and extends.
const std::string kHeader = "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\n";
const std::string kArcPath = "m/GYOUSEI/GYOUSEI.ARC";
// Layer 1's steps: its base 77 plus the offset.
constexpr int kOpen = 78, kHeaderLine = 79, kOriginY = 86, kOriginX = 90,
              kRecordLine = 93, kCode = 99, kSerial = 100, kCount = 101,
              kPair = 109, kCountPair = 114;

// One object of one point at (100 + x, -20 + y), and the row of record
// "L2101" with serial `serial` and code 1 in folder `folder`.
std::string pline(int points) {
  // The count is the one the record announces, not the number of points that follow. It is written
  // before the pairs are read, so a row that fails in its first pair still expects this line.
  return "Pline  " + std::to_string(points) + "\r\n";
}
// The point "0,0" moved by the header's origin, each coordinate right-aligned in 10 columns.
const std::string kOrigin = "     100.0     -20.0\r\n";
// Written after the last pair only. A row that fails within its pairs, or while counting past
// them, expects no pen line.
const std::string kPen = "    Pen (1,2,0) \r\n";
// The defaults fit the record "L2101,1,a,1" in folder "m". The folder is written as the folder
// list spells it, so "sub/../m" stays as it is.
std::string row(const std::string& folder = "m",
                const std::string& serial = "a") {
  return "\"" + folder + "/" + serial + "\",\"L2101\", 1 \r\n";
}

struct OddInput {
  const char* name;
  std::string arc;                                   // layer 1's arc file
  // May be null, when the odd thing is in the arc file's bytes alone.
  std::function<void(const ScratchFolder&)> change;  // after the fixture
  int number;                                        // 0: the run ends normally
  int step;
  // An empty string is not the same as none: with "" both output files must exist and hold nothing
  // but the .mif header and the end mark, while none means the run failed before making either.
  std::optional<std::string> objects;  // after the header; none: no .mif
  // Looked at only when `objects` has a value.
  std::string rows;
  bool unreadableByUser = false;  // needs a user that cannot read the file
};

// Makes a failing test show the row's name instead of a dump of the struct's bytes.
void PrintTo(const OddInput& odd, std::ostream* out) { *out << odd.name; }

std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The rows are filled in by position, with `unreadableByUser` left out where it is false. Number
// comes before step here, the reverse of reportLine's arguments.
std::vector<OddInput> oddInputs() {
  // Announces one point, so a row appends the pair to be read, or something odd in its place.
  const std::string record = kHeader + "L2101,1,a,1\r\n";
  const std::string megabyte(1 << 20, '7');
  // Overwrites the folder list that the test wrote first. The line is captured by value because
  // the lambda runs long after this function has returned.
  auto folderLine = [](std::string line) {
    return [line](const ScratchFolder& folder) {
      folder.write("folder_name.txt", line + "\r\n");
    };
  };
  // "m" and "/." up to `bytes` bytes, so that the arc path is 20 longer.
  auto longFolder = [](size_t bytes) {
    // Each "/." names the same folder again, so the path grows while still leading to "m". For 241
    // bytes, 120 repeats fit exactly; for 240, 119 repeats make 239 and one more slash fills the
    // gap.
    std::string text = "m";
    while (text.size() + 2 <= bytes) text += "/.";
    if (text.size() < bytes) text += "/";
    return text;
  };
  // Number 5 goes with a missing comma or too short a line, 6 with a value out of range: 32768 and
  // -32769 lie just outside a signed 16-bit integer. The step tells how far the run got.
  // "L2101,1,a" has the comma after its code but none after its serial, so it fails at kSerial,
  // while "L2101,7" already fails at kCode.
  return {
      {"arc file without read permission", kHeader,
       [](const ScratchFolder& folder) {
         // Root would read the file all the same, hence the `true` that ends this row.
         fs::permissions(folder.path() / kArcPath, fs::perms::none);
       },
       75, kOpen, "", "", true},
      {"a folder where the arc file is expected", "",
       [](const ScratchFolder& folder) {
         fs::remove(folder.path() / kArcPath);
         fs::create_directory(folder.path() / kArcPath);
       },
       75, kOpen, "", ""},
      {"a file where the layer's folder is expected", "",
       [](const ScratchFolder& folder) {
         // The path now runs through a regular file, which gives 63. When the last name itself is
         // of the wrong kind, as in the rows before, it is 75.
         fs::remove_all(folder.path() / "m/GYOUSEI");
         folder.write("m/GYOUSEI", kHeader);
       },
       63, kOpen, "", ""},
      {"a folder where the folder list is expected", kHeader,
       [](const ScratchFolder& folder) {
         // The folder list is read before the output files are made, so neither of them may exist
         // afterwards.
         fs::remove(folder.path() / "folder_name.txt");
         fs::create_directory(folder.path() / "folder_name.txt");
       },
       75, 11, std::nullopt, ""},
      {"a named pipe as the arc file", "",
       [](const ScratchFolder& folder) {
         fs::remove(folder.path() / kArcPath);
         // Nobody writes to this pipe, so a plain blocking open for reading would wait until the
         // time limit.
         ASSERT_EQ(mkfifo((folder.path() / kArcPath).c_str(), 0644), 0);
       },
       75, kOpen, "", ""},
      {"a device without end as the arc file", "",
       [](const ScratchFolder& folder) {
         fs::remove(folder.path() / kArcPath);
         // Reading this to its end would never finish, so the file has to be refused by its kind.
         fs::create_symlink("/dev/zero", folder.path() / kArcPath);
       },
       75, kOpen, "", ""},
      {"a named pipe as the folder list", "",
       [](const ScratchFolder& folder) {
         fs::remove(folder.path() / "folder_name.txt");
         ASSERT_EQ(mkfifo((folder.path() / "folder_name.txt").c_str(), 0644),
                   0);
       },
       75, 11, std::nullopt, ""},
      {"an arc file that is a symbolic link to itself", "",
       [](const ScratchFolder& folder) {
         fs::remove(folder.path() / kArcPath);
         // A relative target is looked up from the link's own folder, so the link leads back to
         // itself.
         fs::create_symlink("GYOUSEI.ARC", folder.path() / kArcPath);
       },
       27, kOpen, "", ""},
      {"a layer folder in a loop of symbolic links", "",
       [](const ScratchFolder& folder) {
         fs::remove_all(folder.path() / "m/GYOUSEI");
         // The two links name each other, so the loop is met in the middle of the arc path and not
         // at its last name.
         fs::create_symlink("LOOP", folder.path() / "m/GYOUSEI");
         fs::create_symlink("GYOUSEI", folder.path() / "m/LOOP");
       },
       27, kOpen, "", ""},
      {"an arc path of 261 bytes", record + "0,0\r\n",
       folderLine(longFolder(241)), 55, kOpen, "", ""},
      // Layer 1's path "\GYOUSEI\GYOUSEI.ARC" makes 260 bytes and opens;
      // layer 4's "\TATEMONO\TATEMONO.ARC" makes 262.
      {"arc paths of 260 and 262 bytes", record + "0,0\r\n",
       folderLine(longFolder(240)), 55, 222 + 1, pline(1) + kOrigin + kPen,
       row(longFolder(240))},
      {"a parent folder (..) in a folder line", record + "0,0\r\n",
       [](const ScratchFolder& folder) {
         // "sub" has to exist, since the system walks through it before it goes up again.
         fs::create_directory(folder.path() / "sub");
         folder.write("folder_name.txt", "sub/../m\r\n");
       },
       0, 0, pline(1) + kOrigin + kPen, row("sub/../m")},
      {"a folder list line of 1 MB", kHeader,
       [megabyte](const ScratchFolder& folder) {
         folder.write("folder_name.txt", megabyte + "\r\n");
       },
       15, 73, "", ""},
      {"an empty arc file", "", nullptr, 54, kHeaderLine, "", ""},
      {"an arc file of only 0x1A", "\x1a", nullptr, 5, kOriginY, "", ""},
      {"an arc file of NULs", std::string(64, '\0'), nullptr, 5, kOriginY, "",
       ""},
      {"an arc file without line ends",
       "a,b,c,d,e,f,g,h,-20.0,100.0,x L2101,1,a,1 0,0", nullptr, 0, 0, "", ""},
      {"a header line of 1 MB", kHeader.substr(0, 29) + megabyte + "\r\n",
       nullptr, 15, kHeaderLine, "", ""},
      {"a record line of 1 MB", kHeader + "L2101," + megabyte + "\r\n", nullptr,
       15, kRecordLine, "", ""},
      {"a point item of 1 MB", record + megabyte + ",0\r\n", nullptr, 15, kPair,
       pline(1), row()},
      {"CR-only line ends", "a,b,c,d,e,f,g,h,-20.0,100.0,x\rL2101,1,a,1\r0,0\r",
       nullptr, 0, 0, pline(1) + kOrigin + kPen, row()},
      // One long header line: no record line is ever found.
      {"LF-only line ends", "a,b,c,d,e,f,g,h,-20.0,100.0,x\nL2101,1,a,1\n0,0\n",
       nullptr, 0, 0, "", ""},
      // Every pair is read and written; counting past the last one overflows.
      {"a point count of 32767",
       kHeader + "L2101,1,a,32767\r\n" + repeated("0,0\r\n", 32767), nullptr, 6,
       kCountPair, pline(32767) + repeated(kOrigin, 32767), row()},
      {"a header of 8 commas", "a,b,c,d,e,f,g,h,-20.0\r\n", nullptr, 5,
       kOriginY, "", ""},
      {"a header of 9 commas", "a,b,c,d,e,f,g,h,-20.0,100.0\r\n", nullptr, 5,
       kOriginX, "", ""},
      {"a record line shorter than 7 bytes", kHeader + "L21\r\n", nullptr, 5,
       kCode, "", ""},
      {"a record line without a comma from byte 7", kHeader + "L2101,7\r\n",
       nullptr, 5, kCode, "", ""},
      {"a record line without a comma after the code",
       kHeader + "L2101,1,a\r\n", nullptr, 5, kSerial, "", ""},
      {"a line-type code of 32768", kHeader + "L2101,32768,a,1\r\n", nullptr, 6,
       kCode, "", ""},
      {"a point count of minus 32769", kHeader + "L2101,1,a,-32769\r\n",
       nullptr, 6, kCount, "", ""},
      {"the file ends within the pairs", kHeader + "L2101,1,a,2\r\n0,0\r\n",
       nullptr, 54, kPair, pline(2) + kOrigin, row()},
      {"an end mark where a pair begins", record + "\x1a", nullptr, 54, kPair,
       pline(1), row()},
      {"an empty item before a comma", record + ",0\r\n", nullptr, 58, kPair,
       pline(1), row()},
      {"an empty item before a line end", record + "0,\r\n", nullptr, 58, kPair,
       pline(1), row()},
      {"an empty line where a pair begins", record + "\r\n0,0\r\n", nullptr, 58,
       kPair, pline(1), row()},
      {"a line of blanks where a pair begins", record + "   \r\n0,0\r\n",
       nullptr, 58, kPair, pline(1), row()},
      {"an item that begins with a letter", record + "x1,0\r\n", nullptr, 58,
       kPair, pline(1), row()},
      {"an item that begins with a double quote", record + "\"1\",0\r\n",
       nullptr, 58, kPair, pline(1), row()},
      {"an item too large for a single", record + "1E39,0\r\n", nullptr, 58,
       kPair, pline(1), row()},
      {"a radix item too large for a single",
       record + "&H" + std::string(40, 'F') + ",0\r\n", nullptr, 6, kPair,
       pline(1), row()},
  };
}

class OddInputs : public ::testing::TestWithParam<OddInput> {};

// The order matters: the plain fixture is written first, then handed to another user if need be,
// and only then made odd by `change`, which removes or replaces files that must already be there.
TEST_P(OddInputs, EndsWithItsErrorAndKeepsWhatWasWritten) {
  const OddInput& odd = GetParam();
  ScratchFolder folder;
  folder.write("folder_name.txt", "m\r\n");
  folder.write(kArcPath, odd.arc);
  for (const char* other : kOtherLayers)
    folder.write(std::string("m/") + other, kHeader);
  GuardedRun run;
  std::optional<ProgramCopy> copy;
  // For any other user than root, taking away the permissions is enough, even from the file's
  // owner.
  if (odd.unreadableByUser && geteuid() == 0) {
    // Root reads any file: the run drops to an unprivileged user, who owns
    // everything but the arc file.
    run.user = unprivilegedUser();
    if (!run.user)
      GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    // Declared outside this block so that the copy lives until the run is over.
    copy.emplace();
    run.binary = copy->path();
    // lchown changes a link itself, not what it points to. The iterator does not yield the top
    // folder, which is why that one follows separately.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
      ASSERT_EQ(lchown(entry.path().c_str(), run.user->uid, run.user->gid), 0);
    ASSERT_EQ(chown(folder.path().c_str(), run.user->uid, run.user->gid), 0);
    // Has to come after the loop, which has just given this file away too.
    ASSERT_EQ(chown((folder.path() / kArcPath).c_str(), 0, 0), 0);
  }
  if (odd.change) odd.change(folder);
  auto result = runGuarded(folder.path(), run);
  // Checked first, as the status and output of a killed run would say nothing about the row.
  ASSERT_FALSE(result.timedOut) << "killed after its time limit";
  if (odd.number != 0) {
    EXPECT_EQ(result.status, 1);
    // The newlines on both sides make this match whole lines: the report, directly followed by the
    // prompt to press a key.
    EXPECT_NE(result.output.find("\n" + reportLine(odd.step, odd.number) +
                                 "\n任意のキーを押してください\n"),
              std::string::npos)
        << result.output.substr(0, 2000);
  } else {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.find("エラー"), std::string::npos)
        << result.output.substr(0, 2000);
  }
  if (!odd.objects) {
    EXPECT_FALSE(folder.exists("out.mif"));
    EXPECT_FALSE(folder.exists("out.mid"));
    return;
  }
  const std::string mif = folder.read("out.mif");
  // The .mif header before this mark is not compared. The mark is 8 bytes long, hence the 8 below.
  const size_t data = mif.find("Data\r\n\r\n");
  ASSERT_NE(data, std::string::npos);
  // A plain comparison keeps a failure readable: the row of 32767 points expects over 700,000
  // bytes, of which 300 are shown. The end mark 0x1A is expected after a failed run as well.
  EXPECT_TRUE(mif.substr(data + 8) == *odd.objects + "\x1a")
      << mif.substr(data + 8, 300);
  EXPECT_EQ(folder.read("out.mid"), odd.rows + "\x1a");
}

// The rows' names as test names: letters and digits, words joined.
std::string testName(const char* text) {
  // "CR-only line ends" becomes "CROnlyLineEnds". Test names must be unique, so two rows may not
  // differ in punctuation, spacing or the case of a word's first letter alone.
  std::string name;
  bool upper = true;
  for (const char* c = text; *c; ++c) {
    // The cast is needed because isalnum is undefined for negative char values.
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? static_cast<char>(std::toupper(*c)) : *c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// Each row becomes a test of its own, with a name that ends in, for example, "/AnEmptyArcFile".
INSTANTIATE_TEST_SUITE_P(Table, OddInputs, ::testing::ValuesIn(oddInputs()),
                         [](const auto& info) {
                           return testName(info.param.name);
                         });

}  // namespace
}  // namespace quelvane
