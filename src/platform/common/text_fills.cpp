#include "platform/common/text_fills.h"

namespace quelvane {

std::string withFills(std::string_view text,
                      std::initializer_list<std::string_view> fills) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "{n}" with one digit n from 1 to the number of fills.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' &&
        text[i + 1] >= '1' &&
        static_cast<size_t>(text[i + 1] - '0') <= fills.size()) {
      out += *(fills.begin() + (text[i + 1] - '1'));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace quelvane
