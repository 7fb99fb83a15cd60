// The installed help: one page per error number, e<topic>.html, in the
// folder that the setting "Folder" of the section "Help" names, per
// machine and then per user.  The topic of an error number is the number
// itself, and for the console's own numbers (1000 to 2008) the number
// plus 99,000.  Nothing is offered when no setting names a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace quelvane {

inline constexpr std::string_view kHelpSection = "Help";
inline constexpr std::string_view kHelpFolderName = "Folder";

unsigned helpTopicOf(unsigned number);
// "e<topic>.html"
std::string helpPageName(unsigned number);

// The pages that could hold the help of `number`, in the order they are
// tried: the per-machine folder's, then the per-user folder's.  None for
// number 0 (no error so far).
std::vector<std::string> helpPagesOf(Settings& settings, unsigned number);

}  // namespace quelvane
