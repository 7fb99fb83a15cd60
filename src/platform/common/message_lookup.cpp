// The order in which the message library is looked for: the same on every
// system.
#include <exception>

#include "platform/message_library.h"

namespace quelvane {

MessageText lookUpMessageText(Settings& settings, unsigned number) {
  try {
    if (std::optional<std::string> folder = settings.machineText(
            kMessageLibrarySection, kMessageLibraryFolderName)) {
      MessageText found = lookUpMessageTextIn(*folder, number);
      if (found.text || found.end != ConsoleDevice::Outcome::kDone)
        return found;
    }
    if (std::optional<std::string> folder = settings.userText(
            kMessageLibrarySection, kMessageLibraryFolderName)) {
      MessageText found = lookUpMessageTextIn(*folder, number);
      if (found.text || found.end != ConsoleDevice::Outcome::kDone)
        return found;
    }
    if (std::optional<std::string> folder = programLibraryFolder())
      return lookUpMessageTextIn(*folder, number);
  } catch (const std::exception&) {
    // A message text is never needed: the report goes on without it.
  }
  return {};
}

}  // namespace quelvane
