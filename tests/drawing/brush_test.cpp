// Brush fixtures: rotations and mirrors, outline and shrink, shapes and colours, frame wrapping and
// playback, the size limits, and grabs with their undo group.
#include "drawing/brush_commands.h"
#include "drawing/drawing_fixtures.h"
#include "history/undo.h"
#include "model/boolean_map.h"
#include "model/work_buffers.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <random>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;
using testing::MakeFrame;
using testing::SetBrushPixels;

// Every frame of the brush (colour and alpha) as text.
std::string BrushText(TZBrush& brush) {
    // Covers only the size and the pixels, not kind, transparency or current frame, so transform
    // tests compare image content alone.
    std::string text = std::to_string(brush.Width()) + "x" + std::to_string(brush.Height());
    for (int f = 1; f <= brush.FrameCount(); ++f) {
        text += " [" + FrameText(*brush.GetFrame(f)) + "]";
        if (brush.HasAlpha()) text += " a[" + FrameText(*brush.GetAlphaFrame(f)) + "]";
    }
    return text;
}

// 3 x 2 with no symmetry, two frames, with alpha.
void Asymmetric(TZBrush& brush) {
    SetBrushPixels(brush, {{1, 2, 3}, {4, 0, 6}}, {{255, 0, 128}, {7, 8, 9}}, 0, kBrushMultiColour, 2);
}

// Four turns either way must restore both frames and their alpha exactly.
TEST(BrushTransforms, FourQuarterTurnsGiveTheOriginal) {
    FakeServices services;
    TZBrush brush;
    Asymmetric(brush);
    const std::string original = BrushText(brush);
    ASSERT_TRUE(RotateBrush90(brush, false));
    EXPECT_EQ(brush.Width(), 2);
    EXPECT_EQ(brush.Height(), 3);
    // Counter-clockwise: the right column 3 6 becomes the top row and the left column 1 4 becomes
    // the bottom row.
    EXPECT_EQ(FrameText(*brush.GetFrame(1)), "3 6|2 0|1 4"); // counter-clockwise, nothing lost
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(RotateBrush90(brush, false));
    EXPECT_EQ(BrushText(brush), original);
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(RotateBrush90(brush, true));
    EXPECT_EQ(BrushText(brush), original);
}

TEST(BrushTransforms, HalfTurnEqualsBothMirrors) {
    FakeServices services;
    TZBrush turned, mirrored;
    Asymmetric(turned);
    Asymmetric(mirrored);
    // A 180-degree rotation and RotateBrush180 must agree on every frame, and both reverse the
    // rows and the columns.
    ASSERT_TRUE(turned.Rotate(false, 180));
    RotateBrush180(mirrored);
    EXPECT_EQ(BrushText(turned), BrushText(mirrored));
    EXPECT_EQ(FrameText(*mirrored.GetFrame(1)), "6 0 4|3 2 1");
}

TEST(BrushTransforms, OutlineOfOnePixelIsAPlus) {
    FakeServices services;
    TZBrush brush;
    SetBrushPixels(brush, {{5}}, {}, 0);
    // Outline grows the brush by one pixel on each side and paints 9 on the transparent
    // 4-neighbours of opaque pixels, which turns 1 x 1 into a 3 x 3 plus.
    ASSERT_TRUE(brush.Outline(9));
    EXPECT_EQ(BrushText(brush), "3x3 [0 9 0|9 5 9|0 9 0]");
    // Grows again to 5 x 5; the eight transparent 4-neighbours of the plus get 7, and the plus
    // itself is cleared.
    ASSERT_TRUE(brush.OutlineInvert(7)); // only the new ring stays
    EXPECT_EQ(BrushText(brush), "5x5 [0 0 7 0 0|0 7 0 7 0|7 0 0 0 7|0 7 0 7 0|0 0 7 0 0]");
}

TEST(BrushTransforms, InlineShrinkAndMinimize) {
    FakeServices services;
    TZBrush brush;
    SetBrushPixels(
        brush, {{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}}, {}, 0);
    // Minimize crops the transparent border, 5 x 5 to 3 x 3.
    brush.Minimize();
    EXPECT_EQ(BrushText(brush), "3x3 [1 1 1|1 1 1|1 1 1]");
    // Inline paints the border pixels of the opaque area with 4; only the centre keeps 1.
    brush.Inline(4, false);
    EXPECT_EQ(BrushText(brush), "3x3 [4 4 4|4 1 4|4 4 4]");
    // Shrink removes a one-pixel ring, leaving the centre pixel 1.
    ASSERT_TRUE(brush.Shrink());
    EXPECT_EQ(BrushText(brush), "1x1 [1]");

    SetBrushPixels(brush, {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}}, {}, 0); // 2 x 5: shrink does nothing
    const std::string before = BrushText(brush);
    EXPECT_TRUE(brush.Shrink());
    EXPECT_EQ(BrushText(brush), before);
    SetBrushPixels(brush, {{0, 0}, {0, 0}}, {}, 0); // all transparent: minimize leaves it
    brush.Minimize();
    EXPECT_EQ(BrushText(brush), "2x2 [0 0|0 0]");
}

TEST(BrushTransforms, ShearAndBendGrowByTheOffsetAndKeepEveryPixel) {
    FakeServices services;
    TZBrush brush;
    SetBrushPixels(brush, {{1}, {2}, {3}}, {}, 0);
    // Width grows by the offset's size. With offset 2 over 3 rows, row y moves y steps right, and
    // a negative offset mirrors the shift.
    ASSERT_TRUE(brush.Shear(0, 2));
    EXPECT_EQ(BrushText(brush), "3x3 [1 0 0|0 2 0|0 0 3]");
    SetBrushPixels(brush, {{1}, {2}, {3}}, {}, 0);
    ASSERT_TRUE(brush.Shear(0, -2));
    EXPECT_EQ(BrushText(brush), "3x3 [0 0 1|0 2 0|3 0 0]");
    SetBrushPixels(brush, {{1}, {2}, {3}}, {}, 0);
    // The bend peaks at pivot row 1 and falls back to 0 at rows 0 and 2.
    ASSERT_TRUE(brush.Bend(0, 1, 2)); // rises to 2 at the pivot row and falls back
    EXPECT_EQ(BrushText(brush), "3x3 [1 0 0|0 0 2|3 0 0]");
    SetBrushPixels(brush, {{1}, {2}, {3}}, {}, 0);
    ASSERT_TRUE(brush.Bend(0, 1, -2));
    EXPECT_EQ(BrushText(brush), "3x3 [0 0 1|2 0 0|0 0 3]");
}

TEST(BrushTransforms, ResampleIsNearestNeighbour) {
    FakeServices services;
    TZBrush brush;
    SetBrushPixels(brush, {{1, 2}, {3, 4}}, {}, 0);
    // Each source column is doubled; rows 0 and 1 come from source row 0 and row 2 from source row
    // 1.
    ASSERT_TRUE(brush.Resample(4, 3));
    EXPECT_EQ(BrushText(brush), "4x3 [1 1 2 2|1 1 2 2|3 3 4 4]");
    ASSERT_TRUE(HalveBrush(brush, kAxisX));
    // Halving across x keeps every other column, 4 to 2.
    EXPECT_EQ(BrushText(brush), "2x3 [1 2|1 2|3 4]");
    EXPECT_TRUE(HalveBrush(brush, kAxisXY)); // a halved side would be 1: ignored
    EXPECT_EQ(brush.Width(), 2);
}

TEST(BrushTransforms, AntialiasedRotationAveragesIntoPaletteColours) {
    FakeServices services;
    TZBrush brush;
    SetBrushPixels(brush, {{100, 200}, {100, 200}}, {}, 0);
    // A zero-degree antialiased rotation must leave pixels exact.
    ASSERT_TRUE(brush.Rotate(true, 0));
    EXPECT_EQ(BrushText(brush), "2x2 [100 200|100 200]");
    ASSERT_TRUE(brush.Rotate(true, 45));
    for (int64_t i = 0; i < brush.GetFrame(1)->PixelCount(); ++i) {
        const int p = brush.GetFrame(1)->Pixels()[i];
        EXPECT_TRUE(p == 0 || (p >= 100 && p <= 200)) << p; // averages stay between the colours
    }
}

// Exact results from rotation_expected.py, which follows the written rule (sizes from the turned
// corners, four sub-samples with 1/1024 cosine and sine, averages matched through the colour cache).
TEST(BrushTransforms, AntialiasedRotationGivesTheRulesValues) {
    struct Case {
        double degrees;
        const char* brush;
    };
    // Zero degrees leaves the 3 x 2 brush untouched; 30, 45 and 135 degrees all produce 3 x 3.
    const Case cases[] = {
        {0, "3x2 [100 200 30|50 0 250]"},
        {30, "3x3 [0 200 72|100 100 62|0 50 0]"},
        {45, "3x3 [100 200 132|100 50 0|0 50 0]"},
        {135, "3x3 [107 12 50|166 87 50|0 100 0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Each case gets fresh FakeServices, so nothing from one case can reach the next.
        FakeServices services;
        TZBrush brush;
        SetBrushPixels(brush, {{100, 200, 30}, {50, 0, 250}}, {}, 0);
        ASSERT_TRUE(brush.Rotate(true, c.degrees));
        EXPECT_EQ(BrushText(brush), c.brush);
    }
}

TEST(BrushTransforms, EscapeDuringRotationDropsTheUnprocessedFrames) {
    FakeServices services;
    services.progress.cancelAfterPolls = 0; // the first poll, after frame 1, cancels
    TZBrush brush;
    SetBrushPixels(brush, {{1, 2, 3}}, {}, 0, kBrushMultiColour, 4);
    // Rotate still reports success; only frame 1 was turned, with its last pixel first as in the
    // counter-clockwise turn above.
    ASSERT_TRUE(brush.Rotate(false, 90));
    ASSERT_EQ(brush.FrameCount(), 1);
    EXPECT_EQ(BrushText(brush), "1x3 [3|2|1]");
}

// Starting size and an operation that is expected to be refused for size.
struct SizeCase {
    const char* name;
    int32_t width, height;
    std::function<bool(TZBrush&)> op;
};

TEST(BrushTransforms, GrowingPastTheLimitIsRefusedAndLeavesTheBrush) {
    // Resample to 32768 and Outline at width 32767 are both refused. Shear from 32000 by 1000
    // would reach 33000, and doubling 20000 would reach 40000. Ellipse 32768 is refused as well.
    const SizeCase cases[] = {
        {"resample too wide", 4, 4, [](TZBrush& b) { return b.Resample(32768, 4); }},
        {"resample to zero", 4, 4, [](TZBrush& b) { return b.Resample(0, 4); }},
        {"resample negative", 4, 4, [](TZBrush& b) { return b.Resample(4, -3); }},
        {"outline at the limit", 32767, 1, [](TZBrush& b) { return b.Outline(1); }},
        {"shear beyond", 32000, 2, [](TZBrush& b) { return b.Shear(0, 1000); }},
        {"shear huge", 4, 4, [](TZBrush& b) { return b.Shear(1, INT_MIN); }},
        {"bend beyond", 3, 32000, [](TZBrush& b) { return b.Bend(1, 1, -800); }},
        {"bend huge", 4, 4, [](TZBrush& b) { return b.Bend(0, 2, INT_MAX); }},
        {"double", 20000, 1, [](TZBrush& b) { return DoubleBrush(b, kAxisX); }},
        {"rectangle", 4, 4, [](TZBrush& b) { return b.MakeRectangleBrush(40000, 1); }},
        {"ellipse", 4, 4, [](TZBrush& b) { return b.MakeEllipseBrush(32768, 3); }},
        {"step up", 32767, 2, [](TZBrush& b) { return StepBrushSize(b, 10, true); }},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh services per case, so messages.shown counts only this case's boxes.
        FakeServices services;
        TZBrush brush;
        ASSERT_TRUE(brush.SetBrushSize(c.width, c.height, 1));
        // Marker pixel: it must survive the refused operation.
        brush.GetFrame(1)->SetPixel(0, 0, 5);
        EXPECT_FALSE(c.op(brush));
        EXPECT_EQ(brush.Width(), c.width);
        EXPECT_EQ(brush.Height(), c.height);
        EXPECT_EQ(brush.GetFrame(1)->GetPixel(0, 0), 5);
        ASSERT_EQ(services.messages.shown.size(), 1u); // one box, not a memory warning on top
        EXPECT_EQ(services.messages.shown[0].text, "Brush too large!");
        EXPECT_EQ(services.messages.shown[0].title, "Error");
    }
}

TEST(BrushTransforms, RefusedMemoryLeavesTheBrushAndSaysSo) {
    FakeServices services;
    TZBrush brush;
    Asymmetric(brush);
    const std::string before = BrushText(brush);
    // Eight free bytes make every allocation fail. All three operations refuse, each shows one
    // message, and the brush stays unchanged.
    services.memory.freeBytes = 8;
    EXPECT_FALSE(ResampleBrush(brush, 300, 300));
    EXPECT_FALSE(RotateBrush(brush, false, 30));
    EXPECT_FALSE(OutlineBrush(brush, 1, false));
    EXPECT_EQ(BrushText(brush), before);
    ASSERT_EQ(services.messages.shown.size(), 3u);
    EXPECT_EQ(services.messages.shown[0].text, "There is not enough Memory to complete this Operation.");
}

TEST(BrushShapes, EllipsesAreOddAndThinOnesAreRectangles) {
    FakeServices services;
    TZBrush brush;
    brush.SetDrawingColours({9, 0, 255, 0, 255});
    // Even sizes become odd, 4 x 6 to 5 x 7. The centre (2, 3) takes the first drawing colour 9
    // and the corner stays outside.
    ASSERT_TRUE(brush.MakeEllipseBrush(4, 6));
    EXPECT_EQ(brush.Width(), 5);
    EXPECT_EQ(brush.Height(), 7);
    EXPECT_EQ(brush.Kind(), kBrushEllipse);
    EXPECT_EQ(brush.GetFrame(1)->GetPixel(2, 3), 9);
    EXPECT_NE(brush.GetFrame(1)->GetPixel(0, 0), 9);
    // An ellipse one pixel wide is filled fully like a rectangle, yet its kind stays ellipse.
    ASSERT_TRUE(brush.MakeEllipseBrush(1, 9));
    EXPECT_EQ(BrushText(brush), "1x9 [9|9|9|9|9|9|9|9|9]");
    EXPECT_EQ(brush.Kind(), kBrushEllipse);
}

TEST(BrushShapes, SetColorsRecoloursShapeBrushesAndKeepsImageBrushes) {
    FakeServices services;
    TZBrush brush;
    ASSERT_TRUE(brush.MakeRectangleBrush(2, 1));
    // A shape brush is fully repainted with the new colour.
    brush.SetColors(7, 7, false);
    EXPECT_EQ(brush.TransparentColor(), 248);
    EXPECT_EQ(BrushText(brush), "2x1 [7 7]");
    SetBrushPixels(brush, {{255, 1, 0}}, {}, 0);
    // Indices 255 and 1 are in use, so 254 is the highest free index; the old transparent pixel 0
    // becomes 254.
    brush.SetColors(3, 3, false); // image brush: the highest unused index becomes transparent
    EXPECT_EQ(brush.TransparentColor(), 254);
    EXPECT_EQ(BrushText(brush), "3x1 [255 1 254]");
}

// Remapping to the shared palette moves each pixel to the nearest colour there; the transparent colour
// follows frame 1's mapping.
TEST(BrushShapes, RemapToPaletteMovesPixelsToTheNearestSharedColour) {
    FakeServices services;
    TPalette shared;
    TPaletteEntries grey = testing::GreyEntries();
    shared.SetEntries(grey);
    TZBrush brush;
    brush.SetPalette(&shared);
    SetBrushPixels(brush, {{10, 20, 30}}, {}, 0);
    // The brush's own palette: entry i is the shared grey of index 255 - i.
    TPaletteEntries reversed = grey;
    // Entry i shows grey 255 - i, so brush index 10 matches shared index 245, 20 matches 235 and
    // 30 matches 225.
    for (int i = 0; i < 256; ++i)
        reversed[size_t(i)] = grey[size_t(255 - i)];
    brush.GetFrame(1)->SetPalette(reversed, true, false);
    brush.SetTransparentColor(20);
    brush.RemapToPalette();
    EXPECT_EQ(FrameText(*brush.GetFrame(1)), "245 235 225");
    // Transparent colour 20 follows the pixel mapping to 235.
    EXPECT_EQ(brush.TransparentColor(), 235);
    // After remapping, the frame's palette is the shared grey one.
    EXPECT_EQ(brush.GetFrame(1)->Palette()[7].red, grey[7].red);
}

TEST(BrushFrames, WrapAndPlaybackLandInsideTheFrames) {
    FakeServices services;
    TZBrush brush;
    ASSERT_TRUE(brush.SetBrushSize(2, 2, 5));
    struct Case {
        int set;
        int expected;
    };
    // Frames wrap into 1..5, e.g. 7 gives 2, 0 gives 5 and -12 gives 3. INT_MAX and INT_MIN both
    // give 2, the same results as exact arithmetic.
    for (auto [set, expected] : {Case{0, 5}, Case{7, 2}, Case{3, 3}, Case{-5, 5}, Case{11, 1}, Case{-12, 3},
                                 Case{INT_MAX, 2}, Case{INT_MIN, 2}}) {
        brush.SetCurrentFrame(set);
        EXPECT_EQ(brush.CurrentFrame(), expected) << set;
    }
    struct Step {
        int mode, step, from, expected;
    };
    // Forward 2 from 5 wraps to 2, and backward 12 from 2 wraps to 5. Forward 5 stays put on five
    // frames, forward 255 from 1 lands on 1 again, and Stop leaves the frame.
    for (auto s : {Step{kPlayForward, 2, 5, 2}, Step{kPlayBackward, 2, 1, 4}, Step{kPlayForward, 5, 3, 3},
                   Step{kPlayBackward, 12, 2, 5}, Step{kPlayStop, 1, 4, 4}, Step{kPlayForward, 255, 1, 1}}) {
        brush.playbackMode = s.mode;
        brush.playbackStep = s.step;
        brush.SetCurrentFrame(s.from);
        brush.AdvancePlayback();
        EXPECT_EQ(brush.CurrentFrame(), s.expected) << s.mode << " " << s.step << " " << s.from;
    }
    // With step 2 on five frames, 6 and 0 lie outside 1..5, so ping-pong turns back at them and
    // alternates between 2 and 4.
    brush.playbackMode = kPlayPingPong;
    brush.playbackStep = 2;
    brush.SetCurrentFrame(4);
    std::string path;
    for (int k = 0; k < 6; ++k) {
        brush.AdvancePlayback();
        path += std::to_string(brush.CurrentFrame());
    }
    EXPECT_EQ(path, "242424");
    // -1 wraps to 4 on five frames.
    EXPECT_EQ(brush.WrapFrame(-1), 4);
    ASSERT_TRUE(brush.SetBrushSize(2, 2, 0)); // no frames asked: one frame
    EXPECT_EQ(brush.FrameCount(), 1);
}

TEST(BrushFrames, AlphaComesAndGoesWithTheTransparentColour) {
    FakeServices services;
    TZBrush brush;
    SetBrushPixels(brush, {{0, 5}}, {}, 0);
    // With argument 4, the transparent pixel 0 gets alpha 0 and the opaque pixel 5 gets 15.
    ASSERT_TRUE(brush.SetAlpha(true, 4));
    EXPECT_EQ(FrameText(*brush.GetAlphaFrame(1)), "0 15");
    // After pixel (0, 0) is set to 9, removing the alpha makes 9 the transparent colour and shows
    // a message.
    brush.GetFrame(1)->SetPixel(0, 0, 9);
    RemoveBrushAlpha(brush);
    EXPECT_FALSE(brush.HasAlpha());
    EXPECT_EQ(brush.TransparentColor(), 9);
    EXPECT_EQ(services.messages.shown.back().text, "Alpha Data has been removed from the Brush.");
}

TEST(BrushGrip, PositionsForEveryGrip) {
    struct Case {
        int grip;
        TPoint expected;
    };
    // For a 5 x 5 brush at (10, 20), the centre grip moves both axes by 2, and the right or lower
    // edge grips move by 4.
    for (auto c : {Case{kGripTopLeft, {10, 20}}, Case{kGripCentre, {8, 18}}, Case{kGripLowerRight, {6, 16}},
                   Case{kGripCustom, {7, 20}}, Case{kGripTopRight, {6, 20}}, Case{kGripLowerLeft, {10, 16}}})
        EXPECT_EQ(GripPosition(c.grip, 10, 20, 5, 5, 1, 2), c.expected) << c.grip;
    // A custom grip taken from a click and fed back to GripPosition at the same point gives the
    // brush origin (6, 16).
    const TPoint custom = CustomGripFromClick(9, 17, 6, 16, 5, 5);
    EXPECT_EQ(GripPosition(kGripCustom, 9, 17, 5, 5, custom.x, custom.y), (TPoint{6, 16}));
}

// A project of `frames` 6 x 4 frames whose frame n is filled with 10 * n, with pixel (1, 1) = 1.
struct GrabProject {
    FakeServices services;
    TProject project;
    testing::ProjectSubject subject{project};
    TZBrush brush;

    explicit GrabProject(int frames) {
        project.SetSize(6, 4, frames);
        for (int n = 1; n <= frames; ++n) {
            project.ColorFrame(n)->SetPalette(testing::GreyEntries(), true, false);
            project.ColorFrame(n)->Fill(uint8_t(10 * n));
            project.ColorFrame(n)->SetPixel(1, 1, 1);
        }
        // With an undo history attached, grabs and stamps record steps whose count the tests
        // check.
        project.SetUndo(Attach(new TUndo(&subject)));
        brush.SetDrawingColours({200, 0, 255, 0, 255});
    }
    // Releases the work buffers so none outlives the fixture.
    ~GrabProject() { FreeWorkBuffers(); }
};

TEST(BrushGrab, FramesWrapAroundTheAnimationAndACutIsOneUndoStep) {
    GrabProject g(5);
    const int steps = g.project.Undo()->Count();
    // Three frames are grabbed, starting at frame 4 and wrapping from 5 to 1. The 3 x 2 area at
    // (1, 1) holds the marker 1. The cut clears that area to the background colour 0 in each
    // grabbed frame.
    ASSERT_TRUE(g.brush.GrabFromFrame(g.project, 3, 2, 1, 1, false, true, 3, 4));
    EXPECT_EQ(BrushText(g.brush), "3x2 [1 40 40|40 40 40] [1 50 50|50 50 50] [1 10 10|10 10 10]");
    EXPECT_EQ(g.brush.Kind(), kBrushMultiColour);
    for (int n : {4, 5, 1}) {
        const std::string v = std::to_string(10 * n);
        EXPECT_EQ(FrameText(*g.project.ColorFrame(n)), v + " " + v + " " + v + " " + v + " " + v + " " + v +
                                                           "|" + v + " 0 0 0 " + v + " " + v + "|" + v +
                                                           " 0 0 0 " + v + " " + v + "|" + v + " " + v + " " +
                                                           v + " " + v + " " + v + " " + v)
            << n;
    }
    // The whole cut is one undo step, and a single Undo restores frames 4 and 1.
    EXPECT_EQ(g.project.Undo()->Count(), steps + 1);
    g.project.Undo()->Undo();
    EXPECT_EQ(g.project.ColorFrame(4)->GetPixel(2, 2), 40);
    EXPECT_EQ(g.project.ColorFrame(1)->GetPixel(1, 1), 1);
    EXPECT_EQ(g.project.ColorFrame(2)->GetPixel(1, 1), 1) << "frames outside the grab untouched";
}

TEST(BrushGrab, AutoTransparencyTakesEqualCornersAndHints) {
    GrabProject g(1);
    g.project.ColorFrame(1)->SetPixel(3, 2, 7);
    // The four corners of this area are all 10, so 10 becomes transparent and one question is
    // raised.
    ASSERT_TRUE(g.brush.GrabFromFrame(g.project, 2, 1, 4, 3, false, false, 1, 1, TGrabOptions{true}));
    EXPECT_EQ(g.brush.TransparentColor(), 10);
    EXPECT_EQ(g.services.messages.questions.size(), 1u);
    // Unequal corners (pixel (1, 1) is 1) keep the background colour.
    ASSERT_TRUE(g.brush.GrabFromFrame(g.project, 1, 1, 3, 3, false, false, 1, 1, TGrabOptions{true}));
    EXPECT_EQ(g.brush.TransparentColor(), 0);
    // A rectangle of one colour keeps it too.
    ASSERT_TRUE(g.brush.GrabFromFrame(g.project, 4, 0, 5, 1, false, false, 1, 1, TGrabOptions{true}));
    EXPECT_EQ(g.brush.TransparentColor(), 0);
}

TEST(BrushGrab, RegionKeepsOutlinePixelsAndMagicWandFindsTheConnectedArea) {
    GrabProject g(1);
    TFrame& frame = *g.project.ColorFrame(1);
    frame.Fill(10);
    for (int32_t x = 1; x <= 3; ++x)
        frame.SetPixel(x, 2, 80);
    frame.SetPixel(3, 1, 80);
    frame.SetPixel(5, 3, 80); // not connected
    TRectangle grabbed;
    // The fill from (2, 2) reaches row 2 and (3, 1) but not (5, 3), so the grabbed area is 3 x 2
    // at (1, 1).
    ASSERT_TRUE(g.brush.MagicWandGrab(g.project, 2, 2, 0, false, 0, true, grabbed));
    EXPECT_EQ(grabbed, MakeRect(1, 1, 3, 2));
    EXPECT_EQ(BrushText(g.brush), "3x2 [0 0 80|80 80 80]");
    EXPECT_EQ(frame.GetPixel(5, 3), 80);
    EXPECT_EQ(frame.GetPixel(2, 2), 0) << "cut to the background colour";

    frame.Fill(10);
    frame.SetPixel(2, 1, 99);
    // A triangle with corners on pixel corners; the pixels touching its outline come along.
    ASSERT_TRUE(g.brush.GrabRegion(g.project, {{1, 1}, {3, 1}, {1, 3}}, MakeRect(0, 0, 6, 4), false, false));
    EXPECT_EQ(BrushText(g.brush).substr(0, 4), "6x4 ");
    EXPECT_EQ(g.brush.GetFrame(1)->GetPixel(2, 1), 99);
    EXPECT_EQ(g.brush.GetFrame(1)->GetPixel(5, 3), 0);
    EXPECT_EQ(g.brush.GetFrame(1)->GetPixel(0, 0), 0);
    EXPECT_EQ(g.brush.GetFrame(1)->GetPixel(1, 1), 10);
}

// The reference rule, point by point: inside (even-odd) or on an edge.
bool ReferenceInside(const std::vector<TPoint>& polygon, int64_t px, int64_t py) {
    // Gives true for a point on an edge (cross product 0, inside the edge's box); otherwise the
    // even-odd crossing count decides. The half-open test (a.y > py) != (b.y > py) counts a shared
    // vertex once and never takes a horizontal edge, so the division never divides by zero.
    bool inside = false;
    // j starts at the last point, so the first edge closes the polygon.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const TPoint& a = polygon[i];
        const TPoint& b = polygon[j];
        // The products use 64 bits, because coordinate differences times differences can exceed 32
        // bits.
        const int64_t cross = (int64_t(b.x) - a.x) * (py - a.y) - (int64_t(b.y) - a.y) * (px - a.x);
        if (cross == 0 && px >= std::min(a.x, b.x) && px <= std::max(a.x, b.x) && py >= std::min(a.y, b.y) &&
            py <= std::max(a.y, b.y))
            return true;
        if ((a.y > py) != (b.y > py) && double(px) < a.x + double(py - a.y) * double(b.x - a.x) / double(b.y - a.y))
            inside = !inside;
    }
    return inside;
}

TEST(BrushGrab, FreehandRegionsMatchThePointRuleAndScaleWithTheOutline) {
    FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(24, 20, 1));
    project.ColorFrame(1)->SetPalette(testing::GreyEntries(), true, false);
    project.ColorFrame(1)->Fill(10);
    TZBrush brush;
    brush.SetDrawingColours({200, 0, 255, 0, 255});
    // Fixed seed 5 makes the 40 random outlines the same on every run.
    std::mt19937 random(5);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<TPoint> outline; // self-crossing, repeated and off-canvas points included
        for (int k = pick(3, 12); k > 0; --k)
            outline.push_back({pick(-3, 26), pick(-3, 22)});
        const TRectangle bounds = MakeRect(pick(0, 8), pick(0, 8), pick(4, 16), pick(4, 12));
        ASSERT_TRUE(brush.GrabRegion(project, outline, bounds, false, false));
        const TFrame& grabbed = *brush.GetFrame(1);
        for (int32_t y = 0; y < bounds.height; ++y)
            for (int32_t x = 0; x < bounds.width; ++x) {
                const int64_t px = bounds.left + x, py = bounds.top + y;
                // A pixel counts as grabbed when any of these four lattice points is inside or on
                // the outline.
                const bool in = ReferenceInside(outline, px, py) || ReferenceInside(outline, px, py - 1) ||
                                ReferenceInside(outline, px - 1, py - 1) || ReferenceInside(outline, px - 1, py);
                ASSERT_EQ(grabbed.GetPixel(x, y), in ? 10 : 0) << x << "," << y;
            }
    }
    // A 1000 x 1000 area with a 4000-point freehand outline: point by point over every edge this is
    // some 10^10 edge tests; scanned once it is the area plus the outline.
    TProject big;
    ASSERT_TRUE(big.SetSize(1000, 1000, 1));
    big.ColorFrame(1)->Fill(10);
    // A circle of radius 480 about (500, 500); the centre must be grabbed and (10, 10) must not.
    std::vector<TPoint> circle;
    for (int k = 0; k < 4000; ++k)
        circle.push_back({int32_t(std::lround(500 + 480 * std::cos(k * 2 * M_PI / 4000))),
                          int32_t(std::lround(500 + 480 * std::sin(k * 2 * M_PI / 4000)))});
    ASSERT_TRUE(brush.GrabRegion(big, circle, MakeRect(0, 0, 1000, 1000), false, false));
    EXPECT_EQ(brush.GetFrame(1)->GetPixel(500, 500), 10);
    EXPECT_EQ(brush.GetFrame(1)->GetPixel(10, 10), 0);
    FreeWorkBuffers();
}

TEST(BrushPaint, StampOnFramesPaintsEachBrushFrameOnItsOwnFrameAsOneUndoStep) {
    GrabProject g(3);
    SetBrushPixels(g.brush, {{5}}, {}, 0, kBrushMultiColour, 2);
    TBooleanMap strokeMap;
    // The stroke map matches the 6 x 4 project.
    strokeMap.SetSize(6, 4);
    TPalette palette;
    palette.SetEntries(testing::GreyEntries());
    g.brush.SetTarget(PaintTargetFor(g.project, &strokeMap, &palette, false));
    g.brush.SetClipRect(0, 0, 6, 4);
    g.project.SetCurrentFrame(3);
    const int steps = g.project.Undo()->Count();
    // Stamping starts at project frame 3: brush frame 1 (5) goes on frame 3, and the second brush
    // frame wraps to frame 1. Frame 2 is untouched and keeps 20.
    ASSERT_EQ(g.brush.StampOnFrames(g.project, 4, 2, false, false, kModePaint), TDrawStatus::Done);
    EXPECT_EQ(g.project.ColorFrame(3)->GetPixel(4, 2), 5);
    EXPECT_EQ(g.project.ColorFrame(1)->GetPixel(4, 2), 6);
    EXPECT_EQ(g.project.ColorFrame(2)->GetPixel(4, 2), 20);
    // Afterwards the project is back on frame 3 and the brush on its frame 1.
    EXPECT_EQ(g.project.CurrentFrame(), 3);
    EXPECT_EQ(g.brush.CurrentFrame(), 1);
    EXPECT_EQ(g.project.Undo()->Count(), steps + 1);
    // One Undo restores both stamped frames.
    g.project.Undo()->Undo();
    EXPECT_EQ(g.project.ColorFrame(3)->GetPixel(4, 2), 30);
    EXPECT_EQ(g.project.ColorFrame(1)->GetPixel(4, 2), 10);
}

} // namespace
} // namespace quillet
