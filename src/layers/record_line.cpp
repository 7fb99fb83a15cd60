#include "layers/record_line.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "values/values.h"

namespace quelvane {

namespace {

// Positions and lengths are kept in 16-bit variables.
int16_t position16(int32_t value) { return narrowToInt16(value); }

// A line that fits one block of 16 bytes is looked at all at once.
constexpr size_t kBlockBytes = 16;

// Which of the 16 bytes from `p` on are commas and which lie below 0x0E,
// one bit a byte (bit k for byte k).
struct BlockMasks {
  uint32_t commas;
  uint32_t low;
};

#if defined(__SSE2__) || defined(_M_X64)
inline BlockMasks blockMasks(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // A byte is at most 0x0D exactly when its unsigned minimum with 0x0D is
  // itself.
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x0D)), v);
  return {static_cast<uint32_t>(
              _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')))),
          static_cast<uint32_t>(_mm_movemask_epi8(low))};
}
#else
inline BlockMasks blockMasks(const char* p) {
  BlockMasks masks{0, 0};
  for (size_t i = 0; i < kBlockBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    masks.commas |= uint32_t{c == ','} << i;
    masks.low |= uint32_t{c < 0x0E} << i;
  }
  return masks;
}
#endif

// A field of one digit, two digits, or else a sign and one to four digits,
// that fills `begin` to `end` exactly: its value, or false.
[[gnu::always_inline]] inline bool shortField(const char* begin,
                                              const char* end, int& value) {
  const ptrdiff_t bytes = end - begin;
  if (bytes == 1 && digitValue(begin[0]) <= 9) {
    value = static_cast<int>(digitValue(begin[0]));
    return true;
  }
  if (bytes == 2 && digitValue(begin[0]) <= 9 && digitValue(begin[1]) <= 9) {
    value = static_cast<int>(digitValue(begin[0]) * 10 + digitValue(begin[1]));
    return true;
  }
  return readShortInteger(begin, end, value) == end;
}

}  // namespace

void cutRecordLine(std::string_view line, ArcRecord& record,
                   LayerSteps& steps) {
  record.plainTexts = false;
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
  record.plainTexts = false;
  return true;
}

bool cutShortRecordLine(const FileChannels::ShortLine& line,
                        ArcRecord& record) {
  const size_t n = line.size;
  if (n > kBlockBytes) return cutPlainRecordLine(line.text(), record);
  // The code begins at byte 7 (index 6), after the class and byte 6.
  constexpr size_t kCodeStart = 6;
  const char* const p = line.bytes.data();
  if (n <= kCodeStart || p[0] != 'L') return false;
  const BlockMasks masks = blockMasks(p);
  // Only the line's own bytes count, and of its commas those from byte 7
  // on: the first ends the code, the second the serial.
  const uint32_t inLine = (uint32_t{1} << n) - 1;
  uint32_t commas = masks.commas & inLine & ~((uint32_t{1} << kCodeStart) - 1);
  if (commas == 0) return false;
  const auto c1 = static_cast<size_t>(std::countr_zero(commas));
  commas &= commas - 1;
  if (commas == 0) return false;
  const auto c2 = static_cast<size_t>(std::countr_zero(commas));
  // The count is everything after the second comma; a third comma in it
  // ends its digits early, and the line is the general cut's.
  int code, count;
  if (!shortField(p + kCodeStart, p + c1, code) ||
      !shortField(p + c2 + 1, p + n, count))
    return false;
  record.classText = std::string_view(p, 5);
  record.lineTypeCode = static_cast<int16_t>(code);
  record.serialText = std::string_view(p + c1 + 1, c2 - c1 - 1);
  record.pointCount = static_cast<int16_t>(count);
  record.plainTexts = (masks.low & inLine) == 0;
  return true;
}

}  // namespace quelvane
