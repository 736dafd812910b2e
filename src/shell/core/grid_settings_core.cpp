/*
 * Turns the grid options dialog's edits into changes of a TDisplayGrids, whose layer array is live
 * only in its first `count` entries. Adding, deleting and moving layers shift entries inside that
 * array and adjust `count`, so the live layers stay packed from index 0. GridLayerLine and
 * DrawGridPreview only read the grids.
 */
#include "shell/core/grid_settings_core.h"

#include "base/texts.h"
#include "model/bitmap.h"
#include "shell/core/view_render.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>

namespace quillet {

std::string GridLayerLine(const TGridLayer& layer) {
    char colour[8];
    // The low byte goes out first, so a colour of 0x0080FF prints as FF8000; eight characters hold
    // six hex digits and the terminator.
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", layer.color & 0xFF, layer.color >> 8 & 0xFF,
                  layer.color >> 16 & 0xFF);
    std::string line;
    if (layer.mode == 1)
        line = Text("STRING_CONST.drawGrid.mode.pattern") + " X=" + std::to_string(layer.patternWidth) +
               "; Y=" + std::to_string(layer.patternHeight);
    else
        line = Text("STRING_CONST.drawGrid.mode.box") + " " + std::to_string(layer.boxWidth) + "x" +
               std::to_string(layer.boxHeight);
    return line + "; #" + colour;
}

bool AddGridLayer(TDisplayGrids& grids) {
    // Clamped first so the shift below never starts from an out-of-range count.
    grids.count = std::clamp(grids.count, 0, TDisplayGrids::kMaxLayers);
    if (grids.count >= kMaxGridLayersInDialog) return false;
    // Shifts the live layers up one slot, last first, to free index 0 for the new layer.
    std::move_backward(grids.layers.begin(), grids.layers.begin() + grids.count,
                       grids.layers.begin() + grids.count + 1);
    TGridLayer fresh;
    fresh.color = 0xC0C0C0;
    fresh.enabled = true;
    fresh.mode = 0;
    fresh.SetBox(1, 1);
    fresh.horizontalRule = fresh.verticalRule = true;
    grids.layers[0] = std::move(fresh);
    ++grids.count;
    return true;
}

bool DeleteGridLayer(TDisplayGrids& grids, int index) {
    if (grids.count < 2 || index < 0 || index >= grids.count) return false;
    // With count 3 and index 0, layers 1 and 2 move to slots 0 and 1, and the freed slot 2 is
    // reset to a default layer.
    std::move(grids.layers.begin() + index + 1, grids.layers.begin() + grids.count,
              grids.layers.begin() + index);
    grids.layers[size_t(grids.count - 1)] = TGridLayer{};
    --grids.count;
    return true;
}

int MoveGridLayer(TDisplayGrids& grids, int index, int direction) {
    const int other = index + (direction < 0 ? -1 : 1);
    // At either end the move is refused and the index comes back unchanged, as for index 0 with
    // direction -1.
    if (index < 0 || index >= grids.count || other < 0 || other >= grids.count) return index;
    std::swap(grids.layers[size_t(index)], grids.layers[size_t(other)]);
    return other;
}

bool SetGridPatternFrom(TGridLayer& layer, const uint8_t* pixels, int32_t width, int32_t height) {
    // Computed in 64 bits so a large width times height cannot overflow before the size check.
    const int64_t cells = int64_t(width) * height;
    if (!pixels || width < 1 || height < 1 || cells > kMaxGridPatternPixels) return false;
    if (!layer.SetPattern(width, height, std::span<const uint8_t>(pixels, size_t(cells)))) return false;
    // Pattern mode is set only after SetPattern accepted the pixels.
    layer.mode = 1;
    return true;
}

void DrawGridPreview(TBaseBitmap& preview, const TDisplayGrids& grids) {
    const int64_t w = preview.GetWidth(), h = preview.GetHeight();
    if (w <= 0 || h <= 0) return;
    for (int64_t y = 0; y < h; ++y) {
        uint32_t* row = preview.Row(int32_t(y));
        for (int64_t x = 0; x < w; ++x) {
            // An opaque ramp in 64-bit arithmetic: at x = y = 50 of a 100 x 100 preview, red and
            // green are 127 and blue is 63.
            const uint32_t red = uint32_t(x * 255 / w), green = uint32_t(y * 255 / h),
                           blue = uint32_t(x * y * 255 / (w * h));
            row[x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    TViewGeometry view;
    view.zoom = 4;
    // Rounded up so the frame, at zoom 4, covers the whole preview: a width of 101 gives 26 frame
    // pixels.
    view.frameWidth = int32_t((w + 3) / 4);
    view.frameHeight = int32_t((h + 3) / 4);
    const TRectangle area = MakeRect(0, 0, view.frameWidth, view.frameHeight);
    TDisplayGrids shown = grids;
    // Forced on in the copy so the layers show even when the project's grids are switched off.
    shown.enabled = true;
    DrawDisplayGrids(preview, view, area, MakeRect(0, 0, int32_t(w), int32_t(h)), shown, nullptr);
}

bool ToggleGridLayer(TDisplayGrids& grids, int n) {
    // n is 1-based, so n = 1 flips layers[0]; the bound takes the smaller of count and kMaxLayers.
    if (n < 1 || n > std::min(grids.count, TDisplayGrids::kMaxLayers)) return false;
    grids.layers[size_t(n - 1)].enabled = !grids.layers[size_t(n - 1)].enabled;
    return true;
}

void CopyGridsKeepingEnabled(TDisplayGrids& target, const TDisplayGrids& source) {
    // Read before the assignment, which overwrites it.
    const bool enabled = target.enabled;
    target = source;
    target.enabled = enabled;
}

} // namespace quillet
