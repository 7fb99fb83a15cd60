// The one question put to a message library, whatever system loaded it:
// the number's text in a buffer of kMessageBufferBytes with a guard behind
// it, so that a library that writes past its buffer gives no text.  It
// runs only in the fresh process that asks the library.
#pragma once

#include <optional>
#include <string>

#include "platform/message_library.h"

namespace quelvane {

// The raw text of the library's buffer, when `entry` says it gave one and
// left what lies past its buffer as it was.  `library` is the library's
// own handle, passed on to it.
std::optional<std::string> askGuarded(MessageEntry entry, void* library,
                                      unsigned number);

}  // namespace quelvane
