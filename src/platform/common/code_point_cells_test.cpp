#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/charset.h"

namespace quelvane {
namespace {

TEST(TerminalWidth, CellsOfCharacters) {
  struct Case {
    char32_t codePoint;
    size_t narrowTerminal, wideTerminal;  // ambiguous as 1, as 2
  } cases[] = {
      {U'a', 1, 1},
      {U'\u00A7', 1, 2} /* § */,
      {U'\u00D7', 1, 2} /* × */,
      {U'\u0391', 1, 2} /* Α */,
      {U'\u03A9', 1, 2} /* Ω */,
      {U'\u03C9', 1, 2} /* ω */,
      {U'\u0401', 1, 2} /* Ё */,
      {U'\u0414', 1, 2} /* Д */,
      {U'\u2026', 1, 2} /* … */,
      {U'\u203B', 1, 2} /* ※ */,
      {U'\u2116', 1, 2} /* № */,
      {U'\u2160', 1, 2} /* Ⅰ */,
      {U'\u2192', 1, 2} /* → */,
      {U'\u221E', 1, 2} /* ∞ */,
      {U'\u2460', 1, 2} /* ① */,
      {U'\u2473', 1, 2} /* ⑳ */,
      {U'\u2500', 1, 2} /* ─ */,
      {U'\u254B', 1, 2} /* ╋ */,
      {U'\u25CB', 1, 2} /* ○ */,
      {U'\u2605', 1, 2} /* ★ */,
      {U'\u266A', 1, 2} /* ♪ */,
      {U'\uE000', 1, 2} /* user-defined */,
      {U'\uFFFD', 1, 2} /* replacement */,
      {U'\u3000', 2, 2} /* 　 */,
      {U'\u3042', 2, 2} /* あ */,
      {U'\u30A2', 2, 2} /* ア */,
      {U'\u6771', 2, 2} /* 東 */,
      {U'\u3231', 2, 2} /* ㈱ */,
      {U'\u337B', 2, 2} /* ㍻ */,
      {U'\uFA11', 2, 2} /* 﨑 */,
      {U'\uFF21', 2, 2} /* Ａ */,
      {U'\uFF5E', 2, 2} /* ～ */,
      {U'\uFFE2', 2, 2} /* ￢ */,
      {U'\uFF71', 1, 1} /* ｱ */,
      {U'\uFF9F', 1, 1} /* ﾟ */,
      {U'\u0410' - 1, 1, 1} /* Џ */,
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cellsOfCodePoint(c.codePoint, 1), c.narrowTerminal)
        << std::hex << static_cast<uint32_t>(c.codePoint);
    EXPECT_EQ(cellsOfCodePoint(c.codePoint, 2), c.wideTerminal)
        << std::hex << static_cast<uint32_t>(c.codePoint);
  }
}

// Every two-byte character of code page 932 takes two columns in a terminal
// that shows ambiguous characters wide, and every one-byte character one:
// no character of the code page is left out of the tables.
TEST(TerminalWidth, EveryCodePage932CharacterAsWideAsItsBytes) {
  Cp932Decoder decoder;
  size_t characters = 0, ambiguous = 0;
  for (unsigned lead = 0x20; lead <= 0xFC; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const Cp932Decoder::Unit unit = decoder.next(bytes);
      if (!unit.valid || lead == 0x7F) continue;
      if (unit.length == 1 && trail != 0x40) continue;  // once per one-byte
      ++characters;
      ASSERT_EQ(cellsOfCodePoint(unit.codePoint, 2), unit.length)
          << std::hex << lead << " " << trail;
      if (cellsOfCodePoint(unit.codePoint, 1) != unit.length) ++ambiguous;
    }
  }
  EXPECT_GT(characters, 7000u);
  // Greek, Cyrillic, the circled numbers, box drawing, symbols and the
  // user-defined area: of ambiguous width, one column in other terminals.
  EXPECT_GT(ambiguous, 2000u);
}

}  // namespace
}  // namespace quelvane
