#include "layers/feature_writer.h"

#include "layers/layer_table.h"
#include "values/extended_real.h"
#include "values/number_conversion.h"
#include "values/text_ops.h"

namespace quelvane {

namespace {
constexpr std::string_view kCoordinatePattern = "########.#";
}  // namespace

void FeatureWriter::beginFeature(const ArcRecord& record,
                                 std::string_view folderText) {
  steps_.step(25);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    // Written byte for byte: a quote or a comma inside stays as it is.
    std::string quote = charFromCode({34});
    steps_.step(26);
    channels_.writeText(
        channel::kMid,
        concatTexts({quote, folderText, "/", record.serialText, quote, ","}),
        Separator::kContinue);
    steps_.step(27);
    channels_.writeText(channel::kMid,
                        concatTexts({quote, record.classText, quote, ","}),
                        Separator::kContinue);
    steps_.step(28);
    channels_.writeInteger(channel::kMid, record.lineTypeCode,
                           Separator::kEndLine);
    steps_.step(29);
    channels_.writeText(channel::kMif,
                        concatText("Pline ", int16ToText(record.pointCount)),
                        Separator::kEndLine);
    steps_.step(30);
  }
  // A record that fails goes on with its pair loop.
}

void FeatureWriter::writeCoordinate(double origin, float offset,
                                    Separator separator) {
  // The double and the single are added exactly as they are, rounded once
  // to a 64-bit significand.
  ExtendedReal sum =
      add(ExtendedReal::fromDouble(origin), ExtendedReal::fromSingle(offset));
  checkArithmetic();
  channels_.beginPattern(channel::kMif, kCoordinatePattern);
  channels_.printWithPattern(sum, separator);
  channels_.endPattern();
}

void FeatureWriter::writePoint(const ArcRecord& record,
                               const SheetOrigin& origin,
                               const PointPair& pair) {
  steps_.step(33);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    // x comes first on the line: field 10 with the second item.
    steps_.step(34);
    writeCoordinate(origin.originX, pair.offsetX, Separator::kContinue);
    steps_.step(35);
    writeCoordinate(origin.originY, pair.offsetY, Separator::kEndLine);
  }
  steps_.step(36);
}

void FeatureWriter::endFeature(const ArcRecord& record,
                               std::string_view penClause) {
  steps_.step(38);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    steps_.step(39);
    channels_.writeText(channel::kMif, penClause, Separator::kEndLine);
  }
  steps_.step(40);
}

}  // namespace quelvane
