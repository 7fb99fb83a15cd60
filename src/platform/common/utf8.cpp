#include "platform/charset.h"

namespace quelvane {

void appendUtf8(std::string& out, char32_t codePoint) {
  // One byte up to 7 bits, then 11, 16 and 21 bits, six bits per
  // continuation byte (10xxxxxx) behind a lead byte that counts them.
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool Cp932Decoder::settledByBytes(std::string_view text, Unit& unit) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) {
    unit.codePoint = first;
    unit.valid = true;
    return true;
  }
  if (isCp932LeadByte(first)) {
    if (cp932CharacterLength(text, 0) != 2) return true;  // a lone lead byte
    unit.length = 2;
    return false;
  }
  // 0x80, 0xA0 and 0xFD to 0xFF start no character.
  return first == 0x80 || first == 0xA0 || first >= 0xFD;
}

// Through the system's decoder, one character at a time.
std::optional<std::string> Cp932Decoder::toUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    Unit unit = next(text);
    if (!unit.valid) return std::nullopt;
    appendUtf8(out, unit.codePoint);
    text.remove_prefix(unit.length);
  }
  return out;
}

}  // namespace quelvane
