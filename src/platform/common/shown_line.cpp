/*
 * Keeps only the text after the newest CR LF, joining pieces that contain none.
 */
#include "platform/common/shown_line.h"

namespace quelvane {

void ShownLine::follow(std::string_view text) {
  const size_t lineEnd = text.rfind("\r\n");
  if (lineEnd == std::string_view::npos)
    text_.append(text);
  else
    text_.assign(text.substr(lineEnd + 2));
}

}  // namespace quelvane
