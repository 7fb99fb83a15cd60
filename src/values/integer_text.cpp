#include "values/integer_text.h"

namespace quelvane {

size_t int16TextInto(int16_t v, char* out) {
  // In 32 bits, so that -32768 has a magnitude.
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -int32_t{v} : int32_t{v});
  char digits[5];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  out[0] = v < 0 ? '-' : ' ';
  for (size_t i = 0; i < count; ++i) out[1 + i] = digits[count - 1 - i];
  return 1 + count;
}

std::string int16ToText(int16_t v) {
  char text[kMaxInt16TextBytes];
  return std::string(text, int16TextInto(v, text));
}

std::string int16ItemText(int16_t v) {
  std::string s = int16ToText(v);
  s.push_back(' ');
  return s;
}

}  // namespace quelvane
