// The main() of the Windows unit tests: the test program is also the
// program that the message lookup starts afresh (as quelvane.exe is), so
// that process's question is answered before the tests are.
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  quelvane::processArguments(argc, argv);  // ends a lookup's fresh process
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
