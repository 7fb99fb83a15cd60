// Runs the built program on a pseudo-terminal, as a user in a terminal
// would meet it, for the terminal tests: keys are sent as the terminal
// would send them, and what the program shows is read back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace quelvane::testing {

class TerminalSession {
 public:
  // Starts the program in `folder` on a new terminal of the given width,
  // with `arguments`, and with its standard output on the terminal or, when
  // `outputFile` is given, in that file of the folder.
  explicit TerminalSession(const ScratchFolder& folder, int columns = 80,
                           const std::vector<std::string>& arguments = {},
                           const std::string& outputFile = {}) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    // Taken before the program starts: it puts the terminal into raw mode
    // at once, and a busy machine may run it before this process goes on.
    tcgetattr(master_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(125);
      if (chdir(folder.path().c_str()) != 0) _exit(126);
      const rlimit noCore{0, 0};  // a fault of a test leaves no core file
      setrlimit(RLIMIT_CORE, &noCore);
      setenv("LANG", "C.UTF-8", 1);
      // The settings of the run are the folder's own, never the real ones.
      const std::string config = (folder.path() / ".config").string();
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
      if (!outputFile.empty()) {
        const int fd = ::open(outputFile.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
      }
      std::string binary = QUELVANE_BINARY;
      std::vector<std::string> words = {binary};
      words.insert(words.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(slave);
  }
  ~TerminalSession() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads what the program shows until `text` has appeared (true) or the
  // time is up (false).
  bool waitFor(std::string_view text, int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(milliseconds);
    while (shown_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || !readSome(static_cast<int>(left))) return false;
    }
    return true;
  }
  // Sends bytes as typed, waiting a little after them so that the
  // program's reads do not join two keys.
  void type(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    readSome(0);
  }
  // Closes the terminal, as a closed window would: the program hangs up.
  void hangUp() {
    close(master_);
    master_ = -1;
  }
  void signal(int number) { kill(pid_, number); }
  // Waits for the program to end and gives its exit status (256 plus the
  // signal's number when a signal ended it; -1 when it still runs after the
  // time).
  int finish(int milliseconds = 10000) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(milliseconds);
    while (status_ < 0 && std::chrono::steady_clock::now() < until) {
      if (master_ >= 0) readSome(50);
      int wstatus = 0;
      if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
        status_ =
            WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 256 + WTERMSIG(wstatus);
        if (master_ >= 0) tcgetattr(master_, &after_);
        while (master_ >= 0 && readSome(50)) {
        }
      } else if (master_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return status_;
  }
  const std::string& shown() const { return shown_; }
  // Whether the terminal's settings after the program are those it had
  // before it (compared where raw mode changes them).
  bool settingsGivenBack() const {
    return before_.c_lflag == after_.c_lflag &&
           before_.c_iflag == after_.c_iflag &&
           before_.c_oflag == after_.c_oflag &&
           before_.c_cc[VMIN] == after_.c_cc[VMIN] &&
           before_.c_cc[VTIME] == after_.c_cc[VTIME];
  }

 private:
  bool readSome(int milliseconds) {
    if (master_ < 0) return false;
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string shown_;
  termios before_{};
  termios after_{};
};

}  // namespace quelvane::testing
