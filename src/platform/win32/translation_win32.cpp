// The command line's texts on Windows: the English texts themselves, with
// their fills.  The program has no catalogue of translations here.
#include "platform/common/text_fills.h"
#include "platform/translation.h"

namespace quelvane {

std::string translated(std::string_view english,
                       std::initializer_list<std::string_view> fills) {
  return withFills(english, fills);
}

std::string translatedCount(std::string_view one, std::string_view many,
                            uint64_t count,
                            std::initializer_list<std::string_view> fills) {
  return withFills(count == 1 ? one : many, fills);
}

}  // namespace quelvane
