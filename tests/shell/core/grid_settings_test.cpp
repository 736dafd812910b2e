/*
 * Tests the grid-layer helpers that work on a TDisplayGrids, a count plus a layers array: the
 * one-line text of a layer, adding, deleting, moving and toggling layers, brush patterns as grids,
 * the preview picture and copying grids between views. The helpers change the grids passed to them
 * in place; Add, Delete, Toggle and SetGridPatternFrom answer false when they refuse.
 */
#include "shell/core/grid_settings_core.h"

#include "model/bitmap.h"
#include "shell/core/view_render.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

// Layer i gets colour i + 1, so Colours reads the layer order back as 1, 2, 3 and so on.
TDisplayGrids Numbered(int count) {
    TDisplayGrids grids;
    grids.count = count;
    for (int i = 0; i < count; ++i) {
        grids.layers[size_t(i)] = TGridLayer{};
        grids.layers[size_t(i)].color = uint32_t(i + 1);
    }
    return grids;
}

std::vector<uint32_t> Colours(const TDisplayGrids& grids) {
    std::vector<uint32_t> colours;
    for (int i = 0; i < grids.count; ++i)
        colours.push_back(grids.layers[size_t(i)].color);
    return colours;
}

TEST(GridLayerLines, BoxAndPatternWithRedFirstColour) {
    TGridLayer box;
    box.color = 0x0080FF; // colour reference: red FF, green 80, blue 00
    box.SetBox(16, 8);
    // The line gives the box size and the colour as #RRGGBB, red first.
    EXPECT_EQ(GridLayerLine(box), "Box 16x8; #FF8000");
    TGridLayer pattern;
    pattern.color = 0xC0C0C0;
    // 32 cells make an 8 x 4 pattern.
    const std::vector<uint8_t> cells(32, 1);
    ASSERT_TRUE(SetGridPatternFrom(pattern, cells.data(), 8, 4));
    EXPECT_EQ(GridLayerLine(pattern), "Pattern X=8; Y=4; #C0C0C0");
}

TEST(GridLayerList, AddDeleteAndMove) {
    TDisplayGrids grids = Numbered(3);
    // A new layer goes in front with colour 0xC0C0C0, and the old ones move down one place.
    ASSERT_TRUE(AddGridLayer(grids));
    EXPECT_EQ(Colours(grids), (std::vector<uint32_t>{0xC0C0C0, 1, 2, 3}));
    const TGridLayer& fresh = grids.layers[0];
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.mode, 0);
    EXPECT_EQ(fresh.boxWidth, 1);
    EXPECT_TRUE(fresh.horizontalRule && fresh.verticalRule);

    // Returns the layer's new index: moving index 1 up puts it at 0.
    EXPECT_EQ(MoveGridLayer(grids, 1, -1), 0);
    EXPECT_EQ(Colours(grids), (std::vector<uint32_t>{1, 0xC0C0C0, 2, 3}));
    EXPECT_EQ(MoveGridLayer(grids, 0, -1), 0); // nothing above the first
    EXPECT_EQ(MoveGridLayer(grids, 3, 1), 3);  // nothing below the last
    ASSERT_TRUE(DeleteGridLayer(grids, 1));
    EXPECT_EQ(Colours(grids), (std::vector<uint32_t>{1, 2, 3}));
    // After the delete there are 3 layers, so index 3 is out of range.
    EXPECT_FALSE(DeleteGridLayer(grids, 3));

    TDisplayGrids one = Numbered(1);
    EXPECT_FALSE(DeleteGridLayer(one, 0)); // the last layer stays
    // 16 layers is the limit, and a refused add leaves the count as it was.
    TDisplayGrids full = Numbered(16);
    EXPECT_FALSE(AddGridLayer(full));
    EXPECT_EQ(full.count, 16);
}

TEST(GridLayerList, BrushPatternsUpToTheLimit) {
    TGridLayer layer;
    const std::vector<uint8_t> big(129 * 128, 3);
    // 129 wide is one past the limit; the refusal leaves the layer in box mode with no pattern.
    EXPECT_FALSE(SetGridPatternFrom(layer, big.data(), 129, 128));
    EXPECT_EQ(layer.mode, 0);
    EXPECT_EQ(layer.patternWidth, 0);
    // 128 x 128 is accepted and switches the layer to pattern mode with every cell copied.
    EXPECT_TRUE(SetGridPatternFrom(layer, big.data(), 128, 128));
    EXPECT_EQ(layer.mode, 1);
    EXPECT_EQ(layer.patternCells.size(), size_t(128 * 128));
}

// Only layer 1 is drawn: its 8 x 8 box at zoom 4 puts lines every 32 pixels, and the colour
// reference 0x0000FF is shown as red.
TEST(GridPreview, RampWithEnabledLayersAtZoomFour) {
    TDisplayGrids grids = Numbered(2);
    grids.layers[0].enabled = false;
    grids.layers[0].SetBox(4, 4);
    grids.layers[1].enabled = true;
    grids.layers[1].color = 0x0000FF;
    grids.layers[1].SetBox(8, 8);
    TBaseBitmap preview;
    ASSERT_TRUE(preview.SetSize(256, 256));
    DrawGridPreview(preview, grids);
    // Away from the lines the preview shows a ramp: red grows with x, green with y and blue with x
    // times y.
    auto ramp = [](int64_t x, int64_t y) {
        return 0xFF000000u | uint32_t(x * 255 / 256) << 16 | uint32_t(y * 255 / 256) << 8 |
               uint32_t(x * y * 255 / 65536);
    };
    // Row 100 lies on no horizontal line, so only columns 0, 32 and 224 are red there.
    for (int x : {0, 32, 224})
        EXPECT_EQ(preview.GetPixel(x, 100), 0xFFFF0000u) << x;
    for (int x : {1, 16, 31, 33, 255})
        EXPECT_EQ(preview.GetPixel(x, 101), ramp(x, 101)) << x;
    // Row 64 is two boxes down, on a horizontal line.
    EXPECT_EQ(preview.GetPixel(100, 64), 0xFFFF0000u);
}

TEST(GridLayerList, ToggleByNumber) {
    TDisplayGrids grids = Numbered(3);
    // Layers are numbered from 1 here: number 3 is the third layer, and each toggle flips its
    // enabled flag.
    EXPECT_TRUE(ToggleGridLayer(grids, 3));
    EXPECT_TRUE(grids.layers[2].enabled);
    EXPECT_TRUE(ToggleGridLayer(grids, 3));
    EXPECT_FALSE(grids.layers[2].enabled);
    for (int n : {0, 4, 8, -1})
        EXPECT_FALSE(ToggleGridLayer(grids, n)) << n;
}

TEST(GridBroadcast, KeepsTheTargetsEnabledFlag) {
    TDisplayGrids source = Numbered(4);
    source.enabled = true;
    TDisplayGrids target = Numbered(2);
    target.enabled = false;
    // The layers and their count come from the source, while the target keeps its own enabled
    // flag.
    CopyGridsKeepingEnabled(target, source);
    EXPECT_EQ(Colours(target), Colours(source));
    EXPECT_FALSE(target.enabled);
}

} // namespace
} // namespace quillet
