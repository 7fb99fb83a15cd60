/*
 * Adds up display cells one character at a time.
 */
#include "platform/common/console_cells.h"

#include "values/values.h"

namespace quelvane {

size_t consoleCellsOf(std::string_view cp932) {
  size_t cells = 0;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cp932[i]);
    if (cp932CharacterLength(cp932, i) == 2) {
      cells += 2;
      // Steps over the trail byte, which would otherwise be counted as a character itself.
      ++i;
    } else {
      cells += isCp932ControlByte(byte) ? 2 : 1;
    }
  }
  return cells;
}

}  // namespace quelvane
