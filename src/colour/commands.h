// The Colors menu's commands on a project: each records exactly one undo step (a group when it
// changes several frames) through the project's TUndo and then changes the model. The shell opens
// the dialogs, fills the parameter structs and calls these; messages and questions go through the
// services.
//
// Commands that change pixels record every frame before touching it, so a command stopped with
// Escape (the progress cancel) still leaves one undo step holding the frames done so far, and a frame
// it was working on when it stopped is left exactly as it was.
#pragma once

#include "colour/reduce.h"
#include "model/palette.h"

#include <cstdint>
#include <string>

namespace quillet {

class TProject;
class TUndo;

// Remap Colors / Resample Colors: the pixels of each frame follow its last palette change (previous
// palette → current palette), nearest colour for Remap, error diffusion for Resample. Current frame
// (both layers when alpha is on) or every frame of the current layer. Refused in tile-map projects.
TColourResult RemapColorsCurrentFrame(TProject& project, TUndo& undo, bool dither);
TColourResult RemapColorsAllFrames(TProject& project, TUndo& undo, bool dither);

// Reduce Colors...
struct TReduceColorsParams {
    int first = 1;
    bool useLast = false; // otherwise the range is the first frame only
    int last = 1;
    int colours = 128; // 2..256; the optimised palette has colours - 1 entries followed by black
    bool dither = true;
};
// The error text of parameters the dialog would not accept (empty when valid).
std::string CheckReduceColors(const TProject& project, const TReduceColorsParams& params);
TColourResult ReduceColors(TProject& project, TUndo& undo, const TReduceColorsParams& params);

// Single Palette...
struct TSinglePaletteParams {
    int first = 1;
    int last = 1;
    bool useCurrentPalette = true; // otherwise an optimised palette of the range
    bool reduce = false;           // with the optimised palette: `colours` entries instead of 256
    int colours = 128;             // 2..255
    bool dither = true;
};
std::string CheckSinglePalette(const TProject& project, const TSinglePaletteParams& params);
// On the current layer. When the layer's frames end up sharing one palette the global palette
// option is switched on and the hint box says so.
TColourResult SinglePalette(TProject& project, TUndo& undo, const TSinglePaletteParams& params);

// Import Colors from Brush. The brush is passed as plain data: its colour picture and, when it has
// one, its alpha picture (pixels row by row, with its palette).
struct TBrushColours {
    const uint8_t* pixels = nullptr;
    int64_t pixelCount = 0;
    TPaletteEntries palette{};
};
struct TImportColorsOutcome {
    int imported = 0;
    int used = 0;
    bool remapBrush = false; // the user answered Yes: the caller runs Remap Colors > Brush
};
TImportColorsOutcome ImportColorsFromBrush(TProject& project, TUndo& undo, const TBrushColours& colour,
                                           const TBrushColours* alpha);

// Count Colors used: shows and returns the number of used indices of the current frame.
int CountColorsUsed(TProject& project);
// Remove unused Colors (colour layer). Returns the entries turned black; -1 when refused.
int RemoveUnusedColorsCommand(TProject& project, TUndo& undo);
// Remove duplicate Colors (current layer). Pixels stay.
void RemoveDuplicateColorsCommand(TProject& project, TUndo& undo);
// Compact Colors (current layer). Keeps what every pixel shows. False when refused or cancelled.
bool CompactColorsCommand(TProject& project, TUndo& undo);
// Swap FG<>BG Color > Image/Animation, within the selection mask when there is one: the current
// frame of a one-frame project, else every frame of the playback range.
bool SwapColorsCommand(TProject& project, TUndo& undo, uint8_t foreground, uint8_t background);
// Remove zero Alpha Pixels: asks first; `drawingBackground` is used when the project has no
// background colour of its own. False when refused, declined or without alpha.
bool RemoveZeroAlphaPixels(TProject& project, TUndo& undo, uint8_t drawingBackground);

// Modify Channel Bit Depth...: keeps copies of the current frame's palettes while the dialog is open,
// so proofs can be taken back.
class TChannelBitsEditor {
public:
    explicit TChannelBitsEditor(TProject& project);
    // The settings the dialog starts from.
    const TChannelDepths& Initial() const { return initial_; }
    // Puts the copies back, then shows `depths` on the current frame's palettes (not recorded).
    void Proof(const TChannelDepths& depths);
    // Cancel or closing: the copies go back.
    void Restore();
    // OK: the copies go back; when anything differs from the start (bit depths or the stretch flag),
    // every frame's palettes (spare frame included) are quantised in one undo step and the project
    // keeps the new settings. Returns whether anything was applied.
    bool Apply(TUndo& undo, const TChannelDepths& depths);

private:
    TProject& project_;
    TChannelDepths initial_;
    int frame_;
    TPaletteEntries colour_[2]{};
    TPaletteEntries alpha_[2]{};
    bool hasAlpha_ = false;
};

} // namespace quillet
