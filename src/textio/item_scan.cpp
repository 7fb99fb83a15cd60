#include "textio/item_scan.h"

#include "textio/item_bytes.h"
#include "textio/item_store.h"

namespace quelvane {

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
  if (auto* textTarget = std::get_if<std::string*>(&target)) {
    (*textTarget)->assign(item);
  } else if (item.empty() || !storeNumber(item, target)) {
    outcome.continuation.reset();  // a failed scan leaves no continuation
    return outcome;  // the one object every path returns: built in place
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace quelvane
