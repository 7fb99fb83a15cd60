// Text files and run-time errors: numbered file channels (lines, text and
// integers, patterned numbers), item input shared by files and typed
// answers, and the console seen from the conversion.
#pragma once

#include "textio/channels.h"
#include "textio/console_port.h"
#include "textio/item_input.h"
