// The list operations and pictures of the grid options dialog, on plain grid data.
#pragma once

#include "model/project_settings.h"

#include <cstdint>
#include <string>

namespace quillet {

class TBaseBitmap;

// Layers the dialog lets the user keep.
inline constexpr int kMaxGridLayersInDialog = 16;
// Largest brush the dialog takes as a grid pattern.
inline constexpr int64_t kMaxGridPatternPixels = 16384;

// "Pattern X=8; Y=4; #FF8000" or "Box 16x16; #A0A0A0" (colour red first).
std::string GridLayerLine(const TGridLayer& layer);
// Inserts a new layer in front of all others (C0C0C0, enabled, 1 x 1 box, both rules); false when the
// list is full. The new layer is index 0.
bool AddGridLayer(TDisplayGrids& grids);
// Removes layer `index` unless it is the last one left; false when nothing was removed.
bool DeleteGridLayer(TDisplayGrids& grids, int index);
// Exchanges layer `index` with its neighbour above (-1) or below (+1); returns the layer's new index.
int MoveGridLayer(TDisplayGrids& grids, int index, int direction);
// Takes an indexed picture as the layer's pattern (mode becomes pattern); false, nothing changed, for a
// picture above kMaxGridPatternPixels or without pixels.
bool SetGridPatternFrom(TGridLayer& layer, const uint8_t* pixels, int32_t width, int32_t height);
// The dialog's preview: a colour ramp with the enabled layers drawn over it at zoom 4.
void DrawGridPreview(TBaseBitmap& preview, const TDisplayGrids& grids);
// "Toggle Grid n": flips layer n (1-based, list order) when the project has that many; false otherwise.
bool ToggleGridLayer(TDisplayGrids& grids, int n);
// Copies every grid setting except the grids-enabled flag.
void CopyGridsKeepingEnabled(TDisplayGrids& target, const TDisplayGrids& source);

} // namespace quillet
