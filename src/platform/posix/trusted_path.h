// Whether a file may be trusted with what the program takes from it (the
// per-machine settings, the message library that they name): no one but
// root and the effective user can have put it there or changed it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

// True when `path` is absolute and leads to a regular file such that the
// file, every folder on the way to it (the root folder too) and every
// symbolic link followed on the way belong to root or to the effective
// user (so only to root when that is root), and neither the file nor a
// folder is writable by its group or by others.  A folder writable by
// others that is sticky (the temporary folder) counts as safe: in it no one
// can remove or rename what is another's, and what is in it is checked in
// turn.  False when anything on the way cannot be looked at.
bool isTrustedFile(std::string_view path);

// Adds the components of `path` to `rest` for a walk that takes them one at
// a time from the back: the first component last.  Empty components and
// "." are left out; ".." is kept, for the walk to take as the folder's own
// entry.
void pushPathComponents(std::string_view path, std::vector<std::string>& rest);

}  // namespace quelvane
