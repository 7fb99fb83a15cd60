#include "textio/item_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_file_system.h"
#include "test_support.h"
#include "textio/channels.h"

namespace quelvane {
namespace {

using testing::FakeFileSystem;

struct ArcFile {
  FakeFileSystem fs;
  FileChannels channels{fs};
  explicit ArcFile(const std::string& content) {
    fs.files["arc"] = content;
    channels.openChannel("arc", 1, kShareReadWrite, 3);
  }
  std::vector<float> singles(int count) {
    std::vector<float> values(count);
    for (float& v : values) readItems(channels, 3, {&v});
    return values;
  }
};

TEST(ReadItems, PointPairsAcrossDelimitersAndLines) {
  using Values = std::vector<float>;
  struct Case {
    std::string content;
    Values expected;
  } cases[] = {
      {"  12.5,  -3.25\r\n", {12.5f, -3.25f}},
      {"12.5 -3.25\r\n", {12.5f, -3.25f}},
      {"12.5\r\n-3.25\r\n", {12.5f, -3.25f}},
      {"12.5  ,  -3.25  \r\n", {12.5f, -3.25f}},
      {"12.5x,1", {12.5f, 1.0f}},  // the number ends where it can
      {"1E-50\r\n7", {0.0f, 7.0f}},
      {"&H1F,&O17", {31.0f, 15.0f}},
      {"2.5\x1a", {2.5f}},  // an item may end at the final end mark
      // With LF-only line ends the second item runs on to the next comma,
      // and its number stops at the LF.
      {"12.5,3\n7,8", {12.5f, 3.0f}},
      {std::string("1\0"
                   "2,3",
                   5),
       {12.0f, 3.0f}},
      {"0.1:0.2", {0.1f, 0.2f}},
  };
  for (const Case& c : cases) {
    ArcFile arc(c.content);
    EXPECT_EQ(arc.singles(static_cast<int>(c.expected.size())), c.expected)
        << c.content;
  }
}

TEST(ReadItems, NextReadStartsAfterTheLineEnd) {
  ArcFile arc("  12.5,  -3.25\r\nL2101,1,1,2\r\n");
  float y = 0, x = 0;
  readItems(arc.channels, 3, {&y, &x});
  EXPECT_EQ(y, 12.5f);
  EXPECT_EQ(x, -3.25f);
  EXPECT_EQ(arc.channels.readLine(3), "L2101,1,1,2");
  // A CR that ends one read-ahead fill, with its LF in the next.
  ArcFile split(std::string(kReadAheadBytes - 4, ' ') + "1.5\r\n2\r\n");
  EXPECT_EQ(split.singles(2), (std::vector<float>{1.5f, 2.0f}));
}

TEST(ReadItems, Errors) {
  struct Case {
    std::string content;
    int itemsBefore;  // items read successfully first
    uint16_t number, location;
  } cases[] = {
      {"12.5,,1", 1, 58, 0x4e03},     // a comma right after a delimiter
      {"12.5,\r\n1", 1, 58, 0x4e04},  // a line empty where a number is due
      {"\r\n", 0, 58, 0x4e04},
      {"   \r\n", 0, 58, 0x4e04},
      {"x1", 0, 58, 0x4e04},
      {"\"1\"", 0, 58, 0x4e04},
      {"1E39", 0, 58, 0x4e04},  // too large for a single
      {"\t1", 0, 58, 0x4e04},   // a tab is not a blank
      {"1,2", 2, 54, 0x4e03},   // no data left
      {"1\r\n\x1a", 1, 54, 0x4e03},
      {"&H" + std::string(33, 'F'), 0, 6, 0x6f01},  // 2^132 - 1
  };
  for (const Case& c : cases) {
    ArcFile arc(c.content);
    arc.singles(c.itemsBefore);
    EXPECT_RAISES(arc.singles(1), c.number, c.location);
  }
  ArcFile arc("1");
  float v;
  EXPECT_RAISES(readItems(arc.channels, 0, {&v}), 50, 0x4d01);
  EXPECT_RAISES(readItems(arc.channels, 4, {&v}), 57, 0x4d02);
  arc.channels.openChannel("out", 2, kShareRead, 2);
  EXPECT_RAISES(readItems(arc.channels, 2, {&v}), 51, 0x4e03);
}

TEST(ReadItems, StringAndIntegerTargets) {
  ArcFile arc("\"a, b\" , c d ,x\"y\r\n12,-7\r\n");
  std::string first, second, third;
  readItems(arc.channels, 3, {&first, &second, &third});
  EXPECT_EQ(first, "a, b");
  EXPECT_EQ(second, "c d");  // the item ends the text: no trailing blank
  EXPECT_EQ(third, "x\"y");
  int16_t a = 0;
  int32_t b = 0;
  readItems(arc.channels, 3, {&a, &b});
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -7);
}

// The console's answers: one string target, refused when the scan fails or
// leaves a continuation point.
TEST(ScanItem, TypedAnswers) {
  struct Case {
    std::string typed;
    bool taken;
    std::string answer;
  } cases[] = {
      {" 09 ", true, "09"},
      {"out", true, "out"},
      {"", true, ""},
      {"   ", true, ""},
      {"\"C:\\work\\out\"", true, "C:\\work\\out"},
      {"\"C:\\work\\out\"   ", true, "C:\\work\\out"},
      {"\"a b\" x", false, ""},
      {"\"open to the end  ", true, "open to the end"},
      {"C:\\work\\out", false, ""},
      {"a,", false, ""},
      {"a:b", false, ""},
      {",", false, ""},
      {"a\"b", true, "a\"b"},
      {"trailing   ", true, "trailing"},
  };
  for (const Case& c : cases) {
    std::string answer;
    ScanOutcome scan = scanItem(c.typed, 0, &answer);
    EXPECT_EQ(scan.ok && !scan.continuation, c.taken) << c.typed;
    if (c.taken) {
      EXPECT_EQ(answer, c.answer) << c.typed;
    }
  }
  // A comma before any other byte gives the empty string and a continuation
  // point just after it.
  std::string answer = "unchanged";
  ScanOutcome scan = scanItem(" ,x", 0, &answer);
  EXPECT_TRUE(scan.ok);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(scan.continuation, 2u);
}

}  // namespace
}  // namespace quelvane
