// The lines of a script on standard input, whatever system reads it: the
// bytes come in chunks as they are read, and a prompt takes exactly one
// line, leaving the rest for later prompts.  A line longer than an answer
// can hold is kept only as far as it is needed and the rest of it is
// dropped as it comes, so that a huge line costs no memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvane {

// Typed bytes kept of one line: an answer of at most 255 code page 932
// bytes comes from at most four bytes of the user's set per byte, and a
// character cut at the limit needs a few bytes more.
inline constexpr size_t kKeptLineBytes = 4 * 256 + 8;

class ScriptLines {
 public:
  // Bytes read from the input.
  void append(std::string_view bytes);
  // Moves the next whole line (without its line end, LF or CR LF) into
  // `typed`; false when its line end has not been read yet.
  bool takeLine(std::string& typed);
  // After the end of the input: the last line, which has no line end;
  // false when nothing is left of the input.
  bool takeLastLine(std::string& typed);
  // One byte of input, for a key wait; false when none is waiting.
  bool takeByte();

 private:
  std::string pending_;    // input read but not yet taken
  size_t scanned_ = 0;     // bytes of pending_ known to hold no line feed
  bool dropping_ = false;  // the rest of the current line is dropped
};

// The bytes of `cp932` that fit in `maxBytes` without cutting a character.
size_t wholeCharactersWithin(std::string_view cp932, size_t maxBytes);

}  // namespace quelvane
