// A fault of the machine itself (an invalid memory access, a bus error, an
// illegal instruction, an arithmetic trap, an unhandled exception), an
// abort of the program (a failed check of the C++ runtime or of the
// allocator) or a quit (the terminal's quit key or its signal, whose own
// action would leave a terminal raw): the terminal or console is given
// back, a line says so on standard error, the fault's values go into the
// error record, and the system's own handling of the fault takes over.
// Everything the handler writes is prepared before, so that it calls only
// what a handler of such a fault may.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvane {

struct FaultReport {
  std::string before;  // the line up to the step number, as shown
  std::string after;   // the rest of the line, with its line end
  const volatile uint16_t* step = nullptr;  // read when the fault comes
  // The record is written by a fresh process of this program, started
  // from the handler and waited for: nothing of the faulted process's
  // memory is trusted for it.  Its arguments are those of
  // platform/common/fault_record_arguments.h.
  bool writeRecord = false;
  // That process first shows the fault in a box of the system's (the
  // window program, in a run that may wait for the user), before it
  // writes the record.
  bool showBox = false;
};

// In the process that writes a fault's record: when the faulted process
// asked for it (FaultReport::showBox), shows `text` (the user's character
// set) in a system-modal box with the stop icon, titled `title`, and
// returns when it is closed.  Nothing on a system without such boxes.
void showFaultBoxIfAsked(std::string_view title, std::string_view text);

// Installs the handler (on a stack of its own where a stack overflow
// faults too); `report` must stay alive for the rest of the process.
void installFaultHandler(const FaultReport& report);

// For a thread that converts beside the run's own (a folder converted side
// by side): a fault on the calling thread reports `step`, the number that
// thread's steps record, instead of the report's; where the system runs
// the handler on a stack of its own (not on Windows), that thread gets one
// too.  Called again with none before the thread ends or `step` goes:
// faults there report the report's step again.
void watchThreadStep(const volatile uint16_t* step);

}  // namespace quelvane
