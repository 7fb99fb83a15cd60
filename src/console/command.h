// The program's command line: the options that answer the prompts ahead of
// time, and the line on standard error that tells a caller how a run that
// did not end normally ended.
#pragma once

namespace quelvane {

// Runs the program as `argv` asks, and gives the exit status.
int runCommand(int argc, char** argv);

}  // namespace quelvane
