/*
 * Cuts off the folder before looking for the extension, so that a dot in a folder's name is not
 * taken for one.
 */
#include "platform/common/program_title.h"

namespace quelvane {

std::string_view programTitle(std::string_view programName,
                              std::string_view separators) {
  const size_t slash = programName.find_last_of(separators);
  if (slash != std::string_view::npos) programName.remove_prefix(slash + 1);
  const size_t dot = programName.rfind('.');
  // A dot in front is no extension: ".tool" stays whole, and "a.b.exe" gives "a.b".
  if (dot != std::string_view::npos && dot > 0)
    programName = programName.substr(0, dot);
  return programName;
}

}  // namespace quelvane
