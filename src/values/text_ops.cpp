/*
 * Joins, makes, compares, searches and cuts byte strings, keeping no state between calls. A bad
 * argument leaves through raiseError, so the caller gets either a full result or an exception.
 * Joins build new strings, while the cuts return views into the bytes they were given. Incoming
 * positions are 1-based and lose one before they reach std::string_view.
 */
#include "values/text_ops.h"

#include <algorithm>

#include "values/runtime_error.h"

namespace quelvane {

namespace {
// The high byte is the operation and the low byte its check: 0x9A01 is check 1 of operation 0x9A.
constexpr uint16_t kConcatTooLong = 0xC401;
constexpr uint16_t kCodeOutOfRange = 0x9201;
constexpr uint16_t kFindStart = 0x9801;
constexpr uint16_t kLeftCount = 0x9901;
constexpr uint16_t kMiddleArguments = 0x9A01;
constexpr uint16_t kRightCount = 0x9B01;
}  // namespace

std::string concatText(std::string_view a, std::string_view b) {
  if (!joinFits(static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size())))
    raiseError(error::kStringTooLong, kConcatTooLong);
  std::string result;
  result.reserve(a.size() + b.size());
  result.append(a);
  result.append(b);
  return result;
}

std::string concatTexts(std::initializer_list<std::string_view> texts) {
  int64_t total = 0;
  for (std::string_view text : texts) {
    // The total never passes kMaxTextLength, so the subtraction inside joinFits cannot go negative
    // and the addition below cannot overflow.
    if (!joinFits(total, static_cast<int64_t>(text.size())))
      raiseError(error::kStringTooLong, kConcatTooLong);
    total += static_cast<int64_t>(text.size());
  }
  std::string result;
  result.reserve(static_cast<size_t>(total));
  for (std::string_view text : texts) result.append(text);
  return result;
}

std::string charFromCode(std::initializer_list<int32_t> codes) {
  std::string result;
  result.reserve(codes.size());
  for (int32_t code : codes) {
    if (code < 0 || code > 255)
      raiseError(error::kIllegalCall, kCodeOutOfRange);
    result.push_back(static_cast<char>(code));
  }
  return result;
}

int compareText(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders bytes
  // as unsigned char.
  return a.compare(b);
}

bool textEquals(std::string_view a, std::string_view b) {
  return compareText(a, b) == 0;
}

int32_t findText(int32_t start, std::string_view text,
                 std::string_view pattern) {
  // Must precede the casts to size_t, which would turn a negative start into a huge offset.
  if (start < 1) raiseError(error::kIllegalCall, kFindStart);
  // The empty-text and beyond-the-end tests come before the empty-pattern
  // rule: an empty pattern is found only inside a non-empty text.
  if (text.empty() || static_cast<size_t>(start) > text.size() ||
      text.size() < pattern.size())
    return 0;
  if (pattern.empty()) return start;
  // Start 5 in "abc,def" searches from offset 4 and misses the comma at offset 3, giving 0; start
  // 4 finds it and returns 3 + 1 = 4.
  size_t found = text.find(pattern, static_cast<size_t>(start) - 1);
  return found == std::string_view::npos ? 0 : static_cast<int32_t>(found + 1);
}

int32_t textLength(std::string_view text) {
  return static_cast<int32_t>(text.size());
}

std::string_view leftPart(std::string_view text, int32_t n) {
  if (n < 0) raiseError(error::kIllegalCall, kLeftCount);
  return text.substr(0, static_cast<size_t>(n));
}

std::string_view rightPart(std::string_view text, int32_t n) {
  if (n < 0) raiseError(error::kIllegalCall, kRightCount);
  // Capping the count keeps the subtraction below from wrapping: 7 bytes of "abc" gives keep 3 and
  // offset 0.
  size_t keep = std::min(text.size(), static_cast<size_t>(n));
  return text.substr(text.size() - keep);
}

std::string_view middlePart(std::string_view text, int32_t start, int32_t n) {
  // Both arguments are tested before the text is looked at.
  if (start < 1 || n < 0) raiseError(error::kIllegalCall, kMiddleArguments);
  // Without this test, start 5 in "abc" would ask substr for offset 4, past the size of 3, and it
  // would throw std::out_of_range.
  if (static_cast<size_t>(start) > text.size()) return {};
  return text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n));
}

}  // namespace quelvane
