// The two ways a run ends early or on purpose, as exceptions.
//
// Every operation that cannot complete throws a RuntimeError: an error number
// (what went wrong) and a 16-bit location code (high byte the operation, low
// byte the check inside it).  Every other end of the run (the end prompt
// answered, a zone answer not in the table, a break, the console closed)
// throws RunEnd with the exit status it decides.  Exactly one place catches
// them: the start-up code, which shows the report, closes every channel and
// returns the status.
#pragma once

#include <cstdint>

namespace quelvane {

struct RuntimeError {
  uint16_t number;
  uint16_t location;
  // The operating system's own code when the number was mapped from one.
  int systemCode = 0;
};

enum class ExitStatus : int {
  kNormal = 0,        // the end prompt answered, or the console closed there
  kRuntimeError = 1,  // after a run-time error report
  kBadZone = 2,       // the zone answer is not in the zone table
  kInterrupted = 130  // a break, or the console closed before the end prompt
};

struct RunEnd {
  ExitStatus status;
};

// Error numbers raised in more than one module.
namespace error {
inline constexpr uint16_t kIllegalCall = 5;
inline constexpr uint16_t kOverflow = 6;
inline constexpr uint16_t kOutOfMemory = 7;
inline constexpr uint16_t kDivisionByZero = 11;
inline constexpr uint16_t kTypeMismatch = 13;
inline constexpr uint16_t kStringTooLong = 15;
inline constexpr uint16_t kInternal = 27;
inline constexpr uint16_t kBadChannelNumber = 50;
inline constexpr uint16_t kBadFileMode = 51;
inline constexpr uint16_t kChannelInUse = 52;
inline constexpr uint16_t kInputPastEnd = 54;
inline constexpr uint16_t kBadFileName = 55;
inline constexpr uint16_t kChannelNotOpen = 57;
inline constexpr uint16_t kBadNumericItem = 58;
inline constexpr uint16_t kFileNotFound = 63;
inline constexpr uint16_t kFileExists = 64;
inline constexpr uint16_t kTooManyFiles = 66;
inline constexpr uint16_t kDiskFull = 67;
inline constexpr uint16_t kBadDrive = 72;
inline constexpr uint16_t kAccessDenied = 75;
inline constexpr uint16_t kNoMemoryForWrite = 89;
inline constexpr uint16_t kInterrupted = 98;
}  // namespace error

[[noreturn]] inline void raiseError(uint16_t number, uint16_t location,
                                    int systemCode = 0) {
  throw RuntimeError{number, location, systemCode};
}

[[noreturn]] inline void endRun(ExitStatus status) { throw RunEnd{status}; }

}  // namespace quelvane
