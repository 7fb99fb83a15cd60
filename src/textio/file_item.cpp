#include "textio/file_item.h"

#include "textio/item_bytes.h"
#include "values/values.h"

namespace quelvane {

namespace {

// Collects the next item's text from an input channel into `item` and moves
// the channel past the item and its delimiter.  The quotes stay in the
// text; the result tells whether a double quote went into it.
bool collectFileItem(ChannelState& state, bool numeric, std::string& item) {
  item.clear();
  bool quoted = false;
  Quote quote = Quote::kOutside;
  bool started = false;   // a byte other than a leading blank was seen
  bool complete = false;  // closing quote, or a blank after a number
  for (;;) {
    std::string_view bytes = state.available(item_location::kRead);
    if (bytes.empty()) return quoted;  // the data end: so does the item
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (!started) {
        // Before the item, blanks and NULs are dropped, one like the next.
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
        if (i == bytes.size()) break;
      }
      if (!complete) {
        // A run of plain bytes goes into the item as each of them would.
        const size_t run = kPlainBytes.runFrom(bytes, i);
        if (run != 0) {
          if (item.size() + run > kMaxItemBytes) {
            // Past the item's first bytes, so that the error's line is
            // the item's.
            state.consume(i);
            state.raise(error::kStringTooLong, item_location::kRead);
          }
          item.append(bytes.substr(i, run));
          started = true;
          i += run;
          if (i == bytes.size()) break;
        }
      }
      char c = bytes[i];
      if (c == '\0') continue;
      if (c == ' ') {
        if (quote == Quote::kInside)
          item.push_back(c);
        else if (started && !complete && !numeric)
          item.push_back(c);
        else if (started && numeric)
          complete = true;
        continue;
      }
      // Each double quote goes into the item below, unless the item is
      // complete: then the quote comes after its end.
      if (c == '"' && !complete) quoted = true;
      if (c == '"' && quote == Quote::kOutside && !started) {
        quote = Quote::kInside;
        started = true;
        item.push_back(c);
        continue;
      }
      if (c == '"' && quote == Quote::kInside) {
        quote = Quote::kAfter;
        complete = true;
        item.push_back(c);
        continue;
      }
      if ((c == ',' || c == ':') && quote != Quote::kInside) {
        if (!started && numeric) {
          state.consume(i + 1);  // the comma's line is the error's
          state.raise(error::kBadNumericItem, item_location::kRead);
        }
        state.consume(i + 1);
        return quoted;
      }
      if (c == kCR) {
        state.consumeLineEnd(i, item_location::kRead);
        return quoted;
      }
      if (c == kEndOfFileMark && state.isLastByte(state.position() + i)) {
        if (!started) state.raise(error::kReadFailure, item_location::kRead);
        state.consume(i + 1);
        return quoted;
      }
      if (complete) {
        // The item ended before this byte: a number leaves it for the next
        // item, a string drops it.
        state.consume(numeric ? i : i + 1);
        return quoted;
      }
      if (item.size() == kMaxItemBytes) {
        state.consume(i);
        state.raise(error::kStringTooLong, item_location::kRead);
      }
      item.push_back(c);
      started = true;
    }
    state.consume(bytes.size());
  }
}

}  // namespace

// Takes the next item from an input channel, past its delimiter.
FileItem readFileItem(ChannelState& state, bool numeric, std::string& work) {
  if (!state.isInput()) state.raise(error::kBadFileMode, item_location::kRead);
  if (state.position() >= state.size())
    state.raise(error::kReadFailure, item_location::kRead);
  const bool quoted = collectFileItem(state, numeric, work);
  return FileItem{work, quoted};
}

}  // namespace quelvane
