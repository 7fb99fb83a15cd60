// What a byte is, in the texts of the program: a decimal digit, an ASCII
// letter, or a part of a code page 932 character.
//
// Code page 932: a byte 0x81 to 0x9F or 0xE0 to 0xFC is the lead byte of a
// two-byte character whose trail byte is 0x40 to 0x7E or 0x80 to 0xFC; 0x00
// to 0x7F and 0xA1 to 0xDF are one-byte characters; 0x80, 0xA0 and 0xFD to
// 0xFF are no character at all.  No trail byte lies in 0x20 to 0x3F, so a
// search for an ASCII separator such as the comma never stops inside a
// character; the backslash 0x5C, though, can be a trail byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quelvane {

// Eight bytes looked at as one word: a byte value b in every byte is
// b * kEachByte.
inline constexpr uint64_t kEachByte = 0x0101010101010101u;

// The eight bytes from `p` on as one word, p[0] in its lowest byte on every
// machine: so the lowest marked byte of a test done on all of them at once
// (std::countr_zero / 8) is the first of them in memory.
inline uint64_t bytesLowFirst(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a decimal digit; above 9 for every other byte, so that one
// unsigned compare both tests a byte and takes its digit.
constexpr unsigned digitValue(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'};
}

constexpr bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

constexpr bool isCp932TrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Whether `lead` and the byte after it make a two-byte character.
constexpr bool isCp932Pair(unsigned char lead, unsigned char trail) {
  return isCp932LeadByte(lead) && isCp932TrailByte(trail);
}

// The code page 932 character step: the bytes that the character at
// `offset` (inside `text`) takes.  2 for a lead byte with a valid trail byte
// after it; 1 for any other byte, a lead byte at the end of the text or
// before a byte that cannot trail it included, which then stands alone.
constexpr size_t cp932CharacterLength(std::string_view text, size_t offset) {
  return offset + 1 < text.size() &&
                 isCp932Pair(static_cast<unsigned char>(text[offset]),
                             static_cast<unsigned char>(text[offset + 1]))
             ? 2
             : 1;
}

// The step by the first byte alone, the trail byte not looked at: 2 for a
// lead byte, else 1.  For texts whose pairs were checked when they were
// made, and for counting room before the trail byte is there.
constexpr size_t cp932LeadLength(unsigned char first) {
  return isCp932LeadByte(first) ? 2 : 1;
}

// The same, at `offset` inside `text`, cut at the end of the text: a lead
// byte that is the last byte takes 1.
constexpr size_t cp932LeadLengthIn(std::string_view text, size_t offset) {
  const size_t length =
      cp932LeadLength(static_cast<unsigned char>(text[offset]));
  return length <= text.size() - offset ? length : text.size() - offset;
}

// A control byte: 0x00 to 0x1F, and 0x7F.  None of them is a part of a
// two-byte character.
constexpr bool isCp932ControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// The character after "^" in the caret notation of a control byte: bit 6
// flipped, so 0x1B is "^[", 0x00 "^@" and 0x7F "^?".
constexpr char caretCharacterOf(unsigned char controlByte) {
  return static_cast<char>(controlByte ^ 0x40);
}

// Equal when the texts differ at most in the case of ASCII letters.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// A path that begins with a drive letter: one letter, then a colon
// ("C:\work", "c:out").
constexpr bool beginsWithDriveLetter(std::string_view path) {
  return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
}

}  // namespace quelvane
