// The console and the program's start-up.
//
//   startup.h       runProgram: one conversion on a console device and a
//                   file system, and the one place that catches the end of
//                   the run: it shows the report of a run-time error or the
//                   break, closes every channel and gives the exit status
//   text_console.h  TextConsole: prompts and answers, the check that begins
//                   every step, the break, the wait for a key
//   error_record.h  the values that a reported error leaves in the user's
//                   settings
#pragma once

#include "console/error_record.h"
#include "console/startup.h"
#include "console/text_console.h"
