#include "platform/common/terminal_keys.h"

#include <optional>
#include <utility>

namespace quelvane {

namespace {

using Kind = TerminalKey::Kind;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kDel = 0x7F;

// What one step of decoding found at the start of the remaining input.
struct Step {
  enum class Status { kKey, kDrop, kNeedMore };
  Status status = Status::kDrop;
  size_t length = 0;
  TerminalKey key;
};

Step keyStep(TerminalKey key, size_t length) {
  return {Step::Status::kKey, length, std::move(key)};
}
Step ignoredStep(size_t length) {
  return keyStep(TerminalKey::of(Kind::kIgnored), length);
}
Step dropStep(size_t length) { return {Step::Status::kDrop, length, {}}; }
Step needMoreStep() { return {Step::Status::kNeedMore, 0, {}}; }

unsigned char byteAt(std::string_view bytes, size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool isParameterByte(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediateByte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// One character of the terminal's set at the start of `bytes`, whose first
// byte is not ASCII.
enum class CharScan { kComplete, kIncomplete, kInvalid };
struct CharFound {
  CharScan scan = CharScan::kInvalid;
  size_t length = 1;
};

CharFound scanUtf8(std::string_view bytes) {
  unsigned char lead = byteAt(bytes, 0);
  size_t length = 0;
  // The second byte's range also rules out overlong forms, surrogates and
  // code points past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {CharScan::kIncomplete, i};
    unsigned char byte = byteAt(bytes, i);
    if (byte < low || byte > high) return {};
    low = 0x80;
    high = 0xBF;
  }
  return {CharScan::kComplete, length};
}

CharFound scanShiftJis(std::string_view bytes) {
  unsigned char lead = byteAt(bytes, 0);
  if (isCp932LeadByte(lead)) {
    if (bytes.size() < 2) return {CharScan::kIncomplete, 1};
    if (cp932CharacterLength(bytes, 0) != 2) return {};
    return {CharScan::kComplete, 2};
  }
  if (lead >= 0xA1 && lead <= 0xDF) return {CharScan::kComplete, 1};
  return {};  // 0x80, 0xA0 and 0xFD to 0xFF are no character
}

CharFound scanCharacter(std::string_view bytes, TerminalFraming framing) {
  switch (framing) {
    case TerminalFraming::kUtf8:
      return scanUtf8(bytes);
    case TerminalFraming::kShiftJis:
      return scanShiftJis(bytes);
    case TerminalFraming::kSingleByte:
      break;
  }
  return {CharScan::kComplete, 1};
}

// The numeric fields of a parameter string such as "1;2".  An empty field
// is 0, which every use reads as its default.  Nothing when the string holds
// anything but digits and semicolons (private markers, sub-parameters).
std::optional<std::vector<int>> parseFields(std::string_view parameters) {
  std::vector<int> fields;
  if (parameters.empty()) return fields;
  int value = 0;
  for (char c : parameters) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == ';') {
      fields.push_back(value);
      value = 0;
    } else if (isDigit(byte)) {
      if (value < 10000) value = value * 10 + (byte - '0');
    } else {
      return std::nullopt;
    }
  }
  fields.push_back(value);
  return fields;
}

// A modifier parameter is 1 plus the modifier bits; 0 (absent) is none.
constexpr int kNoModifier = 1;
constexpr int kShiftOnly = 2;
int modifierOf(int field) { return field == 0 ? kNoModifier : field; }

// The key of a letter-final sequence (CSI or SS3) with its modifier.
TerminalKey letterKey(unsigned char final, int modifier) {
  if (final >= 'P' && final <= 'S') {
    return TerminalKey::functionKey(final - 'P' + 1);
  }
  if (modifier == kShiftOnly && final == 'H') {
    return TerminalKey::editingKey(EditingKey::kShiftHome);
  }
  if (modifier != kNoModifier) return TerminalKey::of(Kind::kIgnored);
  switch (final) {
    case 'A':
      return TerminalKey::editingKey(EditingKey::kUp);
    case 'B':
      return TerminalKey::editingKey(EditingKey::kDown);
    case 'C':
      return TerminalKey::editingKey(EditingKey::kRight);
    case 'D':
      return TerminalKey::editingKey(EditingKey::kLeft);
    case 'H':
      return TerminalKey::editingKey(EditingKey::kHome);
    case 'F':
      return TerminalKey::editingKey(EditingKey::kEnd);
    default:
      return TerminalKey::of(Kind::kIgnored);
  }
}

// F1 to F20 by their VT220 numbers: 11 to 15, 17 to 21, 23 to 26, 28, 29,
// 31 to 34 (the gaps are the terminals' own).  0 for any other number.
int functionNumberOf(int code) {
  if (code >= 11 && code <= 15) return code - 10;
  if (code >= 17 && code <= 21) return code - 11;
  if (code >= 23 && code <= 26) return code - 12;
  if (code >= 28 && code <= 29) return code - 13;
  if (code >= 31 && code <= 34) return code - 14;
  return 0;
}

bool isHomeNumber(int code) { return code == 1 || code == 7; }

// A numbered key: CSI number [; modifier] and a final of ~ (the usual form),
// or rxvt's $ (shifted), ^ (with Ctrl) and @ (with Ctrl and Shift).
TerminalKey numberedKey(int code, int modifier, unsigned char final) {
  if (int function = functionNumberOf(code)) {
    return TerminalKey::functionKey(function);
  }
  if (final == '$') {
    return isHomeNumber(code) && modifier == kNoModifier
               ? TerminalKey::editingKey(EditingKey::kShiftHome)
               : TerminalKey::of(Kind::kIgnored);
  }
  if (final != '~') return TerminalKey::of(Kind::kIgnored);
  if (isHomeNumber(code) && modifier == kShiftOnly) {
    return TerminalKey::editingKey(EditingKey::kShiftHome);
  }
  if (modifier != kNoModifier) return TerminalKey::of(Kind::kIgnored);
  switch (code) {
    case 1:
    case 7:
      return TerminalKey::editingKey(EditingKey::kHome);
    case 4:
    case 8:
      return TerminalKey::editingKey(EditingKey::kEnd);
    case 2:
      return TerminalKey::editingKey(EditingKey::kInsert);
    case 3:
      return TerminalKey::editingKey(EditingKey::kDelete);
    case 5:
      return TerminalKey::editingKey(EditingKey::kPageUp);
    case 6:
      return TerminalKey::editingKey(EditingKey::kPageDown);
    default:
      return TerminalKey::of(Kind::kIgnored);
  }
}

TerminalKey csiKey(std::string_view parameters, bool intermediates,
                   unsigned char final) {
  std::optional<std::vector<int>> fields = parseFields(parameters);
  if (intermediates || !fields || fields->size() > 2) {
    return TerminalKey::of(Kind::kIgnored);
  }
  int first = fields->empty() ? 0 : (*fields)[0];
  int modifier = modifierOf(fields->size() == 2 ? (*fields)[1] : 0);
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // The first field of a modified key is 1; any other value is a
      // report (a cursor position, for one), not a key.
      if (first > 1) return TerminalKey::of(Kind::kIgnored);
      return letterKey(final, modifier);
    case '~':
    case '$':
    case '^':
    case '@':
      if (fields->empty()) return TerminalKey::of(Kind::kIgnored);
      return numberedKey(first, modifier, final);
    default:
      return TerminalKey::of(Kind::kIgnored);
  }
}

// `bytes` starts with ESC [.
Step decodeCsi(std::string_view bytes, bool final) {
  const size_t size = bytes.size();
  size_t at = 2;
  if (at == size) return final ? ignoredStep(size) : needMoreStep();
  unsigned char first = byteAt(bytes, at);
  if (first == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (at + 1 == size) return final ? ignoredStep(size) : needMoreStep();
    unsigned char key = byteAt(bytes, at + 1);
    if (key >= 'A' && key <= 'E') {
      return keyStep(TerminalKey::functionKey(key - 'A' + 1), at + 2);
    }
    return isFinalByte(key) ? ignoredStep(at + 2) : ignoredStep(at + 1);
  }
  if (first == 'M') {
    // A mouse report: ESC [ M and three raw bytes (button, column, row),
    // which may be any byte at all.
    constexpr size_t kMouseReport = 6;
    if (size < kMouseReport) return final ? ignoredStep(size) : needMoreStep();
    return ignoredStep(kMouseReport);
  }
  while (at < size && isParameterByte(byteAt(bytes, at))) ++at;
  std::string_view parameters = bytes.substr(2, at - 2);
  // rxvt ends a shifted key with $, which is an intermediate byte in the
  // general form: ESC [ 7 $ is Shift+Home.
  if (at < size && byteAt(bytes, at) == '$' && !parameters.empty() &&
      parameters.find_first_not_of("0123456789") == std::string_view::npos) {
    return keyStep(csiKey(parameters, false, '$'), at + 1);
  }
  size_t parametersEnd = at;
  while (at < size && isIntermediateByte(byteAt(bytes, at))) ++at;
  if (at == size) return final ? ignoredStep(size) : needMoreStep();
  unsigned char last = byteAt(bytes, at);
  // A byte that cannot be part of the sequence ends it there, unfinished;
  // the byte itself is decoded on its own (it may be Ctrl+C).
  if (!isFinalByte(last)) return ignoredStep(at);
  return keyStep(csiKey(parameters, at > parametersEnd, last), at + 1);
}

// `bytes` starts with ESC O.  Besides the keys themselves, older terminals
// send modifiers as parameters: ESC O 2 P, ESC O 1 ; 2 P.
Step decodeSs3(std::string_view bytes, bool final) {
  const size_t size = bytes.size();
  size_t at = 2;
  while (at < size &&
         (isDigit(byteAt(bytes, at)) || byteAt(bytes, at) == ';')) {
    ++at;
  }
  if (at == size) return final ? ignoredStep(size) : needMoreStep();
  unsigned char last = byteAt(bytes, at);
  if (!isFinalByte(last)) return ignoredStep(at);
  // Only digits and semicolons were taken, so the fields always parse.
  std::optional<std::vector<int>> fields = parseFields(bytes.substr(2, at - 2));
  int modifier = modifierOf(fields->empty() ? 0 : fields->back());
  if (last == 'M') {
    // Enter on the keypad in application mode.
    return keyStep(TerminalKey::of(modifier == kNoModifier ? Kind::kEnter
                                                           : Kind::kIgnored),
                   at + 1);
  }
  return keyStep(letterKey(last, modifier), at + 1);
}

// `bytes` starts with ESC.
Step decodeEscape(std::string_view bytes, TerminalFraming framing, bool final) {
  const size_t size = bytes.size();
  if (size == 1) {
    return final ? keyStep(TerminalKey::of(Kind::kEscape), 1) : needMoreStep();
  }
  unsigned char next = byteAt(bytes, 1);
  if (next == '[') return decodeCsi(bytes, final);
  if (next == 'O') return decodeSs3(bytes, final);
  if (next == kEsc) {
    // rxvt sends Alt with an editing key as ESC and the key's sequence.
    if (size == 2) {
      return final ? keyStep(TerminalKey::of(Kind::kEscape), 1)
                   : needMoreStep();
    }
    unsigned char third = byteAt(bytes, 2);
    if (third != '[' && third != 'O') {
      return keyStep(TerminalKey::of(Kind::kEscape), 1);
    }
    Step inner = decodeEscape(bytes.substr(1), framing, final);
    if (inner.status == Step::Status::kNeedMore) return inner;
    return ignoredStep(1 + inner.length);
  }
  // Alt with a control key would hide the control key (Ctrl+C above all):
  // the ESC is taken on its own.
  if (next < 0x20) return keyStep(TerminalKey::of(Kind::kEscape), 1);
  // Alt with a character, or Alt+Backspace.
  if (next <= kDel) return ignoredStep(2);
  CharFound found = scanCharacter(bytes.substr(1), framing);
  switch (found.scan) {
    case CharScan::kComplete:
      return ignoredStep(1 + found.length);
    case CharScan::kIncomplete:
      if (!final) return needMoreStep();
      break;
    case CharScan::kInvalid:
      break;
  }
  return keyStep(TerminalKey::of(Kind::kEscape), 1);
}

Step decodeStep(std::string_view bytes, TerminalFraming framing, bool final) {
  unsigned char byte = byteAt(bytes, 0);
  if (byte == kEsc) return decodeEscape(bytes, framing, final);
  // The LF of a CR LF is skipped by decode(), which remembers the CR into
  // the next read.
  if (byte == kCr || byte == kLf) {
    return keyStep(TerminalKey::of(Kind::kEnter), 1);
  }
  if (byte == kDel || byte == kKeyBackspace) {
    return keyStep(TerminalKey::of(Kind::kBackspace), 1);
  }
  if (byte == kKeyTab) return keyStep(TerminalKey::of(Kind::kTab), 1);
  // Ctrl+Space and Ctrl+@ send 0x00, which is no key code of its own.
  if (byte == 0x00) return ignoredStep(1);
  if (byte <= kKeyLastControl) {
    return keyStep(TerminalKey::controlKey(byte), 1);
  }
  if (byte < 0x80) {
    return keyStep(TerminalKey::character(bytes.substr(0, 1)), 1);
  }
  CharFound found = scanCharacter(bytes, framing);
  switch (found.scan) {
    case CharScan::kComplete:
      return keyStep(TerminalKey::character(bytes.substr(0, found.length)),
                     found.length);
    case CharScan::kIncomplete:
      return final ? dropStep(found.length) : needMoreStep();
    case CharScan::kInvalid:
      break;
  }
  return dropStep(1);
}

bool isSingleCp932Character(std::string_view bytes) {
  if (bytes.size() == 1) {
    unsigned char byte = byteAt(bytes, 0);
    // A control byte from a conversion would pass for a control key.
    return (byte >= 0x20 && byte < kDel) || (byte >= 0xA1 && byte <= 0xDF);
  }
  return bytes.size() == 2 && cp932CharacterLength(bytes, 0) == 2;
}

}  // namespace

DecodedKeys TerminalKeyDecoder::decode(std::string_view bytes, bool final) {
  DecodedKeys decoded;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string_view rest = bytes.substr(at);
    unsigned char byte = byteAt(rest, 0);
    if (byte == kLf && afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      ++at;
      continue;
    }
    Step step = decodeStep(rest, framing_, final);
    if (step.status == Step::Status::kNeedMore) break;
    afterCarriageReturn_ = byte == kCr;
    if (step.status == Step::Status::kKey) {
      decoded.keys.push_back(std::move(step.key));
    }
    at += step.length;
  }
  decoded.consumed = at;
  return decoded;
}

KeyCodes keyCodesOf(const TerminalKey& key, const ToCp932& toCp932) {
  switch (key.kind) {
    case Kind::kCharacter: {
      std::string cp932 = toCp932(key.text);
      if (!isSingleCp932Character(cp932)) return {};
      if (cp932.size() == 1) return KeyCodes(byteAt(cp932, 0));
      return KeyCodes(byteAt(cp932, 0), byteAt(cp932, 1));
    }
    case Kind::kEnter:
      return KeyCodes(kKeyEnter);
    case Kind::kBackspace:
      return KeyCodes(kKeyBackspace);
    case Kind::kTab:
      return KeyCodes(kKeyTab);
    case Kind::kEscape:
      return KeyCodes(kKeyEscape);
    case Kind::kEditing:
      return KeyCodes::editing(key.editing);
    case Kind::kControl:
      if (key.control == 0 || key.control > kKeyLastControl) return {};
      return KeyCodes(key.control);
    case Kind::kFunction:
    case Kind::kIgnored:
      break;
  }
  return {};
}

}  // namespace quelvane
