/*
 * Checks the line editor by feeding it whole keys and comparing what it answers, the text it holds
 * and where its cursor stands. Most tests are tables of cases run by expectEdits, which types a
 * starting text into a new editor, applies the keys one by one and checks after each that no
 * character was split. The answers are gathered as one letter per key, so a case shows at which
 * key the editor behaved differently. The last test drives an editor by hand, because it needs a
 * second line in the same editor.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quelvane {
namespace {

using Result = LineEditor::Result;
using Keys = std::vector<KeyCodes>;

// Code page 932 characters.
constexpr std::string_view kTo = "\x93\x8c";   // 東
constexpr std::string_view kKyo = "\x8b\x9e";  // 京
constexpr std::string_view kA = "\x88\x9f";    // 亜: its trail byte could
                                               // also be a lead byte
constexpr std::string_view kHyo = "\x95\x5c";  // 表: its trail byte is '\'

const KeyCodes kLeft = KeyCodes::editing(EditingKey::kLeft);
const KeyCodes kRight = KeyCodes::editing(EditingKey::kRight);
const KeyCodes kHome = KeyCodes::editing(EditingKey::kHome);
const KeyCodes kEnd = KeyCodes::editing(EditingKey::kEnd);
const KeyCodes kInsert = KeyCodes::editing(EditingKey::kInsert);
const KeyCodes kDelete = KeyCodes::editing(EditingKey::kDelete);
const KeyCodes kBackspace = KeyCodes(kKeyBackspace);
const KeyCodes kCtrlE = KeyCodes(kKeyCtrlE);

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// The keys that type `text`, one per character.
Keys typing(std::string_view text) {
  // `text` must be whole characters: after a lead byte the next byte is read without a check of
  // the length.
  Keys keys;
  for (size_t i = 0; i < text.size();) {
    unsigned char first = static_cast<unsigned char>(text[i]);
    if (isCp932LeadByte(first)) {
      keys.emplace_back(first, static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      keys.emplace_back(first);
      i += 1;
    }
  }
  return keys;
}
// Gives the first character's key only; an empty `character` makes at() throw.
KeyCodes key(std::string_view character) { return typing(character).at(0); }

char letterOf(Result result) {
  switch (result) {
    case Result::kNothing:
      return '.';
    case Result::kChanged:
      return 'c';
    case Result::kModeChanged:
      return 'm';
    case Result::kBeep:
      return 'b';
    case Result::kEnter:
      return 'e';
    case Result::kBreak:
      return 'k';
    case Result::kInterrupt:
      return 'x';
  }
  return '?';
}

// The cursor sits on a character start and the text is whole characters.
void expectWhole(const LineEditor& editor) {
  const std::string& text = editor.text();
  size_t at = 0;
  // The loop compares only after a step, so offset 0, the one valid place in an empty text, is
  // tested here.
  bool cursorOnStart = editor.cursor() == 0;
  while (at < text.size()) {
    at += isCp932LeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
    if (at == editor.cursor()) cursorOnStart = true;
  }
  EXPECT_EQ(at, text.size()) << "a character is cut off";
  EXPECT_TRUE(cursorOnStart) << "cursor inside a character";
}

// The cursor is a byte offset: after a two-byte, a one-byte and a two-byte character it is 5, not
// 3.
struct Case {
  std::string typed;  // typed first, inserting, into a new editor
  Keys keys;
  std::string results;  // one letter per key, as letterOf gives them
  std::string text;
  size_t cursor;
};

void expectEdits(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    LineEditor editor;
    for (const KeyCodes& typed : typing(c.typed)) {
      // The starting text has to be accepted in full, so it must fit in 255 bytes and hold no
      // control codes; otherwise the case would run from another state than the one it names.
      ASSERT_EQ(editor.apply(typed), Result::kChanged);
    }
    std::string results;
    for (const KeyCodes& k : c.keys) {
      results.push_back(letterOf(editor.apply(k)));
      expectWhole(editor);
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.cursor(), c.cursor);
  }
}

// Two kA in a row are the bytes 88 9f 88 9f, and 9f could itself be a lead byte. Left from offset
// 4 must give 2, which the editor finds by walking from the start: 0, 2, then 4 ends the walk.
TEST(LineEditor, TypingAndMovingByWholeCharacters) {
  expectEdits({
      {"", {key("a"), key("b")}, "cc", "ab", 2},
      {"", {key(kTo), key("a"), key(kHyo)}, "ccc", cat({kTo, "a", kHyo}), 5},
      {"ab", {kLeft, key("x")}, "cc", "axb", 2},
      {cat({"a", kTo, "b"}), {kLeft, kLeft}, "cc", cat({"a", kTo, "b"}), 1},
      {cat({"a", kTo, "b"}),
       {kHome, kRight, kRight},
       "ccc",
       cat({"a", kTo, "b"}),
       3},
      {cat({kA, "a"}), {kLeft, kLeft}, "cc", cat({kA, "a"}), 0},
      {cat({kA, kA}), {kLeft}, "c", cat({kA, kA}), 2},
      {cat({kTo, "b"}), {kHome, key(kKyo)}, "cc", cat({kKyo, kTo, "b"}), 2},
      // Nowhere to go.
      {"ab", {kRight, kEnd, kHome, kLeft, kHome}, "..c..", "ab", 0},
      {"", {kLeft, kRight, kHome, kEnd}, "....", "", 0},
  });
}

// Backspace removes the character before the cursor and moves the cursor back, Delete removes the
// one under it and leaves the cursor, and Ctrl+E cuts from the cursor to the end. With nothing on
// their side of the cursor they answer kNothing.
TEST(LineEditor, DeletingWholeCharacters) {
  expectEdits({
      {cat({"a", kTo}), {kBackspace}, "c", "a", 1},
      // The character before the cursor is one byte, though the byte before
      // it could start a character.
      {cat({kA, "a"}), {kBackspace}, "c", std::string(kA), 2},
      {cat({kA, "a"}), {kBackspace, kBackspace, kBackspace}, "cc.", "", 0},
      {cat({"a", kTo, "b"}), {kLeft, kBackspace}, "cc", "ab", 1},
      {cat({"a", kTo, "b"}), {kHome, kRight, kDelete}, "ccc", "ab", 1},
      {cat({"a", kA, "b"}), {kHome, kDelete, kDelete}, "ccc", "b", 0},
      {"ab", {kDelete, kHome, kBackspace}, ".c.", "ab", 0},
      {cat({"abc", kTo}), {kHome, kRight, kCtrlE}, "ccc", "a", 1},
      {cat({"ab", kTo}), {kLeft, kCtrlE, kCtrlE}, "cc.", "ab", 2},
      {"ab", {kHome, kCtrlE}, "cc", "", 0},
  });
}

// Enter in the middle of a line neither splits the text nor moves the cursor: "ab" with the cursor
// at 1 stays so, ready to be read by the caller.
TEST(LineEditor, EndingKeysLeaveTheTextAsItIs) {
  expectEdits({
      {"ab", {kLeft, KeyCodes(kKeyEnter)}, "ce", "ab", 1},
      {"ab", {KeyCodes(kKeyCtrlC)}, "k", "ab", 2},
      {"ab", {KeyCodes(kKeyCtrlX)}, "x", "ab", 2},
      {"", {KeyCodes(kKeyEnter)}, "e", "", 0},
  });
}

// The first key puts the cursor at 1, where an ignored key that moved or deleted would show. The
// last four keys are a lead byte alone, a lead byte followed by a code that is no trail byte, two
// codes that form no pair, and an empty key.
TEST(LineEditor, IgnoredKeys) {
  expectEdits({
      {"ab",
       {kLeft, KeyCodes::editing(EditingKey::kUp),
        KeyCodes::editing(EditingKey::kDown),
        KeyCodes::editing(EditingKey::kPageUp),
        KeyCodes::editing(EditingKey::kPageDown),
        KeyCodes::editing(EditingKey::kShiftHome), KeyCodes(kKeyTab),
        KeyCodes(kKeyEscape), KeyCodes(0x01), KeyCodes(0x0A), KeyCodes(0x13),
        KeyCodes(0x1A), KeyCodes(0x1F), KeyCodes(0x7F), KeyCodes(0x00, '?'),
        KeyCodes(0x93), KeyCodes(0x93, 0x0D), KeyCodes('a', 'b'), KeyCodes()},
       "c..................",
       "ab",
       1},
  });
}

// Replacing takes out one character, not as many bytes as are typed. In "a", kA, "b" with the
// cursor at 1, "x" removes both bytes of kA and gives "axb", then "y" replaces "b", leaving the
// cursor at 3.
TEST(LineEditor, ReplaceModeAcrossCharacterWidths) {
  expectEdits({
      {"abc", {kHome, kInsert, key("x")}, "cmc", "xbc", 1},
      {cat({kTo, "b"}), {kHome, kInsert, key("a")}, "cmc", "ab", 1},
      {"ab", {kHome, kInsert, key(kTo)}, "cmc", cat({kTo, "b"}), 2},
      {cat({kTo, "b"}),
       {kHome, kInsert, key(kKyo), key(kA)},
       "cmcc",
       cat({kKyo, kA}),
       4},
      {cat({"a", kA, "b"}),
       {kHome, kInsert, kRight, key("x"), key("y")},
       "cmccc",
       "axy",
       3},
      // At the end of the text there is nothing to replace.
      {"a", {kInsert, key("b"), key(kTo)}, "mcc", cat({"ab", kTo}), 4},
      // Insert switches back.
      {"ab", {kHome, kInsert, kInsert, key("x")}, "cmmc", "xab", 1},
  });
}

// The editor tests size - replaced + typed against 255. A two-byte character over one byte of a
// full line gives 255 - 1 + 2 = 256 and beeps; over another two-byte character it gives 255 - 2 +
// 2 = 255 and is taken. A beep changes nothing, so at 254 bytes a one-byte key still fits after a
// refused two-byte one.
TEST(LineEditor, TheLineHoldsAtMost255Bytes) {
  const std::string a253(253, 'a');
  const std::string a254(254, 'a');
  const std::string a255(255, 'a');
  expectEdits({
      {a254, {key("b"), key("c")}, "cb", a254 + "b", 255},
      {a254, {key(kTo), key("b")}, "bc", a254 + "b", 255},
      {a253, {key(kTo), key("b")}, "cb", cat({a253, kTo}), 255},
      {a255, {kHome, key(kTo), key("b")}, "cbb", a255, 0},
      {a254, {kHome, key(kTo), key("b")}, "cbc", "b" + a254, 1},
      // Replacing: the limit applies to the text that would result.
      {a255, {kHome, kInsert, key("b")}, "cmc", "b" + a254, 1},
      {a255, {kHome, kInsert, key(kTo)}, "cmb", a255, 0},
      {cat({kTo, a253}),
       {kHome, kInsert, key(kKyo)},
       "cmc",
       cat({kKyo, a253}),
       2},
      {cat({kTo, a253}),
       {kHome, kInsert, key("x"), kHome, key(kTo)},
       "cmccc",
       cat({kTo, a253}),
       2},
      {cat({a253, kTo}), {kInsert, key("x")}, "mb", cat({a253, kTo}), 255},
      {cat({a253, kTo}),
       {kLeft, kInsert, key("x"), key("y")},
       "cmcc",
       a253 + "xy",
       255},
  });
}

TEST(LineEditor, InsertModeOutlivesTheLine) {
  LineEditor editor;
  EXPECT_TRUE(editor.insertMode());
  for (const KeyCodes& k : typing("abc")) editor.apply(k);
  EXPECT_EQ(editor.apply(kInsert), Result::kModeChanged);
  EXPECT_FALSE(editor.insertMode());
  ASSERT_EQ(editor.apply(KeyCodes(kKeyEnter)), Result::kEnter);

  editor.startLine();
  EXPECT_EQ(editor.text(), "");
  EXPECT_EQ(editor.cursor(), 0u);
  EXPECT_FALSE(editor.insertMode());
  // In replace mode these keys are still added, as the cursor is at the end of the text each time.
  // Only after Home does "Q" replace "x"; inserting would have given "Qxyz".
  for (const KeyCodes& k : typing("xyz")) editor.apply(k);
  editor.apply(kHome);
  editor.apply(key("Q"));
  EXPECT_EQ(editor.text(), "Qyz");
}

}  // namespace
}  // namespace quelvane
