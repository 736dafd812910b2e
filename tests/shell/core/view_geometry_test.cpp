/*
 * Tests the zoom slider mapping and the layout of `TViewGeometry`. `ZoomFromPosition` and
 * `PositionFromZoom` convert between slider positions and zoom factors, with or without reductions
 * below 1:1, and `ZoomLabel` formats a factor. The geometry is filled with frame and box sizes,
 * then `Layout` places the image, decides the scroll bars and sets the visible size. After that,
 * zooming, scrolling, pointer mapping, fitting and auto-scroll all work on that layout state, so
 * it must be laid out first.
 */
#include "shell/core/view_geometry.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Sets the frame and paint-box sizes and whether reductions are allowed, then lays out with no
// centre. Every field a test reads afterwards comes from that layout.
TViewGeometry View(int32_t frameW, int32_t frameH, int32_t boxW, int32_t boxH, bool below = true) {
    TViewGeometry g;
    g.frameWidth = frameW;
    g.frameHeight = frameH;
    g.boxWidth = boxW;
    g.boxHeight = boxH;
    g.allowBelowOne = below;
    g.Layout(std::nullopt, false);
    return g;
}

// Position 49 is 1:1 and each step above it adds one to the factor: 50 gives 2x, 52 gives 4x and
// 98 gives 50x. Below 49 the factors are reductions, labelled as percentages, while factors of 1
// and above are labelled "Nx".
TEST(ZoomScale, PositionsAndLabels) {
    const struct {
        int position;
        float zoom;
        const char* label;
    } cases[] = {
        {0, 1.0f / 50, "2%"},    {39, 1.0f / (100.0f / 49 + 1), "33%"},
        {48, 49.0f / 50, "98%"}, {49, 1, "1x"},
        {50, 2, "2x"},           {52, 4, "4x"},
        {98, 50, "50x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_FLOAT_EQ(ZoomFromPosition(c.position, true), c.zoom);
        EXPECT_EQ(ZoomLabel(ZoomFromPosition(c.position, true)), c.label);
    }
    // Without reductions the lower half of the slider is 1:1; outside the slider is clamped.
    EXPECT_EQ(ZoomFromPosition(0, false), 1.0f);
    EXPECT_EQ(ZoomFromPosition(-5, true), ZoomFromPosition(0, true));
    EXPECT_EQ(ZoomFromPosition(500, true), 50.0f);
}

// Every slider position must round-trip. Without reductions, every position below the middle maps
// to 1:1 and so comes back as the middle position.
TEST(ZoomScale, EveryPositionMapsBackToItself) {
    for (int p = 0; p <= kZoomSliderMax; ++p) {
        EXPECT_EQ(PositionFromZoom(ZoomFromPosition(p, true), true), p) << p;
        EXPECT_EQ(PositionFromZoom(ZoomFromPosition(p, false), false), std::max(p, kZoomSliderMiddle)) << p;
    }
    // Factors between positions take the position below; 0 and negatives count as 1:1.
    EXPECT_EQ(PositionFromZoom(2.9, true), 50);
    EXPECT_EQ(PositionFromZoom(0, true), 49);
    EXPECT_EQ(PositionFromZoom(-3, true), 49);
    EXPECT_EQ(PositionFromZoom(0.5, false), 49);
    EXPECT_EQ(PositionFromZoom(1000, true), 98);
}

// Each position gets a fresh geometry, and re-applying `g.zoom` five times about one point must
// leave `zoomPosition` unchanged. Float rounding in the factor-to-position conversion must not
// slip it down a step.
TEST(ZoomScale, RepeatedSetZoomDoesNotCreep) {
    // Nudge and Swap Zoom Level re-apply the present zoom; the slider must stay where it is.
    for (int p = 0; p <= kZoomSliderMax; ++p) {
        TViewGeometry g = View(640, 480, 300, 200);
        g.SetZoomPosition(p, std::nullopt);
        for (int i = 0; i < 5; ++i)
            g.SetZoom(g.zoom, TPoint{320, 240});
        EXPECT_EQ(g.zoomPosition, p);
    }
}

// At 1:1 the 16 x 16 frame sits at ((400 - 16) / 2, (300 - 16) / 2) = (192, 142).
TEST(ViewLayout, SmallFrameIsCentredWithoutBars) {
    const TViewGeometry g = View(16, 16, 400, 300);
    EXPECT_EQ(g.imageLeft, 192);
    EXPECT_EQ(g.imageTop, 142);
    EXPECT_EQ(g.imageWidth, 16);
    EXPECT_EQ(g.visibleWidth, 16);
    EXPECT_FALSE(g.horizontalBar);
    EXPECT_FALSE(g.verticalBar);
}

// Worked cases: at 401 x 281 the width overflows, and the horizontal bar leaves 300 - 19 = 281
// rows, which still fit, so there is no vertical bar. At 401 x 282 the height no longer fits, so
// the vertical bar also cuts the width to 381. At 381 x 301 only the vertical bar appears, since
// 381 columns still fit.
TEST(ViewLayout, ScrollBarThresholds) {
    // A 400 x 300 paint box at 1:1; a bar takes 19 pixels from the other direction.
    const struct {
        int32_t w, h;
        bool hBar, vBar;
        int32_t visibleW, visibleH;
    } cases[] = {
        {400, 300, false, false, 400, 300}, {401, 281, true, false, 400, 281},
        {401, 282, true, true, 381, 281},   {381, 301, false, true, 381, 300},
        {382, 301, true, true, 381, 281},   {1, 1, false, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const TViewGeometry g = View(c.w, c.h, 400, 300);
        EXPECT_EQ(g.horizontalBar, c.hBar);
        EXPECT_EQ(g.verticalBar, c.vBar);
        EXPECT_EQ(g.visibleWidth, c.visibleW);
        EXPECT_EQ(g.visibleHeight, c.visibleH);
    }
}

// Covers a reduction (position 30), 1:1 (49) and several magnifications across 40 box widths.
// Scrolling far past the corner clamps so the visible part ends exactly at column 1000, and the
// drawn image never leaves the area.
TEST(ViewLayout, LastColumnsAreReachableAtEveryZoomAndWidth) {
    for (int position : {30, 49, 50, 51, 56, 70}) {
        for (int32_t box = 100; box < 140; ++box) {
            TViewGeometry g = View(1000, 700, box, 90);
            g.SetZoomPosition(position, std::nullopt);
            g.ScrollTo(1000, 700);
            SCOPED_TRACE(::testing::Message() << "position " << position << " box " << box);
            ASSERT_LE(g.imageLeft + g.imageWidth, g.AreaWidth());
            ASSERT_LE(g.imageTop + g.imageHeight, g.AreaHeight());
            EXPECT_EQ(g.scrollX + g.visibleWidth, 1000);
            // At 1:1 and above, the last screen pixel of the image must map to the frame's last
            // pixel, (999, 699).
            if (g.zoom >= 1) {
                const TPoint last =
                    g.ScreenToImage(g.imageLeft + g.imageWidth - 1, g.imageTop + g.imageHeight - 1);
                EXPECT_EQ(last, (TPoint{999, 699}));
            }
        }
    }
}

// Reductions are off here. Layout with a point centres on it, zooming to 4 keeps that centre
// within a pixel, and a point outside the frame is clamped.
TEST(ViewLayout, ScrollingKeepsOrMovesTheCentre) {
    TViewGeometry g = View(1000, 1000, 200, 200, false);
    g.Layout(TPoint{500, 500}, false);
    EXPECT_EQ(g.Centre(), (TPoint{500, 500}));
    g.SetZoomPosition(52, std::nullopt); // zoom 4 about the same centre
    EXPECT_NEAR(g.Centre().x, 500, 1);
    EXPECT_NEAR(g.Centre().y, 500, 1);
    g.Layout(TPoint{0, 2000}, false); // clamped into the frame
    EXPECT_EQ(g.scrollX, 0);
    EXPECT_EQ(g.scrollY + g.visibleHeight, 1000);
    // After the clamp above, the clamped target equals the current scroll, so this returns false;
    // moving to x = 10 changes the scroll and returns true.
    EXPECT_FALSE(g.ScrollTo(-10, 5000));
    EXPECT_TRUE(g.ScrollTo(10, 0));
    EXPECT_EQ(g.scrollX, 10);
}

// At zoom 8 each column spans 8 screen pixels: left + 7.9 maps to column 0 and left + 8 to column
// 1. Left of the image the cases match truncation toward zero, not flooring: left - 0.5 gives 0
// and left - 8.5 gives -1.
TEST(ViewLayout, PointerToPixel) {
    TViewGeometry g = View(100, 100, 120, 120);
    g.SetZoomPosition(56, TPoint{0, 0}); // zoom 8, scrolled to the top-left
    ASSERT_EQ(g.zoom, 8.0f);
    const int32_t left = g.imageLeft;
    const struct {
        double x;
        int32_t column;
    } cases[] = {{left + 0.0, 0}, {left + 7.9, 0},  {left + 8.0, 1},
                 {left - 0.5, 0}, {left - 8.0, -1}, {left - 8.5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(g.ScreenToImage(c.x, g.imageTop).x, c.column) << c.x;
    // The centre of a pixel maps back to it, with scrolling and a 2:1 ratio.
    g.ratioX = 2;
    g.Layout(TPoint{50, 50}, false);
    const TPoint centre = g.ImageToScreenCentre(47, 52);
    EXPECT_EQ(g.ScreenToImage(centre.x, centre.y), (TPoint{47, 52}));
}

TEST(ViewLayout, ZoomToRectAndFitCanvas) {
    TViewGeometry g = View(1000, 800, 400, 300);
    g.ZoomToRect(MakeRect(100, 100, 50, 50)); // min(400 / 50, 300 / 50) = 6
    EXPECT_EQ(g.zoom, 6.0f);
    EXPECT_EQ(g.Centre(), (TPoint{125, 125}));
    // Falling back to the whole 1000 x 800 frame in a 400 x 300 box needs a reduction.
    g.ZoomToRect(MakeRect(5000, 5000, 10, 10)); // nothing of it in the frame: the whole frame
    EXPECT_LT(g.zoom, 1.0f);

    g.FitCanvas(1019, 819);
    EXPECT_EQ(g.zoom, 1.0f);
    g.FitCanvas(519, 819); // half the width: the largest slider zoom not above 1/2
    EXPECT_LE(g.zoom, 0.5f);
    EXPECT_GT(ZoomFromPosition(g.zoomPosition + 1, true), 0.5f);
    // With reductions off, fitting cannot go below 1:1.
    g.allowBelowOne = false;
    g.FitCanvas(519, 819);
    EXPECT_EQ(g.zoom, 1.0f);
}

// The view shows columns 400 to 400 + w and rows from 400, and a pointer inside it gives no
// target. Traced cases: 5 pixels past the right edge scrolls right by 5, to 405. Far to the right
// clamps to 1000 - w. At (390, -20), x moves left to 390 and y clamps to 0.
TEST(ViewLayout, AutoScrollWhileDragging) {
    TViewGeometry g = View(1000, 1000, 200, 200);
    g.ScrollTo(400, 400);
    const int32_t w = g.visibleWidth;
    EXPECT_FALSE(g.AutoScrollTarget(450, 450));
    EXPECT_EQ(*g.AutoScrollTarget(400 + w + 5, 450), (TPoint{405, 400}));
    EXPECT_EQ(*g.AutoScrollTarget(5000, 450), (TPoint{1000 - w, 400}));
    EXPECT_EQ(*g.AutoScrollTarget(390, -20), (TPoint{390, 0}));
    // These two lists are the only states checked; the meaning of each state number is defined
    // with `ToolStateAutoScrolls`.
    for (int state : {0, 1, 2, 7, 18, 23, 32, 34, 37, 40})
        EXPECT_FALSE(ToolStateAutoScrolls(state)) << state;
    for (int state : {3, 6, 8, 17, 19, 22, 33, 35, 36})
        EXPECT_TRUE(ToolStateAutoScrolls(state)) << state;
}

} // namespace
} // namespace quillet
