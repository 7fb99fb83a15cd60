// The POSIX layer: the only code of the program that calls the operating
// system.  What the rest of the program sees of it are the seams below, so
// that everything above can be tested with fakes instead of a disk or a
// terminal.
//
//   file_system.h     FileSystem: open for input, create new, read at an
//                     offset, write, close, remove; makePosixFileSystem
//   console_device.h  ConsoleDevice: show text, poll events, read a typed
//                     line, wait for a key; makeScriptedConsole
//   charset.h         code page 932 and the user's character set
//   command_line.h    the options, the working folder, standard error
//   fault_handler.h   the report of a fault of the machine
//   key_codes.h       the one-byte key codes of the console's key buffer
//   terminal_keys.h   the keys in the bytes a terminal sends
//   settings.h        Settings: per-machine and per-user values, the error
//                     record; makeFileSettings
//   message_library.h lookUpMessageText: an error number's text from the
//                     message library
//   local_time.h      the local date and time
//   translation.h     translated: the command line's texts in the user's
//                     language, from the gettext catalogue
#pragma once

#include "platform/charset.h"
#include "platform/command_line.h"
#include "platform/console_device.h"
#include "platform/fault_handler.h"
#include "platform/file_system.h"
#include "platform/key_codes.h"
#include "platform/local_time.h"
#include "platform/message_library.h"
#include "platform/settings.h"
#include "platform/terminal_keys.h"
#include "platform/translation.h"
