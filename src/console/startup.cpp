#include "console/startup.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "console/error_record.h"
#include "console/text_console.h"
#include "run/run.h"
#include "textio/textio.h"
#include "values/values.h"

namespace quelvane {

namespace {

// "行]:エラー["
constexpr std::string_view kReportMiddle =
    "\x8d\x73]:\x83\x47\x83\x89\x81\x5b[";

// Shows the report of a raised error (or the break message) and waits
// for a key.  The report of an error (a break has none) first writes its
// record, then shows the report line and, below it, the message text of
// the number when the message library gives one.
ExitStatus report(TextConsole& console, Settings& settings,
                  const RuntimeError& raised) {
  if (raised.number == error::kInterrupted) {
    console.waitAnyKey(console.breakLeadText());
    return ExitStatus::kInterrupted;
  }
  const uint16_t step = console.stepNumber();
  try {
    settings.writeErrorRecord(errorRecordValues(step, raised, localTimeNow()));
  } catch (const std::exception&) {
    // Short of memory, perhaps: the report goes on without its record.
  }
  console.printText(errorReportText(step, raised.number));
  std::string message;
  if (std::optional<std::string> text =
          lookUpMessageText(settings, raised.number)) {
    message = "\r\n";
    message += *text;
  }
  console.waitAnyKey(message);
  return ExitStatus::kRuntimeError;
}

ExitStatus exitStatusOf(EndReason reason) {
  switch (reason) {
    case EndReason::kFinished:
      return ExitStatus::kNormal;
    case EndReason::kZoneNotInTable:
      return ExitStatus::kBadZone;
    case EndReason::kConsoleClosed:
      break;
  }
  return ExitStatus::kInterrupted;
}

}  // namespace

std::string errorReportText(uint16_t step, uint16_t number) {
  std::string text = "\r\n";
  text.append(kModuleName);
  text.append(" [");
  text.append(std::to_string(step));
  text.append(kReportMiddle);
  text.append(std::to_string(number));
  text.push_back(']');
  return text;
}

int runProgram(ConsoleDevice& device, FileSystem& fileSystem,
               Settings& settings) {
  TextConsole console(device);
  FileChannels channels(fileSystem);
  arithmeticFlags() = 0;
  ExitStatus status = ExitStatus::kNormal;
  try {
    runConversion(console, channels);
  } catch (const RunEnd& end) {
    status = exitStatusOf(end.reason);
  } catch (const RuntimeError& raised) {
    arithmeticFlags() = 0;  // the working state is set again after an error
    status = report(console, settings, raised);
  } catch (const std::bad_alloc&) {
    status = report(console, settings, RuntimeError{error::kOutOfMemory, 0});
  } catch (const std::length_error&) {
    status = report(console, settings, RuntimeError{error::kOutOfMemory, 0});
  }
  // Every channel is closed, in order, whatever ended the run: each output
  // file ends with its single 0x1A.
  channels.closeAll();
  return static_cast<int>(status);
}

}  // namespace quelvane
