// The program in a terminal, as a user meets it: typing and editing at the
// prompts, the break, the window closed, keys typed ahead, and the
// terminal given back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "terminal_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::ScratchFolder;
using testing::TerminalSession;

constexpr std::string_view kZonePrompt =
    "日本直角座標系№　（01,02,……,19の内１個入力）? ";
constexpr std::string_view kNamePrompt = "出力ファイル名? ";
constexpr std::string_view kEndPrompt = "終了　(Push Enter key) ? ";
constexpr std::string_view kPressAnyKey = "任意のキーを押してください";

constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEnd = "\x1bOF";
constexpr std::string_view kDelete = "\x1b[3~";
constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kBackspace = "\x7f";

// Waits for the zone prompt and answers "09", then for the name prompt and
// types `name`, its Enter included; false when a prompt does not come.
bool answerPrompts(TerminalSession& terminal, std::string_view name) {
  if (!terminal.waitFor(kZonePrompt)) return false;
  terminal.type("09\r");
  if (!terminal.waitFor(kNamePrompt)) return false;
  terminal.type(name);
  return true;
}

// A folder list of one map folder whose five layers hold `records` records
// of 50 points each: enough to be converting for a while.
void writeLargeData(const ScratchFolder& folder, int records) {
  std::string arc = "09LD0001,a,b,2500,20030331,09,49,1,-36000.0,-12000.0,\r\n";
  for (int r = 0; r < records; ++r) {
    arc += "L2101,1," + std::to_string(r) + ",50\r\n";
    for (int p = 0; p < 50; ++p)
      arc += "  " + std::to_string(100 + p) + ".5,  " +
             std::to_string(200 + r % 900) + ".25\r\n";
  }
  for (const char* layer :
       {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC", "MIZU/MIZU.ARC",
        "TATEMONO/TATEMONO.ARC", "OTHERS/OTHERS.ARC"})
    folder.write(std::string("A/") + layer, arc);
  folder.write("folder_name.txt", "A\r\n");
}

TEST(Terminal, EditingKeysMakeTheAnswer) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  TerminalSession terminal(folder);
  ASSERT_TRUE(terminal.waitFor(kZonePrompt));
  terminal.type("0");
  terminal.type("9\r");
  ASSERT_TRUE(terminal.waitFor(kNamePrompt));
  // "abd", Left, "c" -> "abcd"; Home, "x" -> "xabcd"; End, Backspace ->
  // "xabc"; Home, Delete -> "abc"; Insert (replacing), "Z" -> "Zbc";
  // Insert again, End, "é" (not in code page 932: a beep, nothing), "a
  // kana" -> "Zbcの"; Left over the two-byte character, Ctrl+E -> "Zbc".
  for (std::string_view key :
       {std::string_view("abd"), kLeft, std::string_view("c"), kHome,
        std::string_view("x"), kEnd, kBackspace, kHome, kDelete, kInsert,
        std::string_view("Z"), kInsert, kEnd, std::string_view("é"),
        std::string_view("の"), kLeft, std::string_view("\x05"),
        std::string_view("\r")})
    terminal.type(key);
  ASSERT_TRUE(terminal.waitFor(kEndPrompt));
  terminal.type("\r");
  EXPECT_EQ(terminal.finish(), 0) << terminal.shown();
  EXPECT_TRUE(folder.exists("Zbc.mif"));
  EXPECT_TRUE(folder.exists("Zbc.mid"));
  EXPECT_NE(terminal.shown().find('\a'), std::string::npos);  // the é
  // No escape sequence of a key ever ends up in the answer, and the
  // terminal gets its settings and its title back.
  EXPECT_TRUE(terminal.settingsGivenBack());
  EXPECT_NE(terminal.shown().find("\x1b[22;0t"), std::string::npos);
  EXPECT_NE(terminal.shown().find("\x1b[23;0t"), std::string::npos);
}

TEST(Terminal, LineLimitRefusesWithABeep) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  TerminalSession terminal(folder);
  ASSERT_TRUE(terminal.waitFor(kZonePrompt));
  // 253 bytes, then a two-byte character (bytes 254 and 255), then a
  // second one that would need bytes 256 and 257: refused whole; then one
  // byte more: refused too.
  terminal.type(std::string(253, '1'));
  terminal.type("の");
  terminal.type("の");
  terminal.type("2");
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor(kNamePrompt));
  terminal.type("out\r");
  // The zone is no zone: the run ends, and the answer was the 255 bytes.
  EXPECT_EQ(terminal.finish(), 2);
  // The beeps, after the title (which ends with a BEL of its own).
  size_t beeps = 0;
  const std::string& shown = terminal.shown();
  for (size_t i = shown.find(kZonePrompt); i < shown.size(); ++i)
    beeps += shown[i] == '\a';
  EXPECT_EQ(beeps, 2u);
  EXPECT_NE(terminal.shown().find(std::string(253, '1') + "の\r\n"),
            std::string::npos);
  EXPECT_TRUE(terminal.settingsGivenBack());
}

TEST(Terminal, RefusedAnswerIsAskedAgain) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  TerminalSession terminal(folder);
  ASSERT_TRUE(answerPrompts(terminal, "C:\\out\r"));
  ASSERT_TRUE(terminal.waitFor("もう一度入力してください\r\n"));
  terminal.type("\"out\"\r");
  ASSERT_TRUE(terminal.waitFor(kEndPrompt));
  terminal.type("\r");
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_TRUE(folder.exists("out.mif"));
}

// A character whose code page 932 bytes would read back as another one
// (the wave dash, U+301C, as U+FF5E) is refused with a beep, as one the
// code page cannot hold; its look-alike is taken.
TEST(Terminal, ACharacterThatWouldComeBackAsAnotherIsRefused) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  TerminalSession terminal(folder);
  ASSERT_TRUE(answerPrompts(terminal, "a\u301cb\uff5e\r"));
  ASSERT_TRUE(terminal.waitFor(kEndPrompt));
  terminal.type("\r");
  EXPECT_EQ(terminal.finish(), 0);
  const std::string& shown = terminal.shown();
  const size_t prompt = shown.find(kNamePrompt);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(std::count(shown.begin() + prompt, shown.end(), '\a'), 1);
  EXPECT_TRUE(folder.exists("ab\uff5e.mif"));
  EXPECT_TRUE(folder.exists("ab\uff5e.mid"));
}

// Ctrl+C and Ctrl+X at each prompt break the run off at once, showing the
// prompt's step; any key ends the wait.
TEST(Terminal, BreakAtEachPrompt) {
  struct Case {
    std::string_view before;  // answers typed before the breaking key
    std::string_view key;
    std::string_view step;
  } cases[] = {
      {"", "\x03", "[5行]"},
      {"09\r", "\x03", "[6行]"},
      {"09\rout\r", "\x03", "[327行]"},
      {"09\r", "\x18", "[6行]"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    TerminalSession terminal(folder);
    ASSERT_TRUE(terminal.waitFor(kZonePrompt));
    for (char key : c.before) terminal.type(std::string(1, key));
    terminal.type(c.key);
    ASSERT_TRUE(terminal.waitFor(std::string("中断しました Quelvane") +
                                 std::string(c.step)))
        << c.step << terminal.shown();
    ASSERT_TRUE(terminal.waitFor(kPressAnyKey));
    terminal.type("\x1b[D");  // an editing key ends the wait
    EXPECT_EQ(terminal.finish(), 130) << c.step;
    EXPECT_TRUE(terminal.settingsGivenBack()) << c.step;
  }
}

TEST(Terminal, BreakDuringTheConversionAndTheKeyWait) {
  ScratchFolder folder;
  writeLargeData(folder, 2000);
  TerminalSession terminal(folder);
  ASSERT_TRUE(answerPrompts(terminal, "out\r"));
  ASSERT_TRUE(terminal.waitFor(" 行政界 "));
  terminal.type("\x03");
  ASSERT_TRUE(terminal.waitFor(kPressAnyKey)) << terminal.shown();
  EXPECT_NE(terminal.shown().find("中断しました Quelvane["), std::string::npos);
  // A function key gives no key code: the wait goes on; a letter ends it.
  terminal.type("\x1bOP");
  EXPECT_EQ(terminal.finish(300), -1);
  terminal.type("x");
  EXPECT_EQ(terminal.finish(), 130);
  EXPECT_TRUE(terminal.settingsGivenBack());
  // The output written so far is kept, each file ended by its 0x1A.
  EXPECT_EQ(folder.read("out.mif").back(), '\x1a');
}

// Ctrl+C typed while one line read goes on for long (an arc file that is
// a hole of 64 GiB of NUL bytes, about a minute to read through) is seen
// at the read's next refill, as the next step's check would see it.
TEST(Terminal, BreakDuringALongLineRead) {
  ScratchFolder folder;
  folder.write("A/GYOUSEI/GYOUSEI.ARC", "");
  std::filesystem::resize_file(folder.path() / "A/GYOUSEI/GYOUSEI.ARC",
                               uintmax_t{64} << 30);
  folder.write("folder_name.txt", "A\r\n");
  TerminalSession terminal(folder);
  ASSERT_TRUE(answerPrompts(terminal, "out\r"));
  ASSERT_TRUE(terminal.waitFor(" 行政界 "));
  terminal.type("\x03");
  ASSERT_TRUE(terminal.waitFor(kPressAnyKey, 3000)) << terminal.shown();
  EXPECT_NE(terminal.shown().find("中断しました Quelvane[79行]"),
            std::string::npos);
  terminal.type("x");
  EXPECT_EQ(terminal.finish(), 130);
  EXPECT_TRUE(terminal.settingsGivenBack());
  EXPECT_EQ(folder.read("out.mif").back(), '\x1a');
  EXPECT_EQ(folder.read("out.mid"), "\x1a");
}

TEST(Terminal, EnterTypedAheadAnswersTheEndPrompt) {
  ScratchFolder folder;
  writeLargeData(folder, 400);
  TerminalSession terminal(folder);
  ASSERT_TRUE(answerPrompts(terminal, "out\r"));
  ASSERT_TRUE(terminal.waitFor(" 行政界 "));
  terminal.type("\r");  // while the folder is being converted
  EXPECT_EQ(terminal.finish(), 0) << terminal.shown();
  EXPECT_NE(terminal.shown().find(kEndPrompt), std::string::npos);
}

TEST(Terminal, ClosingTheWindow) {
  // At a prompt: at once, status 129, nothing created.
  {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    TerminalSession terminal(folder);
    ASSERT_TRUE(terminal.waitFor(kZonePrompt));
    terminal.hangUp();
    EXPECT_EQ(terminal.finish(), 129);
    EXPECT_FALSE(folder.exists("out.mif"));
  }
  // During the conversion: at the next event check; the files are closed.
  {
    ScratchFolder folder;
    writeLargeData(folder, 2000);
    TerminalSession terminal(folder);
    ASSERT_TRUE(answerPrompts(terminal, "out\r"));
    ASSERT_TRUE(terminal.waitFor(" 行政界 "));
    terminal.hangUp();
    EXPECT_EQ(terminal.finish(), 129);
    EXPECT_EQ(folder.read("out.mif").back(), '\x1a');
    EXPECT_EQ(folder.read("out.mid").back(), '\x1a');
  }
  // At the end prompt: as Enter would.
  {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    TerminalSession terminal(folder);
    ASSERT_TRUE(answerPrompts(terminal, "out\r"));
    ASSERT_TRUE(terminal.waitFor(kEndPrompt));
    terminal.hangUp();
    EXPECT_EQ(terminal.finish(), 0);
  }
}

TEST(Terminal, TerminateSignalEndsTheRun) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  TerminalSession terminal(folder);
  ASSERT_TRUE(terminal.waitFor(kZonePrompt));
  terminal.signal(SIGTERM);
  EXPECT_EQ(terminal.finish(), 143);
  EXPECT_TRUE(terminal.settingsGivenBack());
}

// A fault of the machine (here a SIGSEGV sent to it, which the handler
// meets as it would a real one), an abort, or a quit: the terminal is
// given back, the line with the step is shown, the fault's values go into
// the error record, and the signal's own action ends the program.
TEST(Terminal, FaultOfTheMachineGivesTheTerminalBack) {
  for (int number : {SIGSEGV, SIGABRT, SIGQUIT}) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    TerminalSession terminal(folder);
    ASSERT_TRUE(terminal.waitFor(kZonePrompt));
    terminal.signal(number);
    EXPECT_EQ(terminal.finish(), 256 + number);
    EXPECT_NE(terminal.shown().find(
                  "続行不可能なエラーが発生しました Quelvane [5行]\r\n"),
              std::string::npos)
        << number;
    EXPECT_TRUE(terminal.settingsGivenBack()) << number;
    const std::string record = folder.read(".config/quelvane/settings.ini");
    for (const std::string& line : std::initializer_list<std::string>{
             "[ErrorRecord]\n", "XMODL=Quelvane\n", "XLINE=5\n",
             "XMODE=独立型\n", "XADDR=0x0\n",
             "XCODE=" + std::to_string(number) + "\n"})
      EXPECT_NE(record.find(line), std::string::npos) << line << record;
    EXPECT_NE(record.find("XRTL=" QUELVANE_EXPECTED_VERSION "\n"),
              std::string::npos);
  }
}

// The handler starts its helper process without the fork handlers, which
// could wait for a lock that the faulting code holds: the preloaded probe's
// handler leaves no mark, and the record is still written.
TEST(Terminal, FaultRecordRunsNoForkHandlers) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  const std::string mark = (folder.path() / "forked").string();
  std::string sanitizer = "verify_asan_link_order=0";
  if (const char* options = std::getenv("ASAN_OPTIONS"))
    sanitizer = std::string(options) + ":" + sanitizer;
  const std::string savedSanitizer =
      std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  setenv("LD_PRELOAD", QUELVANE_FORK_PROBE, 1);
  setenv("QUELVANE_FORK_PROBE_MARK", mark.c_str(), 1);
  setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
  TerminalSession terminal(folder);
  unsetenv("LD_PRELOAD");
  unsetenv("QUELVANE_FORK_PROBE_MARK");
  if (savedSanitizer.empty())
    unsetenv("ASAN_OPTIONS");
  else
    setenv("ASAN_OPTIONS", savedSanitizer.c_str(), 1);
  ASSERT_TRUE(terminal.waitFor(kZonePrompt));
  terminal.signal(SIGSEGV);
  EXPECT_EQ(terminal.finish(), 256 + SIGSEGV);
  EXPECT_FALSE(folder.exists("forked"));
  EXPECT_NE(folder.read(".config/quelvane/settings.ini").find("XCODE=11\n"),
            std::string::npos);
}

TEST(Terminal, ErrorReportWaitsForAnyKey) {
  ScratchFolder folder;  // no folder_name.txt: error 63 at step 11
  TerminalSession terminal(folder);
  ASSERT_TRUE(answerPrompts(terminal, "out\r"));
  ASSERT_TRUE(terminal.waitFor("Quelvane [11行]:エラー[63]"));
  ASSERT_TRUE(terminal.waitFor(kPressAnyKey));
  terminal.type("\x1b");  // a lone Escape is a key
  EXPECT_EQ(terminal.finish(), 1);
  EXPECT_TRUE(terminal.settingsGivenBack());
}

// A typed line longer than the room left on the row wraps, and editing
// inside it keeps the text right.
TEST(Terminal, LongLineWrapsAndEdits) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  TerminalSession terminal(folder, 30);
  ASSERT_TRUE(terminal.waitFor(kZonePrompt));
  terminal.type("09\r");
  ASSERT_TRUE(terminal.waitFor(kNamePrompt));
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123456789";
  terminal.type(name);
  for (int i = 0; i < 20; ++i) terminal.type(kLeft);
  terminal.type("_");
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor(kEndPrompt));
  terminal.type("\r");
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_TRUE(
      folder.exists(name.substr(0, 16) + "_" + name.substr(16) + ".mif"));
}

// The rows of `screen` that hold `text`.
int rowsHolding(const std::string& screen, std::string_view text) {
  int rows = 0;
  size_t at = 0;
  while ((at = screen.find(text, at)) != std::string::npos) {
    ++rows;
    at += text.size();
  }
  return rows;
}

// The row of `screen` that begins with `start`, without its trailing blanks.
std::string rowStartingWith(const std::string& screen, std::string_view start) {
  size_t at = screen.rfind("\n" + std::string(start));
  at = at == std::string::npos ? 0 : at + 1;
  if (screen.compare(at, start.size(), start) != 0) return {};
  std::string row = screen.substr(at, screen.find('\n', at) - at);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Characters of ambiguous width (①, ○, ※, Greek letters), shown in one
// column by the emulator here, typed and edited after the name prompt:
// the prompt stays whole whatever width the program counts them in, and
// where its count is the emulator's the cursor stands where it should.
TEST(TerminalScreen, AmbiguousWidthCharactersLeaveThePromptWhole) {
  if (!testing::TmuxScreen::available())
    GTEST_SKIP() << "tmux is not installed";
  struct Case {
    std::string lang;
    std::string setting;  // the per-user [Terminal] AmbiguousWidth, if any
    bool countsAsTheScreen;
  } cases[] = {
      {"C.UTF-8", "", true},
      {"ja_JP.UTF-8", "1", true},  // the setting over the locale
      {"ja_JP.UTF-8", "", false},  // two columns counted, one shown
      {"C.UTF-8", "2", false},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    if (!c.setting.empty())
      folder.write(".config/quelvane/settings.ini",
                   "[Terminal]\nAmbiguousWidth=" + c.setting + "\n");
    testing::TmuxScreen screen(folder, 60, 10, "LANG=" + c.lang);
    ASSERT_TRUE(screen.waitFor("19の内１個入力）?")) << screen.screen();
    screen.keys("09 Enter");
    ASSERT_TRUE(screen.waitFor("出力ファイル名?")) << screen.screen();
    // "ab①○※x", Left twice, Backspace (the ○ goes), "Ω": "ab①Ω※x", the
    // cursor before the ※.
    screen.type("ab①○※x");
    screen.keys("Left Left BSpace");
    screen.type("Ω");
    const std::string shown = screen.screen();
    EXPECT_EQ(rowStartingWith(shown, "出力ファイル"), "出力ファイル名? ab①Ω※x")
        << c.lang << " " << c.setting << "\n"
        << shown;
    if (c.countsAsTheScreen) {
      // 16 columns of prompt, then a, b, ① and Ω.
      EXPECT_EQ(screen.cursorColumn(), 20) << c.lang << " " << c.setting;
    }
    screen.keys("End Enter");
    ASSERT_TRUE(screen.waitFor("Push Enter key")) << screen.screen();
    screen.keys("Enter");
    EXPECT_TRUE(screen.waitFor("ended 0")) << screen.screen();
    EXPECT_TRUE(folder.exists("ab①Ω※x.mif")) << c.lang << " " << c.setting;
  }
}

// A window resized while a line is typed, narrower and wider again, shows
// the prompt line once, its text whole, and the cursor after it.
TEST(TerminalScreen, ResizeLeavesOnePromptLine) {
  if (!testing::TmuxScreen::available())
    GTEST_SKIP() << "tmux is not installed";
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  testing::TmuxScreen screen(folder, 60, 12, "LANG=C.UTF-8");
  ASSERT_TRUE(screen.waitFor("19の内１個入力）?")) << screen.screen();
  screen.keys("09 Enter");
  ASSERT_TRUE(screen.waitFor("出力ファイル名?")) << screen.screen();
  screen.type("abcdefghij");
  screen.resize(50);
  screen.resize(70);
  screen.type("Z");
  std::string shown = screen.screen();
  EXPECT_EQ(rowsHolding(shown, "出力ファイル名?"), 1) << shown;
  EXPECT_EQ(rowStartingWith(shown, "出力ファイル"),
            "出力ファイル名? abcdefghijZ")
      << shown;
  EXPECT_EQ(screen.cursorColumn(), 27);
  // Narrower than the line: the emulator wraps it, and back.
  screen.resize(20);
  screen.resize(60);
  screen.type("Y");
  shown = screen.screen();
  EXPECT_EQ(rowsHolding(shown, "出力ファイル名?"), 1) << shown;
  EXPECT_EQ(rowStartingWith(shown, "出力ファイル"),
            "出力ファイル名? abcdefghijZY")
      << shown;
  EXPECT_EQ(screen.cursorColumn(), 28);
  screen.keys("Enter");
  ASSERT_TRUE(screen.waitFor("Push Enter key")) << screen.screen();
  screen.keys("Enter");
  EXPECT_TRUE(screen.waitFor("ended 0")) << screen.screen();
  EXPECT_TRUE(folder.exists("abcdefghijZY.mif"));
}

// The progress line of an unattended run with standard error on a
// terminal: drawn in place, erased before every console write and at the
// end; with the console on the same terminal, drawn only on a line of its
// own.  The console's own text stays as it is.
TEST(Terminal, ProgressLineOfAnUnattendedRun) {
  const std::string kErase = "\r\x1b[K";
  // One drawing of the line: its counts, and nothing of the console.
  const auto isDrawing = [](const std::string& piece) {
    return piece.rfind("quelvane: ", 0) == 0 &&
           (testing::matchesShape(piece.substr(0, piece.find(',')),
                                  "quelvane: # of 6 folders")) &&
           piece.find_first_of("\r\n\x1b") == std::string::npos;
  };
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "console on the terminal" : "console in a file");
    ScratchFolder folder;
    writeLargeData(folder, 150);  // about a second in all
    folder.write("folder_name.txt", "A\r\nA\r\nA\r\nA\r\nA\r\nA\r\n");
    TerminalSession terminal(folder, 80, {"-z", "09", "-o", "out"},
                             shared ? "" : "console.txt");
    EXPECT_EQ(terminal.finish(20000), 0);
    const std::string& shown = terminal.shown();
    // The pieces between the erasing sequences: each either the console's
    // text or one drawing of the line, never both.
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at; (at = shown.find(kErase, from)) != std::string::npos;
         from = at + kErase.size())
      pieces.push_back(shown.substr(from, at - from));
    pieces.push_back(shown.substr(from));
    std::string console;
    int drawings = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::string& piece = pieces[i];
      if (isDrawing(piece)) {
        ++drawings;
        // A drawing stands on a line of its own: the console's text
        // before it ended a line.
        EXPECT_TRUE(console.empty() || console.back() == '\n') << console;
        EXPECT_LT(i + 1, pieces.size());  // erased after it
        continue;
      }
      EXPECT_EQ(piece.find("quelvane:"), std::string::npos) << piece;
      console += piece;
    }
    EXPECT_GE(drawings, 2) << shown;
    EXPECT_TRUE(pieces.back().empty() || !isDrawing(pieces.back()));
    if (!shared) {
      EXPECT_EQ(console, "");
      console = folder.read("console.txt");
    }
    // The console's text, as a run without the line shows it.
    std::string folderLines;
    for (int i = 0; i < 6; ++i)
      folderLines += "A 行政界  道路  内水面  公共建物  その他 " +
                     std::string(shared ? "\r\n" : "\n");
    EXPECT_NE(console.find("? out" + std::string(shared ? "\r\n" : "\n") +
                           folderLines + std::string(kEndPrompt)),
              std::string::npos)
        << console;
    EXPECT_EQ(folder.read("out.mid").size() > 1, true);
  }
}

}  // namespace
}  // namespace quelvane
