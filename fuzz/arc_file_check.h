// One layer's arc file through convertLayer on the fake file system: the arc
// reader, item input, number reading and feature output over any bytes.
//
// A run-time error is the program's normal answer to a bad file; only the
// numbers that a data file can give are accepted (5, 6, 15, 54, 58), at a
// step of the layer.  Whatever ended the layer, the output holds whole
// lines of the three kinds the layer writes.
//
// The same bytes are also read as nothing but point pairs, once by the
// quick pair reader and once by the general item reader: pair for pair
// they give the same values, or the same error.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_file_system.h"
#include "layers/layers.h"
#include "textio/textio.h"
#include "values/values.h"

namespace quelvane::fuzz {

// A console that shows nothing, answers nothing and is checked at every
// 11th step, as the real one is.
class QuietConsole : public ConsolePort {
 public:
  void printText(std::string_view) override {}
  void printLine(std::string_view) override {}
  std::string promptLine(std::string_view, AnswerRule) override { return {}; }
  void setCloseReason(EndReason) override {}
  void checkWhileReading() override {}  // it has no events

 protected:
  void processEvents(uint16_t) override { countdown_ = 10; }
};

inline bool isDataFileError(uint16_t number) {
  return number == error::kIllegalCall || number == error::kOverflow ||
         number == error::kStringTooLong || number == error::kReadFailure ||
         number == error::kBadNumericItem;
}

// The lines of a .mif body that a layer writes: "Pline n", coordinate lines
// (fields of blanks, digits, a point and a sign, or the overflow form) and
// the pen line; the empty text after the last line end.
inline std::string checkMifLines(std::string_view mif,
                                 std::string_view penClause) {
  size_t start = 0;
  while (start < mif.size()) {
    size_t end = mif.find("\r\n", start);
    if (end == std::string_view::npos)
      return "a .mif line without its line end";
    std::string_view line = mif.substr(start, end - start);
    start = end + 2;
    if (line.substr(0, 6) == "Pline " || line == penClause) continue;
    if (line.empty()) return "an empty .mif line";
    for (char c : line)
      if (std::string_view(" 0123456789.-%D+").find(c) == std::string::npos)
        return "a byte that no coordinate field holds: " + std::string(line);
  }
  return {};
}

inline size_t countOf(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

// One pair read: the two singles' bits, or the error that ended the read.
struct PairRead {
  uint32_t first = 0, second = 0;
  uint16_t number = 0, location = 0;
  bool operator==(const PairRead&) const = default;
};

template <typename Read>
std::vector<PairRead> pairsOf(std::string_view bytes, Read read) {
  testing::FakeFileSystem fileSystem;
  fileSystem.files["points"] = std::string(bytes);
  FileChannels channels(fileSystem);
  channels.openChannel("points", static_cast<int>(OpenMode::kInput),
                       kShareReadWrite, channel::kArc);
  std::vector<PairRead> pairs;
  // Every pair takes at least two bytes: the count bounds the loop.
  for (size_t i = 0; i <= bytes.size() && !channels.atEnd(channel::kArc); ++i) {
    PairRead pair;
    arithmeticFlags() = 0;
    try {
      float first = 0, second = 0;
      read(channels, first, second);
      pair.first = std::bit_cast<uint32_t>(first);
      pair.second = std::bit_cast<uint32_t>(second);
    } catch (const RuntimeError& raised) {
      pair.number = raised.number;
      pair.location = raised.location;
    }
    pairs.push_back(pair);
    if (pair.number != 0) break;
  }
  arithmeticFlags() = 0;
  return pairs;
}

inline std::string checkPairReaders(std::string_view bytes) {
  std::vector<PairRead> quick =
      pairsOf(bytes, [](FileChannels& channels, float& first, float& second) {
        readSinglePair(channels, channel::kArc, first, second);
      });
  std::vector<PairRead> general =
      pairsOf(bytes, [](FileChannels& channels, float& first, float& second) {
        readItems(channels, channel::kArc, {&first, &second});
      });
  if (quick.size() > bytes.size() || general.size() > bytes.size() + 1)
    return "pair reads that take no bytes";
  for (size_t i = 0; i < quick.size() && i < general.size(); ++i)
    if (!(quick[i] == general[i]))
      return "pair " + std::to_string(i + 1) +
             " differs between the quick and the general item reader";
  if (quick.size() != general.size())
    return "the quick and the general item reader read different counts";
  return {};
}

inline std::string checkArcFile(std::string_view arc) {
  if (std::string finding = checkPairReaders(arc); !finding.empty())
    return finding;
  const LayerSpec& layer = kLayerTable[0];
  testing::FakeFileSystem fileSystem;
  fileSystem.files["F" + std::string(layer.relativeArcPath)] = std::string(arc);
  QuietConsole console;
  std::string finding;
  {
    FileChannels channels(fileSystem);
    channels.openChannel("out.mif", static_cast<int>(OpenMode::kOutput),
                         kShareRead, channel::kMif);
    channels.openChannel("out.mid", static_cast<int>(OpenMode::kOutput),
                         kShareRead, channel::kMid);
    arithmeticFlags() = 0;
    try {
      convertLayer(console, channels, layer, "F");
    } catch (const RuntimeError& raised) {
      arithmeticFlags() = 0;
      const uint16_t step = console.stepNumber();
      if (!isDataFileError(raised.number))
        finding = "error " + std::to_string(raised.number) +
                  ", which no data file may give";
      else if (step <= layer.stepBase || step > layer.stepBase + 45)
        finding = "error at step " + std::to_string(step) +
                  ", outside the layer's steps";
    }
    channels.closeAll();
  }
  if (!finding.empty()) return finding;
  const std::string& mif = fileSystem.files["out.mif"];
  const std::string& mid = fileSystem.files["out.mid"];
  if (mif.empty() || mif.back() != '\x1a' || mid.empty() ||
      mid.back() != '\x1a')
    return "an output file without its end byte";
  std::string_view mifBody(mif.data(), mif.size() - 1);
  std::string_view midBody(mid.data(), mid.size() - 1);
  // A record that passes writes its row and then its Pline line, with no
  // read between them.
  if (countOf(mifBody, "Pline ") != countOf(midBody, "\r\n"))
    return "rows and Pline objects differ in number";
  if (!midBody.empty() && midBody.substr(midBody.size() - 2) != "\r\n")
    return "a .mid row without its line end";
  std::string pen(layer.penClause);
  return checkMifLines(mifBody, pen);
}

}  // namespace quelvane::fuzz
