// The fault filter on Windows: an unhandled exception shows the report's
// line with the step that was running, then the system's own handling
// ends the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace quelvane {
namespace {

TEST(Win32FaultFilter, ShowsTheLineWithTheStepAndLetsTheSystemEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static FaultReport report;
  static volatile uint16_t step = 0;
  report.before = "fault at step ";
  report.after = " of the run\r\n";
  report.step = &step;
  EXPECT_DEATH(
      {
        installFaultHandler(report);
        step = 4711;
        *static_cast<volatile int*>(nullptr) = 1;
      },
      "fault at step 4711 of the run");
}

}  // namespace
}  // namespace quelvane
