// The main window with everything behind its canvas: strokes dragged across the magnify view reach the
// frame through the drawing tools as one undo step each, the Edit, Play and Colors menu items act on
// the current project.
#include "history/undo.h"
#include "model/gradient.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/core/playback.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_window.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QDockWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

QApplication& App() { return testing::OffscreenApplication("editor_wiring_tests"); }

struct AppFirst {
    AppFirst() { App(); }
};

// A shown main window (settings in a temporary folder) with a new 16 x 12 project of `frames` frames,
// its magnify view at zoom 8 scrolled to the top left corner.
struct Editor : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;

    void Open(int frames) { ASSERT_TRUE(EditorWindow::Open(16, 12, frames)); }
    void TearDown() override { Close(); }

    QPointF Screen(int32_t x, int32_t y) const {
        const TPoint p = view->Geometry().ImageToScreenCentre(x, y);
        return QPointF(p.x, p.y);
    }
    std::vector<uint8_t> Pixels(int n = 0) const {
        const TFrame* frame = project->ColorFrame(n ? n : project->CurrentFrame());
        return std::vector<uint8_t>(frame->Pixels(), frame->Pixels() + frame->PixelCount());
    }
    uint8_t At(int32_t x, int32_t y) const {
        return project->ColorFrame(project->CurrentFrame())->GetPixel(x, y);
    }
    void Run(const char* item) {
        QAction* action = form->Command(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
};

TEST_F(Editor, FreehandStrokeAcrossTheMagnifyViewPaintsAndUndoesAsOneStep) {
    Open(1);
    const uint8_t ink = uint8_t(form->Colours().Colour().foreground);
    const uint8_t paper = At(0, 0);
    ASSERT_NE(ink, paper);
    ASSERT_NE(project->Undo(), nullptr) << "a new project needs its history";
    const std::vector<uint8_t> before = Pixels();
    const int steps = project->Undo()->Count();

    // A horizontal run and a diagonal: the freehand tool joins the pointer positions.
    Drag({{2, 3}, {6, 3}, {9, 6}});
    for (int32_t x = 2; x <= 6; ++x)
        EXPECT_EQ(At(x, 3), ink) << "x " << x;
    for (int32_t d = 0; d <= 3; ++d)
        EXPECT_EQ(At(6 + d, 3 + d), ink) << "diagonal " << d;
    EXPECT_EQ(At(0, 0), paper);
    EXPECT_EQ(At(15, 11), paper);
    EXPECT_EQ(project->Undo()->Count(), steps + 1);
    EXPECT_TRUE(project->IsModified());
    const std::vector<uint8_t> painted = Pixels();
    // What the view shows follows the frame: the stroke's pixel is drawn in the ink's colour.
    const TPoint shown = view->Geometry().ImageToScreenCentre(4, 3);
    const TPaletteEntry entry = project->ColorFrame(1)->Palette()[ink];
    EXPECT_EQ(view->Screen().GetPixel(shown.x, shown.y) & 0xFFFFFFu,
              uint32_t(qRgb(entry.red, entry.green, entry.blue)) & 0xFFFFFFu);

    Run("Undo1");
    EXPECT_EQ(Pixels(), before);
    Run("Redo1");
    EXPECT_EQ(Pixels(), painted);

    // A second stroke in another colour is its own step.
    form->Colours().InUse(false).foreground = 3;
    Drag({{0, 10}, {4, 10}});
    EXPECT_EQ(At(4, 10), 3);
    EXPECT_EQ(At(4, 3), ink);
    Run("Undo1");
    EXPECT_EQ(Pixels(), painted);
}

// In a project with an active alpha layer a colour stroke unites alpha as well, and left-button Erase
// leaves the colours and clears alpha; on the alpha layer the brush paints the alpha pair.
TEST_F(Editor, StrokesOnAProjectWithAlphaReachTheAlphaLayer) {
    Open(1);
    ASSERT_TRUE(project->EnableAlpha(true, false, 8));
    TFrame* alpha = project->AlphaFrame(1);
    ASSERT_NE(alpha, nullptr);
    alpha->Fill(uint8_t(alpha->TransparentIndex()));
    const auto level = [&](int32_t x, int32_t y) { return alpha->AlphaLevels()[alpha->GetPixel(x, y)]; };
    const uint8_t ink = uint8_t(form->Colours().Colour().foreground);

    Drag({{1, 2}, {8, 2}});
    EXPECT_EQ(At(4, 2), ink);
    EXPECT_EQ(level(4, 2), 255) << "the colour stroke made its pixels opaque";
    EXPECT_EQ(level(4, 5), 0);

    Run("miPaintModeErase");
    Drag({{1, 2}, {8, 2}});
    EXPECT_EQ(At(4, 2), ink) << "left-button Erase keeps the colour";
    EXPECT_EQ(level(4, 2), 0) << "and clears alpha";
    Run("Paint");

    // An inactive alpha layer is left alone.
    project->SetAlphaActive(false);
    form->Colours().InUse(false).foreground = 4;
    Drag({{1, 7}, {8, 7}});
    EXPECT_EQ(At(4, 7), 4);
    EXPECT_EQ(level(4, 7), 0);
    project->SetAlphaActive(true);

    // On the alpha layer the alpha pair's foreground is painted, not the colour pair's.
    project->layerSelector = 0;
    form->Colours().InUse(true).foreground = 77;
    const std::vector<uint8_t> colours = Pixels();
    Drag({{1, 9}, {8, 9}});
    EXPECT_EQ(alpha->GetPixel(4, 9), 77);
    EXPECT_EQ(Pixels(), colours) << "the colour layer is untouched";
}

// The info panel's "Opacity:" box scales what a colour stroke adds to alpha; switched off it is 255.
TEST_F(Editor, OpacityBoxScalesTheAlphaOfStrokes) {
    Open(1);
    ASSERT_TRUE(project->EnableAlpha(true, false, 8));
    TFrame* alpha = project->AlphaFrame(1);
    alpha->Fill(uint8_t(alpha->TransparentIndex()));
    const auto level = [&](int32_t x, int32_t y) { return int(alpha->AlphaLevels()[alpha->GetPixel(x, y)]); };
    auto* on = form->findChild<QCheckBox*>(QStringLiteral("CheckBoxOpacity"));
    auto* value = form->findChild<QSpinBox*>(QStringLiteral("SpinOpacity"));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->isEnabled());
    on->click();
    EXPECT_TRUE(value->isEnabled());
    value->setValue(128);
    Drag({{1, 2}, {8, 2}});
    EXPECT_NEAR(level(4, 2), 128, 2);
    on->click();
    Drag({{1, 5}, {8, 5}});
    EXPECT_EQ(level(4, 5), 255);
}

// Color Cycle moves the paint colour on stamp by stamp; the next stroke starts where the last one left
// off, not at the colour the window held before.
TEST_F(Editor, ColorCycleStrokesContinueFromTheLastColour) {
    Open(1);
    Run("Colorcycle");
    TGradient& gradient = project->Gradient(project->CurrentGradient(kLayerSelected));
    ASSERT_EQ(form->Colours().Colour().foreground, gradient.FirstIndex());
    Drag({{1, 4}, {5, 4}});
    EXPECT_EQ(At(1, 4), gradient.FirstIndex());
    const int next = form->Colours().Colour().foreground;
    EXPECT_NE(next, gradient.FirstIndex()) << "the window's colour followed the stroke";
    Drag({{1, 8}, {5, 8}});
    EXPECT_EQ(At(1, 8), next);
}

// The keypad "*" over the canvas starts and stops the gradient colour cycling.
TEST_F(Editor, KeypadStarTogglesColourCycling) {
    Open(1);
    project->Gradient(1).enabled = true;
    ASSERT_FALSE(form->Wiring()->Driver().Cycler().Running());
    QTest::keyClick(view, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(form->Wiring()->Driver().Cycler().Running());
    QTest::keyClick(view, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_FALSE(form->Wiring()->Driver().Cycler().Running());
}

TEST_F(Editor, ColorsMenuSwapActsOnTheFrameAndUndoes) {
    Open(1);
    Drag({{1, 1}, {5, 1}});
    const std::vector<uint8_t> painted = Pixels();
    const uint8_t ink = At(1, 1), paper = At(0, 0);
    Run("Picture");
    EXPECT_EQ(At(1, 1), paper);
    EXPECT_EQ(At(0, 0), ink);
    Run("Undo1");
    EXPECT_EQ(Pixels(), painted);
}

TEST_F(Editor, PlayMenuRunsPlaybackAndStopEndsIt) {
    Open(3);
    TWorkspace& ws = form->Workspace();
    ASSERT_EQ(ws.StateOf(*project), int(kPlaybackIdle));
    Run("LoopForward1");
    EXPECT_NE(ws.StateOf(*project), int(kPlaybackIdle));
    // While playing the canvas takes no strokes.
    const std::vector<uint8_t> before = Pixels(1);
    Drag({{1, 1}, {5, 1}});
    EXPECT_EQ(Pixels(1), before);
    QTest::qWait(120);
    Run("Stop1");
    EXPECT_EQ(ws.StateOf(*project), int(kPlaybackIdle));
}

TEST_F(Editor, ClosingTheProjectLeavesTheViewsEmpty) {
    Open(1);
    Drag({{1, 1}, {2, 1}});
    project->SetModified(false);
    ASSERT_TRUE(form->Workspace().CloseProject(project));
    EXPECT_EQ(view->Project(), nullptr);
    // Input after the close reaches nothing.
    view->ScrollTo(0, 0);
    Run("Undo1");
}

} // namespace
} // namespace quillet

// Qt's font database and the font libraries under it keep caches alive past exit; our own allocations
// are still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}
