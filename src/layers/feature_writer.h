// The objects of the conversion: for each record that passes the line-type
// filter, an attribute row in the .mid file (channel 4) and a Pline object
// in the .mif file (channel 2): its Pline line, one coordinate line per
// pair, and the layer's pen line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "layers/arc_reader.h"
#include "values/values.h"

namespace quelvane {

// Codes below 5, and 7, are drawn; 5, 6 and 8 upward are not.
inline bool passesLineTypeFilter(int16_t lineTypeCode) {
  return lineTypeCode < 5 || lineTypeCode == 7;
}

// The record's own pieces, each built whole in one buffer and ready for
// its one write: the first two columns of the attribute row
// ("folder/serial", and "class", each with the comma after it), the Pline
// line and the pen line with their line ends.  They are the bytes that the
// text operations and the line end give (concatTexts of the quote, the
// texts and the separators; "Pline " and int16ToText; the pen clause; then
// CR LF).  A buffer is grown when the piece needs more room, never shrunk;
// each gives the view of its piece at the buffer's start.
// The row id piece is made in two parts: its quote, the folder text and the
// slash, put at the buffer's start (their length comes back), and then, after
// those `prefixBytes`, the serial text, the quote and the comma (the view
// of the whole piece comes back).  A buffer that keeps its prefix serves
// every row of one folder.
size_t rowIdPrefix(std::string& buffer, std::string_view folderText);
std::string_view rowIdAfterPrefix(std::string& buffer, size_t prefixBytes,
                                  std::string_view serialText);
std::string_view rowClassPiece(std::string& buffer, std::string_view classText);
inline constexpr size_t kPlineLineBytes = 6 + kMaxInt16TextBytes + 2;
using PlineLine = char[kPlineLineBytes];
std::string_view plineLine(PlineLine& line, int16_t pointCount);
std::string_view penLine(std::string& buffer, std::string_view penClause);

class FeatureWriter {
 public:
  // The rows of the folder `folderText`, looked at once here: its bytes
  // must stay as they are while the writer lives.
  FeatureWriter(LayerSteps& steps, FileChannels& channels,
                std::string_view folderText);

  // [+25 to +30] The attribute row, then the Pline line.
  void beginFeature(const ArcRecord& record);
  // [+34, +35] The coordinate line of a drawn record's pair: x = originX +
  // offsetX, then y = originY + offsetY, their steps begun on the pair
  // loop's `steps`.
  template <StepCheck kCheck = StepCheck::kEach>
  void writePoint(LayerSteps& steps, const SheetOrigin& origin,
                  const PointPair& pair);
  // [+38 to +40] The pen line.
  void endFeature(const ArcRecord& record, std::string_view penClause);

 private:
  // The steps and writes of a drawn record's row and Pline line, and of a
  // record's pen line, each step begun as kCheck says.
  template <StepCheck kCheck>
  void writeRow(const ArcRecord& record, bool plainRow);
  template <StepCheck kCheck>
  void writePen(bool drawn, std::string_view penClause);
  void writeCoordinate(double origin, float offset, Separator separator);
  [[gnu::noinline]] void writeCoordinateByPattern(double origin, float offset,
                                                  Separator separator);

  LayerSteps steps_;    // a copy: two words, one load less a step
  bool folderPlain_;    // the folder text holds no byte below 0x0E
  std::string rowId_;   // the row id piece, its prefix the folder's
  size_t rowIdPrefix_;  // the bytes of that prefix
  FileChannels& channels_;
  RunTally& tally_;    // records, objects and points written
  std::string piece_;  // the piece being written, reused
  std::string pen_;    // the pen line, reused
};

}  // namespace quelvane
