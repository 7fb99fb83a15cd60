#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/console_device.h"
#include "platform/posix/posix.h"

namespace quelvane {
namespace {

using Outcome = ConsoleDevice::Outcome;

constexpr char kTokyoCp932[] = "\x93\x8c\x8b\x9e";  // 東京

// One pipe; either end can be closed early.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void closeWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  void put(std::string_view bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  int fds[2] = {-1, -1};
};

// A console on two pipes, showing UTF-8: the test types into `input` and
// reads what was shown with shown().
class ScriptedConsoleTest : public ::testing::Test {
 protected:
  // Types `script` and, when `ends`, ends the input after it.
  void type(std::string_view script, bool ends = true) {
    input_.put(script);
    if (ends) input_.closeWrite();
  }
  // Everything shown since the last call.
  std::string shown() {
    int flags = fcntl(output_.fds[0], F_GETFL);
    fcntl(output_.fds[0], F_SETFL, flags | O_NONBLOCK);
    std::string bytes;
    char chunk[4096];
    ssize_t got;
    while ((got = read(output_.fds[0], chunk, sizeof chunk)) > 0)
      bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
  }

  Pipe input_;
  Pipe output_;
  std::unique_ptr<ConsoleDevice> console_ = makeScriptedConsole(
      input_.fds[0], output_.fds[1], Charset{CharsetKind::kUtf8, "UTF-8"});
};

TEST_F(ScriptedConsoleTest, EachPromptTakesOneLine) {
  type("a\r\nb\n\nlast");
  EXPECT_EQ(console_->readLine(255).text, "a");
  EXPECT_EQ(console_->readLine(255).text, "b");
  EXPECT_EQ(shown(), "a\nb\n");  // echoed as typed, CR LF shown as LF
  ConsoleDevice::Line empty = console_->readLine(255);
  EXPECT_EQ(empty.outcome, Outcome::kDone);
  EXPECT_EQ(empty.text, "");
  ConsoleDevice::Line last = console_->readLine(255);
  EXPECT_EQ(last.outcome, Outcome::kDone);
  EXPECT_EQ(last.text, "last");
  EXPECT_EQ(console_->readLine(255).outcome, Outcome::kClosed);
  EXPECT_EQ(console_->readLine(255).outcome, Outcome::kClosed);
}

TEST_F(ScriptedConsoleTest, EndOfInputClosesAtOnce) {
  type("");
  ConsoleDevice::Line line = console_->readLine(255);
  EXPECT_EQ(line.outcome, Outcome::kClosed);
  EXPECT_EQ(line.text, "");
  EXPECT_EQ(console_->waitKey(), Outcome::kClosed);
  EXPECT_EQ(shown(), "");
}

TEST_F(ScriptedConsoleTest, LinesAreKeptToWholeCharactersWithinTheLimit) {
  std::string longLine(5000, 'x');  // more than one read of the input
  type(longLine + "\n" + std::string(254, 'a') + "東\n" +
       std::string(253, 'b') + "東\n" + "next\n");
  EXPECT_EQ(console_->readLine(255).text, std::string(255, 'x'));
  // 東 would take bytes 255 and 256: dropped whole.
  EXPECT_EQ(console_->readLine(255).text, std::string(254, 'a'));
  EXPECT_EQ(console_->readLine(255).text, std::string(253, 'b') + "\x93\x8c");
  // What the limit cut off is not left for the next prompt.
  EXPECT_EQ(console_->readLine(255).text, "next");
  EXPECT_EQ(shown(), std::string(255, 'x') + "\n" + std::string(254, 'a') +
                         "\n" + std::string(253, 'b') + "東\nnext\n");
}

TEST_F(ScriptedConsoleTest, TypedLinesAreConvertedBothWays) {
  type("東京\n\x1b[2J caf\xc3\xa9\n");
  EXPECT_EQ(console_->readLine(255).text, kTokyoCp932);
  // The escape byte reaches the program but is echoed harmlessly; é has no
  // code page 932 form and is dropped.
  EXPECT_EQ(console_->readLine(255).text, "\x1b[2J caf");
  EXPECT_EQ(shown(), "東京\n^[[2J caf\n");
  console_->show(std::string("? ") + kTokyoCp932 + "\r\n\x80\x07");
  EXPECT_EQ(shown(), "? 東京\n\xEF\xBF\xBD^G");
}

TEST_F(ScriptedConsoleTest, WaitKeyTakesOneByte) {
  type("xy\n");
  EXPECT_EQ(console_->waitKey(), Outcome::kDone);
  console_->discardTypeAhead();  // script input stays
  EXPECT_EQ(console_->readLine(255).text, "y");
  EXPECT_EQ(console_->waitKey(), Outcome::kClosed);
}

TEST_F(ScriptedConsoleTest, InterruptIsABreakRequest) {
  EXPECT_FALSE(console_->pollEvents().breakRequested);
  raise(SIGINT);
  EXPECT_TRUE(console_->pollEvents().breakRequested);
  EXPECT_FALSE(console_->pollEvents().breakRequested);  // reported once
  EXPECT_FALSE(console_->pollEvents().closed);
}

TEST_F(ScriptedConsoleTest, InterruptEndsAWaitingPrompt) {
  // The signal comes while readLine waits for input that is not there, and
  // is handled on another thread, so the waiting call is not interrupted
  // itself: only the handler's wake-up can end the wait.  If the prompt
  // missed it, the late line would end the wait instead.
  std::promise<void> returned;
  std::thread other([this, done = returned.get_future()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(pthread_self(), SIGINT);
    done.wait_for(std::chrono::seconds(2));
    input_.put("late\n");
  });
  auto start = std::chrono::steady_clock::now();
  ConsoleDevice::Line line = console_->readLine(255);
  auto waited = std::chrono::steady_clock::now() - start;
  returned.set_value();
  other.join();
  EXPECT_EQ(line.outcome, Outcome::kBreak);
  EXPECT_LT(waited, std::chrono::seconds(1));
  EXPECT_FALSE(console_->pollEvents().breakRequested);  // taken by readLine
  // The input is still there for the next prompt.
  EXPECT_EQ(console_->readLine(255).text, "late");
}

// A resized window means nothing to a script, but its signal wakes the
// wait: the wake-up must be taken, or every later wait would end at once
// and the prompt would spin until its line came.
TEST_F(ScriptedConsoleTest, ResizeSignalLeavesTheWaitQuiet) {
  raise(SIGWINCH);
  std::thread other([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    input_.put("line\n");
  });
  timespec before{}, after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  ConsoleDevice::Line line = console_->readLine(255);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  other.join();
  EXPECT_EQ(line.text, "line");
  const double busy = static_cast<double>(after.tv_sec - before.tv_sec) +
                      static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
  // Waiting in poll costs next to nothing; spinning costs the 0.3 s.
  EXPECT_LT(busy, 0.1) << "the prompt spun while it waited";
}

// The quick look that lets a caller skip the poll says "nothing" only when
// the poll would give nothing: after each signal, and once the reader of
// the output is gone.
TEST_F(ScriptedConsoleTest,
       EventsWaitingSaysNothingOnlyWhenThePollGivesNothing) {
  auto nothing = [](const ConsoleDevice::Events& e) {
    return !e.closed && !e.terminated && !e.breakRequested && e.keys.empty();
  };
  // The waiting words say what eventsWaiting says, at every point.
  const ConsoleDevice::WaitingWords words = console_->waitingWords();
  ASSERT_NE(words.signals, nullptr);
  ASSERT_NE(words.own, nullptr);
  auto wordsSet = [&] { return words.signals->load() != 0 || *words.own; };
  EXPECT_FALSE(console_->eventsWaiting());
  EXPECT_FALSE(wordsSet());
  EXPECT_TRUE(nothing(console_->pollEvents()));
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
    SCOPED_TRACE(signal);
    raise(signal);
    EXPECT_TRUE(console_->eventsWaiting());
    EXPECT_TRUE(wordsSet());
    const bool given = !nothing(console_->pollEvents());
    EXPECT_EQ(given, signal != SIGWINCH);
    // Taken by the poll: nothing waits any more.
    EXPECT_FALSE(console_->eventsWaiting());
    EXPECT_FALSE(wordsSet());
    EXPECT_TRUE(nothing(console_->pollEvents()));
  }
  output_.closeRead();
  console_->show("after");  // EPIPE
  EXPECT_TRUE(console_->eventsWaiting());
  EXPECT_TRUE(*words.own);
  EXPECT_TRUE(console_->pollEvents().closed);
}

TEST_F(ScriptedConsoleTest, ReaderGoneClosesTheConsole) {
  console_->show("before");
  EXPECT_FALSE(console_->pollEvents().closed);
  output_.closeRead();
  console_->show("after");  // EPIPE, and no SIGPIPE to end the process
  EXPECT_TRUE(console_->pollEvents().closed);
  EXPECT_TRUE(console_->pollEvents().closed);
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

// On a terminal the typed line and its line end were shown by the terminal
// itself: the console does not show them a second time.
TEST(ScriptedConsoleOnTerminal, DoesNotEchoWhatTheTerminalShowed) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
  auto console = makeScriptedConsole(terminal, output[1],
                                     Charset{CharsetKind::kUtf8, "UTF-8"});
  ASSERT_EQ(write(master, "09\n", 3), 3);
  EXPECT_EQ(console->readLine(255).text, "09");
  char shown[16];
  EXPECT_EQ(read(output[0], shown, sizeof shown), -1);  // nothing shown
  EXPECT_EQ(errno, EAGAIN);
  console.reset();
  for (int fd : {master, terminal, output[0], output[1]}) close(fd);
}

}  // namespace
}  // namespace quelvane
