// One layer of one folder at a time, over the fake file system: the objects
// and rows written, and the step at which a malformed file stops the run.
#include <gtest/gtest.h>

#include <optional>

#include "fake_file_system.h"
#include "layers/layer_table.h"
#include "recording_console.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::FakeFileSystem;

using StepRecorder = testing::RecordingConsole;

struct LayerRun {
  FakeFileSystem fs;
  StepRecorder console;
  std::optional<RuntimeError> raised;
  std::string mif, mid;

  // Converts layer `index` (0 to 4) of folder "F", whose arc file holds
  // `arc`, with the console's countdown reloaded with `reload` and the
  // `failWrite`-th write failing (0: none).
  LayerRun(const std::string& arc, size_t index = 0, int reload = 0,
           int failWrite = 0) {
    // As the run starts: no arithmetic flag left from an earlier test.
    arithmeticFlags() = 0;
    console.reload = reload;
    fs.failWriteNumber = failWrite;
    const LayerSpec& layer = kLayerTable[index];
    fs.files["F" + std::string(layer.relativeArcPath)] = arc;
    FileChannels channels(fs);
    channels.openChannel("out.mif", 2, kShareRead, 2);
    channels.openChannel("out.mid", 2, kShareRead, 4);
    try {
      convertLayer(console, channels, layer, "F");
    } catch (const RuntimeError& e) {
      raised = e;
    }
    mif = fs.files["out.mif"];
    mid = fs.files["out.mid"];
  }
};

const std::string kHeader = "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\n";
const std::string kSevenPairs =
    "1,1\r\n2,2\r\n3,3\r\n4,4\r\n5,5\r\n6,6\r\n7,7\r\n";

TEST(ConvertLayer, PassingRecordBecomesRowAndObject) {
  // The first item of a pair goes with field 9 (y), the second with field
  // 10 (x); the point line writes x first.
  LayerRun run(kHeader +
               "L2101,7,S01,2\r\n"
               "  1.5,  2.0\r\n"
               "  -1.25,  0.25\r\n");
  EXPECT_FALSE(run.raised);
  EXPECT_EQ(run.mid, "\"F/S01\",\"L2101\", 7 \r\n");
  EXPECT_EQ(run.mif,
            "Pline  2\r\n"
            "     102.0     -18.5\r\n"
            "     100.3     -21.3\r\n"
            "    Pen (1,2,0) \r\n");
  EXPECT_EQ(run.console.shown, cp932(" 行政界 "));
  EXPECT_EQ(run.console.lastStep(), 77 + 45);
}

TEST(ConvertLayer, StepsOfPassingFailingAndSkippedLines) {
  LayerRun run(kHeader +
               "L2101,9,a,1\r\n0,0\r\nskip\r\nL2101,1,b,1\r\n0,0\r\n");
  ASSERT_FALSE(run.raised);
  std::vector<int> expected = {0, 1, 2, 3};
  for (int pass = 0; pass < 8; ++pass)
    expected.insert(expected.end(), {4, 5, 6, 7});
  for (int offset = 8; offset <= 13; ++offset) expected.push_back(offset);
  auto record = {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  // A failing record: no row, no Pline line, but its pair is read.
  expected.insert(expected.end(), record);
  expected.insert(expected.end(), {31, 32, 33, 36, 37, 38, 40, 42, 44});
  // A line that is no record.
  expected.insert(expected.end(), {15, 16, 17, 44});
  // A passing record.
  expected.insert(expected.end(), record);
  expected.insert(expected.end(), {26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                   37, 38, 39, 40, 42, 44});
  expected.insert(expected.end(), {15, 45});
  std::vector<int> offsets;
  for (uint16_t step : run.console.steps) offsets.push_back(step - 77);
  EXPECT_EQ(offsets, expected);
}

TEST(ConvertLayer, LineTypeFilter) {
  // 7, 4 and below pass; 5, 6 and 8 upward do not, and their pairs are
  // consumed without output.
  LayerRun run(kHeader +
               "L1111,5,a,1\r\n1,1\r\n"
               "L1112,-3,b,1\r\n0,0\r\n"
               "L1113,6,c,2\r\n1,1\r\n2,2\r\n"
               "L1114,0,,1\r\n0,0\r\n"
               "L1115,8,e,1\r\n1,1\r\n"
               "L1116,,f,1\r\n0,0\r\n");
  EXPECT_FALSE(run.raised);
  EXPECT_EQ(run.mid,
            "\"F/b\",\"L1112\",-3 \r\n"
            "\"F/\",\"L1114\", 0 \r\n"
            "\"F/f\",\"L1116\", 0 \r\n");
  std::string object =
      "Pline  1\r\n     100.0     -20.0\r\n    Pen (1,2,0) \r\n";
  EXPECT_EQ(run.mif, object + object + object);
}

TEST(ConvertLayer, EachLayerHasItsPenCaptionAndSteps) {
  struct Expected {
    const char* pen;
    const char* caption;
    uint16_t lastStep;
  } layers[] = {
      {"    Pen (1,2,0) ", " 行政界 ", 122},
      {"    Pen (1,2,12619776) ", " 道路 ", 170},
      {"    Pen (1,2,255) ", " 内水面 ", 218},
      {"    Pen (1,2,16711680) ", " 公共建物 ", 267},
      {"    Pen (1,2,65280) ", " その他 \r\n", 319},
  };
  for (size_t i = 0; i < 5; ++i) {
    LayerRun run(kHeader + "L2101,1,1,1\r\n0,0\r\n", i);
    EXPECT_EQ(run.mif, "Pline  1\r\n     100.0     -20.0\r\n" +
                           std::string(layers[i].pen) + "\r\n");
    EXPECT_EQ(run.console.shown, cp932(layers[i].caption));
    EXPECT_EQ(run.console.lastStep(), layers[i].lastStep);
  }
}

TEST(ConvertLayer, SkippedLinesAndOddRecords) {
  // Lines that do not begin with "L" are skipped; a count of 0 or less
  // reads no pair; the class is cut at byte 5 even inside a character; the
  // count text keeps what follows a third comma.
  LayerRun run(kHeader + "\r\nl2101,1,1,1\r\n 2101\r\n" +
               "LX\x93\xb9\x98\x48"
               "1,z,0\r\n"
               "L2101,1,,-2\r\n"
               "L2101,1,a\"b,1,9\r\n5,5\r\n"
               "trailing\r\n");
  EXPECT_FALSE(run.raised);
  EXPECT_EQ(run.mid,
            "\"F/z\",\"LX\x93\xb9\x98\", 1 \r\n"
            "\"F/\",\"L2101\", 1 \r\n"
            "\"F/a\"b\",\"L2101\", 1 \r\n");
  EXPECT_EQ(run.mif,
            "Pline  0\r\n    Pen (1,2,0) \r\n"
            "Pline -2\r\n    Pen (1,2,0) \r\n"
            "Pline  1\r\n     105.0     -15.0\r\n    Pen (1,2,0) \r\n");
}

TEST(ConvertLayer, LineEndsAndEndMarks) {
  // LF-only: the whole file is one line, so the header's tenth comma is
  // followed by everything else, and no record line is ever seen.
  LayerRun lfOnly("a,b,c,d,e,f,g,h,1,2,x\nL2101,1,1,1\n0,0\n");
  EXPECT_FALSE(lfOnly.raised);
  EXPECT_EQ(lfOnly.mif, "");
  // A final 0x1A after the last line end is no line; one right after the
  // last item ends that item.
  LayerRun marked(kHeader + "L2101,1,1,1\r\n0,0\r\n\x1a");
  EXPECT_EQ(marked.mid, "\"F/1\",\"L2101\", 1 \r\n");
  LayerRun itemMark(kHeader + "L2101,1,1,1\r\n0,0\x1a");
  EXPECT_EQ(itemMark.mif,
            "Pline  1\r\n     100.0     -20.0\r\n    Pen (1,2,0) \r\n");
  // Only a header: opened, read and closed without output.
  LayerRun headerOnly(kHeader);
  EXPECT_FALSE(headerOnly.raised);
  EXPECT_EQ(headerOnly.mif + headerOnly.mid, "");
}

TEST(ConvertLayer, MalformedFilesStopAtTheirStep) {
  struct Case {
    std::string arc;
    uint16_t number, location;
    uint16_t step;  // of layer 1, step base 77
  } cases[] = {
      {"", 54, 0x5002, 77 + 2},                         // empty file
      {"a,b,c,d,e,f,g,h,1\r\n", 5, 0x9901, 77 + 9},     // 8 commas
      {"a,b,c,d,e,f,g,h,1,2\r\n", 5, 0x9901, 77 + 13},  // 9 commas
      {kHeader + "L2101\r\n", 5, 0x9A01, 77 + 22},      // no comma from byte 7
      {kHeader + "L21,1,2\r\n", 5, 0x9A01, 77 + 22},    // commas before byte 7
      {kHeader + "L2101,1,\r\n", 5, 0x9A01, 77 + 23},   // none after c1
      {kHeader + "L2101,40000,a,1\r\n", 6, 0xF701, 77 + 22},      // code range
      {kHeader + "L2101,1,a,32768\r\n", 6, 0xF701, 77 + 24},      // count range
      {kHeader + "L2101,1,a,2\r\n1,1\r\n", 54, 0x4e03, 77 + 32},  // no pair
      {kHeader + "L2101,1,a,1\r\nx,1\r\n", 58, 0x4e04, 77 + 32},  // no number
      {"a,b,c,d,e,f,g,h,1E600,2,x\r\n", 6, 0x9F01, 77 + 9},
      {kHeader + std::string(kMaxLineBytes + 1, 'L'), 15, 0x5002, 77 + 16},
      // Failures after some pairs, where the pair loop has taken its
      // checks at once (below).
      {kHeader + "L2101,1,a,9\r\n" + kSevenPairs + "x,1\r\n", 58, 0x4e04,
       77 + 32},
      {kHeader + "L2101,9,a,9\r\n" + kSevenPairs + "1,1,,", 58, 0x4e03,
       77 + 32},
      {kHeader + "L2101,9,a,32767\r\n" + kSevenPairs, 54, 0x4e03, 77 + 32},
  };
  // Each case with every check processing the console's events, and with
  // most of them only counting down: the step named is the same.
  for (int reload : {0, 10, 1000}) {
    for (const Case& c : cases) {
      LayerRun run(c.arc, 0, reload);
      ASSERT_TRUE(run.raised) << c.arc;
      EXPECT_EQ(run.raised->number, c.number) << c.arc;
      EXPECT_EQ(run.raised->location, c.location) << c.arc;
      EXPECT_EQ(run.console.stepNumber(), c.step) << reload << " " << c.arc;
      if (reload == 0) {
        EXPECT_EQ(run.console.lastStep(), c.step) << c.arc;
      }
    }
  }
  // A failing write of a coordinate names its field's step: the seventh
  // pair's x field is the 4 + 13th write, its y field the 4 + 14th.
  for (int reload : {0, 10, 1000}) {
    for (int failWrite : {17, 18}) {
      LayerRun run(kHeader + "L2101,1,a,9\r\n" + kSevenPairs + "1,1\r\n", 0,
                   reload, failWrite);
      ASSERT_TRUE(run.raised);
      EXPECT_EQ(run.raised->number, 67);
      EXPECT_EQ(run.raised->location, 0x6003);
      EXPECT_EQ(run.console.stepNumber(), failWrite == 17 ? 77 + 34 : 77 + 35)
          << reload;
    }
  }
  // A missing file fails at [+1]: the road layer's open is step 126.
  FakeFileSystem fs;
  StepRecorder console;
  FileChannels channels(fs);
  EXPECT_RAISES(convertLayer(console, channels, kLayerTable[1], "F"), 63,
                0x2008);
  EXPECT_EQ(console.lastStep(), 126);
}

TEST(ConvertLayer, LargestCountReadsEveryPairThenOverflows) {
  std::string arc = kHeader + "L2101,9,a,32767\r\n";
  for (int i = 0; i < 32767; ++i) arc += "0,0\r\n";
  for (int reload : {0, 1000}) {
    LayerRun run(arc, 0, reload);
    ASSERT_TRUE(run.raised);
    EXPECT_EQ(run.raised->number, 6);
    EXPECT_EQ(run.raised->location, 0xE701);
    EXPECT_EQ(run.console.stepNumber(), 77 + 37);
    EXPECT_EQ(run.mif + run.mid, "");  // code 9 is not drawn
  }
}

}  // namespace
}  // namespace quelvane
