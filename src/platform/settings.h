// The settings of the program: per machine (written by whoever installs
// it) and per user.  What the program reads there is a named text of a
// section, the folder of the message library for one; what it writes is
// the error record of a reported error, into the per-user store.  Where the
// settings live is the system's business (files, a registry); the store of
// the process is made by openProcessSettings() (platform/process.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvane {

// One value of the error record: a text in code page 932 or a 32-bit
// number, each stored as the system's store holds such a value.
struct RecordValue {
  std::string name;
  std::variant<std::string, int32_t> value;
};

class Settings {
 public:
  virtual ~Settings() = default;
  // The text of `name` in `section`, as stored; none when no store holds
  // it or the store cannot be read.  A per-machine store counts only when
  // no one but the system's administrator and the user can have written
  // it.
  virtual std::optional<std::string> machineText(std::string_view section,
                                                 std::string_view name) = 0;
  // The same of the per-user store, and only when that store is the
  // user's own, found as writeErrorRecord() would find it.
  virtual std::optional<std::string> userText(std::string_view section,
                                              std::string_view name) = 0;
  // Writes `values` into the error record, the section "ErrorRecord" of the
  // per-user store: values of the same names are replaced, every other
  // value and section is kept, and the store is never left half written.
  // Two records written at once, by this process and another, both arrive;
  // a record that would wait for another longer than about a second, or
  // past a signal that ends the run, is passed over.  A store that cannot
  // be read or written, or that is not the user's own, is passed over
  // without a word.
  virtual void writeErrorRecord(const std::vector<RecordValue>& values) = 0;
};

inline constexpr std::string_view kErrorRecordSection = "ErrorRecord";

}  // namespace quelvane
