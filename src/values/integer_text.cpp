#include "values/integer_text.h"

namespace quelvane {

std::string int16ToText(int16_t v) {
  std::string out;
  out.push_back(v < 0 ? '-' : ' ');
  // In 32 bits, so that -32768 has a magnitude.
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -int32_t{v} : int32_t{v});
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) out.push_back(digits[--count]);
  return out;
}

std::string int16ItemText(int16_t v) {
  std::string s = int16ToText(v);
  s.push_back(' ');
  return s;
}

}  // namespace quelvane
