// The text of a 16-bit integer: a sign position (a blank for 0 and above,
// "-" below 0), then the digits without leading zeros.  The print form of an
// integer item adds one blank after it.
#pragma once

#include <cstdint>
#include <string>

namespace quelvane {

std::string int16ToText(int16_t v);    // " 5", "-5", " 0"
std::string int16ItemText(int16_t v);  // " 5 "

}  // namespace quelvane
