// Character sets at the edges of the program: code page 932 (Shift JIS),
// in which every text of the program is held, and the user's character set,
// in which the terminal shows text and delivers typed lines.  The bytes of
// code page 932 are described in values/byte_classes.h.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "values/values.h"

namespace quelvane {

// Decodes code page 932 one character at a time (through the system's
// converter).
class Cp932Decoder {
 public:
  struct Unit {
    size_t length = 1;       // bytes taken: 1, or 2 for a lead and trail pair
    char32_t codePoint = 0;  // valid only when `valid`
    bool valid = false;
  };

  Cp932Decoder();
  ~Cp932Decoder();
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;

  // The character at the start of `text`, which is not empty.  A lead byte
  // without a valid trail byte after it is an invalid unit of one byte; a
  // lead and trail pair that names no character is an invalid unit of two.
  Unit next(std::string_view text);
  // The whole text as UTF-8; nothing when any unit of it is invalid.
  std::optional<std::string> toUtf8(std::string_view text);

 private:
  // What the bytes alone say of the unit at the start of `text`: true when
  // they settle it (an ASCII character, a lead byte on its own, a byte that
  // starts no character), false when the system's table must say what its
  // `unit.length` bytes name.
  static bool settledByBytes(std::string_view text, Unit& unit);

  struct Handle;
  std::unique_ptr<Handle> handle_;
};

void appendUtf8(std::string& out, char32_t codePoint);

// The user's character set, the text codec of the console's side: kUtf8
// and kShiftJis are converted by the program's own rules (code page 932
// bytes go to a Shift JIS terminal unchanged); kOther is converted by the
// system, under the name that the system gives the character set.
enum class CharsetKind { kUtf8, kShiftJis, kOther };
struct Charset {
  CharsetKind kind = CharsetKind::kUtf8;
  std::string codeset = "UTF-8";  // the system's name of the set
};

// The user's character set as this process has it.  Where the console
// takes text in a form of its own (UTF-16), that is the console's
// business: this is the set of the process's standard streams.
Charset userCharset();

// UTF-8 text in the user's character set: unchanged for UTF-8, else
// converted by the system's converter, each character that the set cannot show
// (and each invalid byte) as "?".
std::string utf8ToUserCharset(std::string_view utf8, const Charset& charset);

// The columns of one character as a terminal shows it: 2 for a wide or
// full-width character, `ambiguousCells` for one of East Asian width
// "ambiguous" (①, ○, ※, Greek and Cyrillic letters, box drawing, ...), 1
// for the rest (the narrow and half-width ones).  Meant for the characters of
// code page 932, shown in a Unicode terminal.
size_t cellsOfCodePoint(char32_t codePoint, size_t ambiguousCells);

// Converts between code page 932 and the user's character set.
class CharsetConverter {
 public:
  explicit CharsetConverter(Charset charset);
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  const Charset& charset() const { return charset_; }

  // Code page 932 text as the terminal is to show it.  CR LF becomes LF.
  // Other control bytes (0x00 to 0x1F, 0x7F) are shown in caret notation,
  // so that outside text cannot send escape sequences to the terminal.
  // Invalid bytes, C1 controls and characters that the user's set cannot
  // show become the replacement character (U+FFFD in UTF-8, "?" otherwise);
  // nothing is dropped.
  std::string toDisplay(std::string_view cp932);
  // Typed text in the user's set as code page 932.  Invalid bytes of the
  // user's set and characters that code page 932 cannot hold are dropped;
  // `dropped`, when given, is set to whether anything was.  A character
  // whose code page 932 bytes read back as another character (U+301C
  // would come back as U+FF5E, U+00A5 as a backslash) counts as one that
  // code page 932 cannot hold.
  std::string fromTyped(std::string_view typed, bool* dropped = nullptr);

 private:
  bool givesBack(std::string_view cp932, char32_t codePoint);

  struct Handles;
  Charset charset_;
  Cp932Decoder decoder_;
  std::unique_ptr<Handles> handles_;
};

}  // namespace quelvane
