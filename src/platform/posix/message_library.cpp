#include "platform/message_library.h"

#include <dlfcn.h>

namespace quelvane {

namespace {

constexpr std::string_view kMessageLibraryFile = "libquelvane-messages.so";

}  // namespace

std::optional<std::string> messageTextIn(std::string_view folder,
                                         unsigned number) {
  if (folder.empty() || folder.size() > kMaxMessageFolderBytes) return {};
  // A relative folder would be looked for in the working folder, which
  // holds the user's data and no library of the program.
  if (folder[0] != '/' || folder.find('\0') != std::string_view::npos)
    return {};
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += kMessageLibraryFile;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {};
  std::optional<std::string> text;
  const auto entry = reinterpret_cast<MessageEntry>(
      ::dlsym(library, std::string(kMessageEntryName).c_str()));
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
  ::dlclose(library);
  return text;
}

}  // namespace quelvane
