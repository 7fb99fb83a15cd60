// The program's command line: the options that answer the prompts ahead of
// time, and the line on standard error that tells a caller how a run that
// did not end normally ended.
#pragma once

namespace quelvane {

// The two programs of one tool: the console program, for terminals,
// consoles and scripts, and the window program, which has a text window of
// its own, takes a folder as its one argument (as -C), and shows its usage
// errors in a message box when standard error goes nowhere.
enum class Program { kConsole, kWindow };

// Runs the program as `argv` asks, and gives the exit status.
int runCommand(int argc, char** argv, Program program = Program::kConsole);

}  // namespace quelvane
