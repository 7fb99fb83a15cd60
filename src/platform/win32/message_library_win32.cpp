// The message library on Windows: quelvane-messages.dll in a folder given
// as UTF-8 (the registry's REG_SZ values, the program's own folder).  It is
// loaded by its full path only, never through the search path, with its
// own folder and the system's folder as the only places for what it needs
// itself, and unloaded at once.
#include <windows.h>

#include <string>

#include "platform/message_library.h"
#include "platform/win32/wide_text.h"

namespace quelvane {

namespace {

constexpr wchar_t kLibraryFile[] = L"quelvane-messages.dll";

// "C:\..." or "\\server\share\...": a folder that does not depend on the
// working folder or the working drive.
bool isAbsolute(std::wstring_view folder) {
  if (folder.size() >= 3 && folder[1] == L':' &&
      (folder[2] == L'\\' || folder[2] == L'/'))
    return true;
  return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
         (folder[1] == L'\\' || folder[1] == L'/');
}

std::optional<std::string> textFromLibrary(std::wstring folder,
                                           unsigned number) {
  if (!isAbsolute(folder) || folder.find(L'\0') != std::wstring::npos)
    return std::nullopt;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  folder += kLibraryFile;
  HMODULE library = LoadLibraryExW(
      folder.c_str(), nullptr,
      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return std::nullopt;
  std::optional<std::string> text;
  const auto entry = reinterpret_cast<MessageEntry>(reinterpret_cast<void*>(
      GetProcAddress(library, std::string(kMessageEntryName).c_str())));
  if (entry != nullptr) {
    char buffer[kMessageBufferBytes] = {};
    if (entry(library, number, buffer, sizeof buffer) != 0) {
      // A library that fills the whole buffer still gives a text that ends.
      buffer[sizeof buffer - 1] = '\0';
      std::string_view given(buffer);
      given = given.substr(0, given.find_first_of("\r\n"));
      if (!given.empty()) text.emplace(given);
    }
  }
  FreeLibrary(library);
  return text;
}

// The folder of this program's own file.
std::optional<std::wstring> programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() > 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> messageTextIn(std::string_view folder,
                                         unsigned number) {
  if (folder.empty() || folder.size() > kMaxMessageFolderBytes) return {};
  std::optional<std::wstring> wide = win32::wideFrom(folder, win32::kUtf8);
  if (!wide) return std::nullopt;
  return textFromLibrary(*wide, number);
}

std::optional<std::string> programLibraryFolder() {
  std::optional<std::wstring> folder = programFolder();
  if (!folder) return std::nullopt;
  return win32::bytesFrom(*folder, win32::kUtf8);
}

}  // namespace quelvane
