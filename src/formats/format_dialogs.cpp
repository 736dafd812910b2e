/*
 * Holds one process-wide pointer to the dialogs in use, starting at built-in preset answers; each
 * ScopedFormatDialogs swaps it and restores the one it replaced, so guards must end in reverse
 * order.
 */
#include "formats/format_dialogs.h"

namespace quillet {

namespace {

// A user who takes every preset.
class TPresetAnswers final : public IFormatDialogs {
public:
    bool AskStripSize(TStripSizeQuery&) override { return false; }
    bool AskStripLayout(TStripLayoutQuery& query) override {
        // Answers OK with one row, whatever the query held.
        query.rows = 1;
        return true;
    }
    bool AskAviCompressor(TAviCompressorOptions&) override { return true; }
};

IFormatDialogs*& Installed() {
    static TPresetAnswers presets;
    static IFormatDialogs* installed = &presets;
    return installed;
}

} // namespace

IFormatDialogs& FormatDialogs() {
    return *Installed();
}

ScopedFormatDialogs::ScopedFormatDialogs(IFormatDialogs& dialogs) : previous_(Installed()) {
    Installed() = &dialogs;
}

ScopedFormatDialogs::~ScopedFormatDialogs() {
    Installed() = previous_;
}

} // namespace quillet
