// The settings of the program in the registry.  Texts read are given as
// UTF-8, which holds every text the registry can; texts written are the
// program's code page 932.
#include <windows.h>

#include <string>

#include "platform/settings.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"

namespace quelvane {

namespace {

// Far more than a folder name or a record text needs: a longer value is not
// read.
constexpr DWORD kMaxValueBytes = 64 * 1024;

std::optional<std::wstring> keyPath(std::wstring_view root,
                                    std::string_view section) {
  std::optional<std::wstring> name = win32::wideFrom(section, win32::kUtf8);
  if (!name) return std::nullopt;
  return std::wstring(root) + L"\\" + *name;
}

std::optional<std::string> textOf(HKEY hive, std::wstring_view root,
                                  std::string_view section,
                                  std::string_view name) {
  std::optional<std::wstring> path = keyPath(root, section);
  std::optional<std::wstring> value = win32::wideFrom(name, win32::kUtf8);
  if (!path || !value) return std::nullopt;
  HKEY key;
  if (RegOpenKeyExW(hive, path->c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> text;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, value->c_str(), nullptr, &type, nullptr, &bytes) ==
          ERROR_SUCCESS &&
      type == REG_SZ && bytes <= kMaxValueBytes) {
    std::wstring stored(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(stored.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, value->c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(stored.data()),
                         &got) == ERROR_SUCCESS &&
        type == REG_SZ) {
      // The stored text need not end with a 0: it ends at the first one or
      // at its size.
      stored.resize(got / sizeof(wchar_t));
      stored.resize(std::wstring_view(stored.c_str()).size());
      text = win32::bytesFrom(stored, win32::kUtf8);
    }
  }
  RegCloseKey(key);
  return text;
}

class RegistrySettings : public Settings {
 public:
  explicit RegistrySettings(std::wstring_view root) : root_(root) {}

  std::optional<std::string> machineText(std::string_view section,
                                         std::string_view name) override {
    return textOf(HKEY_LOCAL_MACHINE, root_, section, name);
  }
  std::optional<std::string> userText(std::string_view section,
                                      std::string_view name) override {
    return textOf(HKEY_CURRENT_USER, root_, section, name);
  }

  // Each value is written by itself; a key that cannot be opened or
  // created, and a value that cannot be written, are passed over.
  void writeErrorRecord(const std::vector<RecordValue>& values) override {
    std::optional<std::wstring> path = keyPath(root_, kErrorRecordSection);
    HKEY key;
    if (!path ||
        RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    for (const RecordValue& value : values) {
      std::optional<std::wstring> name =
          win32::wideFrom(value.name, win32::kUtf8);
      if (!name) continue;
      if (const auto* number = std::get_if<int32_t>(&value.value)) {
        const DWORD stored = static_cast<DWORD>(*number);
        RegSetValueExW(key, name->c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&stored), sizeof stored);
        continue;
      }
      std::optional<std::wstring> text =
          win32::wideFrom(std::get<std::string>(value.value), win32::kCp932);
      if (!text) continue;
      RegSetValueExW(key, name->c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(text->c_str()),
                     static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }

 private:
  std::wstring root_;
};

}  // namespace

std::unique_ptr<Settings> makeRegistrySettings(std::wstring_view root) {
  return std::make_unique<RegistrySettings>(root);
}

}  // namespace quelvane
