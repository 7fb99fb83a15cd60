// The console and the program's start-up: TextConsole (prompts, answers,
// step checks, break, key wait) over a ConsoleDevice, and runProgram, the
// one place that catches the end of a run and reports errors.
#pragma once

#include "console/startup.h"
#include "console/text_console.h"
