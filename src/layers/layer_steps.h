// The steps of one layer, numbered from the layer's step base: each offset
// below is added to it to give the step's number, which the error report
// and the break message show.  Offsets 14, 41 and 43 belong to no step.
#pragma once

#include <cstdint>

#include "textio/textio.h"

namespace quelvane {

enum class LayerStep : uint16_t {
  kShowCaption = 0,
  kOpenArcFile = 1,
  // The header line and its sheet origin.
  kReadHeaderLine = 2,
  kStartFieldSkip = 3,
  kFindFieldEnd = 4,
  kMeasureHeader = 5,
  kDropField = 6,
  kCountFieldSkip = 7,
  kFindOriginYEnd = 8,
  kReadOriginY = 9,
  kMeasureAfterOriginY = 10,
  kDropOriginY = 11,
  kFindOriginXEnd = 12,
  kReadOriginX = 13,
  // The record scan.
  kTestArcEnd = 15,
  kReadRecordLine = 16,
  kTestRecordMark = 17,
  kTakeClassText = 18,
  kFindCodeEnd = 19,
  kFindSerialEnd = 20,
  kMeasureRecordLine = 21,
  kReadLineTypeCode = 22,
  kTakeSerialText = 23,
  kReadPointCount = 24,
  // The attribute row and the Pline line.
  kTestRowFilter = 25,
  kWriteRowId = 26,
  kWriteRowClass = 27,
  kWriteRowLineType = 28,
  kWritePlineLine = 29,
  kEndRow = 30,
  // The pair loop and its coordinate lines.
  kStartPairLoop = 31,
  kReadPointPair = 32,
  kTestPointFilter = 33,
  kWriteX = 34,
  kWriteY = 35,
  kEndPoint = 36,
  kCountPair = 37,
  // The pen line, and on to the next record.
  kTestPenFilter = 38,
  kWritePenLine = 39,
  kEndPen = 40,
  kEndRecord = 42,
  kNextRecord = 44,
  kCloseArcFile = 45,
};

// Begins the steps of one layer on the console.
class LayerSteps {
 public:
  LayerSteps(ConsolePort& console, uint16_t stepBase)
      : console_(console), stepBase_(stepBase) {}
  void begin(LayerStep step) {
    console_.beginStep(
        static_cast<uint16_t>(stepBase_ + static_cast<uint16_t>(step)));
  }
  RunTally& tally() { return console_.tally(); }

 private:
  ConsolePort& console_;
  uint16_t stepBase_;
};

}  // namespace quelvane
