// The rows of a text window: a line of code page 932 text wrapped at the
// right edge of a window `columns` cells wide.  A two-byte character takes
// two cells and is never cut: when only one cell is left on a row it starts
// the next one.  A control byte takes two cells (it is shown as "^" and a
// letter), as on a console.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quelvane {

// The byte offsets at which the rows of `line` start; the first is 0, and
// an empty line has one row.  A row is never empty but for the first.
std::vector<size_t> wrappedRowStarts(std::string_view line, size_t columns);

struct RowColumn {
  size_t row = 0;
  size_t column = 0;
};
// Where the character at `offset` is drawn (the offset may be the line's
// size: just after its end).  A character that does not fit at the end of
// a row is drawn at the start of the next; so is the end of the line after
// a row that is full to the edge.
RowColumn placeOf(std::string_view line, size_t columns, size_t offset);

}  // namespace quelvane
