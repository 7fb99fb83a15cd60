/*
 * Turns Windows key input into the program's key codes, keeping no state between calls. Keys that
 * make no character are looked up by virtual key, while typed characters go through code page 932.
 * An empty result means that the input gives no codes.
 */
#include "platform/win32/virtual_keys.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/wide_text.h"

namespace quelvane::win32 {

KeyCodes editingKeyCodes(unsigned virtualKey, bool shift) {
  switch (virtualKey) {
    case VK_LEFT:
      return KeyCodes::editing(EditingKey::kLeft);
    case VK_RIGHT:
      return KeyCodes::editing(EditingKey::kRight);
    case VK_UP:
      return KeyCodes::editing(EditingKey::kUp);
    case VK_DOWN:
      return KeyCodes::editing(EditingKey::kDown);
    case VK_HOME:
      return KeyCodes::editing(shift ? EditingKey::kShiftHome
                                     : EditingKey::kHome);
    case VK_END:
      return KeyCodes::editing(EditingKey::kEnd);
    case VK_INSERT:
      return KeyCodes::editing(EditingKey::kInsert);
    case VK_DELETE:
      return KeyCodes::editing(EditingKey::kDelete);
    case VK_PRIOR:
      return KeyCodes::editing(EditingKey::kPageUp);
    case VK_NEXT:
      return KeyCodes::editing(EditingKey::kPageDown);
    case VK_CANCEL:  // Ctrl+Break
      return KeyCodes(kKeyCtrlC);
    // Character keys end here too: the text window gets their codes from WM_CHAR, and codes from
    // both would type them twice.
    default:
      return {};
  }
}

KeyCodes typedKeyCodes(std::wstring_view units, bool& refused) {
  // No codes, yet not a refusal: the text window does not beep. `refused` is never cleared here,
  // so the caller must start it at false.
  if (units.empty() || units[0] == 0) return {};
  if (units.size() == 1 && (units[0] < 0x20 || units[0] == 0x7F))
    return KeyCodes(static_cast<unsigned char>(units[0]));
  const std::optional<std::string> bytes = bytesFrom(units, kCp932);
  if (!bytes || bytes->empty() || bytes->size() > 2) {
    refused = true;
    return {};
  }
  if (bytes->size() == 1)
    return KeyCodes(static_cast<unsigned char>((*bytes)[0]));
  // Lead byte first, as in the text: U+3042 gives 0x82, then 0xA0.
  return KeyCodes(static_cast<unsigned char>((*bytes)[0]),
                  static_cast<unsigned char>((*bytes)[1]));
}

}  // namespace quelvane::win32
