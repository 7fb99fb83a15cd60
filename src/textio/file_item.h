// Taking the next item's text from an input channel: where it begins and
// ends, and past which delimiter the channel moves on.
#pragma once

#include <string>
#include <string_view>

#include "textio/channel_state.h"

namespace quelvane {

// The next item of an input channel: its text, with the quotes in it, and
// whether a double quote went into it.
struct FileItem {
  std::string_view text;  // in the caller's work string
  bool quoted = false;
};

// Takes the next item from an input channel, past its delimiter.
FileItem readFileItem(ChannelState& state, bool numeric, std::string& work);

}  // namespace quelvane
