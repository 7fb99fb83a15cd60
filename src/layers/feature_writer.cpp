#include "layers/feature_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "layers/layer_table.h"
#include "values/values.h"

namespace quelvane {

namespace {

constexpr std::string_view kCoordinatePattern = "########.#";
constexpr std::string_view kLineEnd = "\r\n";

// `text` copied to `p`; where its copy ends.  The texts of a row are short
// as a rule (a class of five bytes, a serial of a few, a folder name or a
// pen clause of a dozen or two): up to 16 bytes they are moved in two
// overlapping words, up to 32 in two overlapping halves, not by a call.
inline char* putText(char* p, std::string_view text) {
  const size_t n = text.size();
  const char* const s = text.data();
  if (n > 16 && n <= 32) {
    char head[16], tail[16];
    std::memcpy(head, s, 16);
    std::memcpy(tail, s + n - 16, 16);
    std::memcpy(p, head, 16);
    std::memcpy(p + n - 16, tail, 16);
  } else if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(p, &head, 8);
    std::memcpy(p + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(p, &head, 4);
    std::memcpy(p + n - 4, &tail, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) p[i] = s[i];
  } else {
    std::memcpy(p, s, n);
  }
  return p + n;
}

// The start of `buffer`, with room for `bytes`.
char* roomFor(std::string& buffer, size_t bytes) {
  if (buffer.size() < bytes) buffer.resize(std::max(bytes, 2 * buffer.size()));
  return buffer.data();
}

}  // namespace

size_t rowIdPrefix(std::string& buffer, std::string_view folderText) {
  const size_t length = folderText.size() + 2;
  char* p = roomFor(buffer, length);
  *p++ = '"';
  p = putText(p, folderText);
  *p = '/';
  return length;
}

std::string_view rowIdAfterPrefix(std::string& buffer, size_t prefixBytes,
                                  std::string_view serialText) {
  const size_t length = prefixBytes + serialText.size() + 2;
  char* p = roomFor(buffer, length) + prefixBytes;
  p = putText(p, serialText);
  *p++ = '"';
  *p = ',';
  return std::string_view(buffer.data(), length);
}

std::string_view rowClassPiece(std::string& buffer,
                               std::string_view classText) {
  const size_t length = classText.size() + 3;
  char* p = roomFor(buffer, length);
  *p++ = '"';
  p = putText(p, classText);
  *p++ = '"';
  *p = ',';
  return std::string_view(buffer.data(), length);
}

std::string_view plineLine(PlineLine& line, int16_t pointCount) {
  constexpr std::string_view kPline = "Pline ";
  char* p = std::copy(kPline.begin(), kPline.end(), line);
  p += int16TextInto(pointCount, p);
  p = std::copy(kLineEnd.begin(), kLineEnd.end(), p);
  return std::string_view(line, static_cast<size_t>(p - line));
}

std::string_view penLine(std::string& buffer, std::string_view penClause) {
  const size_t length = penClause.size() + kLineEnd.size();
  char* p = roomFor(buffer, length);
  p = putText(p, penClause);
  std::copy(kLineEnd.begin(), kLineEnd.end(), p);
  return std::string_view(buffer.data(), length);
}

LayerStep layerStepAt(uint16_t step) {
  // The layer of the step: the last whose base is not above it.
  uint16_t base = kLayerStepBases.front();
  for (uint16_t layerBase : kLayerStepBases)
    if (layerBase <= step) base = layerBase;
  return static_cast<LayerStep>(step - base);
}

WriteKind writeKindAtStep(uint16_t step) {
  switch (layerStepAt(step)) {
    case LayerStep::kWriteRowLineType:
      return WriteKind::kInteger;
    case LayerStep::kWriteX:
    case LayerStep::kWriteY:
      return WriteKind::kPattern;
    default:
      return WriteKind::kText;
  }
}

namespace {

// Whether `text` holds no byte below 0x0E: no TAB, LF or CR, whose columns
// are not one a byte.
bool holdsNoLowByte(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x0E;
  });
}

}  // namespace

FeatureWriter::FeatureWriter(LayerSteps& steps, FileChannels& channels,
                             std::string_view folderText)
    : steps_(steps),
      folderPlain_(holdsNoLowByte(folderText)),
      rowIdPrefix_(rowIdPrefix(rowId_, folderText)),
      channels_(channels),
      tally_(steps.tally()) {}

template <StepCheck kCheck>
[[gnu::always_inline]] inline void FeatureWriter::writeRow(
    const ArcRecord& record, bool plainRow) {
  steps_.begin<kCheck>(LayerStep::kTestRowFilter);
  ++tally_.objects;
  // Written byte for byte: a quote or a comma inside stays as it is.  The
  // pieces of plain texts move the column by their lengths; the others are
  // looked at byte by byte.
  steps_.begin<kCheck>(LayerStep::kWriteRowId);
  // The folder text stays in its buffer from row to row.
  const std::string_view id =
      rowIdAfterPrefix(rowId_, rowIdPrefix_, record.serialText);
  if (plainRow)
    channels_.writePlainText(channel::kMid, id);
  else
    channels_.writeText(channel::kMid, id, Separator::kContinue);
  steps_.begin<kCheck>(LayerStep::kWriteRowClass);
  const std::string_view classPiece = rowClassPiece(piece_, record.classText);
  if (plainRow)
    channels_.writePlainText(channel::kMid, classPiece);
  else
    channels_.writeText(channel::kMid, classPiece, Separator::kContinue);
  steps_.begin<kCheck>(LayerStep::kWriteRowLineType);
  channels_.writeInteger(channel::kMid, record.lineTypeCode,
                         Separator::kEndLine);
  steps_.begin<kCheck>(LayerStep::kWritePlineLine);
  PlineLine line;
  channels_.writeTextLine(channel::kMif, plineLine(line, record.pointCount));
  steps_.begin<kCheck>(LayerStep::kEndRow);
}

// The steps of a drawn record's row and Pline line: [+25] to [+30].
constexpr int kRowChecks = 6;

// Flattened, as the pair loop is: the four writes are then each the
// machine's write and its count, without a call between.  The usual record
// finds no check due among its steps and takes them at once.
[[gnu::flatten]] void FeatureWriter::beginFeature(const ArcRecord& record) {
  ++tally_.records;
  if (!passesLineTypeFilter(record.lineTypeCode)) {
    // A record that fails goes on with its pair loop.
    steps_.begin(LayerStep::kTestRowFilter);
    return;
  }
  // The folder text was looked at and put in its piece once.
  const bool plainRow = record.plainTexts && folderPlain_;
  if (steps_.takeChecks(kRowChecks)) [[likely]]
    writeRow<StepCheck::kTaken>(record, plainRow);
  else
    writeRow<StepCheck::kEach>(record, plainRow);
}

void FeatureWriter::writeCoordinate(double origin, float offset,
                                    Separator separator) {
  // One value of a point that the pair's path left (an exact half among
  // them): a sum exact in double, whose field the direct path makes.  The
  // test after the sum still comes before the print: it also raises for
  // flags that earlier work may have left.
  double exact;
  FileChannels::CoordinateField field;
  if (exactDoubleSum(origin, offset, exact) &&
      formatCoordinateField(exact, field)) {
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
void FeatureWriter::writePoint(LayerSteps& steps, const SheetOrigin& origin,
                               const PointPair& pair) {
  // x comes first on the line: field 10 with the second item.
  steps.begin<kCheck>(LayerStep::kWriteX);
  // The usual point: both sums exact in double and both fields made at
  // once.  Making them raises nothing, so the test after each sum still
  // comes at its own step, before its write: the x step's also raises for
  // flags that earlier work may have left.
  FileChannels::CoordinateField x, y;
  if (formatCoordinatePair(origin.originX, pair.offsetX, origin.originY,
                           pair.offsetY, x, y)) [[likely]] {
    checkArithmetic();
    channels_.printCoordinateField(channel::kMif, x, Separator::kContinue);
    steps.begin<kCheck>(LayerStep::kWriteY);
    checkArithmetic();
    channels_.printCoordinateField(channel::kMif, y, Separator::kEndLine);
  } else {
    writeCoordinate(origin.originX, pair.offsetX, Separator::kContinue);
    steps.begin<kCheck>(LayerStep::kWriteY);
    writeCoordinate(origin.originY, pair.offsetY, Separator::kEndLine);
  }
  ++tally_.points;
}
template void FeatureWriter::writePoint<StepCheck::kEach>(LayerSteps&,
                                                          const SheetOrigin&,
                                                          const PointPair&);
template void FeatureWriter::writePoint<StepCheck::kTaken>(LayerSteps&,
                                                           const SheetOrigin&,
                                                           const PointPair&);

template <StepCheck kCheck>
[[gnu::always_inline]] inline void FeatureWriter::writePen(
    bool drawn, std::string_view penClause) {
  steps_.begin<kCheck>(LayerStep::kTestPenFilter);
  if (drawn) {
    steps_.begin<kCheck>(LayerStep::kWritePenLine);
    channels_.writeTextLine(channel::kMif, penLine(pen_, penClause));
  }
  steps_.begin<kCheck>(LayerStep::kEndPen);
}

// The pen line's steps: [+38], [+39] and [+40] for a drawn record, all but
// [+39] for one that is not.
constexpr int kDrawnPenChecks = 3;
constexpr int kUndrawnPenChecks = 2;

[[gnu::flatten]] void FeatureWriter::endFeature(const ArcRecord& record,
                                                std::string_view penClause) {
  const bool drawn = passesLineTypeFilter(record.lineTypeCode);
  if (steps_.takeChecks(drawn ? kDrawnPenChecks : kUndrawnPenChecks)) [[likely]]
    writePen<StepCheck::kTaken>(drawn, penClause);
  else
    writePen<StepCheck::kEach>(drawn, penClause);
}

}  // namespace quelvane
