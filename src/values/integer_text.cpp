#include "values/integer_text.h"

namespace quelvane {

size_t int16TextInto(int16_t v, char* out) {
  // In 32 bits, so that -32768 has a magnitude.
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -int32_t{v} : int32_t{v});
  out[0] = v < 0 ? '-' : ' ';
  // Codes and counts are mostly one digit or two.
  if (magnitude < 10) {
    out[1] = static_cast<char>('0' + magnitude);
    return 2;
  }
  if (magnitude < 100) {
    out[1] = static_cast<char>('0' + magnitude / 10);
    out[2] = static_cast<char>('0' + magnitude % 10);
    return 3;
  }
  const size_t digits = magnitude < 1000 ? 3 : magnitude < 10000 ? 4 : 5;
  // The digits from the last one back.
  char* p = out + 1 + digits;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return 1 + digits;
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
