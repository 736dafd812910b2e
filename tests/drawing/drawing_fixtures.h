// Small fixtures for the brush and paint-mode tests: a grey palette where index i is the colour
// (i, i, i) so that mixed colours have exact, readable indices, frames from row strings, and a brush
// made from rows.
#pragma once

#include "drawing/brush.h"
#include "history/project_subject.h"
#include "model/palette.h"
#include "model/project.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet::testing {

TPaletteEntries GreyEntries();

// A frame of width x height filled with `value`, with the grey palette.
std::unique_ptr<TFrame> MakeFrame(int32_t width, int32_t height, uint8_t value);

// Row y of a frame as numbers separated by spaces.
std::string RowText(const TFrame& frame, int32_t y);
// All rows joined by '|'.
std::string FrameText(const TFrame& frame);

// Brush frames from rows of values (all rows equally long); alpha rows likewise (empty = no alpha).
void SetBrushPixels(TZBrush& brush, const std::vector<std::vector<uint8_t>>& rows,
                    const std::vector<std::vector<uint8_t>>& alphaRows = {}, uint8_t transparent = 0,
                    uint8_t kind = kBrushMultiColour, int frames = 1);

// The undo history's view of a real project.
using ProjectSubject = TProjectUndoSubject;

} // namespace quillet::testing
