// Runs the built program in a scratch folder with a script on standard
// input, for the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quelvane::testing {

struct ProgramResult {
  int status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelvane-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
  }
  void remove(const std::string& name) const {
    std::filesystem::remove(path_ / name);
  }

 private:
  std::filesystem::path path_;
};

// One run of the program: standard input, arguments, locale, the standard
// descriptors (0, 1 or 2) to close in the program from its start, and more
// environment ("NAME=value" each).  The environment holds only the locale,
// PATH and those: no HOME, so that no run of a test writes into the real
// settings.
struct ProgramRun {
  std::string input;
  std::vector<std::string> arguments;
  std::string locale = "C.UTF-8";
  std::vector<int> closed;
  std::vector<std::string> environment;
  std::string binary = QUELVANE_BINARY;  // the program to run
};

// A signal sent to the program as soon as its standard output holds
// `after`; 0: none.
struct SignalWhen {
  int number = 0;
  std::string after;
};

// Runs the program in `folder` and waits for it to end.
inline ProgramResult runProgramWith(const ScratchFolder& folder,
                                    const ProgramRun& run,
                                    const SignalWhen& signalWhen = {}) {
  // A program that ends before it has read all its input must not take
  // the test down with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  for (int fd : run.closed) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  std::vector<std::string> env = {"LANG=" + run.locale, "PATH=/usr/bin:/bin"};
  env.insert(env.end(), run.environment.begin(), run.environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = run.binary;
  std::vector<std::string> words = {binary};
  words.insert(words.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr,
                            argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ProgramResult result;
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return result;
  }
  // Feed the input from another thread, so a program that prints much
  // before it reads cannot block on a full pipe.
  std::thread feeder([&] {
    size_t done = 0;
    while (done < run.input.size()) {
      ssize_t n =
          ::write(in[1], run.input.data() + done, run.input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(in[1]);
  });
  std::thread errors([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0)
      result.errors.append(buffer, static_cast<size_t>(n));
    close(err[0]);
  });
  char buffer[4096];
  ssize_t n;
  bool signalled = signalWhen.number == 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<size_t>(n));
    if (!signalled && result.output.find(signalWhen.after) != std::string::npos)
      signalled = kill(pid, signalWhen.number) == 0;
  }
  close(out[0]);
  feeder.join();
  errors.join();
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// Runs the program in `folder` with `input` on standard input and a UTF-8
// locale (or `locale`) and `environment` added, and waits for it to end.
inline ProgramResult runProgramIn(
    const ScratchFolder& folder, const std::string& input,
    const std::string& locale = "C.UTF-8",
    const std::vector<std::string>& environment = {}) {
  return runProgramWith(folder, ProgramRun{input, {}, locale, {}, environment});
}

}  // namespace quelvane::testing
