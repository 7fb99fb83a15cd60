// The command line's texts on Windows: the English texts themselves, with
// their fills.  The program has no catalogue of translations here.
#include "platform/common/text_fills.h"
#include "platform/translation.h"

namespace quelvane {

std::string translated(std::string_view english,
                       std::initializer_list<std::string_view> fills) {
  return withFills(english, fills);
}

}  // namespace quelvane
