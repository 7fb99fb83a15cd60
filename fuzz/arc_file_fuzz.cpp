// libFuzzer target: one arc file through convertLayer.
#include <cstddef>
#include <cstdint>

#include "arc_file_check.h"
#include "finding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelvane::fuzz::stopOnFinding(quelvane::fuzz::checkArcFile(
      {reinterpret_cast<const char*>(data), size}));
  return 0;
}
