#include "layers/record_line.h"

#include <cstddef>

#include "values/values.h"

namespace quelvane {

namespace {

// Positions and lengths are kept in 16-bit variables.
int16_t position16(int32_t value) { return narrowToInt16(value); }

}  // namespace

void cutRecordLine(std::string_view line, ArcRecord& record,
                   LayerSteps& steps) {
  steps.begin(LayerStep::kTakeClassText);
  record.classText = leftPart(line, 5);
  steps.begin(LayerStep::kFindCodeEnd);
  int16_t c1 = position16(findText(7, line, ","));
  steps.begin(LayerStep::kFindSerialEnd);
  int16_t c2 = position16(findText(c1 + 1, line, ","));
  steps.begin(LayerStep::kMeasureRecordLine);
  int16_t n = position16(textLength(line));
  steps.begin(LayerStep::kReadLineTypeCode);
  record.lineTypeCode = textToInt16(middlePart(line, 7, c1 - 7));
  steps.begin(LayerStep::kTakeSerialText);
  record.serialText = middlePart(line, c1 + 1, c2 - c1 - 1);
  steps.begin(LayerStep::kReadPointCount);
  record.pointCount = textToInt16(rightPart(line, n - c2));
}

bool cutPlainRecordLine(std::string_view line, ArcRecord& record) {
  // The code begins at byte 7, after the class and byte 6.
  constexpr size_t kCodeStart = 6;
  if (line.size() <= kCodeStart || line[0] != 'L') return false;
  const char* const end = line.data() + line.size();
  int code, count;
  // The code's digits end at the first comma from byte 7 on: no comma can
  // come before it there.  The usual code is one digit.
  const char* c1 = line.data() + kCodeStart;
  if (end - c1 >= 2 && digitValue(c1[0]) <= 9 && c1[1] == ',') {
    code = static_cast<int>(digitValue(c1[0]));
    ++c1;
  } else {
    c1 = readShortInteger(c1, end, code);
    if (c1 == nullptr || c1 == end || *c1 != ',') return false;
  }
  // The serial, a few bytes as a rule, up to the next comma.
  const char* const serial = c1 + 1;
  const char* c2 = serial;
  while (c2 != end && *c2 != ',') ++c2;
  if (c2 == end) return false;
  // The count is everything after the second comma: one or two digits as a
  // rule.
  const char* const countText = c2 + 1;
  const ptrdiff_t countBytes = end - countText;
  if (countBytes == 1 && digitValue(countText[0]) <= 9) {
    count = static_cast<int>(digitValue(countText[0]));
  } else if (countBytes == 2 && digitValue(countText[0]) <= 9 &&
             digitValue(countText[1]) <= 9) {
    count = static_cast<int>(digitValue(countText[0]) * 10 +
                             digitValue(countText[1]));
  } else if (readShortInteger(countText, end, count) != end) {
    return false;
  }
  record.classText = std::string_view(line.data(), 5);
  record.lineTypeCode = static_cast<int16_t>(code);
  record.serialText =
      std::string_view(serial, static_cast<size_t>(c2 - serial));
  record.pointCount = static_cast<int16_t>(count);
  return true;
}

}  // namespace quelvane
