// The platform: the only code of the program that calls the operating
// system.  What the rest of the program sees of it are the contracts below,
// which name no system, so that everything above compiles unchanged for
// each system and can be tested with fakes instead of a disk or a terminal.
//
//   file_system.h     FileSystem: open for input, create new, read at an
//                     offset, write, close, remove; opaque handles, the
//                     share mode asked for
//   console_device.h  ConsoleDevice: show text, poll events, read a typed
//                     line, wait for a key
//   process.h         the process: its arguments, standard streams and
//                     working folder; openProcessDevices makes the console,
//                     the file system and the settings it has
//   charset.h         code page 932 and the user's character set
//   command_line.h    the options
//   fault_handler.h   the report of a fault of the machine
//   key_codes.h       the one-byte key codes of the console's key buffer
//   settings.h        Settings: per-machine and per-user values, the error
//                     record
//   message_library.h lookUpMessageText: an error number's text from the
//                     message library
//   local_time.h      the local date and time
//   translation.h     translated: the command line's texts in the user's
//                     language, from the system's catalogue of them
//
// Under it, one folder per system holds the calls: posix/ (Linux) and
// win32/ (Windows), each with the folder's own header for its tests; only
// one of them is built, chosen by the system the build is for.  common/
// holds what both share and calls nothing:
//
//   common/ini_text.h       the text of a settings file
//   common/terminal_keys.h  the keys in the bytes a terminal sends
//   common/fault_record_arguments.h  the arguments of the process that
//                           writes a fault's record, both ends
//   common/message_lookup.cpp  the order in which the message library's
//                           folder settings are looked at
//   common/command_line.cpp  parseCommandLine, the options read the same
//                           way on every system
//   common/code_point_cells.cpp  cellsOfCodePoint, the columns of a
//                           character in a Unicode terminal or console
//   common/text_fills.h     the "{1}", "{2}", ... of a translated text
#pragma once

#include "platform/charset.h"
#include "platform/command_line.h"
#include "platform/common/fault_record_arguments.h"
#include "platform/common/terminal_keys.h"
#include "platform/console_device.h"
#include "platform/fault_handler.h"
#include "platform/file_system.h"
#include "platform/key_codes.h"
#include "platform/local_time.h"
#include "platform/message_library.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/translation.h"
