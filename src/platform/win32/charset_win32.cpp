// Code page 932 and the user's character set on Windows, by the system's
// own tables.  The standard streams of a Windows process carry UTF-8: it
// holds every character of the UTF-16 command line and of the file names,
// which no single code page does (a console gets UTF-16 itself).  Another
// set named "CP" and a number is converted by that code page.
#include <windows.h>

#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/win32/wide_text.h"

namespace quelvane {

namespace {

constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kPlainReplacement[] = "?";

unsigned codePageOf(const Charset& charset) {
  if (charset.kind == CharsetKind::kUtf8) return win32::kUtf8;
  if (charset.kind == CharsetKind::kShiftJis) return win32::kCp932;
  unsigned number = 0;
  std::string_view name = charset.codeset;
  if (name.starts_with("CP")) name.remove_prefix(2);
  std::from_chars(name.data(), name.data() + name.size(), number);
  return number;
}

}  // namespace

struct Cp932Decoder::Handle {};

Cp932Decoder::Cp932Decoder() = default;
Cp932Decoder::~Cp932Decoder() = default;

Cp932Decoder::Unit Cp932Decoder::next(std::string_view text) {
  Unit unit;
  if (settledByBytes(text, unit)) return unit;
  // Every character of code page 932 is one UTF-16 unit.
  std::optional<std::wstring> wide =
      win32::wideFrom(text.substr(0, unit.length), win32::kCp932);
  if (wide && wide->size() == 1) {
    unit.codePoint = static_cast<char32_t>((*wide)[0]);
    unit.valid = true;
  }
  return unit;
}

Charset userCharset() { return {CharsetKind::kUtf8, "UTF-8"}; }

// Character by character, so that one that the code page cannot hold (or
// an invalid byte) costs that character alone: a lead byte and its
// continuation bytes (10xxxxxx) go as one "?".
std::string utf8ToUserCharset(std::string_view utf8, const Charset& charset) {
  if (charset.kind == CharsetKind::kUtf8) return std::string(utf8);
  const unsigned codePage = codePageOf(charset);
  std::string out;
  while (!utf8.empty()) {
    size_t length = 1;
    while (length < utf8.size() &&
           (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
      ++length;
    const std::optional<std::wstring> wide =
        win32::wideFrom(utf8.substr(0, length), win32::kUtf8);
    const std::optional<std::string> shown =
        wide ? win32::bytesFrom(*wide, codePage) : std::nullopt;
    out += shown.value_or(kPlainReplacement);
    utf8.remove_prefix(length);
  }
  return out;
}

struct CharsetConverter::Handles {};

CharsetConverter::CharsetConverter(Charset charset)
    : charset_(std::move(charset)) {}
CharsetConverter::~CharsetConverter() = default;

// Text as the user's code page shows it: line ends stay CR LF, other
// control bytes are shown in caret notation, and what cannot be shown is
// the replacement character; nothing is dropped.
std::string CharsetConverter::toDisplay(std::string_view cp932) {
  const bool utf8 = charset_.kind == CharsetKind::kUtf8;
  const char* replacement = utf8 ? kUtf8Replacement : kPlainReplacement;
  const unsigned codePage = codePageOf(charset_);
  std::string out;
  out.reserve(cp932.size());
  size_t i = 0;
  while (i < cp932.size()) {
    const auto byte = static_cast<unsigned char>(cp932[i]);
    if (byte == '\r' && i + 1 < cp932.size() && cp932[i + 1] == '\n') {
      out += "\r\n";
      i += 2;
      continue;
    }
    if (isCp932ControlByte(byte)) {
      out += '^';
      out += caretCharacterOf(byte);
      ++i;
      continue;
    }
    Cp932Decoder::Unit unit = decoder_.next(cp932.substr(i));
    std::string_view source = cp932.substr(i, unit.length);
    i += unit.length;
    const bool c1 = unit.codePoint >= 0x80 && unit.codePoint <= 0x9F;
    if (!unit.valid || c1) {
      out += replacement;
    } else if (charset_.kind == CharsetKind::kShiftJis) {
      out += source;
    } else {
      const std::wstring wide(1, static_cast<wchar_t>(unit.codePoint));
      out += win32::bytesFrom(wide, codePage).value_or(replacement);
    }
  }
  return out;
}

// Typed text in the user's code page as code page 932: invalid bytes and
// characters that code page 932 cannot hold are dropped.
std::string CharsetConverter::fromTyped(std::string_view typed, bool* dropped) {
  bool lost = false;
  std::string out;
  const unsigned codePage = codePageOf(charset_);
  std::optional<std::wstring> wide = win32::wideFrom(typed, codePage);
  if (!wide) {
    // Character by character, so that the valid ones are kept: one byte,
    // else two, else four (UTF-8), else the byte is dropped.
    wide.emplace();
    while (!typed.empty()) {
      size_t taken = 0;
      for (size_t length : {1, 2, 3, 4}) {
        if (length > typed.size()) break;
        if (std::optional<std::wstring> unit =
                win32::wideFrom(typed.substr(0, length), codePage)) {
          *wide += *unit;
          taken = length;
          break;
        }
      }
      if (taken == 0) {
        lost = true;
        taken = 1;
      }
      typed.remove_prefix(taken);
    }
  }
  for (size_t at = 0; at < wide->size();) {
    const wchar_t unit = (*wide)[at];
    const size_t length =
        unit >= 0xD800 && unit <= 0xDBFF && at + 1 < wide->size() ? 2 : 1;
    std::optional<std::string> bytes = win32::bytesFrom(
        std::wstring_view(*wide).substr(at, length), win32::kCp932);
    if (bytes)
      out += *bytes;
    else
      lost = true;
    at += length;
  }
  if (dropped) *dropped = lost;
  return out;
}

}  // namespace quelvane
