// What the conversion needs of the console.  Every step of the run begins
// with beginStep, which checks the console (and may end the run on a break
// or when the console has been closed) and then records the step's number
// for the error report and the break message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvane {

// Why a run ends, when no run-time error ends it.
enum class EndReason {
  kFinished,        // the run's last step
  kZoneNotInTable,  // the zone answer matched no entry of the zone table
  kConsoleClosed,   // the console went away before the end prompt
  kTerminated,      // the program was told to end by the system
};

// Ends the run: thrown, and caught at start-up only, which closes every
// channel and ends the program.
struct RunEnd {
  EndReason reason;
};
[[noreturn]] inline void endRun(EndReason reason) { throw RunEnd{reason}; }

// What the run has done so far, counted as it goes (one increment of a
// counter where it happens), for the progress line and the summary.
struct RunTally {
  uint64_t folders = 0;  // folders whose five layers are done
  uint64_t files = 0;    // arc files read to their end
  uint64_t records = 0;  // record lines read
  uint64_t objects = 0;  // records that passed the filter: objects written
  uint64_t points = 0;   // coordinate lines written
  std::string zone;      // the zone answer, once the header is written
};

class ConsolePort {
 public:
  virtual ~ConsolePort() = default;

  // The check that begins every step: the console's events are processed
  // at the first check and then at every 11th (the countdown starts at 0
  // and is reloaded with 10); the other checks only count down, so a step
  // costs a decrement, a test and the store of its number.  The check that
  // finds the countdown at 0 takes it below 0, and lookAtEvents reloads it.
  [[gnu::always_inline]] void beginStep(uint16_t step) {
    if (--countdown_ < 0) [[unlikely]]
      lookAtEvents(step);
    stepNumber_ = step;
  }
  // `count` checks taken at once, the last of them that of `step`: the
  // countdown goes down by `count`, and the events are processed as many
  // times as those checks would process them one by one, all before the
  // steps' number is recorded, so that what ends the run there ends it
  // before any of them.
  void beginSteps(uint32_t count, uint16_t step) {
    while (static_cast<int64_t>(count) > countdown_) {
      count -= static_cast<uint32_t>(countdown_ + 1);
      countdown_ = -1;
      lookAtEvents(step);
    }
    countdown_ -= static_cast<int>(count);
    stepNumber_ = step;
  }
  // A run of `checks` steps whose checks only count down (none of them
  // finds the countdown at 0) takes them all at once: then the countdown
  // goes down by `checks` and true comes back, and each of those steps
  // only records its number (recordStep), in its place.  Otherwise nothing
  // changes, and the steps check one at a time.  A run-time error inside
  // the run ends the whole run, after which no check is counted.
  bool takeChecks(int checks) {
    if (countdown_ < checks) return false;
    countdown_ -= checks;
    return true;
  }
  void recordStep(uint16_t step) { stepNumber_ = step; }
  // The number of the last step begun, and where it is kept (for the
  // report of a fault of the machine, which reads it from a handler).
  uint16_t stepNumber() const { return stepNumber_; }
  const uint16_t* stepNumberAddress() const { return &stepNumber_; }
  RunTally& tally() { return tally_; }
  const RunTally& tally() const { return tally_; }

  virtual void printText(std::string_view text) = 0;
  virtual void printLine(std::string_view text) = 0;
  // Which answers a prompt takes besides those the answer scan refuses:
  // the answers for which it is true; none: every answer.
  using AnswerRule = bool (*)(std::string_view answer);
  // Shows the prompt and "? " and returns the answer; a line the scan
  // refuses, or whose answer `rule` refuses, is asked for again.
  virtual std::string promptLine(std::string_view prompt,
                                 AnswerRule rule = nullptr) = 0;
  // The reason a closed console ends the run with from now on: before the
  // end prompt a close breaks the run off, from there on it ends the run
  // as Enter would.
  virtual void setCloseReason(EndReason reason) = 0;
  // The look at the console that a read makes at every refill of its
  // read-ahead buffer (once per 32,768 bytes), so that a long line or a
  // long run of NUL bytes within one step cannot hold off a break, the end
  // or the console going away: what has come ends the run there as the
  // next step's check would, with the same report and step number.  The
  // countdown of the checks stays as it is.
  virtual void checkWhileReading() = 0;

 protected:
  // Called by the checks whose countdown is 0, before `step` records its
  // number, unless the words of readWaitingFrom say that nothing waits; it
  // sets the countdown for the checks to come.  It may end the run (the
  // console closed) or raise the break.
  virtual void processEvents(uint16_t step) = 0;
  // What processEvents reloads the countdown with: every 11th check
  // processes the events.
  static constexpr int kCountdownReload = 10;
  int countdown_ = 0;
  // From now on a check whose countdown is 0 first reads these two words
  // (ConsoleDevice::WaitingWords): when both are 0 no event waits, and the
  // check only reloads the countdown with kCountdownReload, as
  // processEvents would after finding nothing; otherwise it calls
  // processEvents.  Without them every such check calls processEvents.
  void readWaitingFrom(const std::atomic<unsigned>* signals, const bool* own) {
    signals_ = signals;
    own_ = own;
  }

 private:
  // The look of a check whose countdown is 0: a load of each word, and the
  // call only when one of them is set.
  void lookAtEvents(uint16_t step) {
    if (signals_->load(std::memory_order_relaxed) == 0 && !*own_) {
      countdown_ = kCountdownReload;
      return;
    }
    processEvents(step);
  }
  // The words of a port that has none: always set, so every look calls.
  static constexpr std::atomic<unsigned> kAlwaysSet{1};
  static constexpr bool kNothingOwn = false;
  const std::atomic<unsigned>* signals_ = &kAlwaysSet;
  const bool* own_ = &kNothingOwn;
  uint16_t stepNumber_ = 0;
  RunTally tally_;
};

}  // namespace quelvane
