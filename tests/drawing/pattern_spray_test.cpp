/*
 * Tests pattern repetition, spraying and airbrushing, and shape filling through the brush. The
 * pattern tests check cell size and origin arithmetic under each shift mode, then the copying of a
 * drawn region into every cell, committed as one undo step and limited by a mask. The spray tests
 * check burst stamp counts and positions, burst spacing along a path, the falloff of the weight
 * table, and airbrush clipping to the frame and the mask. The brush tests build a BrushScene, call
 * Retarget after any direct edit to its frame, and call BeginStroke before painting through
 * TBrushShapePainter.
 */
#include "drawing/brush.h"
#include "drawing/fill.h"
#include "drawing/paint_mode.h"
#include "drawing/pattern.h"
#include "drawing/recording_painter.h"
#include "drawing/shapes_brush.h"
#include "drawing/spray.h"
#include "history/test_project.h"
#include "history/undo.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/palette.h"
#include "model/project_settings.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using testing::RecordingPainter;

// ---- pattern drawing

TEST(PatternCells, SizeStaysAtLeastOnePixel) {
    TPatternDrawProcessor pattern;
    // Repeats are set while the processor is still off, so CellSize must ignore them until
    // SetEnabled.
    pattern.repeatX = pattern.repeatY = 2;
    EXPECT_EQ(pattern.CellSize(64, 48), (TPoint{64, 48})) << "off: the frame";
    TPatternRepeat record;
    // Enabling on a 64 x 48 frame with 2 x 2 repeats gives 32 x 24 cells, and the record receives
    // the same settings.
    pattern.SetEnabled(true, 64, 48, &record);
    EXPECT_EQ(pattern.CellSize(64, 48), (TPoint{32, 24}));
    EXPECT_TRUE(record.active);
    EXPECT_EQ(record.cellWidth, 32);
    pattern.repeatX = pattern.repeatY = 20;
    // Both 3 / 20 and 1 / 20 fall below one pixel, and the expectation holds each axis at 1.
    EXPECT_EQ(pattern.CellSize(3, 1), (TPoint{1, 1})) << "frames smaller than the repeats";
    EXPECT_EQ(pattern.CellOrigin(2, 0).x, 0) << "zero-sized cells would divide by zero";
}

// Cells are 10 x 10; mode 0 is unshifted, mode 1 shifts columns down, mode 2 shifts rows right.
// For example, point (25, 13) lies in column 2, whose cells start 6 rows down, so its cell begins
// at y 6. Point (25, 2) lies above that start and falls in the cell at y -4. The negative case
// expects -10, not 0, so origins round towards minus infinity.
TEST(PatternCells, OriginsFollowTheShift) {
    struct Case {
        const char* name;
        int32_t mode, shift, relation;
        TPoint point, origin;
    } cases[] = {
        {"no shift", 0, 1, 0, {25, 13}, {20, 10}},
        {"no shift, negative", 0, 1, 0, {-1, -1}, {-10, -10}},
        {"columns down by 3 per column", 1, 3, 0, {25, 13}, {20, 6}},
        {"columns, the next cell down", 1, 3, 0, {25, 16}, {20, 16}},
        {"columns, above the shifted start", 1, 3, 0, {25, 2}, {20, -4}},
        {"columns by half a cell", 1, 1, 2, {15, 4}, {10, -5}},
        {"rows right by 4 per row", 2, 4, 0, {3, 12}, {-6, 10}},
        {"rows by a quarter", 2, 1, 4, {30, 25}, {25, 20}},
    };
    // Each case uses a fresh processor so that no shift setting carries over from the case before.
    for (const auto& c : cases) {
        TPatternDrawProcessor pattern;
        pattern.cellWidth = pattern.cellHeight = 10;
        pattern.shiftMode = c.mode;
        pattern.shift = c.shift;
        pattern.relation = c.relation;
        EXPECT_EQ(pattern.CellOrigin(c.point.x, c.point.y), c.origin) << c.name;
    }
}

TEST(PatternReplication, ADotRepeatsInEveryCellAsOneUndoStep) {
    testing::FakeServices services;
    testing::TestProject project(64, 64, 1);
    TFrame& frame = project.Colour(1);
    frame.Fill(0);
    project.SaveToWork(1);
    TUndo undo(&project);
    // The baseline count lets the test check that Commit adds exactly one step.
    const int steps = undo.Count();

    TPatternDrawProcessor pattern;
    pattern.repeatX = pattern.repeatY = 2;
    pattern.SetEnabled(true, 64, 64);
    // The dot is drawn straight into the frame; Commit then copies rectangle (1, 1, 1, 1) into the
    // other cells, which are 64 / 2 = 32 pixels apart.
    frame.SetPixel(1, 1, 9);
    ASSERT_TRUE(pattern.Commit(undo, 1, MakeRect(1, 1, 1, 1)));
    int set = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            set += frame.GetPixel(x, y) == 9;
    // Four pixels: the original and one copy in each of the other three cells of the 2 x 2 grid.
    EXPECT_EQ(set, 4);
    for (TPoint p : {TPoint{33, 1}, TPoint{1, 33}, TPoint{33, 33}})
        EXPECT_EQ(frame.GetPixel(p.x, p.y), 9);
    EXPECT_EQ(undo.Count(), steps + 1);
    // A single Undo clears the hand-drawn original as well as the three copies, so the step covers
    // the whole change.
    ASSERT_TRUE(undo.Undo().ok);
    for (TPoint p : {TPoint{1, 1}, TPoint{33, 1}, TPoint{1, 33}, TPoint{33, 33}})
        EXPECT_EQ(frame.GetPixel(p.x, p.y), 0);
}

TEST(PatternReplication, ShiftedCellsAndTheMaskDecideWhereCopiesLand) {
    testing::FakeServices services;
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(40, 20));
    frame.Fill(0);
    TPatternDrawProcessor pattern;
    pattern.cellWidth = pattern.cellHeight = 10;
    pattern.shiftMode = TPatternDrawProcessor::kShiftHorizontal;
    pattern.shift = 4;
    // A 2 x 1 stroke crossing from column 0 into column 1 of the cells.
    frame.SetPixel(9, 2, 5);
    frame.SetPixel(10, 2, 6);
    ASSERT_TRUE(pattern.Replicate(frame, nullptr, nullptr, MakeRect(9, 2, 2, 1)));
    // Column 1 is shifted down by 4, so pixel (10, 2) lies 8 rows into its cell (origin y = -6);
    // columns 2 and 3 start their cells at rows 8 and 2 (shifts 8 and 12 mod 10).
    EXPECT_EQ(frame.GetPixel(9, 12), 5);
    // Column 2 cells start at rows -2 and 8, so 8 rows in gives rows 6 and 16; column 3 cells
    // start at rows -8 and 2, giving rows 0 and 10.
    for (TPoint p : {TPoint{20, 6}, TPoint{20, 16}, TPoint{30, 0}, TPoint{30, 10}})
        EXPECT_EQ(frame.GetPixel(p.x, p.y), 6) << p.x << "," << p.y;
    // Row 2 in column 3 is the top of a cell, not 8 rows into one, so it receives no copy.
    EXPECT_EQ(frame.GetPixel(30, 2), 0);

    TFrame masked;
    ASSERT_TRUE(masked.SetSize(20, 10));
    masked.Fill(0);
    masked.SetPixel(0, 0, 7);
    masked.SetPixel(1, 0, 7);
    TBooleanMap mask;
    ASSERT_TRUE(mask.SetSize(20, 10));
    // Only (0, 0) is set. The copy of (0, 0) still reaches (10, 0), whose own bit is clear, so the
    // mask is judged at the source pixels.
    mask.SetBit(0, 0);
    TPatternDrawProcessor plain;
    plain.cellWidth = plain.cellHeight = 10;
    ASSERT_TRUE(plain.Replicate(masked, nullptr, &mask, MakeRect(0, 0, 2, 1)));
    EXPECT_EQ(masked.GetPixel(10, 0), 7);
    EXPECT_EQ(masked.GetPixel(11, 0), 0) << "the mask bit was clear";
}

// ---- spray

TEST(SprayBurst, RepetitionsAndStampPositions) {
    testing::FakeServices services;
    // Each case gives the expected stamp count. For example, 60 percent pressure at radius 10
    // gives 3 + 1 repetitions of 11 stamps, which is 44.
    struct Case {
        const char* name;
        int radius, pressure;
        bool flat;
        size_t stamps;
    } cases[] = {
        {"pressure 0: one repetition of radius + 1 stamps", 16, 0, false, 17},
        {"pressure 0, flat: one stamp", 16, 0, true, 1},
        {"radius 0: one stamp at the point", 0, 60, false, 1},
        {"radius 0, flat", 0, 100, true, 1},
        {"full pressure, flat: radius + 1 repetitions", 8, 100, true, 9},
        {"60 percent of 10: 3 + 1 repetitions of 11", 10, 60, false, 44},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        // A 5 x 4 brush makes stamp positions top-left corners: the centre (50, 60) becomes (50 -
        // 2, 60 - 2) = (48, 58).
        painter.brushWidth = 5;
        painter.brushHeight = 4;
        TSpraySettings settings;
        settings.radius = c.radius;
        settings.pressure = c.pressure;
        settings.flat = c.flat;
        SprayBurst(painter, 50, 60, settings);
        ASSERT_EQ(painter.stamps.size(), c.stamps) << c.name;
        // Flat bursts with a nonzero radius do not start at the centre, so only the other cases
        // check the first stamp.
        if (!c.flat || c.radius == 0) {
            EXPECT_EQ(painter.stamps[0], (TPoint{48, 58})) << c.name << ": centred on the point";
        }
        for (const TPoint& p : painter.stamps) {
            // Adding 2 turns each corner back into a brush centre. Every centre must lie within
            // the radius (at least 1), plus half a pixel for rounding.
            EXPECT_LE(std::hypot(p.x + 2 - 50.0, p.y + 2 - 60.0), std::max(c.radius, 1) + 0.5) << c.name;
        }
    }
}

TEST(SprayPath, BurstsAtTheStartAndEveryStepAlongTheWay) {
    std::vector<TPoint> bursts;
    SprayPath(0, 0, 10, 5, 4, [&](TPoint p) { bursts.push_back(p); });
    // The step is 4 along x, with y following at half the rate. The burst at (12, 6) would pass
    // the end at (10, 5), so the end gets no burst of its own.
    EXPECT_EQ(bursts, (std::vector<TPoint>{{0, 0}, {4, 2}, {8, 4}}));
    bursts.clear();
    SprayPath(3, 3, 3, 3, 60, [&](TPoint p) { bursts.push_back(p); });
    EXPECT_EQ(bursts, (std::vector<TPoint>{{3, 3}})) << "a pointer held still still sprays";
}

TEST(SprayTable, WeightFallsFromTheCentre) {
    TSprayTable table;
    table.Build(16);
    EXPECT_EQ(table.At(0, 0), 65535);
    // At (0, 15) the weight matches 65535 x 0.001 raised to 15² / 16², the squared distance over
    // the squared radius, truncated to 16 bits.
    EXPECT_EQ(table.At(0, 15), uint16_t(65535.0 * std::pow(0.001, 225.0 / 256.0)));
    EXPECT_GT(table.At(3, 4), table.At(4, 4));
    // Rebuilding with radius 0 replaces the earlier table rather than keeping radius 16.
    table.Build(0);
    EXPECT_EQ(table.Radius(), 0);
}

TEST(Airbrush, MovesPixelsTowardsTheColourWithinFrameAndMask) {
    testing::FakeServices services;
    TPalette palette;
    // Index i maps to grey level i, so moving a pixel towards colour 255 raises its index.
    TPaletteEntries grey{};
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    palette.SetEntries(grey);
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(10, 10));
    frame.Fill(0);
    TBooleanMap mask, stroke;
    ASSERT_TRUE(mask.SetSize(10, 10));
    ASSERT_TRUE(stroke.SetSize(10, 10));
    mask.SetAll();
    mask.ClearBit(1, 0);
    TPaintTarget target;
    target.frame = &frame;
    target.palette = &palette;
    target.mask = &mask;
    target.strokeMap = &stroke;
    TSprayTable table;
    table.Build(4);

    // Zero pressure and a zero-radius table each return an empty rectangle, meaning nothing was
    // touched.
    EXPECT_TRUE(IsEmptyRect(Airbrush(target, table, 0, 0, 255, 0, true))) << "pressure 0";
    TSprayTable none;
    none.Build(0);
    EXPECT_TRUE(IsEmptyRect(Airbrush(target, none, 0, 0, 255, 100, true))) << "radius 0";

    const TRectangle touched = Airbrush(target, table, 0, 0, 255, 100, true);
    // A radius of 4 around (0, 0) reaches from -4 to 4; cutting that to the frame leaves columns
    // and rows 0 to 3.
    EXPECT_EQ(touched, MakeRect(0, 0, 4, 4)) << "cut to the frame";
    EXPECT_EQ(frame.GetPixel(0, 0), 255);
    EXPECT_EQ(frame.GetPixel(1, 0), 0) << "outside the mask";
    // Weight falls with distance, so (2, 0) moves further towards 255 than (3, 0).
    EXPECT_GT(frame.GetPixel(2, 0), frame.GetPixel(3, 0));
    // The stroke map records the pixels the airbrush changed and leaves masked ones clear.
    EXPECT_TRUE(stroke.GetBit(2, 0));
    EXPECT_FALSE(stroke.GetBit(1, 0));
}

// ---- shapes through the brush

struct BrushScene {
    // The palette, the frame being painted, the frame's clean copy, the stroke map and the brush
    // all live together, because the brush target holds pointers into this struct.
    TPalette palette;
    TFrame frame;
    TFrame clean;
    TBooleanMap stroke;
    TZBrush brush;
    // The frame starts filled with index 100 under a grey palette. The brush is 1 x 1 with
    // foreground 200 and background 7.
    explicit BrushScene(int32_t w, int32_t h) {
        TPaletteEntries grey{};
        for (int i = 0; i < 256; ++i)
            grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        palette.SetEntries(grey);
        frame.SetSize(w, h);
        frame.SetPalette(grey, true, false);
        frame.Fill(100);
        stroke.SetSize(w, h);
        brush.SetPalette(&palette);
        TDrawingColours colours;
        colours.foreground = 200;
        colours.background = 7;
        brush.SetDrawingColours(colours);
        brush.MakeRectangleBrush(1, 1);
        brush.SetColors(200, 0, false);
        Retarget();
    }
    // Copies the frame into clean and points the brush target at all four buffers. It must run
    // again after any direct edit to the frame, or clean no longer matches it.
    void Retarget() {
        clean.CopyFrom(frame);
        TPaintTarget target;
        target.frame = &frame;
        target.clean = &clean;
        target.strokeMap = &stroke;
        target.palette = &palette;
        brush.SetTarget(target);
        brush.SetClipRect(0, 0, frame.Width(), frame.Height());
    }
};

TEST(BrushShapes, FillInAOncePerStrokeModeChangesTheWholeRegion) {
    testing::FakeServices services;
    BrushScene scene(12, 6);
    // Index 3 differs from the surrounding 100, so the flood region from (0, 0) stops short of
    // (11, 5).
    scene.frame.SetPixel(11, 5, 3); // one pixel outside the region
    scene.Retarget();
    scene.brush.BeginStroke(kModeBrightness, false);
    // brighter is the palette's mapping of 100; the test asserts it differs from 100 so that a
    // change can be seen.
    const int brighter = scene.palette.MapColor(100);
    ASSERT_NE(brighter, 100);
    TBrushShapePainter painter(scene.brush, kModeBrightness, false, false);
    TFloodFillRequest request;
    request.frame = &scene.frame;
    request.point = {0, 0};
    ASSERT_TRUE(FloodFill(painter, request));
    int changed = 0;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x)
            changed += scene.frame.GetPixel(x, y) == brighter;
    // The region holds 12 x 6 = 72 pixels minus the one excluded pixel.
    EXPECT_EQ(changed, 71);
    EXPECT_EQ(scene.frame.GetPixel(11, 5), 3);
    // Once per stroke: filling again in the same stroke changes nothing more.
    request.point = {0, 0};
    // The second fill runs in the same stroke, without BeginStroke. Pixel (0, 0), already at
    // brighter, must stay there rather than be mapped again.
    scene.frame.Fill(brighter);
    scene.frame.SetPixel(11, 5, 3);
    ASSERT_TRUE(FloodFill(painter, request));
    EXPECT_EQ(scene.frame.GetPixel(0, 0), brighter);
}

TEST(BrushShapes, SpansPaintTheColourOrTheBackgroundThroughTheMask) {
    testing::FakeServices services;
    struct Case {
        const char* name;
        int mode;
        bool right;
        int expected;
    } cases[] = {
        {"paint", kModePaint, false, 200},
        {"right button paints the background", kModePaint, true, 7},
        {"single colour", kModeSingleColor, false, 200},
        {"smear lays nothing down", kModeSmear, false, 100},
    };
    // Each case builds a fresh scene so that no paint from an earlier case remains.
    for (const auto& c : cases) {
        BrushScene scene(8, 3);
        TBooleanMap mask;
        ASSERT_TRUE(mask.SetSize(8, 3));
        mask.SetAll();
        mask.ClearBit(4, 1);
        scene.Retarget();
        // The target is copied out, given the mask, and set back, keeping the clean and stroke
        // pointers that Retarget set.
        TPaintTarget target = scene.brush.Target();
        target.mask = &mask;
        scene.brush.SetTarget(target);
        scene.brush.BeginStroke(c.mode, c.right);
        TBrushShapePainter painter(scene.brush, c.mode, c.right, false);
        // This fills row 1 from x 2 to x 6. The masked pixel (4, 1) and the pixels outside the box
        // must keep 100.
        FillBox(painter, 2, 1, 6, 1, kShapeFillSingleColor);
        EXPECT_EQ(scene.frame.GetPixel(2, 1), c.expected) << c.name;
        EXPECT_EQ(scene.frame.GetPixel(6, 1), c.expected) << c.name;
        EXPECT_EQ(scene.frame.GetPixel(4, 1), 100) << c.name << ": masked";
        EXPECT_EQ(scene.frame.GetPixel(1, 1), 100) << c.name;
        EXPECT_EQ(scene.frame.GetPixel(2, 0), 100) << c.name;
    }
}

TEST(BrushShapes, BrushStylesTileAndStretchTheBrushImage) {
    testing::FakeServices services;
    BrushScene scene(8, 4);
    // A 2 x 2 multi-colour brush: 1 2 / 3 transparent.
    ASSERT_TRUE(scene.brush.SetBrushSize(2, 2, 1));
    scene.brush.SetTransparentColor(0);
    TFrame& image = *scene.brush.GetFrame();
    image.SetPixel(0, 0, 1);
    image.SetPixel(1, 0, 2);
    image.SetPixel(0, 1, 3);
    image.SetPixel(1, 1, 0);
    scene.Retarget();
    TBrushShapePainter painter(scene.brush, kModePaint, false, false);
    // Tiling reads brush pixel (x mod 2, y mod 2). Pixel (4, 1) takes brush (0, 1), which is 3;
    // pixel (5, 1) takes brush (1, 1), which is transparent.
    painter.TileSpan(1, 0, 7);
    EXPECT_EQ(scene.frame.GetPixel(4, 1), 3);
    EXPECT_EQ(scene.frame.GetPixel(5, 1), 100) << "transparent brush pixel";
    // Wrapping stretches the 2 x 2 image over the 8 x 2 rectangle. Row 3 maps to brush row 1; x 0
    // to 3 map to brush column 0 (value 3), and x 4 to 7 map to the transparent column.
    painter.WrapSpan(3, 0, 7, MakeRect(0, 2, 8, 2));
    EXPECT_EQ(scene.frame.GetPixel(0, 3), 3);
    EXPECT_EQ(scene.frame.GetPixel(3, 3), 3);
    EXPECT_EQ(scene.frame.GetPixel(4, 3), 100);

    // Brush Pattern for boxes: stamps from the box's corner, cut row by row.
    BrushScene boxes(8, 4);
    ASSERT_TRUE(boxes.brush.SetBrushSize(2, 2, 1));
    boxes.brush.SetTransparentColor(0);
    // The image is filled with 9 and the transparent colour is 0, so every brush pixel paints.
    boxes.brush.GetFrame()->Fill(9);
    boxes.Retarget();
    boxes.brush.BeginStroke(kModePaint, false);
    TBrushShapePainter stamper(boxes.brush, kModePaint, false, false);
    // The box covers x 1 to 5 and y 1 to 2, which is 10 pixels. The stamp at x 5 would also reach
    // x 6 but is cut at the box edge.
    FillBox(stamper, 1, 1, 5, 2, kShapeFillBrushPattern);
    int painted = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            painted += boxes.frame.GetPixel(x, y) == 9;
    EXPECT_EQ(painted, 10);
    EXPECT_EQ(boxes.frame.GetPixel(6, 1), 100) << "cut at the box";
}

} // namespace
} // namespace quillet
