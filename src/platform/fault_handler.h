// A fault of the machine itself (an invalid memory access, a bus error, an
// illegal instruction, an arithmetic trap), an abort of the program (a
// failed check of the C++ runtime or of the allocator) or a quit (SIGQUIT,
// whose own action would leave a terminal raw): the terminal is given
// back, a line says so on standard error, the fault's values go into the
// error record, and the system's own handling of the fault takes over.
// Everything the handler writes is prepared before, so that it calls only
// what a signal handler may.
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
  // from the handler with fork and execve and waited for: nothing of the
  // faulted process's memory is trusted for it.  Its arguments are
  // kFaultRecordArgument, then the step, the fault's address in hex and
  // the signal's number, in decimal.
  bool writeRecord = false;
};

inline constexpr std::string_view kFaultRecordArgument = "--fault-record";

// Installs the handler, on a stack of its own (a stack overflow faults
// too); `report` must stay alive for the rest of the process.
void installFaultHandler(const FaultReport& report);

}  // namespace quelvane
