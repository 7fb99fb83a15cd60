#include "layers/arc_reader.h"

#include "layers/layer_table.h"
#include "textio/item_input.h"
#include "values/number_conversion.h"
#include "values/text_ops.h"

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
int16_t fieldAsInt16(std::string_view field) {
  return roundToInt16(textToNumber(field).value);
}

}  // namespace

void ArcReader::openArcFile(std::string_view folderText,
                            std::string_view relativeArcPath) {
  step(1);
  // Joined as they stand: nothing inserted, trimmed or normalised.
  channels_.openChannel(concatText(folderText, relativeArcPath), kInput,
                        kShareReadWrite, channel::kArc);
}

// Differences of positions are exact in 32 bits; the cuts refuse negative
// counts with error 5, which is how a header without enough commas fails.
SheetOrigin ArcReader::readSheetOrigin() {
  SheetOrigin origin;
  step(2);
  channels_.readLine(channel::kArc, line_);
  std::string_view work = line_;
  step(3);
  int16_t pass = 1;
  do {
    step(4);
    int16_t p = position16(findText(1, work, ","));
    step(5);
    int16_t n = position16(textLength(work));
    step(6);
    work = rightPart(work, n - p);  // all after the first comma
    step(7);
    pass = stepCounter(pass, 1);
  } while (pass <= 8);
  step(8);
  int16_t p = position16(findText(1, work, ","));
  step(9);
  origin.originY = fieldAsDouble(leftPart(work, p - 1));
  step(10);
  int16_t n = position16(textLength(work));
  step(11);
  work = rightPart(work, n - p);
  step(12);
  p = position16(findText(1, work, ","));
  step(13);
  origin.originX = fieldAsDouble(leftPart(work, p - 1));
  return origin;
}

bool ArcReader::nextRecord(ArcRecord& record) {
  for (;;) {
    step(15);
    if (channels_.atEnd(channel::kArc)) return false;
    step(16);
    channels_.readLine(channel::kArc, line_);
    step(17);
    if (textEquals(leftPart(line_, 1), "L")) break;
    step(44);  // not a record line: skipped
  }
  step(18);
  record.classText = leftPart(line_, 5);
  step(19);
  int16_t c1 = position16(findText(7, line_, ","));
  step(20);
  int16_t c2 = position16(findText(c1 + 1, line_, ","));
  step(21);
  int16_t n = position16(textLength(line_));
  step(22);
  record.lineTypeCode = fieldAsInt16(middlePart(line_, 7, c1 - 7));
  step(23);
  record.serialText = middlePart(line_, c1 + 1, c2 - c1 - 1);
  step(24);
  record.pointCount = fieldAsInt16(rightPart(line_, n - c2));
  return true;
}

PointPair ArcReader::readPointPair() {
  step(32);
  PointPair pair;
  readItems(channels_, channel::kArc, {&pair.offsetY, &pair.offsetX});
  return pair;
}

void ArcReader::closeArcFile() {
  step(45);
  channels_.closeChannels({channel::kArc});
}

}  // namespace quelvane
