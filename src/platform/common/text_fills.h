// The fills of a text: each "{1}", "{2}", ... replaced by the text of that
// number, the same on every system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quelvane {

// `text` with each "{n}" (one digit n from 1 to the number of `fills`)
// replaced by the n-th of `fills`; a brace that starts no such place, and a
// number past the fills, stays as it is.
std::string withFills(std::string_view text,
                      std::initializer_list<std::string_view> fills);

}  // namespace quelvane
