#include "layers/feature_writer.h"

#include <algorithm>

#include "values/values.h"

namespace quelvane {

namespace {
constexpr std::string_view kCoordinatePattern = "########.#";
}  // namespace

void rowIdPiece(std::string& out, std::string_view folderText,
                std::string_view serialText) {
  out.resize(folderText.size() + serialText.size() + 4);
  char* p = out.data();
  *p++ = '"';
  p = std::copy(folderText.begin(), folderText.end(), p);
  *p++ = '/';
  p = std::copy(serialText.begin(), serialText.end(), p);
  *p++ = '"';
  *p = ',';
}

void rowClassPiece(std::string& out, std::string_view classText) {
  out.resize(classText.size() + 3);
  char* p = out.data();
  *p++ = '"';
  p = std::copy(classText.begin(), classText.end(), p);
  *p++ = '"';
  *p = ',';
}

void plineLine(std::string& out, int16_t pointCount) {
  constexpr std::string_view kPline = "Pline ";
  char text[kPline.size() + kMaxInt16TextBytes];
  std::copy(kPline.begin(), kPline.end(), text);
  out.assign(text,
             kPline.size() + int16TextInto(pointCount, text + kPline.size()));
}

void FeatureWriter::beginFeature(const ArcRecord& record,
                                 std::string_view folderText) {
  ++tally_.records;
  steps_.begin(LayerStep::kTestRowFilter);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    ++tally_.objects;
    // Written byte for byte: a quote or a comma inside stays as it is.
    steps_.begin(LayerStep::kWriteRowId);
    rowIdPiece(piece_, folderText, record.serialText);
    channels_.writeText(channel::kMid, piece_, Separator::kContinue);
    steps_.begin(LayerStep::kWriteRowClass);
    rowClassPiece(piece_, record.classText);
    channels_.writeText(channel::kMid, piece_, Separator::kContinue);
    steps_.begin(LayerStep::kWriteRowLineType);
    channels_.writeInteger(channel::kMid, record.lineTypeCode,
                           Separator::kEndLine);
    steps_.begin(LayerStep::kWritePlineLine);
    plineLine(piece_, record.pointCount);
    channels_.writeText(channel::kMif, piece_, Separator::kEndLine);
    steps_.begin(LayerStep::kEndRow);
  }
  // A record that fails goes on with its pair loop.
}

void FeatureWriter::writeCoordinate(double origin, float offset,
                                    Separator separator) {
  // The usual coordinate: a sum exact in double, whose field the direct
  // path makes.  The test after the sum still comes before the print: it
  // also raises for flags that earlier work may have left.
  double exact;
  FileChannels::CoordinateField field;
  if (exactDoubleSum(origin, offset, exact) &&
      formatCoordinateField(exact, field)) [[likely]] {
    checkArithmetic();
    channels_.printCoordinateField(channel::kMif, field, separator);
    return;
  }
  writeCoordinateByPattern(origin, offset, separator);
}

// Every other coordinate: the double and the single added exactly as they
// are, rounded once to a 64-bit significand, and printed through the
// pattern.
void FeatureWriter::writeCoordinateByPattern(double origin, float offset,
                                             Separator separator) {
  const ExtendedReal sum = addSingleToDouble(origin, offset);
  checkArithmetic();
  channels_.beginPattern(channel::kMif, kCoordinatePattern);
  channels_.printWithPattern(sum, separator);
  channels_.endPattern();
}

template <StepCheck kCheck>
void FeatureWriter::writePoint(const ArcRecord& record,
                               const SheetOrigin& origin,
                               const PointPair& pair) {
  steps_.begin<kCheck>(LayerStep::kTestPointFilter);
  if (passesLineTypeFilter(record.lineTypeCode)) {
    // x comes first on the line: field 10 with the second item.
    steps_.begin<kCheck>(LayerStep::kWriteX);
    writeCoordinate(origin.originX, pair.offsetX, Separator::kContinue);
    steps_.begin<kCheck>(LayerStep::kWriteY);
    writeCoordinate(origin.originY, pair.offsetY, Separator::kEndLine);
    ++tally_.points;
  }
  steps_.begin<kCheck>(LayerStep::kEndPoint);
}
template void FeatureWriter::writePoint<StepCheck::kEach>(const ArcRecord&,
                                                          const SheetOrigin&,
                                                          const PointPair&);
template void FeatureWriter::writePoint<StepCheck::kTaken>(const ArcRecord&,
                                                           const SheetOrigin&,
                                                           const PointPair&);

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
