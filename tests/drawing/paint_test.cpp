// The paint modes on an 8 x 8 frame with a grey palette (index i is grey i), so every mixed colour has an
// exact expected index.
#include "drawing/drawing_fixtures.h"
#include "model/alpha_tables.h"
#include "model/boolean_map.h"
#include "model/gradient.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;
using testing::MakeFrame;
using testing::RowText;
using testing::SetBrushPixels;

// A canvas of 60s, a brush row [180, T, 180] (kind 3) or its single-colour twin, FG 200, BG 50.
struct Canvas {
    // Declared first, so it is constructed before the other members and destroyed after them.
    FakeServices services;
    // The frame the stamps paint into, with a second 8 x 8 copy of 60s beside it. The filter test
    // shows that modes reading the unpainted source take it from clean, not from frame.
    std::unique_ptr<TFrame> frame = MakeFrame(8, 8, 60);
    std::unique_ptr<TFrame> clean = MakeFrame(8, 8, 60);
    // The antialias test marks the stroke's pixels in this map directly.
    TBooleanMap strokeMap;
    TPalette palette;
    TZBrush brush;
    TPaintTarget target;
    // The first of these gradients to contain 60 is [50, 70], which is left disabled, so the
    // multi-shade case expects 60 unchanged. [0, 15] and the reversed [100, 40] are enabled.
    std::array<TGradient, 3> gradients{};
    // The full 0..255 gradient used by plain Shade: one step moves 60 to 61 with the left button
    // and to 59 with the right.
    TGradient gradient;

    Canvas() {
        strokeMap.SetSize(8, 8);
        palette.SetEntries(testing::GreyEntries());
        brush.SetPalette(&palette);
        // FG 200 and BG 50; the fifth value is the opacity that the alpha test varies.
        brush.SetDrawingColours({200, 50, 255, 0, 255});
        target.frame = frame.get();
        target.clean = clean.get();
        target.strokeMap = &strokeMap;
        target.palette = &palette;
        gradient.SetRange(0, 255);
        target.gradient = &gradient;
        gradients[0].SetRange(0, 15);
        gradients[0].enabled = true;
        gradients[1].SetRange(50, 70);
        gradients[2].SetRange(100, 40);
        gradients[2].enabled = true;
        target.gradients = gradients.data();
        target.gradientCount = 3;
        // PaintModeSettings() is shared state, reset here and in the destructor. Dither, hue or
        // slot changes made by one case therefore never reach the next.
        PaintModeSettings() = TPaintModeSettings{};
    }
    ~Canvas() { PaintModeSettings() = TPaintModeSettings{}; }

    // Sets a one-row brush whose middle pixel is transparent: colour 0 without alpha, alpha 0 with
    // it. Stamped at (2, 3), its two 180s land on columns 2 and 4 and column 3 stays 60.
    void UseBrush(uint8_t kind, bool withAlpha) {
        if (withAlpha)
            SetBrushPixels(brush, {{180, 181, 180}}, {{255, 0, 128}}, 0, kind);
        else
            SetBrushPixels(brush, {{180, 0, 180}}, {}, 0, kind);
        brush.SetColors(200, 0, false);
        brush.SetTarget(target);
        brush.SetClipRect(0, 0, 8, 8);
    }
    // ResetStroke before BeginStroke starts a fresh stroke, so modes that change a pixel once per
    // stroke act again.
    void Stroke(int mode, bool right, int32_t x = 2, int32_t y = 3) {
        // The coloured-palette and dither tests never call UseBrush, so Stroke itself gives the
        // target to the brush.
        brush.SetTarget(target);
        brush.ResetStroke();
        brush.BeginStroke(mode, right);
        brush.Stamp(x, y, right, false, mode);
    }
};

// row3 is the expected text of frame row 3 after a single stamp at (2, 3).
struct ModeCase {
    const char* name;
    int mode;
    bool right;
    uint8_t kind;
    bool alphaBrush;
    bool transparency;
    const char* row3;
};

// Worked values: Difference gives |180 - 60| = 120, or |200 - 60| = 140 with the single-colour
// brush. Invert gives 255 - 60 = 195. Replace writes the brush's transparent 0 at column 3, and
// Replace with the right button fills all three columns with BG 50.
TEST(PaintModes, EachModeButtonAndBrushKindPaintsTheExpectedPixels) {
    const ModeCase cases[] = {
        {"paint", kModePaint, false, kBrushMultiColour, false, false, "60 60 180 60 180 60 60 60"},
        {"paint single-colour", kModePaint, false, kBrushSingleColour, false, false,
         "60 60 200 60 200 60 60 60"},
        {"paint right = background", kModePaint, true, kBrushMultiColour, false, false,
         "60 60 50 60 50 60 60 60"},
        {"paint alpha brush: shape from alpha", kModePaint, false, kBrushMultiColour, true, false,
         "60 60 180 60 180 60 60 60"},
        {"halftone right = background", kModeHalftone, true, kBrushMultiColour, false, false,
         "60 60 50 60 50 60 60 60"},
        {"erase", kModeErase, false, kBrushMultiColour, false, false, "60 60 200 60 200 60 60 60"},
        {"erase right", kModeErase, true, kBrushMultiColour, false, false, "60 60 50 60 50 60 60 60"},
        {"erase with transparency", kModeErase, false, kBrushMultiColour, false, true,
         "60 60 7 60 7 60 60 60"},
        {"erase right with transparency", kModeErase, true, kBrushMultiColour, false, true,
         "60 60 50 60 50 60 60 60"},
        {"single colour", kModeSingleColor, false, kBrushMultiColour, false, false,
         "60 60 200 60 200 60 60 60"},
        {"color cycle paints the brush colour", kModeColorCycle, false, kBrushMultiColour, false, false,
         "60 60 200 60 200 60 60 60"},
        {"replace writes transparent pixels", kModeReplace, false, kBrushMultiColour, false, false,
         "60 60 180 0 180 60 60 60"},
        {"replace right", kModeReplace, true, kBrushMultiColour, false, false, "60 60 50 50 50 60 60 60"},
        {"translucent mixes with brush pixel", kModeTranslucent, false, kBrushMultiColour, false, false,
         "60 60 104 60 104 60 60 60"},
        {"translucent right uses background", kModeTranslucent, true, kBrushMultiColour, false, false,
         "60 60 56 60 56 60 60 60"},
        {"translucent alpha brush right still pairs", kModeTranslucent, true, kBrushMultiColour, true, false,
         "60 60 104 60 104 60 60 60"},
        {"translucent single-colour uses foreground", kModeTranslucent, false, kBrushSingleColour, false,
         false, "60 60 112 60 112 60 60 60"},
        {"difference with brush pixel", kModeDifference, false, kBrushMultiColour, false, false,
         "60 60 120 60 120 60 60 60"},
        {"difference right, image brush", kModeDifference, true, kBrushMultiColour, false, false,
         "60 60 120 60 120 60 60 60"},
        {"difference single-colour", kModeDifference, false, kBrushSingleColour, false, false,
         "60 60 140 60 140 60 60 60"},
        {"invert", kModeInvert, false, kBrushMultiColour, false, false, "60 60 195 60 195 60 60 60"},
        {"shade", kModeShade, false, kBrushMultiColour, false, false, "60 60 61 60 61 60 60 60"},
        {"shade right", kModeShade, true, kBrushMultiColour, false, false, "60 60 59 60 59 60 60 60"},
        {"multi shade: the first containing gradient is disabled, the pixel stays", kModeMultiShade, false,
         kBrushMultiColour, false, false, "60 60 60 60 60 60 60 60"},
        {"multi shade alpha brush: first gradient", kModeMultiShade, false, kBrushMultiColour, true, false,
         "60 60 61 60 61 60 60 60"},
        {"rub through without spare", kModeRubThrough, false, kBrushMultiColour, false, false,
         "60 60 60 60 60 60 60 60"},
        {"formula without a formula set paints nothing", kModeFormula, false, kBrushMultiColour, false, false,
         "60 60 60 60 60 60 60 60"},
        {"selection leaves the frame", kModeSelection, false, kBrushMultiColour, false, false,
         "60 60 60 60 60 60 60 60"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Canvas per case, so each row starts from a frame of 60s and default settings.
        Canvas canvas;
        canvas.target.transparency = c.transparency;
        // The transparent colour 7 only appears when transparency is on: a left-button erase then
        // writes 7 instead of the foreground.
        canvas.target.transparentColor = 7;
        canvas.target.mask = nullptr;
        TBooleanMap mask;
        // Only the selection case gets a mask. Its stroke sets mask bits and leaves the frame
        // alone.
        if (c.mode == kModeSelection) {
            mask.SetSize(8, 8);
            canvas.target.mask = &mask;
        }
        canvas.UseBrush(c.kind, c.alphaBrush);
        canvas.Stroke(c.mode, c.right);
        EXPECT_EQ(RowText(*canvas.frame, 3), c.row3);
        // Nothing outside the stamped row changes.
        for (int32_t y : {2, 4})
            EXPECT_EQ(RowText(*canvas.frame, y), "60 60 60 60 60 60 60 60");
        if (c.mode == kModeSelection) {
            // Bits are set under the brush's opaque pixels (2 and 4 of row 3), but not under the
            // transparent column 3 or on row 4.
            EXPECT_TRUE(mask.GetBit(2, 3) && !mask.GetBit(3, 3) && mask.GetBit(4, 3) && !mask.GetBit(2, 4));
        }
    }
}

// Entries spread over the colour cube, so that Gray, Hue, Saturation and Tint really move colours (the
// formula of paint_modes_expected.py).
TPaletteEntries ColouredEntries() {
    // Each channel is a different linear function of i modulo 256, with the fourth byte 0. No
    // entry is forced grey, so colour-changing modes give distinct indices.
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i)
        e[size_t(i)] = {uint8_t((i * 97 + 13) % 256), uint8_t((i * 57 + 101) % 256), uint8_t((i * 181 + 7) % 256), 0};
    return e;
}

// One 6 x 6 stamp at (1, 1) on a coloured 8 x 8 frame, against the frames paint_modes_expected.py
// computes from the written rules of the tables, the tint combination, Blend's smoothing and the
// emboss kernels (every rounding and nearest colour there has one clear answer).
TEST(PaintModes, ColouredPaletteGivesTheValuesTheRulesGive) {
    struct Expected {
        const char* name;
        const char* frame;
    };
    const Expected expected[] = {
#include "paint_modes_expected.inc"
    };
    // filter is -1 where the mode sets no kernel.
    struct Setup {
        int mode;
        bool right;
        uint8_t kind;
        int filter;
    };
    // In the script's order.
    const Setup setups[] = {
        {kModeGray, false, kBrushMultiColour, -1},
        {kModeHue, false, kBrushMultiColour, -1},
        {kModeHue, true, kBrushMultiColour, -1},
        {kModeSaturation, false, kBrushMultiColour, -1},
        {kModeSaturation, true, kBrushMultiColour, -1},
        {kModeTint, false, kBrushMultiColour, -1},
        {kModeTint, false, kBrushSingleColour, -1},
        {kModeTint, true, kBrushSingleColour, -1},
        {kModeBlend, false, kBrushMultiColour, -1},
        {kModeFilter, false, kBrushMultiColour, kFilterEmbossI},
        {kModeFilter, false, kBrushMultiColour, kFilterEmbossII},
    };
    // Setups and expected frames are paired by index k, so their counts must match.
    static_assert(std::size(setups) == std::size(expected), "one setup per expected frame");
    for (size_t k = 0; k < std::size(setups); ++k) {
        const Setup& c = setups[k];
        SCOPED_TRACE(expected[k].name);
        Canvas canvas;
        // The hue and saturation percentages the expected frames were computed with.
        PaintModeSettings().huePercent = 25;
        PaintModeSettings().saturationPercent = 40;
        canvas.palette.SetEntries(ColouredEntries());
        // Frame and clean copy get the same palette and pixels, x * 4 + y * 17 + 7 modulo 256; for
        // example, pixel (1, 1) is 28.
        for (TFrame* frame : {canvas.frame.get(), canvas.clean.get()}) {
            frame->SetPalette(ColouredEntries(), true, false);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    frame->SetPixel(x, y, uint8_t((x * 4 + y * 17 + 7) % 256));
        }
        // A 6 x 6 brush of 180 stamped at (1, 1) covers columns and rows 1..6, leaving the outer
        // ring of the frame outside the stamp.
        SetBrushPixels(canvas.brush, std::vector<std::vector<uint8_t>>(6, std::vector<uint8_t>(6, 180)), {}, 0,
                       c.kind);
        canvas.brush.SetColors(200, 0, false);
        if (c.filter >= 0) canvas.brush.SetFilterKernel(FilterKernel(c.filter));
        canvas.brush.SetClipRect(0, 0, 8, 8);
        canvas.Stroke(c.mode, c.right, 1, 1);
        EXPECT_EQ(FrameText(*canvas.frame), expected[k].frame);
    }
}

// Rub-through copies the spare frame's 33 under the brush's opaque pixels. A right-button paint
// stamped at (3, 5) with a fixed background writes its 77 at columns 3 and 5, not BG 50.
TEST(PaintModes, SourcesOutsideTheBrushRubThroughAndRestoreTheFixedBackground) {
    Canvas canvas;
    auto spare = MakeFrame(8, 8, 33);
    auto fixed = MakeFrame(8, 8, 77);
    canvas.target.spare = spare.get();
    canvas.target.fixedBackground = fixed.get();
    canvas.UseBrush(kBrushMultiColour, false);
    canvas.Stroke(kModeRubThrough, false);
    EXPECT_EQ(RowText(*canvas.frame, 3), "60 60 33 60 33 60 60 60");
    canvas.Stroke(kModePaint, true, 3, 5);
    EXPECT_EQ(RowText(*canvas.frame, 5), "60 60 60 77 60 77 60 60");
}

// With no mask on the target but a project set, a selection stroke creates the project's mask. The
// right button clears bits in it.
TEST(PaintModes, SelectionWithoutMaskCreatesItAndRightButtonClears) {
    Canvas canvas;
    TProject project;
    project.SetSize(8, 8, 1);
    canvas.target.project = &project;
    canvas.UseBrush(kBrushMultiColour, false);
    canvas.Stroke(kModeSelection, false);
    ASSERT_TRUE(project.HasMask());
    EXPECT_TRUE(project.GetMask()->GetBit(2, 3));
    // The right-button stroke then works on the mask the left stroke created.
    canvas.target.mask = project.GetMask();
    canvas.Stroke(kModeSelection, true);
    EXPECT_FALSE(project.GetMask()->GetBit(2, 3));
}

// Gray is in the list, but on a grey palette it leaves 60 unchanged, so that mode only checks
// this.
TEST(PaintModes, OncePerStrokeModesChangeAPixelOncePerStroke) {
    for (int mode : {kModeBrightness, kModeInvert, kModeTranslucent, kModeGray}) {
        SCOPED_TRACE(mode);
        Canvas canvas;
        canvas.frame->Fill(60);
        canvas.frame->SetPixel(6, 3, 60);
        canvas.UseBrush(kBrushMultiColour, false);
        canvas.Stroke(mode, false); // columns 2 and 4
        const uint8_t once = canvas.frame->GetPixel(2, 3);
        if (mode == kModeGray) {
            EXPECT_EQ(once, 60); // grey stays grey
            continue;
        }
        EXPECT_NE(once, 60);
        // Within the same stroke, stamping column 2 again and column 4 again leaves them at once.
        // The stamp at 4 reaches column 6 for the first time, and since column 6 also started at
        // 60 it takes the same value.
        canvas.brush.Stamp(2, 3, false, false, mode);
        canvas.brush.Stamp(4, 3, false, false, mode); // column 4 again, column 6 for the first time
        EXPECT_EQ(RowText(*canvas.frame, 3), "60 60 " + std::to_string(once) + " 60 " + std::to_string(once) +
                                                 " 60 " + std::to_string(once) + " 60");
        // Stroke resets the stroke, so column 2 changes a second time.
        canvas.Stroke(mode, false); // a new stroke changes again
        EXPECT_NE(canvas.frame->GetPixel(2, 3), once);
    }
}

// The first Stroke shades column 2 from 60 to 61. A stamp at the same position leaves it alone,
// while a stamp at (0, 3) covers columns 0..2 and shades column 2 again, to 62.
TEST(PaintModes, ShadeActsOnlyWhenThePositionChanges) {
    Canvas canvas;
    canvas.UseBrush(kBrushMultiColour, false);
    canvas.Stroke(kModeShade, false);
    canvas.brush.Stamp(2, 3, false, false, kModeShade);
    EXPECT_EQ(canvas.frame->GetPixel(2, 3), 61);
    canvas.brush.Stamp(2, 3, false, false, kModeShade);
    EXPECT_EQ(canvas.frame->GetPixel(2, 3), 61);
    canvas.brush.Stamp(0, 3, false, false, kModeShade); // moved: pixel 2 shaded again
    EXPECT_EQ(canvas.frame->GetPixel(2, 3), 62);
}

struct DitherCase {
    int level;
    bool right;
    bool inverse;
    int painted; // of 64
};

// Level 0 paints none of the 64 pixels, 256 paints all of them and 128 paints half. The inverse
// flag at 0 paints all 64, and the right button at 256 paints none, so right and inverse use the
// other share of the matrix.
TEST(PaintModes, DitherLevelsKeepTheMatrixShareOfPixels) {
    const DitherCase cases[] = {{0, false, false, 0},   {256, false, false, 64}, {128, false, false, 32},
                                {128, true, false, 32}, {0, false, true, 64},    {256, true, false, 0}};
    for (const DitherCase& c : cases) {
        SCOPED_TRACE(c.level);
        Canvas canvas;
        std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8, 180));
        SetBrushPixels(canvas.brush, rows, {}, 0, kBrushMultiColour);
        PaintModeSettings().dither = true;
        PaintModeSettings().ditherInverse = c.inverse;
        // The dither level, out of 256, is held in slot 0.
        PaintModeSettings().ditherSlots[0] = c.level;
        canvas.brush.SetClipRect(0, 0, 8, 8);
        canvas.Stroke(kModePaint, c.right, 0, 0); // the right button paints the background colour
        int painted = 0, complementary = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                painted += canvas.frame->GetPixel(x, y) != 60;
        EXPECT_EQ(painted, c.painted);
        // complementary counts pixels where the left and right strokes agree on being painted.
        // Zero means each pixel is painted by exactly one of the two.
        if (c.level == 128 && !c.right) {
            // The left and right patterns never overlap.
            auto left = MakeFrame(8, 8, 0);
            // The left result is kept before the frame is refilled for the right-button stroke.
            left->CopyFrom(*canvas.frame);
            canvas.frame->Fill(60);
            canvas.Stroke(kModePaint, true, 0, 0);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    complementary += (left->GetPixel(x, y) != 60) == (canvas.frame->GetPixel(x, y) != 60);
            EXPECT_EQ(complementary, 0);
        }
    }
}

// Halftone with the left button gives BG 50 at level 0 and FG 200 at level 256.
TEST(PaintModes, HalftoneUsesTheLevelForForegroundAndBackground) {
    for (int level : {0, 256}) {
        Canvas canvas;
        canvas.UseBrush(kBrushMultiColour, false);
        PaintModeSettings().ditherSlots[0] = level;
        canvas.Stroke(kModeHalftone, false);
        EXPECT_EQ(RowText(*canvas.frame, 3), level ? "60 60 200 60 200 60 60 60" : "60 60 50 60 50 60 60 60");
    }
}

// An 8 x 8 brush at (0, 0) covers the whole frame. The border has no full neighbourhood, so it
// keeps its 60. The soften kernel averages a pixel's plus of five from clean: (4 * 100 + 190) / 5
// = 118 at (3, 3) and at (4, 3). The plus of (4, 4) misses (3, 3), so it gets 100.
TEST(PaintModes, FilterReadsOnlyTheCleanCopyAndNeverTouchesTheBorder) {
    Canvas canvas;
    canvas.clean->Fill(100);
    canvas.clean->SetPixel(3, 3, 190); // the soften kernel spreads it to its plus
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8, 1));
    SetBrushPixels(canvas.brush, rows, {}, 0, kBrushMultiColour);
    canvas.brush.SetFilterKernel(FilterKernel(kFilterSoften));
    canvas.brush.SetClipRect(0, 0, 8, 8);
    canvas.Stroke(kModeFilter, false, 0, 0);
    // This stamp still reads the clean copy, so the 118s stay 118 instead of being softened a
    // second time.
    canvas.brush.Stamp(0, 0, false, false, kModeFilter); // a second pass must not filter results again
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(canvas.frame->GetPixel(i, 0), 60);
        EXPECT_EQ(canvas.frame->GetPixel(i, 7), 60);
        EXPECT_EQ(canvas.frame->GetPixel(0, i), 60);
        EXPECT_EQ(canvas.frame->GetPixel(7, i), 60);
    }
    EXPECT_EQ(canvas.frame->GetPixel(3, 3), 118); // (4*100 + 190) / 5
    EXPECT_EQ(canvas.frame->GetPixel(4, 3), 118);
    EXPECT_EQ(canvas.frame->GetPixel(4, 4), 100);
    EXPECT_EQ(canvas.frame->GetPixel(6, 6), 100);
}

// The 3 x 3 mask and the 2 x 2 stroke map are smaller than the 8 x 8 frame. Stamps at every corner
// and far outside (-100, 2 and 2, 100) must clip to all of these sizes.
TEST(PaintModes, StampsAreClippedAtEveryEdgeWithAMaskAndStrokeMapOfAnotherSize) {
    Canvas canvas;
    TBooleanMap smallMask;
    smallMask.SetSize(3, 3);
    smallMask.SetAll();
    canvas.target.mask = &smallMask;
    TBooleanMap smallStroke;
    smallStroke.SetSize(2, 2);
    canvas.target.strokeMap = &smallStroke;
    std::vector<std::vector<uint8_t>> rows(5, std::vector<uint8_t>(5, 9));
    SetBrushPixels(canvas.brush, rows, {}, 0, kBrushMultiColour);
    canvas.brush.SetClipRect(0, 0, 8, 8);
    // Paint, Brightness, Filter, Blend, Smear and Replace each read or write pixels by a different
    // path, so each is clipped separately.
    for (int mode : {kModePaint, kModeBrightness, kModeFilter, kModeBlend, kModeSmear, kModeReplace})
        for (auto [x, y] : {std::pair{-3, -3}, {6, 6}, {-3, 6}, {6, -3}, {-100, 2}, {2, 100}}) {
            canvas.Stroke(mode, false, x, y);
            canvas.brush.Stamp(x + 1, y, false, true, mode);
        }
    // Only the 3 x 3 corner the mask allows may have changed.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (x >= 3 || y >= 3) {
                EXPECT_EQ(canvas.frame->GetPixel(x, y), 60) << x << "," << y;
            }
    // The mask allows the corner, and the 5 x 5 brush of 9 stamped at (-3, -3) reaches (0, 0).
    EXPECT_EQ(canvas.frame->GetPixel(0, 0), 9);
}

// The project's alpha plane under a stroke: opacity caps what any number of stamps can reach.
TEST(PaintModes, AlphaPassNeverExceedsOneStampAtTheOpacity) {
    // unite and erase are indexed by opacity first, then by the current alpha value.
    const TAlphaTables& tables = AlphaTables();
    for (int opacity : {255, 128, 40}) {
        SCOPED_TRACE(opacity);
        Canvas canvas;
        // The alpha plane and its clean copy both start at 10.
        auto alpha = MakeFrame(8, 8, 10);
        auto cleanAlpha = MakeFrame(8, 8, 10);
        canvas.target.alpha = alpha.get();
        canvas.target.cleanAlpha = cleanAlpha.get();
        canvas.target.alphaLinked = true;
        canvas.brush.SetDrawingColours({200, 50, 255, 0, opacity});
        std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(3, 180));
        SetBrushPixels(canvas.brush, rows, {}, 0, kBrushMultiColour);
        canvas.brush.SetClipRect(0, 0, 8, 8);
        canvas.Stroke(kModePaint, false, 2, 2);
        // one is the alpha a single stamp at this opacity gives over 10.
        const int one = tables.unite[opacity][10];
        EXPECT_EQ(alpha->GetPixel(3, 3), one);
        // Six more stamps at (2, 2), (3, 3), (2, 4), (3, 2), (2, 3) and (3, 4) overlap the first
        // one. No alpha value may rise above one, however often a pixel is covered.
        for (int k = 0; k < 6; ++k)
            canvas.brush.Stamp(2 + k % 2, 2 + k % 3, false, false, kModePaint);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_LE(alpha->GetPixel(x, y), one);
        EXPECT_EQ(alpha->GetPixel(3, 3), one);
        // Erase lowers alpha at most to one erase stamp of the opacity.
        cleanAlpha->Fill(200);
        alpha->Fill(200);
        canvas.Stroke(kModeErase, false, 2, 2);
        canvas.brush.Stamp(3, 3, false, false, kModeErase);
        EXPECT_EQ(alpha->GetPixel(3, 3), tables.erase[opacity][200]);
        EXPECT_EQ(canvas.frame->GetPixel(3, 3), 180) << "linked erase on the colour layer leaves colours";
    }
}

// cleanAlpha is the same frame as alpha. Replace writes 255 under the opaque brush pixels and 0
// under the transparent middle.
TEST(PaintModes, ReplaceSetsAlphaFromTheBrushShape) {
    Canvas canvas;
    auto alpha = MakeFrame(8, 8, 100);
    canvas.target.alpha = alpha.get();
    canvas.target.cleanAlpha = alpha.get();
    canvas.target.alphaLinked = true;
    canvas.UseBrush(kBrushMultiColour, false);
    canvas.Stroke(kModeReplace, false);
    EXPECT_EQ(RowText(*alpha, 3), "100 100 255 0 255 100 100 100");
}

// With a one-pixel brush, the stroke at (2, 3) picks up the 9, the stamp at 3 lays it down and
// picks up that column's 60, and the stamp at 4 lays the 60.
TEST(PaintModes, SmearDragsColoursAndSkipsBrushesOver256) {
    Canvas canvas;
    canvas.frame->SetPixel(2, 3, 9);
    SetBrushPixels(canvas.brush, {{1}}, {}, 0, kBrushMultiColour);
    canvas.brush.SetClipRect(0, 0, 8, 8);
    canvas.Stroke(kModeSmear, false, 2, 3); // picks up the 9
    canvas.brush.Stamp(3, 3, false, false, kModeSmear);
    canvas.brush.Stamp(4, 3, false, false, kModeSmear);
    // The 9 is carried to column 3, whose 60 is laid down again at column 4.
    EXPECT_EQ(RowText(*canvas.frame, 3), "60 60 9 9 60 60 60 60");

    // A brush 300 pixels wide is over 256, so neither Smear nor Blend changes anything: (0, 0)
    // keeps its 9 and (1, 0) its 60.
    Canvas wide;
    std::vector<std::vector<uint8_t>> rows(10, std::vector<uint8_t>(300, 1));
    SetBrushPixels(wide.brush, rows, {}, 0, kBrushMultiColour);
    wide.frame->SetPixel(0, 0, 9);
    wide.brush.SetClipRect(0, 0, 8, 8);
    wide.Stroke(kModeSmear, false, 0, 0);
    wide.brush.Stamp(1, 0, false, false, kModeSmear);
    wide.brush.Stamp(1, 0, false, false, kModeBlend);
    EXPECT_EQ(wide.frame->GetPixel(0, 0), 9);
    EXPECT_EQ(wide.frame->GetPixel(1, 0), 60);
}

TEST(PaintModes, AntialiasingSoftensAStairStepOnlyInsideTheStroke) {
    Canvas canvas;
    // A stroke of two rows: row 2 columns 0..5 and row 3 columns 0..1; the step at row 3 is 4 wide.
    canvas.frame->Fill(0);
    for (int32_t x = 0; x <= 5; ++x) {
        canvas.frame->SetPixel(x, 2, 200);
        canvas.strokeMap.SetBit(x, 2);
    }
    for (int32_t x = 0; x <= 1; ++x) {
        canvas.frame->SetPixel(x, 3, 200);
        canvas.strokeMap.SetBit(x, 3);
    }
    AntialiasStroke(canvas.target, MakeRect(0, 2, 6, 2));
    // Half the step (2 pixels) is blended with weights 1/3 and 2/3 towards the outside colour.
    EXPECT_EQ(RowText(*canvas.frame, 3), "200 200 133 67 0 0 0 0");
    EXPECT_EQ(RowText(*canvas.frame, 2), "200 200 200 200 200 200 0 0");
    // A step of one pixel gets a weight of one half instead of dividing by zero.
    Canvas one;
    one.frame->Fill(0);
    for (auto [x, y] : {std::pair{0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}}) {
        one.strokeMap.SetBit(x, y);
        one.frame->SetPixel(x, y, 200);
    }
    // Row 2 ends at column 2 and row 3 at column 1, so the step is one pixel wide. Its single
    // pixel, (2, 3), gets 200 / 2 = 100.
    AntialiasStroke(one.target, MakeRect(0, 2, 3, 2));
    EXPECT_EQ(one.frame->GetPixel(2, 3), 100);
    // Outside the bounds nothing changes.
    EXPECT_EQ(RowText(*one.frame, 4), "0 0 0 0 0 0 0 0");
}

// Brightness already at 100 stays there, yet the step still reports true, and hue at -100 stays at
// -100. Halftone's step moves the selected dither slot to 1. Paint has no value to step, so its
// step returns false.
TEST(PaintModes, ModeValuesStepWithinTheirRanges) {
    TPaintModeSettings s;
    s.brightenPercent = 100;
    EXPECT_TRUE(StepPaintModeValue(s, kModeBrightness, 1));
    EXPECT_EQ(s.brightenPercent, 100);
    s.huePercent = -100;
    StepPaintModeValue(s, kModeHue, -1);
    EXPECT_EQ(s.huePercent, -100);
    StepPaintModeValue(s, kModeHalftone, 1);
    EXPECT_EQ(s.selectedSlot, 1);
    EXPECT_FALSE(StepPaintModeValue(s, kModePaint, 1));
    int formula = 0;
    for (const TPaintModeItem& item : PaintModeList())
        if (item.code == kModeFormula) formula += item.enabled ? 10 : 1;
    EXPECT_EQ(formula, 10) << "Formula is listed once, enabled";
    FakeServices services;
    EXPECT_EQ(PaintModeLabel(kModeFilter, kFilterEmbossII, true), "Emboss II / Dither");
}

// The Mode menu's items in their visible order. The names are the keys stored shortcuts are filed
// under: a renamed item would silently lose its user's key.
TEST(PaintModes, MenuListsEveryModeOnceUnderItsStoredName) {
    struct Row {
        const char* menuItem;
        int code, filter;
    };
    const std::vector<Row> expected = {
        {"Paint", kModePaint, -1},
        {"miPaintModeErase", kModeErase, -1},
        {"miPaintModeSelection", kModeSelection, -1},
        {"mipmHalftone", kModeHalftone, -1},
        {"Brighten", kModeBrightness, -1},
        {"Colorize", kModeTint, -1},
        {"ShiftHue", kModeHue, -1},
        {"IncDecSaturation", kModeSaturation, -1},
        {"Invert", kModeInvert, -1},
        {"Difference", kModeDifference, -1},
        {"Translucent", kModeTranslucent, -1},
        {"Colorcycle", kModeColorCycle, -1},
        {"Gray1", kModeGray, -1},
        {"Rubthrough", kModeRubThrough, -1},
        {"Shade", kModeShade, -1},
        {"mipmMultiShade", kModeMultiShade, -1},
        {"Paintsinglecolor", kModeSingleColor, -1},
        {"Replace", kModeReplace, -1},
        {"Smear", kModeSmear, -1},
        {"Blend", kModeBlend, -1},
        {"mipmFormula", kModeFormula, -1},
        {"HighPass1", kModeFilter, kFilterHighPass},
        {"LowPass1", kModeFilter, kFilterSoften},
        {"Blur1", kModeFilter, kFilterSoftenMore},
        {"LightEdgesSE", kModeFilter, kFilterLightEdgesSE},
        {"LightEdgesNW1", kModeFilter, kFilterLightEdgesNW},
        {"Emboss11", kModeFilter, kFilterEmbossI},
        {"Emboss21", kModeFilter, kFilterEmbossII},
    };
    // The list's order is the menu's visible order, so each item is compared with the expected row
    // at the same index.
    const std::vector<TPaintModeItem>& items = PaintModeList();
    ASSERT_EQ(items.size(), expected.size());
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].menuItem, expected[k].menuItem) << "item " << k;
        EXPECT_EQ(items[k].code, expected[k].code) << expected[k].menuItem;
        EXPECT_EQ(items[k].filter, expected[k].filter) << expected[k].menuItem;
        // The lookup the menu's check mark uses finds each item by its mode.
        EXPECT_EQ(PaintModeItem(expected[k].code, expected[k].filter), &items[k]) << expected[k].menuItem;
    }
    // The internal background mode and codes outside the list have no item.
    EXPECT_EQ(PaintModeItem(kModeBackground, -1), nullptr);
    // kModeCount and kFilterCount lie past the last code, and lookups with them must return null.
    EXPECT_EQ(PaintModeItem(kModeCount, -1), nullptr);
    EXPECT_EQ(PaintModeItem(kModeFilter, kFilterCount), nullptr);
}

} // namespace
} // namespace quillet
