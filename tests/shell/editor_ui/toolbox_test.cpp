// The toolbox in the running editor: tools picked on its buttons, in its tool palettes and from the Tools
// commands reach the drawing framework; the checked button, the pointer shapes and the canvas hint follow
// the framework; strokes, boxes, fills and lines dragged across the views are one undo step each that
// undoes byte for byte; the next-frame key is remappable in the preferences.
#include "drawing/framework.h"
#include "history/undo.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_ui/toolbox.h"
#include "shell/editor_ui/toolbox_wiring.h"
#include "shell/editor_window.h"
#include "shell/settings_ui/preferences.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillet {
namespace {

// The offscreen QApplication under this binary's name; the ToolboxSettings and ToolPalette tests
// also call it before making widgets.
QApplication& App() { return testing::OffscreenApplication("toolbox_tests"); }

// Listed ahead of testing::EditorWindow among the fixture's bases, so the application is built
// first.
struct AppFirst {
    AppFirst() { App(); }
};

// A shown main window with a new 16 x 12 one-frame project; the magnify view at zoom 8 from the top left.
struct Toolbox : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;
    // Set in SetUp from the dock's widget; every test reaches the toolbox's buttons through it.
    TToolbox* box = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Open(16, 12, 1));
        // The dock is looked up by name and shown, and pending events are processed so its buttons
        // are laid out and take clicks. Zoom 8 scrolled to (0,0) fixes where each image pixel
        // falls on screen.
        QDockWidget* toolDock = form->ToolWindow("Toolbox");
        ASSERT_NE(toolDock, nullptr);
        box = qobject_cast<TToolbox*>(toolDock->widget());
        ASSERT_NE(box, nullptr) << "the toolbox dock holds the toolbox";
        toolDock->show();
        QApplication::processEvents();
        view->SetZoom(8, TPoint{0, 0});
        view->ScrollTo(0, 0);
    }
    void TearDown() override { Close(); }

    // Looked up through Wiring on every call rather than cached.
    TDrawingFramework& Tools() { return Wiring().Tools(); }
    TEditorWiring& Wiring() {
        // The wiring is the main window's QObject child that owns the framework.
        auto* wiring = form->findChild<TEditorWiring*>();
        // EXPECT rather than ASSERT: gtest's ASSERT macros return void, which a function returning
        // a reference cannot do.
        EXPECT_NE(wiring, nullptr);
        return *wiring;
    }

    void Click(const char* button, Qt::MouseButton which = Qt::LeftButton) {
        QToolButton* b = box->Button(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, which);
    }
    // A plain click comes first, as in a real double click, so the button's tool is picked before
    // the double click acts. ZoomButtonDoubleClickIsOneToOneAndRightClickTwo relies on that first
    // click.
    void DoubleClick(const char* button) {
        QToolButton* b = box->Button(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseDClick(b, Qt::LeftButton);
    }
    void Drag(const std::vector<TPoint>& path, Qt::KeyboardModifiers mods = Qt::NoModifier,
              TdrawingAreaFrame* on = nullptr) {
        // `on` is passed through to EditorWindow::Drag unchanged;
        // TheAnimationViewTakesDrawingInputToo uses it to draw on the animation view.
        EditorWindow::Drag(path, mods, on);
        // The pointer leaves, so no hover preview stays in the frame.
        Tools().PointerLeft();
    }
    std::vector<uint8_t> Pixels() const {
        const TFrame* frame = project->ColorFrame(project->CurrentFrame());
        return std::vector<uint8_t>(frame->Pixels(), frame->Pixels() + frame->PixelCount());
    }
    uint8_t At(int32_t x, int32_t y) const {
        return project->ColorFrame(project->CurrentFrame())->GetPixel(x, y);
    }
    // The pixels that differ from `before`, as a set of points.
    std::vector<TPoint> Changed(const std::vector<uint8_t>& before) const {
        std::vector<TPoint> out;
        const std::vector<uint8_t> now = Pixels();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i]) out.push_back(TPoint{int32_t(i % 16), int32_t(i / 16)});
        return out;
    }
    // The window is activated so the Ctrl+Z key event reaches its shortcut.
    void CtrlZ() {
        form->activateWindow();
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    }
    // Runs `draw` and checks it is one undo step that Ctrl+Z takes back byte for byte and Redo restores.
    template <typename F> std::vector<uint8_t> OneStep(F draw) {
        const std::vector<uint8_t> before = Pixels();
        const int steps = project->Undo()->Count();
        draw();
        const std::vector<uint8_t> after = Pixels();
        EXPECT_NE(after, before) << "the tool drew nothing";
        EXPECT_EQ(project->Undo()->Count(), steps + 1);
        CtrlZ();
        EXPECT_EQ(Pixels(), before) << "undo is not byte-exact";
        form->Command("Redo1")->trigger();
        EXPECT_EQ(Pixels(), after);
        return after;
    }
};

TEST_F(Toolbox, ToolsPickedOnTheButtonsDrawAndEachIsOneExactUndoStep) {
    const uint8_t ink = uint8_t(form->Colours().Colour().foreground);
    const uint8_t paper = At(0, 0);
    ASSERT_NE(ink, paper);
    // Freehand: the stroke shows in the frame and in the view.
    Click("btnDots");
    Click("btnFreehand");
    EXPECT_EQ(Tools().ToolState(), kToolFreehand);
    EXPECT_TRUE(box->Button("btnFreehand")->isChecked());
    EXPECT_FALSE(box->Button("btnDots")->isChecked());
    OneStep([&] { Drag({{1, 1}, {6, 1}}); });
    for (int32_t x = 1; x <= 6; ++x)
        EXPECT_EQ(At(x, 1), ink) << x;
    const TPoint shown = view->Geometry().ImageToScreenCentre(3, 1);
    const TPaletteEntry entry = project->ColorFrame(1)->Palette()[ink];
    // Only the red, green and blue bytes are compared; the top byte of the screen pixel is masked
    // off.
    EXPECT_EQ(view->Screen().GetPixel(shown.x, shown.y) & 0xFFFFFFu,
              uint32_t(qRgb(entry.red, entry.green, entry.blue)) & 0xFFFFFFu);

    // Filled box: the second variant of the box button, chosen in its palette.
    box->runPalette = [](const TToolButtonDef& def, int current, QToolButton*) {
        EXPECT_STREQ(def.name, "btnBox");
        EXPECT_EQ(current, 0);
        return 1;
    };
    DoubleClick("btnBox");
    EXPECT_EQ(Tools().ToolState(), kToolFilledBox);
    EXPECT_EQ(box->Variant("btnBox"), 1);
    std::vector<uint8_t> before = Pixels();
    // The box spans the first and last points, (2,4) and (5,7); the middle point does not widen
    // it. That gives 4 columns by 4 rows, 16 pixels.
    OneStep([&] { Drag({{2, 4}, {4, 5}, {5, 7}}); });
    std::vector<TPoint> expected;
    for (int32_t y = 4; y <= 7; ++y)
        for (int32_t x = 2; x <= 5; ++x)
            expected.push_back(TPoint{x, y});
    std::vector<TPoint> changed = Changed(before);
    // Sorted by y and then x, the same order Changed yields, so the two vectors compare directly.
    std::sort(expected.begin(), expected.end(),
              [](TPoint a, TPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    EXPECT_EQ(changed, expected) << "a filled 4 x 4 box and nothing else";

    // Flood fill in another colour: everything of the paper colour connected to the seed.
    form->Colours().InUse(false).foreground = 3;
    Click("btnFill");
    EXPECT_EQ(Tools().ToolState(), kToolFill);
    before = Pixels();
    // A single-point drag is a click at (12,10). The expectation is that every pixel of the paper
    // colour turns to 3, so all paper pixels here must be connected to that seed.
    OneStep([&] { Drag({{12, 10}}); });
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Pixels()[i], before[i] == paper ? 3 : before[i]) << "pixel " << i;

    // Line: the first variant of the line button; the status line tells its length.
    form->Colours().InUse(false).foreground = 5;
    Click("btnLine");
    EXPECT_EQ(Tools().ToolState(), kToolLine);
    before = Pixels();
    // Only the end points count: the line runs from x 0 to 15 on row 10, all 16 pixels change
    // (they held 3 from the fill), and the status line reports length 15.0.
    OneStep([&] { Drag({{0, 10}, {8, 10}, {15, 10}}); });
    for (int32_t x = 0; x <= 15; ++x)
        EXPECT_EQ(At(x, 10), 5) << x;
    EXPECT_EQ(Changed(before).size(), 16u);
    EXPECT_TRUE(form->statusBar()->currentMessage().contains("15.0"))
        << form->statusBar()->currentMessage().toStdString();
}

// A stroke leaves the tools' clean copy to be brought up to date at the next quiet moment; the main
// window's idle processing does it without any further input.
TEST_F(Toolbox, StrokeLeftoversRunAtTheNextIdleMoment) {
    Click("btnFreehand");
    // Calls the base Drag, skipping the fixture's PointerLeft, so the idle work comes only from
    // the stroke. qWaitFor keeps processing events for up to 2000 ms until the work is gone.
    EditorWindow::Drag({{1, 1}, {9, 3}});
    EXPECT_TRUE(Tools().HasIdleWork());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Tools().HasIdleWork(); }, 2000));
}

TEST_F(Toolbox, TheAnimationViewTakesDrawingInputToo) {
    auto* animation = qobject_cast<TAnimationWindow*>(form->ToolWindow("AnimationWindow")->widget());
    ASSERT_NE(animation, nullptr);
    // The animation dock is shown and resized so its view has room at zoom 4 for the vertical
    // stroke at x 3, rows 2 to 8.
    form->ToolWindow("AnimationWindow")->show();
    form->ToolWindow("AnimationWindow")->resize(300, 300);
    QApplication::processEvents();
    TdrawingAreaFrame* second = animation->View();
    second->SetZoom(4, TPoint{0, 0});
    second->ScrollTo(0, 0);
    const uint8_t ink = uint8_t(form->Colours().Colour().foreground);
    OneStep([&] { Drag({{3, 2}, {3, 8}}, Qt::NoModifier, second); });
    for (int32_t y = 2; y <= 8; ++y)
        EXPECT_EQ(At(3, y), ink) << y;
}

TEST_F(Toolbox, CheckedButtonAndVariantFollowTheFrameworksState) {
    struct Row {
        int state;
        const char* button; // null: no button is checked
        int variant;
    };
    const Row rows[] = {
        {kToolFilledPolygonNext, "btnLine", 2},    {kToolCurveBend, "btnLine", 3},
        {kToolRotatedEllipseTurn, "btnCircle", 2}, {kToolFilledRotatedEllipse, "btnCircle", 3},
        {kToolMagicWand, "btnGetFree", 2},         {kToolCropConfirm, "btnCrop", 0},
        {kToolSymmetryCentre, nullptr, 0},         {kToolBrushResize, nullptr, 0},
    };
    // Counts checked buttons, leaving out btnAntialias, which can be checked whatever the tool. A
    // row with a null button expects none checked: those states have no tool button.
    for (const Row& row : rows) {
        box->ShowTool(row.state);
        int checked = 0;
        for (QToolButton* b : box->findChildren<QToolButton*>())
            checked += b->isCheckable() && b->isChecked() && b->objectName() != "btnAntialias";
        EXPECT_EQ(checked, row.button ? 1 : 0) << row.state;
        if (row.button) {
            EXPECT_TRUE(box->Button(row.button)->isChecked()) << row.state;
            EXPECT_EQ(box->Variant(row.button), row.variant) << row.state;
        }
    }
    // A variant shown becomes the button's own: a click picks it again.
    box->ShowTool(kToolCurve);
    box->ShowTool(kToolFreehand);
    Click("btnLine");
    EXPECT_EQ(Tools().ToolState(), kToolCurve);
}

TEST_F(Toolbox, ToolsCommandsSelectTheirTool) {
    const std::pair<const char*, int> rows[] = {
        {"Paintfull1", kToolFreehand},
        {"PaintSingle1", kToolDots},
        {"Line1", kToolLine},
        {"FloodFill1", kToolFill},
        {"Rectangle1", kToolBox},
        {"FilledRectangle1", kToolFilledBox},
        {"Circle1", kToolCircle},
        {"FilledCircle1", kToolFilledCircle},
        {"mptlRotatedEllipse", kToolRotatedEllipse},
        {"mptlFilledRotatedEllipse", kToolFilledRotatedEllipse},
        {"GetRectangle1", kToolGetBrush},
        {"GetFree1", kToolGetFreehand},
        {"Zoom1", kToolZoom},
        {"Pipette1", kToolPipette},
        {"miMagicWand", kToolMagicWand},
        {"miMoveCanvas", kToolMoveCanvas},
        {"miCrop", kToolCrop},
        {"SetSymmetryCenter1", kToolSymmetryCentre},
    };
    for (const auto& [item, state] : rows) {
        QAction* action = form->Command(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        EXPECT_EQ(Tools().ToolState(), state) << item;
        // States without a toolbox button skip the check-mark test.
        if (QToolButton* b = box->ButtonFor(state)) {
            EXPECT_TRUE(b->isChecked()) << item;
        }
    }
}

TEST_F(Toolbox, PaletteKeyKeepsTheVariantAndStillSelectsTheTool) {
    // Leaves the circle button on variant 1. A palette closed by a key (-1) keeps that variant,
    // and the double click still selects the filled circle. Freehand is clicked first so that
    // selection is a real change.
    box->ShowTool(kToolFilledCircle);
    box->runPalette = [](const TToolButtonDef&, int current, QToolButton*) {
        EXPECT_EQ(current, 1);
        return -1; // closed by a key
    };
    Click("btnFreehand");
    DoubleClick("btnCircle");
    EXPECT_EQ(Tools().ToolState(), kToolFilledCircle);
    EXPECT_EQ(box->Variant("btnCircle"), 1);
}

TEST_F(Toolbox, ZoomButtonDoubleClickIsOneToOneAndRightClickTwo) {
    // Starts at zoom 6 so the double click's 1.0 is a real change.
    view->SetZoom(6, std::nullopt);
    DoubleClick("btnZoom");
    EXPECT_FLOAT_EQ(view->Geometry().zoom, 1.0f);
    Click("btnZoom", Qt::RightButton);
    EXPECT_FLOAT_EQ(view->Geometry().zoom, 2.0f);
    EXPECT_EQ(Tools().ToolState(), kToolZoom) << "the double click's first click picked the tool";
}

TEST_F(Toolbox, PointerShapeAndCanvasHintFollowTheTool) {
    Click("btnMoveCanvas");
    EXPECT_EQ(view->PaintBox()->cursor().shape(), Qt::OpenHandCursor);
    Click("btnPipette");
    // The pipette's bitmap cursor must appear in both the magnify view and the animation view.
    EXPECT_EQ(view->PaintBox()->cursor().shape(), Qt::BitmapCursor);
    auto* animation = qobject_cast<TAnimationWindow*>(form->ToolWindow("AnimationWindow")->widget());
    EXPECT_EQ(animation->View()->PaintBox()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_TRUE(view->PaintBox()->statusTip().endsWith("Acquire Colors from current Frame"))
        << view->PaintBox()->statusTip().toStdString();
    // The hint names the paint mode first.
    EXPECT_TRUE(view->PaintBox()->statusTip().startsWith("Paint"))
        << view->PaintBox()->statusTip().toStdString();
}

// A box dragged from (2, 2) to (6, 4) with a modifier held: 5 x 3 plain, 5 x 5 as a square.
TEST_F(Toolbox, TheSquareKeyIsTheOneChosenInThePreferences) {
    struct Row {
        // Dragging from (2,2) to (6,4) gives a plain box 5 wide (x 2 to 6) and 3 high (y 2 to 4).
        // As a square it is 5 high, so the bottom row is 2 + 5 - 1 = 6. Rows with 0 come first,
        // before anything is written, so they check the default, Alt.
        int stored; // 0: nothing stored (Alt)
        Qt::KeyboardModifiers held;
        int height;
    };
    const Row rows[] = {
        {0, Qt::AltModifier, 5},         {0, Qt::ControlModifier, 3},    {kToolCtrl, Qt::ControlModifier, 5},
        {kToolCtrl, Qt::AltModifier, 3}, {kToolAlt, Qt::AltModifier, 5},
    };
    form->Command("FilledRectangle1")->trigger();
    for (const Row& row : rows) {
        // A written value stays in the store for the following rows. ToolPreferencesChanged runs
        // on every row so the wiring rereads the preference.
        if (row.stored) WriteFrameModifier(form->Store(), row.stored);
        Wiring().ToolPreferencesChanged();
        const std::vector<uint8_t> before = Pixels();
        Drag({{2, 2}, {6, 4}}, row.held);
        std::vector<TPoint> changed = Changed(before);
        int32_t bottom = 0;
        for (TPoint p : changed)
            bottom = std::max(bottom, p.y);
        EXPECT_EQ(changed.size(), size_t(5 * row.height)) << row.stored << " " << int(row.held);
        EXPECT_EQ(bottom, 2 + row.height - 1);
        // Each box is undone, and the ASSERT stops the loop unless the next row starts from the
        // same pixels.
        form->Command("Undo1")->trigger();
        ASSERT_EQ(Pixels(), before);
    }
}

TEST(ToolboxSettings, FrameModifierPreferenceRoundTripsAndRejectsOtherKeys) {
    App();
    QTemporaryDir dir;
    testing::FakeServices services;
    TSettingsStore store(dir.filePath("s.ini"));
    EXPECT_EQ(ReadFrameModifier(store), kToolAlt) << "default";
    // Shift is refused on reading and comes back as the default Alt.
    store.WriteInt("Preferences", "FrameModifier", kToolShift); // Shift is the axis lock
    EXPECT_EQ(ReadFrameModifier(store), kToolAlt);

    TSettings settings;
    TPreferencesController controller(store, settings, services.messages);
    TPreferencesValues values = controller.Current();
    EXPECT_EQ(values.frameModifier, kToolAlt);
    TPreferencesDlg dialog;
    dialog.Load(values);
    auto* combo = dialog.findChild<QComboBox*>("cbFrameModifier");
    ASSERT_NE(combo, nullptr);
    // The combo entry is chosen by its item data, not its position. Confirm writes the store, and
    // a fresh store on the same file shows the value reached it.
    combo->setCurrentIndex(combo->findData(int(kToolCtrl)));
    ASSERT_EQ(controller.Confirm(dialog.Values()), TPreferencesController::Outcome::Accepted);
    TSettingsStore reread(dir.filePath("s.ini"));
    EXPECT_EQ(ReadFrameModifier(reread), kToolCtrl) << "written by OK";
    EXPECT_EQ(controller.Current().frameModifier, kToolCtrl);

    TToolSettings tools;
    // The every-frame modifier takes whichever of Ctrl and Alt the frame modifier does not.
    ApplyFrameModifier(tools, kToolCtrl);
    EXPECT_EQ(tools.frameModifier, kToolCtrl);
    EXPECT_EQ(tools.everyFrameModifier, kToolAlt) << "the two never coincide";
    ApplyFrameModifier(tools, kToolAlt);
    EXPECT_EQ(tools.frameModifier, kToolAlt);
    EXPECT_EQ(tools.everyFrameModifier, kToolCtrl);
}

TEST(ToolPalette, OpensBesideTheButtonInsideTheDesktop) {
    const QRect desk(0, 0, 800, 600);
    const QSize size(100, 30);
    struct Row {
        QPoint anchor, expected;
    };
    // The plain case offsets the anchor by (11,11): (10,20) gives (21,31). At x 750, 761 + 100
    // passes 800, so x becomes 800 - 100 = 700. At y 590, 601 + 30 passes 600, so y becomes 570. A
    // negative anchor is pulled back to (0,0).
    const Row rows[] = {
        {{10, 20}, {21, 31}},
        {{750, 20}, {700, 31}}, // would stick out right
        {{10, 590}, {21, 570}}, // would stick out below
        {{-50, -50}, {0, 0}},   // left of and above the desktop
    };
    for (const Row& row : rows)
        EXPECT_EQ(TToolPaletteDlg::Place(row.anchor, size, desk), row.expected) << row.anchor.x();
}

TEST(ToolPalette, AClickChoosesAVariantAndAKeyClosesWithoutChoice) {
    App();
    // Entry 4 of the button definitions is the circle button; the name is asserted before anything
    // relies on it.
    const TToolButtonDef& circle = ToolButtonDefs()[4];
    ASSERT_STREQ(circle.name, "btnCircle");
    {
        TToolPaletteDlg palette(circle, 1, nullptr);
        EXPECT_TRUE(palette.Button(1)->isChecked());
        EXPECT_FALSE(palette.Button(0)->isChecked());
        EXPECT_EQ(palette.Button(3)->toolTip(), "Draw a filled rotated Ellipse");
        // The timer, tied to the palette, fires once exec's event loop runs. exec returns variant
        // + 1: a click on button 2 gives 3, and a key gives 0, read here as -1. Each palette is
        // scoped so it is destroyed before the next is made.
        QTimer::singleShot(0, &palette, [&] { QTest::mouseClick(palette.Button(2), Qt::LeftButton); });
        EXPECT_EQ(palette.exec() - 1, 2);
    }
    {
        TToolPaletteDlg palette(circle, 1, nullptr);
        QTimer::singleShot(0, &palette, [&] { QTest::keyClick(&palette, Qt::Key_A); });
        EXPECT_EQ(palette.exec() - 1, -1);
    }
}

} // namespace
} // namespace quillet
