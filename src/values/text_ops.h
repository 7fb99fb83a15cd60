// Text operations on code page 932 byte strings: join, make from codes,
// compare, search, measure and cut.  Every length, position and count is a
// number of bytes; positions are 1-based and 0 means "not found".  The cuts
// return views into their operand, so the caller keeps the operand alive.
//
// Bad arguments raise error 5 (15 for a join that would pass 2^31 - 1 bytes)
// at the location code of the operation; nothing is clipped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quelvane {

inline constexpr int64_t kMaxTextLength = 2147483647;

// Whether a text of `a` bytes followed by one of `b` bytes stays a text.
constexpr bool joinFits(int64_t a, int64_t b) {
  return b <= kMaxTextLength - a;
}

std::string concatText(std::string_view a, std::string_view b);
// The texts joined in order, as repeated concatText would join them.
std::string concatTexts(std::initializer_list<std::string_view> texts);
std::string charFromCode(std::initializer_list<int32_t> codes);

// Negative when a comes first, 0 when equal, positive when b comes first;
// bytes compare as unsigned values.
int compareText(std::string_view a, std::string_view b);
// compareText gives equal.
bool textEquals(std::string_view a, std::string_view b);

int32_t findText(int32_t start, std::string_view text,
                 std::string_view pattern);
int32_t textLength(std::string_view text);

std::string_view leftPart(std::string_view text, int32_t n);
std::string_view rightPart(std::string_view text, int32_t n);
std::string_view middlePart(std::string_view text, int32_t start, int32_t n);

}  // namespace quelvane
