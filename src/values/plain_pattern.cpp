// The quick reading of a pattern that is one plain field.
//
// A pattern of nothing but "#" bytes and at most one ".", with one "#" at
// least, is a single field from its first byte to its last: it starts at
// its first byte ("#", or "." before "#"), every byte is a field character
// that the general field reader takes (a second "." would end the field,
// and there is none), and no caret or trailing sign follows.  So there is
// no literal text before or after the field, and the position returns to
// the start.  "########.#" is such a pattern.
#include "values/pattern_format.h"

namespace quelvane {

std::optional<PatternField> plainPatternField(std::string_view pattern) {
  PatternField field;
  for (char c : pattern) {
    if (c == '#') {
      ++(field.decimalPoint ? field.digitsAfter : field.digitsBefore);
    } else if (c == '.' && !field.decimalPoint) {
      field.decimalPoint = true;
    } else {
      return std::nullopt;
    }
  }
  if (field.digitsBefore + field.digitsAfter == 0) return std::nullopt;
  return field;
}

}  // namespace quelvane
