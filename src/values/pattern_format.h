// Pattern formatting: a number printed through a pattern such as
// "########.#", digit for digit.
//
// The value is scaled by the power-of-ten constants and rounded half up on
// its first dropped decimal digit, so exact halves of values of 10 or more
// can come out rounded down (12.75 prints as 12.7).  A value too large for
// its field takes the overflow form "%" + free form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "values/pattern_field.h"

namespace quelvane {

// The field of a pattern that is nothing but one field of "#" bytes and at
// most one "." ("########.#"), or none.  formatNextField at position 0 of
// such a pattern is formatField with this field, and the position stays 0.
std::optional<PatternField> plainPatternField(std::string_view pattern);

// Appends to `out` the literal text from `position`, the next field of the
// pattern with `value` in it and the literal text after it; `position`
// (0-based) moves on, back to 0 at the end of the pattern.  Raises 5 (no field
// left) or 13 (a text field), both at 0x6002.
void formatNextField(std::string_view pattern, size_t& position, double value,
                     std::string& out);

// The fixed form of one field (no exponent form), or the overflow form
// when the value does not fit.
void formatField(double x, const PatternField& field, std::string& out);
// The direct path of the coordinate field "########.#" (eight positions,
// a point, one digit: the field of every coordinate the program writes).
// Writes the field of `x` into `out` as formatField would, for the values
// coordinates are (1 <= |x|, fitting the field after rounding), and gives
// true; every other value gives false, and is formatField's.
inline constexpr size_t kCoordinateFieldBytes = 10;
bool isCoordinateField(const PatternField& field);
bool formatCoordinateField(double x, char* out);

// Both coordinates of a point, x = originX + offsetX and y = originY +
// offsetY, summed in double and written as formatCoordinateField writes
// them, ten bytes at `xField` and ten at `yField`: true when both sums are
// exact in double (exactDoubleSum) and both fields are the direct path's.
// Otherwise false, with the bytes of both fields unspecified: each value is
// then the one-at-a-time path's (exactDoubleSum, formatCoordinateField and
// the general print).  On x86-64 the two values go through one vector
// sequence side by side, which leaves a few rare values (a rounding that no
// double product can settle, among them the exact halves) to that path too;
// elsewhere it is the scalar sequence below.
bool formatCoordinatePair(double originX, float offsetX, double originY,
                          float offsetY, char* xField, char* yField);
// The same by exactDoubleSum and formatCoordinateField, one value after the
// other: the portable sequence, and the reference of the vector one.
bool formatCoordinatePairByValues(double originX, float offsetX, double originY,
                                  float offsetY, char* xField, char* yField);
// Whether formatCoordinatePair has the vector sequence in this build.
bool coordinatePairIsWide();

// The free form, 15 significant digits: " 0.25", "-1234", " 1D+015".
void appendFreeFormText(double x, std::string& out);

}  // namespace quelvane
