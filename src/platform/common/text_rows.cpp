#include "platform/common/text_rows.h"

#include "values/values.h"

namespace quelvane {

namespace {

// The cells and bytes of the character at `offset`.
struct Step {
  size_t bytes;
  size_t cells;
};
Step stepAt(std::string_view line, size_t offset) {
  const size_t bytes = cp932CharacterLength(line, offset);
  const bool control =
      bytes == 1 &&
      isCp932ControlByte(static_cast<unsigned char>(line[offset]));
  return {bytes, bytes == 2 || control ? size_t{2} : size_t{1}};
}

}  // namespace

std::vector<size_t> wrappedRowStarts(std::string_view line, size_t columns) {
  if (columns < 2) columns = 2;  // room for one character of two cells
  std::vector<size_t> starts{0};
  size_t used = 0;
  for (size_t at = 0; at < line.size();) {
    const Step step = stepAt(line, at);
    if (used + step.cells > columns) {
      starts.push_back(at);
      used = 0;
    }
    used += step.cells;
    at += step.bytes;
  }
  return starts;
}

RowColumn placeOf(std::string_view line, size_t columns, size_t offset) {
  if (columns < 2) columns = 2;
  RowColumn place;
  for (size_t at = 0; at < offset && at < line.size();) {
    const Step step = stepAt(line, at);
    if (place.column + step.cells > columns) {
      ++place.row;
      place.column = 0;
    }
    place.column += step.cells;
    at += step.bytes;
  }
  // The character at `offset` is drawn where it fits; the end of the line
  // after a full row is at the start of the next.
  const size_t next = offset < line.size() ? stepAt(line, offset).cells : 1;
  if (place.column + next > columns && place.column > 0) {
    ++place.row;
    place.column = 0;
  }
  return place;
}

}  // namespace quelvane
