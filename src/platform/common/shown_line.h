// What a console has shown since its last line end (CR LF): where the line
// being typed starts, for a console that draws that line again after the
// text before it (a resized terminal or console window).
#pragma once

#include <string>
#include <string_view>

namespace quelvane {

class ShownLine {
 public:
  // `text` (code page 932) has just been shown.
  void follow(std::string_view text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace quelvane
