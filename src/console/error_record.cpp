/*
 * Builds the named texts and 32-bit numbers that describe a run-time error or a machine fault;
 * nothing is stored here, the lists go back to the caller.
 */
#include "console/error_record.h"

#include <cstdio>

#include "console/text_console.h"

#ifndef QUELVANE_VERSION
#error "QUELVANE_VERSION names the program's version"
#endif

namespace quelvane {

namespace {
// "独立型": the program runs on its own, not inside a host.
constexpr std::string_view kStandaloneMode = "\x93\xc6\x97\xa7\x8c\x5e";
}  // namespace

std::string_view versionText() { return QUELVANE_VERSION; }

std::string recordTimeText(const LocalTime& time) {
  // Six numbers of at most 11 characters, five separators and the closing zero come to 72 bytes,
  // so no value is cut off.
  char text[96];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute, time.second);
  return text;
}

std::vector<RecordValue> errorRecordValues(uint16_t step,
                                           const RuntimeError& raised,
                                           const LocalTime& time) {
  // The location packs two bytes: 0x2008 gives FUNC 32 and INFO 8.
  std::vector<RecordValue> values = {
      {"MODL", std::string(kModuleName)},
      {"LINE", int32_t{step}},
      {"CODE", int32_t{raised.number}},
      {"FUNC", int32_t{raised.location >> 8}},
      {"INFO", int32_t{raised.location & 0xff}},
      {"TIME", recordTimeText(time)},
      {"MODE", std::string(kStandaloneMode)},
      {"RTL", std::string(versionText())},
  };
  // Zero stands for no system code, and the record then ends at RTL with eight values.
  if (raised.systemCode != 0)
    values.push_back({"APIERR", int32_t{raised.systemCode}});
  return values;
}

std::vector<RecordValue> faultRecordValues(uint16_t step,
                                           std::string_view address,
                                           uint32_t code) {
  // The cast keeps the bits, so a code from 0x80000000 up is recorded as negative: 0xC0000005
  // becomes -1073741819.
  return {
      {"XMODL", std::string(kModuleName)},
      {"XLINE", int32_t{step}},
      {"XMODE", std::string(kStandaloneMode)},
      {"XRTL", std::string(versionText())},
      {"XADDR", std::string(address)},
      {"XCODE", static_cast<int32_t>(code)},
  };
}

}  // namespace quelvane
