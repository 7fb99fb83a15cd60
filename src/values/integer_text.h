// The text of a 16-bit integer: a sign position (a blank for 0 and above,
// "-" below 0), then the digits without leading zeros.  The print form of an
// integer item adds one blank after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelvane {

std::string int16ToText(int16_t v);  // " 5", "-5", " 0"
// int16ToText's bytes into `out`, which has room for kMaxInt16TextBytes;
// gives their count.
inline constexpr size_t kMaxInt16TextBytes = 6;  // "-32768"
size_t int16TextInto(int16_t v, char* out);
std::string int16ItemText(int16_t v);  // " 5 "

}  // namespace quelvane
