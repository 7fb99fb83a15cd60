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

// Caret notation flips bit 6: 0x1B becomes "^[", 0x00 "^@", 0x7F "^?".
void appendCaret(std::string& out, unsigned char byte) {
  out += '^';
  out += static_cast<char>(byte ^ 0x40);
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

// ---------------------------------------------------------------------------
// Code page 932 decoding

struct Cp932Decoder::Handle {
  Iconv toCodePoints{kCodePoints, kCp932};
};

Cp932Decoder::Cp932Decoder() : handle_(std::make_unique<Handle>()) {}
Cp932Decoder::~Cp932Decoder() = default;

Cp932Decoder::Unit Cp932Decoder::next(std::string_view text) {
  Unit unit;
  auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) {
    unit.codePoint = first;
    unit.valid = true;
    return unit;
  }
  if (isCp932LeadByte(first)) {
    if (cp932CharacterLength(text, 0) != 2)
      return unit;  // a lead byte on its own
    unit.length = 2;
  } else if (first == 0x80 || first == 0xA0 || first >= 0xFD) {
    return unit;
  }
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
// Widths in the terminal

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The characters of East Asian width "ambiguous" among those that code page
// 932 holds or that stand in for a byte it cannot show (U+FFFD), from the
// Unicode character database's table, in order.  A terminal shows them in
// one column or in two, by its own setting.
constexpr CodePointRange kAmbiguous[] = {
    {0x00A7, 0x00A8}, {0x00B0, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B6},
    {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x0391, 0x03A1}, {0x03A3, 0x03A9},
    {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x0401, 0x0401}, {0x0410, 0x044F},
    {0x0451, 0x0451}, {0x2010, 0x2010}, {0x2013, 0x2016}, {0x2018, 0x2019},
    {0x201C, 0x201D}, {0x2020, 0x2022}, {0x2024, 0x2027}, {0x2030, 0x2030},
    {0x2032, 0x2033}, {0x2035, 0x2035}, {0x203B, 0x203B}, {0x203E, 0x203E},
    {0x2103, 0x2103}, {0x2105, 0x2105}, {0x2109, 0x2109}, {0x2113, 0x2113},
    {0x2116, 0x2116}, {0x2121, 0x2122}, {0x2126, 0x2126}, {0x212B, 0x212B},
    {0x2160, 0x216B}, {0x2170, 0x2179}, {0x2190, 0x2199}, {0x21D2, 0x21D2},
    {0x21D4, 0x21D4}, {0x2200, 0x2200}, {0x2202, 0x2203}, {0x2207, 0x2208},
    {0x220B, 0x220B}, {0x220F, 0x220F}, {0x2211, 0x2211}, {0x2215, 0x2215},
    {0x221A, 0x221A}, {0x221D, 0x2220}, {0x2223, 0x2223}, {0x2225, 0x2225},
    {0x2227, 0x222C}, {0x222E, 0x222E}, {0x2234, 0x2237}, {0x223C, 0x223D},
    {0x2248, 0x2248}, {0x224C, 0x224C}, {0x2252, 0x2252}, {0x2260, 0x2261},
    {0x2264, 0x2267}, {0x226A, 0x226B}, {0x226E, 0x226F}, {0x2282, 0x2283},
    {0x2286, 0x2287}, {0x2295, 0x2295}, {0x2299, 0x2299}, {0x22A5, 0x22A5},
    {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2460, 0x24E9}, {0x24EB, 0x254B},
    {0x2550, 0x2573}, {0x2580, 0x258F}, {0x2592, 0x2595}, {0x25A0, 0x25A1},
    {0x25A3, 0x25A9}, {0x25B2, 0x25B3}, {0x25B6, 0x25B7}, {0x25BC, 0x25BD},
    {0x25C0, 0x25C1}, {0x25C6, 0x25C8}, {0x25CB, 0x25CB}, {0x25CE, 0x25D1},
    {0x25E2, 0x25E5}, {0x25EF, 0x25EF}, {0x2605, 0x2606}, {0x2609, 0x2609},
    {0x260E, 0x260F}, {0x261C, 0x261C}, {0x261E, 0x261E}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x2660, 0x2661}, {0x2663, 0x2665}, {0x2667, 0x266A},
    {0x266C, 0x266D}, {0x266F, 0x266F}, {0xE000, 0xF8FF}, {0xFFFD, 0xFFFD},
};

// The wide and full-width characters: Hangul leading consonants, the CJK
// punctuation, kana and ideograph blocks, the compatibility ideographs and
// forms, and the full-width forms (the half-width ones, U+FF61 to U+FFDC,
// lie between the two last ranges).
constexpr CodePointRange kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
};

template <size_t N>
bool inRanges(const CodePointRange (&ranges)[N], char32_t codePoint) {
  for (const CodePointRange& range : ranges) {
    if (codePoint < range.first) return false;  // the ranges are in order
    if (codePoint <= range.last) return true;
  }
  return false;
}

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

size_t cellsOfCodePoint(char32_t codePoint, size_t ambiguousCells) {
  if (codePoint < 0x80) return 1;
  if (inRanges(kAmbiguous, codePoint)) return ambiguousCells;
  return inRanges(kWide, codePoint) ? 2 : 1;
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
      appendCaret(out, byte);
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
