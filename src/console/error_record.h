// The error record: what a reported run-time error leaves in the user's
// settings, for whoever looks into a failed run afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "values/values.h"

namespace quelvane {

// The program's version, recorded as RTL.
std::string_view versionText();

// "%d/%02d/%02d %02d:%02d:%02d": year, month, day, hour, minute, second.
std::string recordTimeText(const LocalTime& time);

// The values of the record of `raised`, reported at `step` at `time`, in
// the order they are written: MODL (the module name), LINE (the step),
// CODE (the error number), FUNC and INFO (the high and the low byte of the
// location), TIME, MODE ("独立型"), RTL (the version) and, when the number
// was mapped from a failure of the system, APIERR (the system's own code).
std::vector<RecordValue> errorRecordValues(uint16_t step,
                                           const RuntimeError& raised,
                                           const LocalTime& time);

// The values of the record of a fault of the machine at `step`: XMODL (the
// module name), XLINE (the step), XMODE ("独立型"), XRTL (the version),
// XADDR (the fault's address, "0x" and hex digits, as given) and XCODE
// (the fault's code: a signal's number, or an exception code, whose 32 bits
// the record's 32-bit number holds as they are).
std::vector<RecordValue> faultRecordValues(uint16_t step,
                                           std::string_view address,
                                           uint32_t code);

}  // namespace quelvane
