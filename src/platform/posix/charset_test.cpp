#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/posix/posix.h"

namespace quelvane {
namespace {

// Code page 932 bytes of a few characters.
constexpr std::string_view kTo = "\x93\x8c";        // 東 U+6771
constexpr std::string_view kKyo = "\x8b\x9e";       // 京 U+4EAC
constexpr std::string_view kHyo = "\x95\x5c";       // 表, trail byte 0x5C
constexpr std::string_view kHalfA = "\xb1";         // ｱ U+FF71
constexpr std::string_view kCircled1 = "\x87\x40";  // ① U+2460 (NEC row 13)
constexpr char kFffd[] = "\xEF\xBF\xBD";

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

TEST(CharsetFromLocale, FirstNonEmptyVariableAndItsCodeset) {
  struct Case {
    std::string_view lcAll, lcCtype, lang;
    CharsetKind kind;
    std::string_view codeset;
  } cases[] = {
      {"", "", "", CharsetKind::kUtf8, "UTF-8"},
      {"C", "ja_JP.SJIS", "", CharsetKind::kUtf8, "UTF-8"},
      {"", "POSIX", "ja_JP.SJIS", CharsetKind::kUtf8, "UTF-8"},
      {"", "", "ja_JP.SJIS", CharsetKind::kShiftJis, "CP932"},
      {"", "ja_JP.Shift_JIS", "en_US.UTF-8", CharsetKind::kShiftJis, "CP932"},
      {"ja_JP.shift-jis", "", "", CharsetKind::kShiftJis, "CP932"},
      {"", "", "ja_JP.cp932@mod", CharsetKind::kShiftJis, "CP932"},
      {"", "", "ja_JP.Windows-31J", CharsetKind::kShiftJis, "CP932"},
      {"", "", "ja_JP.pck", CharsetKind::kShiftJis, "CP932"},
      {"en_US.utf8", "ja_JP.SJIS", "", CharsetKind::kUtf8, "UTF-8"},
      {"", "", "ja_JP", CharsetKind::kUtf8, "UTF-8"},
      {"", "", "ja_JP.eucJP", CharsetKind::kOther, "eucJP"},
      {"", "", "de_DE.ISO-8859-1@euro", CharsetKind::kOther, "ISO-8859-1"},
      {"", "", "xx_XX.NO-SUCH-SET", CharsetKind::kUtf8, "UTF-8"},
      {"", "", "ja_JP.@x", CharsetKind::kUtf8, "UTF-8"},
  };
  for (const Case& c : cases) {
    Charset charset = charsetFromLocale(c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(charset.kind, c.kind)
        << c.lcAll << " | " << c.lcCtype << " | " << c.lang;
    EXPECT_EQ(charset.codeset, c.codeset)
        << c.lcAll << " | " << c.lcCtype << " | " << c.lang;
  }
}

TEST(CharsetDisplay, Utf8Terminal) {
  CharsetConverter converter({CharsetKind::kUtf8, "UTF-8"});
  struct Case {
    std::string cp932;
    std::string shown;
  } cases[] = {
      {"abc", "abc"},
      {cat({kTo, kKyo}), "東京"},
      {cat({kHyo, "\\"}), "表\\"},
      {std::string(kHalfA), "ｱ"},
      {std::string(kCircled1), "①"},
      // Line ends and control bytes.
      {"a\r\nb\r\n", "a\nb\n"},
      {"\x1b[31m", "^[[31m"},
      {"a\rb", "a^Mb"},
      {"a\nb", "a^Jb"},
      {"a\r", "a^M"},
      {"\r\r\n", "^M\n"},
      {"\t\x7f", "^I^?"},
      {std::string("x\0y", 3), "x^@y"},
      // Bytes that are no character are shown, one replacement each.
      {"\x80", kFffd},
      {"\xa0", kFffd},
      {"\xfd\xfe\xff", cat({kFffd, kFffd, kFffd})},
      {"a\x81", cat({"a", kFffd})},      // lone lead at the end
      {"\x81 x", cat({kFffd, " x"})},    // lead, no valid trail
      {"\x81\r\n", cat({kFffd, "\n"})},  // the line end survives
      {"\x81\x1b", cat({kFffd, "^["})},  // and so does the caret
      {"\x85\x40", kFffd},               // pair naming nothing
      {cat({kTo, "\x80", kKyo}), cat({"東", kFffd, "京"})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(converter.toDisplay(c.cp932), c.shown)
        << ::testing::PrintToString(c.cp932);
}

TEST(CharsetDisplay, ShiftJisTerminalGetsTheBytes) {
  CharsetConverter converter({CharsetKind::kShiftJis, "CP932"});
  EXPECT_EQ(converter.toDisplay(cat({kTo, kHyo, kHalfA, "\r\n"})),
            cat({kTo, kHyo, kHalfA, "\n"}));
  // The same guards as everywhere: no escape sequence, no stray byte.
  EXPECT_EQ(converter.toDisplay("\x1b[2J\x80\x85\x40\x81"), "^[[2J???");
}

TEST(CharsetDisplay, OtherTerminalShowsWhatItCan) {
  CharsetConverter eucJp(charsetFromLocale("", "", "ja_JP.eucJP"));
  // ① has no place in EUC-JP, ｱ takes the single shift 0x8E there.
  EXPECT_EQ(eucJp.toDisplay(cat({kTo, kCircled1, kHalfA, "\r\n\x1b"})),
            "\xc5\xec?\x8e\xb1\n^[");
  CharsetConverter latin1(charsetFromLocale("", "", "de_DE.ISO-8859-1"));
  EXPECT_EQ(latin1.toDisplay(cat({"ab", kTo, "\x80"})), "ab??");
}

TEST(CharsetInput, TypedTextBecomesCodePage932) {
  struct Case {
    std::string_view locale;
    std::string typed;
    std::string cp932;
    bool dropped = false;
  } cases[] = {
      {"ja_JP.UTF-8", "abc", "abc"},
      {"ja_JP.UTF-8", "東京", cat({kTo, kKyo})},
      {"ja_JP.UTF-8", "表ｱ①", cat({kHyo, kHalfA, kCircled1})},
      {"ja_JP.UTF-8", "\t\x1b", "\t\x1b"},
      // Not held by code page 932: dropped.
      {"ja_JP.UTF-8", "caf\xc3\xa9!", "caf!", true},
      {"ja_JP.UTF-8",
       "a\xf0\x9f\x98\x80"
       "b",
       "ab", true},
      // Not valid UTF-8: dropped byte by byte, also cut off at the end.
      {"ja_JP.UTF-8",
       "a\xff"
       "b\x80"
       "c",
       "abc", true},
      {"ja_JP.UTF-8",
       "a\xed\xa0\x80"
       "b",
       "ab", true},  // a surrogate
      {"ja_JP.UTF-8", "a\xe6\x9d", "a", true},
      {"ja_JP.eucJP", "x\xc5\xec\x8e\xb1", cat({"x", kTo, kHalfA})},
      {"ja_JP.SJIS", cat({kTo, "a", kHalfA}), cat({kTo, "a", kHalfA})},
      {"ja_JP.SJIS",
       "a\x80"
       "b\xa0\x85\x40"
       "c\x81",
       "abc", true},
  };
  for (const Case& c : cases) {
    CharsetConverter converter(charsetFromLocale("", "", c.locale));
    bool dropped = !c.dropped;
    EXPECT_EQ(converter.fromTyped(c.typed, &dropped), c.cp932)
        << c.locale << " " << ::testing::PrintToString(c.typed);
    EXPECT_EQ(dropped, c.dropped)
        << c.locale << " " << ::testing::PrintToString(c.typed);
  }
}

// A character whose code page 932 bytes read back as another one counts as
// one that code page 932 cannot hold: typed, it would name another file.
TEST(CharsetInput, OnlyCharactersThatComeBackThemselvesAreTaken) {
  struct Case {
    const char* character;  // UTF-8
    const char* cp932;      // its bytes, when it comes back as itself
  } cases[] = {
      // Mapped onto a neighbour: refused.
      {"\u301c", nullptr},  // WAVE DASH, would come back as U+FF5E
      {"\u2016", nullptr},  // DOUBLE VERTICAL LINE, as U+2225
      {"\u2212", nullptr},  // MINUS SIGN, as U+FF0D
      {"\u00a2", nullptr},  // CENT SIGN, as U+FFE0
      {"\u00a3", nullptr},  // POUND SIGN, as U+FFE1
      {"\u00ac", nullptr},  // NOT SIGN, as U+FFE2
      {"\u2014", nullptr},  // EM DASH, as U+2015
      {"\u00a5", nullptr},  // YEN SIGN, as the backslash
      {"\u203e", nullptr},  // OVERLINE, as the tilde
      // The neighbours themselves, and others that come back whole.
      {"\uff5e", "\x81\x60"},
      {"\u2225", "\x81\x61"},
      {"\uff0d", "\x81\x7c"},
      {"\uffe0", "\x81\x91"},
      {"\u2015", "\x81\x5c"},
      {"\\", "\\"},
      {"~", "~"},
      {"\u8868", "\x95\x5c"},  // 表
      {"\u2460", "\x87\x40"},  // ①
      {"\uff71", "\xb1"},      // ｱ
  };
  CharsetConverter utf8(charsetFromLocale("", "", "ja_JP.UTF-8"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    bool dropped = false;
    const std::string kept = c.cp932 != nullptr ? c.cp932 : "";
    EXPECT_EQ(utf8.fromTyped(std::string("a") + c.character + "b", &dropped),
              "a" + kept + "b");
    EXPECT_EQ(dropped, c.cp932 == nullptr);
  }
  // The same rule for a character set that holds the wave dash itself.
  CharsetConverter eucJp(charsetFromLocale("", "", "ja_JP.eucJP"));
  bool dropped = false;
  EXPECT_EQ(eucJp.fromTyped("x\xa1\xc1y", &dropped), "xy");
  EXPECT_TRUE(dropped);
}

TEST(Cp932Decoder, NamesAreConvertedOnlyWhenValid) {
  Cp932Decoder decoder;
  EXPECT_EQ(decoder.toUtf8(cat({kTo, kKyo, "\\x.txt"})), "東京\\x.txt");
  EXPECT_EQ(decoder.toUtf8(""), "");
  EXPECT_EQ(decoder.toUtf8("a\x80"), std::nullopt);
  EXPECT_EQ(decoder.toUtf8("a\x81"), std::nullopt);
  EXPECT_EQ(decoder.toUtf8("\x85\x40"), std::nullopt);
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

// UTF-8 text (a catalogue's) in a set that iconv names: each character the
// set cannot show as one "?".  The sets of every system are in
// platform/common/utf8_to_user_test.cpp.
TEST(CharsetOfUtf8, ConvertedToTheUsersSet) {
  struct Case {
    Charset charset;
    std::string_view utf8;
    std::string_view expected;
  } cases[] = {
      {{CharsetKind::kOther, "EUC-JP"}, "名前", "\xcc\xbe\xc1\xb0"},
      {{CharsetKind::kOther, "ISO-8859-1"}, "é名前x", "\xe9??x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8ToUserCharset(c.utf8, c.charset), c.expected) << c.utf8;
}

TEST(TerminalWidth, AmbiguousWidthByTheLocale) {
  struct Case {
    std::string_view lcAll, lcCtype, lang;
    size_t cells;
  } cases[] = {
      {"", "", "ja_JP.UTF-8", 2},
      {"", "zh_CN.UTF-8", "C", 2},
      {"ko_KR.EUC-KR", "", "", 2},
      {"C", "", "ja_JP.UTF-8", 1},
      {"", "en_US.UTF-8", "ja_JP.UTF-8", 1},
      {"", "", "C.UTF-8", 1},
      {"", "", "", 1},
      {"", "", "jv_ID.UTF-8", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ambiguousCellsOfLocale(c.lcAll, c.lcCtype, c.lang), c.cells)
        << c.lcAll << "|" << c.lcCtype << "|" << c.lang;
}

}  // namespace
}  // namespace quelvane
