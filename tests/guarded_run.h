// Runs the built program in a folder under a time limit, optionally as
// another user, under a file size limit or with a signal sent while it
// runs, for the end-to-end tests of faults, odd inputs and signals: a child
// that outlives its limit is killed, and the test is told so.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace quelvane::testing {

struct User {
  uid_t uid;
  gid_t gid;
};

// The user that runs unprivileged children when the tests run as root:
// nobody, when the machine has it.
inline std::optional<User> unprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

struct GuardedRun {
  std::string input = "09\nout\n\n";
  std::chrono::milliseconds limit{10000};
  std::optional<User> user;  // run as this user (the tests run as root)
  std::string binary = QUELVANE_BINARY;
  std::vector<std::string> arguments;
  // More environment, "NAME=value" each (besides the locale and PATH).
  std::vector<std::string> environment;
  // The largest file the program may write (RLIMIT_FSIZE), in bytes.
  std::optional<rlim_t> fileSizeLimit;
  // Standard error goes with standard output (else to the test's own).
  bool errorsToOutput = false;
  // A signal sent `signalDelay` after `signalAfterShown` has been shown,
  // or, when `signalAfterRead` is not 0, as soon as the program has read
  // more than that many bytes (its rchar, looked at every 5 ms).
  int signal = 0;
  std::string signalAfterShown;
  std::chrono::milliseconds signalDelay{200};
  uint64_t signalAfterRead = 0;
  // The time the program has left once its signal is sent (besides
  // `limit`).
  std::optional<std::chrono::milliseconds> limitAfterSignal;
};

// The bytes that the process has read so far, by its /proc entry; 0 when
// it cannot be told.
inline uint64_t bytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

struct GuardedResult {
  int status = -1;  // the exit status; -1 when killed or not run
  bool timedOut = false;
  std::string output;
  bool signalled = false;  // the run's signal was sent
};

// Starts the program in `folder` with the run's input on standard input
// (already closed behind it) and its standard output on `outputFd`; the
// child's pid, or -1.
inline pid_t startProgram(const std::filesystem::path& folder,
                          const GuardedRun& run, int outputFd) {
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(outputFd, 1);
    if (run.errorsToOutput) dup2(outputFd, 2);
    close(in[0]);
    close(in[1]);
    close(outputFd);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (run.user && (setgroups(0, nullptr) != 0 || setgid(run.user->gid) != 0 ||
                     setuid(run.user->uid) != 0))
      _exit(126);
    if (run.fileSizeLimit) {
      const rlimit limit{*run.fileSizeLimit, *run.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv = {const_cast<char*>(run.binary.c_str())};
    for (const std::string& argument : run.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp = {const_cast<char*>("LANG=C.UTF-8"),
                               const_cast<char*>("PATH=/usr/bin:/bin")};
    for (const std::string& variable : run.environment)
      envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    execve(run.binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  if (pid > 0) {
    // The answers are a few bytes: the pipe takes them at once.
    ssize_t written = ::write(in[1], run.input.data(), run.input.size());
    (void)written;
  }
  close(in[1]);
  return pid;
}

inline GuardedResult runGuarded(const std::filesystem::path& folder,
                                const GuardedRun& run = {}) {
  GuardedResult result;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  pid_t pid = startProgram(folder, run, out[1]);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + run.limit;
  std::optional<std::chrono::steady_clock::time_point> signalAt;
  const auto sendSignal = [&] {
    kill(pid, run.signal);
    result.signalled = true;
    if (run.limitAfterSignal)
      deadline = std::min(
          deadline, std::chrono::steady_clock::now() + *run.limitAfterSignal);
  };
  constexpr std::chrono::milliseconds kLookEvery{5};
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (signalAt && now >= *signalAt && !result.signalled) sendSignal();
    if (run.signalAfterRead != 0 && !result.signalled &&
        bytesReadBy(pid) > run.signalAfterRead)
      sendSignal();
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (signalAt && !result.signalled)
      left =
          std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(
                             *signalAt - now));
    if (run.signalAfterRead != 0 && !result.signalled)
      left = std::min(left, kLookEvery);
    pollfd watched{out[0], POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
    if (run.signal != 0 && run.signalAfterRead == 0 && !signalAt &&
        result.output.find(run.signalAfterShown) != std::string::npos)
      signalAt = std::chrono::steady_clock::now() + run.signalDelay;
  }
  close(out[0]);
  // A child that closed its output may still be running: the limit holds
  // for its end too.
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!result.timedOut && WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  return result;
}

// A copy of the program that another user can run, in a folder of its own
// (the build folder need not be open to that user).
class ProgramCopy {
 public:
  ProgramCopy() {
    std::filesystem::permissions(folder_.path(),
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec);
    std::filesystem::copy_file(QUELVANE_BINARY, path());
  }
  std::string path() const { return (folder_.path() / "quelvane").string(); }

 private:
  ScratchFolder folder_;
};

// Every path under `root`, relative to it, with what each is: what a test
// compares before and after a run to see that nothing else was made.
inline std::set<std::string> treeOf(const std::filesystem::path& root) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied))
    paths.insert(std::filesystem::relative(entry.path(), root).string() +
                 (entry.is_symlink()     ? "@"
                  : entry.is_directory() ? "/"
                                         : ""));
  return paths;
}

// "Quelvane [<step>行]:エラー[<number>]" as the console shows it.
inline std::string reportLine(int step, int number) {
  return "Quelvane [" + std::to_string(step) + "行]:エラー[" +
         std::to_string(number) + "]";
}

}  // namespace quelvane::testing
