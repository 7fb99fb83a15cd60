// quelvane's own message library: a line of Japanese for every error number
// that the program raises, saying what went wrong and what to do about it.
#include <cstring>

#include "message_table.h"
#include "quelvane_messages.h"

extern "C" __attribute__((visibility("default"))) int quelvaneMessageText(
    void*, unsigned number, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  for (unsigned i = 0; i < kMessageTextCount; ++i) {
    if (kMessageTexts[i].number != number) continue;
    const size_t length = std::strlen(kMessageTexts[i].text);
    if (length >= size) return 0;  // a cut text could end inside a character
    std::memcpy(buffer, kMessageTexts[i].text, length + 1);
    return 1;
  }
  return 0;
}
