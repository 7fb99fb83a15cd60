// Terminal bytes to keys to the edited line: the key decoder fed the input
// in pieces of varying size (some marked final, as after the escape
// timeout), the key codes of each key through the key buffer, and each
// whole key applied to the line editor, which is started anew after Enter.
//
// Input: one byte choosing the terminal's framing, then pieces, each a
// length byte (low four bits: 1 to 16 bytes; high bit: final) and its bytes.
//
// Besides not crashing: a final piece is consumed whole, no character key
// holds an escape byte, the key buffer never holds more than it can, the
// edited line is whole code page 932 characters of at most 255 bytes with
// the cursor on a character's start, and the line as shown holds no control
// byte but the line feed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_buffer.h"
#include "console/line_editor.h"
#include "platform/platform.h"
#include "values/values.h"

namespace quelvane::fuzz {

// Whether `text` is whole characters and `cursor` stands at the start of
// one (or at the end).
inline bool wholeCharacters(std::string_view text, size_t cursor) {
  bool cursorSeen = cursor == text.size();
  for (size_t i = 0; i < text.size();) {
    if (i == cursor) cursorSeen = true;
    if (isCp932LeadByte(static_cast<unsigned char>(text[i])) &&
        cp932CharacterLength(text, i) != 2)
      return false;
    i += cp932CharacterLength(text, i);
  }
  return cursorSeen;
}

class KeysCheck {
 public:
  explicit KeysCheck(TerminalFraming framing)
      : decoder_(framing), framing_(framing) {}

  std::string feed(std::string_view piece, bool final) {
    pending_.append(piece);
    DecodedKeys decoded = decoder_.decode(pending_, final);
    if (decoded.consumed > pending_.size())
      return "the decoder consumed more than it was given";
    if (final && decoded.consumed != pending_.size())
      return "a final piece was not consumed whole";
    pending_.erase(0, decoded.consumed);
    for (const TerminalKey& key : decoded.keys) {
      if (key.kind == TerminalKey::Kind::kCharacter &&
          key.text.find('\x1b') != std::string::npos)
        return "an escape byte in a character key";
      KeyCodes codes = keyCodesOf(
          key, [this](std::string_view text) { return toCp932(text); });
      if (codes.empty()) continue;
      buffer_.put(codes);
      if (buffer_.size() > KeyBuffer::kCapacity)
        return "the key buffer holds more than it can";
      // Take every whole key, as a prompt does.
      while (std::optional<KeyCodes> whole = buffer_.take()) {
        if (LineEditor::Result result = editor_.apply(*whole);
            result == LineEditor::Result::kEnter ||
            result == LineEditor::Result::kBreak ||
            result == LineEditor::Result::kInterrupt)
          editor_.startLine();
        if (editor_.text().size() > LineEditor::kMaxBytes)
          return "the line passed its 255 bytes";
        if (!wholeCharacters(editor_.text(), editor_.cursor()))
          return "the line holds a split character or the cursor splits one";
      }
    }
    for (char c : display_.toDisplay(editor_.text())) {
      unsigned char byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\n') || byte == 0x7f)
        return "a control byte shown raw";
    }
    return {};
  }

 private:
  std::string toCp932(std::string_view text) {
    switch (framing_) {
      case TerminalFraming::kShiftJis:
        return std::string(text);
      case TerminalFraming::kUtf8:
        return utf8_.fromTyped(text);
      case TerminalFraming::kSingleByte:
        return latin1_.fromTyped(text);
    }
    return {};
  }

  // Opened once: opening the converters costs more than a whole input.
  struct Converters {
    CharsetConverter display{Charset{}};
    CharsetConverter utf8{Charset{}};
    CharsetConverter latin1{Charset{CharsetKind::kOther, "ISO-8859-1"}};
  };
  static Converters& converters() {
    static Converters shared;
    return shared;
  }

  TerminalKeyDecoder decoder_;
  TerminalFraming framing_;
  std::string pending_;
  KeyBuffer buffer_;
  LineEditor editor_;
  CharsetConverter& display_ = converters().display;
  CharsetConverter& utf8_ = converters().utf8;
  CharsetConverter& latin1_ = converters().latin1;
};

inline std::string checkConsoleKeys(std::string_view data) {
  if (data.empty()) return {};
  static constexpr TerminalFraming kFramings[] = {TerminalFraming::kUtf8,
                                                  TerminalFraming::kShiftJis,
                                                  TerminalFraming::kSingleByte};
  KeysCheck check(kFramings[static_cast<unsigned char>(data[0]) % 3]);
  data.remove_prefix(1);
  while (!data.empty()) {
    const unsigned char control = static_cast<unsigned char>(data[0]);
    data.remove_prefix(1);
    const size_t length = std::min<size_t>(1 + (control & 0x0f), data.size());
    const bool final = (control & 0x80) != 0 || length == data.size();
    if (std::string finding = check.feed(data.substr(0, length), final);
        !finding.empty())
      return finding;
    data.remove_prefix(length);
  }
  return {};
}

}  // namespace quelvane::fuzz
