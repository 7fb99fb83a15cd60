// The editing keys of a key that went down, by its virtual key code: the
// same codes from a console's key events and from a window's messages.
#pragma once

#include <string_view>

#include "platform/key_codes.h"

namespace quelvane::win32 {

// The codes of the arrows, Home (Shift+Home apart), End, Insert, Delete,
// Page Up and Page Down, and of Ctrl+Break (the break key); none for any
// other key.
KeyCodes editingKeyCodes(unsigned virtualKey, bool shift);

// The codes of a typed character, given as its UTF-16 units (one, or a
// surrogate pair): a control character as its byte, any other as its code
// page 932 bytes; none, and `refused` set, when the code page cannot hold
// it.
KeyCodes typedKeyCodes(std::wstring_view units, bool& refused);

}  // namespace quelvane::win32
