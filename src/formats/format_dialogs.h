// The questions a few format accessors ask the user while they read or write: the grid of an animation
// strip without a layout file, the rows of a strip being saved, and the AVI compressor options. The
// core asks through IFormatDialogs; the shell installs its dialogs, tests install scripted answers.
// Each question is a plain struct filled in (in: what the dialog shows and its presets; out: the
// choice), answered true for OK and false for Cancel. Without an installed implementation the answers
// are those of a user who takes the presets: no strip grid (the strip cannot be read), the preset
// rows, and the compressor options unchanged.
#pragma once

#include <cstdint>

namespace quillet {

struct TAviCompressorOptions;

// "AnimStrip Settings": a strip image without a layout file. Columns and rows 1 … 16384 each; OK
// only when the image's width and height are multiples of them (StripGridFits).
struct TStripSizeQuery {
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int columns = 1;
    int rows = 1;
};

// "AnimStrip Layout": the rows of a strip about to be saved. Rows 1 … 16384; OK only when they divide
// the number of frames (StripRowsFit).
struct TStripLayoutQuery {
    int frames = 1;
    int rows = 1;
};

class IFormatDialogs {
public:
    virtual ~IFormatDialogs() = default;
    virtual bool AskStripSize(TStripSizeQuery& query) = 0;
    virtual bool AskStripLayout(TStripLayoutQuery& query) = 0;
    // The compressor dialog over the options remembered between saves.
    virtual bool AskAviCompressor(TAviCompressorOptions& options) = 0;
};

// The installed dialogs (never null).
IFormatDialogs& FormatDialogs();

// Installs `dialogs` for the guard's lifetime and restores the previous ones after.
class ScopedFormatDialogs {
public:
    explicit ScopedFormatDialogs(IFormatDialogs& dialogs);
    ~ScopedFormatDialogs();
    ScopedFormatDialogs(const ScopedFormatDialogs&) = delete;
    ScopedFormatDialogs& operator=(const ScopedFormatDialogs&) = delete;

private:
    IFormatDialogs* previous_;
};

} // namespace quillet
