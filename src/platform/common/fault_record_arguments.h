// The arguments of the process that writes the record of a fault of the
// machine: the fault handler writes them in the faulting process and starts
// this program again with them; the new process reads them back and writes
// the record, trusting nothing of the faulted process's memory.
//
// The arguments after the program's name: kFaultRecordArgument, the step
// in decimal, the fault's address as "0x" and lowercase hex digits, and the
// fault's code in decimal (a signal's number, or an exception code of 32
// bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

inline constexpr std::string_view kFaultRecordArgument = "--fault-record";

struct FaultRecordArguments {
  uint16_t step = 0;
  uint64_t address = 0;
  uint32_t code = 0;
  bool operator==(const FaultRecordArguments&) const = default;
};

// 24 bytes hold a 64-bit number in decimal (20 digits) or in hex with its
// "0x" (18), and the NUL that ends it.
inline constexpr size_t kNumberTextBytes = 24;
using NumberText = char[kNumberTextBytes];

// `value` in decimal, or in hex with "0x", ended by a NUL; gives the count
// of characters.  It calls nothing (no library, no lock, no memory), so
// that a fault handler may use it.
size_t writeNumberText(uint64_t value, bool hex, NumberText& text);

// The texts of the three values, as the handler passes them.
struct FaultRecordArgumentTexts {
  NumberText step;
  NumberText address;
  NumberText code;
};
void writeFaultRecordArguments(const FaultRecordArguments& values,
                               FaultRecordArgumentTexts& texts);

// Whether the process was started to write a fault's record: its second
// argument is kFaultRecordArgument and there are the three values after it.
bool isFaultRecordProcess(const std::vector<std::string>& arguments);

// The values of the arguments of such a process; none when they are not
// what writeFaultRecordArguments() writes (a step above 65535, a code above
// 32 bits, an address without "0x" or with more than 16 digits, a sign, a
// blank, anything else).
std::optional<FaultRecordArguments> readFaultRecordArguments(
    const std::vector<std::string>& arguments);

// The address as the record holds it, "0x" and lowercase hex digits.
std::string faultAddressText(uint64_t address);

}  // namespace quelvane
