// The target of one item: a kind and a destination.  The kinds are 16-bit
// and 32-bit integers, singles, doubles and unsigned bytes (the numeric
// kinds) and strings.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quelvane {

using ItemTarget =
    std::variant<int16_t*, int32_t*, float*, double*, uint8_t*, std::string*>;

inline bool isNumeric(ItemTarget target) {
  return !std::holds_alternative<std::string*>(target);
}

}  // namespace quelvane
