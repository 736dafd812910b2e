// The Brush menu's commands as plain functions the shell calls: each runs one transformation and shows
// the failure the user must see ("Brush too large!" comes from the size check itself, the memory
// warning from here).
#pragma once

#include "drawing/brush.h"

#include <cstdint>

namespace quillet {

enum : int { kAxisX = 1, kAxisY = 2, kAxisXY = 3 };

// Halve: ignored when a halved dimension would be 1 (X and Y: when either would). Double: size checked.
bool HalveBrush(TZBrush& brush, int axis);
bool DoubleBrush(TZBrush& brush, int axis);

// The size Increase / Decrease Brush Size gives for a brush of width x height with the scaling step in
// percent.
TPoint SteppedBrushSize(int32_t width, int32_t height, int percent, bool increase);
// Shape brushes are made anew at the new size; image brushes are resampled (the caller first brings
// back the base slot) and a single-colour brush stays single-colour.
bool StepBrushSize(TZBrush& brush, int percent, bool increase);

bool RotateBrush(TZBrush& brush, bool antialias, double degrees);
// Rotate > 90 CCW (+90), 90 CW (-90) and 180 (both mirrors).
bool RotateBrush90(TZBrush& brush, bool clockwise);
void RotateBrush180(TZBrush& brush);
bool ResampleBrush(TZBrush& brush, int32_t width, int32_t height);
bool ShearBrush(TZBrush& brush, int direction, int32_t offset);
bool BendBrush(TZBrush& brush, int direction, int32_t pivot, int32_t amplitude);
bool OutlineBrush(TZBrush& brush, int colour, bool invert);
bool ShrinkBrush(TZBrush& brush);
// Brush > Remove Alpha: drops the alpha frames and says so.
void RemoveBrushAlpha(TZBrush& brush);
// Brush > AnimBrush playback commands.
void SetBrushPlayback(TZBrush& brush, int mode);

// True when a transformation of this size refused since the last call (the warning was shown).
bool TakeBrushSizeRefusal();

} // namespace quillet
