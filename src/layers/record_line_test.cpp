#include "layers/record_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "recording_console.h"
#include "test_support.h"

namespace quelvane {
namespace {

// What the general cut gives a line: its record and the steps it began, or
// its error.
struct GeneralCut {
  std::optional<ArcRecord> record;
  std::optional<RuntimeError> raised;
  std::vector<uint16_t> steps;
};

GeneralCut generalCut(std::string_view line) {
  testing::RecordingConsole console;
  LayerSteps steps(console, 0);
  GeneralCut cut;
  ArcRecord record;
  try {
    cutRecordLine(line, record, steps);
    cut.record = record;
  } catch (const RuntimeError& e) {
    cut.raised = e;
  }
  cut.steps = console.steps;
  return cut;
}

// A quick cut of `line` that the general cut agrees with, field for field,
// with nothing raised at any of its steps.
void expectAgreement(std::string_view line, const ArcRecord& quick) {
  const GeneralCut general = generalCut(line);
  ASSERT_TRUE(general.record) << line << ": raised " << general.raised->number;
  EXPECT_EQ(quick.classText, general.record->classText) << line;
  EXPECT_EQ(quick.lineTypeCode, general.record->lineTypeCode) << line;
  EXPECT_EQ(quick.serialText, general.record->serialText) << line;
  EXPECT_EQ(quick.pointCount, general.record->pointCount) << line;
  EXPECT_EQ(general.steps, (std::vector<uint16_t>{18, 19, 20, 21, 22, 23, 24}));
}

// The block cut of `line` (read into a ShortLine whose bytes after the
// line are `after`'s) against the quick cut: the same lines taken, the
// same fields, and plain texts exactly for a line of up to 16 bytes
// without a byte below 0x0E.
void expectShortCutAgreement(std::string_view line, std::string_view after) {
  FileChannels::ShortLine shortLine;
  ASSERT_LE(line.size(), shortLine.bytes.size());
  std::string bytes(line);
  bytes += after;
  bytes.resize(shortLine.bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), shortLine.bytes.begin());
  shortLine.size = line.size();
  ArcRecord quick, block;
  block.plainTexts = !line.empty();  // left from a record before
  const bool quickTaken = cutPlainRecordLine(line, quick);
  ASSERT_EQ(cutShortRecordLine(shortLine, block), quickTaken) << line;
  if (!quickTaken) return;
  EXPECT_EQ(block.classText, quick.classText) << line;
  EXPECT_EQ(block.lineTypeCode, quick.lineTypeCode) << line;
  EXPECT_EQ(block.serialText, quick.serialText) << line;
  EXPECT_EQ(block.pointCount, quick.pointCount) << line;
  const bool lowByte = std::any_of(line.begin(), line.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x0E;
  });
  EXPECT_EQ(block.plainTexts, line.size() <= 16 && !lowByte) << line;
}

// The edges: the widest fields, signs and zeros that the quick cut takes,
// and the shapes it leaves to the general cut.
TEST(RecordLine, QuickCutTakesTheUsualShapeOnly) {
  struct Case {
    const char* line;
    bool taken;
    int16_t code, count;  // when taken
    const char* serial;
  } cases[] = {
      {"L3103,1,1,9", true, 1, 9, "1"},
      {"L2101,-9999,abc,9999", true, -9999, 9999, "abc"},
      {"L2101,+9999,x,-9999", true, 9999, -9999, "x"},
      {"L2101,-0,,0", true, 0, 0, ""},  // an empty serial
      {"L2101,0000,s,+0", true, 0, 0, "s"},
      {"L,,,,,7,\",\x93\xb9,12", false, 0, 0, ""},  // a comma in the serial
      {"L,,,,,7,\"\x93\xb9,12", true, 7, 12, "\"\x93\xb9"},
      {"L2101x5,s,3", true, 5, 3, "s"},  // byte 6 is never read
      {"L210151,s,3", true, 1, 3, "s"},  // nor a digit there
      {"L21,0x5,s,3", true, 5, 3, "s"},  // a comma before byte 7
      {"L2101,1,s,3\x1a", false, 0, 0, ""},
      {"L2101,10000,s,1", false, 0, 0, ""},  // five digits
      {"L2101,1,s,-10000", false, 0, 0, ""},
      {"L2101,32767,s,1", false, 0, 0, ""},
      {"L2101,,s,1", false, 0, 0, ""},  // an empty code
      {"L2101,1,s,", false, 0, 0, ""},  // an empty count
      {"L2101,-,s,1", false, 0, 0, ""},
      {"L2101,1,s,+", false, 0, 0, ""},
      {"L2101, 1,s,1", false, 0, 0, ""},
      {"L2101,1,s,1 ", false, 0, 0, ""},
      {"L2101,1,s,1,9", false, 0, 0, ""},  // the count keeps its comma
      {"L2101,1.0,s,1", false, 0, 0, ""},
      {"L2101,1,s,1e2", false, 0, 0, ""},
      {"L2101,&H1,s,1", false, 0, 0, ""},
      {"L2101,+-1,s,1", false, 0, 0, ""},
      {"L2101,1,s", false, 0, 0, ""},  // no comma after the serial
      {"L2101,1", false, 0, 0, ""},
      {"L2101", false, 0, 0, ""},
      {"L", false, 0, 0, ""},
      {"", false, 0, 0, ""},
      {"l2101,1,s,1", false, 0, 0, ""},  // no record line
      {" L2101,1,s,1", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    ArcRecord record;
    record.lineTypeCode = 123;
    const bool taken = cutPlainRecordLine(c.line, record);
    ASSERT_EQ(taken, c.taken) << c.line;
    if (!taken) {
      EXPECT_EQ(record.lineTypeCode, 123) << c.line;  // left as it was
      continue;
    }
    EXPECT_EQ(record.lineTypeCode, c.code) << c.line;
    EXPECT_EQ(record.pointCount, c.count) << c.line;
    EXPECT_EQ(record.serialText, c.serial) << c.line;
    EXPECT_EQ(record.classText, std::string_view(c.line, 5)) << c.line;
    expectAgreement(c.line, record);
  }
  // The block cut: commas, digits and low bytes after the line's end are
  // not the line's; a TAB, LF or other byte below 0x0E anywhere makes its
  // texts not plain; a line past 16 bytes is the quick cut's.
  for (const Case& c : cases)
    for (std::string_view after : {"", ",,,,,,,,,,,,,,,,", "1,2\t", "\x01\x0d"})
      expectShortCutAgreement(c.line, after);
  for (const char* line :
       {"L2101,1,s\t,3", "L2\n01,1,s,3", "L2101,7,\x0d\x0e,12",
        "L2101,1,123456,99", "L2101,1,1234567,9", "L2101,1,12345678,9",
        "L2101,12,s,1", "L2101,1,s,1,", "L2101,1,,", "L2101,1\x0c,12"})
    expectShortCutAgreement(line, "9,9,9");
}

// Random record lines, most of them of the usual shape and the rest near
// it (blanks, points, signs, long or empty fields, more commas, bytes of
// every value in the class and the serial): every line the quick cut
// takes, the general cut gives the same fields without an error, and the
// quick cut takes every line built in the usual shape.
TEST(RecordLine, QuickCutAgreesWithTheTextOperations) {
  testing::Below below(20261221);
  const std::string oddBytes = " .,+-eE&H\t\x1a\x81\xff";
  auto anyBytes = [&](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
      text.push_back(static_cast<char>(below(256)));
    return text;
  };
  // A field of a sign and one to four digits, or (when odd) something near
  // it.
  auto number = [&](bool odd) {
    std::string text;
    const size_t sign = below(6);
    if (sign == 0) text += '-';
    if (sign == 1) text += '+';
    const size_t digits = odd ? below(7) : 1 + below(4);
    for (size_t i = 0; i < digits; ++i)
      text.push_back(static_cast<char>('0' + below(10)));
    if (odd)
      text.insert(below(text.size() + 1), 1, oddBytes[below(oddBytes.size())]);
    return text;
  };
  size_t taken = 0;
  for (int n = 0; n < 200000; ++n) {
    const bool odd = below(4) == 0;
    const size_t oddPart = below(5);  // which part is odd, when one is
    std::string line = "L" + anyBytes(5);
    if (odd && oddPart == 0) line = anyBytes(below(8));
    line += number(odd && oddPart == 1);
    line += ',';
    std::string serial = anyBytes(below(8));
    if (!(odd && oddPart == 2))
      for (char& c : serial)
        if (c == ',') c = ';';
    line += serial;
    if (!(odd && oddPart == 3 && below(2) == 0)) line += ',';
    line += number(odd && oddPart == 4);
    if (odd && oddPart == 3) line += anyBytes(below(3));
    ArcRecord record;
    const bool quick = cutPlainRecordLine(line, record);
    if (!odd) {
      ASSERT_TRUE(quick) << line;
    }
    if (!quick) continue;
    ++taken;
    ASSERT_NO_FATAL_FAILURE(expectAgreement(line, record));
    if (line.size() <= 40) {
      ASSERT_NO_FATAL_FAILURE(expectShortCutAgreement(line, anyBytes(24)));
    }
  }
  EXPECT_GT(taken, 150000u);
}

}  // namespace
}  // namespace quelvane
