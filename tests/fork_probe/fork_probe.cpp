// Preloaded into the program by a test: a fork handler that leaves the file
// named by QUELVANE_FORK_PROBE_MARK.  Code that faulted may hold a lock that
// a fork handler takes (the allocator's, among others), so the fault
// handler must start its helper process without running any.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void leaveMark() {
  if (const char* mark = std::getenv("QUELVANE_FORK_PROBE_MARK")) {
    const int fd = open(mark, O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) close(fd);
  }
}

__attribute__((constructor)) void registerHandler() {
  pthread_atfork(leaveMark, nullptr, nullptr);
}

}  // namespace
