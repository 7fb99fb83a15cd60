// Item input: filling targets, one item each, from an input channel.
//
// An item is a stretch of text delimited by commas, colons, line ends and,
// for numbers, blanks; a string item may be enclosed in double quotes,
// inside which those delimiters are ordinary bytes.  The channel reader
// finds where a file item ends; the scan (item_scan.h) decides what the
// item's text means.
#pragma once

#include <initializer_list>

#include "textio/item_scan.h"

namespace quelvane {

class FileChannels;

// Reads one item per target from an input channel, in order.
[[gnu::noinline]] void readItems(FileChannels& channels, int channel,
                                 std::initializer_list<ItemTarget> targets);

// readItems into two single targets, the point pair of an arc file.
void readSinglePair(FileChannels& channels, int channel, float& first,
                    float& second);

}  // namespace quelvane
