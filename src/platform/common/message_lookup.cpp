// The order in which the message library is looked for: the same on every
// system.
#include <exception>

#include "platform/message_library.h"

namespace quelvane {

MessageText lookUpMessageText(Settings& settings, unsigned number) {
  try {
    // A folder that the settings name: its answer stands when it gave a
    // text or a signal ended the wait for it; else the next place is asked.
    MessageText found;
    const auto answers = [&](const std::optional<std::string>& folder) {
      if (!folder) return false;
      found = lookUpMessageTextIn(*folder, number);
      return found.text || found.end != ConsoleDevice::Outcome::kDone;
    };
    if (answers(settings.machineText(kMessageLibrarySection,
                                     kMessageLibraryFolderName)) ||
        answers(settings.userText(kMessageLibrarySection,
                                  kMessageLibraryFolderName)))
      return found;
    if (std::optional<std::string> folder = programLibraryFolder())
      return lookUpMessageTextIn(*folder, number);
  } catch (const std::exception&) {
    // A message text is never needed: the report goes on without it.
  }
  return {};
}

}  // namespace quelvane
