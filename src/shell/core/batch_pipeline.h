// The headless batch mode: a pipeline of steps over the same loading, colour and saving code the
// editor uses, with no window. Inputs are read into one project (several files become frames in
// the order given); the steps then run in the order of the command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quillet {

enum class TBatchStepKind { Frames, Colors, Palette, SaveAs, SaveFrames, Info };

struct TBatchStep {
    TBatchStepKind kind = TBatchStepKind::Info;
    std::string argument;    // file, prefix or the raw "A-B" text
    int first = 0, last = 0; // --frames
    int colours = 0;         // --colors
};

struct TBatchCommand {
    std::vector<std::string> inputs;
    std::vector<TBatchStep> steps;
    bool dither = false;
    std::string formatKey; // --format: the format of every save
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name ("-b"/"--batch" are skipped). Returns an error text
// (empty = success).
std::string ParseBatchArguments(const std::vector<std::string>& args, TBatchCommand& command);

// The usage text printed by --help.
std::string BatchUsage();

// Runs a parsed command: results (--info) go to `out`, errors and progress to `err`. Returns the
// process exit code: 0 success, 1 a file or processing error, 2 a usage error.
int RunBatchCommand(const TBatchCommand& command, std::FILE* out, std::FILE* err);

// The image accessor key for a file extension ("png", "BMP", "jpeg"...), empty when none writes it.
// Keys whose own name is the extension win over other formats with that extension.
std::string ImageKeyForExtension(const std::string& extension);

} // namespace quillet
