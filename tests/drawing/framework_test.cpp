// The tool state machine: previews never leave marks, every commit is one undo step that undoes
// byte-exactly, and the tools' first and follow-up stages behave as the toolbox promises.
#include "drawing/framework.h"

#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/drawing_fixtures.h"
#include "drawing/paint_mode.h"
#include "drawing/symmetry.h"
#include "history/bitmap_operations.h"
#include "history/undo.h"
#include "model/gradient.h"
#include "model/palette.h"
#include "model/project.h"
#include "model/work_buffers.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;
using testing::RecordedMessage;

// Drives the drawing framework through its pointer, key, idle and tool-state calls on small
// projects, then checks the frames, the mask, the brush, the messages and the undo history it
// leaves behind. A Bench per case owns the fake services, the project with its undo history, a
// palette, a brush and the framework. It counts undo entries from the point where setup ended.
// Helpers turn frames, masks and point sets into comparable values, so a whole state can be
// matched before a command, after it, after its undo and after its redo. Most tests are tables of
// named cases run in a loop under SCOPED_TRACE, so a failure names its case.
constexpr uint8_t kBack = 50; // the frames' fill
// Must differ from kBack: Marked() counts only pixels that differ from the fill, so an equal value
// would hide every stamp.
constexpr uint8_t kInk = 7;   // what the brush paints

// A project of `frames` frames of width x height filled with kBack, a 1 x 1 brush painting kInk and a
// framework on them.
struct Bench {
    // Cases read services.messages to see what the framework showed, and set
    // services.memory.freeBytes to make later allocations fail.
    FakeServices services;
    TProject project;
    // Initialised from project, so it has to stay declared after it; the constructor gives its
    // address to the undo history.
    testing::ProjectSubject subject{project};
    TZBrush brush;
    TPalette palette;
    // Takes the brush and the palette declared above it, so those are built first.
    TDrawingFramework tools{brush, &palette};

    // Each frame gets its palette and fill before the undo history is attached and the framework
    // is given the project. base is read last, so anything setup left in the history is excluded
    // from Steps().
    Bench(int32_t width, int32_t height, int frames = 1) {
        project.SetSize(width, height, frames);
        // Frames are numbered from 1, so the loop runs to frames inclusive.
        for (int n = 1; n <= frames; ++n) {
            project.ColorFrame(n)->SetPalette(testing::GreyEntries(), true, false);
            project.ColorFrame(n)->Fill(kBack);
        }
        project.SetUndo(Attach(new TUndo(&subject)));
        palette.SetEntries(testing::GreyEntries());
        // A single-pixel brush makes a click mark exactly one pixel, which lets cases name the
        // pixels they expect.
        testing::SetBrushPixels(brush, {{kInk}});
        // Later cases expect 9 where the Alt pipette replaces a colour and 2 where a cut clears
        // pixels, so these values must stay in step with them.
        brush.SetDrawingColours({9, 2, 255, 0, 255});
        brush.SetColors(9, 0, false);
        tools.SetProject(&project);
        // Snapshot of the history length that Steps() subtracts.
        base = project.Undo()->Count();
    }
    // Stays 0 until the constructor body sets it on its last line.
    int base = 0;
    // Releases the work buffers along with the bench, before the next case builds a bench of its
    // own.
    ~Bench() { FreeWorkBuffers(); }

    // An n of 0 means the current frame; because frames are numbered from 1, 0 never names a real
    // frame here.
    TFrame& Frame(int n = 0) { return *project.ColorFrame(n ? n : project.CurrentFrame()); }
    // Counts recorded entries, not the undo position, so an undo on its own leaves the result
    // unchanged. For example, a count of 5 over a base of 3 gives 2.
    int Steps() { return project.Undo()->Count() - base; }
    // Press and release at the same point, with no move in between.
    void Click(int32_t x, int32_t y, uint8_t shift = 0, int button = kToolButtonPrimary) {
        tools.PointerDown(button, shift, x, y);
        tools.PointerUp(button, shift, x, y);
    }
    // One move straight to the end point lies between press and release, so the tool sees a single
    // intermediate position.
    void Drag(TPoint from, TPoint to, uint8_t shift = 0, int button = kToolButtonPrimary) {
        tools.PointerDown(button, shift, from.x, from.y);
        tools.PointerMove(shift, to.x, to.y);
        tools.PointerUp(button, shift, to.x, to.y);
    }
    // Pixels that differ from the fill.
    std::vector<TPoint> Marked(int n = 0) {
        std::vector<TPoint> marked;
        TFrame& frame = Frame(n);
        for (int32_t y = 0; y < frame.Height(); ++y)
            for (int32_t x = 0; x < frame.Width(); ++x)
                if (frame.GetPixel(x, y) != kBack) marked.push_back({x, y});
        return marked;
    }
    // Each frame's text is followed by '#', so a change in any frame, or a shift of content
    // between frames, changes the string.
    std::string All() {
        std::string text;
        for (int n = 1; n <= project.FrameCount(); ++n)
            text += FrameText(*project.ColorFrame(n)) + "#";
        return text;
    }
};

// Smallest rectangle covering every point, each taken as a 1 x 1 cell. For example, (1, 1) and (8,
// 2) give left 1, top 1, width 8 and height 2.
TRectangle BoundsOf(const std::vector<TPoint>& points) {
    TGreedyRectangle box;
    for (const TPoint& p : points)
        box.Include(MakeRect(p.x, p.y, 1, 1));
    return box.Rect();
}

// Each case gets a fresh bench of its own size, so no state passes from one case to the next.
TEST(DrawingTools, TheToolboxCases) {
    struct Case {
        const char* name;
        int32_t width, height;
        // Receives the case's bench and makes its own expectations.
        std::function<void(Bench&)> run;
    };
    const std::vector<Case> cases = {
        {"a click in freehand stamps once and is one step", 8, 6,
         [](Bench& b) {
             // With the 1 x 1 brush, the press stamps at (3, 2) and the release at the same point
             // adds no second pixel.
             b.Click(3, 2);
             EXPECT_EQ(b.Marked(), (std::vector<TPoint>{{3, 2}}));
             EXPECT_EQ(b.Frame().GetPixel(3, 2), kInk);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Alt makes the box a square", 24, 24,
         [](Bench& b) {
             b.tools.SetToolState(kToolBox);
             // Without Alt, the box from (10, 10) to (20, 15) would be 11 x 6. With Alt the side
             // follows the horizontal extent, 20 - 10 + 1 = 11, and the height grows to match.
             b.Drag({10, 10}, {20, 15}, kToolAlt);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(10, 10, 11, 11));
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"the square modifier can be remapped", 24, 24,
         [](Bench& b) {
             // With frameModifier set to Ctrl and everyFrameModifier set to Alt, the case expects
             // Ctrl to square the box and Alt to have no effect on it.
             b.tools.Settings().frameModifier = kToolCtrl;
             b.tools.Settings().everyFrameModifier = kToolAlt;
             b.tools.SetToolState(kToolBox);
             b.Drag({10, 10}, {20, 15}, kToolAlt);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(10, 10, 11, 6)) << "Alt means nothing now";
             // The middle button undoes the first box, so the second drag is measured on an
             // unmarked frame.
             b.tools.PointerUp(kToolButtonMiddle, 0, 0, 0);
             b.Drag({10, 10}, {20, 15}, kToolCtrl);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(10, 10, 11, 11));
         }},
        {"Shift keeps a mostly horizontal stroke on its row until released", 12, 10,
         [](Bench& b) {
             // The first move from (2, 2) to (6, 3) goes 4 across and 1 down, so it counts as
             // horizontal. The stroke then stays on row 2 even when the pointer reaches (8, 7),
             // which gives bounds 2..8 by 1 row.
             b.tools.PointerDown(kToolButtonPrimary, kToolShift, 2, 2);
             b.tools.PointerMove(kToolShift, 6, 3);
             b.tools.PointerMove(kToolShift, 8, 7);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(2, 2, 7, 1));
             // The move without Shift releases the lock, and the stroke reaches (8, 6) off the
             // locked row. The whole drag is still a single step.
             b.tools.PointerMove(0, 8, 6);
             b.tools.PointerUp(kToolButtonPrimary, 0, 8, 6);
             EXPECT_EQ(b.Frame().GetPixel(8, 6), kInk);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Escape while bending a curve leaves nothing and returns to the chord", 12, 10,
         [](Bench& b) {
             b.tools.SetToolState(kToolCurve);
             // The drag sets the chord and puts the tool in its bend stage, waiting for a second
             // input.
             b.Drag({1, 1}, {9, 1});
             EXPECT_EQ(b.tools.ToolState(), kToolCurveBend);
             b.tools.PointerMove(0, 5, 6);
             EXPECT_FALSE(b.Marked().empty()) << "the bent curve is previewed";
             // Escape takes off the bent preview and the chord together and drops back to the
             // first stage without recording anything.
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolCurve);
             EXPECT_TRUE(b.Marked().empty());
             EXPECT_EQ(b.Steps(), 0);
         }},
        {"a bent curve is drawn by the next click", 12, 10,
         [](Bench& b) {
             b.tools.SetToolState(kToolCurve);
             b.Drag({1, 1}, {9, 1});
             b.tools.PointerMove(0, 5, 6);
             // A click at the bend point commits the curve, and the tool is ready for a new chord.
             b.Click(5, 6);
             EXPECT_EQ(b.tools.ToolState(), kToolCurve);
             // The chord lies on row 1, so a height above 1 shows that the bend reached the frame.
             EXPECT_GT(BoundsOf(b.Marked()).height, 1);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"filled polygon: close only with three points, then fill as one step", 10, 8,
         [](Bench& b) {
             // The fill is expected to happen only once the outline closes, in a single step.
             b.tools.SetToolState(kToolFilledPolygon);
             b.Click(1, 1);
             b.Click(2, 2); // within 1.5 of the first point, but too few points to close
             EXPECT_EQ(b.tools.ToolState(), kToolFilledPolygonNext);
             // (2, 2) was kept as a point rather than closing the outline, which leaves two
             // points.
             EXPECT_EQ(b.tools.PolygonPoints().size(), 2u);
             b.Click(7, 6);
             b.Click(7, 1);
             // Edges added so far are only previews in this tool, so nothing is recorded yet.
             EXPECT_EQ(b.Steps(), 0);
             // (2, 1) is 1 away from (1, 1) and four points exist now, so the outline closes.
             b.Click(2, 1); // closes
             EXPECT_EQ(b.tools.ToolState(), kToolFilledPolygon);
             EXPECT_EQ(b.Steps(), 1);
             EXPECT_NE(b.Frame().GetPixel(5, 3), kBack) << "inside is filled";
             // (1, 6) lies below the edge from (1, 1) to (7, 6), which puts it outside the filled
             // shape.
             EXPECT_EQ(b.Frame().GetPixel(1, 6), kBack) << "outside stays";
             EXPECT_EQ(b.Frame().GetPixel(9, 7), kBack);
         }},
        {"Escape in the filled polygon removes the outline", 10, 8,
         [](Bench& b) {
             // Two clicks leave a previewed edge that Escape has to take back.
             b.tools.SetToolState(kToolFilledPolygon);
             b.Click(1, 1);
             b.Click(7, 1);
             EXPECT_FALSE(b.Marked().empty());
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolFilledPolygon);
             EXPECT_TRUE(b.Marked().empty());
             EXPECT_EQ(b.Steps(), 0);
         }},
        {"a polygon commits each edge and ends with the other button", 10, 8,
         [](Bench& b) {
             // Unlike the filled polygon, each edge here is committed as soon as its end point is
             // clicked.
             b.tools.SetToolState(kToolPolygon);
             b.Click(1, 1);
             b.Click(6, 1);
             b.Click(6, 5);
             // Three clicks make two edges, and each is its own step.
             EXPECT_EQ(b.Steps(), 2);
             // The secondary button ends the polygon wherever it is clicked. (6, 3) lies on the
             // edge from (6, 1) to (6, 5), which stays.
             b.Click(3, 3, 0, kToolButtonSecondary);
             EXPECT_EQ(b.tools.ToolState(), kToolPolygon);
             EXPECT_EQ(b.Frame().GetPixel(6, 3), kInk);
         }},
        {"a line is drawn between press and release", 10, 8,
         [](Bench& b) {
             // The preview towards (8, 6) has to vanish when the pointer moves on to (8, 2).
             b.tools.SetToolState(kToolLine);
             b.tools.PointerDown(kToolButtonPrimary, 0, 1, 1);
             b.tools.PointerMove(0, 8, 6);
             b.tools.PointerMove(0, 8, 2);
             b.tools.PointerUp(kToolButtonPrimary, 0, 8, 2);
             // The final line from (1, 1) to (8, 2) spans columns 1..8 and rows 1..2. A leftover
             // from the first preview would make the bounds taller.
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(1, 1, 8, 2)) << "the first preview is gone";
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"the pipette takes the colour and hands back the tool", 8, 6,
         [](Bench& b) {
             b.Frame().SetPixel(4, 4, 33);
             // Line is chosen first so the case can check that the pipette hands control back to
             // it.
             b.tools.SetToolState(kToolLine);
             b.tools.SetToolState(kToolPipette);
             b.Click(4, 4);
             // The picked colour becomes the foreground drawing colour.
             EXPECT_EQ(b.brush.DrawingColours().foreground, 33);
             EXPECT_EQ(b.tools.ToolState(), kToolLine);
         }},
        {"Alt pipette replaces the colour everywhere as one step", 8, 6,
         [](Bench& b) {
             // Two separate pixels of 33; the Alt pick at one of them has to reach the other as
             // well.
             b.Frame().SetPixel(1, 1, 33);
             b.Frame().SetPixel(6, 4, 33);
             b.tools.SetToolState(kToolPipette);
             b.Click(1, 1, kToolAlt);
             // 9 is the colour Bench gives the brush, and every 33 turns into it.
             EXPECT_EQ(b.Frame().GetPixel(1, 1), 9);
             EXPECT_EQ(b.Frame().GetPixel(6, 4), 9);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Alt moves to the next frame after a stroke", 8, 6,
         [](Bench& b) {
             // The project goes from one frame to three, so two Alt strokes can step forward
             // twice.
             b.project.SetFrameCount(3, false, false);
             b.Click(2, 2, kToolAlt);
             EXPECT_EQ(b.project.CurrentFrame(), 2);
             b.Click(3, 3, kToolAlt);
             EXPECT_EQ(b.project.CurrentFrame(), 3);
             // The second click was made on frame 2, before Alt moved on to frame 3.
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(3, 3), kInk);
         }},
        {"Alt+Ctrl stamps every following frame as one step", 8, 6,
         [](Bench& b) {
             b.project.SetFrameCount(3, false, false);
             for (int n = 1; n <= 3; ++n)
                 b.project.ColorFrame(n)->Fill(kBack);
             // Starting on frame 2 shows that only frames from the current one onwards are
             // stamped.
             b.project.SetCurrentFrame(2);
             const std::string before = b.All();
             b.Click(4, 3, kToolAlt | kToolCtrl);
             EXPECT_EQ(b.project.ColorFrame(1)->GetPixel(4, 3), kBack);
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(4, 3), kInk);
             EXPECT_EQ(b.project.ColorFrame(3)->GetPixel(4, 3), kInk);
             EXPECT_EQ(b.Steps(), 1);
             b.project.Undo()->Undo();
             // Undo has to restore frames 2 and 3 together in one go.
             EXPECT_EQ(b.All(), before);
         }},
        {"a repeated fill over frames is one step", 8, 6,
         [](Bench& b) {
             b.project.SetFrameCount(3, false, false);
             for (int n = 1; n <= 3; ++n)
                 b.project.ColorFrame(n)->Fill(kBack);
             const std::string before = b.All();
             // A repeat of 2 fills three frames in all: the first fill plus two more.
             b.tools.Settings().fillRepeat = 2;
             b.tools.SetToolState(kToolFill);
             b.Click(3, 3);
             for (int n = 1; n <= 3; ++n)
                 EXPECT_NE(b.project.ColorFrame(n)->GetPixel(0, 0), kBack) << n;
             EXPECT_EQ(b.Steps(), 1);
             b.project.Undo()->Undo();
             EXPECT_EQ(b.All(), before);
         }},
        {"the fill's guide line is never committed", 8, 6,
         [](Bench& b) {
             // Gives the right part of the frame colour 20, so the fill started at (1, 1) has a
             // border to stop at.
             b.Frame().FillArea(20, 4, 0, 7, 5, nullptr);
             b.tools.SetToolState(kToolFill);
             // The drag from (1, 1) into the coloured part draws a guide line across the border
             // while the button is held.
             b.tools.PointerDown(kToolButtonPrimary, 0, 1, 1);
             b.tools.PointerMove(0, 6, 4);
             b.tools.PointerUp(kToolButtonPrimary, 0, 6, 4);
             // Had the guide line been committed, or had the fill crossed it, (6, 4) would no
             // longer be 20.
             EXPECT_EQ(b.Frame().GetPixel(6, 4), 20) << "the right half keeps its colour";
             // The left part is filled with 9, the brush colour Bench sets.
             EXPECT_EQ(b.Frame().GetPixel(0, 5), 9);
         }},
        {"a mask keeps the stroke out of unselected pixels", 8, 6,
         [](Bench& b) {
             ASSERT_TRUE(b.project.EnableMask(true));
             // Every pixel is selected except (3, 2), which lies on the line's row.
             b.project.GetMask()->SetAll();
             b.project.GetMask()->ClearBit(3, 2);
             b.tools.SetToolState(kToolLine);
             b.Drag({1, 2}, {5, 2});
             // The line passes over (3, 2) but leaves it at the fill, while its neighbour (4, 2)
             // takes the ink.
             EXPECT_EQ(b.Frame().GetPixel(3, 2), kBack);
             EXPECT_EQ(b.Frame().GetPixel(4, 2), kInk);
         }},
        {"pattern and tile-map refusals: spray in a tile-map project", 8, 6,
         [](Bench& b) {
             // Marks the project as a tile map, where the spray tool is refused.
             b.project.projectType = kProjectTileMap;
             b.tools.SetToolState(kToolSpray);
             b.Click(3, 3);
             // A single error is shown, and the refused stroke leaves no pixel behind.
             EXPECT_EQ(b.services.messages.Errors(),
                       std::vector<std::string>{Text("STRING_CONST.tools.error.tileMap")});
             EXPECT_TRUE(b.Marked().empty());
         }},
        {"a crop frame is taken back by Escape", 8, 6,
         [](Bench& b) {
             b.tools.SetToolState(kToolCrop);
             // The drag puts up the crop frame as a preview and waits for confirmation.
             b.Drag({1, 1}, {5, 4});
             EXPECT_EQ(b.tools.ToolState(), kToolCropConfirm);
             EXPECT_FALSE(b.Marked().empty());
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolCrop);
             EXPECT_TRUE(b.Marked().empty());
         }},
    };
    // SCOPED_TRACE carries the case name into any failure raised inside run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.width, c.height);
        c.run(bench);
    }
}

// Commands that go round the animation and come back to a frame they already changed: the group's
// undo must bring back the state before the first change, and redo the state after the last.
TEST(DrawingTools, GroupsThatComeBackToAFrameUndoWhole) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> run;
    };
    const std::vector<Case> cases = {
        {"Alt+Ctrl with a brush of more frames than the animation",
         [](Bench& b) {
             // Brush frame f paints kInk + f - 1: frame 1 gets brush frames 1 and 3.
             testing::SetBrushPixels(b.brush, {{kInk}}, {}, 0, kBrushMultiColour, 3);
             // The project has two frames, so the three brush frames wrap round and brush frame 3
             // lands on frame 1 again.
             b.Click(4, 3, kToolAlt | kToolCtrl);
             EXPECT_EQ(b.project.ColorFrame(1)->GetPixel(4, 3), kInk + 2);
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(4, 3), kInk + 1);
         }},
        {"a fill repeated more often than there are frames",
         [](Bench& b) {
             // Frames 1, 2, 1: Invert turns frame 1 to 255 - kBack and the third fill turns it back.
             b.tools.Settings().mode = kModeInvert;
             // With two frames, a repeat of 2 makes three fills: frame 1, then frame 2, then frame
             // 1 again.
             b.tools.Settings().fillRepeat = 2;
             b.tools.SetToolState(kToolFill);
             b.Click(3, 3);
             EXPECT_EQ(b.project.ColorFrame(1)->GetPixel(0, 0), kBack);
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(0, 0), 255 - kBack);
         }},
        {"a cut of more frames than the animation",
         [](Bench& b) {
             // Three frames are grabbed from a two-frame animation, so the third wraps round to
             // frame 1.
             b.tools.Settings().grabFrames = 3;
             b.tools.SetToolState(kToolGetBrush);
             // The secondary button cuts: the grabbed area is cleared on each frame.
             b.Drag({1, 1}, {4, 4}, 0, kToolButtonSecondary);
             ASSERT_EQ(b.brush.FrameCount(), 3);
             // Brush pixel (1, 1) comes from project pixel (2, 2) because the drag starts at (1,
             // 1). Frame 1 held 90 there before its first cut, so the wrapped grab saw the
             // original.
             EXPECT_EQ(b.brush.GetFrame(3)->GetPixel(1, 1), 90) << "grabbed before anything was cut";
             EXPECT_EQ(b.project.ColorFrame(1)->GetPixel(2, 2), 2) << "cut to the background colour";
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(3, 2), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two frames with distinct marks on each, so restoring either frame wrongly shows up in
        // All().
        Bench b(8, 6, 2);
        b.project.ColorFrame(1)->SetPixel(6, 5, 1);
        b.project.ColorFrame(1)->SetPixel(2, 2, 90);
        b.project.ColorFrame(2)->SetPixel(0, 5, 3);
        b.project.ColorFrame(2)->SetPixel(3, 2, 91);
        const std::string before = b.All();
        c.run(b);
        const std::string after = b.All();
        // A case that changed nothing would make the undo checks below trivial, so the case must
        // show a change.
        ASSERT_NE(after, before);
        EXPECT_EQ(b.Steps(), 1);
        ASSERT_TRUE(b.project.Undo()->Undo().ok);
        EXPECT_EQ(b.All(), before);
        // Redo has to land on the state after the last change, even though that change revisited a
        // frame.
        ASSERT_TRUE(b.project.Undo()->Redo().ok);
        EXPECT_EQ(b.All(), after);
        // A second undo checks that redo left the history in a state that can be undone again.
        ASSERT_TRUE(b.project.Undo()->Undo().ok);
        EXPECT_EQ(b.All(), before);
    }
}

// Stamps, spans and grabs that fail only report it; the command says it once, when it ends, and
// leaves neither marks nor an undo step behind. Nothing to grab is no failure.
TEST(DrawingTools, FailuresSayOneMessageWhenTheCommandEnds) {
    // The warning the memory-failure cases are expected to show once, with text and title both
    // compared.
    const RecordedMessage memory{MessageKind::Warning, Text("STRING_CONST.0016"), Text("STRING_CONST.000B")};
    // Expected when Selection mode is used without a mask; it carries no title.
    const RecordedMessage noMask{MessageKind::Warning, Text("STRING_CONST.history.warning.noMemoryForUndo"), ""};
    struct Case {
        const char* name;
        std::function<void(Bench&)> run;
        // Messages in the order shown; an empty list means the command must stay silent.
        std::vector<RecordedMessage> said;
    };
    const std::vector<Case> cases = {
        {"a rectangular grab",
         [](Bench& b) {
             b.tools.SetToolState(kToolGetBrush);
             // A grab from (1, 1) to (20, 12) needs memory that the case has taken away.
             b.Drag({1, 1}, {20, 12});
         },
         {memory}},
        {"a magic wand grab",
         [](Bench& b) {
             b.tools.SetToolState(kToolMagicWand);
             b.Click(5, 5);
         },
         {memory}},
        {"a magic wand on the boundary colour has nothing to grab",
         [](Bench& b) {
             // The whole frame is kBack, so a wand bounded by kBack finds nothing to take. Nothing
             // to grab counts as no failure, and no message is expected.
             b.tools.Settings().wandBoundaryMode = true;
             b.tools.Settings().wandBoundaryColour = kBack;
             b.tools.SetToolState(kToolMagicWand);
             b.Click(5, 5);
         },
         {}},
        {"a filled box whose span brush cannot be made",
         [](Bench& b) {
             b.tools.SetToolState(kToolFilledBox);
             b.tools.PointerDown(kToolButtonPrimary, 0, 2, 2);
             // Two moves, so the span brush is needed again after the first preview.
             b.tools.PointerMove(0, 30, 10);
             b.tools.PointerMove(0, 31, 12);
             b.tools.PointerUp(kToolButtonPrimary, 0, 31, 12);
         },
         {memory}},
        {"Alt+Ctrl in Selection mode over three frames without a mask",
         [](Bench& b) {
             b.tools.Settings().mode = kModeSelection;
             b.Click(4, 3, kToolAlt | kToolCtrl);
             // The failure must not leave a mask created behind it.
             EXPECT_FALSE(b.project.HasMask());
         },
         {noMask}},
        {"the brush's own stamps report and say nothing",
         [](Bench& b) {
             // Memory is raised first so that setting up the three-frame brush succeeds, then
             // dropped again for the calls under test.
             b.services.memory.freeBytes = uint64_t(8) << 30;
             testing::SetBrushPixels(b.brush, {{kInk}}, {}, 0, kBrushMultiColour, 3);
             b.services.memory.freeBytes = 8;
             b.brush.SetTarget(PaintTargetFor(b.project, nullptr, &b.palette, false));
             // Called on the brush directly, the failures come back as status values and no
             // message is shown.
             EXPECT_EQ(b.brush.Stamp(4, 3, false, false, kModeSelection), TDrawStatus::NoMask);
             // No frame's clean copy can be taken now.
             EXPECT_EQ(b.brush.StampOnFrames(b.project, 4, 3, false, false, kModePaint),
                       TDrawStatus::NoMemory);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three frames of 40 x 30, large enough for the grabs and boxes above to need more memory
        // than the cases allow.
        Bench b(40, 30, 3);
        // The clean copy and the work frames are made by a hover; then nothing more fits.
        b.tools.PointerMove(0, 3, 3);
        b.tools.PointerLeft();
        const std::string before = b.All();
        const int brushWidth = b.brush.Width();
        // From here on almost no allocation fits, so any buffer the command has not already got
        // fails.
        b.services.memory.freeBytes = 8;
        c.run(b);
        // Memory is restored before checking, so the checks themselves cannot fail for lack of it.
        b.services.memory.freeBytes = uint64_t(8) << 30;
        // Exactly as many messages as the case lists: a repeated or missing message fails here.
        ASSERT_EQ(b.services.messages.shown.size(), c.said.size());
        for (size_t k = 0; k < c.said.size(); ++k) {
            EXPECT_EQ(b.services.messages.shown[k].kind, c.said[k].kind);
            EXPECT_EQ(b.services.messages.shown[k].text, c.said[k].text);
            EXPECT_EQ(b.services.messages.shown[k].title, c.said[k].title);
        }
        // Failing commands must leave every frame as it was and add no undo step.
        EXPECT_EQ(b.All(), before);
        EXPECT_EQ(b.Steps(), 0);
        // Only where no message is expected must the brush keep its width; a failed grab is not
        // checked for that.
        if (c.said.empty()) {
            EXPECT_EQ(b.brush.Width(), brushWidth) << "the brush stays";
        }
    }
}

// Records what the framework tells the windows around it.
struct RecordingHost : IToolHost {
    // Every colour reported through PaintColourChanged, in order, so a sequence of advances can be
    // compared.
    std::vector<int> paintColours;
    // Number of BrushChanged calls; the resize case expects exactly one, on release.
    int brushChanges = 0;
    void PaintColourChanged(int colour) override { paintColours.push_back(colour); }
    void BrushChanged() override { ++brushChanges; }
};

// Orders points by row, then by column, the same order Marked() yields. The argument is taken by
// value so callers' vectors stay untouched.
std::vector<TPoint> Sorted(std::vector<TPoint> points) {
    std::sort(points.begin(), points.end(),
              [](TPoint a, TPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

// Every pixel of each box outline (corners inclusive) and of each segment, once.
std::vector<TPoint> Pixels(const std::vector<TRectangle>& boxes,
                           const std::vector<std::pair<TPoint, TPoint>>& lines) {
    // Box outlines come first, then segment ends, then each segment's LinePoints. Duplicates are
    // dropped at the end, so whether LinePoints includes its end points makes no difference.
    std::vector<TPoint> all;
    for (const TRectangle& r : boxes)
        for (int32_t y = r.top; y < r.top + r.height; ++y)
            for (int32_t x = r.left; x < r.left + r.width; ++x)
                if (y == r.top || y == r.top + r.height - 1 || x == r.left || x == r.left + r.width - 1)
                    all.push_back({x, y});
    for (const auto& [a, b] : lines)
        all.push_back(a), all.push_back(b);
    for (const auto& [a, b] : lines)
        for (const TPoint& p : LinePoints(a.x, a.y, b.x, b.y))
            all.push_back(p);
    all = Sorted(all);
    // std::unique only removes neighbours, so it relies on the sort just before it.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Gives the project a fresh symmetry each time, so a case never inherits the kind, dots or centre
// set by an earlier case.
void UseSymmetry(Bench& b, int kind, int dots, TPoint centre) {
    b.project.lockGrid.symmetry = Attach(NewSymmetry());
    TSymmetry& symmetry = *b.project.lockGrid.symmetry;
    symmetry.SetKind(kind);
    symmetry.SetDots(dots);
    symmetry.SetCentre(centre.x, centre.y);
}

// The brush tools, symmetry on shapes, Color Cycle and the stencil's automatic update.
TEST(DrawingTools, BrushToolsSymmetryAndColourCycle) {
    struct Case {
        const char* name;
        std::function<void(Bench&, RecordingHost&)> run;
    };
    const std::vector<Case> cases = {
        {"a resize drag previews the new size, then resamples the brush and leaves no mark",
         [](Bench& b, RecordingHost& host) {
             // A 2 x 2 brush gives the resize a grip centre, which the expected bounds depend on.
             testing::SetBrushPixels(b.brush, {{kInk, kInk}, {kInk, kInk}});
             b.tools.SetToolState(kToolBrushResize);
             b.tools.PointerDown(kToolButtonPrimary, 0, 5, 5);
             b.tools.PointerMove(0, 8, 7);
             // grip centre: the 2 x 2 brush at (5, 5) starts at (4, 4); 3 wider and 2 taller.
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(4, 4, 5, 4));
             // 5 x 4 = 20: every pixel of the resampled preview is ink, not only its outline.
             EXPECT_EQ(b.Marked().size(), 20u) << "the whole resampled brush is shown";
             EXPECT_EQ(b.brush.Width(), 2) << "the brush waits for the release";
             b.tools.PointerUp(kToolButtonPrimary, 0, 8, 7);
             // The brush is resampled only on release, to 2 + 3 by 2 + 2.
             EXPECT_EQ(b.brush.Width(), 5);
             EXPECT_EQ(b.brush.Height(), 4);
             EXPECT_TRUE(b.Marked().empty());
             EXPECT_EQ(b.Steps(), 0);
             EXPECT_EQ(host.brushChanges, 1);
             // The resize hands back Freehand, the bench's starting tool, and records no step.
             EXPECT_EQ(b.tools.ToolState(), kToolFreehand);
         }},
        {"resizing an ellipse brush keeps its sizes odd",
         [](Bench& b, RecordingHost&) {
             // A 3 x 3 ellipse; the drag adds 3 across and 5 down.
             ASSERT_TRUE(b.brush.MakeEllipseBrush(3, 3));
             b.tools.SetToolState(kToolBrushResize);
             b.Drag({5, 5}, {8, 10});
             // 3 + 3 = 6 and 3 + 5 = 8 are both even, and each comes out one larger, at 7 and 9.
             EXPECT_EQ(b.brush.Width(), 7);
             EXPECT_EQ(b.brush.Height(), 9);
             EXPECT_EQ(b.brush.Kind(), kBrushEllipse);
         }},
        {"a rotate drag straight up turns a row brush into a column",
         [](Bench& b, RecordingHost&) {
             testing::SetBrushPixels(b.brush, {{kInk, kInk, kInk}});
             // Line is chosen first so the case can see it come back after the rotation.
             b.tools.SetToolState(kToolLine);
             b.tools.SetToolState(kToolRotateFree);
             b.tools.PointerDown(kToolButtonPrimary, 0, 10, 10);
             // A drag straight up from (10, 10) to (10, 3) turns the brush a quarter turn.
             b.tools.PointerMove(0, 10, 3);
             const TRectangle preview = BoundsOf(b.Marked());
             EXPECT_EQ(preview.width, 1) << "the preview is the turned brush";
             EXPECT_EQ(preview.height, 3);
             b.tools.PointerUp(kToolButtonPrimary, 0, 10, 3);
             EXPECT_EQ(b.brush.Width(), 1);
             EXPECT_EQ(b.brush.Height(), 3);
             // The preview was the turned brush and is removed on release; the rotation leaves no
             // mark on the frame.
             EXPECT_TRUE(b.Marked().empty());
             EXPECT_EQ(b.tools.ToolState(), kToolLine) << "the tool chosen before comes back";
         }},
        {"the secondary button does not rotate",
         [](Bench& b, RecordingHost&) {
             testing::SetBrushPixels(b.brush, {{kInk, kInk, kInk}});
             b.tools.SetToolState(kToolRotateFree);
             // With the secondary button the brush keeps its 3 x 1 shape and the tool stays where
             // it was.
             b.Drag({10, 10}, {10, 3}, 0, kToolButtonSecondary);
             EXPECT_EQ(b.brush.Width(), 3);
             EXPECT_EQ(b.tools.ToolState(), kToolRotateFree);
         }},
        {"shear and bend grow the brush by the drag",
         [](Bench& b, RecordingHost&) {
             // A 1 x 3 column; the horizontal shear dragged 2 across widens it to 3.
             testing::SetBrushPixels(b.brush, {{kInk}, {kInk}, {kInk}});
             b.tools.SetToolState(kToolShearHorizontal);
             b.Drag({6, 6}, {8, 9});
             EXPECT_EQ(b.brush.Width(), 3) << "1 + |dx|";
             EXPECT_EQ(b.brush.Height(), 3);
             testing::SetBrushPixels(b.brush, {{kInk, kInk, kInk}});
             b.tools.SetToolState(kToolBendVertical);
             // A 3 x 1 row; the vertical bend dragged 4 down makes it 5 tall.
             b.Drag({6, 6}, {9, 10});
             EXPECT_EQ(b.brush.Height(), 5) << "1 + |dy|";
             EXPECT_TRUE(b.Marked().empty());
         }},
        {"a big brush comes back to single dots",
         [](Bench& b, RecordingHost&) {
             testing::SetBrushPixels(b.brush, {{kInk}});
             // Dots is chosen before the resize so the resize hands back to it.
             b.tools.SetToolState(kToolDots);
             b.tools.SetToolState(kToolBrushResize);
             // The drag from (0, 0) to (69, 69) resizes the 1 x 1 brush to 70 x 70.
             b.Drag({0, 0}, {69, 69});
             EXPECT_EQ(b.brush.Width(), 70);
             EXPECT_EQ(b.tools.ToolState(), kToolDots);
             testing::SetBrushPixels(b.brush, {{kInk}});
             b.tools.SetToolState(kToolBrushResize);
             // The same resize, started from Dots a second time and now only to 10 x 10, ends in
             // Freehand.
             b.Drag({0, 0}, {9, 9});
             EXPECT_EQ(b.tools.ToolState(), kToolFreehand);
         }},
        {"cyclic symmetry repeats a line about the centre as one step",
         [](Bench& b, RecordingHost&) {
             // Four copies, a quarter turn apart, about (10, 10).
             UseSymmetry(b, TSymmetry::kCyclic, 4, {10, 10});
             b.tools.SetToolState(kToolLine);
             const std::string before = b.All();
             b.tools.PointerDown(kToolButtonPrimary, 0, 12, 10);
             // The preview towards (15, 16) has copies of its own, and all of them must go when
             // the pointer moves on.
             b.tools.PointerMove(0, 15, 16);
             b.tools.PointerMove(0, 15, 10);
             b.tools.PointerUp(kToolButtonPrimary, 0, 15, 10);
             // Turning (12, 10)-(15, 10) by quarter turns about (10, 10) gives (10, 8)-(10, 5),
             // (8, 10)-(5, 10) and (10, 12)-(10, 15).
             EXPECT_EQ(
                 Sorted(b.Marked()),
                 Pixels({},
                        {{{12, 10}, {15, 10}}, {{10, 8}, {10, 5}}, {{8, 10}, {5, 10}}, {{10, 12}, {10, 15}}}))
                 << "the first preview's copies are gone too";
             EXPECT_EQ(b.Steps(), 1);
             b.project.Undo()->Undo();
             // The line and its three copies are undone together, as one step.
             EXPECT_EQ(b.All(), before);
         }},
        {"mirror symmetry repeats a box",
         [](Bench& b, RecordingHost&) {
             // Mirrored about x = 10, so column x maps to 20 - x.
             UseSymmetry(b, TSymmetry::kMirror, 1, {10, 10});
             b.tools.SetToolState(kToolBox);
             b.Drag({12, 12}, {15, 14});
             // Columns 12..15 map to 8..5, giving the copy at left 5 with width 4.
             EXPECT_EQ(Sorted(b.Marked()), Pixels({MakeRect(12, 12, 4, 3), MakeRect(5, 12, 4, 3)}, {}));
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"mirror symmetry repeats a curve, its chord and its bend, as one step",
         [](Bench& b, RecordingHost&) {
             UseSymmetry(b, TSymmetry::kMirror, 1, {10, 10});
             b.tools.SetToolState(kToolCurve);
             const std::string before = b.All();
             b.Drag({12, 3}, {17, 3});
             // The chord from (12, 3) to (17, 3) has its mirror from (8, 3) to (3, 3) during the
             // preview, and 8 = 20 - 12.
             EXPECT_EQ(b.Frame().GetPixel(8, 3), kInk) << "the chord's preview has its copy";
             b.tools.PointerMove(0, 14, 9);
             b.Click(14, 9);
             const std::vector<TPoint> marked = Sorted(b.Marked());
             std::vector<TPoint> mirrored;
             // Mapping every marked pixel through 20 - x has to give back the same set, so the
             // bent curve and its copy mirror each other exactly.
             for (const TPoint& p : marked)
                 mirrored.push_back({20 - p.x, p.y});
             EXPECT_EQ(Sorted(mirrored), marked);
             EXPECT_GT(BoundsOf(marked).height, 2) << "bent";
             EXPECT_EQ(b.Frame().GetPixel(8, 3), kInk);
             EXPECT_EQ(b.Steps(), 1);
             b.project.Undo()->Undo();
             EXPECT_EQ(b.All(), before);
         }},
        {"the polygon's copies come when it ends, as one more step",
         [](Bench& b, RecordingHost&) {
             UseSymmetry(b, TSymmetry::kMirror, 1, {10, 10});
             // The mirror copies are expected only once the polygon ends.
             b.tools.SetToolState(kToolPolygon);
             b.Click(12, 3);
             b.Click(16, 3);
             b.Click(16, 6);
             EXPECT_EQ(b.Steps(), 2);
             // (4, 3) mirrors (16, 3), yet it is still the fill while edges are being added.
             EXPECT_EQ(b.Frame().GetPixel(4, 3), kBack) << "no copies while the polygon grows";
             b.Click(0, 0, 0, kToolButtonSecondary);
             // Ending the polygon adds the mirrored edges as a third step on top of the two edge
             // steps.
             EXPECT_EQ(b.Steps(), 3);
             EXPECT_EQ(
                 Sorted(b.Marked()),
                 Pixels({}, {{{12, 3}, {16, 3}}, {{16, 3}, {16, 6}}, {{8, 3}, {4, 3}}, {{4, 3}, {4, 6}}}));
         }},
        {"Color Cycle advances the paint colour after every moved stamp and the release",
         [](Bench& b, RecordingHost& host) {
             // The gradient runs from 20 to 23 and the paint colour starts at 20.
             b.project.Gradient(b.project.CurrentGradient(kLayerColour)).SetRange(20, 23);
             b.brush.SetColors(20, 0, false);
             b.tools.Settings().mode = kModeColorCycle;
             // The press stamps x = 1 in 20 without advancing. The stamps moved along to x = 2..5
             // take 20, 21, 22 and 23, each advancing after it. From 23 it wraps to 20, and the
             // release advances once more, to 21.
             b.tools.PointerDown(kToolButtonPrimary, 0, 1, 1);
             b.tools.PointerMove(0, 5, 1);
             b.tools.PointerUp(kToolButtonPrimary, 0, 5, 1);
             EXPECT_EQ(testing::RowText(b.Frame(), 1),
                       "50 20 20 21 22 23 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50");
             // Five notifications: four after the moved stamps and one on release.
             EXPECT_EQ(host.paintColours, (std::vector<int>{21, 22, 23, 20, 21}));
             EXPECT_EQ(b.brush.PaintColor(), 21);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Color Cycle: a filled box is one colour and moves it on; a line runs through the gradient",
         [](Bench& b, RecordingHost& host) {
             // A 30..33 gradient, with the paint colour starting at 30.
             b.project.Gradient(b.project.CurrentGradient(kLayerColour)).SetRange(30, 33);
             b.brush.SetColors(30, 0, false);
             b.tools.Settings().mode = kModeColorCycle;
             b.tools.SetToolState(kToolFilledBox);
             b.Drag({1, 1}, {3, 2});
             // The filled box from (1, 1) to (3, 2) takes a single colour and then advances it
             // once, to 31.
             EXPECT_EQ(testing::RowText(b.Frame(), 2).substr(0, 12), "50 30 30 30 ");
             EXPECT_EQ(host.paintColours, (std::vector<int>{31}));
             b.tools.SetToolState(kToolLine);
             b.Drag({1, 5}, {4, 5});
             // The line from (1, 5) to (4, 5) runs 30..33 along its pixels, though the paint
             // colour was 31.
             EXPECT_EQ(testing::RowText(b.Frame(), 5).substr(0, 15), "50 30 31 32 33 ");
             EXPECT_EQ(b.brush.PaintColor(), 31) << "a line leaves the colour as it found it";
         }},
        {"the stencil's automatic update protects freshly painted stencil colours",
         [](Bench& b, RecordingHost&) {
             // The ink colour is in the stencil, and every pixel is selected.
             b.project.Stencil().Add(kInk);
             ASSERT_TRUE(b.project.EnableMask(true));
             b.project.GetMask()->SetAll();
             b.tools.Settings().stencilAutoUpdate = true;
             b.Click(3, 2);
             // Painting a stencil colour with the automatic update on clears that pixel's mask
             // bit, while its unpainted neighbour stays selected.
             EXPECT_FALSE(b.project.GetMask()->GetBit(3, 2));
             EXPECT_TRUE(b.project.GetMask()->GetBit(4, 2));
             // A 2 x 2-wide brush of 11; the click at (4, 2) also covers (3, 2).
             testing::SetBrushPixels(b.brush, {{11, 11}});
             b.Click(4, 2);
             EXPECT_EQ(b.Frame().GetPixel(3, 2), kInk) << "the mask now keeps the stencil colour";
             EXPECT_EQ(b.Frame().GetPixel(4, 2), 11);
         }},
    };
    // The host is attached only for the run and detached before the bench is destroyed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(24, 20);
        RecordingHost host;
        bench.tools.SetHost(&host);
        c.run(bench, host);
        bench.tools.SetHost(nullptr);
    }
}

constexpr int kQuickKey = 0x51; // "Q"

// The mask as text, one character per pixel ("-": no mask).
std::string MaskText(TProject& project) {
    const TBooleanMap* mask = project.GetMask();
    if (!mask) return "-";
    std::string text;
    for (int32_t y = 0; y < project.Height(); ++y) {
        for (int32_t x = 0; x < project.Width(); ++x)
            text += mask->GetBit(x, y) ? '1' : '0';
        text += '/';
    }
    return text;
}

// Selection mode over a mask made elsewhere (no snapshot of it yet), or with none: the gradient fill
// styles and the airbrush write colours into the frame besides, and the brush spray selects. One
// step each; undo brings back frame and mask together (a mask that was there stays), redo both again.
TEST(DrawingTools, SelectionModeStepsUndoFrameAndMaskTogether) {
    struct Case {
        const char* name;
        // Whether a mask exists before the command runs; if so it covers the square from (2, 2) to
        // (8, 8).
        bool hadMask;
        std::function<void(Bench&)> run;
        // Which of frames and mask the command is expected to change.
        bool framesChange, maskChanges;
    };
    const std::vector<Case> cases = {
        {"a gradient fill", true,
         [](Bench& b) {
             // A gradient fill in Selection mode still writes colours into the frame, leaving the
             // mask as it was.
             b.tools.Settings().fill.style = kFillHorizontalGradient;
             b.tools.SetToolState(kToolFill);
             b.Click(3, 3);
         },
         true, false},
        {"the airbrush inside the mask", true,
         [](Bench& b) {
             // The airbrush, too, changes the frame and not the mask.
             b.tools.Settings().spray = {.radius = 3, .pressure = 100, .step = 1, .airbrush = true};
             b.tools.SetToolState(kToolSpray);
             b.Drag({5, 5}, {6, 5});
         },
         true, false},
        {"the brush spray over a mask", true,
         [](Bench& b) {
             // The spray with the brush, in Selection mode, changes only the mask.
             b.tools.Settings().spray = {.radius = 2, .pressure = 100, .step = 1};
             b.tools.SetToolState(kToolSpray);
             b.Drag({1, 8}, {2, 8});
         },
         false, true},
        {"the brush spray without a mask", false,
         [](Bench& b) {
             // Without a mask the brush spray creates one, which counts as a mask change and must
             // undo to "-".
             b.tools.Settings().spray = {.radius = 2, .pressure = 100, .step = 1};
             b.tools.SetToolState(kToolSpray);
             b.Drag({1, 8}, {2, 8});
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(12, 10);
        // The gradient is given a range so the gradient fill styles and the airbrush have colours
        // to write.
        b.project.Gradient(b.project.CurrentGradient(kLayerColour)).SetRange(20, 23);
        b.tools.Settings().mode = kModeSelection;
        if (c.hadMask) {
            ASSERT_TRUE(b.project.EnableMask(true));
            // The mask is built by hand, so no snapshot of it exists before the command.
            for (int32_t y = 2; y <= 8; ++y)
                for (int32_t x = 2; x <= 8; ++x)
                    b.project.GetMask()->SetBit(x, y);
        }
        const std::string frames = b.All(), mask = MaskText(b.project);
        c.run(b);
        const std::string framesAfter = b.All(), maskAfter = MaskText(b.project);
        EXPECT_EQ(framesAfter != frames, c.framesChange);
        EXPECT_EQ(maskAfter != mask, c.maskChanges);
        // Frame and mask changes together count as a single step.
        EXPECT_EQ(b.Steps(), 1);
        ASSERT_TRUE(b.project.Undo()->Undo().ok);
        EXPECT_EQ(b.All(), frames);
        // Undo must restore the mask too, including a mask that existed before the command.
        EXPECT_EQ(MaskText(b.project), mask);
        ASSERT_TRUE(b.project.Undo()->Redo().ok);
        EXPECT_EQ(b.All(), framesAfter);
        EXPECT_EQ(MaskText(b.project), maskAfter);
        // The clean copy took the committed colours: a hover and its erasure change nothing.
        b.tools.SetToolState(kToolFreehand);
        b.tools.PointerMove(0, 4, 4);
        b.tools.PointerLeft();
        EXPECT_EQ(b.All(), framesAfter);
    }
}

// Records each tool change the framework reports and how often the stencil changed. One case reads
// the last tool and the stencil count.
struct StencilHost : IToolHost {
    std::vector<int> tools;
    int stencilChanges = 0;
    void ToolChanged(int state) override { tools.push_back(state); }
    void StencilChanged() override { ++stencilChanges; }
};

// Holding the quick-selection key draws the current tool's shape into the mask: the frame stays, the
// mask changes as one step that undoes byte-exactly, and the key's release hands back the tool.
TEST(DrawingTools, QuickSelectionDrawsTheToolsShapeIntoTheMask) {
    struct Case {
        const char* name;
        int tool;
        // Called while the quick-selection key is held, so each stroke goes to the mask.
        std::function<void(Bench&)> draw; // with the key held
        std::vector<TPoint> set;          // mask bits that must be set afterwards
        std::vector<TPoint> clear;        // and bits that must stay clear
    };
    const std::vector<Case> cases = {
        {"freehand",
         kToolFreehand,
         [](Bench& b) {
             // A freehand line along row 1 from column 1 to 6 is selected, but row 2 and column 7
             // stay clear.
             b.Drag({1, 1}, {6, 1});
         },
         {{1, 1}, {4, 1}, {6, 1}},
         {{1, 2}, {7, 1}}},
        {"box outline",
         kToolBox,
         [](Bench& b) {
             // An outline only: corners and edges are set, while the interior point (5, 4) stays
             // clear.
             b.Drag({2, 2}, {8, 6});
         },
         {{2, 2}, {8, 6}, {5, 2}},
         {{5, 4}, {9, 7}}},
        {"filled box",
         kToolFilledBox,
         [](Bench& b) {
             b.Drag({2, 2}, {8, 6});
         },
         {{2, 2}, {5, 4}, {8, 6}},
         {{1, 1}, {9, 7}}},
        {"filled circle",
         kToolFilledCircle,
         [](Bench& b) {
             // Centre (6, 5) and radius 3, so (4, 5), 2 left of the centre, is inside.
             b.Drag({6, 5}, {9, 5});
         },
         {{6, 5}, {4, 5}},
         {{0, 0}, {10, 9}}},
        {"line",
         kToolLine,
         [](Bench& b) {
             b.Drag({1, 8}, {9, 8});
         },
         {{1, 8}, {9, 8}},
         {{1, 7}}},
        {"filled polygon, closed by a click near its start",
         kToolFilledPolygon,
         [](Bench& b) {
             // Four corners of a 1..9 by 1..8 rectangle. The fifth click at (2, 1) is close enough
             // to (1, 1) to close it.
             b.Click(1, 1);
             b.Click(9, 1);
             b.Click(9, 8);
             b.Click(1, 8);
             b.Click(2, 1);
         },
         {{5, 4}, {2, 2}},
         {{10, 9}, {0, 9}}},
        {"curve, bent by the second click",
         kToolCurve,
         [](Bench& b) {
             b.Drag({1, 2}, {9, 2});
             // The bend is previewed in the mask, not in the frame, so no pixel differs from the
             // fill.
             b.tools.PointerMove(0, 5, 8);
             EXPECT_TRUE(b.Marked().empty()) << "the bend's preview goes to the mask too";
             b.Click(5, 8);
         },
         {{1, 2}, {9, 2}},
         {{1, 8}}},
        {"a tool without a shape selects freehand",
         kToolPipette,
         [](Bench& b) {
             // The pipette has no shape to draw, so the key makes it select like freehand.
             b.Drag({3, 3}, {5, 3});
         },
         {{3, 3}, {4, 3}, {5, 3}},
         {{3, 4}}},
    };
    // Each case runs twice, once creating the mask and once adding to an existing one.
    for (const Case& c : cases)
        for (bool hadMask : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hadMask ? ", over a mask" : ", no mask yet"));
            Bench b(12, 10);
            // Without a key set, quick selection never starts; one later case shows this.
            b.tools.Settings().quickSelectionKey = kQuickKey;
            // A mask with its last column selected: the strokes add to what is there.
            if (hadMask) {
                ASSERT_TRUE(b.project.EnableMask(true));
                for (int32_t y = 0; y < 10; ++y)
                    b.project.GetMask()->SetBit(11, y);
            }
            b.tools.SetToolState(c.tool);
            const std::string frames = b.All();
            // A brush preview is on the frame when the key goes down; the frame check after the
            // key shows it was removed.
            b.tools.PointerMove(0, 4, 4); // a hover before the key: its brush preview must go
            b.tools.KeyDown(kQuickKey, 0);
            EXPECT_EQ(b.tools.ToolState(), kToolQuickSelection);
            // Pressing the key must take off the hover's brush preview and leave the frames
            // exactly as they were.
            EXPECT_EQ(b.All(), frames);
            const std::string maskBefore = MaskText(b.project);
            b.tools.PointerMove(0, 5, 5);
            EXPECT_EQ(MaskText(b.project), maskBefore) << "hovering never touches the mask";
            c.draw(b);
            EXPECT_EQ(b.tools.ToolState(), kToolQuickSelection);
            // A second KeyDown while held, as keyboard auto-repeat sends, must change nothing.
            b.tools.KeyDown(kQuickKey, 0); // auto-repeat changes nothing
            b.tools.KeyUp(kQuickKey, 0);
            EXPECT_EQ(b.tools.ToolState(), c.tool) << "the tool is back";
            EXPECT_EQ(b.All(), frames) << "the frame is untouched";
            ASSERT_TRUE(b.project.HasMask()) << "the mask is created";
            for (const TPoint& p : c.set) {
                EXPECT_TRUE(b.project.GetMask()->GetBit(p.x, p.y)) << p.x << "," << p.y;
            }
            for (const TPoint& p : c.clear) {
                EXPECT_FALSE(b.project.GetMask()->GetBit(p.x, p.y)) << p.x << "," << p.y;
            }
            // The mask stroke, including creating the mask when there was none, is a single step.
            EXPECT_EQ(b.Steps(), 1);
            if (hadMask) {
                // The column selected before the stroke stays selected: strokes add to the mask.
                EXPECT_TRUE(b.project.GetMask()->GetBit(11, 9)) << "the selection grows";
            }
            const std::string maskAfter = MaskText(b.project);
            ASSERT_TRUE(b.project.Undo()->Undo().ok);
            // Where the stroke created the mask, maskBefore is "-", so undo must remove the mask
            // entirely.
            EXPECT_EQ(MaskText(b.project), maskBefore) << "a mask the stroke created goes again";
            EXPECT_EQ(b.All(), frames);
            ASSERT_TRUE(b.project.Undo()->Redo().ok);
            EXPECT_EQ(MaskText(b.project), maskAfter);
        }
}

// Escape, releasing the key mid-drag, the quick stencil and the ways back to the tool.
TEST(DrawingTools, QuickSelectionKeysAndTheQuickStencil) {
    struct Case {
        const char* name;
        std::function<void(Bench&, StencilHost&)> run;
    };
    const std::vector<Case> cases = {
        {"Escape during a mask stroke takes it back; the release then returns to the tool",
         [](Bench& b, StencilHost&) {
             b.tools.SetToolState(kToolBox);
             b.tools.KeyDown(kQuickKey, 0);
             // The mask is enabled after the key goes down, so this stroke does not create it.
             ASSERT_TRUE(b.project.EnableMask(true));
             const std::string before = MaskText(b.project);
             b.tools.PointerDown(kToolButtonPrimary, 0, 2, 2);
             b.tools.PointerMove(0, 7, 6);
             // The box is previewed in the mask while dragging, and Escape must take that preview
             // back.
             EXPECT_NE(MaskText(b.project), before) << "the box is previewed in the mask";
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(MaskText(b.project), before);
             EXPECT_FALSE(b.tools.Stroking());
             // The release after Escape finds no stroke to commit.
             b.tools.PointerUp(kToolButtonPrimary, 0, 7, 6);
             EXPECT_EQ(MaskText(b.project), before);
             EXPECT_EQ(b.Steps(), 0);
             // Because the pointer went down, releasing the key returns to the tool instead of
             // opening the quick stencil.
             b.tools.KeyUp(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolBox) << "not the quick stencil";
         }},
        {"Escape in the stroke that would create the mask leaves no mask behind",
         [](Bench& b, StencilHost&) {
             b.tools.KeyDown(kQuickKey, 0);
             b.tools.PointerDown(kToolButtonPrimary, 0, 2, 2);
             b.tools.PointerMove(0, 6, 2);
             EXPECT_TRUE(b.project.HasMask());
             b.tools.KeyDown(kToolKeyEscape, 0);
             // The stroke had created the mask, and Escape has to remove it rather than leave it
             // empty.
             EXPECT_FALSE(b.project.HasMask()) << "an empty mask would block all painting";
             b.tools.KeyUp(kQuickKey, 0);
             // The click after the key is up paints the frame normally and records one step.
             b.Click(3, 3);
             EXPECT_EQ(b.Frame().GetPixel(3, 3), kInk);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Escape in a polygon's follow-up stage drops the mask its first click created",
         [](Bench& b, StencilHost&) {
             b.tools.SetToolState(kToolPolygon);
             b.tools.KeyDown(kQuickKey, 0);
             // The first click starts the polygon and creates the mask.
             b.Click(2, 2);
             b.tools.PointerMove(0, 8, 2);
             b.tools.KeyDown(kToolKeyEscape, 0);
             // Escape clears the quick stroke but the underlying tool is still the polygon.
             EXPECT_EQ(b.tools.DrawingTool(), kToolPolygon);
             EXPECT_FALSE(b.project.HasMask());
             EXPECT_EQ(b.Steps(), 0);
         }},
        {"Escape with nothing drawn leaves the quick selection",
         [](Bench& b, StencilHost&) {
             b.tools.SetToolState(kToolLine);
             b.tools.KeyDown(kQuickKey, 0);
             // Nothing has been drawn, so Escape leaves the quick selection for the tool at once.
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolLine);
             // The key release that follows finds nothing to end and opens no quick stencil.
             b.tools.KeyUp(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolLine);
             b.Drag({1, 1}, {5, 1});
             EXPECT_EQ(b.Frame().GetPixel(3, 1), kInk) << "the line paints the frame again";
         }},
        {"Escape in the bend of a mask curve returns to its chord stage, still selecting",
         [](Bench& b, StencilHost&) {
             b.tools.SetToolState(kToolCurve);
             b.tools.KeyDown(kQuickKey, 0);
             ASSERT_TRUE(b.project.EnableMask(true));
             const std::string before = MaskText(b.project);
             b.Drag({1, 2}, {9, 2});
             b.tools.PointerMove(0, 5, 7);
             // Escape in the bend stage undoes the mask preview but keeps the quick selection
             // going, in the curve's first stage.
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(MaskText(b.project), before);
             EXPECT_EQ(b.tools.DrawingTool(), kToolCurve);
             EXPECT_EQ(b.tools.ToolState(), kToolQuickSelection);
             EXPECT_EQ(b.Steps(), 0);
         }},
        {"the key released during a drag: the stroke still goes to the mask, then the tool returns",
         [](Bench& b, StencilHost&) {
             b.tools.KeyDown(kQuickKey, 0);
             b.tools.PointerDown(kToolButtonPrimary, 0, 1, 1);
             b.tools.PointerMove(0, 4, 1);
             // Releasing the key mid-drag does not end the quick selection; that waits for the
             // pointer release.
             b.tools.KeyUp(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolQuickSelection);
             b.tools.PointerMove(0, 6, 1);
             b.tools.PointerUp(kToolButtonPrimary, 0, 6, 1);
             EXPECT_EQ(b.tools.ToolState(), kToolFreehand);
             // The stroke ended in the mask, reaching (6, 1) after the key came up, and left the
             // frame unmarked.
             EXPECT_TRUE(b.project.GetMask()->GetBit(6, 1));
             EXPECT_TRUE(b.Marked().empty());
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"a key press and release without drawing opens the quick stencil; the next press leaves it",
         [](Bench& b, StencilHost& host) {
             // Gives columns 0..3 colour 20, so a pick there adds 20 to the stencil.
             b.Frame().FillArea(20, 0, 0, 3, 9, nullptr);
             b.tools.SetToolState(kToolBox);
             b.tools.KeyDown(kQuickKey, 0);
             // A press and release with no drawing in between opens the quick stencil.
             b.tools.KeyUp(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolQuickStencil);
             const std::string frames = b.All();
             // Picking colour 20 adds it to the stencil and creates a mask where pixels of 20 are
             // clear and the rest are set. The frames stay unchanged.
             b.Click(1, 1);
             EXPECT_TRUE(b.project.Stencil().Contains(20));
             ASSERT_TRUE(b.project.HasMask());
             EXPECT_FALSE(b.project.GetMask()->GetBit(1, 1)) << "the stencil colour is protected";
             EXPECT_TRUE(b.project.GetMask()->GetBit(6, 1));
             EXPECT_EQ(b.All(), frames);
             EXPECT_EQ(b.Steps(), 1);
             EXPECT_EQ(host.stencilChanges, 1);
             // (2, 2) is also colour 20, already in the stencil, so no step is added.
             b.Click(2, 2); // the same colour again: nothing to change, nothing recorded
             EXPECT_EQ(b.Steps(), 1);
             // The secondary button removes the colour from the stencil, selecting its pixels
             // again as a second step.
             b.Click(1, 1, 0, kToolButtonSecondary);
             EXPECT_FALSE(b.project.Stencil().Contains(20));
             EXPECT_TRUE(b.project.GetMask()->GetBit(1, 1));
             EXPECT_EQ(b.Steps(), 2);
             ASSERT_TRUE(b.project.Undo()->Undo().ok);
             EXPECT_FALSE(b.project.GetMask()->GetBit(1, 1)) << "undo brings the mask back";
             ASSERT_TRUE(b.project.Undo()->Undo().ok);
             // The second undo goes back before the first pick, which created the mask.
             EXPECT_FALSE(b.project.HasMask()) << "the first pick created the mask";
             ASSERT_TRUE(b.project.Undo()->Redo().ok);
             ASSERT_TRUE(b.project.HasMask());
             EXPECT_FALSE(b.project.GetMask()->GetBit(1, 1));
             EXPECT_TRUE(b.project.GetMask()->GetBit(6, 1));
             EXPECT_EQ(b.tools.ToolState(), kToolQuickStencil);
             // The next press of the key leaves the quick stencil and returns to Box, and the host
             // hears of it.
             b.tools.KeyDown(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolBox);
             EXPECT_EQ(host.tools.back(), kToolBox);
         }},
        {"Escape leaves the quick stencil",
         [](Bench& b, StencilHost&) {
             b.tools.SetToolState(kToolDots);
             b.tools.KeyDown(kQuickKey, 0);
             b.tools.KeyUp(kQuickKey, 0);
             // Escape in the quick stencil returns to Dots, the tool it was opened from.
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolDots);
         }},
        {"choosing a tool ends the quick selection; the late release finds nothing",
         [](Bench& b, StencilHost&) {
             b.tools.KeyDown(kQuickKey, 0);
             // Choosing a tool while the key is held ends the quick selection at once.
             b.tools.SetToolState(kToolLine);
             EXPECT_EQ(b.tools.ToolState(), kToolLine);
             // The late release has nothing to end and the tool stays Line.
             b.tools.KeyUp(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolLine);
             b.Click(3, 3);
             EXPECT_EQ(b.Frame().GetPixel(3, 3), kInk);
         }},
        {"no key set: nothing happens",
         [](Bench& b, StencilHost&) {
             // A key value of 0 switches the feature off, so pressing the key leaves Freehand as
             // it is.
             b.tools.Settings().quickSelectionKey = 0;
             b.tools.KeyDown(kQuickKey, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolFreehand);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(12, 10);
        StencilHost host;
        b.tools.SetHost(&host);
        b.tools.Settings().quickSelectionKey = kQuickKey;
        c.run(b, host);
        b.tools.SetHost(nullptr);
    }
}

// Escape in every follow-up stage and in every brush-tool drag: the preview goes, nothing is committed,
// the brush stays and the tool is back at its first stage.
TEST(DrawingTools, EscapeInEverySecondStage) {
    struct Case {
        int tool;
        // Clicks that bring the tool to its follow-up stage before the move and Escape.
        std::vector<TPoint> clicks; // clicks before the pointer moves and Escape is pressed
        // True for the brush tools, which have no second stage and are interrupted mid-drag.
        bool drag;                  // Escape while the button is held instead
        // The state the tool must be in just before Escape is pressed.
        int stage;                  // the state Escape is pressed in
    };
    const std::vector<Case> cases = {
        {kToolCurve, {}, false, kToolCurveBend},
        {kToolPolygon, {{2, 2}}, false, kToolPolygonNext},
        {kToolFilledPolygon, {{2, 2}, {9, 2}}, false, kToolFilledPolygonNext},
        {kToolGetPolygon, {{2, 2}, {9, 2}}, false, kToolGetPolygonNext},
        {kToolCrop, {}, false, kToolCropConfirm},
        {kToolRotatedEllipse, {}, false, kToolRotatedEllipseTurn},
        {kToolFilledRotatedEllipse, {}, false, kToolFilledRotatedEllipseTurn},
        {kToolBrushResize, {}, true, kToolBrushResize},
        {kToolShearHorizontal, {}, true, kToolShearHorizontal},
        {kToolShearVertical, {}, true, kToolShearVertical},
        {kToolBendHorizontal, {}, true, kToolBendHorizontal},
        {kToolBendVertical, {}, true, kToolBendVertical},
        {kToolRotateFree, {}, true, kToolRotateFree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Bench b(16, 12);
        // A 2 x 2 brush, so any change to the brush's width or height after Escape shows up.
        testing::SetBrushPixels(b.brush, {{kInk, kInk}, {kInk, 0}});
        b.tools.SetToolState(c.tool);
        // Tools with neither clicks nor a drag reach their follow-up stage through a full drag
        // from (3, 3) to (9, 7).
        if (c.clicks.empty() && !c.drag) b.Drag({3, 3}, {9, 7});
        for (const TPoint& p : c.clicks)
            b.Click(p.x, p.y);
        // Brush tools are pressed at (5, 5) and held, so the move below is part of their drag.
        if (c.drag) b.tools.PointerDown(kToolButtonPrimary, 0, 5, 5);
        // The move to (11, 9) makes every tool show a preview that Escape must remove.
        b.tools.PointerMove(0, 11, 9);
        EXPECT_EQ(b.tools.ToolState(), c.stage);
        EXPECT_FALSE(b.Marked().empty()) << "something is previewed";
        b.tools.KeyDown(kToolKeyEscape, 0);
        EXPECT_TRUE(b.Marked().empty());
        EXPECT_EQ(b.tools.ToolState(), c.tool);
        // Escape has to end any drag in progress, or the later release would act on it.
        EXPECT_FALSE(b.tools.Stroking());
        EXPECT_EQ(b.Steps(), 0);
        EXPECT_EQ(b.brush.Width(), 2);
        EXPECT_EQ(b.brush.Height(), 2);
        // The button still goes up after Escape, as it would when the user lets go.
        b.tools.PointerUp(kToolButtonPrimary, 0, 11, 9);
        EXPECT_EQ(b.brush.Width(), 2) << "a release after Escape changes nothing";
    }
}

// Polygons and captured outlines keep every point the user clicks.
TEST(DrawingTools, PolygonOutlinesAreNotCutShort) {
    // A large frame so that a couple of thousand points stay on the canvas.
    Bench b(64, 64);
    b.tools.SetToolState(kToolFilledPolygon);
    // The first point; the closing click at the end comes back 1 away from it.
    b.Click(5, 5);
    // Every later click lies at 20 or more on both axes, far from (5, 5), so none closes the
    // outline early. From k = 1600 the grid repeats, giving (20, 20) again, and those duplicates
    // must be kept too.
    for (int k = 0; k < 2100; ++k)
        b.Click(20 + k % 40, 20 + (k / 40) % 40);
    // 1 + 2100 points, none dropped or cut off.
    EXPECT_EQ(b.tools.PolygonPoints().size(), 2101u);
    // (5, 6) is 1 away from (5, 5), which closes and fills the outline as one step.
    b.Click(5, 6);
    EXPECT_EQ(b.tools.ToolState(), kToolFilledPolygon);
    EXPECT_EQ(b.Steps(), 1);
}

// The middle button undoes in every tool, after ending whatever the tool had pending.
TEST(DrawingTools, MiddleButtonUndoesInEveryTool) {
    const int tools[] = {kToolFreehand,       kToolDots,
                         kToolLine,           kToolBox,
                         kToolCircle,         kToolFilledBox,
                         kToolFilledCircle,   kToolFill,
                         kToolPolygon,        kToolFilledPolygon,
                         kToolCurve,          kToolSpray,
                         kToolRotatedEllipse, kToolFilledRotatedEllipse,
                         kToolZoom,           kToolCrop,
                         kToolGetBrush,       kToolMoveCanvas,
                         kToolPipette};
    for (int tool : tools) {
        SCOPED_TRACE(tool);
        Bench b(12, 10);
        const std::string initial = b.All();
        // One freehand step, which the middle button must undo when the tool has nothing of its
        // own pending.
        b.Click(1, 1); // one committed step
        const std::string afterFirst = b.All();
        b.tools.SetToolState(tool);
        // Something pending: a drag in progress, then hover for follow-up stages.
        b.tools.PointerDown(kToolButtonPrimary, 0, 3, 3);
        b.tools.PointerMove(0, 8, 7);
        // Steps are read before the middle button, to see whether releasing it committed the
        // pending work.
        const int steps = b.Steps();
        // Releasing the middle button first ends whatever was pending, then undoes one step.
        b.tools.PointerUp(kToolButtonMiddle, 0, 8, 7);
        EXPECT_FALSE(b.tools.Stroking());
        EXPECT_FALSE(b.tools.PreviewShown());
        // Exactly one entry is undone, counted from the end of the history.
        EXPECT_EQ(b.project.Undo()->Position(), b.project.Undo()->Count() - 2) << "one step undone";
        // If the middle button committed nothing, the undone step was the first click. Otherwise
        // it undid the stroke it had just ended.
        if (b.Steps() == steps)
            EXPECT_EQ(b.All(), initial) << "nothing was pending to commit: the first stroke is undone";
        else
            EXPECT_EQ(b.All(), afterFirst) << "the stroke the middle button ended is undone";
        // The middle button with Shift redoes the step that was just undone.
        b.tools.PointerUp(kToolButtonMiddle, kToolShift, 0, 0);
        EXPECT_EQ(b.project.Undo()->Position(), b.project.Undo()->Count() - 1) << "Shift redoes";
    }
}

// Random hover, drag and Escape sequences over every tool: while nothing is committed the frames
// equal the clean copy once the preview is taken off, and every commit is one step that undoes to the
// frames before it and redoes to the frames after it, byte for byte.
// Strokes back to back, with no undo to rebuild the clean copy in between: each commit must bring the
// clean copy up to date itself, or the next hover's preview would wipe the earlier stroke. Whether
// the record's spill file was written at idle time in between or not, undo lands byte-exactly.
TEST(DrawingTools, BackToBackStrokesKeepTheCleanCopyAndUndoExactly) {
    // Idle work runs between strokes in one pass and not at all in the other.
    for (bool idle : {false, true}) {
        for (bool symmetry : {false, true}) {
            SCOPED_TRACE(std::to_string(idle) + std::to_string(symmetry));
            Bench b(20, 14);
            // A 2 x 2 brush with one pixel of 8, so stamps leave two colours and the comparisons
            // check exact bytes.
            testing::SetBrushPixels(b.brush, {{kInk, kInk}, {kInk, 8}});
            if (symmetry) UseSymmetry(b, TSymmetry::kCyclic, 4, {10, 7});
            b.tools.SetToolState(kToolFreehand);
            // States after setup and after each stroke. The undo and redo loops walk them
            // backwards and forwards.
            std::vector<std::string> states{b.All()};
            const TPoint strokes[][2] = {{{2, 2}, {12, 3}}, {{4, 1}, {6, 10}}, {{3, 3}, {15, 9}}};
            for (const auto& stroke : strokes) {
                // A hover at the start point puts a preview on the frame just before the press.
                b.tools.PointerMove(0, stroke[0].x, stroke[0].y);
                b.Drag(stroke[0], stroke[1]);
                states.push_back(b.All());
                // The pointer hovers over the strokes and leaves: only commits stay.
                b.tools.PointerMove(0, 5, 2);
                b.tools.PointerMove(0, 12, 3);
                b.tools.PointerLeft();
                ASSERT_EQ(b.All(), states.back());
                if (idle) {
                    // The framework's idle work is expected to finish in one call.
                    b.tools.Idle();
                    EXPECT_FALSE(b.tools.HasIdleWork());
                    // The undo history's idle pass runs after the framework's.
                    b.project.Undo()->Idle();
                }
            }
            ASSERT_EQ(b.Steps(), 3);
            // Each undo, from the third stroke back to the first, must land on the recorded state.
            for (int k = 2; k >= 0; --k) {
                ASSERT_TRUE(b.project.Undo()->Undo().ok);
                EXPECT_EQ(b.All(), states[size_t(k)]);
            }
            // Redo walks forward again through states 1..3.
            for (size_t k = 1; k <= 3; ++k) {
                ASSERT_TRUE(b.project.Undo()->Redo().ok);
                EXPECT_EQ(b.All(), states[k]);
            }
        }
    }
}

// A long stroke looping round a symmetry centre touches a ring. Its record keeps the ring's cells, not
// the box around them, whether the state before was gathered while the stroke went on (colour-only
// projects) or taken at the release (with an alpha layer); antialiasing, which blends pixels beside
// the stroke, records the whole box. A line's previews come and go during the drag without reaching
// the record. Undo and redo land byte-exactly either way.
TEST(DrawingTools, LoopingStrokesAreRecordedByTheCellsTheyTouch) {
    struct Case {
        const char* name;
        int tool;
        bool alpha;
        bool antialias;
    };
    const Case cases[] = {{"freehand", kToolFreehand, false, false},
                          {"line with previews", kToolLine, false, false},
                          {"alpha layer", kToolFreehand, true, false},
                          {"antialiased", kToolFreehand, false, true}};
    // The centre of the 512 x 384 frame.
    constexpr int32_t kCentreX = 256, kCentreY = 192;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(512, 384);
        // An 8-bit alpha layer is added for the alpha case only.
        if (c.alpha) ASSERT_TRUE(b.project.EnableAlpha(true, false, 8));
        // Paint-mode settings are global, so they are reset before each case and again after the
        // loop.
        PaintModeSettings() = TPaintModeSettings{};
        PaintModeSettings().antialias = c.antialias;
        // A 5 x 5 square brush of ink.
        testing::SetBrushPixels(b.brush, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(5, kInk)));
        // Eight copies about the centre make the stroke touch a ring.
        UseSymmetry(b, TSymmetry::kCyclic, 8, {kCentreX, kCentreY});
        b.tools.SetToolState(c.tool);
        // The frames' bytes, both layers.
        auto state = [&] {
            std::string bytes;
            for (const TFrame* frame : {b.project.ColorFrame(1), b.project.AlphaFrame(1)})
                if (frame && (c.alpha || frame == b.project.ColorFrame(1)))
                    for (int32_t y = 0; y < frame->Height(); ++y)
                        bytes.append(reinterpret_cast<const char*>(frame->Row(y)), size_t(frame->Width()));
            return bytes;
        };
        // 31 points on a circle of radius 170. The angles run from 0.05 to 0.95 radians in steps
        // of 0.03, about 5 pixels apart. For k = 0 the point lies near (426, 184).
        std::vector<TPoint> ring;
        for (int k = 0; k <= 30; ++k) {
            const double angle = 0.05 + k * 0.03;
            ring.push_back({int32_t(std::lround(kCentreX + 170 * std::cos(angle))),
                            int32_t(std::lround(kCentreY - 170 * std::sin(angle)))});
        }
        // Hovers first, then presses and moves through every ring point, so the first move repeats
        // the press point.
        auto draw = [&] {
            b.tools.PointerMove(0, ring.front().x, ring.front().y);
            b.tools.PointerDown(kToolButtonPrimary, 0, ring.front().x, ring.front().y);
            for (const TPoint& p : ring)
                b.tools.PointerMove(0, p.x, p.y);
            b.tools.PointerUp(kToolButtonPrimary, 0, ring.back().x, ring.back().y);
        };
        const std::string before = state();
        draw();
        const std::string after = state();
        // The stroke has to change something, or the undo checks prove nothing.
        ASSERT_TRUE(after != before);
        ASSERT_EQ(b.Steps(), 1);
        // A captured stroke leaves the clean copy's refresh for the idle moment.
        EXPECT_EQ(b.tools.HasIdleWork(), !c.alpha && !c.antialias);

        TUndo& undo = *b.project.Undo();
        // The last history entry is expected to be a bitmap operation whose colour pieces the
        // checks below inspect.
        const auto* record = dynamic_cast<const TBitmapOperation*>(undo.History().Get(undo.Count() - 1));
        ASSERT_NE(record, nullptr);
        const std::vector<TPoint> marked = b.Marked();
        const TRectangle box = BoundsOf(marked);
        int64_t recorded = 0;
        // Total area of the recorded colour pieces.
        for (const TRectangle& piece : record->ColourPieces())
            recorded += int64_t(piece.width) * piece.height;
        // Every changed pixel must fall inside some recorded piece, or undo could not restore it.
        for (const TPoint& p : marked)
            ASSERT_TRUE(std::any_of(
                record->ColourPieces().begin(), record->ColourPieces().end(),
                [&](const TRectangle& r) { return HasArea(Intersect(r, MakeRect(p.x, p.y, 1, 1))); }))
                << p.x << "," << p.y;
        // Any marked pixel that is not pure ink shows that blending happened.
        const bool blended = std::any_of(marked.begin(), marked.end(), [&](const TPoint& p) {
            return b.Frame().GetPixel(p.x, p.y) != kInk;
        });
        EXPECT_EQ(blended, c.antialias);
        // Antialiasing is expected to record one piece covering the whole box. A freehand ring
        // must record less than half the area of its bounding box.
        if (c.antialias)
            EXPECT_EQ(record->ColourPieces().size(), 1u);
        else if (c.tool == kToolFreehand)
            EXPECT_LT(recorded, int64_t(box.width) * box.height / 2);

        // The pointer hovers before anything else: no idle moment came, the hover's preview comes and
        // goes and leaves the stroke as it was.
        b.tools.PointerMove(0, ring.back().x + 3, ring.back().y + 2);
        // The pointer moves back to the start of the stroke before leaving the frame.
        b.tools.PointerMove(0, ring.front().x, ring.front().y);
        b.tools.PointerLeft();
        // The hover has to do the pending refresh itself before drawing its preview.
        EXPECT_FALSE(b.tools.HasIdleWork());
        EXPECT_TRUE(state() == after);
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_TRUE(state() == before);
        // The history's idle pass between undo and redo must not disturb the redo.
        undo.Idle();
        ASSERT_TRUE(undo.Redo().ok);
        EXPECT_TRUE(state() == after);
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_TRUE(state() == before);
        // Drawn again over the undone state: the new stroke's record replaces the undone one.
        b.tools.FrameChangedOutside();
        // The same ring drawn over the undone state must give the same bytes, and its own undo
        // must reach the state before.
        draw();
        EXPECT_TRUE(state() == after);
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_TRUE(state() == before);
        EXPECT_TRUE(b.services.messages.Errors().empty());
    }
    // Puts the global settings back to defaults so later tests start from them.
    PaintModeSettings() = TPaintModeSettings{};
}

TEST(DrawingTools, RandomSequencesLeaveNoMarksAndCommitOneStepEach) {
    // Every tool here is chosen at random during a run.
    const int tools[] = {kToolFreehand,       kToolDots,
                         kToolLine,           kToolBox,
                         kToolCircle,         kToolFilledBox,
                         kToolFilledCircle,   kToolFill,
                         kToolPolygon,        kToolFilledPolygon,
                         kToolCurve,          kToolSpray,
                         kToolRotatedEllipse, kToolFilledRotatedEllipse,
                         kToolPipette,        kToolZoom,
                         kToolCrop,           kToolMoveCanvas,
                         kToolBrushResize,    kToolShearHorizontal,
                         kToolBendVertical,   kToolRotateFree};
    // 0 appears three times, so half of the events carry no modifier.
    const uint8_t modifiers[] = {0, 0, 0, kToolShift, kToolAlt, kToolAlt | kToolCtrl};
    // Runs past 24 also hold and release the quick-selection key at random over a mask, which then
    // counts as part of what commits change.
    for (uint32_t seed = 1; seed <= 36; ++seed) {
        SCOPED_TRACE(seed);
        // Seeds 25..36 use the quick-selection key; their state also includes the mask text.
        const bool quickKeys = seed > 24;
        bool keyHeld = false;
        Bench b(14, 10, 2);
        // For runs with the key, the mask is part of what a commit may change and undo must
        // restore.
        auto state = [&] { return b.All() + (quickKeys ? MaskText(b.project) : std::string()); };
        if (quickKeys) b.tools.Settings().quickSelectionKey = kQuickKey;
        // Odd runs start without a mask: the first mask stroke creates it, and its undo takes it away.
        if (quickKeys && seed % 2 == 0) {
            ASSERT_TRUE(b.project.EnableMask(true));
            b.project.GetMask()->SetAll();
            b.project.GetMask()->ClearBit(6, 4);
        }
        // A plus-shaped brush whose centre is 8 and whose corners are 0, so stamps leave more than
        // one colour.
        testing::SetBrushPixels(b.brush, {{0, kInk, 0}, {kInk, 8, kInk}, {0, kInk, 0}});
        // Odd seeds fill with a repeat of 1, even seeds with 0.
        b.tools.Settings().fillRepeat = int(seed % 2);
        // Every third run draws with symmetry, so the copies' previews are checked too.
        if (seed % 3 == 0) UseSymmetry(b, seed % 2 ? TSymmetry::kMirror : TSymmetry::kCyclic, 3, {7, 5});
        // Seeded with the run number, so each run replays the same sequence of events.
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        std::string committed = state();
        for (int step = 0; step < 60; ++step) {
            const int before = b.Steps();
            // x runs over -2..15 and y over -2..11, so events also fall up to two pixels outside
            // the 14 x 10 frame.
            const int32_t x = pick(18) - 2, y = pick(14) - 2;
            const uint8_t shift = modifiers[pick(int(std::size(modifiers)))];
            // One event in four uses the secondary button.
            const int button = pick(4) == 0 ? kToolButtonSecondary : kToolButtonPrimary;
            if (quickKeys && pick(5) == 0) {
                // Alternates press and release of the key, with keyHeld tracking which is next.
                keyHeld ? b.tools.KeyUp(kQuickKey, 0) : b.tools.KeyDown(kQuickKey, 0);
                keyHeld = !keyHeld;
            } else {
                // Seven outcomes: hover on 0 and 1, press, release, Escape, tool choice, and on 6
                // a release followed by the pointer leaving.
                switch (pick(7)) {
                case 0:
                case 1:
                    b.tools.PointerMove(shift, x, y);
                    break;
                case 2:
                    b.tools.PointerDown(button, shift, x, y);
                    break;
                case 3:
                    // While no drag is in progress, the release uses the primary button instead of
                    // the random one, so it cannot become a middle-button undo.
                    b.tools.PointerUp(b.tools.Stroking() ? button : kToolButtonPrimary, shift, x, y);
                    break;
                case 4:
                    b.tools.KeyDown(kToolKeyEscape, 0);
                    break;
                case 5:
                    // Choosing a tool ends a drag in progress as its release would.
                    b.tools.SetToolState(tools[pick(int(std::size(tools)))]);
                    break;
                default:
                    b.tools.PointerUp(b.tools.Stroking() ? button : kToolButtonPrimary, 0, x, y);
                    b.tools.PointerLeft();
                    break;
                }
            }
            // No single event may record more than one step.
            ASSERT_LE(b.Steps(), before + 1) << "at most one step per event";
            // Each new step is undone and redone on the spot. Undo must give back the last
            // committed state, redo the state just seen.
            if (b.Steps() == before + 1) {
                const std::string after = state();
                const int frame = b.project.CurrentFrame();
                b.project.Undo()->Undo();
                ASSERT_EQ(state(), committed) << "undo restores the frames before the commit";
                b.project.Undo()->Redo();
                ASSERT_EQ(state(), after);
                // Restores the current frame the commit left and tells the framework that frames
                // changed outside it before the next event.
                b.project.SetCurrentFrame(frame);
                b.tools.FrameChangedOutside();
                committed = after;
            }
            // At random, with no drag in progress, pending work is ended. Previews must then leave
            // nothing behind: the state has to equal the last commit.
            if (!b.tools.Stroking() && pick(3) == 0) {
                const int tool = b.tools.ToolState();
                b.tools.EndPending();
                ASSERT_EQ(state(), committed) << "nothing but commits stays, tool " << tool;
            }
        }
    }
}

} // namespace
} // namespace quillet
