// libFuzzer target: one whole conversion of a fuzzed folder list and arc
// file in a temporary folder.
#include <cstddef>
#include <cstdint>

#include "conversion_check.h"
#include "finding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelvane::fuzz::stopOnFinding(quelvane::fuzz::checkConversion(
      {reinterpret_cast<const char*>(data), size}));
  return 0;
}
