#include "textio/channels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fake_file_system.h"
#include "line_of.h"
#include "test_support.h"
#include "textio/channel_state.h"
#include "textio/item_input.h"

namespace quelvane {
namespace {

using testing::FakeFileSystem;
using testing::lineOf;

constexpr int kIn = 1, kOut = 2;

std::vector<std::string> readAllLines(FakeFileSystem& fs,
                                      const std::string& content) {
  fs.files["in.txt"] = content;
  FileChannels channels(fs);
  channels.openChannel("in.txt", kIn, kShareReadWrite, 1);
  std::vector<std::string> lines;
  while (!channels.atEnd(1)) lines.push_back(lineOf(channels, 1));
  return lines;
}

TEST(ReadLine, LineEndsAndSpecialBytes) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string content;
    Lines expected;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\x1a", {"a"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a\nb"}},  // a lone LF does not end a line
      {"a\r", {"a"}},
      {"", {}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {std::string("a\0b\r\n", 5), {"ab"}},  // NUL bytes are dropped
      {"a\x1a"
       "b",
       {"a\x1a"
        "b"}},                           // 0x1A inside a line stays
      {"a\x1a", {"a"}},                  // a final 0x1A ends the line
      {"a\r\n\x1a\x1a", {"a", "\x1a"}},  // only the very last one counts
      {"x\r\r\ny", {"x", "", "y"}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    EXPECT_EQ(readAllLines(fs, c.content), c.expected) << c.content;
  }
}

// The lines of `content` by the rules, one byte at a time.
std::vector<std::string> modelLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t pos = 0;
  const size_t size = content.size();
  auto atEnd = [&] {
    return pos >= size || (pos + 1 == size && content[pos] == '\x1a');
  };
  while (!atEnd()) {
    std::string line;
    while (pos < size) {
      const char c = content[pos++];
      if (c == '\0') continue;
      if (c == '\r') {
        if (pos < size && content[pos] == '\n') ++pos;
        break;
      }
      if (c == '\x1a' && pos == size) break;
      line.push_back(c);
    }
    lines.push_back(line);
  }
  return lines;
}

// Lines read a word at a time where they can, on random files of ordinary
// bytes (TAB, LF and bytes above 0x7F among them) with NUL, CR and 0x1A
// in random places, some of them across the end of a read-ahead fill,
// against the rules taken a byte at a time.
TEST(ReadLine, AgreesWithTheByteRulesOnRandomFiles) {
  testing::Below below(20261219);
  const char special[] = {'\0',   '\r',   '\x1a', '\n',  '\t',
                          '\x1b', '\x7f', '\x80', '\xff'};
  for (int file = 0; file < 3000; ++file) {
    std::string content;
    if (file % 4 == 0)
      content.assign(kReadAheadBytes - 2 - below(60), 'f').append("\r\n");
    for (size_t n = below(120); n > 0; --n)
      content.push_back(below(6) == 0 ? special[below(std::size(special))]
                                      : static_cast<char>(' ' + below(90)));
    if (below(3) == 0) content += "\r\n";
    FakeFileSystem fs;
    ASSERT_EQ(readAllLines(fs, content), modelLines(content)) << file;
  }
}

// The lines of `content` read as the record scan reads them: the short
// line reader where it takes the line, readLine where it refuses it.
// `quick` counts the lines the short reader took.
std::vector<std::string> readAllShortFirst(FakeFileSystem& fs,
                                           const std::string& content,
                                           size_t& quick) {
  fs.files["in.txt"] = content;
  FileChannels channels(fs);
  channels.openChannel("in.txt", kIn, kShareReadWrite, 1);
  std::vector<std::string> lines;
  FileChannels::ShortLine line;
  while (!channels.atEnd(1)) {
    if (channels.readShortLine(1, line)) {
      ++quick;
      lines.emplace_back(line.text());
    } else {
      lines.push_back(lineOf(channels, 1));
    }
  }
  return lines;
}

// Short lines and long ones, with NUL, CR, LF and 0x1A in random places and
// line ends across the end of a read-ahead fill: the short reader with
// readLine behind it gives the lines of the rules, with the same system
// reads as readLine alone, and takes most of them.
TEST(ReadShortLine, AgreesWithTheByteRulesOnRandomFiles) {
  testing::Below below(20261220);
  const char special[] = {'\0', '\r', '\x1a', '\n', '\t', '\x80'};
  size_t quick = 0, lines = 0;
  for (int file = 0; file < 3000; ++file) {
    std::string content;
    if (file % 3 == 0)
      content.assign(kReadAheadBytes - 40 - below(60), 'f').append("\r\n");
    for (size_t n = below(30); n > 0; --n) {
      const size_t length =
          below(8) == 0 ? below(3 * kShortLineBytes) : 8 + below(12);
      for (size_t i = 0; i < length; ++i)
        content.push_back(below(40) == 0 ? special[below(std::size(special))]
                                         : static_cast<char>(' ' + below(90)));
      content += below(10) == 0 ? "\r" : "\r\n";
    }
    if (below(4) == 0) content.push_back(below(2) ? '\x1a' : 'x');
    FakeFileSystem byLine, shortFirst;
    const std::vector<std::string> expected = modelLines(content);
    ASSERT_EQ(readAllShortFirst(shortFirst, content, quick), expected) << file;
    ASSERT_EQ(readAllLines(byLine, content), expected) << file;
    ASSERT_EQ(shortFirst.reads, byLine.reads) << file;
    lines += expected.size();
  }
  EXPECT_GT(quick, lines * 3 / 4);
}

// Which lines the short reader takes, and what a refused one leaves for
// readLine: the next line read is the same either way.
TEST(ReadShortLine, TakesOnlyTheUsualLine) {
  const std::string longest(kShortLineBytes, 'a');
  // A CR that is the last byte of the first fill, its LF in the next.
  const std::string acrossFill =
      std::string(kReadAheadBytes - 5, 'f') + "\r\nab\r\nc\r\n";
  struct Case {
    std::string content;
    std::vector<std::string> lines;
    size_t quick;  // lines the short reader took
  } cases[] = {
      {"L2101,1,1,9\r\nx", {"L2101,1,1,9", "x"}, 1},
      {longest + "\r\n", {longest}, 1},
      {longest + "a\r\n", {longest + "a"}, 0},
      {"abc\r", {"abc"}, 1},  // the CR is the file's last byte
      {"abc\rd", {"abc", "d"}, 1},
      {"\r\n\r\n", {"", ""}, 2},
      {"a\nb\r\n", {"a\nb"}, 1},  // an LF is an ordinary byte
      {std::string("a\0b\r\n", 5), {"ab"}, 0},
      {"a\x1a"
       "b\r\n",
       {"a\x1a"
        "b"},
       0},
      {"abc", {"abc"}, 0},
      // At the edge of the first 16 bytes, looked at together: a NUL as
      // the 16th byte or the 17th, a CR as the 17th.
      {std::string("0123456789abcde\0f\r\n", 19), {"0123456789abcdef"}, 0},
      {std::string("0123456789abcdef\0\r\n", 19), {"0123456789abcdef"}, 0},
      {"0123456789abcdef\r\nx\r\n", {"0123456789abcdef", "x"}, 2},
      {"0123456789abcde\r\n", {"0123456789abcde"}, 1},
      {acrossFill, {std::string(kReadAheadBytes - 5, 'f'), "ab", "c"}, 1},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    size_t quick = 0;
    EXPECT_EQ(readAllShortFirst(fs, c.content, quick), c.lines) << c.content;
    EXPECT_EQ(quick, c.quick) << c.content;
  }
  // A file cut by another program after it was opened ends where its data
  // end, with an empty line, as readLine gives it; and the short reader
  // leaves readLine's errors to readLine.
  FakeFileSystem fs;
  fs.files["in"] = "a\r\nb\r\nc\r\n";
  FileChannels channels(fs);
  channels.openChannel("in", kIn, kShareReadWrite, 1);
  fs.files["in"] = "a\r\n";
  FileChannels::ShortLine line;
  ASSERT_TRUE(channels.readShortLine(1, line));
  EXPECT_EQ(line.text(), "a");
  ASSERT_TRUE(channels.readShortLine(1, line));
  EXPECT_EQ(line.text(), "");
  EXPECT_TRUE(channels.atEnd(1));
  EXPECT_FALSE(channels.readShortLine(1, line));
  EXPECT_RAISES(lineOf(channels, 1), 54, 0x5002);
  EXPECT_RAISES(channels.readShortLine(0, line), 50, 0x4f01);
  EXPECT_RAISES(channels.readShortLine(7, line), 57, 0x4f02);
}

TEST(ReadLine, LineEndAcrossTheReadAheadBuffer) {
  // The CR is the last byte of the first 32,768-byte fill, its LF the first
  // byte of the next.
  std::string first(kReadAheadBytes - 1, 'x');
  FakeFileSystem fs;
  std::vector<std::string> lines = readAllLines(fs, first + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "next");
}

TEST(ReadLine, LengthLimit) {
  FakeFileSystem fs;
  std::string longest(kMaxLineBytes, 'y');
  EXPECT_EQ(readAllLines(fs, longest + "\r\n").at(0), longest);
  // NUL bytes do not count towards the limit: they are not in the line.
  EXPECT_EQ(readAllLines(fs, longest + std::string(3, '\0')).at(0), longest);
  EXPECT_RAISES(readAllLines(fs, longest + "y"), 15, 0x5002);
}

TEST(ReadLine, ServesBufferedBytesWithoutSystemCalls) {
  FakeFileSystem fs;
  std::string content;
  for (int i = 0; i < 1000; ++i)
    content += "line " + std::to_string(i) + "\r\n";
  ASSERT_LT(content.size(), kReadAheadBytes);
  EXPECT_EQ(readAllLines(fs, content).size(), 1000u);
  EXPECT_EQ(fs.reads, 1);

  // A file of three buffers' worth needs three fills, not one per line.
  FakeFileSystem big;
  std::string line(99, 'z');
  std::string bigContent;
  while (bigContent.size() < 3 * kReadAheadBytes - 200)
    bigContent += line + "\r\n";
  readAllLines(big, bigContent);
  EXPECT_EQ(big.reads, 3);
}

TEST(ReadLine, ErrorsOfStateAndData) {
  FakeFileSystem fs;
  fs.files["empty"] = "";
  fs.files["data"] = "abc";
  FileChannels channels(fs);
  channels.openChannel("empty", kIn, kShareReadWrite, 1);
  EXPECT_TRUE(channels.atEnd(1));
  EXPECT_RAISES(lineOf(channels, 1), 54, 0x5002);
  EXPECT_RAISES(lineOf(channels, 0), 50, 0x4f01);
  EXPECT_RAISES(lineOf(channels, 9), 57, 0x4f02);
  EXPECT_RAISES(channels.atEnd(256), 50, 0x2f01);
  EXPECT_RAISES(channels.atEnd(9), 57, 0x2f02);
  channels.openChannel("out", kOut, kShareRead, 2);
  EXPECT_RAISES(channels.atEnd(2), 51, 0x2f05);
  EXPECT_RAISES(lineOf(channels, 2), 51, 0x5002);

  fs.readFailure = {54, 5 /* EIO */};
  channels.openChannel("data", kIn, kShareReadWrite, 3);
  EXPECT_RAISES(lineOf(channels, 3), 54, 0x5002);
}

TEST(ReadLine, FileThatShrankAfterOpeningEndsWhereItsDataEnd) {
  FakeFileSystem fs;
  fs.files["in"] = "a\r\nb\r\nc\r\n";
  FileChannels channels(fs);
  channels.openChannel("in", kIn, kShareReadWrite, 1);
  fs.files["in"] = "a\r\nb";  // cut by another program
  EXPECT_EQ(lineOf(channels, 1), "a");
  EXPECT_FALSE(channels.atEnd(1));  // the size taken at opening says more
  EXPECT_EQ(lineOf(channels, 1), "b");
  EXPECT_TRUE(channels.atEnd(1));
  EXPECT_RAISES(lineOf(channels, 1), 54, 0x5002);
}

TEST(AtEnd, LooksAtTheLastByteWithoutConsumingIt) {
  FakeFileSystem fs;
  fs.files["one"] = "a";
  fs.files["mark"] = "\x1a";
  FileChannels channels(fs);
  channels.openChannel("one", kIn, kShareReadWrite, 1);
  EXPECT_FALSE(channels.atEnd(1));
  EXPECT_FALSE(channels.atEnd(1));
  EXPECT_EQ(lineOf(channels, 1), "a");
  EXPECT_TRUE(channels.atEnd(1));
  channels.openChannel("mark", kIn, kShareReadWrite, 2);
  EXPECT_TRUE(channels.atEnd(2));
}

// The share code reaches the file system as the mode it names; 0 and a code
// without a meaning of its own are the mode's default.
TEST(OpenChannel, PassesTheShareModeOn) {
  struct Case {
    int mode, share;
    FileShare expected;
  } cases[] = {
      {kIn, kShareDefault, FileShare::kReadWrite},
      {kIn, kShareRead, FileShare::kRead},
      {kIn, kShareReadWrite, FileShare::kReadWrite},
      {kIn, kShareNone, FileShare::kNone},
      {kIn, 9, FileShare::kReadWrite},
      {kOut, kShareDefault, FileShare::kRead},
      {kOut, kShareRead, FileShare::kRead},
      {kOut, kShareNone, FileShare::kNone},
      {kOut, -1, FileShare::kRead},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["in"] = "x";
    FileChannels channels(fs);
    const std::string path = c.mode == kIn ? "in" : "out";
    channels.openChannel(path, c.mode, c.share, 1);
    ASSERT_EQ(fs.shares.count(path), 1u) << c.mode << " " << c.share;
    EXPECT_EQ(fs.shares[path], c.expected) << c.mode << " " << c.share;
  }
}

TEST(OpenChannel, ChecksInOrder) {
  FakeFileSystem fs;
  fs.files["in"] = "x";
  FileChannels channels(fs);
  std::string tooLong(261, 'p');
  EXPECT_RAISES(channels.openChannel(tooLong, kIn, 3, 0), 55, 0x2001);
  EXPECT_RAISES(channels.openChannel("in", kIn, 3, 0), 50, 0x2002);
  EXPECT_RAISES(channels.openChannel("in", kIn, 3, 256), 50, 0x2002);
  EXPECT_RAISES(channels.openChannel("in", kIn, kShareWrite, 1), 51, 0x2005);
  EXPECT_RAISES(channels.openChannel("o", kOut, kShareWrite, 1), 51, 0x2006);
  EXPECT_RAISES(channels.openChannel("o", kOut, kShareReadWrite, 1), 51,
                0x2006);
  EXPECT_RAISES(channels.openChannel("in", 12, 0, 1), 51, 0x2007);
  EXPECT_RAISES(channels.openChannel("", kIn, 3, 1), 55, 0x2008);
  EXPECT_RAISES(channels.openChannel("a?b", kIn, 3, 1), 55, 0x2008);
  EXPECT_RAISES(channels.openChannel("a*b", kIn, 3, 1), 55, 0x2008);
  EXPECT_RAISES(channels.openChannel("missing", kIn, 3, 1), 63, 0x2008);
  channels.openChannel("in", kIn, 3, 2);
  EXPECT_RAISES(channels.openChannel("in", kIn, 3, 2), 52, 0x2003);
  // A path of exactly 260 bytes passes the length check.
  EXPECT_RAISES(channels.openChannel(std::string(260, 'p'), kIn, 3, 1), 63,
                0x2008);
}

TEST(OpenChannel, DrivePrefixes) {
  struct Case {
    std::string path;
    std::string opened;  // empty: error 5 at 0x2008
  } cases[] = {
      {"5:data", "F:data"}, {"0:x", "A:x"},   {"25:x", "Z:x"},
      {"c:\\x", "c:\\x"},   {"1a:x", "1a:x"}, {"30:x", ""},
      {"ab:x", ""},         {":x", ""},       {"\x82\xa0:x", ""},
      {"dir\\f:x", ""},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files[c.opened.empty() ? "unused" : c.opened] = "";
    FileChannels channels(fs);
    if (c.opened.empty()) {
      EXPECT_RAISES(channels.openChannel(c.path, kIn, 3, 1), 5, 0x2008);
    } else {
      channels.openChannel(c.path, kIn, 3, 1);
      EXPECT_TRUE(channels.atEnd(1)) << c.path;
    }
  }
}

TEST(OutputChannel, CreatesNewAndEndsWithOneMark) {
  FakeFileSystem fs;
  fs.files["old.mif"] = "keep";
  {
    FileChannels channels(fs);
    EXPECT_RAISES(channels.openChannel("old.mif", kOut, kShareRead, 2), 64,
                  0x2008);
    channels.openChannel("new.mif", kOut, kShareRead, 2);
    channels.writeText(2, "Version 300", Separator::kEndLine);
    channels.writeText(2, "", Separator::kContinue);
    channels.closeChannels({2});
    channels.closeChannels({2, 7});  // not open: passed over
    EXPECT_RAISES(channels.closeChannels({0}), 50, 0x1e01);
  }
  EXPECT_EQ(fs.files["old.mif"], "keep");
  EXPECT_EQ(fs.files["new.mif"], "Version 300\r\n\x1a");
  // One system write for the line, none for the empty Continue text, one
  // for the end mark.
  EXPECT_EQ(fs.writes, 2);
}

TEST(OutputChannel, SeparatorsAndIntegers) {
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.openChannel("o", kOut, 0, 4);
  channels.writeText(4, "", Separator::kNextZone);       // 14 blanks
  channels.writeText(4, "abcde", Separator::kNextZone);  // column 19: 9 blanks
  channels.writeText(4, "", Separator::kEndLine);
  channels.writeText(4, "a\tb", Separator::kNextZone);  // column 9: 5 blanks
  channels.writeText(4, "\f", Separator::kNextZone);    // a new page: 14
  channels.writeText(4, "x", Separator::kNextZone);     // column 15: 13
  channels.writeText(4, "", Separator::kEndLine);
  channels.writeInteger(4, 3, Separator::kEndLine);
  channels.writeInteger(4, -3, Separator::kContinue);
  channels.writeInteger(4, 0, Separator::kEndLine);
  EXPECT_EQ(fs.files["o"],
            std::string(14, ' ') + "abcde" + std::string(9, ' ') + "\r\na\tb" +
                std::string(5, ' ') + "\f" + std::string(14, ' ') + "x" +
                std::string(13, ' ') + "\r\n 3 \r\n-3  0 \r\n");
  EXPECT_EQ(fs.writes, 10);
}

// An integer with nothing after it moves the column by its print form's
// bytes, the zone that follows starting from there.
TEST(OutputChannel, IntegerWithoutSeparatorMovesTheColumn) {
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.openChannel("o", kOut, 0, 4);
  channels.writeInteger(4, -12, Separator::kContinue);    // "-12 "
  channels.writeText(4, "", Separator::kNextZone);        // column 4: 10 blanks
  channels.writeInteger(4, 32767, Separator::kContinue);  // " 32767 "
  channels.writeInteger(4, 5, Separator::kContinue);      // " 5 "
  channels.writeText(4, "", Separator::kNextZone);        // column 24: 4 blanks
  EXPECT_EQ(fs.files["o"],
            "-12 " + std::string(10, ' ') + " 32767  5 " + std::string(4, ' '));
}

// Channel 1 open for input on "in" (one byte), and an output "o" created
// under `output` with the share code `share`.
struct InputAndOutput {
  FakeFileSystem fs;
  FileChannels channels{fs};
  InputAndOutput(int output, int share) {
    fs.files["in"] = "x";
    channels.openChannel("in", kIn, 3, 1);
    channels.openChannel("o", kOut, share, output);
  }
};

// A line built with its CR LF, against writeText with a line end: the same
// bytes in one system write each, the column at 0 after it (the zone that
// follows is 14 blanks), and writeText's checks and locations.  An integer
// before a zone takes its column from the integer's print form.
TEST(OutputChannel, BuiltLinesAsWriteTextGivesThem) {
  InputAndOutput io(4, 0);
  FakeFileSystem& fs = io.fs;
  FileChannels& channels = io.channels;
  channels.writeText(4, "ab", Separator::kContinue);
  channels.writeTextLine(4, "    Pen (1,2,0) \r\n");
  channels.writeText(4, "", Separator::kNextZone);
  channels.writeText(4, "a\tb", Separator::kContinue);
  channels.writeTextLine(4, "\r\n");
  channels.writeInteger(4, -12, Separator::kNextZone);  // "-12 ", 10 blanks
  channels.writeInteger(4, 7, Separator::kNextZone);    // " 7 ", 11 blanks
  channels.writeTextLine(4, "\r\n");
  EXPECT_EQ(fs.files["o"], "ab    Pen (1,2,0) \r\n" + std::string(14, ' ') +
                               "a\tb\r\n-12 " + std::string(10, ' ') + " 7 " +
                               std::string(11, ' ') + "\r\n");
  EXPECT_EQ(fs.writes, 8);
  EXPECT_RAISES(channels.writeTextLine(0, "x\r\n"), 50, 0x5301);
  EXPECT_RAISES(channels.writeTextLine(5, "x\r\n"), 57, 0x5302);
  EXPECT_RAISES(channels.writeTextLine(1, "x\r\n"), 51, 0x5703);
  fs.failWriteNumber = fs.writes + 1;
  EXPECT_RAISES(channels.writeTextLine(4, "lost\r\n"), 67, 0x5703);
  EXPECT_RAISES(channels.writeInteger(1, 1, Separator::kContinue), 51, 0x5502);
}

// A text known to hold no byte below 0x0E, written without its column scan:
// the bytes, the system writes and the column (the zone after it) of
// writeText with nothing after it, side by side on two channels, for texts
// of every length up to past two words and of bytes from 0x0E up; and
// writeText's checks and locations.
TEST(OutputChannel, PlainTextsAsWriteTextGivesThem) {
  InputAndOutput io(4, 0);
  FakeFileSystem& fs = io.fs;
  FileChannels& channels = io.channels;
  channels.openChannel("general", kOut, 0, 2);
  uint64_t state = 11;
  auto below = [&state](size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state >> 33) % n);
  };
  for (int n = 0; n < 500; ++n) {
    std::string text(below(20), '\0');
    for (char& c : text) c = static_cast<char>(0x0E + below(256 - 0x0E));
    const int writes = fs.writes;
    channels.writePlainText(4, text);
    channels.writeText(2, text, Separator::kContinue);
    ASSERT_EQ(fs.writes - writes, text.empty() ? 0 : 2);
    ASSERT_EQ(channels.column(4), channels.column(2)) << text;
    if (below(4) == 0) {
      channels.writeText(4, "", Separator::kNextZone);
      channels.writeText(2, "", Separator::kNextZone);
    }
  }
  EXPECT_EQ(fs.files["o"], fs.files["general"]);
  EXPECT_RAISES(channels.writePlainText(0, "x"), 50, 0x5301);
  EXPECT_RAISES(channels.writePlainText(5, "x"), 57, 0x5302);
  EXPECT_RAISES(channels.writePlainText(1, "x"), 51, 0x5703);
  fs.failWriteNumber = fs.writes + 1;
  EXPECT_RAISES(channels.writePlainText(4, "lost"), 67, 0x5703);
}

// Long texts and coordinate fields with TABs, CRs, LFs and other control
// bytes anywhere: the blanks to the next zone follow the column counted
// byte by byte.
TEST(OutputChannel, ZonesFollowTheColumnThroughLongTexts) {
  constexpr std::string_view kBytes = "ab0 .-\t\r\n\f\x0b\x0e\x01\x7f\x80\xff";
  uint64_t state = 5;
  auto below = [&state](size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state >> 33) % n);
  };
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.openChannel("o", kOut, 0, 4);
  std::string expected;
  unsigned column = 0;
  auto count = [&column](std::string_view text) {
    column = testing::columnAfterBytes(column, text);
  };
  for (int n = 0; n < 2000; ++n) {
    if (n % 5 == 0) {
      // A field printed without a line end, then a zone.
      const double value = static_cast<double>(below(2000000)) / 10 - 1e5;
      channels.beginPattern(4, below(2) ? "########.#" : "\t##.##\tx#");
      channels.printWithPattern(ExtendedReal::fromDouble(value),
                                Separator::kContinue);
      channels.endPattern();
      const std::string& file = fs.files["o"];
      const std::string field = file.substr(expected.size());
      expected += field;
      count(field);
    }
    std::string text;
    const size_t length = below(3) == 0 ? below(4) : below(40);
    for (size_t i = 0; i < length; ++i)
      text.push_back(kBytes[below(kBytes.size())]);
    channels.writeText(4, text, Separator::kNextZone);
    count(text);
    const unsigned blanks = 14 - column % 14;
    expected += text + std::string(blanks, ' ');
    column += blanks;
    column %= 65536;
  }
  EXPECT_EQ(fs.files["o"], expected);
}

// The channel keeps the pattern's copy and its field from one beginPattern
// to the next: a different text of the same length, or new bytes in the
// caller's same buffer, must still be read anew.
TEST(PatternPrint, EachBeginReadsItsOwnPattern) {
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.openChannel("o", kOut, 0, 2);
  auto print = [&](std::string_view pattern, double value, Separator end) {
    channels.beginPattern(2, pattern);
    channels.printWithPattern(ExtendedReal::fromDouble(value), end);
    channels.endPattern();
  };
  std::string buffer = "########.#";
  print(buffer, 1.5, Separator::kContinue);
  print("#######.##", 1.5, Separator::kContinue);
  print(buffer, 1.5, Separator::kEndLine);
  buffer = "##.#######";
  print(buffer, -1.5, Separator::kContinue);
  buffer = "<##>######";  // same length, literal text: no longer plain
  print(buffer, 12, Separator::kEndLine);
  // Within one begin the position moves from field to field and wraps.
  channels.beginPattern(2, "A#B#");
  channels.printWithPattern(ExtendedReal::fromInt32(1), Separator::kContinue);
  channels.printWithPattern(ExtendedReal::fromInt32(2), Separator::kContinue);
  channels.printWithPattern(ExtendedReal::fromInt32(3), Separator::kEndLine);
  channels.endPattern();
  EXPECT_EQ(fs.files["o"],
            "       1.5      1.50       1.5\r\n"
            "-1.5000000<12>\r\n"
            "A1B2A3B\r\n");  // the literal after a field comes with it
  EXPECT_RAISES(channels.printWithPattern(ExtendedReal{}, Separator::kEndLine),
                50, 0x6201);
  EXPECT_RAISES(channels.beginPattern(3, "#"), 57, 0x6202);
}

// Every failure of an open, a read or a write names the file as the run
// named it; a bad channel number names none.
TEST(Channels, FailuresNameTheirFile) {
  FakeFileSystem fs;
  fs.files["in"] = "";
  FileChannels channels(fs);
  EXPECT_EQ(
      testing::raisedBy([&] { channels.openChannel("gone", kIn, 3, 1); }).file,
      "gone");
  EXPECT_EQ(
      testing::raisedBy([&] { channels.openChannel("a?", kOut, 1, 1); }).file,
      "a?");
  channels.openChannel("in", kIn, 3, 1);
  EXPECT_EQ(testing::raisedBy([&] { lineOf(channels, 1); }).file, "in");
  float value;
  EXPECT_EQ(testing::raisedBy([&] { readItems(channels, 1, {&value}); }).file,
            "in");
  EXPECT_EQ(testing::raisedBy([&] { lineOf(channels, 7); }).file, "");
}

TEST(OutputChannel, WriteErrors) {
  InputAndOutput io(2, 1);
  FakeFileSystem& fs = io.fs;
  FileChannels& channels = io.channels;
  EXPECT_RAISES(channels.writeText(0, "x", Separator::kEndLine), 50, 0x5301);
  EXPECT_RAISES(channels.writeText(5, "x", Separator::kEndLine), 57, 0x5302);
  EXPECT_RAISES(channels.writeText(1, "x", Separator::kEndLine), 51, 0x5703);
  EXPECT_RAISES(channels.writeInteger(1, 1, Separator::kEndLine), 51, 0x5502);
  EXPECT_RAISES(channels.writeInteger(3, 1, Separator::kEndLine), 57, 0x5302);
  fs.failWriteNumber = fs.writes + 1;
  RuntimeError raised = testing::raisedBy(
      [&] { channels.writeText(2, "lost", Separator::kEndLine); });
  EXPECT_EQ(raised.number, 67);
  EXPECT_EQ(raised.location, 0x5703);
  EXPECT_EQ(raised.systemCode, 28);
  EXPECT_EQ(raised.file, "o");
  fs.failWriteNumber = fs.writes + 1;
  EXPECT_RAISES(channels.writeInteger(2, 1, Separator::kEndLine), 67, 0x5502);
  channels.writeText(2, "kept", Separator::kEndLine);
  // The end mark's write fails for another reason than room, and is
  // ignored.
  fs.writeFailure = {75, 13 /* EACCES */};
  fs.failWriteNumber = fs.writes + 1;
  channels.closeAll();
  EXPECT_EQ(fs.files["o"], "kept\r\n");
}

// A disk that fills: the pieces "ab", "cde", "fghi", "jk", "lmnop" (one
// write operation each) written until one fails, then the channels closed
// (as the run's end closes them after a failure, or the normal close).
// Whatever the moment, the file holds whole pieces and then its 0x1A byte;
// where the 0x1A does not fit, the last piece gives way to it.  With a
// block of 8 bytes the first block is "abcdefghi" (sent at "fghi") and the
// last "jklmnop" (sent at the close).
TEST(OutputChannel, FullDiskLeavesWholePiecesAndTheEndByte) {
  constexpr int kClose = 5;  // the failure came at the normal close
  constexpr int kNone = -1;
  struct Case {
    size_t block;
    uint64_t space;
    std::string file;
    int failedAt;       // the piece whose write raised, kClose or kNone
    int failWrite = 0;  // the system write that fails once, whatever room
  } cases[] = {
      {0, 100, "abcdefghijklmnop\x1a", kNone},
      {0, 7, "abcde\x1a", 2},
      {0, 5, "ab\x1a", 2},  // no room for the 0x1A after "cde"
      {0, 16, "abcdefghijk\x1a", kClose},
      {0, 0, "", 0},  // not even the 0x1A fits
      {8, 100, "abcdefghijklmnop\x1a", kNone},
      {8, 7, "abcde\x1a", 2},  // the first block, piece by piece
      {8, 5, "ab\x1a", 2},
      {8, 12, "abcdefghijk\x1a", kClose},  // the last block, piece by piece
      {8, 11, "abcdefghi\x1a", kClose},    // and "jk" gives way to 0x1A
      {8, 9, "abcde\x1a", kClose},  // the first block's last piece gives way
      {8, 0, "", 2},
      // A write that fails once: a piece is lost and reported, a block
      // sent again piece by piece loses nothing.
      {0, 100, "abcde\x1a", 2, 3},
      {8, 100, "abcdefghijklmnop\x1a", kNone, 1},
  };
  const std::string_view pieces[] = {"ab", "cde", "fghi", "jk", "lmnop"};
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + ", space " +
                 std::to_string(c.space) + ", failing write " +
                 std::to_string(c.failWrite));
    FakeFileSystem fs;
    fs.spaceLeft = c.space;
    fs.failWriteNumber = c.failWrite;
    FileChannels channels(fs);
    channels.setWriteBlock(c.block);
    channels.openChannel("o", kOut, 1, 2);
    int failedAt = kNone;
    for (int i = 0; i < 5 && failedAt == kNone; ++i) {
      try {
        channels.writeText(2, pieces[i], Separator::kContinue);
      } catch (const RuntimeError& raised) {
        EXPECT_EQ(raised.number, 67);
        EXPECT_EQ(raised.location, 0x5703);
        failedAt = i;
      }
    }
    if (failedAt == kNone) {
      try {
        channels.closeAll();
      } catch (const RuntimeError& raised) {
        EXPECT_EQ(raised.number, 67);
        EXPECT_EQ(raised.location, 0x1e02);
        failedAt = kClose;
      }
    }
    channels.closeAllAtEnd();
    EXPECT_EQ(failedAt, c.failedAt);
    EXPECT_EQ(fs.files["o"], c.file);
    EXPECT_EQ(fs.closes, 1);
  }
}

// The piece that fills the block goes out with it, also one longer than
// the room kept past the block's size, which it grows: what the block held
// stays, and each block is one write.
TEST(OutputChannel, APieceLongerThanTheBlockGoesOutWithIt) {
  for (const size_t longPiece : {size_t{10}, size_t{5000}, size_t{70000}}) {
    SCOPED_TRACE(longPiece);
    FakeFileSystem fs;
    FileChannels channels(fs);
    channels.setWriteBlock(8);
    channels.openChannel("o", kOut, 1, 2);
    const std::string filling(longPiece, 'x');
    channels.writeText(2, "abc", Separator::kContinue);
    channels.writeText(2, filling, Separator::kContinue);
    EXPECT_EQ(fs.writes, 1);
    channels.writeText(2, "de", Separator::kContinue);
    channels.closeAll();
    EXPECT_EQ(fs.files["o"], "abc" + filling + "de\x1a");
    EXPECT_EQ(fs.writes, 2);
  }
}

// Pieces appended to the write block at once, while they leave it short
// of full, end up as the same pieces written one by one: the file, the
// piece whose write fails and the column are the same, also when a block
// that held appended pieces fails and is sent again piece by piece.
TEST(OutputChannel, AppendedPiecesAreWrittenAsPiecesOneByOne) {
  // "ab" "cde" appended, "fghi" fills the block of 8, "jk" "lm" appended,
  // "nop" written, the close sends the rest.
  const std::string_view pieces[] = {"ab", "cde", "fghi", "jk", "lm", "nop"};
  const bool appended[] = {true, true, false, true, true, false};
  const uint64_t spaces[] = {100, 9, 7, 5, 12, 11, 0};
  for (const uint64_t space : spaces) {
    for (const int failWrite : {0, 1, 2}) {
      SCOPED_TRACE("space " + std::to_string(space) + ", failing write " +
                   std::to_string(failWrite));
      std::string files[2];
      int failedAt[2] = {-1, -1};
      uint16_t columns[2] = {0, 0};
      for (int atOnce = 0; atOnce < 2; ++atOnce) {
        FakeFileSystem fs;
        fs.spaceLeft = space;
        fs.failWriteNumber = failWrite;
        FileChannels channels(fs);
        channels.setWriteBlock(8);
        channels.openChannel("o", kOut, 1, 2);
        try {
          for (int i = 0; i < 6; ++i) {
            failedAt[atOnce] = i;
            if (atOnce == 1 && appended[i] && appended[i + 1]) {
              const std::string both =
                  std::string(pieces[i]) + std::string(pieces[i + 1]);
              ASSERT_LE(both.size(), channels.pieceRoom(2));
              const uint32_t ends[] = {
                  static_cast<uint32_t>(100 + pieces[i].size()),
                  static_cast<uint32_t>(100 + both.size())};
              channels.appendPieces(
                  2, both, ends, 100,
                  static_cast<uint16_t>(channels.column(2) + both.size()));
              ++i;
            } else {
              channels.writePiece(2, pieces[i], WriteKind::kText);
            }
          }
          columns[atOnce] = channels.column(2);
          failedAt[atOnce] = 6;
          channels.closeAll();
        } catch (const RuntimeError& raised) {
          EXPECT_EQ(raised.number, 67);
        }
        channels.closeAllAtEnd();
        files[atOnce] = fs.files["o"];
      }
      EXPECT_EQ(files[1], files[0]);
      EXPECT_EQ(failedAt[1], failedAt[0]);
      EXPECT_EQ(columns[1], columns[0]);
    }
  }
  // Pieces that would fill the block are refused.
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.setWriteBlock(8);
  channels.openChannel("o", kOut, 1, 2);
  EXPECT_EQ(channels.pieceRoom(2), 7u);
  const uint32_t ends[] = {8};
  EXPECT_THROW(channels.appendPieces(2, "abcdefgh", ends, 0, 8),
               std::logic_error);
}

// Keeps what a channel gives it, piece by piece, with the column after.
class KeptPieces final : public PieceSink {
 public:
  std::vector<std::string> pieces;
  std::vector<uint16_t> columns;
  void put(std::string_view bytes, uint16_t columnAfter) override {
    pieces.emplace_back(bytes);
    columns.push_back(columnAfter);
  }
};

// An output channel with a sink gives it every piece but an empty one,
// with the column after, and its file nothing; an output with a write
// block keeps writing its file; an input channel keeps no sink, and a
// write to it still raises.
TEST(OutputChannel, ASinkTakesThePiecesOfAnOutputWithoutABlock) {
  {
    FakeFileSystem fs;
    FileChannels channels(fs);
    channels.openChannel("o", kOut, 1, 2);
    KeptPieces sink;
    channels.setPieceSink(2, &sink);
    for (std::string_view piece : {"ab", "", "c\r\n", "defghijklmnopqrstu"})
      channels.writePiece(2, piece, WriteKind::kText);
    EXPECT_EQ(sink.pieces,
              (std::vector<std::string>{"ab", "c\r\n", "defghijklmnopqrstu"}));
    EXPECT_EQ(sink.columns, (std::vector<uint16_t>{2, 0, 18}));
    EXPECT_EQ(channels.column(2), 18);
    channels.setPieceSink(2, nullptr);
    channels.writePiece(2, "v", WriteKind::kText);
    channels.closeAll();
    EXPECT_EQ(fs.files["o"], "v\x1a");
  }
  {
    FakeFileSystem fs;
    FileChannels channels(fs);
    channels.setWriteBlock(8);
    channels.openChannel("o", kOut, 1, 2);
    KeptPieces sink;
    channels.setPieceSink(2, &sink);
    channels.writePiece(2, "ab", WriteKind::kText);
    channels.closeAll();
    EXPECT_TRUE(sink.pieces.empty());
    EXPECT_EQ(fs.files["o"], "ab\x1a");
  }
  {
    FakeFileSystem fs;
    fs.files["in.txt"] = "x\r\n";
    FileChannels channels(fs);
    channels.openChannel("in.txt", kIn, kShareReadWrite, 1);
    KeptPieces sink;
    channels.setPieceSink(1, &sink);
    try {
      channels.writePiece(1, "ab", WriteKind::kText);
      ADD_FAILURE() << "a write to an input channel went through";
    } catch (const RuntimeError& raised) {
      EXPECT_EQ(raised.number, error::kBadFileMode);
    }
    EXPECT_TRUE(sink.pieces.empty());
  }
}

// A console that counts the looks of the reads and breaks off at the one
// given.
class ReadWatch final : public ConsolePort {
 public:
  int looks = 0;
  int breakAt = 0;
  void printText(std::string_view) override {}
  void printLine(std::string_view) override {}
  std::string promptLine(std::string_view, AnswerRule) override { return {}; }
  void setCloseReason(EndReason) override {}
  void checkWhileReading() override {
    if (++looks == breakAt) raiseError(error::kInterrupted, 0);
  }

 protected:
  void processEvents(uint16_t) override {}
};

TEST(ReadAhead, EveryRefillLooksAtTheConsole) {
  // A line of NUL bytes (dropped, so never too long) over four buffers,
  // and an item after as many NUL bytes.
  const std::string nuls(3 * kReadAheadBytes + 10, '\0');
  FakeFileSystem fs;
  fs.files["line"] = nuls + "x\r\n";
  fs.files["item"] = nuls + "1.5\r\n";
  ReadWatch watch;
  FileChannels channels(fs);
  channels.watchReads(watch);
  channels.openChannel("line", kIn, kShareReadWrite, 1);
  channels.openChannel("item", kIn, kShareReadWrite, 3);
  EXPECT_EQ(lineOf(channels, 1), "x");
  EXPECT_EQ(watch.looks, fs.reads);
  EXPECT_EQ(watch.looks, 4);
  // The look that breaks off ends the read there.
  watch.breakAt = watch.looks + 3;
  float value = 0;
  EXPECT_RAISES(readItems(channels, 3, {&value}), 98, 0);
  EXPECT_EQ(watch.looks, watch.breakAt);
  EXPECT_EQ(fs.reads, 6);  // the third look came before its read
}

// Counting the lines after an error reads the file again: each of its
// blocks looks at the console first, and the look that breaks off ends the
// count there.
TEST(ReadAhead, CountingTheLinesLooksAtTheConsole) {
  FakeFileSystem fs;
  fs.files["line"] =
      std::string(3 * kReadAheadBytes + 10, '\0') + "\r\n\r\nx,\r\n";
  ReadWatch watch;
  FileChannels channels(fs);
  channels.watchReads(watch);
  channels.openChannel("line", kIn, kShareReadWrite, 1);
  lineOf(channels, 1);
  lineOf(channels, 1);
  lineOf(channels, 1);
  const int looks = watch.looks;
  const int reads = fs.reads;
  EXPECT_EQ(channels.lineOfPosition(1), 3u);
  EXPECT_EQ(watch.looks - looks, 4);  // one a block
  EXPECT_EQ(fs.reads - reads, 4);
  watch.breakAt = watch.looks + 2;
  EXPECT_RAISES(channels.lineOfPosition(1), 98, 0);
  EXPECT_EQ(fs.reads - reads, 5);  // the second look came before its read
}

TEST(OutputChannel, DiscardRemovesTheFile) {
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.openChannel("run.mif", kOut, 1, 2);
  channels.writeText(2, "Version 300", Separator::kEndLine);
  channels.discardOutput(2);
  EXPECT_EQ(fs.files.count("run.mif"), 0u);
  channels.closeAll();
  EXPECT_TRUE(fs.files.empty());
}

// After each line read, the line of the position is the line just read:
// lines end at CR or CR LF (also when the pair is split by the read-ahead
// buffer's end), a lone LF ends none, NUL and 0x1A bytes are bytes.
TEST(Channels, LineOfPositionCountsLineEndsAsTheReaderDoes) {
  // Its CR is the last byte of the first 32 KiB, its LF the first after.
  const std::string longLine(kReadAheadBytes - 5, 'x');
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint32_t> lines;  // after each readLine in turn
  } cases[] = {
      {"CR LF", "a\r\nb\r\nc\r\n", {1, 2, 3}},
      {"CR alone", "a\rb\rc", {1, 2, 3}},
      {"LF ends no line", "a\nb\r\nc\n\nd", {1, 2}},
      {"NUL and end mark", std::string("a\0b\r\n\x1a\r\nc\x1a", 10), {1, 2, 3}},
      {"empty lines", "\r\n\r\n\rx", {1, 2, 3, 4}},
      {"a pair across the buffer's end",
       "ab\r\n" + longLine + "\r\nc\r\n",
       {1, 2, 3}},
      {"CR CR LF, and a CR ending the buffer before a CR",
       "a\r\r\nb\r" + std::string(kReadAheadBytes - 7, 'y') + "\r\rc",
       {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files["in"] = c.file;
    FileChannels channels(fs);
    channels.openChannel("in", kIn, kShareReadWrite, 3);
    EXPECT_EQ(channels.lineOfPosition(3), 1u);  // nothing read yet
    std::vector<uint32_t> seen;
    while (!channels.atEnd(3)) {
      lineOf(channels, 3);
      seen.push_back(channels.lineOfPosition(3));
    }
    EXPECT_EQ(seen, c.lines);
  }
  // Not open, or open for output: no line.
  FakeFileSystem fs;
  FileChannels channels(fs);
  channels.openChannel("out", kOut, kShareRead, 2);
  EXPECT_EQ(channels.lineOfPosition(2), 0u);
  EXPECT_EQ(channels.lineOfPosition(3), 0u);
}

}  // namespace
}  // namespace quelvane
