// Item input: filling targets, one item each, from an input channel or from
// a typed line.
//
// An item is a stretch of text delimited by commas, colons, line ends and,
// for numbers, blanks; a string item may be enclosed in double quotes,
// inside which those delimiters are ordinary bytes.  The channel reader
// finds where a file item ends; the scan (shared with the console's answer)
// decides what the item's text means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quelvane {

class FileChannels;

using ItemTarget =
    std::variant<int16_t*, int32_t*, float*, double*, uint8_t*, std::string*>;

// The result of scanning one item: whether it was taken, and where the next
// item starts when a comma or colon ended this one.
struct ScanOutcome {
  bool ok = false;
  std::optional<size_t> continuation;  // 0-based offset after the delimiter
};

// Scans the item at `start` (0-based) of `text` and stores it into the target.
// A radix literal too large for the target raises 6 (0x6f01).
ScanOutcome scanItem(std::string_view text, size_t start, ItemTarget target);

// Reads one item per target from an input channel, in order.
void readItems(FileChannels& channels, int channel,
               std::initializer_list<ItemTarget> targets);

}  // namespace quelvane
