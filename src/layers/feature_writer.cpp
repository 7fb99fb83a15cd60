#include "layers/feature_writer.h"

#include "values/values.h"

namespace quelvane {

namespace {
constexpr std::string_view kCoordinatePattern = "########.#";
}  // namespace

void FeatureWriter::beginFeature(const ArcRecord& record,
                                 std::string_view folderText) {
  ++tally_.records;
  steps_.begin(LayerStep::kTestRowFilter);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    ++tally_.objects;
    // Written byte for byte: a quote or a comma inside stays as it is.
    std::string quote = charFromCode({34});
    steps_.begin(LayerStep::kWriteRowId);
    channels_.writeText(
        channel::kMid,
        concatTexts({quote, folderText, "/", record.serialText, quote, ","}),
        Separator::kContinue);
    steps_.begin(LayerStep::kWriteRowClass);
    channels_.writeText(channel::kMid,
                        concatTexts({quote, record.classText, quote, ","}),
                        Separator::kContinue);
    steps_.begin(LayerStep::kWriteRowLineType);
    channels_.writeInteger(channel::kMid, record.lineTypeCode,
                           Separator::kEndLine);
    steps_.begin(LayerStep::kWritePlineLine);
    channels_.writeText(channel::kMif,
                        concatText("Pline ", int16ToText(record.pointCount)),
                        Separator::kEndLine);
    steps_.begin(LayerStep::kEndRow);
  }
  // A record that fails goes on with its pair loop.
}

void FeatureWriter::writeCoordinate(double origin, float offset,
                                    Separator separator) {
  // The double and the single are added exactly as they are, rounded once
  // to a 64-bit significand.
  const ExtendedReal sum = addSingleToDouble(origin, offset);
  checkArithmetic();
  channels_.beginPattern(channel::kMif, kCoordinatePattern);
  channels_.printWithPattern(sum, separator);
  channels_.endPattern();
}

void FeatureWriter::writePoint(const ArcRecord& record,
                               const SheetOrigin& origin,
                               const PointPair& pair) {
  steps_.begin(LayerStep::kTestPointFilter);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    // x comes first on the line: field 10 with the second item.
    steps_.begin(LayerStep::kWriteX);
    writeCoordinate(origin.originX, pair.offsetX, Separator::kContinue);
    steps_.begin(LayerStep::kWriteY);
    writeCoordinate(origin.originY, pair.offsetY, Separator::kEndLine);
    ++tally_.points;
  }
  steps_.begin(LayerStep::kEndPoint);
}

void FeatureWriter::endFeature(const ArcRecord& record,
                               std::string_view penClause) {
  steps_.begin(LayerStep::kTestPenFilter);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    steps_.begin(LayerStep::kWritePenLine);
    channels_.writeText(channel::kMif, penClause, Separator::kEndLine);
  }
  steps_.begin(LayerStep::kEndPen);
}

}  // namespace quelvane
