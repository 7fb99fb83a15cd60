// The built program, run as a user would run it from a script.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::runProgramIn;
using testing::ScratchFolder;

const char kBannerUtf8[] =
    "ダウンロードデータ変換専用\n"
    "国土地理院数値地図２５００　変換(ラインデータのみ)\n";
const char kZonePromptUtf8[] = "日本直角座標系№　（01,02,……,19の内１個入力）? ";
const char kNamePromptUtf8[] = "出力ファイル名? ";
const char kEndPromptUtf8[] = "終了　(Push Enter key) ? ";

std::string headerTail() {
  return "\r\nColumns 3\r\n  id Char(20)\r\n" +
         cp932("  図式分類 Char(20)\r\n  線種 Smallint\r\n") + "Data\r\n\r\n";
}

TEST(EndToEnd, ScriptedAnswersAndConsoleText) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  auto result = runProgramIn(folder, " 09 \n\"out\"\n\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, std::string(kBannerUtf8) + kZonePromptUtf8 +
                               " 09 \n" + kNamePromptUtf8 + "\"out\"\n" +
                               kEndPromptUtf8 + "\n");
  EXPECT_EQ(folder.read("out.mid"), "\x1a");
  EXPECT_EQ(folder.read("out.mif").substr(0, 11), "Version 300");
}

TEST(EndToEnd, EveryZoneWritesItsHeader) {
  const char* longitudes[] = {
      "129.5",  "131",        "132.166666", "133.5",      "134.333333",
      "136",    "137.166666", "138.5",      "139.833333", "140.833333",
      "140.25", "142.25",     "144.25",     "142",        "127.5",
      "124",    "131",        "136",        "154"};
  for (int zone = 1; zone <= 19; ++zone) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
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
    ASSERT_GT(mif.size(), tail.size());
    EXPECT_EQ(mif.substr(mif.size() - tail.size()), tail) << code;
    // Ten lines, and so ten CR LF pairs.
    size_t lineEnds = 0;
    for (size_t at = mif.find("\r\n"); at != std::string::npos;
         at = mif.find("\r\n", at + 2))
      ++lineEnds;
    EXPECT_EQ(lineEnds, 10u) << code;
    EXPECT_EQ(folder.read("z.mid"), "\x1a") << code;
  }
}

TEST(EndToEnd, ZoneNotInTableLeavesNoFile) {
  for (const std::string& zone :
       std::vector<std::string>{"9", "001", "20", "", "０９"}) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "A\r\n");
    auto result = runProgramIn(folder, zone + "\nout\n\n");
    EXPECT_EQ(result.status, 2) << zone;
    EXPECT_FALSE(folder.exists("out.mif")) << zone;
    EXPECT_FALSE(folder.exists("out.mid")) << zone;
    std::string message =
        "座標系番号が正しくありません（01 から 19 の 2 "
        "桁で入力してください）\n";
    ASSERT_GE(result.output.size(), message.size());
    EXPECT_EQ(result.output.substr(result.output.size() - message.size()),
              message)
        << zone;
  }
}

TEST(EndToEnd, OpenFailures) {
  {
    ScratchFolder folder;
    auto result = runProgramIn(folder, "09\nout\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\nQuelvane [11行]:エラー[63]\n"
                                 "任意のキーを押してください\n"),
              std::string::npos);
    EXPECT_FALSE(folder.exists("out.mif"));
  }
  {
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
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    folder.write("out.mid", "mine");
    auto result = runProgramIn(folder, "09\nout\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Quelvane [70行]:エラー[64]"),
              std::string::npos);
    EXPECT_EQ(folder.read("out.mid"), "mine");
    std::string mif = folder.read("out.mif");
    EXPECT_EQ(mif.substr(mif.size() - headerTail().size() - 1),
              headerTail() + "\x1a");
  }
}

TEST(EndToEnd, DriveLetterMustBeQuotedAndNamesNoDrive) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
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
  EXPECT_EQ(runProgramIn(before, "09\n").status, 130);
  auto entries = std::filesystem::directory_iterator(before.path());
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);

  ScratchFolder atEnd;
  atEnd.write("folder_name.txt", "");
  auto result = runProgramIn(atEnd, "09\nout");  // no final line end
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(atEnd.read("out.mid"), "\x1a");
}

TEST(EndToEnd, FolderTextIsShownSafely) {
  ScratchFolder folder;
  // An escape sequence and a byte that is not code page 932 in a folder line.
  folder.write("folder_name.txt", cp932("地図") + "\x1b[2J\x80\r\n");
  auto result = runProgramIn(folder, "09\nout\n\n");
  EXPECT_EQ(result.status, 1);  // there is no such folder
  EXPECT_NE(result.output.find("地図^[[2J\xef\xbf\xbd 行政界 \n"
                               "Quelvane [78行]:エラー[63]"),
            std::string::npos);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace quelvane
