// Decoding what a terminal in raw mode sends for typed keys: characters in
// the terminal's character set, control keys, and the escape sequences of
// the editing and function keys in their usual xterm, VT220, rxvt and Linux
// console forms.  Nothing here touches a terminal: the terminal device reads
// the bytes, hands them over, and gives the key codes to the console.
//
// No byte of an escape sequence ever becomes a character: any CSI sequence
// (ESC [, parameter bytes, intermediate bytes, a final byte 0x40 to 0x7E) is
// consumed whole even when it names no key, and so are SS3 sequences, Alt
// with a key (ESC and the key's bytes) and mouse reports.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"

namespace quelvane {

// How the terminal's character set frames a character in bytes.
enum class TerminalFraming { kUtf8, kShiftJis, kSingleByte };

struct TerminalKey {
  enum class Kind {
    kCharacter,  // `text`: its bytes in the terminal's character set
    kEnter,      // CR, LF, or CR LF
    kBackspace,  // 0x7F or 0x08
    kTab,
    kEscape,    // a lone ESC
    kEditing,   // `editing`
    kFunction,  // `function`: F1 to F20, with any modifiers
    kControl,   // `control`: any other control byte 0x01 to 0x1F
    kIgnored,   // a key or sequence that the console has no use for
  };

  Kind kind = Kind::kIgnored;
  std::string text;
  EditingKey editing = EditingKey::kLeft;
  int function = 0;
  unsigned char control = 0;

  static TerminalKey of(Kind kind) { return {kind, {}, {}, 0, 0}; }
  static TerminalKey character(std::string_view bytes) {
    return {Kind::kCharacter, std::string(bytes), {}, 0, 0};
  }
  static TerminalKey editingKey(EditingKey key) {
    return {Kind::kEditing, {}, key, 0, 0};
  }
  static TerminalKey functionKey(int number) {
    return {Kind::kFunction, {}, {}, number, 0};
  }
  static TerminalKey controlKey(unsigned char byte) {
    return {Kind::kControl, {}, {}, 0, byte};
  }

  bool operator==(const TerminalKey&) const = default;
};

struct DecodedKeys {
  std::vector<TerminalKey> keys;
  size_t consumed = 0;  // bytes of the input that the keys took
};

class TerminalKeyDecoder {
 public:
  explicit TerminalKeyDecoder(TerminalFraming framing) : framing_(framing) {}

  // Decodes the keys in `bytes`.  When the input ends inside an escape
  // sequence or a multi-byte character and `final` is false, those bytes are
  // left unconsumed: hand them in again, followed by whatever arrives next.
  // `final` says that nothing more arrived within the escape timeout: then a
  // lone ESC is the Escape key, an unfinished sequence is consumed and
  // ignored, and an unfinished character is dropped.  Bytes that are no
  // character of the terminal's set are dropped one at a time.
  //
  // The decoder remembers one thing between calls: whether the last key was
  // a CR, so that the LF of a CR LF split across two reads is not a second
  // Enter.
  DecodedKeys decode(std::string_view bytes, bool final);

 private:
  TerminalFraming framing_;
  bool afterCarriageReturn_ = false;
};

// Converts one character from the terminal's set to code page 932; empty
// when code page 932 cannot hold it.
using ToCp932 = std::function<std::string(std::string_view)>;

// The key codes of a decoded key.  Function keys and ignored keys give none.
// A character gives none when code page 932 cannot hold it as one
// character: the caller beeps for a character without codes.
KeyCodes keyCodesOf(const TerminalKey& key, const ToCp932& toCp932);

}  // namespace quelvane
