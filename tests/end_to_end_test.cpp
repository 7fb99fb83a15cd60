// The built program, run as a user would run it from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/platform.h"
#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::runProgramIn;
using testing::ScratchFolder;

// The console tests compare these texts with the program's output byte for byte, in UTF-8 and with
// a lone LF at line ends. A full-width digit or a blank changed here makes
// ScriptedAnswersAndConsoleText fail.
const char kBannerUtf8[] =
    "ダウンロードデータ変換専用\n"
    "国土地理院数値地図２５００　変換(ラインデータのみ)\n";
const char kZonePromptUtf8[] = "日本直角座標系№　（01,02,……,19の内１個入力）? ";
const char kNamePromptUtf8[] = "出力ファイル名? ";
const char kEndPromptUtf8[] = "終了　(Push Enter key) ? ";

// Builds the end of a .mif header from the close of the CoordSys line to the blank line after
// Data. The first CR LF belongs to that CoordSys line, whose last numbers are not compared. The
// column names go through cp932 because the file is in code page 932, while the console text is
// UTF-8.
std::string headerTail() {
  return "\r\nColumns 3\r\n  id Char(20)\r\n" +
         cp932("  図式分類 Char(20)\r\n  線種 Smallint\r\n") + "Data\r\n\r\n";
}

TEST(EndToEnd, ScriptedAnswersAndConsoleText) {
  ScratchFolder folder;
  // An empty folder list is valid input: there is nothing to convert, so the .mif holds just its
  // header and the .mid just the end mark 0x1A.
  folder.write("folder_name.txt", "");
  // The three lines answer the zone, name and end prompts. The blanks around 09 and the quotes
  // around out must be taken off, since the zone is accepted and the files are called out.mif and
  // out.mid.
  auto result = runProgramIn(folder, " 09 \n\"out\"\n\n");
  EXPECT_EQ(result.status, 0);
  // The answers come back exactly as typed, blanks and quotes included. Comparing the whole output
  // also proves that nothing else was shown.
  EXPECT_EQ(result.output, std::string(kBannerUtf8) + kZonePromptUtf8 +
                               " 09 \n" + kNamePromptUtf8 + "\"out\"\n" +
                               kEndPromptUtf8 + "\n");
  EXPECT_EQ(folder.read("out.mid"), "\x1a");
  EXPECT_EQ(folder.read("out.mif").substr(0, 11), "Version 300");
}

TEST(EndToEnd, EveryZoneWritesItsHeader) {
  // Indexed by zone - 1, so the order is the zone order: zone 9 reads entry 8, "139.833333". The
  // test compares just as many characters as the entry has, so further decimals in the file do not
  // matter.
  const char* longitudes[] = {
      "129.5",  "131",        "132.166666", "133.5",      "134.333333",
      "136",    "137.166666", "138.5",      "139.833333", "140.833333",
      "140.25", "142.25",     "144.25",     "142",        "127.5",
      "124",    "131",        "136",        "154"};
  for (int zone = 1; zone <= 19; ++zone) {
    // A new folder for each zone, because a z.mif left by the zone before would stop the run with
    // error 64.
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    // Makes the two-digit code the program asks for: zone 9 gives '0' and '9', zone 14 gives '1'
    // and '4'. The third element ends the string.
    char code[3] = {static_cast<char>('0' + zone / 10),
                    static_cast<char>('0' + zone % 10), 0};
    auto result = runProgramIn(folder, std::string(code) + "\nz\n\n");
    EXPECT_EQ(result.status, 0) << code;
    std::string mif = folder.read("z.mif");
    std::string head =
        "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n"
        "CoordSys Earth Projection 8, 97, \"m\", ";
    EXPECT_EQ(mif.substr(0, head.size()), head) << code;
    EXPECT_EQ(mif.substr(head.size(), std::string(longitudes[zone - 1]).size()),
              longitudes[zone - 1])
        << code;
    std::string tail = headerTail() + "\x1a";
    // Guards the subtraction in the next check. The sizes are unsigned, so a file shorter than the
    // tail would wrap round to a huge offset.
    ASSERT_GT(mif.size(), tail.size());
    EXPECT_EQ(mif.substr(mif.size() - tail.size()), tail) << code;
    // Ten lines, and so ten CR LF pairs.
    size_t lineEnds = 0;
    // Each search starts two bytes after the last hit, past the whole pair. Three pairs stand in
    // the head, after Version, Charset and Delimiter, and seven in headerTail().
    for (size_t at = mif.find("\r\n"); at != std::string::npos;
         at = mif.find("\r\n", at + 2))
      ++lineEnds;
    EXPECT_EQ(lineEnds, 10u) << code;
    EXPECT_EQ(folder.read("z.mid"), "\x1a") << code;
  }
}

TEST(EndToEnd, ZoneNotInTableLeavesNoFile) {
  // One digit, three digits, a number past 19, an empty answer and full-width digits. The zone
  // must be exactly two ASCII digits from 01 to 19, so "9" is refused although it could be read as
  // a number.
  for (const std::string& zone :
       std::vector<std::string>{"9", "001", "20", "", "０９"}) {
    ScratchFolder folder;
    // The list names a folder that does not exist, which would end a conversion with status 1.
    // Status 2 and no output files therefore show that the zone is judged before files are opened
    // or created.
    folder.write("folder_name.txt", "A\r\n");
    auto result = runProgramIn(folder, zone + "\nout\n\n");
    EXPECT_EQ(result.status, 2) << zone;
    EXPECT_FALSE(folder.exists("out.mif")) << zone;
    EXPECT_FALSE(folder.exists("out.mid")) << zone;
    std::string message =
        "座標系番号が正しくありません（01 から 19 の 2 "
        "桁で入力してください）\n";
    // The message is compared at the end of the output, and this keeps the start offset from
    // wrapping when the output is too short.
    ASSERT_GE(result.output.size(), message.size());
    EXPECT_EQ(result.output.substr(result.output.size() - message.size()),
              message)
        << zone;
  }
}

TEST(EndToEnd, OpenFailures) {
  {
    // No folder_name.txt here. The list is opened before the outputs are created, so this failure
    // leaves no out.mif behind.
    ScratchFolder folder;
    auto result = runProgramIn(folder, "09\nout\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\nQuelvane [11行]:エラー[63]\n"
                                 "任意のキーを押してください\n"),
              std::string::npos);
    EXPECT_FALSE(folder.exists("out.mif"));
  }
  {
    // The list is readable but out.mif is already there. The run stops at that name, keeps the old
    // content and does not go on to create out.mid.
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    folder.write("out.mif", "mine");
    auto result = runProgramIn(folder, "09\nout\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Quelvane [12行]:エラー[64]"),
              std::string::npos);
    EXPECT_EQ(folder.read("out.mif"), "mine");
    EXPECT_FALSE(folder.exists("out.mid"));
  }
  {
    // Here out.mid is the one in the way. The .mif is created first, so the run already owns a new
    // file when the .mid fails at step 70.
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    folder.write("out.mid", "mine");
    auto result = runProgramIn(folder, "09\nout\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Quelvane [70行]:エラー[64]"),
              std::string::npos);
    EXPECT_EQ(folder.read("out.mid"), "mine");
    // The .mif this run created is removed, so that the next run, once the
    // .mid is out of the way, can create it again.
    EXPECT_FALSE(folder.exists("out.mif"));
  }
}

TEST(EndToEnd, DriveLetterMustBeQuotedAndNamesNoDrive) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  // Two answers for the name prompt: the bare path is refused and the prompt is shown again, then
  // the same path in quotes is accepted. The failure after it comes from creating the .mif, not
  // from reading the answer.
  auto result =
      runProgramIn(folder, "09\nC:\\work\\out\n\"C:\\work\\out\"\n\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find(std::string(kNamePromptUtf8) +
                               "C:\\work\\out\nもう一度入力してください\n" +
                               kNamePromptUtf8 + "\"C:\\work\\out\"\n"),
            std::string::npos);
  // The quoted answer is taken whole, and this system has no drive C.
  EXPECT_NE(result.output.find("Quelvane [12行]:エラー[72]"),
            std::string::npos);
}

TEST(EndToEnd, EndOfInputIsTheConsoleClosing) {
  ScratchFolder before;
  before.write("folder_name.txt", "");
  // The input ends after the zone, so the name prompt meets the end of input. That counts as the
  // console closing and gives 129.
  EXPECT_EQ(runProgramIn(before, "09\n").status, 129);
  auto entries = std::filesystem::directory_iterator(before.path());
  // The one entry is folder_name.txt itself, so the interrupted run created no output.
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);

  ScratchFolder atEnd;
  atEnd.write("folder_name.txt", "");
  // Text before the end of input still counts as an answer. The end prompt then finds no input,
  // but the conversion is complete by then and the status stays 0.
  auto result = runProgramIn(atEnd, "09\nout");  // no final line end
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(atEnd.read("out.mid"), "\x1a");
}

// Standard descriptors closed at the start: a closed input is the end of
// the input (the console gone before the end prompt); a closed output or
// error output shows nothing, and the run goes on.
TEST(EndToEnd, ClosedStandardDescriptors) {
  ScratchFolder noInput;
  noInput.write("folder_name.txt", "");
  // Answers are supplied, but the fourth field closes descriptor 0 before the program starts, so
  // they never reach it. The status is the same 129 as when the input ends at a prompt.
  EXPECT_EQ(
      runProgramWith(noInput, {"09\nout\n\n", {}, "C.UTF-8", {0}, {}}).status,
      129);
  EXPECT_FALSE(noInput.exists("out.mif"));

  ScratchFolder noOutput;
  noOutput.write("folder_name.txt", "");
  // With descriptors 1 and 2 closed there is no text to compare. The status and the finished
  // out.mid are what show that the run went through to its end.
  EXPECT_EQ(runProgramWith(noOutput, {"09\nout\n\n", {}, "C.UTF-8", {1, 2}, {}})
                .status,
            0);
  EXPECT_EQ(noOutput.read("out.mid"), "\x1a");
}

// An answer line of many megabytes costs no memory and little time: what
// an answer can hold is kept, the rest dropped as it comes.
TEST(EndToEnd, HugeAnswerLineIsCutToTheAnswer) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  // 20,971,520 nines, far more than an answer can hold.
  const std::string zone(20 * 1024 * 1024, '9');
  auto result = runProgramIn(folder, zone + "\nout\n\n");
  EXPECT_EQ(result.status, 2);  // 255 nines are no zone
  // The echo shows what was kept: exactly 255 nines and a line end. The next check excludes a
  // 256th nine, so together they fix the limit from both sides.
  EXPECT_NE(result.output.find(std::string(255, '9') + "\n"),
            std::string::npos);
  EXPECT_EQ(result.output.find(std::string(256, '9')), std::string::npos);
}

TEST(EndToEnd, FolderTextIsShownSafely) {
  ScratchFolder folder;
  // An escape sequence and a byte that is not code page 932 in a folder line.
  folder.write("folder_name.txt", cp932("地図") + "\x1b[2J\x80\r\n");
  auto result = runProgramIn(folder, "09\nout\n\n");
  EXPECT_EQ(result.status, 1);  // there is no such folder
  // The escape byte is shown as the two characters ^[ and the undecodable byte 0x80 as U+FFFD,
  // whose UTF-8 form is EF BF BD. The valid characters before them come through unchanged.
  EXPECT_NE(result.output.find("地図^[[2J\xef\xbf\xbd 行政界 \n"
                               "Quelvane [78行]:エラー[63]"),
            std::string::npos);
  // A raw escape byte in the output would let a folder name clear the user's terminal.
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

using testing::cp932;
using testing::runProgramIn;
using testing::ScratchFolder;

// The order is the order of conversion and sets the layer number. That number picks the pen in
// expectedObjects() and is the last digit of the record codes, so a reordering here must be made
// there too.
const char* const kLayerFiles[] = {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC",
                                   "MIZU/MIZU.ARC", "TATEMONO/TATEMONO.ARC",
                                   "OTHERS/OTHERS.ARC"};

// A folder whose five layers each hold one passing and one failing record.
void writeMapFolder(const ScratchFolder& folder, const std::string& name) {
  // The ninth item is the y origin, -20, and the tenth the x origin, 100. The comma after the
  // tenth is needed: a header with just nine commas is refused with error 5 at step 90.
  const std::string header =
      "09LD0001,x,x,2500,20030331,09,49,1,-20.0,100.0,\r\n";
  // In each file the record L210n has code 8 and is dropped, and L220n has code 2 and is kept. The
  // dropped record comes first and has a coordinate line of its own, so its points must be passed
  // over before the next record is read.
  for (int layer = 0; layer < 5; ++layer)
    folder.write(name + "/" + kLayerFiles[layer],
                 header + "L210" + std::to_string(layer) + ",8,9,1\r\n" +
                     "  7.5,  7.5\r\n" + "L220" + std::to_string(layer) +
                     ",2,S" + std::to_string(layer) + ",2\r\n" +
                     "  1.5,  2.0\r\n  -1.25,  0.25\r\n");
}

// What that folder gives, written out by hand: x = 100 + second item,
// y = -20 + first item, each as a "########.#" field.
std::string expectedObjects() {
  // One pen colour per layer, in the order of kLayerFiles. The pair 1.5, 2.0 becomes x 102.0 and y
  // -18.5. The pair -1.25, 0.25 becomes x 100.25 and y -21.25, which are written as 100.3 and
  // -21.3, so halves round away from zero.
  const char* pens[] = {"0", "12619776", "255", "16711680", "65280"};
  std::string mif;
  for (const char* pen : pens)
    mif +=
        "Pline  2\r\n     102.0     -18.5\r\n     100.3     -21.3\r\n"
        "    Pen (1,2," +
        std::string(pen) + ") \r\n";
  return mif;
}
// One row for each kept record, in layer order. The folder text is joined to the record's third
// item by a slash, as in "map/S0". Pass the text as the list spells it, in code page 932, not the
// name on disk.
std::string expectedRows(const std::string& folderText) {
  std::string mid;
  for (int layer = 0; layer < 5; ++layer)
    mid += "\"" + folderText + "/S" + std::to_string(layer) + "\",\"L220" +
           std::to_string(layer) + "\", 2 \r\n";
  return mid;
}

TEST(EndToEndLayers, SameFolderTwiceGivesTheSameObjectsTwice) {
  ScratchFolder folder;
  writeMapFolder(folder, "map");
  folder.write("folder_name.txt", "map\r\nmap\r\n");
  auto result = runProgramIn(folder, "09\nout\n\n");
  EXPECT_EQ(result.status, 0);
  std::string mif = folder.read("out.mif");
  std::string objects = expectedObjects();
  // The extra byte is the closing 0x1A. Without this check, the offset below could wrap for a
  // short file.
  ASSERT_GE(mif.size(), 2 * objects.size() + 1);
  EXPECT_EQ(mif.substr(mif.size() - 2 * objects.size() - 1),
            objects + objects + "\x1a");
  EXPECT_EQ(folder.read("out.mid"),
            expectedRows("map") + expectedRows("map") + "\x1a");
  // One console line for each folder, to which a layer's name is added as the layer is reached.
  // Two such lines in a row show that a repeated folder is converted again, not skipped.
  std::string line = "map 行政界  道路  内水面  公共建物  その他 \n";
  EXPECT_NE(result.output.find(line + line), std::string::npos);
}

TEST(EndToEndLayers, JapaneseFolderFoundIgnoringCase) {
  ScratchFolder folder;
  // The list names the folder in code page 932 and in other letter case.
  writeMapFolder(folder, "表参道/09LD2345");
  folder.write("folder_name.txt", cp932("表参道\\09ld2345") + "\r\n");
  auto result = runProgramIn(folder, "09\nout\n\n");
  EXPECT_EQ(result.status, 0);
  // The rows keep the spelling of the list, backslash and small letters included, though the files
  // were found under another case on the disk.
  EXPECT_EQ(folder.read("out.mid"),
            expectedRows(cp932("表参道\\09ld2345")) + "\x1a");
}

TEST(EndToEndLayers, MissingRoadFileStopsAtItsOpen) {
  ScratchFolder folder;
  writeMapFolder(folder, "map");
  // The folder and its first layer remain, so the run does real work before it fails. The console
  // then shows two layer names, the second being the one that could not be opened.
  std::filesystem::remove(folder.path() / "map/ROAD/ROADNTWK.ARC");
  folder.write("folder_name.txt", "map\r\n");
  auto result = runProgramIn(folder, "09\nout\n\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(
      result.output.find("map 行政界  道路 \nQuelvane [126行]:エラー[63]"),
      std::string::npos);
  // Layer 1 is complete in both files; each ends with its 0x1A.
  std::string objects = expectedObjects();
  // The search starts at 1 to pass the "Pline" at position 0. It finds the start of the second
  // object, and the text before that is layer 1's object.
  std::string firstObject = objects.substr(0, objects.find("Pline", 1));
  std::string mif = folder.read("out.mif");
  EXPECT_EQ(mif.substr(mif.size() - firstObject.size() - 1),
            firstObject + "\x1a");
  EXPECT_EQ(
      folder.read("out.mid"),
      expectedRows("map").substr(0, expectedRows("map").find("\r\n") + 2) +
          "\x1a");
}

TEST(EndToEndLayers, FolderLineWithTrailingBlanks) {
  ScratchFolder folder;
  writeMapFolder(folder, "map");
  folder.write("folder_name.txt", "map  \r\n");
  auto result = runProgramIn(folder, "09\nout\n\n");
  // Blanks at the end of a list line belong to the folder name, so "map  " is not the folder map.
  // The console shows three blanks before the layer name: two from the list and one separator.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("map   行政界 \nQuelvane [78行]:エラー[63]"),
            std::string::npos);
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

using testing::runProgramIn;
using testing::ScratchFolder;

// One folder whose first layer holds `arc` and whose other four layers hold
// only a header; run with zone 09.  The results are written by hand from the
// rules: x = 100 + second item, y = -20 + first item.
TEST(EndToEndLayers, FirstLayerCases) {
  const std::string header = "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\n";
  // The one point is 0,0, so it lands on the header's origin, x 100 and y -20. Pen colour 0 is
  // that of the first layer.
  const std::string object =
      "Pline  1\r\n     100.0     -20.0\r\n    Pen (1,2,0) \r\n";
  // Each case gives the first layer's text and what must follow from it. Codes 7 and -1 are kept,
  // while 5, 6 and 8 are dropped. The values 32768 and -32769 lie one step outside a signed 16-bit
  // number and give error 6. In the rows a positive number has a blank where the minus would
  // stand, as in " 7" and "-1".
  struct Case {
    const char* name;
    std::string arc;
    int status;
    std::string report;  // empty: none
    std::string objects, rows;
  } cases[] = {
      {"passing and failing codes",
       header + "L2101,7,a,1\r\n0,0\r\nL2102,5,b,1\r\n9,9\r\nL2103,-1,c,1\r\n"
                "0,0\r\nL2104,6,d,1\r\n9,9\r\nL2105,8,e,1\r\n9,9\r\n",
       0, "", object + object,
       "\"m/a\",\"L2101\", 7 \r\n\"m/c\",\"L2103\",-1 \r\n"},
      {"header with 8 commas", "a,b,c,d,e,f,g,h,1\r\n", 1, "[86行]:エラー[5]",
       "", ""},
      {"header with 9 commas", "a,b,c,d,e,f,g,h,1,2\r\n", 1, "[90行]:エラー[5]",
       "", ""},
      {"record without a comma from byte 7", header + "L2101\r\n", 1,
       "[99行]:エラー[5]", "", ""},
      {"record without a second comma", header + "L2101,1,\r\n", 1,
       "[100行]:エラー[5]", "", ""},
      {"code out of range", header + "L2101,32768,a,1\r\n", 1,
       "[99行]:エラー[6]", "", ""},
      {"count out of range", header + "L2101,1,a,-32769\r\n", 1,
       "[101行]:エラー[6]", "", ""},
      // LF-only: one long header line, so no record line is ever found.
      {"LF line ends", "a,b,c,d,e,f,g,h,1,2,x\nL2101,1,a,1\n0,0\n", 0, "", "",
       ""},
      {"end marks", header + "L2101,1,a,1\r\n0,0\x1a", 0, "", object,
       "\"m/a\",\"L2101\", 1 \r\n"},
      {"end mark after the last line", header + "L2101,1,a,1\r\n0,0\r\n\x1a", 0,
       "", object, "\"m/a\",\"L2101\", 1 \r\n"},
  };
  const char* others[] = {"ROAD/ROADNTWK.ARC", "MIZU/MIZU.ARC",
                          "TATEMONO/TATEMONO.ARC", "OTHERS/OTHERS.ARC"};
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "m\r\n");
    folder.write("m/GYOUSEI/GYOUSEI.ARC", c.arc);
    // The other layers must exist or the run would stop at them. With a header and no records they
    // add nothing, so whatever the outputs hold comes from c.arc.
    for (const char* other : others)
      folder.write(std::string("m/") + other, header);
    auto result = runProgramIn(folder, "09\nout\n\n");
    EXPECT_EQ(result.status, c.status) << c.name;
    if (!c.report.empty()) {
      EXPECT_NE(result.output.find("Quelvane " + c.report), std::string::npos)
          << c.name << "\n"
          << result.output;
    }
    std::string mif = folder.read("out.mif");
    size_t data = mif.find("Data\r\n\r\n");
    // Needed before the offset is used: npos + 8 would wrap to 7 and compare the wrong text.
    ASSERT_NE(data, std::string::npos) << c.name;
    // "Data", CR LF, CR LF is 8 bytes, so this compares everything after the header. The failing
    // cases are checked too: a run stopped by a bad record still ends both files with 0x1A.
    EXPECT_EQ(mif.substr(data + 8), c.objects + "\x1a") << c.name;
    EXPECT_EQ(folder.read("out.mid"), c.rows + "\x1a") << c.name;
  }
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

using testing::matchesShape;
using testing::ProgramRun;
using testing::runProgramWith;
using testing::ScratchFolder;

// The line on standard error of an unattended run whose first layer holds
// `arc` (under `arcPath` on the disk): the file as found, the line at which
// the conversion stopped (lines end at CR or CR LF, never at a lone LF),
// or what was being done with the file.  The message text that a library
// installed on this machine may add after ": " is not looked at.
TEST(EndToEndErrorLine, PointsAtTheLineOrSaysWhatWasDone) {
  const std::string header = "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\n";
  struct Case {
    const char* name;
    std::string arc;
    std::string expected;  // the line up to the message text
    std::string arcPath = "m/GYOUSEI/GYOUSEI.ARC";
    std::string list = "m\r\n";
    std::vector<std::string> arguments = {"-z", "09", "-o", "out"};
  } cases[] = {
      {"header with 8 commas", "a,b,c,d,e,f,g,h,1\r\n",
       "quelvane: error 5 at step 86: m\\GYOUSEI\\GYOUSEI.ARC:1"},
      {"record line without a comma after skipped lines",
       header + "\r\nl2101,1,a,1\r\nL2101\r\n",
       "quelvane: error 5 at step 99: m\\GYOUSEI\\GYOUSEI.ARC:4"},
      {"an LF alone ends no line", header + "one\ntwo\r\nL2101\r\n",
       "quelvane: error 5 at step 99: m\\GYOUSEI\\GYOUSEI.ARC:3"},
      {"a bad item in the fourth line",
       header + "L2101,1,a,2\r\n0,0\r\nx,1\r\n",
       "quelvane: error 58 at step 109: m\\GYOUSEI\\GYOUSEI.ARC:4"},
      {"CR line ends and an item missing at its line's start",
       "a,b,c,d,e,f,g,h,1,2,x\rL2101,1,a,1\r0,0\rL2102,1,b,1\r,5\r",
       "quelvane: error 58 at step 109: m\\GYOUSEI\\GYOUSEI.ARC:5"},
      {"pairs running past the end", header + "L2101,1,a,3\r\n1,2\r\n3,4\r\n",
       "quelvane: error 54 at step 109: m\\GYOUSEI\\GYOUSEI.ARC:4"},
      {"a line too long",
       header + "L2101,1,a,1\r\n0,0\r\nL" + std::string(33000, 'x') + "\r\n",
       "quelvane: error 15 at step 93: m\\GYOUSEI\\GYOUSEI.ARC:4"},
      {"a count out of range", header + "L2101,1,a,-32769\r\n0,0\r\n",
       "quelvane: error 6 at step 101: m\\GYOUSEI\\GYOUSEI.ARC:2"},
      {"the name as found under another case", header + "\r\nL2101\r\n",
       "quelvane: error 5 at step 99: M\\gyousei\\Gyousei.arc:3",
       "M/gyousei/Gyousei.arc"},
      {"a missing arc file", "",
       "quelvane: error 63 at step 78: reading m\\GYOUSEI\\GYOUSEI.ARC",
       "m/OTHER"},
      {"a missing folder list", "",
       "quelvane: error 63 at step 11: reading folder_name.txt", "m/OTHER", ""},
      {"an output in a missing folder",
       header,
       "quelvane: error 63 at step 12: creating nowhere/x.mif",
       "m/GYOUSEI/GYOUSEI.ARC",
       "m\r\n",
       {"-z", "09", "-o", "nowhere/x"}},
      {"an output that exists",
       header,
       "quelvane: error 64 at step 12: creating folder_name.txt.mif",
       "m/GYOUSEI/GYOUSEI.ARC",
       "m\r\n",
       {"-z", "09", "-o", "folder_name.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    // An empty list here means no folder_name.txt at all, which is how the missing list is set up.
    if (!c.list.empty()) folder.write("folder_name.txt", c.list);
    // The comparison needs a std::string on one side, since two char pointers would be compared by
    // address. The file is named folder_name.txt.mif because the ending is added to the given name
    // and does not replace .txt.
    if (c.name == std::string("an output that exists"))
      folder.write("folder_name.txt.mif", "mine");
    folder.write(c.arcPath, c.arc);
    auto result =
        runProgramWith(folder, ProgramRun{"", c.arguments, "C.UTF-8", {}, {}});
    EXPECT_EQ(result.status, 1);
    // rfind with position 0 tests whether the text starts with the expected part. The test stops
    // here on a mismatch, because the rest is cut off by length just below.
    ASSERT_EQ(result.errors.rfind(c.expected, 0), 0u) << result.errors;
    const std::string rest = result.errors.substr(c.expected.size());
    EXPECT_TRUE(rest == "\n" || rest.rfind(": ", 0) == 0) << result.errors;
    // An unattended report asks no one to press a key.
    EXPECT_EQ(result.output.find("任意のキーを押してください"),
              std::string::npos);
    // The check meets the error in a line where the conversion does: an
    // expected "quelvane: error N at step S: FILE:LINE" is the check's
    // "FILE:LINE: error N at step S".
    const std::string lead = "quelvane: error ";
    const size_t stepAt = c.expected.find(" at step ");
    // The search starts after the 16 characters of lead, so it passes the colon after "quelvane"
    // and finds the one after the step number.
    const size_t pointAt = c.expected.find(": ", lead.size());
    const size_t lineAt = c.expected.rfind(':');
    // When the line has no line number, as in "reading folder_name.txt", the last colon is the one
    // at pointAt and the case is left out. Otherwise the text from the last colon must be a colon
    // and a number.
    if (lineAt > pointAt + 1 && matchesShape(c.expected.substr(lineAt), ":#")) {
      // A second folder, so the check sees the list and the layer file without the outputs that
      // the conversion may have left.
      ScratchFolder checked;
      checked.write("folder_name.txt", c.list);
      checked.write(c.arcPath, c.arc);
      auto check = runProgramWith(
          checked, ProgramRun{"", {"--check"}, "C.UTF-8", {}, {}});
      EXPECT_EQ(check.status, 1);
      // Puts the same parts in the check's order; 9 is the length of " at step ". For the first
      // case this gives "m\GYOUSEI\GYOUSEI.ARC:1: error 5 at step 86".
      const std::string line =
          c.expected.substr(pointAt + 2) + ": error " +
          c.expected.substr(lead.size(), stepAt - lead.size()) + " at step " +
          c.expected.substr(stepAt + 9, pointAt - stepAt - 9);
      // Compares just the start, since the check goes on after a problem and also lists the four
      // layers this folder lacks.
      EXPECT_EQ(check.output.rfind(line, 0), 0u) << check.output;
    }
  }
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

using testing::matchesShape;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::runProgramWith;
using testing::ScratchFolder;
using testing::utf8Of;

const char* const kLayerPaths[] = {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC",
                                   "MIZU/MIZU.ARC", "TATEMONO/TATEMONO.ARC",
                                   "OTHERS/OTHERS.ARC"};
// Must stay above kGoodArc, which is built from it when the program starts; strings in one source
// file are initialised in the order they are written.
const std::string kArcHeader = "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\n";
// One record of two points.
const std::string kGoodArc = kArcHeader + "L2101,1,a,2\r\n1,2\r\n3,4\r\n";

// Each layer gets the same text, so a good folder counts as 5 files, 5 records and 10 points. The
// totals expected in the check, summary and progress tests rest on these numbers.
void writeGoodFolder(const ScratchFolder& folder, const std::string& name) {
  for (const char* layer : kLayerPaths)
    folder.write(name + "/" + layer, kGoodArc);
}

std::vector<std::string> entriesOf(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder.path()))
    names.push_back(entry.path().string());
  // A directory iterator gives its entries in no fixed order, so two lists of the same folder are
  // comparable only once sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// A run with the message library of the build named by the per-machine
// settings of `settings`, so that the texts are known.
ProgramResult runWithMessages(const ScratchFolder& folder,
                              const ScratchFolder& settings,
                              std::vector<std::string> arguments) {
  settings.write("quelvane/settings.ini",
                 std::string("[MessageLibrary]\nFolder=") +
                     QUELVANE_MESSAGE_LIBRARY_DIR + "\n");
  // The settings lie under the folder named by XDG_CONFIG_DIRS. XDG_CONFIG_HOME points to a
  // subfolder that is not created here, so the settings of whoever runs the tests have no effect.
  const std::string root = settings.path().string();
  return runProgramWith(folder, ProgramRun{"",
                                           std::move(arguments),
                                           "C.UTF-8",
                                           {},
                                           {"XDG_CONFIG_HOME=" + root + "/user",
                                            "XDG_CONFIG_DIRS=" + root}});
}

std::string messageOf(int number) {
  // The result is dereferenced without a test, so the number must be one the library has a text
  // for.
  return utf8Of(*messageTextIn(QUELVANE_MESSAGE_LIBRARY_DIR, number));
}

// Every problem a conversion would stop at, each with its file, line,
// error, step and text; nothing written; status 1.
TEST(EndToEndCheck, ListsEveryProblemAndWritesNothing) {
  ScratchFolder folder, settings;
  writeGoodFolder(folder, "good");
  writeGoodFolder(folder, "part");
  std::filesystem::remove(folder.path() / "part/ROAD/ROADNTWK.ARC");
  writeGoodFolder(folder, "bad");
  // Nine commas make the header itself bad, so this file counts as opened but adds no records.
  folder.write("bad/GYOUSEI/GYOUSEI.ARC", "a,b,c,d,e,f,g,h,1,2\r\n");
  folder.write("bad/MIZU/MIZU.ARC", kGoodArc + "L2102,1,b,1\r\n\r\nx,1\r\n");
  // A missing folder is one problem, not five, and still counts among the 4 folders. Its files are
  // not counted as opened.
  folder.write("folder_name.txt", "good\r\nnothere\r\npart\r\nbad\r\n");
  const std::vector<std::string> before = entriesOf(folder);

  auto result = runWithMessages(folder, settings, {"--check", "-z", "09"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "nothere: no such folder (error 63 at step 78)\n"
            "part\\ROAD\\ROADNTWK.ARC: no such file (error 63 at step 126)\n"
            "bad\\GYOUSEI\\GYOUSEI.ARC:1: error 5 at step 90: " +
                messageOf(5) +
                "\n"
                // The empty line is an empty item.
                "bad\\MIZU\\MIZU.ARC:6: error 58 at step 205: " +
                messageOf(58) +
                "\n"
                // 5 + 4 + 5 files opened; good 5, part 4 and bad 0 + 1 +
                // 2 + 1 + 1 records; two points each but the last.
                "quelvane: checked 4 folders, 14 arc files, 14 records; 26 "
                "points would be written; 4 problems\n");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(entriesOf(folder), before);

  // The conversion stops at the first of them.
  auto converted = runWithMessages(folder, settings, {"-z", "09", "-o", "o"});
  EXPECT_EQ(converted.status, 1);
  // The conversion names the first file it could not read, where the check names the folder.
  EXPECT_EQ(converted.errors.rfind(
                "quelvane: error 63 at step 78: reading nothere\\GYOUSEI", 0),
            0u)
      << converted.errors;
}

TEST(EndToEndCheck, CleanFoldersAndAMissingList) {
  {
    ScratchFolder folder;
    writeGoodFolder(folder, "good");
    // A folder listed twice is checked and counted twice. The 0x1A ends the list and is not taken
    // for a third folder name.
    folder.write("folder_name.txt", "good\r\ngood\r\n\x1a");
    auto result =
        runProgramWith(folder, ProgramRun{"", {"--check"}, "C.UTF-8", {}, {}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              "quelvane: checked 2 folders, 10 arc files, 10 records; 20 "
              "points would be written; 0 problems\n");
  }
  {
    ScratchFolder folder;
    auto result =
        runProgramWith(folder, ProgramRun{"", {"--check"}, "C.UTF-8", {}, {}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "folder_name.txt: no such file (error 63 at step 11)\n"
              "quelvane: checked 0 folders, 0 arc files, 0 records; 0 points "
              "would be written; 1 problem\n");
    // Even a failed check creates nothing, neither outputs nor the list.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
  {
    ScratchFolder folder;  // the zone is checked as for a conversion
    folder.write("folder_name.txt", "");
    auto result = runProgramWith(
        folder, ProgramRun{"", {"--check", "-z", "9"}, "C.UTF-8", {}, {}});
    EXPECT_EQ(result.status, 2);
  }
}

// --overwrite replaces a regular file of exactly the name and nothing else;
// without it, an existing file always stops the run with 64.
TEST(EndToEndOverwrite, OnlyARegularFileOfExactlyTheName) {
  // setUp runs after the good folder and the list are written and before the program starts.
  // verify then looks at what the run left on the disk.
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> setUp;
    std::vector<std::string> arguments;
    int status;
    const char* report;  // the console's report, or empty
    std::function<void(const ScratchFolder&)> verify;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"regular files replaced",
       [](const ScratchFolder& f) {
         f.write("out.mif", "old mif");
         f.write("out.mid", "old mid");
       },
       {"-z", "09", "-o", "out", "--overwrite"},
       0,
       "",
       [](const ScratchFolder& f) {
         EXPECT_EQ(f.read("out.mif").rfind("Version 300\r\n", 0), 0u);
         // The first row is 22 bytes with its CR LF. Comparing 24 also takes in the start of the
         // second row, so the new rows stand from the very first byte.
         EXPECT_EQ(f.read("out.mid").substr(0, 24),
                   "\"good/a\",\"L2101\", 1 \r\n\"g");
       }},
      {"no option, no replacing",
       [](const ScratchFolder& f) { f.write("out.mif", "old mif"); },
       {"-z", "09", "-o", "out"},
       1,
       "Quelvane [12行]:エラー[64]",
       [](const ScratchFolder& f) { EXPECT_EQ(f.read("out.mif"), "old mif"); }},
      {"a link is never followed or removed",
       [](const ScratchFolder& f) {
         f.write("target", "theirs");
         fs::create_symlink(f.path() / "target", f.path() / "out.mif");
       },
       {"-z", "09", "-o", "out", "--overwrite"},
       1,
       "Quelvane [12行]:エラー[64]",
       [](const ScratchFolder& f) {
         EXPECT_TRUE(fs::is_symlink(f.path() / "out.mif"));
         EXPECT_EQ(f.read("target"), "theirs");
       }},
      {"a folder stays",
       [](const ScratchFolder& f) { f.write("out.mif/inside", "kept"); },
       {"-z", "09", "-o", "out", "--overwrite"},
       1,
       "Quelvane [12行]:エラー[64]",
       [](const ScratchFolder& f) {
         EXPECT_EQ(f.read("out.mif/inside"), "kept");
       }},
      {"a name that matches only ignoring case stays",
       [](const ScratchFolder& f) { f.write("OUT.mif", "other case"); },
       {"-z", "09", "-o", "out", "--overwrite"},
       1,
       "Quelvane [12行]:エラー[64]",
       [](const ScratchFolder& f) {
         EXPECT_EQ(f.read("OUT.mif"), "other case");
         EXPECT_FALSE(f.exists("out.mif"));
       }},
      {"a .mid that is a link: the old .mif stays too",
       [](const ScratchFolder& f) {
         // The .mif is a regular file that may be replaced, but the link at .mid stops the run
         // later, at step 70. The old .mif must still have its content then, so the two outputs
         // are replaced together or not at all.
         f.write("out.mif", "old mif");
         f.write("target", "theirs");
         fs::create_symlink(f.path() / "target", f.path() / "out.mid");
       },
       {"-z", "09", "-o", "out", "--overwrite"},
       1,
       "Quelvane [70行]:エラー[64]",
       [](const ScratchFolder& f) {
         EXPECT_TRUE(fs::is_symlink(f.path() / "out.mid"));
         EXPECT_EQ(f.read("target"), "theirs");
         EXPECT_EQ(f.read("out.mif"), "old mif");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    writeGoodFolder(folder, "good");
    folder.write("folder_name.txt", "good\r\n");
    c.setUp(folder);
    auto result =
        runProgramWith(folder, ProgramRun{"", c.arguments, "C.UTF-8", {}, {}});
    EXPECT_EQ(result.status, c.status);
    if (*c.report != '\0') {
      EXPECT_NE(result.output.find(c.report), std::string::npos)
          << result.output;
    }
    c.verify(folder);
  }
}

// -v: one summary on standard error, after everything else.
TEST(EndToEndVerbose, SummaryOfTheRun) {
  ScratchFolder folder;
  writeGoodFolder(folder, "good");
  folder.write("folder_name.txt", "good\r\ngood\r\n");
  auto result = runProgramWith(
      folder,
      ProgramRun{"", {"-z", "14", "-o", "out", "-v"}, "C.UTF-8", {}, {}});
  EXPECT_EQ(result.status, 0);
  // The byte counts come from the finished files, so the summary must include the closing 0x1A of
  // each.
  const std::string expected =
      "quelvane: 2 folders, 10 objects, 20 points; out.mif " +
      std::to_string(folder.read("out.mif").size()) + " bytes, out.mid " +
      std::to_string(folder.read("out.mid").size()) + " bytes; ";
  ASSERT_EQ(result.errors.rfind(expected, 0), 0u) << result.errors;
  // The elapsed time differs from run to run, so it is matched by shape. The code is 30160 plus
  // the zone: 14 gives EPSG:30174, zone XIV.
  EXPECT_TRUE(matchesShape(result.errors.substr(expected.size()),
                           "#.# s; EPSG:30174 (Tokyo / Japan Plane "
                           "Rectangular CS XIV)\n"))
      << result.errors;

  // After an error, the same summary follows the error's line.
  ScratchFolder failing;
  failing.write("folder_name.txt", "none\r\n");
  result = runProgramWith(
      failing,
      ProgramRun{"", {"-z", "09", "-o", "out", "-v"}, "C.UTF-8", {}, {}});
  EXPECT_EQ(result.status, 1);
  // The line end in front shows that another line, the error's, came first. The .mid holds just
  // its 0x1A, hence "1 byte" in the singular.
  EXPECT_NE(result.errors.find("\nquelvane: 0 folders, 0 objects, 0 points; "
                               "out.mif " +
                               std::to_string(failing.read("out.mif").size()) +
                               " bytes, out.mid 1 byte; "),
            std::string::npos)
      << result.errors;
}

// --progress with standard error no terminal: one line per folder done;
// the console's text is the same as without it.
TEST(EndToEndProgress, LinePerFolderWhenNoTerminal) {
  ScratchFolder folder;
  writeGoodFolder(folder, "good");
  folder.write("folder_name.txt", "good\r\ngood\r\ngood\r\n");
  auto plain = runProgramWith(
      folder, ProgramRun{"", {"-z", "09", "-o", "a"}, "C.UTF-8", {}, {}});
  // Another output name, because without --overwrite the files of the first run would stop this
  // one.
  auto result = runProgramWith(
      folder,
      ProgramRun{"", {"-z", "09", "-o", "b", "--progress"}, "C.UTF-8", {}, {}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(plain.errors, "");
  std::string consoleText = plain.output;
  // The echoed name is the one expected difference between the two outputs. The loop ends because
  // each replacement removes a match and makes no new one.
  for (size_t at; (at = consoleText.find("? a\n")) != std::string::npos;)
    consoleText.replace(at, 4, "? b\n");
  EXPECT_EQ(result.output, consoleText);
  // The points add up over the folders, 10 for each. The rates and remaining times depend on the
  // machine and are matched by shape, but after the last folder the time left must be 0.
  EXPECT_TRUE(matchesShape(
      result.errors,
      "quelvane: 1 of 3 folders, 10 points, # points/s, # s left\n"
      "quelvane: 2 of 3 folders, 20 points, # points/s, # s left\n"
      "quelvane: 3 of 3 folders, 30 points, # points/s, 0 s left\n"))
      << result.errors;
}

}  // namespace
}  // namespace quelvane
