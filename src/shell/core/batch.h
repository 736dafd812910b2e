// Headless batch mode: runs without a display when -b/--batch is on the command line.
#pragma once

#include <string>
#include <vector>

namespace quillet {

// True when the arguments ask for the batch mode.
bool IsBatchInvocation(int argc, char** argv);

// Runs the batch mode with the arguments after the program name; returns the process exit code.
int RunBatch(const std::vector<std::string>& args);

} // namespace quillet
