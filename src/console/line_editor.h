// The editor of a line typed after a prompt: the typed text (code page 932,
// at most 255 bytes), the cursor in it, and whether typed characters are
// inserted or replace the one under the cursor.  It takes whole keys, as the
// key buffer gives them, and says after each what happened, so that the
// caller knows whether to redraw, beep or end the line.  It shows nothing.
//
// The text is always whole characters: a two-byte character is two bytes
// and two columns, and no key splits one.  The cursor is a byte offset into
// the text, which is also its column offset from the start of the text.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace quelvane {

class LineEditor {
 public:
  static constexpr size_t kMaxBytes = 255;

  enum class Result {
    kNothing,      // the key changed nothing (an ignored key, or no room to
                   // move or delete)
    kChanged,      // the text or the cursor changed
    kModeChanged,  // Insert switched insertMode()
    kBeep,         // a character refused: the line would pass kMaxBytes
    kEnter,        // the line is done; text() holds it
    kBreak,        // Ctrl+C
    kInterrupt,    // Ctrl+X: the caller shows a line end and raises error 98
  };

  // Starts the next line: no text, the cursor at its start.  insertMode()
  // is kept from the line before; a new editor starts inserting.
  void startLine();

  Result apply(const KeyCodes& key);

  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }
  bool insertMode() const { return insertMode_; }

 private:
  Result putCharacter(std::string_view character);
  Result applyEditingKey(EditingKey key);
  size_t characterLengthAt(size_t offset) const;
  size_t previousCharacterStart(size_t offset) const;

  std::string text_;
  size_t cursor_ = 0;
  bool insertMode_ = true;
};

}  // namespace quelvane
