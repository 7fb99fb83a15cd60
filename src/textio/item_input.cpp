#include "textio/item_input.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "textio/channels.h"
#include "values/number_conversion.h"
#include "values/runtime_error.h"

namespace quelvane {

namespace {

namespace loc {
constexpr uint16_t kItemsBadNumber = 0x4d01;
constexpr uint16_t kItemsNotOpen = 0x4d02;
constexpr uint16_t kItemRead = 0x4e03;
constexpr uint16_t kItemConvert = 0x4e04;
constexpr uint16_t kRadixOverflow = 0x6f01;
}  // namespace loc

// The work area of one call holds an item of at most this many bytes.
constexpr size_t kMaxItemBytes = 32767;

bool isNumeric(ItemTarget target) {
  return !std::holds_alternative<std::string*>(target);
}

ReadTarget readTargetOf(ItemTarget target) {
  if (std::holds_alternative<int32_t*>(target)) return ReadTarget::kInt32;
  if (std::holds_alternative<float*>(target)) return ReadTarget::kSingle;
  if (std::holds_alternative<double*>(target)) return ReadTarget::kDouble;
  return ReadTarget::kInt16;  // 16-bit integers and bytes
}

// Stores a radix literal (a double holding an integer) into a numeric
// target; a value the target's kind cannot hold is an overflow.
void storeRadix(double value, ItemTarget target) {
  auto overflow = [] { raiseError(error::kOverflow, loc::kRadixOverflow); };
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

// Stores the number at the start of `item`; false when there is none or it
// does not fit the target's kind.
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

enum class Quote { kOutside, kInside, kAfter };

// Bytes that mean nothing but themselves to the item readers below in any
// state: neither a blank, a quote, a comma or a colon, nor a NUL, CR or end
// mark, each of which one of the readers treats apart.  Every other byte,
// LF and TAB among them, goes into an item that is not yet complete, one
// like the next, so a run of them can be taken at once.
// The top bit of each byte of `word` that lies outside "-" (0x2D) to "9"
// (0x39).  For a byte below 0x80, adding 0x80 - 0x2D sets its top bit
// exactly when it is 0x2D or more, and adding 0x80 - 0x3A exactly when it is
// above 0x39, with no carry into the next byte; a byte of 0x80 or more is
// outside by its own top bit.
uint64_t outsideMinusToNine(uint64_t word) {
  constexpr uint64_t kEachByte = 0x0101010101010101u;
  constexpr uint64_t kTopBits = 0x80 * kEachByte;
  const uint64_t low = word & ~kTopBits;
  const uint64_t atLeastMinus = low + (0x80 - 0x2D) * kEachByte;
  const uint64_t aboveNine = low + (0x80 - 0x3A) * kEachByte;
  return (word | ~atLeastMinus | aboveNine) & kTopBits;
}

class PlainBytes {
 public:
  constexpr PlainBytes() : plain_{} {
    for (bool& b : plain_) b = true;
    for (unsigned char c : {'\0', ' ', '"', ',', ':', '\r', '\x1a'})
      plain_[c] = false;
  }
  // The number of plain bytes in `bytes` from `from` on.
  size_t runFrom(std::string_view bytes, size_t from) const {
    size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
      // Digits, points and minus signs, the bytes of numbers, eight at a
      // time: they are all plain.
      while (bytes.size() - i >= sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        const uint64_t others = outsideMinusToNine(word);
        if (others != 0) {
          i += static_cast<size_t>(std::countr_zero(others)) / 8;
          break;
        }
        i += sizeof word;
      }
    }
    while (i < bytes.size() && plain_[static_cast<unsigned char>(bytes[i])])
      ++i;
    return i - from;
  }

 private:
  bool plain_[256];
};
constexpr PlainBytes kPlainBytes;

// The next item of an input channel: its text, with the quotes in it, and
// whether a double quote went into it.
struct FileItem {
  std::string_view text;  // in the channel's buffer or in the work string
  bool quoted = false;
};

// The usual item, taken where it lies in the buffered bytes: blanks and
// NULs, then a run of plain bytes, then a comma, a colon or a CR, all
// within the bytes, and for a CR one byte more, where an LF would be.  The
// reader below drops the blanks and NULs, collects the run and ends the
// item at its delimiter in the same way, so the run is the item.  The
// channel moves past the delimiter and an LF after a CR; the buffer is not
// refilled (the position stays inside it), so the text stays valid.
// Every other item gives none, with nothing consumed.
std::optional<std::string_view> bufferedItem(ChannelState& state,
                                             std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
  const size_t run = kPlainBytes.runFrom(bytes, i);
  const size_t end = i + run;
  if (run == 0 || end + 1 >= bytes.size()) return std::nullopt;
  const char delimiter = bytes[end];
  if (delimiter == ',' || delimiter == ':') {
    state.consume(end + 1);
  } else if (delimiter == kCR) {
    state.consume(end + 1 + (bytes[end + 1] == kLF));
  } else {
    return std::nullopt;
  }
  return bytes.substr(i, run);
}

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
    std::string_view bytes = state.available(loc::kItemRead);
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
          if (item.size() + run > kMaxItemBytes)
            raiseError(error::kStringTooLong, loc::kItemRead);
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
        if (!started && numeric)
          raiseError(error::kBadNumericItem, loc::kItemRead);
        state.consume(i + 1);
        return quoted;
      }
      if (c == kCR) {
        state.consumeLineEnd(i, loc::kItemRead);
        return quoted;
      }
      if (c == kEndOfFileMark && state.isLastByte(state.position() + i)) {
        if (!started) raiseError(error::kInputPastEnd, loc::kItemRead);
        state.consume(i + 1);
        return quoted;
      }
      if (complete) {
        // The item ended before this byte: a number leaves it for the next
        // item, a string drops it.
        state.consume(numeric ? i : i + 1);
        return quoted;
      }
      if (item.size() == kMaxItemBytes)
        raiseError(error::kStringTooLong, loc::kItemRead);
      item.push_back(c);
      started = true;
    }
    state.consume(bytes.size());
  }
}

// Takes the next item from an input channel, past its delimiter.
FileItem readFileItem(ChannelState& state, bool numeric, std::string& work) {
  if (state.mode() != OpenMode::kInput)
    raiseError(error::kBadFileMode, loc::kItemRead);
  if (state.position() >= state.size())
    raiseError(error::kInputPastEnd, loc::kItemRead);
  if (std::optional<std::string_view> text =
          bufferedItem(state, state.available(loc::kItemRead)))
    return FileItem{*text, false};
  const bool quoted = collectFileItem(state, numeric, work);
  return FileItem{work, quoted};
}

}  // namespace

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

void readItems(FileChannels& channels, int channel,
               std::initializer_list<ItemTarget> targets) {
  ChannelState& state =
      channels.inputChannel(channel, loc::kItemsBadNumber, loc::kItemsNotOpen);
  // Typical numeric items fit in the string's own storage: no allocation.
  std::string item;
  for (ItemTarget target : targets) {
    const bool numeric = isNumeric(target);
    const FileItem read = readFileItem(state, numeric, item);
    // Outside quotes a blank completes a numeric item and a comma or colon
    // ends it, and neither is kept; so a numeric item without a double quote
    // holds none of the bytes the scan looks at, and the scan would take it
    // whole, as it stands.  Such an item only needs its number.
    const bool stored =
        numeric && !read.quoted
            ? !read.text.empty() && storeNumber(read.text, target)
            : scanItem(read.text, 0, target).ok;
    if (!stored) raiseError(error::kBadNumericItem, loc::kItemConvert);
  }
}

}  // namespace quelvane
