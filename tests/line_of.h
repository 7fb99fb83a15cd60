// The next line of an input channel, as a value, for the channel tests.
#pragma once

#include <string>

#include "textio/textio.h"

namespace quelvane::testing {

inline std::string lineOf(FileChannels& channels, int channel) {
  std::string line;
  channels.readLine(channel, line);
  return line;
}

}  // namespace quelvane::testing
