#include "platform/charset.h"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix/posix.h"

namespace quelvane {

namespace {

constexpr char kCp932[] = "CP932";
// Code points travel between the two conversions as UTF-32 in a fixed byte
// order, four bytes each; the LE form carries no byte order mark.
constexpr char kCodePoints[] = "UTF-32LE";
constexpr size_t kCodePointBytes = 4;

constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kPlainReplacement[] = "?";

// One iconv conversion descriptor.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  struct Step {
    size_t consumed = 0;  // input bytes converted
    int error = 0;        // 0: all input converted; else EILSEQ or EINVAL
  };

  // Converts as much of `in` as it can, appending the result to `out`.  Every
  // call starts from the initial shift state and returns to it, so each call
  // stands alone.
  Step convert(std::string_view in, std::string& out) {
    Step step;
    if (!ok()) {
      step.error = EILSEQ;
      return step;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inPointer = const_cast<char*>(in.data());  // iconv only reads it
    size_t inLeft = in.size();
    std::array<char, 256> chunk;
    while (inLeft > 0) {
      char* outPointer = chunk.data();
      size_t outLeft = chunk.size();
      size_t result = iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft);
      int failure = result == static_cast<size_t>(-1) ? errno : 0;
      out.append(chunk.data(), chunk.size() - outLeft);
      if (failure != 0 && failure != E2BIG) {  // E2BIG: the chunk was full
        step.consumed = in.size() - inLeft;
        step.error = failure;
        return step;
      }
    }
    char* outPointer = chunk.data();
    size_t outLeft = chunk.size();
    iconv(cd_, nullptr, nullptr, &outPointer, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    step.consumed = in.size();
    return step;
  }

 private:
  iconv_t cd_;
};

char32_t codePointAt(const std::string& utf32, size_t index) {
  const auto* b = reinterpret_cast<const unsigned char*>(utf32.data() + index);
  return static_cast<char32_t>(b[0]) | static_cast<char32_t>(b[1]) << 8 |
         static_cast<char32_t>(b[2]) << 16 | static_cast<char32_t>(b[3]) << 24;
}

std::string utf32Of(char32_t codePoint) {
  std::string bytes(kCodePointBytes, '\0');
  for (size_t i = 0; i < kCodePointBytes; ++i)
    bytes[i] = static_cast<char>((codePoint >> (8 * i)) & 0xFF);
  return bytes;
}

bool isC1Control(char32_t codePoint) {
  return codePoint >= 0x80 && codePoint <= 0x9F;
}

// The codeset of a locale name "language_territory.codeset@modifier".
std::string_view codesetOf(std::string_view locale) {
  size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view rest = locale.substr(dot + 1);
  return rest.substr(0, rest.find('@'));
}

bool namesShiftJis(std::string_view codeset) {
  for (std::string_view name :
       {"SJIS", "SHIFT_JIS", "SHIFT-JIS", "CP932", "WINDOWS-31J", "PCK"})
    if (equalsIgnoringAsciiCase(codeset, name)) return true;
  return false;
}

// The locale of characters: the first non-empty of LC_ALL, LC_CTYPE, LANG.
std::string_view characterLocale(std::string_view lcAll,
                                 std::string_view lcCtype,
                                 std::string_view lang) {
  return !lcAll.empty() ? lcAll : !lcCtype.empty() ? lcCtype : lang;
}

std::string_view environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool namesUtf8(std::string_view codeset) {
  return equalsIgnoringAsciiCase(codeset, "UTF-8") ||
         equalsIgnoringAsciiCase(codeset, "UTF8");
}

}  // namespace

// ---------------------------------------------------------------------------
// Code page 932 decoding

struct Cp932Decoder::Handle {
  Iconv toCodePoints{kCodePoints, kCp932};
};

Cp932Decoder::Cp932Decoder() : handle_(std::make_unique<Handle>()) {}
Cp932Decoder::~Cp932Decoder() = default;

Cp932Decoder::Unit Cp932Decoder::next(std::string_view text) {
  Unit unit;
  if (settledByBytes(text, unit)) return unit;
  std::string utf32;
  Iconv::Step step =
      handle_->toCodePoints.convert(text.substr(0, unit.length), utf32);
  // Every character of code page 932 is one code point; anything else is a
  // pair that names no character.
  if (step.error == 0 && utf32.size() == kCodePointBytes) {
    unit.codePoint = codePointAt(utf32, 0);
    unit.valid = true;
  }
  return unit;
}

// ---------------------------------------------------------------------------
// The user's character set

Charset charsetFromLocale(std::string_view lcAll, std::string_view lcCtype,
                          std::string_view lang) {
  std::string_view locale = characterLocale(lcAll, lcCtype, lang);
  Charset utf8;
  if (locale.empty() || locale == "C" || locale == "POSIX") return utf8;
  std::string_view codeset = codesetOf(locale);
  if (codeset.empty() || namesUtf8(codeset)) return utf8;
  if (namesShiftJis(codeset)) return {CharsetKind::kShiftJis, "CP932"};
  std::string name(codeset);
  // Both directions are needed: showing text and reading typed lines.
  if (!Iconv(name.c_str(), kCodePoints).ok() ||
      !Iconv(kCodePoints, name.c_str()).ok())
    return utf8;
  return {CharsetKind::kOther, name};
}

Charset userCharset() {
  return charsetFromLocale(environmentText("LC_ALL"),
                           environmentText("LC_CTYPE"),
                           environmentText("LANG"));
}

std::string utf8ToUserCharset(std::string_view utf8, const Charset& charset) {
  if (charset.kind == CharsetKind::kUtf8) return std::string(utf8);
  Iconv toUser(charset.codeset.c_str(), "UTF-8");
  std::string out;
  while (!utf8.empty()) {
    Iconv::Step step = toUser.convert(utf8, out);
    utf8.remove_prefix(step.consumed);
    if (step.error == 0) break;
    // The character that failed, its lead byte and continuation bytes
    // (10xxxxxx), goes as one "?".
    out += kPlainReplacement;
    size_t skip = 1;
    while (skip < utf8.size() &&
           (static_cast<unsigned char>(utf8[skip]) & 0xC0) == 0x80)
      ++skip;
    utf8.remove_prefix(skip);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The ambiguous width of the locale

namespace {

bool startsWithCjkLanguage(std::string_view locale) {
  return locale.starts_with("ja") || locale.starts_with("zh") ||
         locale.starts_with("ko");
}

}  // namespace

size_t ambiguousCellsOfLocale(std::string_view lcAll, std::string_view lcCtype,
                              std::string_view lang) {
  return startsWithCjkLanguage(characterLocale(lcAll, lcCtype, lang)) ? 2 : 1;
}

size_t userAmbiguousCells() {
  return ambiguousCellsOfLocale(environmentText("LC_ALL"),
                                environmentText("LC_CTYPE"),
                                environmentText("LANG"));
}

// ---------------------------------------------------------------------------
// Conversion for the terminal

struct CharsetConverter::Handles {
  explicit Handles(const std::string& codeset)
      : toUser(codeset.c_str(), kCodePoints),
        fromUser(kCodePoints, codeset.c_str()) {}
  Iconv toUser;
  Iconv fromUser;
  Iconv toCp932{kCp932, kCodePoints};
};

CharsetConverter::CharsetConverter(Charset charset)
    : charset_(std::move(charset)),
      handles_(std::make_unique<Handles>(charset_.codeset)) {}
CharsetConverter::~CharsetConverter() = default;

std::string CharsetConverter::toDisplay(std::string_view cp932) {
  const char* replacement = charset_.kind == CharsetKind::kUtf8
                                ? kUtf8Replacement
                                : kPlainReplacement;
  std::string out;
  out.reserve(cp932.size());
  size_t i = 0;
  while (i < cp932.size()) {
    auto byte = static_cast<unsigned char>(cp932[i]);
    if (byte == '\r' && i + 1 < cp932.size() && cp932[i + 1] == '\n') {
      out += '\n';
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
    if (!unit.valid || isC1Control(unit.codePoint)) {
      out += replacement;
    } else if (charset_.kind == CharsetKind::kUtf8) {
      appendUtf8(out, unit.codePoint);
    } else if (charset_.kind == CharsetKind::kShiftJis) {
      out += source;
    } else {
      std::string shown;
      if (handles_->toUser.convert(utf32Of(unit.codePoint), shown).error == 0)
        out += shown;
      else
        out += replacement;
    }
  }
  return out;
}

// Whether `cp932`, one character converted from `codePoint`, reads back as
// that same character.  The conversion maps some characters onto others
// that code page 932 holds (U+301C WAVE DASH onto the bytes of U+FF5E,
// U+00A5 YEN SIGN onto the backslash): such a character is one that code
// page 932 cannot hold, or a name typed with it would name another file.
bool CharsetConverter::givesBack(std::string_view cp932, char32_t codePoint) {
  if (cp932.empty()) return false;
  const Cp932Decoder::Unit unit = decoder_.next(cp932);
  return unit.valid && unit.length == cp932.size() &&
         unit.codePoint == codePoint;
}

std::string CharsetConverter::fromTyped(std::string_view typed, bool* dropped) {
  bool lost = false;
  std::string out;
  if (charset_.kind == CharsetKind::kShiftJis) {
    // Whole characters of code page 932 pass unchanged; the rest is dropped.
    while (!typed.empty()) {
      Cp932Decoder::Unit unit = decoder_.next(typed);
      if (unit.valid)
        out += typed.substr(0, unit.length);
      else
        lost = true;
      typed.remove_prefix(unit.length);
    }
    if (dropped) *dropped = lost;
    return out;
  }
  // Decode to code points, passing over each byte that cannot start a
  // character of the user's set (and an incomplete one at the end).
  std::string utf32;
  while (!typed.empty()) {
    Iconv::Step step = handles_->fromUser.convert(typed, utf32);
    typed.remove_prefix(step.consumed);
    lost = lost || step.error != 0;
    if (step.error == EILSEQ) typed.remove_prefix(1);
    if (step.error == EINVAL) break;
  }
  for (size_t at = 0; at + kCodePointBytes <= utf32.size();
       at += kCodePointBytes) {
    const std::string codePoint = utf32.substr(at, kCodePointBytes);
    std::string bytes;
    if (handles_->toCp932.convert(codePoint, bytes).error == 0 &&
        givesBack(bytes, codePointAt(codePoint, 0)))
      out += bytes;
    else
      lost = true;
  }
  if (dropped) *dropped = lost;
  return out;
}

}  // namespace quelvane
