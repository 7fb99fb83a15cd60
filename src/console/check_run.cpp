#include "console/check_run.h"

#include "console/startup.h"
#include "console/text_console.h"

namespace quelvane {

namespace {

// Reads through the file system it stands for; creates no file: an output
// is a handle whose writes are taken and dropped.
class DiscardingOutputs final : public FileSystem {
 public:
  explicit DiscardingOutputs(FileSystem& files) : files_(files) {}

  Opened openForInput(std::string_view path, FileShare share) override {
    return files_.openForInput(path, share);
  }
  Opened createNew(std::string_view, FileShare) override {
    Opened opened;
    opened.handle = kDiscarded;
    return opened;
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    return files_.readAt(handle, offset, buffer, size);
  }
  SystemFailure write(Handle handle, std::string_view bytes) override {
    if (handle == kDiscarded) return {};
    return files_.write(handle, bytes);
  }
  SystemFailure truncate(Handle handle, uint64_t size) override {
    if (handle == kDiscarded) return {};
    return files_.truncate(handle, size);
  }
  void close(Handle handle) override {
    if (handle != kDiscarded) files_.close(handle);
  }
  void remove(const std::string&) override {}  // nothing was created
  bool isFolder(std::string_view path) override {
    return files_.isFolder(path);
  }

 private:
  static constexpr Handle kDiscarded = static_cast<Handle>(-2);
  FileSystem& files_;
};

// The console of the layers during a check: prints nothing, asks nothing,
// and takes the events of the real console at the same checks.
class QuietConsole final : public ConsolePort {
 public:
  explicit QuietConsole(TextConsole& console) : console_(console) {}
  void printText(std::string_view) override {}
  void printLine(std::string_view) override {}
  // A check has no prompt; one would find nobody to answer it.
  std::string promptLine(std::string_view, AnswerRule) override {
    endRun(EndReason::kConsoleClosed);
  }
  void setCloseReason(EndReason) override {}
  void checkWhileReading() override { console_.checkWhileReading(); }

 protected:
  void processEvents(uint16_t step) override {
    countdown_ = kCountdownReload;
    console_.processEvents(step);
  }

 private:
  TextConsole& console_;
};

constexpr int kOutput = static_cast<int>(OpenMode::kOutput);

}  // namespace

CheckRun runCheckProgram(ConsoleDevice& device, FileSystem& fileSystem,
                         CheckListener& listener, FaultReport* fault) {
  TextConsole console(device);
  console.presetAnswers({}, /*unattended=*/true);
  QuietConsole quiet(console);
  if (fault != nullptr) {
    fault->step = quiet.stepNumberAddress();
    installFaultHandler(*fault);
  }
  DiscardingOutputs discarding(fileSystem);
  FileChannels channels(discarding);
  channels.watchReads(quiet);
  arithmeticFlags() = 0;
  CheckRun run;
  try {
    // The outputs of the objects: opened as a conversion opens them, on
    // files that are never made.
    raisingMemoryFailures([&] {
      channels.openChannel("check.mif", kOutput, kShareRead, channel::kMif);
      channels.openChannel("check.mid", kOutput, kShareRead, channel::kMid);
      run.summary = checkConversion(quiet, channels, fileSystem, listener);
    });
    run.status = run.summary.problems == 0
                     ? static_cast<int>(ExitStatus::kNormal)
                     : static_cast<int>(ExitStatus::kRuntimeError);
  } catch (const RunEnd& end) {
    run.reason = end.reason;
    run.status = static_cast<int>(exitStatusOf(end.reason));
  } catch (const RuntimeError& raised) {
    // Only a break and a failure to allocate come this far: the driver
    // lists every other error.
    run.interrupted = raised.number == error::kInterrupted;
    if (!run.interrupted) run.error = raised;
    run.status = static_cast<int>(run.interrupted ? ExitStatus::kInterrupted
                                                  : ExitStatus::kRuntimeError);
  }
  channels.closeAllAtEnd();
  if (fault != nullptr) fault->step = nullptr;
  run.tally = quiet.tally();
  run.step = quiet.stepNumber();
  return run;
}

}  // namespace quelvane
