// The colour reduction and remapping operations on the model's frames and animations. They run
// the plane-level operations of reduce.h and palette_tools.h and give the resulting palettes to
// the frames (as current and previous palette, so no re-indexing follows).
#pragma once

#include "colour/palette_tools.h"
#include "colour/reduce.h"

#include <string>

namespace quillet {

class TAnimation;
class TFrame;

std::string ReduceBitmapToFrame(const RgbaImage& bitmap, TFrame& frame, int colours, bool useFramePalette,
                                TReductionOption option);
void MapBitmapNearest(const RgbaImage& bitmap, TFrame& frame);
// Reduction errors are returned; on error neither frame changed.
std::string BitmapToFrame(const RgbaImage& bitmap, TFrame& frame, TFrame* alphaFrame, bool useTargetPalette,
                          TReductionOption option, int colours);
void BitmapToFrame(const IndexedImage& bitmap, TFrame& frame);

// Frames first … last (1-based, exchanged when last < first; slots that do not exist are left out)
// of `frames`; the palette of frame `first` is searched for exact colours.
TColourResult BuildOptimizedPalette(const TAnimation& frames, int first, int last, int colours, bool merge,
                                    bool exact, TPaletteEntries& result);

// Error diffusion of the frame, read through the palette it carries now, onto `target`, which
// then becomes its palette and previous palette. Cancel or failure leaves the frame as it was.
TColourResult RemapDithered(TFrame& frame, const TPaletteEntries& target);

// Pixels per index of a frame, added to `counts`.
void CountFrameIndices(const TFrame& frame, TColourCounts& counts);

} // namespace quillet
