// quelvane: converts the line data of 1:2500 base-map folders into one
// MapInfo Interchange Format pair (.mif and .mid).
#include <string>
#include <vector>

#include "console/command.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The arguments as the system gives them (UTF-16 on Windows).
  std::vector<std::string> texts = quelvane::processArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return quelvane::runCommand(static_cast<int>(texts.size()), pointers.data());
}
