// The main of the test program.  A message text is looked up in a fresh
// process of the program that asks (see platform/message_library.h): in
// the tests, a fresh process of this one, which answers and ends here.
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  quelvane::answerIfMessageQuestion(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
