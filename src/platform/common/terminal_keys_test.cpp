/*
 * Checks that terminal bytes decode to the right keys and that decoded keys map to the right code
 * page 932 key codes. Most tables go through expectDecodes, which feeds each entry to fresh
 * decoders whole, cut in two and byte by byte, so an entry also covers the ways a read can break
 * it. The tests of waiting input and of a CR LF split over reads drive a decoder directly, since
 * what one call leaves for the next is their subject. Keys are compared field by field, including
 * fields their kind does not use.
 */
#include "platform/common/terminal_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

// Readable failure messages.
void PrintTo(const TerminalKey& key, std::ostream* out) {
  using Kind = TerminalKey::Kind;
  // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
  // TerminalKey and outside the unnamed one below.
  switch (key.kind) {
    case Kind::kCharacter:
      *out << "char(";
      // The loop variable is unsigned so that 0xE6 prints as e6; a signed char would be extended
      // to ffffffe6.
      for (unsigned char byte : key.text) *out << std::hex << int(byte) << ' ';
      *out << ')';
      return;
    case Kind::kEnter:
      *out << "Enter";
      return;
    case Kind::kBackspace:
      *out << "Backspace";
      return;
    case Kind::kTab:
      *out << "Tab";
      return;
    case Kind::kEscape:
      *out << "Escape";
      return;
    case Kind::kEditing:
      *out << "edit(" << static_cast<char>(key.editing) << ')';
      return;
    // A control or character key printed earlier in the same list leaves the stream in hex.
    // Without std::dec, F12 after such a key would read Fc.
    case Kind::kFunction:
      *out << 'F' << std::dec << key.function;
      return;
    // The cast to int prints a number; the unsigned char itself would go out as a raw control
    // byte.
    case Kind::kControl:
      *out << "ctrl(" << std::hex << int(key.control) << ')';
      return;
    case Kind::kIgnored:
      *out << "ignored";
      return;
  }
}

namespace {

using Kind = TerminalKey::Kind;
using Keys = std::vector<TerminalKey>;

// Takes the bytes as they are in the framing under test, without checking that they form one
// character.
TerminalKey ch(std::string_view bytes) { return TerminalKey::character(bytes); }
TerminalKey ed(EditingKey key) { return TerminalKey::editingKey(key); }
TerminalKey fn(int number) { return TerminalKey::functionKey(number); }
TerminalKey ctl(unsigned char byte) { return TerminalKey::controlKey(byte); }
// These are made through of(), as the decoder makes them. It value-initialises the unused fields,
// whereas a default TerminalKey holds kLeft in `editing`, and equality looks at that field too.
const TerminalKey kEnter = TerminalKey::of(Kind::kEnter);
const TerminalKey kBackspace = TerminalKey::of(Kind::kBackspace);
const TerminalKey kTab = TerminalKey::of(Kind::kTab);
const TerminalKey kEscape = TerminalKey::of(Kind::kEscape);
const TerminalKey kIgnored = TerminalKey::of(Kind::kIgnored);

constexpr EditingKey kLeft = EditingKey::kLeft;
constexpr EditingKey kRight = EditingKey::kRight;
constexpr EditingKey kUp = EditingKey::kUp;
constexpr EditingKey kDown = EditingKey::kDown;
constexpr EditingKey kHome = EditingKey::kHome;
constexpr EditingKey kEnd = EditingKey::kEnd;
constexpr EditingKey kShiftHome = EditingKey::kShiftHome;

// A string made from a plain literal ends at its first NUL, so an entry with a zero byte must give
// its length. A hex escape also swallows any hex digit after it: ESC a is written "\x1b\x61",
// because "\x1ba" would be a single escape.
struct Case {
  std::string bytes;
  Keys keys;
};

std::string hex(std::string_view bytes) {
  std::string out;
  static const char kDigits[] = "0123456789abcdef";
  // Unsigned again, because both halves of the byte index kDigits: 0xE6 gives 14 and 6, so "e6",
  // while a negative value shifted down would index before the array.
  for (unsigned char byte : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xF]);
  }
  return out;
}

// The first list is taken by value and extended, so the caller's own list changes only if the
// result is assigned back to it.
Keys concat(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case decodes to its keys when it arrives whole; when it arrives in
// two reads split at any byte, the first not final; and when it arrives one
// byte per read, ending with a final call on what is left.  Splitting must
// never change what a sequence means.
void expectDecodes(TerminalFraming framing, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    {
      // A decoder remembers a CR between calls, so each run needs a new one. With a shared
      // decoder, the entry "\r" followed by the entry "\n" would lose the second Enter as the LF
      // of a CR LF.
      TerminalKeyDecoder decoder(framing);
      DecodedKeys whole = decoder.decode(c.bytes, true);
      EXPECT_EQ(whole.keys, c.keys);
      // A final call leaves nothing behind: unfinished sequences are ignored and unfinished
      // characters dropped, but their bytes still count as consumed.
      EXPECT_EQ(whole.consumed, c.bytes.size());
    }
    // Both reads get at least one byte: ESC [ A is split at 1 and at 2, and a one-byte entry is
    // not split at all.
    for (size_t split = 1; split < c.bytes.size(); ++split) {
      SCOPED_TRACE("split at " + std::to_string(split));
      TerminalKeyDecoder decoder(framing);
      // The temporary string lives until the call returns, which is long enough because character
      // keys hold their own copy of the text.
      DecodedKeys first = decoder.decode(c.bytes.substr(0, split), false);
      // This must hold before the next line cuts at `consumed`: a larger count would skip bytes
      // the first read never had, or make substr throw. A failure returns from this helper, which
      // is why it must return void, and the remaining entries are not run.
      ASSERT_LE(first.consumed, split);
      // The cut is at what was consumed, not at the split. For a ESC [ D split at 2, the first
      // read takes only the a, and the second gets ESC [ D from its start.
      std::string rest = c.bytes.substr(first.consumed);
      DecodedKeys second = decoder.decode(rest, true);
      EXPECT_EQ(concat(first.keys, second.keys), c.keys);
      EXPECT_EQ(second.consumed, rest.size());
    }
    {
      SCOPED_TRACE("one byte per read");
      TerminalKeyDecoder decoder(framing);
      Keys keys;
      std::string pending;
      // Unconsumed bytes stay at the front of `pending`. ESC [ D consumes 0, 0 and then 3 bytes,
      // giving its key only on the third read.
      for (char byte : c.bytes) {
        pending.push_back(byte);
        DecodedKeys step = decoder.decode(pending, false);
        keys = concat(keys, step.keys);
        pending.erase(0, step.consumed);
      }
      // Often `pending` is empty by now and this yields no keys. Otherwise it stands for the
      // escape timeout, which turns a waiting ESC into Escape.
      DecodedKeys last = decoder.decode(pending, true);
      EXPECT_EQ(concat(keys, last.keys), c.keys);
      EXPECT_EQ(last.consumed, pending.size());
    }
  }
}

// Line ends are counted by the CR flag: in "\r\n\n" the first LF is skipped and clears the flag,
// so the second is an Enter, while in "\n\r" no LF follows a CR and both bytes count. The control
// bytes listed as ctl avoid those with kinds of their own, such as 0x08, 0x09 and 0x1B.
TEST(TerminalKeys, CharactersAndControlBytes) {
  expectDecodes(TerminalFraming::kUtf8,
                {
                    {"a", {ch("a")}},
                    {"Ab ~", {ch("A"), ch("b"), ch(" "), ch("~")}},
                    {"\r", {kEnter}},
                    {"\n", {kEnter}},
                    {"\r\n", {kEnter}},
                    {"a\r\nb", {ch("a"), kEnter, ch("b")}},
                    {"\r\r\n", {kEnter, kEnter}},
                    {"\r\n\n", {kEnter, kEnter}},
                    {"\n\r", {kEnter, kEnter}},
                    {"\n\n", {kEnter, kEnter}},
                    {"\x7f", {kBackspace}},
                    {"\x08", {kBackspace}},
                    {"\t", {kTab}},
                    {"\x03", {ctl(0x03)}},
                    {"\x05", {ctl(0x05)}},
                    {"\x18", {ctl(0x18)}},
                    {"\x13", {ctl(0x13)}},
                    {"\x1a", {ctl(0x1a)}},
                    {"\x01\x1c\x1f", {ctl(0x01), ctl(0x1c), ctl(0x1f)}},
                    {std::string("\0", 1), {kIgnored}},
                    {"\x1b", {kEscape}},
                    {"\xc3\xa9", {ch("\xc3\xa9")}},                  // é
                    {"\xe6\x9d\xb1", {ch("\xe6\x9d\xb1")}},          // 東
                    {"\xef\xbd\xb1", {ch("\xef\xbd\xb1")}},          // ｱ
                    {"\xf0\x9f\x98\x80", {ch("\xf0\x9f\x98\x80")}},  // U+1F600
                    {"a\xe6\x9d\xb1z", {ch("a"), ch("\xe6\x9d\xb1"), ch("z")}},
                });
}

// Terminals disagree on Home and End, so the letter forms and both number pairs, 1 and 4 or 7 and
// 8, must agree. A modifier field is 1 plus the modifier bits: ESC [ 1 ; 2 H has the fields 1 and
// 2, and 2 means Shift alone.
TEST(TerminalKeys, CursorAndEditingKeys) {
  expectDecodes(TerminalFraming::kUtf8,
                {
                    {"\x1b[A", {ed(kUp)}},
                    {"\x1b[B", {ed(kDown)}},
                    {"\x1b[C", {ed(kRight)}},
                    {"\x1b[D", {ed(kLeft)}},
                    {"\x1bOA", {ed(kUp)}},
                    {"\x1bOB", {ed(kDown)}},
                    {"\x1bOC", {ed(kRight)}},
                    {"\x1bOD", {ed(kLeft)}},
                    {"\x1b[1;1D", {ed(kLeft)}},  // modifier 1 is none
                    {"\x1b[H", {ed(kHome)}},
                    {"\x1b[F", {ed(kEnd)}},
                    {"\x1bOH", {ed(kHome)}},
                    {"\x1bOF", {ed(kEnd)}},
                    {"\x1b[1~", {ed(kHome)}},
                    {"\x1b[4~", {ed(kEnd)}},
                    {"\x1b[7~", {ed(kHome)}},
                    {"\x1b[8~", {ed(kEnd)}},
                    {"\x1b[2~", {ed(EditingKey::kInsert)}},
                    {"\x1b[3~", {ed(EditingKey::kDelete)}},
                    {"\x1b[5~", {ed(EditingKey::kPageUp)}},
                    {"\x1b[6~", {ed(EditingKey::kPageDown)}},
                    {"\x1b[1;2H", {ed(kShiftHome)}},
                    {"\x1b[7$", {ed(kShiftHome)}},
                    {"\x1b[1;2~", {ed(kShiftHome)}},
                    {"\x1bO2H", {ed(kShiftHome)}},
                    {"\x1bOM", {kEnter}},  // keypad Enter
                    {"a\x1b[Db\x1b[3~",
                     {ch("a"), ed(kLeft), ch("b"), ed(EditingKey::kDelete)}},
                    {"\x1b[A\x1b[B\x1bOC", {ed(kUp), ed(kDown), ed(kRight)}},
                });
}

// The key number is looked up before the modifier or the final byte is considered, so modifiers
// never change a function key. ESC [ 24 ; 8 ~ gives 24 - 12, which is F12, and the 8 has no
// effect.
TEST(TerminalKeys, FunctionKeysWithAnyModifiers) {
  expectDecodes(TerminalFraming::kUtf8,
                {
                    {"\x1bOP", {fn(1)}},
                    {"\x1bOQ", {fn(2)}},
                    {"\x1bOR", {fn(3)}},
                    {"\x1bOS", {fn(4)}},
                    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
                     {fn(1), fn(2), fn(3), fn(4), fn(5)}},
                    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
                     {fn(6), fn(7), fn(8), fn(9), fn(10)}},
                    {"\x1b[23~\x1b[24~\x1b[25~\x1b[26~",
                     {fn(11), fn(12), fn(13), fn(14)}},
                    {"\x1b[28~\x1b[29~", {fn(15), fn(16)}},
                    {"\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
                     {fn(17), fn(18), fn(19), fn(20)}},
                    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                     {fn(1), fn(2), fn(3), fn(4), fn(5)}},
                    {"\x1b[1;5P", {fn(1)}},
                    {"\x1b[1;2S", {fn(4)}},
                    {"\x1bO2Q", {fn(2)}},
                    {"\x1b[15;2~", {fn(5)}},
                    {"\x1b[24;8~", {fn(12)}},
                    {"\x1b[23$", {fn(11)}},  // rxvt Shift
                    {"\x1b[11^", {fn(1)}},   // rxvt Ctrl
                    {"\x1b[34@", {fn(20)}},  // rxvt Ctrl+Shift
                    // The gaps between the numbers are no keys.
                    {"\x1b[16~\x1b[22~\x1b[27~\x1b[30~\x1b[35~",
                     {kIgnored, kIgnored, kIgnored, kIgnored, kIgnored}},
                });
}

// One kIgnored per sequence is expected, not an empty list. If any byte leaked out of a sequence,
// it would show up as an extra character or control key.
TEST(TerminalKeys, SequencesTheConsoleDoesNotUseAreConsumedWhole) {
  // Some finals are shared with real keys. R ends F3, but ESC [ 24 ; 80 R has a first field above
  // 1 and so is a report. After ESC [ [ an x is a possible final byte and goes with the sequence,
  // while 0x03 is not and is decoded as Ctrl+C. In ESC ESC a, the first ESC is Escape, because
  // only [ or O after the second would make a sequence with Alt.
  expectDecodes(
      TerminalFraming::kUtf8,
      {
          // Modified arrows and editing keys other than Shift+Home.
          {"\x1b[1;5C", {kIgnored}},
          {"\x1b[1;2A", {kIgnored}},
          {"\x1b[1;3D", {kIgnored}},
          {"\x1b[1;5H", {kIgnored}},
          {"\x1b[1;2F", {kIgnored}},
          {"\x1b[3;2~", {kIgnored}},
          {"\x1b[5;5~", {kIgnored}},
          {"\x1b[1;3~", {kIgnored}},
          {"\x1bO5D", {kIgnored}},
          {"\x1bOa", {kIgnored}},      // rxvt Ctrl+Up
          {"\x1b[a", {kIgnored}},      // rxvt Shift+Up
          {"\x1b[3$", {kIgnored}},     // rxvt Shift+Delete
          {"\x1b[2^", {kIgnored}},     // rxvt Ctrl+Insert
          {"\x1b[7@", {kIgnored}},     // rxvt Ctrl+Shift+Home
          {"\x1b\x1b[A", {kIgnored}},  // rxvt Alt+Up
          {"\x1b\x1bOD", {kIgnored}},
          // Other keys and reports.
          {"\x1b[Z", {kIgnored}},                  // Shift+Tab
          {"\x1b[E", {kIgnored}},                  // keypad 5
          {"\x1b[I\x1b[O", {kIgnored, kIgnored}},  // focus in, out
          {"\x1b[24;80R", {kIgnored}},             // cursor position
          {"\x1b[?1;2c", {kIgnored}},
          {"\x1b[>0;95;0c", {kIgnored}},
          {"\x1b[1;2;3A", {kIgnored}},
          {"\x1b[200~pasted\x1b[201~",
           {kIgnored, ch("p"), ch("a"), ch("s"), ch("t"), ch("e"), ch("d"),
            kIgnored}},
          {"\x1b[2 q", {kIgnored}},   // an intermediate byte
          {"\x1b[?1$y", {kIgnored}},  // $ as an intermediate
          {"\x1b[1:2A", {kIgnored}},  // a sub-parameter
          {"\x1b[1;5u", {kIgnored}},  // a key in another protocol

          // Mouse reports; the raw form carries any three bytes.
          {"\x1b[M !!", {kIgnored}},
          {"\x1b[M\x03\x1b\xff", {kIgnored}},
          {"\x1b[<0;10;5M\x1b[<0;10;5m", {kIgnored, kIgnored}},
          {"\x1b[32;10;5M", {kIgnored}},
          // Alt with a key.
          {"\x1b\x61", {kIgnored}},  // Alt+a
          {"\x1bx\x1b[", {kIgnored, kIgnored}},
          {"\x1b\x7f", {kIgnored}},
          {"\x1b\xc3\xa9", {kIgnored}},
          {"\x1b\xe6\x9d\xb1", {kIgnored}},
          // Unfinished at the end of the input.
          {"\x1bO", {kIgnored}},
          {"\x1b[1;5", {kIgnored}},
          {"\x1b[[", {kIgnored}},
          {"\x1b[M!", {kIgnored}},
          {"\x1b\x1b[1", {kIgnored}},
          // ESC before a control key is Escape, so the key is not lost.
          {"\x1b\x03", {kEscape, ctl(0x03)}},
          {"\x1b\r", {kEscape, kEnter}},
          {"\x1b\x1b", {kEscape, kEscape}},
          {"\x1b\x1b\x61", {kEscape, kIgnored}},
          // A byte that cannot continue a sequence ends it unfinished and is
          // decoded itself.
          {"\x1b[1\x03", {kIgnored, ctl(0x03)}},
          {"\x1b[1;\x1b[A", {kIgnored, ed(kUp)}},
          {"\x1bO1\r", {kIgnored, kEnter}},
          {"\x1b[[\x03", {kIgnored, ctl(0x03)}},
          {"\x1b[[x", {kIgnored}},
          // Alt before bytes that are no whole character: Escape, the bytes
          // dropped.
          {"\x1b\xff", {kEscape}},
          {"\x1b\xe6\x9d", {kEscape}},
      });
}

// Dropped bytes give no key at all, not even kIgnored, so an entry made only of bad bytes expects
// an empty list.
TEST(TerminalKeys, InvalidUtf8IsDroppedOneByteAtATime) {
  // E6 announces three bytes. In E6 9D 61 the 61 is no continuation byte, so E6 alone is dropped;
  // 9D cannot start a character and is dropped next, and the a survives. Dropping the announced
  // length instead would lose it.
  expectDecodes(TerminalFraming::kUtf8,
                {
                    {"\x80", {}},
                    {"a\x80\x62", {ch("a"), ch("b")}},
                    {"\xc0\xaf", {}},          // overlong /
                    {"\xe0\x80\xaf", {}},      // overlong /
                    {"\xed\xa0\x80", {}},      // a surrogate
                    {"\xf4\x90\x80\x80", {}},  // past U+10FFFF
                    {"\xf5\xfe\xff", {}},
                    // An unfinished character before another: its bytes go,
                    // the next character stays.
                    {"\xe6\x9d\x61", {ch("a")}},
                    {"\xe6\x9d\xe6\x9d\xb1", {ch("\xe6\x9d\xb1")}},
                    {"\xc3\xe6\x9d\xb1", {ch("\xe6\x9d\xb1")}},
                    {"\xe6\x9d\r", {kEnter}},
                    // Unfinished at the end.
                    {"a\xe6\x9d", {ch("a")}},
                    {"\xf0\x9f\x98", {}},
                });
}

// A trail byte may look like ASCII: 95 5C is one character, not one followed by a backslash. A
// lead byte whose next byte cannot be a trail is dropped alone, so in 81 ESC [ A the ESC still
// starts the Up sequence.
TEST(TerminalKeys, ShiftJisFraming) {
  expectDecodes(TerminalFraming::kShiftJis,
                {
                    {"\x93\x8c\x8b\x9e", {ch("\x93\x8c"), ch("\x8b\x9e")}},
                    {"\x95\x5c", {ch("\x95\x5c")}},  // a trail byte of 0x5C
                    {"\x81\x40", {ch("\x81\x40")}},
                    {"\xfc\xfc", {ch("\xfc\xfc")}},
                    {"\xb1\x61", {ch("\xb1"), ch("a")}},
                    {"\x80\xa0\xfd\xfe\xff", {}},
                    {"\x81 ", {ch(" ")}},       // no trail byte
                    {"\x81\x1b[A", {ed(kUp)}},  // no trail byte
                    {"a\x93", {ch("a")}},
                    {"\x1b\x93\x8c", {kIgnored}},
                    {"\x1b[A\x93\x8c\r\n", {ed(kUp), ch("\x93\x8c"), kEnter}},
                });
}

// With one byte per character, no byte from 0x80 up is ever invalid or unfinished; 0x80 and 0xFF,
// dropped under the other framings, are characters here. ASCII, control bytes and escape sequences
// are decoded the same way as elsewhere.
TEST(TerminalKeys, SingleByteFraming) {
  expectDecodes(TerminalFraming::kSingleByte,
                {
                    {"\xe9", {ch("\xe9")}},
                    {"\x80\xff", {ch("\x80"), ch("\xff")}},
                    {"\x1b\xe9", {kIgnored}},
                    {"a\x7f", {ch("a"), kBackspace}},
                    {"\x1b[D", {ed(kLeft)}},
                });
}

// The same bytes are decoded as if more could follow and as if the timeout had passed. ESC E6
// takes nothing at first, since it may become Alt with a character; when final, it is Escape and
// the E6 is dropped.
TEST(TerminalKeys, UnfinishedInputWaitsUnlessFinal) {
  struct Case {
    std::string bytes;
    // Whole keys at the front are taken even when the tail must wait: for ESC [ A ESC [ 2 this is
    // 3, and the last three bytes stay.
    size_t consumedNotFinal;
    Keys keysNotFinal;
    // The complete list for the entry, not just what the timeout adds, because the second decoder
    // gets the bytes from the beginning.
    Keys keysFinal;
  } cases[] = {
      {"\x1b", 0, {}, {kEscape}},
      {"a\x1b", 1, {ch("a")}, {ch("a"), kEscape}},
      {"\x1b[", 0, {}, {kIgnored}},
      {"\x1b[1;", 0, {}, {kIgnored}},
      {"\x1bO", 0, {}, {kIgnored}},
      {"\x1b\x1b", 0, {}, {kEscape, kEscape}},
      {"\x1b[A\x1b[2", 3, {ed(kUp)}, {ed(kUp), kIgnored}},
      {"\x1b[M ", 0, {}, {kIgnored}},
      {"a\xe6\x9d", 1, {ch("a")}, {ch("a")}},
      {"\x1b\xe6", 0, {}, {kEscape}},
      {"\r", 1, {kEnter}, {kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    TerminalKeyDecoder waiting(TerminalFraming::kUtf8);
    DecodedKeys notFinal = waiting.decode(c.bytes, false);
    EXPECT_EQ(notFinal.consumed, c.consumedNotFinal);
    EXPECT_EQ(notFinal.keys, c.keysNotFinal);
    TerminalKeyDecoder timedOut(TerminalFraming::kUtf8);
    DecodedKeys final = timedOut.decode(c.bytes, true);
    EXPECT_EQ(final.consumed, c.bytes.size());
    EXPECT_EQ(final.keys, c.keysFinal);
  }
}

TEST(TerminalKeys, LineFeedAfterCarriageReturnInTheNextReadIsTheSameEnter) {
  // One decoder serves the whole test on purpose: each call depends on the flag left by the one
  // before, so the order of these lines matters.
  TerminalKeyDecoder decoder(TerminalFraming::kUtf8);
  EXPECT_EQ(decoder.decode("a\r", false).keys, (Keys{ch("a"), kEnter}));
  // The leading LF belongs to the Enter already reported, so it yields no key.
  DecodedKeys next = decoder.decode("\nb\r", false);
  EXPECT_EQ(next.keys, (Keys{ch("b"), kEnter}));
  // The skipped LF still counts as consumed; otherwise the caller would hand it in again.
  EXPECT_EQ(next.consumed, 3u);
  // Only the byte right after the CR: a later LF is an Enter of its own.
  EXPECT_EQ(decoder.decode("c", false).keys, (Keys{ch("c")}));
  // Taking the c cleared the flag that the CR at the end of the previous read had set.
  EXPECT_EQ(decoder.decode("\n", false).keys, (Keys{kEnter}));
  // Bytes handed in again after a wait do not lose the CR.
  EXPECT_EQ(decoder.decode("\r\x1b", false).keys, (Keys{kEnter}));
  // The ESC that had to wait is handed in again at the front. Once Up is taken, the CR is no
  // longer the last key, so this LF is an Enter.
  EXPECT_EQ(decoder.decode("\x1b[A\n", false).keys, (Keys{ed(kUp), kEnter}));
}

// A converted character must be exactly one printable code page 932 character. A conversion that
// yields 0x03 would otherwise pass for Ctrl+C, and one that yields "ab" would type two characters
// for one key.
TEST(TerminalKeys, KeyCodesOfDecodedKeys) {
  // A stand-in for the character set conversion.
  const std::map<std::string, std::string, std::less<>> table = {
      {"a", "a"},
      {"\xe6\x9d\xb1", "\x93\x8c"},  // 東
      {"\xef\xbd\xb1", "\xb1"},      // ｱ
      {"\xc3\xa9", ""},              // é: no code page 932 character
      {"\xe2\x80\xa2", "\x03"},      // a control byte is no character
      {"\xe2\x80\xa3", "ab"},        // two characters
      {"\xe2\x80\xa4", "\x81"},      // a lead byte alone
      {"\xe2\x80\xa5", "\x80"},      // no character
      {"\xe2\x80\xa6", "\x81\x20"},  // a lead byte with no trail byte
  };
  ToCp932 toCp932 = [&](std::string_view text) {
    // The transparent std::less<> lets the map be searched with a string_view without building a
    // string.
    auto found = table.find(text);
    // Text not in the table converts to nothing, which is also how a character that code page 932
    // lacks is reported.
    return found == table.end() ? std::string() : found->second;
  };
  struct Case {
    TerminalKey key;
    // A default KeyCodes stands for a key that gives no codes, as function keys and ignored keys
    // do.
    KeyCodes codes;
  } cases[] = {
      {ch("a"), KeyCodes('a')},
      {ch("\xe6\x9d\xb1"), KeyCodes(0x93, 0x8c)},
      {ch("\xef\xbd\xb1"), KeyCodes(0xb1)},
      {ch("\xc3\xa9"), KeyCodes()},
      {ch("\xe2\x80\xa2"), KeyCodes()},
      {ch("\xe2\x80\xa3"), KeyCodes()},
      {ch("\xe2\x80\xa4"), KeyCodes()},
      {ch("\xe2\x80\xa5"), KeyCodes()},
      {ch("\xe2\x80\xa6"), KeyCodes()},
      {kEnter, KeyCodes(0x0D)},
      {kBackspace, KeyCodes(0x08)},
      {kTab, KeyCodes(0x09)},
      {kEscape, KeyCodes(0x1B)},
      {ctl(0x03), KeyCodes(0x03)},
      {ctl(0x05), KeyCodes(0x05)},
      {ctl(0x18), KeyCodes(0x18)},
      {ctl(0x1a), KeyCodes(0x1a)},
      {ed(kLeft), KeyCodes(0x00, 'L')},
      {ed(kShiftHome), KeyCodes(0x00, 'h')},
      {ed(EditingKey::kDelete), KeyCodes::editing(EditingKey::kDelete)},
      {fn(1), KeyCodes()},
      {fn(20), KeyCodes()},
      {kIgnored, KeyCodes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    KeyCodes codes = keyCodesOf(c.key, toCp932);
    EXPECT_EQ(codes.size(), c.codes.size());
    EXPECT_EQ(codes.view(), c.codes.view());
  }
}

// The length follows from the first code alone: 0x00 opens an editing key's pair and a lead byte
// opens a double-byte character. The values sit at the edges of the lead ranges, so 0x9F gives 2
// but 0xA0 gives 1, and 0xFC gives 2 but 0xFD gives 1.
TEST(KeyCodes, LengthOfTheKeyStartingWithACode) {
  struct Case {
    unsigned char first;
    size_t length;
  } cases[] = {
      {0x00, 2}, {0x81, 2}, {0x9f, 2}, {0xe0, 2}, {0xfc, 2},
      {0x01, 1}, {0x0d, 1}, {0x1b, 1}, {0x41, 1}, {0x80, 1},
      {0xa0, 1}, {0xa1, 1}, {0xdf, 1}, {0xfd, 1}, {0xff, 1},
  };
  for (const Case& c : cases) {
    // The cast makes a failure show the code as a number instead of a raw byte.
    EXPECT_EQ(keyCodeLength(c.first), c.length) << int(c.first);
  }
}

}  // namespace
}  // namespace quelvane
