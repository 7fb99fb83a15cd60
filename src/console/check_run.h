// The start-up of a check (--check): the folders of the folder list
// checked as a conversion would read them, on a console that shows
// nothing (its events still break the check off), with output channels
// whose files are never created and whose writes go nowhere.  Its own
// catcher ends the check on a break, SIGTERM or a fault of the memory;
// the check's driver catches the errors of each arc file.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "run/run.h"
#include "textio/textio.h"

namespace quelvane {

struct CheckRun {
  int status = 0;  // 0: no problem; 1: problems; else as a run's end
  CheckSummary summary;
  RunTally tally;  // records read, points that would be written
  bool interrupted = false;
  std::optional<EndReason> reason;    // when the console's end ended it
  std::optional<RuntimeError> error;  // memory exhausted
  uint16_t step = 0;                  // the last step begun
};

CheckRun runCheckProgram(ConsoleDevice& device, FileSystem& fileSystem,
                         CheckListener& listener, FaultReport* fault);

}  // namespace quelvane
