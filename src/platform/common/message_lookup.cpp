// The order in which the message library is looked for: the same on every
// system.
#include <exception>

#include "platform/message_library.h"

namespace quelvane {

std::optional<std::string> lookUpMessageText(Settings& settings,
                                             unsigned number) {
  try {
    if (std::optional<std::string> folder = settings.machineText(
            kMessageLibrarySection, kMessageLibraryFolderName))
      if (std::optional<std::string> text = messageTextIn(*folder, number))
        return text;
    if (std::optional<std::string> folder = settings.userText(
            kMessageLibrarySection, kMessageLibraryFolderName))
      return messageTextIn(*folder, number);
  } catch (const std::exception&) {
    // A message text is never needed: the report goes on without it.
  }
  return std::nullopt;
}

}  // namespace quelvane
