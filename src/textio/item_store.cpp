/*
 * Turns an item's text into a value written through its target pointer, trying the cheapest
 * reading first. A single gets a quick plain read; text beginning with '&' goes through the radix
 * path; the rest is read for the target's kind and then narrowed. A decimal that does not fit a
 * byte gives false, while a radix literal too large raises an error.
 */
#include "textio/item_store.h"

#include <cmath>
#include <optional>

#include "textio/item_bytes.h"
#include "values/values.h"

namespace quelvane {

namespace {

// Bytes share the 16-bit read, so their own range is tested after it, in storeNumber.
ReadTarget readTargetOf(ItemTarget target) {
  if (std::holds_alternative<int32_t*>(target)) return ReadTarget::kInt32;
  if (std::holds_alternative<float*>(target)) return ReadTarget::kSingle;
  if (std::holds_alternative<double*>(target)) return ReadTarget::kDouble;
  return ReadTarget::kInt16;  // 16-bit integers and bytes
}

// Stores a radix literal (a double holding an integer) into a numeric
// target; a value the target's kind cannot hold is an overflow.
void storeRadix(double value, ItemTarget target) {
  // Each test comes before its store, so an overflow leaves the target as it was.
  auto overflow = [] {
    raiseError(error::kOverflow, item_location::kRadixOverflow);
  };
  if (auto* p = std::get_if<int16_t*>(&target)) {
    if (value > 32767) overflow();
    **p = static_cast<int16_t>(value);
  } else if (auto* p = std::get_if<int32_t*>(&target)) {
    if (value > 2147483647.0) overflow();
    **p = static_cast<int32_t>(value);
  } else if (auto* p = std::get_if<uint8_t*>(&target)) {
    if (value > 255) overflow();
    **p = static_cast<uint8_t>(value);
  } else if (auto* p = std::get_if<float*>(&target)) {
    ExtendedReal v = ExtendedReal::fromDouble(value);
    float single = v.toSingle();
    if (std::isinf(single)) overflow();
    **p = single;
  } else if (auto* p = std::get_if<double*>(&target)) {
    **p = value;
  }
}

}  // namespace

bool storeNumber(std::string_view item, ItemTarget target) {
  // A point offset, the item of every pair: a plain number into a single.
  if (float* const* single = std::get_if<float*>(&target)) {
    float value;
    // Taken only when the number spans the whole item; "1.5x" falls through with the target
    // untouched, since the read goes into a local.
    if (readPlainSingle(item, value) == item.size()) {
      **single = value;
      return true;
    }
  }
  // Needs a nonempty item; scanItem tests for that before calling.
  if (item[0] == '&') {
    storeRadix(readRadixText(item, 1), target);
    return true;
  }
  NumberRead read = readNumberText(item, 0, readTargetOf(target));
  if (!read.ok) return false;
  const ExtendedReal& value = read.value.value;
  if (auto* p = std::get_if<float*>(&target)) {
    **p = value.toSingle();
  } else if (auto* p = std::get_if<double*>(&target)) {
    **p = value.toDouble();
  } else {
    std::optional<int64_t> integer = exactInt64(value);
    if (!integer) return false;
    if (auto* p = std::get_if<int16_t*>(&target)) {
      **p = static_cast<int16_t>(*integer);
    } else if (auto* p = std::get_if<int32_t*>(&target)) {
      **p = static_cast<int32_t>(*integer);
    } else if (auto* p = std::get_if<uint8_t*>(&target)) {
      // 300 passes as a 16-bit integer but is refused here, as is -1.
      if (*integer < 0 || *integer > 255) return false;
      **p = static_cast<uint8_t>(*integer);
    }
  }
  return true;
}

}  // namespace quelvane
