#include "textio/item_scan.h"

#include <cmath>

#include "textio/item_bytes.h"
#include "values/values.h"

namespace quelvane {

namespace {

ReadTarget readTargetOf(ItemTarget target) {
  if (std::holds_alternative<int32_t*>(target)) return ReadTarget::kInt32;
  if (std::holds_alternative<float*>(target)) return ReadTarget::kSingle;
  if (std::holds_alternative<double*>(target)) return ReadTarget::kDouble;
  return ReadTarget::kInt16;  // 16-bit integers and bytes
}

// Stores a radix literal (a double holding an integer) into a numeric
// target; a value the target's kind cannot hold is an overflow.
void storeRadix(double value, ItemTarget target) {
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
      if (*integer < 0 || *integer > 255) return false;
      **p = static_cast<uint8_t>(*integer);
    }
  }
  return true;
}

ScanOutcome scanItem(std::string_view text, size_t start, ItemTarget target) {
  const bool numeric = isNumeric(target);
  ScanOutcome outcome;
  size_t i = start;
  while (i < text.size() && text[i] == ' ') ++i;
  Quote quote = Quote::kOutside;
  if (i < text.size() && text[i] == '"') {
    if (numeric) return outcome;
    quote = Quote::kInside;
    ++i;
  }
  // The item is the bytes from itemBegin to itemEnd: nothing inside it is
  // ever dropped, so it is one stretch of the text.
  const size_t itemBegin = i;
  size_t itemEnd = i;
  bool complete = false;
  for (; i < text.size(); ++i) {
    if (!complete) {
      // Plain bytes (a NUL, CR or end mark is one here too) are part of an
      // item that is not complete, one like the next.
      const size_t run = kPlainBytes.runFrom(text, i);
      if (run != 0) {
        i += run;
        itemEnd = i;
        if (i == text.size()) break;
      }
    }
    char c = text[i];
    if (c == ' ') {
      if (quote == Quote::kInside)
        itemEnd = i + 1;
      else if (numeric && itemEnd > itemBegin)
        complete = true;
      else if (!complete)
        itemEnd = i + 1;
      continue;
    }
    if (c == '"') {
      if (quote == Quote::kInside) {
        quote = Quote::kAfter;
        complete = true;
        continue;
      }
      if (quote == Quote::kAfter || complete) return outcome;
      itemEnd = i + 1;  // outside quotes after the start: an ordinary byte
      continue;
    }
    if ((c == ',' || c == ':') && quote != Quote::kInside) {
      outcome.continuation = i + 1;
      break;
    }
    if (complete) return outcome;
    itemEnd = i + 1;
  }
  std::string_view item = text.substr(itemBegin, itemEnd - itemBegin);
  // At the end of the text (not at a delimiter, not after a closing quote)
  // trailing blanks are not part of the item.
  if (!outcome.continuation && quote != Quote::kAfter)
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  if (auto* text_target = std::get_if<std::string*>(&target)) {
    (*text_target)->assign(item);
  } else if (item.empty() || !storeNumber(item, target)) {
    outcome.continuation.reset();  // a failed scan leaves no continuation
    return outcome;  // the one object every path returns: built in place
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace quelvane
