// libFuzzer target: the console's answer scan.
#include <cstddef>
#include <cstdint>

#include "answer_scan_check.h"
#include "finding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view carries its own length, so input bytes may include zeros and need no terminator.
  quelvane::fuzz::stopOnFinding(quelvane::fuzz::checkAnswerScan(
      {reinterpret_cast<const char*>(data), size}));
  return 0;
}
