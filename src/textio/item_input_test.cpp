#include "textio/item_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fake_file_system.h"
#include "line_of.h"
#include "test_support.h"
#include "textio/channel_state.h"
#include "textio/channels.h"
#include "textio/item_bytes.h"
#include "textio/point_pair.h"

namespace quelvane {
namespace {

using testing::FakeFileSystem;
using testing::lineOf;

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
  EXPECT_EQ(lineOf(arc.channels, 3), "L2101,1,1,2");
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
  // The pair reader of the point lines raises the same, on an output
  // channel (written to or not) and at the end of the data.
  float w;
  EXPECT_RAISES(readSinglePair(arc.channels, 0, v, w), 50, 0x4d01);
  EXPECT_RAISES(readSinglePair(arc.channels, 4, v, w), 57, 0x4d02);
  EXPECT_RAISES(readSinglePair(arc.channels, 2, v, w), 51, 0x4e03);
  arc.channels.writeText(2, std::string(64, '1'), Separator::kEndLine);
  EXPECT_RAISES(readSinglePair(arc.channels, 2, v, w), 51, 0x4e03);
  ArcFile pair("1,2\r\n" + std::string(64, ' ') + "\r\n");
  readSinglePair(pair.channels, 3, v, w);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(w, 2.0f);
  pair.channels.openedChannel(3, 0, 0).consume(66);
  EXPECT_RAISES(readSinglePair(pair.channels, 3, v, w), 54, 0x4e03);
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

// A model of the file item reader for numeric targets, written from its
// rules one byte at a time, with the public scan converting each item: the
// reference for the channel reader, which takes plain bytes in runs and
// converts an item without quotes directly.
class ItemModel {
 public:
  explicit ItemModel(std::string content) : data_(std::move(content)) {}

  // The single of the next item, or the error that reading it raises.
  struct Outcome {
    float value = 0;
    uint16_t number = 0, location = 0;
  };
  Outcome next() {
    if (pos_ >= data_.size()) return {0, 54, 0x4e03};
    std::string item;
    Quote quote = kOutside;
    bool started = false, complete = false;
    while (pos_ < data_.size()) {
      const char c = data_[pos_];
      if (c == '\0') {
        ++pos_;
      } else if (c == ' ') {
        if (quote == kInside) item.push_back(c);
        if (quote != kInside && started) complete = true;
        ++pos_;
      } else if (c == '"' && quote == kOutside && !started) {
        quote = kInside;
        started = true;
        item.push_back(c);
        ++pos_;
      } else if (c == '"' && quote == kInside) {
        quote = kAfter;
        complete = true;
        item.push_back(c);
        ++pos_;
      } else if ((c == ',' || c == ':') && quote != kInside) {
        if (!started) return {0, 58, 0x4e03};
        ++pos_;
        break;
      } else if (c == '\r') {
        ++pos_;
        if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        break;
      } else if (c == '\x1a' && pos_ + 1 == data_.size()) {
        if (!started) return {0, 54, 0x4e03};
        ++pos_;
        break;
      } else if (complete) {
        break;  // the byte begins the next item
      } else {
        item.push_back(c);
        started = true;
        ++pos_;
      }
    }
    Outcome outcome;
    if (!scanItem(item, 0, &outcome.value).ok) return {0, 58, 0x4e04};
    return outcome;
  }

 private:
  enum Quote { kOutside, kInside, kAfter };
  std::string data_;
  size_t pos_ = 0;
};

// Point files with every delimiter, quote, blank, NUL and line end in
// random places, some of them with items across the end of a read-ahead
// fill: each item, and the error that ends the reading, as the model has it.
TEST(ReadItems, AgreeWithTheModelOnRandomFiles) {
  constexpr std::string_view kBytes =
      "0123456789012345678.-+ ,:\r\n\"Ex\t\x1a!\xac\xba\xff";
  uint64_t state = 20240611;
  auto below = [&state](size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state >> 33) % n);
  };
  int itemsCompared = 0;
  for (int file = 0; file < 3000; ++file) {
    std::string content;
    // Every fourth file starts its items a few bytes before the end of the
    // first fill, behind blanks that are dropped.
    if (file % 4 == 0) content.assign(kReadAheadBytes - below(24), ' ');
    const size_t length = 1 + below(40);
    for (size_t i = 0; i < length; ++i) {
      const size_t pick = below(kBytes.size() + 1);
      content.push_back(pick == kBytes.size() ? '\0' : kBytes[pick]);
    }
    ItemModel model(content);
    ArcFile arc(content);
    for (int item = 0; item < 64; ++item) {
      const ItemModel::Outcome expected = model.next();
      if (expected.number != 0) {
        EXPECT_RAISES(arc.singles(1), expected.number, expected.location);
        break;
      }
      float value = -1;
      readItems(arc.channels, 3, {&value});
      ASSERT_EQ(std::bit_cast<uint32_t>(value),
                std::bit_cast<uint32_t>(expected.value))
          << "item " << item << " of file " << file;
      ++itemsCompared;
    }
  }
  EXPECT_GT(itemsCompared, 3000);  // the files are not all errors
}

// The quick reader of a point line against the general reader: lines made
// of plain numbers, blanks and every delimiter, with now and then a byte
// that only the general reader takes (a NUL, an end mark, a quote, a
// letter, a bare LF, a number too long for the quick reader) and lines
// across the end of a read-ahead fill.  Each pair's values, the error that
// ends the reading, and where the channel stands afterwards agree.
TEST(ReadSinglePair, AgreesWithTheGeneralReaderOnRandomPointLines) {
  uint64_t state = 20261218;
  auto below = [&state](size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state >> 33) % n);
  };
  auto number = [&]() {
    std::string text;
    if (below(3) == 0) text += '-';
    const size_t digits = below(8) == 0 ? 1 + below(80) : 1 + below(6);
    for (size_t i = 0; i < digits; ++i)
      text += static_cast<char>('0' + below(10));
    if (below(3) != 0) {
      text += '.';
      for (size_t i = below(4); i > 0; --i)
        text += static_cast<char>('0' + below(10));
    }
    return text;
  };
  constexpr std::string_view kOdd[] = {std::string_view("\0", 1),
                                       "\x1a",
                                       "\"",
                                       "x",
                                       "E",
                                       "\n",
                                       "\r",
                                       "\t",
                                       "&H"};
  constexpr std::string_view kDelimiters[] = {",", ":", "\r\n", " ", ","};
  struct Read {
    uint32_t first = 0, second = 0;
    uint16_t number = 0, location = 0;
    size_t position = 0;
    bool operator==(const Read&) const = default;
  };
  auto readWith = [](ArcFile& arc, bool quick) {
    Read read;
    float a = -1, b = -1;
    try {
      if (quick)
        readSinglePair(arc.channels, 3, a, b);
      else
        readItems(arc.channels, 3, {&a, &b});
    } catch (const RuntimeError& raised) {
      read.number = raised.number;
      read.location = raised.location;
    }
    read.first = std::bit_cast<uint32_t>(a);
    read.second = std::bit_cast<uint32_t>(b);
    read.position = arc.channels.openedChannel(3, 0, 0).position();
    return read;
  };
  int pairsCompared = 0;
  for (int file = 0; file < 2000; ++file) {
    std::string content;
    if (file % 3 == 0) content.assign(kReadAheadBytes - below(40), ' ');
    for (size_t line = 1 + below(6); line > 0; --line) {
      for (int item = 0; item < 2; ++item) {
        content.append(below(4), ' ');
        content += number();
        content.append(below(3), ' ');
        content += below(10) == 0
                       ? kOdd[below(std::size(kOdd))]
                       : kDelimiters[item == 0 ? below(2) : 2 + below(3)];
      }
    }
    ArcFile quick(content), general(content);
    for (int pair = 0; pair < 8; ++pair) {
      const Read expected = readWith(general, false);
      ASSERT_EQ(readWith(quick, true), expected)
          << "pair " << pair << " of file " << file << ": " << content;
      if (expected.number != 0) break;
      ++pairsCompared;
    }
  }
  EXPECT_GT(pairsCompared, 4000);  // most pairs are read, not errors

  // And files of the usual layouts, items right-aligned in eight columns
  // (one pair a line, two pairs a line, blanks alone between the items),
  // now and then an item a column wider or narrower or an odd byte, some
  // of them across the end of a read-ahead fill: the column reader takes
  // most of these pairs, the others the readers after it.
  auto column = [&]() {
    std::string text;
    if (below(10) == 0) {
      text = number();
    } else {
      for (size_t i = 1 + below(4); i > 0; --i)
        text += static_cast<char>('0' + below(10));
      text += '.';
      for (size_t i = below(4); i > 0; --i)
        text += static_cast<char>('0' + below(10));
    }
    if (below(40) == 0) text.insert(below(text.size() + 1), kOdd[below(9)]);
    const size_t width = below(8) == 0 ? 7 + below(3) : 8;
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
  };
  int columnPairs = 0, columnTaken = 0;
  for (int file = 0; file < 2000; ++file) {
    std::string content;
    if (file % 3 == 0) content.assign(kReadAheadBytes - below(60), ' ');
    const size_t layout = below(3);
    for (size_t pair = 0; pair < 8; ++pair) {
      content += column();
      if (layout != 2) content += ',';
      content += column();
      content += layout == 1 && pair % 2 == 0 ? "," : "\r\n";
    }
    ArcFile quick(content), general(content), shadow(content);
    // The shadow follows the quick reader, to count the pairs that the
    // column reader takes by itself.
    ChannelState& shadowState = shadow.channels.openedChannel(3, 0, 0);
    for (int pair = 0; pair < 8; ++pair) {
      const Read expected = readWith(general, false);
      const uint64_t from = shadowState.position();
      float a = -1, b = -1;
      const bool byColumn = readColumnPair(shadowState, a, b);
      const Read read = readWith(quick, true);
      ASSERT_EQ(read, expected)
          << "pair " << pair << " of column file " << file << ": " << content;
      if (expected.number != 0) break;
      ++columnPairs;
      if (byColumn) {
        ++columnTaken;
        ASSERT_EQ(shadowState.position(), read.position) << content;
        ASSERT_EQ(std::bit_cast<uint32_t>(a), read.first) << content;
        ASSERT_EQ(std::bit_cast<uint32_t>(b), read.second) << content;
      } else {
        shadowState.consume(read.position - from);
      }
    }
  }
  EXPECT_GT(columnPairs, 8000);
  EXPECT_GT(columnTaken, columnPairs / 2);
}

// That a quick reader's pair `a`, `b`, after which its channel stands at
// `position`, is the pair that the general reader reads from `general`,
// ending at the same position.
void expectGeneralPair(ArcFile& general, float a, float b, uint64_t position,
                       std::string_view shown) {
  float y = -1, x = -1;
  readItems(general.channels, 3, {&y, &x});
  ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(y)) << shown;
  ASSERT_EQ(std::bit_cast<uint32_t>(b), std::bit_cast<uint32_t>(x)) << shown;
  ASSERT_EQ(position, general.channels.openedChannel(3, 0, 0).position())
      << shown;
}

// One random item of a point line for the tests around the quick readers'
// bounds: `leading()` blanks, a sign or none, below `digitsBound` digits,
// then (unless one draw in `pointOdds` says not) a point and up to four
// digits, `trailing()` blanks, and a delimiter (a line end for the last
// item of a line) or, one time in twelve, one of the `odd` bytes.
template <class Leading, class Trailing>
std::string randomItem(testing::Below& below, bool last, Leading leading,
                       size_t digitsBound, size_t pointOdds, Trailing trailing,
                       std::span<const std::string_view> odd) {
  constexpr std::string_view kSigns[] = {"", "", "", "-", "+"};
  constexpr std::string_view kDelimiters[] = {",", ":", "\r\n", "\r", " "};
  std::string text(leading(), ' ');
  text += kSigns[below(5)];
  for (size_t i = below(digitsBound); i > 0; --i)
    text += static_cast<char>('0' + below(10));
  if (below(pointOdds) != 0) {
    text += '.';
    for (size_t i = below(5); i > 0; --i)
      text += static_cast<char>('0' + below(10));
  }
  text.append(trailing(), ' ');
  text += below(12) == 0 ? odd[below(odd.size())]
                         : kDelimiters[last ? 2 + below(2) : below(5)];
  return text;
}

// The word-at-a-time point line against the general reader, on lines of
// the shapes around its bounds: zero to nine blanks before and after an
// item, zero to eight integer digits, zero to four after the point, signs,
// and now and then a byte it leaves to the general reader.  Where it takes
// a pair, the values and the bytes consumed are those of the general
// reader; where it does not, nothing is consumed.  Each line is followed
// by more of the file, as lines are inside a read-ahead fill.
TEST(ReadPlainPair, AgreesWithTheGeneralReaderAroundItsBounds) {
  testing::Below below(20261219);
  const std::string_view odd[] = {
      std::string_view("\0", 1), "\x1a", "\"", "x", "E", "\n", "\t", "."};
  auto item = [&](bool last) {
    return randomItem(
        below, last, [&] { return below(10); }, 9, 4,
        [&] { return below(10) == 0 ? below(10) : below(2); }, odd);
  };
  int taken = 0;
  for (int n = 0; n < 40000; ++n) {
    const std::string content =
        item(false) + item(true) + "L2101,1,1,2\r\n" + std::string(64, ' ');
    ArcFile quick(content), general(content);
    ChannelState& channel = quick.channels.openedChannel(3, 0, 0);
    float a = -1, b = -1;
    if (!readPlainPair(channel, a, b)) {
      ASSERT_EQ(channel.position(), 0u) << content;
      continue;
    }
    ++taken;
    ASSERT_NO_FATAL_FAILURE(
        expectGeneralPair(general, a, b, channel.position(), content));
  }
  EXPECT_GT(taken, 4000);
}

// The masks of a line's 32 bytes as the machine builds them against a byte
// at a time: bytes of every value, the ones next to the digits, the blank
// and the sign bit the most often.
TEST(LineMasks, AgreeWithTheBytesOneAtATime) {
  testing::Below below(20261220);
  constexpr unsigned char kNear[] = {'/',  '0',  '9',  ':',  ' ',  0x1F,
                                     0x21, 0x80, 0xA0, 0xB0, 0xB9, 0xFF};
  for (int n = 0; n < 20000; ++n) {
    char bytes[kLineMaskBytes];
    for (char& c : bytes)
      c = static_cast<char>(below(2) == 0 ? kNear[below(std::size(kNear))]
                                          : below(256));
    const LineMasks machine = lineMasks(bytes);
    const LineMasks one = lineMasksByBytes(bytes);
    ASSERT_EQ(machine.blanks, one.blanks) << n;
    ASSERT_EQ(machine.digits, one.digits) << n;
  }
  // And by hand: a blank at byte 0, digits at 1 and 31, nothing above.
  std::string line(kLineMaskBytes, 'x');
  line[0] = ' ';
  line[1] = '7';
  line[31] = '0';
  EXPECT_EQ(lineMasks(line.data()).blanks, uint64_t{1});
  EXPECT_EQ(lineMasks(line.data()).digits, (uint64_t{1} << 31) | 2u);
}

// What the wide reader of a point line does with one line (followed by
// more of the file, or by the end of the buffered bytes): takes it with
// the general reader's values and end, or leaves it, consuming nothing;
// and the chain of readers gives the general reader's pair either way.
struct WideCase {
  std::string_view line;
  bool taken;
};

using PairReader = bool (*)(ChannelState&, float&, float&);

void expectReaderAsGeneral(PairReader reader, const std::string& content,
                           bool taken, std::string_view shown) {
  ArcFile wide(content), chain(content), general(content);
  ChannelState& channel = wide.channels.openedChannel(3, 0, 0);
  float a = -1, b = -1;
  ASSERT_EQ(reader(channel, a, b), taken) << shown;
  uint16_t number = 0;
  float y = -1, x = -1;
  try {
    readItems(general.channels, 3, {&y, &x});
  } catch (const RuntimeError& raised) {
    number = raised.number;
  }
  float cy = -1, cx = -1;
  uint16_t chainNumber = 0;
  try {
    readSinglePair(chain.channels, 3, cy, cx);
  } catch (const RuntimeError& raised) {
    chainNumber = raised.number;
  }
  const size_t generalEnd = general.channels.openedChannel(3, 0, 0).position();
  EXPECT_EQ(chainNumber, number) << shown;
  EXPECT_EQ(chain.channels.openedChannel(3, 0, 0).position(), generalEnd)
      << shown;
  EXPECT_EQ(std::bit_cast<uint32_t>(cy), std::bit_cast<uint32_t>(y)) << shown;
  EXPECT_EQ(std::bit_cast<uint32_t>(cx), std::bit_cast<uint32_t>(x)) << shown;
  if (!taken) {
    EXPECT_EQ(channel.position(), 0u) << shown;
    return;
  }
  ASSERT_EQ(number, 0) << shown;
  EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(y)) << shown;
  EXPECT_EQ(std::bit_cast<uint32_t>(b), std::bit_cast<uint32_t>(x)) << shown;
  EXPECT_EQ(channel.position(), generalEnd) << shown;
}

void expectWideAsGeneral(const std::string& content, bool taken,
                         std::string_view shown) {
  expectReaderAsGeneral(readWidePair, content, taken, shown);
}

// Whether `reader` takes `line`, followed by `rest`, where it begins
// `needed` bytes before the end of the first read-ahead fill and one byte
// later: when `taken`, only with the `needed` bytes that it looks at
// buffered; never otherwise.
void expectTakenAcrossFill(PairReader reader, const std::string& line,
                           const std::string& rest, size_t needed, bool taken) {
  for (size_t before :
       {kReadAheadBytes - needed + 1, kReadAheadBytes - needed}) {
    ArcFile skip(std::string(before, ' ') + line + rest);
    ChannelState& channel = skip.channels.openedChannel(3, 0, 0);
    channel.available(item_location::kRead);  // the first fill, from 0
    channel.consume(before);
    float a = -1, b = -1;
    EXPECT_EQ(reader(channel, a, b),
              taken && before == kReadAheadBytes - needed)
        << line;
  }
}

TEST(ReadWidePair, EdgesOfItsShape) {
  using namespace std::string_view_literals;
  const WideCase cases[] = {
      {"  404.98,  747.52\r\n", true},
      {"4040.98,747.52\r\n", true},
      {"404.98,747.52\r\n", false},      // the point fewer than 4 bytes in
      {"  404.98  747.52\r\n", true},    // blanks only between the items
      {"  404.98 , 747.52 \r\n", true},  // blanks before the delimiters
      {"   1.5:2.5:", true},
      {"   1.5,2.5,3.5,4.5\r\n", true},  // two pairs a line: the first
      {"   1.5,2.5\r7", true},           // CR without LF
      {"   1.5\r\n2.5\r\n", true},       // one item a line
      {"   1.5\r\n\r\n", false},         // an empty line where a number is
      {"   0.0,0.\r\n", true},
      {"   -0.0,-0.\r\n", false},  // signs: the item-wise reader's
      {"   -12.5,3.25\r\n", false},
      {"   12.5,+3.25\r\n", false},
      {"9999.999,0000.001\r\n", true},  // four digits, three decimals
      {"12345.6,1.5\r\n", false},       // five digits before the point
      {"  01234.5,1.5\r\n", false},     // leading zeros count
      {"  1.5,123.4567\r\n", false},    // four decimals
      {"  15,2.5\r\n", false},          // no point
      {"  1.5,25\r\n", false},
      {"  .5,2.5\r\n", false},  // no digit before the point
      {"  1.5,-.5\r\n", false},
      {"  1.5E3,2.5\r\n", false},  // an exponent
      {"  1.5 E3,2.5\r\n", false},
      {"  1.5,,2.5\r\n", false},  // an empty item: the general reader's error
      {"  1.5,\r\n", false},
      {"  1.2.3,2.5\r\n", false},  // a second point
      {"  1.5\n2.5\r\n", false},   // LF without CR
      {"  1.5\t,2.5\r\n", false},
      {"\t  1.5,2.5\r\n", false},
      {"  1.5,\"2.5\"\r\n", false},  // quotes
      {"  1.5 \"2.5\r\n", false},
      {"  1.5\0,2.5\r\n"sv, false},  // NUL
      {"  1.5 \0,2.5\r\n"sv, false},
      {"  1.5\x1a,2.5\r\n", false},  // an end mark that is not the last byte
      {"  1.5 \x1a,2.5\r\n", false},
      {"  1.5,2.5x\r\n", false},
      {"   1.5,2.5 x\r\n", true},  // the next item begins at the x
      {"   1.5,                       2.5\r\n", false},  // past 32 bytes
      {"   1.5,                 2.5,\r\n", true},
      {"   1.5,                    2.5                 \r\n", false},
  };
  for (const WideCase& c : cases) {
    const std::string line(c.line);
    expectWideAsGeneral(line + "L2101,1,1,2\r\n" + std::string(64, ' '),
                        c.taken, line);
    // At the end of the file the line is too short for the wide reader.
    expectWideAsGeneral(line, false, line);
    // Across the end of a read-ahead fill: taken only when 40 bytes are
    // buffered behind its start.
    expectTakenAcrossFill(readWidePair, line,
                          "L2101,1,1,2\r\n" + std::string(64, ' '), 40,
                          c.taken);
  }
}

// The wide reader against the general reader on random lines of the
// shapes around its bounds: zero to twelve blanks before and after each
// item, signs, zero to six digits before the point and zero to four after
// it, or no point, every delimiter, now and then an odd byte, and at every
// distance from the end of a read-ahead fill.
TEST(ReadWidePair, AgreesWithTheGeneralReaderOnRandomLines) {
  testing::Below below(20261221);
  const std::string_view odd[] = {
      std::string_view("\0", 1), "\x1a", "\"", "x", "E", "\n", "\t", ".", "-"};
  auto item = [&](bool last) {
    return randomItem(
        below, last, [&] { return below(4) == 0 ? below(13) : 1 + below(4); },
        7, 8, [&] { return below(6) == 0 ? below(13) : 0; }, odd);
  };
  int taken = 0;
  for (int n = 0; n < 120000; ++n) {
    const std::string line = item(false) + item(true);
    std::string content = line + "L2101,1,1,2\r\n" + std::string(64, ' ');
    size_t before = 0;
    if (n % 8 == 0) {
      before = kReadAheadBytes - below(48);
      content.insert(0, before, ' ');
    }
    ArcFile wide(content), general(content);
    ChannelState& channel = wide.channels.openedChannel(3, 0, 0);
    ChannelState& other = general.channels.openedChannel(3, 0, 0);
    // The first fill from byte 0, so that the line lies across its end.
    channel.available(item_location::kRead);
    other.available(item_location::kRead);
    channel.consume(before);
    other.consume(before);
    float a = -1, b = -1;
    if (!readWidePair(channel, a, b)) {
      ASSERT_EQ(channel.position(), before) << line;
      continue;
    }
    ++taken;
    ASSERT_NO_FATAL_FAILURE(
        expectGeneralPair(general, a, b, channel.position(), line));
  }
  EXPECT_GT(taken, 3000);
}

// Both column readers, the one with vector operations and the one a byte
// at a time: what each does with a line that is, or nearly is, two items
// right-aligned in eight columns.
constexpr PairReader kColumnReaders[] = {readColumnPair, readColumnPairByWords};

TEST(ReadColumnPair, EdgesOfItsShape) {
  using namespace std::string_view_literals;
  const WideCase cases[] = {
      {"   880.0,   441.1\r\n", true},
      {"  993.36,  529.81\r\n", true},
      {"  374.66, 1065.89\r\n", true},
      {"   880.0   441.1\r\n", true},    // no comma: blanks between
      {"   880.0,   441.1,", true},      // two pairs a line: the first
      {"   880.0,   441.1\r7", true},    // CR without LF
      {"9999.999,0000.001\r\n", true},   // four digits, three decimals
      {"    1.5,    2.5 \r\n", false},   // the second one a column early
      {"    1.5,     2.5\r\n", false},   // ... or late
      {"   880.0:   441.1\r\n", false},  // a colon: the wide reader's
      {"   880.0,   441.1:", false},
      {"   880.0,   441.1 \r\n", false},
      {"   880.0,   441.1\n", false},
      {"   880.0,   441.1x", false},
      {"   880.0,  441.1\r\n\r\n", false},
      {"9999.9991234.567\r\n", false},  // no blank between the items
      {"12345.67,  441.1\r\n", false},  // five digits before the point
      {"   880.0,12345.67\r\n", false},
      {"1.234567,   441.1\r\n", false},  // four decimals or more
      {"   880.0,  4.4111\r\n", false},
      {"     880,   441.1\r\n", false},  // no point
      {"   880.0,     441\r\n", false},
      {"    .125,   441.1\r\n", false},  // no digit before the point
      {"   880.0,    .125\r\n", false},
      {"  -880.0,   441.1\r\n", false},  // signs: the item-wise reader's
      {"   880.0,  +441.1\r\n", false},
      {"  88.0.0,   441.1\r\n", false},  // a second point
      {"   880.0, 4.41.1\r\n", false},
      {"  8 80.0,   441.1\r\n", false},  // a blank inside
      {"   880.0,   4 1.1\r\n", false},
      {"\t  880.0,   441.1\r\n", false},
      {"   880.0,\t  441.1\r\n", false},
      {"   880\0.0,   441.1\r\n"sv, false},  // NUL
      {"   880.0,   441\0.1\r\n"sv, false},
      {"   880.0,   441.1\0\r\n"sv, false},
      {"   880.0\x1a   441.1\r\n", false},
      {"   880.0,  \"441.1\r\n", false},
      {"        ,   441.1\r\n", false},  // an empty item
      {"   880.0,        \r\n", false},
  };
  for (PairReader reader : kColumnReaders)
    for (const WideCase& c : cases) {
      const std::string line(c.line);
      expectReaderAsGeneral(reader, line + "L2101,1,1,2\r\n", c.taken, line);
      // At the end of the file, taken when the bytes it looks at are there.
      expectReaderAsGeneral(reader, line, c.taken && line.size() >= 19, line);
      // Across the end of a read-ahead fill: taken only when 19 bytes are
      // buffered behind its start.
      expectTakenAcrossFill(reader, line, "L2101,1,1,2\r\n", 19, c.taken);
    }
}

// Every item of eight bytes of blanks, sevens, points and minus signs,
// first as the first item of a column line and then as the second: the
// column readers take exactly the sixteen shapes (blanks, one to four
// digits, a point, up to three digits), and each of them as the general
// reader reads it.
TEST(ReadColumnPair, TakesExactlyTheSixteenShapes) {
  constexpr char kBytes[] = {' ', '7', '.', '-'};
  for (PairReader reader : kColumnReaders)
    for (bool first : {true, false}) {
      int taken = 0;
      for (unsigned n = 0; n < 1u << 16; ++n) {
        std::string item(8, ' ');
        for (int k = 0; k < 8; ++k) item[k] = kBytes[n >> (2 * k) & 3];
        const std::string line =
            first ? item + ",  441.25\r\n" : "  880.75," + item + "\r\n";
        const std::string content = line + "L2101,1,1,2\r\n";
        ArcFile column(content);
        ChannelState& channel = column.channels.openedChannel(3, 0, 0);
        float a = -1, b = -1;
        if (!reader(channel, a, b)) {
          ASSERT_EQ(channel.position(), 0u) << line;
          continue;
        }
        ++taken;
        const size_t point = item.find('.');
        const size_t digits = item.find('7');
        ASSERT_TRUE(point >= 4 && digits < point && point - digits <= 4 &&
                    item.find_first_not_of('7', digits) == point &&
                    item.find_first_not_of('7', point + 1) == item.npos &&
                    item.find_first_not_of(' ') == digits)
            << line;
        ArcFile general(content);
        ASSERT_NO_FATAL_FAILURE(
            expectGeneralPair(general, a, b, channel.position(), line));
      }
      EXPECT_EQ(taken, 16);
    }
}

// The column readers against the general reader and against each other
// on random lines near the column shape: items of six to ten bytes, with
// blanks before and after, signs, zero to five digits before the point and
// zero to four after it, or no point, every delimiter, now and then an odd
// byte, and at every distance from the end of a read-ahead fill.  Where one
// takes a pair, so does the other, with the general reader's values and
// end; where it does not, nothing is consumed.
TEST(ReadColumnPair, AgreesWithTheGeneralReaderOnRandomLines) {
  testing::Below below(20261222);
  constexpr std::string_view kOdd[] = {
      std::string_view("\0", 1), "\x1a", "\"", "x", "\n", "\t", ".", "-"};
  constexpr std::string_view kSigns[] = {"", "", "", "", "", "-", "+"};
  constexpr std::string_view kDelimiters[] = {",", ",",    ",",  "",
                                              ":", "\r\n", "\r", " "};
  auto item = [&](bool last) {
    std::string number(kSigns[below(std::size(kSigns))]);
    for (size_t i = below(6); i > 0; --i)
      number += static_cast<char>('0' + below(10));
    if (below(8) != 0) {
      number += '.';
      for (size_t i = below(5); i > 0; --i)
        number += static_cast<char>('0' + below(10));
    }
    const size_t width = below(4) == 0 ? 6 + below(5) : 8;
    std::string text(width > number.size() ? width - number.size() : 0, ' ');
    text += number;
    if (below(12) == 0) text.insert(below(text.size() + 1), kOdd[below(8)]);
    if (last)
      text +=
          below(4) == 0 ? kDelimiters[below(std::size(kDelimiters))] : "\r\n";
    else
      text += below(4) == 0   ? kDelimiters[below(std::size(kDelimiters))]
              : below(3) == 0 ? ""
                              : ",";
    return text;
  };
  int taken = 0;
  for (int n = 0; n < 120000; ++n) {
    const std::string line = item(false) + item(true);
    std::string content = line + "L2101,1,1,2\r\n";
    size_t before = 0;
    if (n % 8 == 0) {
      before = kReadAheadBytes - below(24);
      content.insert(0, before, ' ');
    }
    ArcFile general(content);
    ChannelState& other = general.channels.openedChannel(3, 0, 0);
    other.available(item_location::kRead);
    other.consume(before);
    float y = -1, x = -1;
    bool generalRead = true;
    try {
      readItems(general.channels, 3, {&y, &x});
    } catch (const RuntimeError&) {
      generalRead = false;
    }
    int takenBy = 0;
    for (PairReader reader : kColumnReaders) {
      ArcFile column(content);
      ChannelState& channel = column.channels.openedChannel(3, 0, 0);
      // The first fill from byte 0, so that the line lies across its end.
      channel.available(item_location::kRead);
      channel.consume(before);
      float a = -1, b = -1;
      if (!reader(channel, a, b)) {
        ASSERT_EQ(channel.position(), before) << line;
        continue;
      }
      ++takenBy;
      ASSERT_TRUE(generalRead) << line;
      ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(y)) << line;
      ASSERT_EQ(std::bit_cast<uint32_t>(b), std::bit_cast<uint32_t>(x)) << line;
      ASSERT_EQ(channel.position(), other.position()) << line;
    }
    ASSERT_NE(takenBy, 1) << "only one column reader takes " << line;
    taken += takenBy / 2;
  }
  EXPECT_GT(taken, 4000);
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
