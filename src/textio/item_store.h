// Storing an item's number into a numeric target: the number at the start
// of the item's text read for the target's kind, or a radix literal
// narrowed to it.
#pragma once

#include <string_view>

#include "textio/item_target.h"

namespace quelvane {

// Stores the number at the start of `item` (not empty) into a numeric
// target; false when there is none or it does not fit the target's kind.
// A radix literal too large for the target raises 6 (0x6f01).
bool storeNumber(std::string_view item, ItemTarget target);

}  // namespace quelvane
