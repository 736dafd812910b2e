/*
 * Separates batch invocations from the normal start and turns parsed batch arguments into a
 * process exit code, printing parse errors to standard error.
 */
#include "shell/core/batch.h"

#include "shell/core/batch_pipeline.h"

#include <cstdio>
#include <cstring>

namespace quillet {

// Scans every argument after the program name, so the batch flag may stand anywhere on the command
// line.
bool IsBatchInvocation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-b") == 0 || std::strcmp(argv[i], "--batch") == 0) return true;
    return false;
}

int RunBatch(const std::vector<std::string>& args) {
    TBatchCommand command;
    const std::string error = ParseBatchArguments(args, command);
    if (!error.empty()) {
        std::fprintf(stderr, "quillet: %s\n", error.c_str());
        // Exit code 2 marks arguments that could not be parsed, before any file is touched.
        return 2;
    }
    return RunBatchCommand(command, stdout, stderr);
}

} // namespace quillet
