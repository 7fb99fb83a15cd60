// quelvanew: the window program of quelvane, with a text window of its own
// instead of a console (built for a system with windows, without a console
// of its own: on Windows, the GUI subsystem).
#include "console/command.h"

int main(int argc, char** argv) {
  return quelvane::runCommand(argc, argv, quelvane::Program::kWindow);
}
