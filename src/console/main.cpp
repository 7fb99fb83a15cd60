// quelvane: converts the line data of 1:2500 base-map folders into one
// MapInfo Interchange Format pair (.mif and .mid).
#include "console/startup.h"

int main() {
  auto fileSystem = quelvane::makePosixFileSystem();
  auto console = quelvane::makeScriptedConsole();
  auto settings =
      quelvane::makeFileSettings(quelvane::settingsPlacesFromEnvironment());
  return quelvane::runProgram(*console, *fileSystem, *settings);
}
