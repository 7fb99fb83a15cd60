// The cells of a console that code page 932 text takes as it is shown:
// two for a two-byte character and for a control byte in caret notation,
// one for every other byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace quelvane {

size_t consoleCellsOf(std::string_view cp932);

}  // namespace quelvane
