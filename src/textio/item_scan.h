// The scan of one item's text: where a typed answer or a file item begins
// and ends, what its double quotes mean, and the value it gives its target.
// The console's prompted answers and the file items share it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "textio/item_target.h"

namespace quelvane {

// The result of scanning one item: whether it was taken, and where the next
// item starts when a comma or colon ended this one.
struct ScanOutcome {
  bool ok = false;
  std::optional<size_t> continuation;  // 0-based offset after the delimiter
};

// Scans the item at `start` (0-based) of `text` and stores it into the target.
// A radix literal too large for the target raises 6 (0x6f01).
ScanOutcome scanItem(std::string_view text, size_t start, ItemTarget target);

}  // namespace quelvane
