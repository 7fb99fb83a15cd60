// RuntimeError: how every operation that cannot complete ends the run.
//
// An error number says what went wrong, a 16-bit location code which check
// of which operation found it (high byte the operation, low byte the check).
// The error is thrown as a C++ exception; exactly one place catches it, the
// program's start-up, which shows the report, closes every channel and ends
// the run.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvane {

// What was being done with a file when an error concerning it was raised.
enum class FileAction : uint8_t {
  kNone,
  kOpeningToRead,  // opening an existing file for reading
  kCreating,       // creating a new file for writing
  kReading,        // reading a file that is open
  kWriting,        // writing a file that is open
};

struct RuntimeError {
  uint16_t number;
  uint16_t location;
  // The operating system's own code when the number was mapped from one.
  int systemCode = 0;
  // The file it concerns (code page 932), when it was raised by the
  // opening, a read or a write of a file: as the run named it, or, once
  // the file is open, as it was found on the disk.
  std::string file;
  FileAction action = FileAction::kNone;
  // The line of `file` at which its reading stood, when that was worked
  // out where the error arose (a folder converted on another thread, whose
  // channels are gone when the error is reported); 0: not worked out.
  uint32_t line = 0;
};

[[noreturn, gnu::cold, gnu::noinline]] inline void raiseError(
    uint16_t number, uint16_t location, int systemCode = 0) {
  throw RuntimeError{number, location, systemCode, {}};
}

// The same, for a failure that concerns the file `file`, met while doing
// `action` with it.
[[noreturn, gnu::cold, gnu::noinline]] inline void raiseFileError(
    uint16_t number, uint16_t location, std::string_view file,
    FileAction action, int systemCode = 0) {
  throw RuntimeError{number, location, systemCode, std::string(file), action};
}

// Runs `work` with a failure of the standard library to allocate (no
// memory, or a size past its limit) raised as run-time error 7, so that
// the catcher of the run's errors reports it as it reports every other.
template <typename Work>
void raisingMemoryFailures(Work&& work);

// The error numbers that the program raises, with what they mean.
namespace error {
// An argument outside its range, an invalid floating-point operation, a
// pattern without a numeric field, a bad drive prefix.
inline constexpr uint16_t kIllegalCall = 5;
// A number too large for its kind, a loop counter passing 32,767.
inline constexpr uint16_t kOverflow = 6;
inline constexpr uint16_t kOutOfMemory = 7;
inline constexpr uint16_t kDivisionByZero = 11;
// A number given to a text field of a pattern.
inline constexpr uint16_t kTypeMismatch = 13;
// A join past 2^31 - 1 bytes, a line or an item past 32,767.
inline constexpr uint16_t kStringTooLong = 15;
// A failure of the system that no other number names.
inline constexpr uint16_t kSystemFailure = 27;
inline constexpr uint16_t kBadChannelNumber = 50;
// An operation that the channel's open mode does not allow.
inline constexpr uint16_t kBadFileMode = 51;
inline constexpr uint16_t kChannelInUse = 52;
// No data left where a line or an item is read, or the system failed to
// read.
inline constexpr uint16_t kReadFailure = 54;
// Too long, empty, with "?" or "*", or refused by the system.
inline constexpr uint16_t kBadFileName = 55;
inline constexpr uint16_t kChannelNotOpen = 57;
inline constexpr uint16_t kBadNumericItem = 58;
inline constexpr uint16_t kFileNotFound = 63;
inline constexpr uint16_t kFileExists = 64;
inline constexpr uint16_t kTooManyFiles = 66;
// The disk is full, or the system failed to write.
inline constexpr uint16_t kDiskFull = 67;
inline constexpr uint16_t kBadDrive = 72;
inline constexpr uint16_t kWriteProtected = 73;
inline constexpr uint16_t kAccessDenied = 75;
// The user broke the run off.
inline constexpr uint16_t kInterrupted = 98;
}  // namespace error

// Whether the error is a file that was not there (or a folder on its way)
// when it was to be opened for reading.
inline bool isMissingInput(const RuntimeError& raised) {
  return raised.number == error::kFileNotFound &&
         raised.action == FileAction::kOpeningToRead;
}

template <typename Work>
void raisingMemoryFailures(Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    raiseError(error::kOutOfMemory, 0);
  } catch (const std::length_error&) {
    raiseError(error::kOutOfMemory, 0);
  }
}

}  // namespace quelvane
