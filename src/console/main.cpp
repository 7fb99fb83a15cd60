// quelvane: converts the line data of 1:2500 base-map folders into one
// MapInfo Interchange Format pair (.mif and .mid).
#include "console/command.h"

int main(int argc, char** argv) { return quelvane::runCommand(argc, argv); }
