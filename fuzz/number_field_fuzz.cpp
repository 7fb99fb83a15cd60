// libFuzzer target: text to value to coordinate field.
#include <cstddef>
#include <cstdint>

#include "finding.h"
#include "number_field_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelvane::fuzz::stopOnFinding(quelvane::fuzz::checkNumberField(
      {reinterpret_cast<const char*>(data), size}));
  return 0;
}
