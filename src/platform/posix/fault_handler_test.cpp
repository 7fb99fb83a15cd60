// The step a fault of the machine reports: the run's, or that of the thread
// that faulted when it converts beside the run's own.
#include "platform/fault_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace quelvane {
namespace {

enum class Faulting { kRunThread, kWatchedThread, kThreadNoLongerWatched };

struct FaultCase {
  Faulting where;
  const char* shown;
};

// Faults in a child process whose handler reports the run's step 12, on
// the run's thread or on another whose own steps stand at 250; gives what
// the handler wrote on standard error.
std::string faultShown(Faulting where) {
  int shown[2];
  EXPECT_EQ(pipe(shown), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(shown[1], STDERR_FILENO);
    close(shown[0]);
    static volatile uint16_t runStep = 12;
    static FaultReport report;
    report.before = "fault [";
    report.after = "]\n";
    report.step = &runStep;
    installFaultHandler(report);
    if (where == Faulting::kRunThread) raise(SIGSEGV);
    std::thread other([where] {
      volatile uint16_t ownStep = 250;
      watchThreadStep(&ownStep);
      if (where == Faulting::kThreadNoLongerWatched) watchThreadStep(nullptr);
      raise(SIGSEGV);
    });
    other.join();
    _exit(0);
  }
  close(shown[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(shown[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(shown[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  return text;
}

TEST(FaultHandler, ReportsTheStepOfTheThreadThatFaulted) {
  for (const FaultCase c :
       {FaultCase{Faulting::kRunThread, "fault [12]\n"},
        FaultCase{Faulting::kWatchedThread, "fault [250]\n"},
        FaultCase{Faulting::kThreadNoLongerWatched, "fault [12]\n"}}) {
    EXPECT_EQ(faultShown(c.where), c.shown) << static_cast<int>(c.where);
  }
}

}  // namespace
}  // namespace quelvane
