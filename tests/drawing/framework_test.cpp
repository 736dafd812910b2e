// The tool state machine: previews never leave marks, every commit is one undo step that undoes
// byte-exactly, and the tools' first and second stages behave as the toolbox promises.
#include "drawing/framework.h"

#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/drawing_fixtures.h"
#include "history/undo.h"
#include "model/palette.h"
#include "model/project.h"
#include "model/work_buffers.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;

constexpr uint8_t kBack = 50; // the frames' fill
constexpr uint8_t kInk = 7;   // what the brush paints

// A project of `frames` frames of width x height filled with kBack, a 1 x 1 brush painting kInk and a
// framework on them.
struct Bench {
    FakeServices services;
    TProject project;
    testing::ProjectSubject subject{project};
    TZBrush brush;
    TPalette palette;
    TDrawingFramework tools{brush, &palette};

    Bench(int32_t width, int32_t height, int frames = 1) {
        project.SetSize(width, height, frames);
        for (int n = 1; n <= frames; ++n) {
            project.ColorFrame(n)->SetPalette(testing::GreyEntries(), true, false);
            project.ColorFrame(n)->Fill(kBack);
        }
        project.SetUndo(Attach(new TUndo(&subject)));
        palette.SetEntries(testing::GreyEntries());
        testing::SetBrushPixels(brush, {{kInk}});
        brush.SetDrawingColours({9, 2, 255, 0, 255});
        brush.SetColors(9, 0, false);
        tools.SetProject(&project);
        base = project.Undo()->Count();
    }
    int base = 0;
    ~Bench() { FreeWorkBuffers(); }

    TFrame& Frame(int n = 0) { return *project.ColorFrame(n ? n : project.CurrentFrame()); }
    int Steps() { return project.Undo()->Count() - base; }
    void Click(int32_t x, int32_t y, uint8_t shift = 0, int button = kToolButtonPrimary) {
        tools.PointerDown(button, shift, x, y);
        tools.PointerUp(button, shift, x, y);
    }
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
    std::string All() {
        std::string text;
        for (int n = 1; n <= project.FrameCount(); ++n)
            text += FrameText(*project.ColorFrame(n)) + "#";
        return text;
    }
};

TRectangle BoundsOf(const std::vector<TPoint>& points) {
    TGreedyRectangle box;
    for (const TPoint& p : points)
        box.Include(MakeRect(p.x, p.y, 1, 1));
    return box.Rect();
}

TEST(DrawingTools, TheToolboxCases) {
    struct Case {
        const char* name;
        int32_t width, height;
        std::function<void(Bench&)> run;
    };
    const std::vector<Case> cases = {
        {"a click in freehand stamps once and is one step", 8, 6,
         [](Bench& b) {
             b.Click(3, 2);
             EXPECT_EQ(b.Marked(), (std::vector<TPoint>{{3, 2}}));
             EXPECT_EQ(b.Frame().GetPixel(3, 2), kInk);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Alt makes the box a square", 24, 24,
         [](Bench& b) {
             b.tools.SetToolState(kToolBox);
             b.Drag({10, 10}, {20, 15}, kToolAlt);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(10, 10, 11, 11));
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"the square modifier can be remapped", 24, 24,
         [](Bench& b) {
             b.tools.Settings().frameModifier = kToolCtrl;
             b.tools.Settings().everyFrameModifier = kToolAlt;
             b.tools.SetToolState(kToolBox);
             b.Drag({10, 10}, {20, 15}, kToolAlt);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(10, 10, 11, 6)) << "Alt means nothing now";
             b.tools.PointerUp(kToolButtonMiddle, 0, 0, 0);
             b.Drag({10, 10}, {20, 15}, kToolCtrl);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(10, 10, 11, 11));
         }},
        {"Shift keeps a mostly horizontal stroke on its row until released", 12, 10,
         [](Bench& b) {
             b.tools.PointerDown(kToolButtonPrimary, kToolShift, 2, 2);
             b.tools.PointerMove(kToolShift, 6, 3);
             b.tools.PointerMove(kToolShift, 8, 7);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(2, 2, 7, 1));
             b.tools.PointerMove(0, 8, 6);
             b.tools.PointerUp(kToolButtonPrimary, 0, 8, 6);
             EXPECT_EQ(b.Frame().GetPixel(8, 6), kInk);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Escape while bending a curve leaves nothing and returns to the chord", 12, 10,
         [](Bench& b) {
             b.tools.SetToolState(kToolCurve);
             b.Drag({1, 1}, {9, 1});
             EXPECT_EQ(b.tools.ToolState(), kToolCurveBend);
             b.tools.PointerMove(0, 5, 6);
             EXPECT_FALSE(b.Marked().empty()) << "the bent curve is previewed";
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
             b.Click(5, 6);
             EXPECT_EQ(b.tools.ToolState(), kToolCurve);
             EXPECT_GT(BoundsOf(b.Marked()).height, 1);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"filled polygon: close only with three points, then fill as one step", 10, 8,
         [](Bench& b) {
             b.tools.SetToolState(kToolFilledPolygon);
             b.Click(1, 1);
             b.Click(2, 2); // within 1.5 of the first point, but too few points to close
             EXPECT_EQ(b.tools.ToolState(), kToolFilledPolygonNext);
             EXPECT_EQ(b.tools.PolygonPoints().size(), 2u);
             b.Click(7, 6);
             b.Click(7, 1);
             EXPECT_EQ(b.Steps(), 0);
             b.Click(2, 1); // closes
             EXPECT_EQ(b.tools.ToolState(), kToolFilledPolygon);
             EXPECT_EQ(b.Steps(), 1);
             EXPECT_NE(b.Frame().GetPixel(5, 3), kBack) << "inside is filled";
             EXPECT_EQ(b.Frame().GetPixel(1, 6), kBack) << "outside stays";
             EXPECT_EQ(b.Frame().GetPixel(9, 7), kBack);
         }},
        {"Escape in the filled polygon removes the outline", 10, 8,
         [](Bench& b) {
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
             b.tools.SetToolState(kToolPolygon);
             b.Click(1, 1);
             b.Click(6, 1);
             b.Click(6, 5);
             EXPECT_EQ(b.Steps(), 2);
             b.Click(3, 3, 0, kToolButtonSecondary);
             EXPECT_EQ(b.tools.ToolState(), kToolPolygon);
             EXPECT_EQ(b.Frame().GetPixel(6, 3), kInk);
         }},
        {"a line is drawn between press and release", 10, 8,
         [](Bench& b) {
             b.tools.SetToolState(kToolLine);
             b.tools.PointerDown(kToolButtonPrimary, 0, 1, 1);
             b.tools.PointerMove(0, 8, 6);
             b.tools.PointerMove(0, 8, 2);
             b.tools.PointerUp(kToolButtonPrimary, 0, 8, 2);
             EXPECT_EQ(BoundsOf(b.Marked()), MakeRect(1, 1, 8, 2)) << "the first preview is gone";
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"the pipette takes the colour and hands back the tool", 8, 6,
         [](Bench& b) {
             b.Frame().SetPixel(4, 4, 33);
             b.tools.SetToolState(kToolLine);
             b.tools.SetToolState(kToolPipette);
             b.Click(4, 4);
             EXPECT_EQ(b.brush.DrawingColours().foreground, 33);
             EXPECT_EQ(b.tools.ToolState(), kToolLine);
         }},
        {"Alt pipette replaces the colour everywhere as one step", 8, 6,
         [](Bench& b) {
             b.Frame().SetPixel(1, 1, 33);
             b.Frame().SetPixel(6, 4, 33);
             b.tools.SetToolState(kToolPipette);
             b.Click(1, 1, kToolAlt);
             EXPECT_EQ(b.Frame().GetPixel(1, 1), 9);
             EXPECT_EQ(b.Frame().GetPixel(6, 4), 9);
             EXPECT_EQ(b.Steps(), 1);
         }},
        {"Alt moves to the next frame after a stroke", 8, 6,
         [](Bench& b) {
             b.project.SetFrameCount(3, false, false);
             b.Click(2, 2, kToolAlt);
             EXPECT_EQ(b.project.CurrentFrame(), 2);
             b.Click(3, 3, kToolAlt);
             EXPECT_EQ(b.project.CurrentFrame(), 3);
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(3, 3), kInk);
         }},
        {"Alt+Ctrl stamps every following frame as one step", 8, 6,
         [](Bench& b) {
             b.project.SetFrameCount(3, false, false);
             for (int n = 1; n <= 3; ++n)
                 b.project.ColorFrame(n)->Fill(kBack);
             b.project.SetCurrentFrame(2);
             const std::string before = b.All();
             b.Click(4, 3, kToolAlt | kToolCtrl);
             EXPECT_EQ(b.project.ColorFrame(1)->GetPixel(4, 3), kBack);
             EXPECT_EQ(b.project.ColorFrame(2)->GetPixel(4, 3), kInk);
             EXPECT_EQ(b.project.ColorFrame(3)->GetPixel(4, 3), kInk);
             EXPECT_EQ(b.Steps(), 1);
             b.project.Undo()->Undo();
             EXPECT_EQ(b.All(), before);
         }},
        {"a repeated fill over frames is one step", 8, 6,
         [](Bench& b) {
             b.project.SetFrameCount(3, false, false);
             for (int n = 1; n <= 3; ++n)
                 b.project.ColorFrame(n)->Fill(kBack);
             const std::string before = b.All();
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
             b.Frame().FillArea(20, 4, 0, 7, 5, nullptr);
             b.tools.SetToolState(kToolFill);
             b.tools.PointerDown(kToolButtonPrimary, 0, 1, 1);
             b.tools.PointerMove(0, 6, 4);
             b.tools.PointerUp(kToolButtonPrimary, 0, 6, 4);
             EXPECT_EQ(b.Frame().GetPixel(6, 4), 20) << "the right half keeps its colour";
             EXPECT_EQ(b.Frame().GetPixel(0, 5), 9);
         }},
        {"a mask keeps the stroke out of unselected pixels", 8, 6,
         [](Bench& b) {
             ASSERT_TRUE(b.project.EnableMask(true));
             b.project.GetMask()->SetAll();
             b.project.GetMask()->ClearBit(3, 2);
             b.tools.SetToolState(kToolLine);
             b.Drag({1, 2}, {5, 2});
             EXPECT_EQ(b.Frame().GetPixel(3, 2), kBack);
             EXPECT_EQ(b.Frame().GetPixel(4, 2), kInk);
         }},
        {"pattern and tile-map refusals: spray in a tile-map project", 8, 6,
         [](Bench& b) {
             b.project.projectType = kProjectTileMap;
             b.tools.SetToolState(kToolSpray);
             b.Click(3, 3);
             EXPECT_EQ(b.services.messages.Errors(),
                       std::vector<std::string>{Text("STRING_CONST.tools.error.tileMap")});
             EXPECT_TRUE(b.Marked().empty());
         }},
        {"a crop frame is taken back by Escape", 8, 6,
         [](Bench& b) {
             b.tools.SetToolState(kToolCrop);
             b.Drag({1, 1}, {5, 4});
             EXPECT_EQ(b.tools.ToolState(), kToolCropConfirm);
             EXPECT_FALSE(b.Marked().empty());
             b.tools.KeyDown(kToolKeyEscape, 0);
             EXPECT_EQ(b.tools.ToolState(), kToolCrop);
             EXPECT_TRUE(b.Marked().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.width, c.height);
        c.run(bench);
    }
}

// Polygons and captured outlines keep every point the user clicks.
TEST(DrawingTools, PolygonOutlinesAreNotCutShort) {
    Bench b(64, 64);
    b.tools.SetToolState(kToolFilledPolygon);
    b.Click(5, 5);
    for (int k = 0; k < 2100; ++k)
        b.Click(20 + k % 40, 20 + (k / 40) % 40);
    EXPECT_EQ(b.tools.PolygonPoints().size(), 2101u);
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
        b.Click(1, 1); // one committed step
        const std::string afterFirst = b.All();
        b.tools.SetToolState(tool);
        // Something pending: a drag in progress, then hover for second stages.
        b.tools.PointerDown(kToolButtonPrimary, 0, 3, 3);
        b.tools.PointerMove(0, 8, 7);
        const int steps = b.Steps();
        b.tools.PointerUp(kToolButtonMiddle, 0, 8, 7);
        EXPECT_FALSE(b.tools.Stroking());
        EXPECT_FALSE(b.tools.PreviewShown());
        EXPECT_EQ(b.project.Undo()->Position(), b.project.Undo()->Count() - 2) << "one step undone";
        if (b.Steps() == steps)
            EXPECT_EQ(b.All(), initial) << "nothing was pending to commit: the first stroke is undone";
        else
            EXPECT_EQ(b.All(), afterFirst) << "the stroke the middle button ended is undone";
        b.tools.PointerUp(kToolButtonMiddle, kToolShift, 0, 0);
        EXPECT_EQ(b.project.Undo()->Position(), b.project.Undo()->Count() - 1) << "Shift redoes";
    }
}

// Random hover, drag and Escape sequences over every tool: while nothing is committed the frames
// equal the clean copy once the preview is taken off, and every commit is one step that undoes to the
// frames before it and redoes to the frames after it, byte for byte.
TEST(DrawingTools, RandomSequencesLeaveNoMarksAndCommitOneStepEach) {
    const int tools[] = {kToolFreehand,       kToolDots,
                         kToolLine,           kToolBox,
                         kToolCircle,         kToolFilledBox,
                         kToolFilledCircle,   kToolFill,
                         kToolPolygon,        kToolFilledPolygon,
                         kToolCurve,          kToolSpray,
                         kToolRotatedEllipse, kToolFilledRotatedEllipse,
                         kToolPipette,        kToolZoom,
                         kToolCrop,           kToolMoveCanvas};
    const uint8_t modifiers[] = {0, 0, 0, kToolShift, kToolAlt, kToolAlt | kToolCtrl};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        Bench b(14, 10, 2);
        testing::SetBrushPixels(b.brush, {{0, kInk, 0}, {kInk, 8, kInk}, {0, kInk, 0}});
        b.tools.Settings().fillRepeat = int(seed % 2);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        std::string committed = b.All();
        for (int step = 0; step < 60; ++step) {
            const int before = b.Steps();
            const int32_t x = pick(18) - 2, y = pick(14) - 2;
            const uint8_t shift = modifiers[pick(int(std::size(modifiers)))];
            const int button = pick(4) == 0 ? kToolButtonSecondary : kToolButtonPrimary;
            switch (pick(7)) {
            case 0:
            case 1:
                b.tools.PointerMove(shift, x, y);
                break;
            case 2:
                b.tools.PointerDown(button, shift, x, y);
                break;
            case 3:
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
            ASSERT_LE(b.Steps(), before + 1) << "at most one step per event";
            if (b.Steps() == before + 1) {
                const std::string after = b.All();
                const int frame = b.project.CurrentFrame();
                b.project.Undo()->Undo();
                ASSERT_EQ(b.All(), committed) << "undo restores the frames before the commit";
                b.project.Undo()->Redo();
                ASSERT_EQ(b.All(), after);
                b.project.SetCurrentFrame(frame);
                b.tools.FrameChangedOutside();
                committed = after;
            }
            if (!b.tools.Stroking() && pick(3) == 0) {
                const int state = b.tools.ToolState();
                b.tools.EndPending();
                ASSERT_EQ(b.All(), committed) << "nothing but commits stays, tool " << state;
            }
        }
    }
}

} // namespace
} // namespace quillet
