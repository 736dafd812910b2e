// The canvas-view, mask, undo and playback items of the running editor, driven through their QActions
// (or the frame scroll bar) in a main window with a project open; each checks what the model or the
// view shows afterwards.
#include "drawing/framework.h"
#include "drawing/tool_state.h"
#include "history/undo.h"
#include "model/boolean_map.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/grid_settings.h"
#include "shell/core/commands.h"
#include "shell/core/playback.h"
#include "shell/core/workspace.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_ui/view_binder.h"
#include "shell/editor_window.h"
#include "shell/settings_ui/settings.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

// Returns the offscreen QApplication for this test binary, made under its own name; every fixture
// and test reaches it before creating any widget.
QApplication& App() { return testing::OffscreenApplication("editor_menus_tests"); }

// Listed before testing::EditorWindow among Menus' bases, so its constructor runs App() first: C++
// builds base classes in declaration order, and the window base then finds an application already
// in place.
struct AppFirst {
    AppFirst() { App(); }
};

// Opens no project in SetUp: each test calls Open or MakeWindow itself with the image size and
// frame count it needs, and TearDown undoes what may outlive the window.
struct Menus : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;

    void TearDown() override {
        // The tool-cursor flag is static on TdrawingAreaFrame, not part of the window. Without
        // this reset, a test that hid the cursors through ShowHideCursor would leave them hidden
        // for every later test in the process.
        TdrawingAreaFrame::SetToolCursorsShown(true);
        Close();
    }
    // Fails on a missing or disabled item rather than triggering nothing. A failed ASSERT returns
    // only from this helper, so the calling test goes on and later expectations report the
    // consequences.
    void Run(const char* item) {
        QAction* action = form->Command(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    // A missing action counts as disabled, so the playback tests can probe menus without
    // dereferencing null.
    bool Enabled(const char* item) const {
        QAction* action = form->Command(item);
        return action && action->isEnabled();
    }
    float Zoom() const { return view->Geometry().zoom; }
    // Copies frame n's colour indices byte for byte so whole frames can be compared with ==; n
    // goes straight to ColorFrame, and the tests pass 1 for the first frame.
    std::vector<uint8_t> Pixels(int n) const {
        const TFrame* frame = project->ColorFrame(n);
        return std::vector<uint8_t>(frame->Pixels(), frame->Pixels() + frame->PixelCount());
    }
    // Every bit of the mask equals `on`.
    bool MaskIs(bool on) const {
        // No mask yields false, so MaskIs(false) tells an all-clear mask apart from no mask at
        // all.
        const TBooleanMap* mask = project->GetMask();
        if (!mask) return false;
        for (int32_t y = 0; y < mask->Height(); ++y)
            for (int32_t x = 0; x < mask->Width(); ++x)
                if (mask->GetBit(x, y) != on) return false;
        return true;
    }
};

TEST_F(Menus, ItemsCarryTheirShortcuts) {
    ASSERT_TRUE(MakeWindow(false));
    // Each row pairs an item with the portable text of its shortcut. QKeySequence parses that
    // text, so the comparison does not depend on how the platform spells keys.
    const std::pair<const char*, const char*> rows[] = {
        {cmd::Z1, "Ctrl+1"},           {cmd::z10, "Ctrl+0"},           {cmd::ZoomIn1, "="},
        {cmd::ZoomOut1, "-"},          {cmd::MoveViewRight1, "Right"}, {cmd::MoveViewupfast, "Shift+Up"},
        {cmd::LeftMost1, "Home"},      {cmd::Bottom1, "Shift+End"},    {cmd::Nudge1, "N"},
        {cmd::N11Display1, "W"},       {cmd::ShowZoomgrid1, "Alt+G"},  {cmd::miToggleGrid8, "Ctrl+Alt+F8"},
        {cmd::ShowHideCursor, "Ctrl+Alt+P"}, {cmd::Mask1, "Alt+M"},    {cmd::UndoAll, "Ctrl+U"},
        {cmd::RedoAll, "Ctrl+I"},
    };
    for (const auto& [name, key] : rows) {
        QAction* action = form->Command(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), QKeySequence(key)) << name;
    }
}

// Each level item sets an absolute zoom whatever came before, and the list ends on z3 so the step
// items start from 3: ZoomIn1 gives 4, then two ZoomOut1 give 3 and 2, one level per step.
TEST_F(Menus, ZoomLevelsAndZoomSteps) {
    ASSERT_TRUE(Open(64, 48, 1));
    const std::pair<const char*, float> levels[] = {
        {cmd::Z1, 1}, {cmd::z2, 2}, {cmd::z5, 5}, {cmd::z9, 9}, {cmd::z10, 10}, {cmd::z3, 3},
    };
    for (const auto& [name, zoom] : levels) {
        Run(name);
        EXPECT_EQ(Zoom(), zoom) << name;
    }
    Run(cmd::ZoomIn1);
    EXPECT_EQ(Zoom(), 4);
    Run(cmd::ZoomOut1);
    Run(cmd::ZoomOut1);
    EXPECT_EQ(Zoom(), 2);
}

TEST_F(Menus, MoveViewAndJumpToTheBorders) {
    // A 600 x 500 image at zoom 8 is far larger than the view, so there is room to scroll both
    // ways before the borders stop it.
    ASSERT_TRUE(Open(600, 500, 1));
    Run(cmd::z8);
    Run(cmd::LeftMost1);
    Run(cmd::Top1);
    const TViewGeometry& g = view->Geometry();
    ASSERT_EQ(g.scrollX, 0);
    ASSERT_EQ(g.scrollY, 0);
    Run(cmd::MoveViewRight1);
    // step records one small move right from the left border; the fast move must then add more
    // than that.
    const int32_t step = g.scrollX;
    EXPECT_GT(step, 0);
    Run(cmd::MoveViewrightfast);
    EXPECT_GT(g.scrollX - step, step) << "a page is more than a tenth";
    Run(cmd::MoveViewleft);
    Run(cmd::MoveViewdown);
    EXPECT_GT(g.scrollY, 0);
    // One small step down followed by a fast step up overshoots the top, and the scroll stops at 0
    // rather than going negative.
    Run(cmd::MoveViewupfast);
    EXPECT_EQ(g.scrollY, 0);

    Run(cmd::RightMost1);
    const int32_t right = g.scrollX;
    // The right border lies beyond any single small step, and a further move right leaves it
    // unchanged.
    EXPECT_GT(right, step);
    Run(cmd::MoveViewRight1);
    EXPECT_EQ(g.scrollX, right) << "the right border ends flush";
    Run(cmd::Bottom1);
    const int32_t bottom = g.scrollY;
    EXPECT_GT(bottom, 0);
    Run(cmd::MoveViewdownfast);
    EXPECT_EQ(g.scrollY, bottom);
    // LeftMost1 moves only the horizontal scroll; the vertical position stays at the bottom.
    Run(cmd::LeftMost1);
    EXPECT_EQ(g.scrollX, 0);
    EXPECT_EQ(g.scrollY, bottom);
}

TEST_F(Menus, SwapZoomLevelKeepsASecondValuePerProject) {
    ASSERT_TRUE(Open(64, 48, 1));
    TViewMenuBinder* views = form->Wiring()->ViewMenus();
    ASSERT_NE(views, nullptr);
    // z6 sets the zoom to 6 while the second value stays at its start value of 1. Each N11Display1
    // swaps the two: 6/1 becomes 1/6, then 6/1, then 1/6 again.
    Run(cmd::z6);
    EXPECT_EQ(views->SecondZoom(), 1);
    Run(cmd::N11Display1);
    EXPECT_EQ(Zoom(), 1);
    EXPECT_EQ(views->SecondZoom(), 6);
    Run(cmd::N11Display1);
    EXPECT_EQ(Zoom(), 6);
    Run(cmd::N11Display1);
    // After the third swap the first project sits at zoom 1 and keeps 6 as its second value;
    // reactivating it must bring that 6 back.
    TProject* first = project;
    // Another project starts with its own second value; the first one's comes back with it.
    ASSERT_TRUE(NewProject(32, 32, 1));
    EXPECT_EQ(views->SecondZoom(), 1);
    ASSERT_TRUE(form->Workspace().Activate(first));
    EXPECT_EQ(views->SecondZoom(), 6);
    Run(cmd::N11Display1);
    EXPECT_EQ(Zoom(), 6);
}

TEST_F(Menus, SinglePixelCursorAndMaskOutlineAreToggles) {
    ASSERT_TRUE(Open(16, 12, 1));
    QAction* cursor = form->Command(cmd::ShowHideCursor);
    // The cursor flag is static, so it is checked as the starting state. The item's check mark is
    // the inverse of the flag: checked means cursors hidden.
    ASSERT_TRUE(TdrawingAreaFrame::ToolCursorsShown());
    EXPECT_FALSE(cursor->isChecked());
    Run(cmd::ShowHideCursor);
    EXPECT_FALSE(TdrawingAreaFrame::ToolCursorsShown());
    EXPECT_TRUE(cursor->isChecked());
    Run(cmd::ShowHideCursor);
    EXPECT_TRUE(TdrawingAreaFrame::ToolCursorsShown());

    TSettings& settings = form->Settings();
    // The mask-outline preference starts at whatever the settings hold, so each trigger is
    // compared against that start value and its negation rather than a fixed value.
    const bool before = settings.presets.showMaskSelection;
    EXPECT_EQ(form->Command(cmd::miShowMaskSelection)->isChecked(), before);
    Run(cmd::miShowMaskSelection);
    EXPECT_EQ(settings.presets.showMaskSelection, !before);
    Run(cmd::miShowMaskSelection);
    EXPECT_EQ(settings.presets.showMaskSelection, before);
}

TEST_F(Menus, DisplayGridItemsSwitchTheProjectsGrids) {
    ASSERT_TRUE(Open(16, 12, 1));
    TDisplayGrids& grids = project->grids;
    // Forced off so the first ShowZoomgrid1 must switch it on, whatever the project's default was.
    grids.enabled = false;
    QAction* show = form->Command(cmd::ShowZoomgrid1);
    Run(cmd::ShowZoomgrid1);
    EXPECT_TRUE(grids.enabled);
    EXPECT_TRUE(show->isChecked());
    Run(cmd::ShowZoomgrid1);
    EXPECT_FALSE(grids.enabled);

    // layers[0] and layers[7] belong to miToggleGrid1 and miToggleGrid8. Their start values are
    // saved because each item flips its layer rather than setting it.
    const bool first = grids.layers[0].enabled, eighth = grids.layers[7].enabled;
    Run(cmd::miToggleGrid1);
    Run(cmd::miToggleGrid8);
    EXPECT_EQ(grids.layers[0].enabled, !first);
    EXPECT_EQ(grids.layers[7].enabled, !eighth);
    // A grid beyond the project's layers is left alone.
    grids.count = 3;
    const bool fifth = grids.layers[4].enabled;
    Run(cmd::miToggleGrid5);
    EXPECT_EQ(grids.layers[4].enabled, fifth);

    // The grid options dialog: whatever it leaves, the check mark follows the project.
    bool shown = false;
    // The action opens a modal dialog from inside trigger(). A zero-delay timer fires once that
    // dialog's event loop runs, and qobject_cast returns null if some other widget is modal, in
    // which case shown stays false.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<TDlgDrawingGridSettings*>(QApplication::activeModalWidget())) {
            shown = true;
            project->grids.enabled = true;
            dialog->accept();
        }
    });
    Run(cmd::AdjustZoomgrid1);
    EXPECT_TRUE(shown);
    // The dialog set grids.enabled to true from inside, and the item's check mark must reflect the
    // project afterwards, not the state from before the dialog.
    EXPECT_TRUE(show->isChecked());
}

TEST_F(Menus, MaskItemsSelectInvertAndUndo) {
    ASSERT_TRUE(Open(16, 12, 1));
    ASSERT_FALSE(project->HasMask());
    // Select-all creates the mask with every bit set, so invert leaves every bit clear and one
    // Undo1 restores the all-set mask.
    Run(cmd::miMaskSelectAll);
    ASSERT_TRUE(project->HasMask());
    EXPECT_TRUE(MaskIs(true));
    Run(cmd::miMaskInvert);
    EXPECT_TRUE(MaskIs(false));
    Run(cmd::Undo1);
    EXPECT_TRUE(MaskIs(true)) << "the inversion is one undo step";
    Run(cmd::miMaskSelectNone);
    EXPECT_FALSE(project->HasMask());
    Run(cmd::Undo1);
    ASSERT_TRUE(project->HasMask()) << "select none is one undo step";
    EXPECT_TRUE(MaskIs(true));
    // Mask switches the mask off and on again.
    Run(cmd::Mask1);
    EXPECT_FALSE(project->HasMask());
    Run(cmd::Mask1);
    EXPECT_TRUE(project->HasMask());
}

// The quick-selection key: held while drawing, the stroke goes into the mask and its release brings the
// tool back; pressed and released without drawing, the quick stencil follows, and a second press ends it.
TEST_F(Menus, QuickSelectionKeyDrawsIntoTheMaskOrPicksTheStencil) {
    ASSERT_TRUE(Open(16, 12, 1));
    TDrawingFramework& tools = form->Wiring()->Tools();
    // The quick-selection item stands for a key press; releasing Key_E on the view ends it. The
    // drag from (2,2) to (6,2) passes (4,2), which must be set in the mask while frame 1's pixels
    // stay as they were.
    ASSERT_EQ(tools.ToolState(), kToolFreehand);
    const std::vector<uint8_t> before = Pixels(1);
    Run(cmd::miQuickSelection);
    EXPECT_EQ(tools.ToolState(), kToolQuickSelection);
    Drag({{2, 2}, {6, 2}});
    QTest::keyRelease(view, Qt::Key_E);
    EXPECT_EQ(tools.ToolState(), kToolFreehand);
    EXPECT_EQ(Pixels(1), before) << "the stroke went into the mask";
    ASSERT_TRUE(project->HasMask());
    EXPECT_TRUE(project->GetMask()->GetBit(4, 2));

    // A press and release with no stroke in between picks the quick stencil instead, and a second
    // trigger returns to Freehand.
    Run(cmd::miQuickSelection);
    QTest::keyRelease(view, Qt::Key_E);
    EXPECT_EQ(tools.ToolState(), kToolQuickStencil);
    Run(cmd::miQuickSelection);
    EXPECT_EQ(tools.ToolState(), kToolFreehand);
}

// Create Mask by drawing: strokes go into the mask and leave the pixels; chosen again, Paint is back.
TEST_F(Menus, CreateMaskByDrawingTogglesTheSelectionMode) {
    ASSERT_TRUE(Open(16, 12, 1));
    const std::vector<uint8_t> before = Pixels(1);
    QAction* byDrawing = form->Command(cmd::miMaskCreateByDrawing);
    Run(cmd::miMaskCreateByDrawing);
    EXPECT_TRUE(byDrawing->isChecked());
    // Drawn along row 5 from x 2 to 9: (5,5) lies on the stroke and enters the mask, while (5,8),
    // three rows below, must stay outside it.
    Drag({{2, 5}, {9, 5}});
    EXPECT_EQ(Pixels(1), before);
    ASSERT_TRUE(project->HasMask());
    EXPECT_TRUE(project->GetMask()->GetBit(5, 5));
    EXPECT_FALSE(project->GetMask()->GetBit(5, 8));
    Run(cmd::miMaskCreateByDrawing);
    EXPECT_FALSE(byDrawing->isChecked());
    // The same row again, now in Paint mode. It lies inside the mask just drawn, so the pixels
    // must change.
    Drag({{2, 5}, {9, 5}});
    EXPECT_NE(Pixels(1), before) << "Paint again, inside the mask just drawn";
}

TEST_F(Menus, UndoAllAndRedoAllWalkTheWholeHistory) {
    ASSERT_TRUE(Open(16, 12, 1));
    const std::vector<uint8_t> blank = Pixels(1);
    // Three strokes on rows 1, 4 and 7 in colours 3, 6 and 9, since the foreground is 2 + y. Each
    // is its own undo step, so UndoAll has to walk back over all three.
    for (int32_t y : {1, 4, 7}) {
        form->Colours().InUse(false).foreground = 2 + y;
        Drag({{1, y}, {8, y}});
    }
    const std::vector<uint8_t> painted = Pixels(1);
    ASSERT_NE(painted, blank);
    Run(cmd::UndoAll);
    EXPECT_EQ(Pixels(1), blank);
    // Position runs from 0, the state before any stroke, to Count() - 1 after RedoAll.
    EXPECT_EQ(project->Undo()->Position(), 0);
    Run(cmd::RedoAll);
    EXPECT_EQ(Pixels(1), painted);
    EXPECT_EQ(project->Undo()->Position(), project->Undo()->Count() - 1);
}

TEST_F(Menus, PlayingLocksTheEditingMenusUntilStop) {
    // Three frames give playback something to loop over.
    ASSERT_TRUE(Open(16, 12, 3));
    ASSERT_TRUE(Enabled(cmd::menuEdit));
    Run(cmd::LoopForward1);
    ASSERT_NE(form->Workspace().StateOf(*project), int(kPlaybackIdle));
    // While playing, the editing menus are disabled, while File, Options and Stop stay usable.
    // Stop1 must be among the enabled ones, or Run would fail when it ends playback.
    for (const char* name : {cmd::menuEdit, cmd::Brush1, cmd::Frame1, cmd::menuMask})
        EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : {cmd::File1, cmd::Options1, cmd::Stop1})
        EXPECT_TRUE(Enabled(name)) << name;
    Run(cmd::Stop1);
    EXPECT_TRUE(Enabled(cmd::menuEdit));
    EXPECT_TRUE(Enabled(cmd::Brush1));
}

// A changed "centre the animation" preference holds from the next playback on.
TEST_F(Menus, CentredPlaybackFollowsThePreference) {
    ASSERT_TRUE(Open(16, 12, 3));
    TAnimationWindow* animation = form->Wiring()->Animation();
    // True first, then false, so the second pass checks that a change made after a playback takes
    // effect. ToolPreferencesChanged passes the edited settings on to the wiring before each
    // start.
    for (bool centre : {true, false}) {
        form->Settings().prefs.CenterAni = centre;
        form->Wiring()->ToolPreferencesChanged();
        Run(cmd::LoopForward1);
        EXPECT_EQ(animation->Centred(), centre) << centre;
        Run(cmd::Stop1);
        // Stopping may leave the animation window centred. Leaving centred mode here keeps a
        // leftover from the true pass from satisfying or spoiling the false pass.
        if (animation->Centred()) animation->LeaveCentredMode();
    }
}

TEST_F(Menus, ExitStopsPlaybackFirst) {
    ASSERT_TRUE(Open(16, 12, 3));
    // The project is marked unmodified so Exit meets no unsaved work and closes the window.
    project->SetModified(false);
    Run(cmd::LoopForward1);
    ASSERT_NE(form->Workspace().StateOf(*project), int(kPlaybackIdle));
    Run(cmd::Exit1);
    EXPECT_EQ(form->Workspace().StateOf(*project), int(kPlaybackIdle));
    EXPECT_FALSE(form->isVisible()) << "the window closed";
}

TEST_F(Menus, FrameScrollBarGoesThroughTheFramePath) {
    ASSERT_TRUE(Open(16, 12, 3));
    // The frame bar is found by its object name.
    auto* bar = form->findChild<QScrollBar*>(QStringLiteral("ScrollBar"));
    ASSERT_NE(bar, nullptr);
    // A stroke on frame 1; the view shows frame 2 after the bar moved there.
    Drag({{0, 0}, {15, 0}});
    const TPoint shown = view->Geometry().ImageToScreenCentre(3, 0);
    const uint32_t ink = view->Screen().GetPixel(shown.x, shown.y);
    // Setting the value goes through the same path as a user moving the bar: the project switches
    // to frame 2, and the view redraws (3,0) without the stroke.
    bar->setValue(2);
    EXPECT_EQ(project->CurrentFrame(), 2);
    EXPECT_NE(view->Screen().GetPixel(shown.x, shown.y), ink) << "the view follows the bar";
    Run(cmd::Undo1);
    // The undo, run while frame 2 is shown, takes the stroke out of frame 1, so both frames hold
    // the same index at (3,0).
    EXPECT_EQ(project->ColorFrame(1)->GetPixel(3, 0), project->ColorFrame(2)->GetPixel(3, 0));
    // While playing the bar is refused and goes back.
    Run(cmd::LoopForward1);
    const int current = project->CurrentFrame();
    // The target is always a frame other than the current one (3, or 1 if already on 3). Both the
    // project's frame and the bar's value must stay where playback put them.
    bar->setValue(current == 3 ? 1 : 3);
    EXPECT_EQ(project->CurrentFrame(), current);
    EXPECT_EQ(bar->value(), current);
    Run(cmd::Stop1);
}

} // namespace
} // namespace quillet

// LeakSanitizer reads this function's string as suppression rules, one per line, each a leak:
// pattern on a library name. The literal is split in two only for length; adjacent literals join
// into one.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}
