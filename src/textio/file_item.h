// Taking the next item's text from an input channel: where it begins and
// ends, and past which delimiter the channel moves on.
//
// The usual item (blanks, a run of plain bytes, a comma, a colon or a line
// end, all within the buffered bytes) is taken where it lies by the quick
// reader; every other item is collected byte by byte by the general one,
// which gives the same text for the usual item too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "textio/channel_state.h"

namespace quelvane {

// The next item of an input channel: its text, with the quotes in it, and
// whether a double quote went into it.
struct FileItem {
  std::string_view text;  // in the channel's buffer or in `work`
  bool quoted = false;
};

// Takes the next item from an input channel, past its delimiter.
FileItem readFileItem(ChannelState& state, bool numeric, std::string& work);

// The quick reader: the usual item of `bytes` (the channel's buffered bytes
// from its position), or none with nothing consumed.
std::optional<std::string_view> bufferedItem(ChannelState& state,
                                             std::string_view bytes,
                                             bool numeric);

}  // namespace quelvane
