// libFuzzer target: the terminal key decoder, the key buffer and the line
// editor.
#include <cstddef>
#include <cstdint>

#include "console_keys_check.h"
#include "finding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelvane::fuzz::stopOnFinding(quelvane::fuzz::checkConsoleKeys(
      {reinterpret_cast<const char*>(data), size}));
  return 0;
}
