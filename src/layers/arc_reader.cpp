#include "layers/arc_reader.h"

#include "values/values.h"

namespace quelvane {

namespace {

constexpr int kInput = static_cast<int>(OpenMode::kInput);

// Positions and lengths are kept in 16-bit variables.
int16_t position16(int32_t value) { return narrowToInt16(value); }

// The number of a header field, stored as a double (exact for every kind
// the reader can give it).
double fieldAsDouble(std::string_view field) {
  double value = textToNumber(field).value.toDouble();
  checkArithmetic();
  return value;
}

// The number of a record field, rounded to a 16-bit integer.
int16_t fieldAsInt16(std::string_view field) { return textToInt16(field); }

}  // namespace

void ArcReader::openArcFile(std::string_view folderText,
                            std::string_view relativeArcPath) {
  steps_.begin(LayerStep::kOpenArcFile);
  // Joined as they stand: nothing inserted, trimmed or normalised.
  channels_.openChannel(concatText(folderText, relativeArcPath), kInput,
                        kShareReadWrite, channel::kArc);
}

// Differences of positions are exact in 32 bits; the cuts refuse negative
// counts with error 5, which is how a header without enough commas fails.
SheetOrigin ArcReader::readSheetOrigin() {
  SheetOrigin origin;
  steps_.begin(LayerStep::kReadHeaderLine);
  channels_.readLine(channel::kArc, line_);
  std::string_view work = line_;
  steps_.begin(LayerStep::kStartFieldSkip);
  int16_t pass = 1;
  do {
    steps_.begin(LayerStep::kFindFieldEnd);
    int16_t p = position16(findText(1, work, ","));
    steps_.begin(LayerStep::kMeasureHeader);
    int16_t n = position16(textLength(work));
    steps_.begin(LayerStep::kDropField);
    work = rightPart(work, n - p);  // all after the first comma
    steps_.begin(LayerStep::kCountFieldSkip);
    pass = stepCounter(pass, 1);
  } while (pass <= 8);
  steps_.begin(LayerStep::kFindOriginYEnd);
  int16_t p = position16(findText(1, work, ","));
  steps_.begin(LayerStep::kReadOriginY);
  origin.originY = fieldAsDouble(leftPart(work, p - 1));
  steps_.begin(LayerStep::kMeasureAfterOriginY);
  int16_t n = position16(textLength(work));
  steps_.begin(LayerStep::kDropOriginY);
  work = rightPart(work, n - p);
  steps_.begin(LayerStep::kFindOriginXEnd);
  p = position16(findText(1, work, ","));
  steps_.begin(LayerStep::kReadOriginX);
  origin.originX = fieldAsDouble(leftPart(work, p - 1));
  return origin;
}

bool ArcReader::nextRecord(ArcRecord& record) {
  for (;;) {
    steps_.begin(LayerStep::kTestArcEnd);
    if (channels_.atEnd(channel::kArc)) return false;
    steps_.begin(LayerStep::kReadRecordLine);
    channels_.readLine(channel::kArc, line_);
    steps_.begin(LayerStep::kTestRecordMark);
    if (textEquals(leftPart(line_, 1), "L")) break;
    steps_.begin(LayerStep::kNextRecord);  // not a record line: skipped
  }
  steps_.begin(LayerStep::kTakeClassText);
  record.classText = leftPart(line_, 5);
  steps_.begin(LayerStep::kFindCodeEnd);
  int16_t c1 = position16(findText(7, line_, ","));
  steps_.begin(LayerStep::kFindSerialEnd);
  int16_t c2 = position16(findText(c1 + 1, line_, ","));
  steps_.begin(LayerStep::kMeasureRecordLine);
  int16_t n = position16(textLength(line_));
  steps_.begin(LayerStep::kReadLineTypeCode);
  record.lineTypeCode = fieldAsInt16(middlePart(line_, 7, c1 - 7));
  steps_.begin(LayerStep::kTakeSerialText);
  record.serialText = middlePart(line_, c1 + 1, c2 - c1 - 1);
  steps_.begin(LayerStep::kReadPointCount);
  record.pointCount = fieldAsInt16(rightPart(line_, n - c2));
  return true;
}

template <StepCheck kCheck>
PointPair ArcReader::readPointPair() {
  steps_.begin<kCheck>(LayerStep::kReadPointPair);
  PointPair pair;
  readSinglePair(channels_, channel::kArc, pair.offsetY, pair.offsetX);
  return pair;
}
template PointPair ArcReader::readPointPair<StepCheck::kEach>();
template PointPair ArcReader::readPointPair<StepCheck::kTaken>();

void ArcReader::closeArcFile() {
  steps_.begin(LayerStep::kCloseArcFile);
  channels_.closeChannels({channel::kArc});
}

}  // namespace quelvane
