/*
 * Recognises batch mode from the raw command line and carries out its only job, printing the
 * product name and version, through the standard streams.
 */
#include "shell/batch.h"

#include "base/version.h"

#include <cstdio>
#include <cstring>

namespace quillet {

// The flag counts at any position after the program name, so it may follow file names.
bool IsBatchInvocation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-b") == 0 || std::strcmp(argv[i], "--batch") == 0) return true;
    return false;
}

// Exits with 0 after version or help and with 2 otherwise. Arguments are checked in order, so an
// unknown argument before a help flag returns 2 first.
int RunBatch(const std::vector<std::string>& args) {
    bool wantVersion = false;
    for (const auto& a : args) {
        if (a == "-b" || a == "--batch") continue;
        if (a == "--version") {
            wantVersion = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            std::printf("Usage: quillet [files...]\n       quillet -b|--batch --version\n");
            return 0;
        }
        std::fprintf(stderr, "quillet: unknown batch argument: %s\n", a.c_str());
        return 2;
    }
    // The version is printed only after every argument has passed the check.
    if (wantVersion) {
        std::printf("%s %s\n", kProductName, kVersion);
        return 0;
    }
    std::fprintf(stderr, "quillet: nothing to do in batch mode\n");
    return 2;
}

} // namespace quillet
