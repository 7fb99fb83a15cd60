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
#include <cstdio>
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

// Runs the built program in a terminal emulator, a detached tmux session
// on a server of its own, for the tests of what the screen shows: the
// rows as the emulator lays them out and where its cursor stands.
class TmuxScreen {
 public:
  // Whether tmux can be run here.
  static bool available() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
  }

  // Starts the program in `folder` with `environment` ("NAME=value"
  // words, LANG among them) on a screen of the given size.
  TmuxScreen(const ScratchFolder& folder, int columns, int rows,
             const std::string& environment)
      : socket_((folder.path() / "tmux.socket").string()) {
    const std::string config = (folder.path() / ".config").string();
    // The program stays a moment after it ends, so that its last screen can
    // still be read.
    tmux("new-session -d -s screen -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -c '" + folder.path().string() +
         "' \"env XDG_CONFIG_HOME='" + config + "' XDG_CONFIG_DIRS='" + config +
         "' " + environment + " " + QUELVANE_BINARY +
         "; echo ended $?; sleep 30\"");
  }
  ~TmuxScreen() { tmux("kill-server"); }
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Types UTF-8 text, or (`keys`) tmux's names of keys (Enter, Left,
  // BSpace, ...), then waits a little for the program to draw.
  void type(const std::string& text) { send("-l '" + text + "'"); }
  void keys(const std::string& names) { send(names); }
  void resize(int columns) {
    tmux("resize-window -t screen -x " + std::to_string(columns));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // The rows of the screen, or the column of the cursor.
  std::string screen() { return output("capture-pane -p -t screen"); }
  int cursorColumn() {
    return std::atoi(output("display -p -t screen '#{cursor_x}'").c_str());
  }
  // Waits until the screen shows `text`; false when it does not come.
  bool waitFor(const std::string& text, int milliseconds = 5000) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  void send(const std::string& what) {
    tmux("send-keys -t screen " + what);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  int tmux(const std::string& command) {
    return std::system(("LANG=C.UTF-8 tmux -u -S '" + socket_ +
                        "' -f /dev/null " + command + " >/dev/null 2>&1")
                           .c_str());
  }
  std::string output(const std::string& command) {
    const std::string line =
        "LANG=C.UTF-8 tmux -u -S '" + socket_ + "' " + command;
    std::string text;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
      pclose(pipe);
    }
    return text;
  }

  std::string socket_;
};

}  // namespace quelvane::testing
