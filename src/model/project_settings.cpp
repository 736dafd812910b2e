/*
 * Provides setters that clamp light-table and grid values to their allowed ranges, the default set
 * of display grids, and reading and writing of display grids as keys of one section in a property
 * store. Mode 1 grids carry a cell pattern, stored as one hex string per row; mode 0 grids carry
 * box sizes and rule flags. WriteDisplayGrids numbers layer keys 0 to count-1, and
 * ReadDisplayGrids reads them back, skipping indexes without a mode key, so a gap in the stored
 * numbering closes up.
 */
#include "model/project_settings.h"

#include <algorithm>
#include <cmath>

namespace quillet {

void TLightTableLayer::SetName(const std::string& text) {
    // Longer names are cut to kMaxNameLength, counted in bytes.
    name = text.substr(0, kMaxNameLength);
}

void TLightTableLayer::SetOpacity(int64_t percent) {
    // Out-of-range values are clamped: 0 becomes 1, 250 becomes 100.
    opacity = int32_t(std::clamp<int64_t>(percent, 1, 100));
}

void TLightTableSettings::SetLayerCount(int64_t count) {
    // Clamped to at least one layer and at most kMaxLayers.
    layerCount = int(std::clamp<int64_t>(count, 1, kMaxLayers));
}

bool TGridLayer::SetPattern(int64_t width, int64_t height, std::span<const uint8_t> cells) {
    // Each side is checked on its own before the product, so the 64-bit multiply cannot overflow;
    // on refusal the previous pattern stays.
    if (width < 1 || height < 1 || width > kMaxPatternCells || height > kMaxPatternCells ||
        width * height > kMaxPatternCells)
        return false;
    patternCells.assign(size_t(width * height), 0);
    // Fewer cells than the pattern leave the rest zero, extra cells are ignored, and an empty span
    // gives all zeros.
    std::copy_n(cells.begin(), std::min(cells.size(), patternCells.size()), patternCells.begin());
    patternWidth = int32_t(width);
    patternHeight = int32_t(height);
    return true;
}

void TGridLayer::SetBox(int64_t width, int64_t height) {
    // Each side is clamped to 1..32768.
    boxWidth = int32_t(std::clamp<int64_t>(width, 1, 32768));
    boxHeight = int32_t(std::clamp<int64_t>(height, 1, 32768));
}

namespace {

// An isometric diamond pattern: the diamond touching the cell's edge midpoints is 0, the four corner
// pieces 1 (top left), 2 (top right), 3 (bottom left) and 4 (bottom right); the grid drawing draws a
// border between cells of different values, which gives the diamond outlines.
std::vector<uint8_t> DiamondPattern(int32_t width, int32_t height) {
    std::vector<uint8_t> cells(size_t(width) * size_t(height));
    const double halfW = width / 2.0, halfH = height / 2.0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Example for 4x2: cell (0,0) has dx -0.75 and dy -0.5, so |dx|+|dy| = 1.25 > 1 and it
            // gets 1; cell (1,0) has dx -0.25, sum 0.75, and gets 0.
            const double dx = (x + 0.5 - halfW) / halfW, dy = (y + 0.5 - halfH) / halfH;
            uint8_t value = 0;
            // dy < 0 picks the top pieces (1) over the bottom ones (3), and dx ≥ 0 adds 1 for the
            // right side.
            if (std::abs(dx) + std::abs(dy) > 1.0) value = uint8_t((dy < 0 ? 1 : 3) + (dx < 0 ? 0 : 1));
            cells[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    }
    return cells;
}

// Example: n 3 and key "mode" give "drawgrid.layer-3.mode".
std::string LayerKey(int n, const char* key) {
    return "drawgrid.layer-" + std::to_string(n) + "." + key;
}

// Two upper-case hex digits per byte, high nibble first: 0xA5 becomes "A5".
std::string HexRow(const uint8_t* bytes, int32_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes up to count bytes; a bad or missing pair leaves its cell 0.
void ReadHexRow(const std::string& text, uint8_t* bytes, int32_t count) {
    // A trailing single digit is ignored, and cells beyond the text keep the value they already
    // had.
    for (int32_t i = 0; i < count && size_t(i) * 2 + 1 < text.size(); ++i) {
        const int high = HexDigit(text[size_t(i) * 2]), low = HexDigit(text[size_t(i) * 2 + 1]);
        bytes[i] = high < 0 || low < 0 ? 0 : uint8_t(high << 4 | low);
    }
}

} // namespace

void TDisplayGrids::SetDefaults() {
    layers = {};
    // Layers 0 and 1 get diamond patterns of 64x32 and 32x16, layers 2 to 8 square boxes from 64
    // down to 8, and layer 9 a grey 1x1 box; other fields keep their TGridLayer defaults.
    for (int i = 0; i < 2; ++i) {
        TGridLayer& grid = layers[size_t(i)];
        const int32_t w = i == 0 ? 64 : 32, h = i == 0 ? 32 : 16;
        grid.mode = 1;
        grid.SetPattern(w, h, DiamondPattern(w, h));
    }
    const int32_t boxes[] = {64, 48, 32, 24, 16, 12, 8};
    for (int i = 0; i < 7; ++i)
        layers[size_t(i) + 2].SetBox(boxes[i], boxes[i]);
    layers[9].color = 0x808080;
    layers[9].SetBox(1, 1);
    count = 10;
    enabled = false;
    patternRepeatEnabled = true;
    patternRepeatColor = 0x808080;
}

void ReadDisplayGrids(TPropertyContainerFacade& store, const std::string& section, TDisplayGrids& grids) {
    // Each read falls back to the current field, so missing keys keep the values already in grids.
    grids.enabled = store.ReadBool(section, "drawgrid.enabled", grids.enabled);
    grids.patternRepeatEnabled =
        store.ReadBool(section, "patternrepeatgrid.enabled", grids.patternRepeatEnabled);
    grids.patternRepeatColor =
        uint32_t(store.ReadInteger(section, "patternrepeatgridcolor", grids.patternRepeatColor) & 0xFFFFFF);
    // A writer never uses an index beyond the layers there are room for, whatever the stored count says.
    const int64_t stored = std::min<int64_t>(store.ReadInteger(section, "drawgrid.gridCount", 0),
                                             TDisplayGrids::kMaxLayers);
    // With no stored layers, the layers and count of grids are left as they were.
    if (stored <= 0) return;
    std::array<TGridLayer, TDisplayGrids::kMaxLayers> layers{};
    int count = 0;
    for (int64_t n = 0; n < stored && count < TDisplayGrids::kMaxLayers; ++n) {
        const int i = int(n);
        // An index without a mode key is skipped, so later layers move down to close the gap.
        if (!store.ValueExists(section, LayerKey(i, "mode"))) continue;
        TGridLayer grid;
        // Any stored mode other than 1 is read as 0.
        grid.mode = store.ReadInteger(section, LayerKey(i, "mode"), 0) == 1 ? 1 : 0;
        grid.enabled = store.ReadBool(section, LayerKey(i, "enabled"), false);
        grid.color = uint32_t(store.ReadInteger(section, LayerKey(i, "color"), 0x808080) & 0xFFFFFF);
        grid.SetBox(store.ReadInteger(section, LayerKey(i, "boxWidth"), 1),
                    store.ReadInteger(section, LayerKey(i, "boxHeight"), 1));
        grid.horizontalRule = store.ReadBool(section, LayerKey(i, "horizontalRule"), true);
        grid.verticalRule = store.ReadBool(section, LayerKey(i, "verticalRule"), true);
        const int64_t pw = store.ReadInteger(section, LayerKey(i, "patternWidth"), 1);
        const int64_t ph = store.ReadInteger(section, LayerKey(i, "patternHeight"), 1);
        // A mode 1 grid whose pattern size is invalid is dropped; a mode 0 grid falls back to a
        // 1x1 pattern.
        if (!grid.SetPattern(pw, ph, {})) {
            if (grid.mode == 1) continue; // a pattern larger than a grid holds
            grid.SetPattern(1, 1, {});
        }
        for (int32_t row = 0; row < grid.patternHeight; ++row) {
            // A missing row reads as "00", so its first cell is 0 and the rest stay 0 from
            // SetPattern.
            const std::string text =
                store.ReadString(section, LayerKey(i, ("pattern-" + std::to_string(row)).c_str()), "00");
            ReadHexRow(text, grid.patternCells.data() + size_t(row) * size_t(grid.patternWidth),
                       grid.patternWidth);
        }
        layers[size_t(count++)] = std::move(grid);
    }
    // All layers are replaced, those past count with default layers.
    grids.layers = std::move(layers);
    grids.count = count;
}

void WriteDisplayGrids(TPropertyContainerFacade& store, const std::string& section,
                       const TDisplayGrids& grids) {
    store.WriteBool(section, "drawgrid.enabled", grids.enabled);
    store.WriteBool(section, "patternrepeatgrid.enabled", grids.patternRepeatEnabled);
    store.WriteInteger(section, "patternrepeatgridcolor", grids.patternRepeatColor);
    // A count outside 0..kMaxLayers is clamped before the layers are indexed.
    const int count = std::clamp(grids.count, 0, TDisplayGrids::kMaxLayers);
    store.WriteInteger(section, "drawgrid.gridCount", count);
    for (int i = 0; i < count; ++i) {
        const TGridLayer& grid = grids.layers[size_t(i)];
        store.WriteInteger(section, LayerKey(i, "mode"), grid.mode);
        store.WriteBool(section, LayerKey(i, "enabled"), grid.enabled);
        store.WriteInteger(section, LayerKey(i, "color"), grid.color);
        // Mode 0 writes box and rule values and no pattern; mode 1 writes only pattern size and
        // rows, so on reading the absent fields take the reader's defaults.
        if (grid.mode == 0) {
            store.WriteInteger(section, LayerKey(i, "boxWidth"), grid.boxWidth);
            store.WriteInteger(section, LayerKey(i, "boxHeight"), grid.boxHeight);
            store.WriteBool(section, LayerKey(i, "horizontalRule"), grid.horizontalRule);
            store.WriteBool(section, LayerKey(i, "verticalRule"), grid.verticalRule);
            continue;
        }
        store.WriteInteger(section, LayerKey(i, "patternWidth"), grid.patternWidth);
        store.WriteInteger(section, LayerKey(i, "patternHeight"), grid.patternHeight);
        for (int32_t row = 0; row < grid.patternHeight; ++row)
            store.WriteString(section, LayerKey(i, ("pattern-" + std::to_string(row)).c_str()),
                              HexRow(grid.patternCells.data() + size_t(row) * size_t(grid.patternWidth),
                                     grid.patternWidth));
    }
}

} // namespace quillet
