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

// The steps of a record line from its mark on: the line's test, then the
// cuts of its fields.
constexpr LayerStep kCutSteps[] = {
    LayerStep::kTestRecordMark,    LayerStep::kTakeClassText,
    LayerStep::kFindCodeEnd,       LayerStep::kFindSerialEnd,
    LayerStep::kMeasureRecordLine, LayerStep::kReadLineTypeCode,
    LayerStep::kTakeSerialText,    LayerStep::kReadPointCount};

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
  std::string_view line;
  for (;;) {
    steps_.begin(LayerStep::kTestArcEnd);
    if (channels_.atEnd(channel::kArc)) return false;
    steps_.begin(LayerStep::kReadRecordLine);
    if (channels_.readShortLine(channel::kArc, shortLine_)) {
      line = shortLine_.text();
      // The usual record line, cut in one pass: its steps follow, none of
      // which can fail for it.
      if (cutShortRecordLine(shortLine_, record)) [[likely]] {
        steps_.beginRun(kCutSteps);
        return true;
      }
    } else {
      channels_.readLine(channel::kArc, line_);
      line = line_;
    }
    steps_.begin(LayerStep::kTestRecordMark);
    if (textEquals(leftPart(line, 1), "L")) break;
    steps_.begin(LayerStep::kNextRecord);  // not a record line: skipped
  }
  cutRecordLine(line, record, steps_);
  return true;
}

PointPair ArcReader::readPointPair() {
  PointPair pair;
  readSinglePair(channels_, channel::kArc, pair.offsetY, pair.offsetX);
  return pair;
}

void ArcReader::closeArcFile() {
  steps_.begin(LayerStep::kCloseArcFile);
  channels_.closeChannels({channel::kArc});
}

}  // namespace quelvane
