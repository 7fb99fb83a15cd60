// The one-byte key codes that typing puts into the console's key buffer.
//
// A character is its code page 932 bytes: one code, or two for a lead byte
// and its trail byte.  A control key is its control byte (0x01 to 0x1F; the
// ones the console gives a meaning are named below).  An editing key is two
// codes: kKeyEditingPrefix, then the EditingKey that names it; 0x00 is never
// a key of its own, so the prefix cannot be mistaken for one.  Function keys
// and modifier keys alone give no key code at all.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/charset.h"

namespace quelvane {

inline constexpr unsigned char kKeyEditingPrefix = 0x00;
inline constexpr unsigned char kKeyCtrlC = 0x03;
inline constexpr unsigned char kKeyCtrlE = 0x05;
inline constexpr unsigned char kKeyBackspace = 0x08;
inline constexpr unsigned char kKeyTab = 0x09;
inline constexpr unsigned char kKeyEnter = 0x0D;
inline constexpr unsigned char kKeyCtrlX = 0x18;
inline constexpr unsigned char kKeyEscape = 0x1B;
inline constexpr unsigned char kKeyLastControl = 0x1F;

// The second code of an editing key.  Letters, so that a dump of the key
// buffer reads back.
enum class EditingKey : unsigned char {
  kLeft = 'L',
  kRight = 'R',
  kUp = 'U',
  kDown = 'D',
  kHome = 'H',
  kEnd = 'E',
  kInsert = 'I',
  kDelete = 'X',
  kPageUp = 'P',
  kPageDown = 'N',
  kShiftHome = 'h',
};

// How many codes the key that starts with `first` takes: 2 for the lead
// byte of a two-byte character and for the editing prefix, else 1.
inline size_t keyCodeLength(unsigned char first) {
  return first == kKeyEditingPrefix ? 2 : cp932LeadLength(first);
}

// The codes of one key: none, one or two.
class KeyCodes {
 public:
  constexpr KeyCodes() = default;
  constexpr explicit KeyCodes(unsigned char code)
      : codes_{static_cast<char>(code), 0}, size_(1) {}
  constexpr KeyCodes(unsigned char first, unsigned char second)
      : codes_{static_cast<char>(first), static_cast<char>(second)}, size_(2) {}
  static constexpr KeyCodes editing(EditingKey key) {
    return KeyCodes(kKeyEditingPrefix, static_cast<unsigned char>(key));
  }

  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr unsigned char operator[](size_t index) const {
    return static_cast<unsigned char>(codes_[index]);
  }
  // The codes as bytes, as a code page 932 character is held in a text.
  std::string_view view() const { return {codes_.data(), size_}; }

  constexpr bool operator==(const KeyCodes&) const = default;

 private:
  std::array<char, 2> codes_{};
  size_t size_ = 0;
};

}  // namespace quelvane
