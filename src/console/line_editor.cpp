#include "console/line_editor.h"

#include "platform/platform.h"

namespace quelvane {

void LineEditor::startLine() {
  text_.clear();
  cursor_ = 0;
}

LineEditor::Result LineEditor::apply(const KeyCodes& key) {
  if (key.empty()) return Result::kNothing;
  unsigned char first = key[0];
  if (key.size() == 2) {
    if (first == kKeyEditingPrefix) {
      return applyEditingKey(static_cast<EditingKey>(key[1]));
    }
    if (isCp932Pair(first, key[1])) {
      return putCharacter(key.view());
    }
    return Result::kNothing;
  }
  switch (first) {
    case kKeyEnter:
      return Result::kEnter;
    case kKeyCtrlC:
      return Result::kBreak;
    case kKeyCtrlX:
      return Result::kInterrupt;
    case kKeyBackspace:
      if (cursor_ == 0) return Result::kNothing;
      {
        size_t start = previousCharacterStart(cursor_);
        text_.erase(start, cursor_ - start);
        cursor_ = start;
      }
      return Result::kChanged;
    case kKeyCtrlE:
      if (cursor_ == text_.size()) return Result::kNothing;
      text_.erase(cursor_);
      return Result::kChanged;
    default:
      break;
  }
  // Tab, Escape and the other control codes do nothing; so does a lead byte
  // that came without its trail byte.
  if (isCp932ControlByte(first) || isCp932LeadByte(first))
    return Result::kNothing;
  return putCharacter(key.view());
}

LineEditor::Result LineEditor::putCharacter(std::string_view character) {
  // In replace mode the character under the cursor goes, whatever its
  // width; at the end of the text there is none, and the character is added.
  size_t replaced =
      !insertMode_ && cursor_ < text_.size() ? characterLengthAt(cursor_) : 0;
  if (text_.size() - replaced + character.size() > kMaxBytes) {
    return Result::kBeep;
  }
  text_.replace(cursor_, replaced, character);
  cursor_ += character.size();
  return Result::kChanged;
}

LineEditor::Result LineEditor::applyEditingKey(EditingKey key) {
  size_t before = cursor_;
  switch (key) {
    case EditingKey::kLeft:
      if (cursor_ > 0) cursor_ = previousCharacterStart(cursor_);
      break;
    case EditingKey::kRight:
      if (cursor_ < text_.size()) cursor_ += characterLengthAt(cursor_);
      break;
    case EditingKey::kHome:
      cursor_ = 0;
      break;
    case EditingKey::kEnd:
      cursor_ = text_.size();
      break;
    case EditingKey::kDelete:
      if (cursor_ == text_.size()) return Result::kNothing;
      text_.erase(cursor_, characterLengthAt(cursor_));
      return Result::kChanged;
    case EditingKey::kInsert:
      insertMode_ = !insertMode_;
      return Result::kModeChanged;
    case EditingKey::kUp:
    case EditingKey::kDown:
    case EditingKey::kPageUp:
    case EditingKey::kPageDown:
    case EditingKey::kShiftHome:
      break;
  }
  return cursor_ == before ? Result::kNothing : Result::kChanged;
}

size_t LineEditor::characterLengthAt(size_t offset) const {
  // The text holds whole characters only: its pairs were checked as they
  // were typed.
  return cp932LeadLengthIn(text_, offset);
}

// A trail byte may look like a lead byte, so character starts are only
// known by walking from the start of the text.
size_t LineEditor::previousCharacterStart(size_t offset) const {
  size_t start = 0;
  for (size_t next = 0; next < offset; next += characterLengthAt(next)) {
    start = next;
  }
  return start;
}

}  // namespace quelvane
