// quelvane: converts the line data of 1:2500 base-map folders into one
// MapInfo Interchange Format pair (.mif and .mid).
#include "console/startup.h"

int main(int, char** argv) {
  auto console = quelvane::makeConsole(argv[0] != nullptr ? argv[0] : "");
  auto fileSystem = quelvane::makePosixFileSystem();
  quelvane::FaultReport fault =
      quelvane::faultReportFor(quelvane::userCharset());
  return quelvane::runProgram(*console, *fileSystem, &fault);
}
