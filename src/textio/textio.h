// Text files and the console seen from the run: numbered file channels
// (lines, texts and integers, patterned numbers), item input shared by files
// and typed answers, the run's fixed channel numbers and what the run needs
// of the console.
//
//   channels.h         FileChannels: open, close, atEnd, readLine, writes
//   channel_numbers.h  the four channels of a run
//   item_input.h       readItems: numeric and string items from a channel
//   item_scan.h        scanItem: one item's text and its value
//   console_port.h     ConsolePort: steps, printing, prompts, the run's end
//   error_point.h      errorPoint: the file and line a run-time error names
#pragma once

#include "textio/channel_numbers.h"
#include "textio/channels.h"
#include "textio/console_port.h"
#include "textio/error_point.h"
#include "textio/item_input.h"
#include "textio/item_scan.h"
