// The command line's texts in Japanese under a Japanese locale, from the
// catalogue found beside the program, and in English otherwise.  The
// program is run as an install moved elsewhere: a copy in DIR/bin with the
// catalogue in DIR/share/locale.  The locale is made for the test with
// localedef (LOCPATH names its folder); where it cannot be made, the test
// is skipped with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

namespace fs = std::filesystem;
using testing::cp932;
using testing::ProgramRun;
using testing::runProgramWith;
using testing::ScratchFolder;

constexpr char kJapaneseUsage[] =
    "使い方: quelvane [-C フォルダ] [-z 座標系] [-o 名前] [--buffered "
    "[-j N]]\n"
    "                [--overwrite] [-v] [--progress]\n"
    "        quelvane --check [-C フォルダ] [-z 座標系]\n";
constexpr char kEnglishUsage[] =
    "usage: quelvane [-C DIR] [-z ZONE] [-o NAME] [--buffered [-j N]]\n"
    "                [--overwrite] [-v] [--progress]\n"
    "       quelvane --check [-C DIR] [-z ZONE]\n";

class Translation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new ScratchFolder;
    const fs::path root = shared_->path();
    const std::string made = "localedef -i ja_JP -f UTF-8 " +
                             (root / "locales/ja_JP.UTF-8").string() +
                             " >/dev/null 2>&1";
    fs::create_directories(root / "locales");
    localeMade_ = std::system(made.c_str()) == 0;
    // A moved install: the program and, beside it, its catalogue.
    fs::create_directories(root / "install/bin");
    fs::create_directories(root / "install/share/locale/ja/LC_MESSAGES");
    fs::copy_file(QUELVANE_BINARY, root / "install/bin/quelvane");
    fs::copy_file(QUELVANE_CATALOGUE,
                  root / "install/share/locale/ja/LC_MESSAGES/quelvane.mo");
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    if (!localeMade_)
      GTEST_SKIP() << "localedef could not make the locale ja_JP.UTF-8 "
                      "(the locales package brings its sources)";
  }

  // Runs the moved program with `locale` as LANG and `environment` added.
  static testing::ProgramResult run(const ScratchFolder& folder,
                                    std::vector<std::string> arguments,
                                    const std::string& locale,
                                    std::vector<std::string> environment = {},
                                    const std::string& input = "") {
    environment.push_back("LOCPATH=" + (shared_->path() / "locales").string());
    ProgramRun run{input, std::move(arguments), locale, {}, environment};
    run.binary = (shared_->path() / "install/bin/quelvane").string();
    return runProgramWith(folder, run);
  }
  static fs::path catalogueFolder() {
    return shared_->path() / "install/share/locale/ja/LC_MESSAGES";
  }

  static ScratchFolder* shared_;
  static bool localeMade_;
};
ScratchFolder* Translation::shared_ = nullptr;
bool Translation::localeMade_ = false;

// Usage errors: the words Japanese, the values as given.
TEST_F(Translation, UsageErrorsAreJapaneseUnderAJapaneseLocale) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-x"}, "quelvane: 知らないオプションです: -x\n"},
      {{"extra"}, "quelvane: 余分な引数です: extra\n"},
      {{"-z"}, "quelvane: オプション -z には値が要ります\n"},
      {{"-z", "9"}, "quelvane: -z 9: 座標系は 01 から 19 のどれかです\n"},
      {{"-o", "   "}, "quelvane: -o: 名前が空です\n"},
      {{"--buffered=yes"},
       "quelvane: オプション --buffered は値を取りません\n"},
      {{"--overwrite"},
       "quelvane: --overwrite: 置き換えるのは -o で与えた名前だけです\n"},
      {{"-z", "09", "-o", "maps/"},
       "quelvane: -o maps/: 最後の / か \\ の後にファイル名がありません\n"},
      {{"-z", "09", "-o", "café"},
       "quelvane: -o café: コードページ 932 にない文字があります\n"},
      {{"-C", "no-such-folder"},
       "quelvane: -C: フォルダ no-such-folder に入れません: No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    auto result = run(folder, c.arguments, "ja_JP.UTF-8");
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.errors, c.message + kJapaneseUsage);
  }
}

// The locale that decides: LC_ALL over LC_MESSAGES over LANG; a locale
// that is not Japanese, or not installed, keeps the English texts even
// with the catalogue beside the program.
TEST_F(Translation, TheMessageLocaleChoosesTheLanguage) {
  struct Case {
    std::string lang;
    std::vector<std::string> environment;
    bool japanese;
  } cases[] = {
      {"ja_JP.UTF-8", {}, true},
      {"C.UTF-8", {"LC_MESSAGES=ja_JP.UTF-8"}, true},
      {"C.UTF-8", {"LC_ALL=ja_JP.UTF-8"}, true},
      {"ja_JP.UTF-8", {"LC_ALL=C"}, false},
      {"ja_JP.UTF-8", {"LC_MESSAGES=C.UTF-8"}, false},
      {"C.UTF-8", {}, false},
      {"ja_JP.EUC-JP", {}, false},  // not made: no such locale here
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    auto result = run(folder, {"-x"}, c.lang, c.environment);
    const std::string expected =
        c.japanese
            ? std::string("quelvane: 知らないオプションです: -x\n") +
                  kJapaneseUsage
            : std::string("quelvane: unknown option -x\n") + kEnglishUsage;
    EXPECT_EQ(result.errors, expected) << c.lang;
  }
}

TEST_F(Translation, HelpAndTheStandardErrorLineAreJapanese) {
  ScratchFolder folder;
  auto help = run(folder, {"--help"}, "ja_JP.UTF-8");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind(kJapaneseUsage, 0), 0u) << help.output;
  EXPECT_NE(help.output.find("終了ステータス: 0 完了"), std::string::npos);

  folder.write("folder_name.txt", cp932("地図") + "\r\n");
  auto failed = run(folder, {"-z", "09", "-o", "out"}, "ja_JP.UTF-8");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.errors.rfind("quelvane: ステップ 78 でエラー 63: "
                                "地図\\GYOUSEI\\GYOUSEI.ARC を読み込み中",
                                0),
            0u)
      << failed.errors;
  // The console's own text is the same in every locale.
  EXPECT_NE(failed.output.find("Quelvane [78行]:エラー[63]"),
            std::string::npos);

  ScratchFolder empty;
  empty.write("folder_name.txt", "");
  auto zone = run(empty, {}, "ja_JP.UTF-8", {}, "9\nout\n\n");
  EXPECT_EQ(zone.status, 2);
  EXPECT_EQ(zone.errors,
            "quelvane: 座標系が 01 から 19 のどれでもありません\n");
}

// The summary of -v, the listing of --check and the progress line: each
// count in the catalogue's form for it (Japanese has one form for every
// count); the Windows program keeps them English.
TEST_F(Translation, SummaryListingAndProgressAreJapanese) {
  ScratchFolder folder;
  const std::string arc =
      "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\nL2101,1,a,2\r\n1,2\r\n3,4\r\n";
  for (const char* layer :
       {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC", "MIZU/MIZU.ARC",
        "TATEMONO/TATEMONO.ARC", "OTHERS/OTHERS.ARC"})
    folder.write(std::string("m/") + layer, arc);
  folder.write("folder_name.txt", "m\r\nm\r\n");
  auto verbose = run(folder, {"-z", "09", "-o", "out", "-v"}, "ja_JP.UTF-8");
  EXPECT_EQ(verbose.status, 0);
  const std::string mif = std::to_string(folder.read("out.mif").size());
  const std::string mid = std::to_string(folder.read("out.mid").size());
  EXPECT_TRUE(testing::matchesShape(
      verbose.errors,
      "quelvane: 2 フォルダ, 10 オブジェクト, 20 点; out.mif " + mif +
          " バイト, out.mid " + mid +
          " バイト; #.# 秒; EPSG:30169 (Tokyo / Japan Plane Rectangular CS "
          "IX)\n"))
      << verbose.errors;

  auto progress =
      run(folder, {"-z", "09", "-o", "p", "--progress"}, "ja_JP.UTF-8");
  EXPECT_EQ(progress.status, 0);
  EXPECT_TRUE(testing::matchesShape(
      progress.errors,
      "quelvane: 1/2 フォルダ, 10 点, 毎秒 # 点, 残り # 秒\n"
      "quelvane: 2/2 フォルダ, 20 点, 毎秒 # 点, 残り 0 秒\n"))
      << progress.errors;

  folder.write("folder_name.txt", "m\r\nnothere\r\n");
  auto check = run(folder, {"--check"}, "ja_JP.UTF-8");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output,
            "nothere: そのようなフォルダはありません（ステップ 78 でエラー "
            "63）\n"
            "quelvane: 2 フォルダ、5 アークファイル、5 "
            "レコードを調べました。書かれるのは 10 点、問題 1 件\n");
  auto english = run(folder, {"--check"}, "C.UTF-8");
  EXPECT_EQ(english.output,
            "nothere: no such folder (error 63 at step 78)\n"
            "quelvane: checked 2 folders, 5 arc files, 5 records; 10 points "
            "would be written; 1 problem\n");
}

// A catalogue that holds an escape sequence, or loses a value's place,
// sends no escape byte to standard error and writes what it has.
TEST_F(Translation, AHostileCatalogueSendsNoEscapes) {
  ScratchFolder work;
  work.write(
      "hostile.po",
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "msgid \"unknown option {1}\"\nmsgstr \"\\033[2J\\033]0;x\\007"
      "おかしい\"\n");
  const fs::path mo = catalogueFolder() / "quelvane.mo";
  const fs::path kept = work.path() / "kept.mo";
  fs::copy_file(mo, kept);
  const std::string build =
      "msgfmt -o " + mo.string() + " " + (work.path() / "hostile.po").string();
  ASSERT_EQ(std::system(build.c_str()), 0);
  auto result = run(work, {"-q"}, "ja_JP.UTF-8");
  fs::copy_file(kept, mo, fs::copy_options::overwrite_existing);
  EXPECT_EQ(result.errors.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.errors.find('\a'), std::string::npos);
  // What the catalogue lacks (the usage line) stays English.
  EXPECT_EQ(result.errors,
            std::string("quelvane: [2J]0;xおかしい\n") + kEnglishUsage);
}

}  // namespace
}  // namespace quelvane
