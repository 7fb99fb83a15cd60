// The quick reader of a point pair: the two single-precision items of the
// usual point line, taken where they lie in the channel's buffered bytes.
#pragma once

#include "textio/channel_state.h"

namespace quelvane {

// Reads the two items as the general item reader would read them into two
// single targets, when both are plain decimal numbers, each ended within
// the buffered bytes by a comma, a colon, a line end, or blanks and the
// next item; the channel then moves past them.  Every other pair gives
// false with nothing consumed, and is the general reader's.
bool readPlainPair(ChannelState& state, float& first, float& second);

// The reader that readPlainPair tries next: the usual point line read in
// one pass from its first 32 bytes, when at least 40 are buffered.  Each
// item: leading blanks, one to four digits, a point (at byte 4 or later)
// and up to three digits, then a comma, colon, CR (with its LF) or blanks.
// What it does not take gives false with nothing consumed.
bool readWidePair(ChannelState& state, float& first, float& second);

// The reader that readPlainPair tries first: the usual line of all, both
// items right-aligned in eight columns, read without a scan when at least
// 19 bytes are buffered.  Each item's eight bytes: blanks, one to four
// digits, a point and up to three digits; the first item is ended by a
// comma or followed at once by the second one's blanks, the second by a
// CR (with its LF) or a comma.  What it does not take gives false with
// nothing consumed.  readColumnPairByWords is the same without vector
// operations (the build for a machine without them uses it).
bool readColumnPair(ChannelState& state, float& first, float& second);
bool readColumnPairByWords(ChannelState& state, float& first, float& second);

}  // namespace quelvane
