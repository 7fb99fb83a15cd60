// The objects of the conversion: for each record that passes the line-type
// filter, an attribute row in the .mid file (channel 4) and a Pline object
// in the .mif file (channel 2): its Pline line, one coordinate line per
// pair, and the layer's pen line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "layers/arc_reader.h"

namespace quelvane {

// Codes below 5, and 7, are drawn; 5, 6 and 8 upward are not.
inline bool passesLineTypeFilter(int16_t lineTypeCode) {
  return lineTypeCode < 5 || lineTypeCode == 7;
}

// The record's own pieces, each built in one buffer: the first two columns
// of the attribute row ("folder/serial", and "class", each with the comma
// after it) and the Pline line without its line end.  They are the bytes
// that the text operations give (concatTexts of the quote, the texts and
// the separators; "Pline " and int16ToText).
void rowIdPiece(std::string& out, std::string_view folderText,
                std::string_view serialText);
void rowClassPiece(std::string& out, std::string_view classText);
void plineLine(std::string& out, int16_t pointCount);

class FeatureWriter {
 public:
  FeatureWriter(LayerSteps& steps, FileChannels& channels)
      : steps_(steps), channels_(channels), tally_(steps.tally()) {}

  // [+25 to +30] The attribute row, then the Pline line.
  void beginFeature(const ArcRecord& record, std::string_view folderText);
  // [+33 to +36] x = originX + offsetX, then y = originY + offsetY.
  template <StepCheck kCheck = StepCheck::kEach>
  void writePoint(const ArcRecord& record, const SheetOrigin& origin,
                  const PointPair& pair);
  // [+38 to +40] The pen line.
  void endFeature(const ArcRecord& record, std::string_view penClause);

 private:
  void writeCoordinate(double origin, float offset, Separator separator);
  [[gnu::noinline]] void writeCoordinateByPattern(double origin, float offset,
                                                  Separator separator);

  LayerSteps steps_;  // a copy: two words, one load less a step
  FileChannels& channels_;
  RunTally& tally_;    // records, objects and points written
  std::string piece_;  // the piece being written, reused
};

}  // namespace quelvane
