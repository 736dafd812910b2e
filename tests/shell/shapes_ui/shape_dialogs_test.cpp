// The drawing aids' settings windows: values go in and come back unchanged, out-of-range values come
// back within range, grid and symmetry exclude each other; then the editor: the Lock Grid / Symmetry
// item snaps strokes and multiplies stamps, the Processing menu switches pattern drawing.
#include "drawing/lockgrid_settings.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "drawing/tool_state.h"
#include "history/undo.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_ui/toolbox.h"
#include "shell/editor_ui/toolbox_wiring.h"
#include "shell/editor_window.h"
#include "shell/shapes_ui/shape_dialogs.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace quillet {
namespace {

// Returns the shared offscreen QApplication; every fixture constructor calls it before any widget
// exists, since Qt widgets need an application object.
QApplication& App() { return testing::OffscreenApplication("shape_dialogs_tests"); }

struct Dialogs : ::testing::Test {
    Dialogs() { App(); }
};

// ---- round trips and clamping

TEST_F(Dialogs, LineSettingsRoundTripAndClamp) {
    // Each case builds the dialog from "in" and reads Values() straight back, so the clamping
    // happens when the dialog is loaded, not on accept.
    const struct {
        TLineSettings in;
        TLineSettings out;
    } cases[] = {
        {{kLineEveryNth, 8}, {kLineEveryNth, 8}},
        {{kLineTotalN, 1024}, {kLineTotalN, 1024}},
        {{kLineContinuous, 2}, {kLineContinuous, 2}},
        {{7, 5000}, {kLineContinuous, 1024}}, // unknown type, N too large
        {{-1, 0}, {kLineContinuous, 2}},
    };
    for (const auto& c : cases) {
        TSpacingDlg dialog(c.in);
        const TLineSettings out = dialog.Values();
        EXPECT_EQ(out.type, c.out.type) << c.in.type << " " << c.in.spacing;
        EXPECT_EQ(out.spacing, c.out.spacing) << c.in.type << " " << c.in.spacing;
    }
    // The spacing box is enabled only for the counting types, and toggling a type radio updates it
    // at once without accepting the dialog.
    TSpacingDlg dialog({kLineContinuous, 8});
    EXPECT_FALSE(dialog.spacing->isEnabled()) << "N means nothing to continuous lines";
    dialog.type[kLineTotalN]->setChecked(true);
    EXPECT_TRUE(dialog.spacing->isEnabled());
    EXPECT_EQ(dialog.Values().type, kLineTotalN);
}

TEST_F(Dialogs, ShapeFillStyleRoundTripAndClamp) {
    // Styles 0 to 2 are kept; 3 and -5 fall back to style 0.
    for (const auto& [in, out] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-5, 0}}) {
        TFillStyleDlg dialog(in);
        EXPECT_EQ(dialog.Value(), out) << in;
    }
    TFillStyleDlg dialog(0);
    EXPECT_FALSE(dialog.style[kShapeFillBrushWrap]->toolTip().isEmpty());
}

TEST_F(Dialogs, FloodFillRoundTripAndClamp) {
    TFloodFillDialogValues in;
    in.fill = {kFillRadialGradient, 37, 2, false};
    in.repeat = 4;
    TGFillDialog dialog(in);
    // The style combo holds kFillStyleCount entries and the dithering combo three.
    EXPECT_EQ(dialog.style->count(), kFillStyleCount);
    EXPECT_EQ(dialog.dithering->count(), 3);
    const TFloodFillDialogValues out = dialog.Values();
    EXPECT_EQ(out.fill.style, kFillRadialGradient);
    EXPECT_EQ(out.fill.tolerance, 37);
    EXPECT_EQ(out.fill.dithering, 2);
    EXPECT_FALSE(out.fill.isolated);
    EXPECT_EQ(out.repeat, 4);

    // Each out-of-range field is cut separately: style 99 falls back to kFillCurrentPaintMode,
    // tolerance 300 to 255, dithering 9 to 0 and repeat 20000 to 9998, while the boolean passes
    // through.
    TFloodFillDialogValues wild;
    wild.fill = {99, 300, 9, true};
    wild.repeat = 20000;
    const TFloodFillDialogValues cut = TGFillDialog(wild).Values();
    EXPECT_EQ(cut.fill.style, kFillCurrentPaintMode);
    EXPECT_EQ(cut.fill.tolerance, 255);
    EXPECT_EQ(cut.fill.dithering, 0);
    EXPECT_TRUE(cut.fill.isolated);
    EXPECT_EQ(cut.repeat, 9998);
}

TEST_F(Dialogs, SprayRoundTripAndClamp) {
    // From these cases, radius is held to 0..64, pressure to 0..100 and step to 1..100; the two
    // flags pass through as given.
    const struct {
        TSpraySettings in, out;
    } cases[] = {
        {{16, 60, 60, false, false}, {16, 60, 60, false, false}},
        {{0, 0, 1, true, true}, {0, 0, 1, true, true}},
        {{64, 100, 100, false, true}, {64, 100, 100, false, true}},
        {{65, 101, 0, true, false}, {64, 100, 1, true, false}},
        {{-3, -1, 500, false, false}, {0, 0, 100, false, false}},
    };
    for (const auto& c : cases) {
        const TSpraySettings out = TSprayDialog(c.in).Values();
        SCOPED_TRACE(::testing::Message() << c.in.radius << "/" << c.in.pressure << "/" << c.in.step);
        EXPECT_EQ(out.radius, c.out.radius);
        EXPECT_EQ(out.pressure, c.out.pressure);
        EXPECT_EQ(out.step, c.out.step);
        EXPECT_EQ(out.airbrush, c.out.airbrush);
        EXPECT_EQ(out.flat, c.out.flat);
    }
}

TEST_F(Dialogs, LockGridRoundTripAndClamp) {
    TLockGridDialogValues in;
    in.grid.cellWidth = 12;
    in.grid.cellHeight = 9;
    in.grid.alignLeft = 3;
    in.grid.alignTop = -2;
    in.grid.enabled = true;
    in.grid.dotLines = true;
    in.dots = 7;
    // Alignment and centre keep negative and large values that lie inside their ranges.
    in.centreX = -20;
    in.centreY = 300;
    TLockGridDialogValues out = TLockGridDlg(in).Values();
    EXPECT_EQ(out.grid.cellWidth, 12);
    EXPECT_EQ(out.grid.cellHeight, 9);
    EXPECT_EQ(out.grid.alignLeft, 3);
    EXPECT_EQ(out.grid.alignTop, -2);
    EXPECT_TRUE(out.grid.enabled);
    EXPECT_TRUE(out.grid.dotLines);
    EXPECT_EQ(out.symmetryKind, TSymmetry::kOff);
    EXPECT_EQ(out.dots, 7);
    EXPECT_EQ(out.centreX, -20);
    EXPECT_EQ(out.centreY, 300);
    EXPECT_FALSE(out.place);

    // Cell width is capped at 1024 and height at 768, dots raised to 1, the centre held to the
    // symmetry's limits, and an unknown symmetry kind read as off.
    TLockGridDialogValues wild;
    wild.grid.cellWidth = 5000;
    wild.grid.cellHeight = 5000;
    wild.dots = 0;
    wild.centreX = -100000;
    wild.centreY = 100000;
    wild.symmetryKind = 9;
    out = TLockGridDlg(wild).Values();
    EXPECT_EQ(out.grid.cellWidth, 1024);
    EXPECT_EQ(out.grid.cellHeight, 768);
    EXPECT_EQ(out.dots, 1) << "below 1 becomes 1";
    EXPECT_EQ(out.centreX, TSymmetry::kMinCentre);
    EXPECT_EQ(out.centreY, TSymmetry::kMaxCentre);
    EXPECT_EQ(out.symmetryKind, TSymmetry::kOff);
    wild.dots = 99;
    EXPECT_EQ(TLockGridDlg(wild).Values().dots, TSymmetry::kMaxDots);
}

TEST_F(Dialogs, LockGridKeepsGridAndSymmetryApart) {
    TLockGridDialogValues in;
    in.grid.enabled = true;
    // When a record names both, the dialog opens with the grid unticked and the symmetry kept.
    in.symmetryKind = TSymmetry::kCyclic; // a record naming both: the symmetry stays
    TLockGridDlg dialog(in);
    EXPECT_FALSE(dialog.enableGrid->isChecked());
    EXPECT_TRUE(dialog.kind[TSymmetry::kCyclic]->isChecked());

    // Ticking the grid and choosing a symmetry each switch the other off at once, so Values()
    // never reports both on.
    dialog.enableGrid->setChecked(true);
    EXPECT_TRUE(dialog.kind[TSymmetry::kOff]->isChecked()) << "enabling the grid switches symmetry off";
    TLockGridDialogValues out = dialog.Values();
    EXPECT_TRUE(out.grid.enabled);
    EXPECT_FALSE(out.grid.symmetryOn);

    dialog.kind[TSymmetry::kMirror]->setChecked(true);
    EXPECT_FALSE(dialog.enableGrid->isChecked()) << "choosing a symmetry switches the grid off";
    out = dialog.Values();
    EXPECT_FALSE(out.grid.enabled);
    EXPECT_TRUE(out.grid.symmetryOn);
    EXPECT_EQ(out.symmetryKind, TSymmetry::kMirror);
}

TEST_F(Dialogs, LockGridTakesTheBrushSizeAndPlaceClosesTheWindow) {
    TLockGridDialogValues in;
    in.brushWidth = 23;
    in.brushHeight = 2000; // taller than a cell may be
    TLockGridDlg dialog(in);
    // The brush button copies the brush size into the cell size under the same caps: width 23
    // stays, height 2000 becomes 768.
    dialog.fromBrush->click();
    EXPECT_EQ(dialog.Values().grid.cellWidth, 23);
    EXPECT_EQ(dialog.Values().grid.cellHeight, 768);
    // The dialog is shown before the click so that the Place button's accept takes effect and
    // result() reads Accepted.
    dialog.show();
    dialog.place->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Values().place);
}

TEST_F(Dialogs, PatternRoundTripRelationsAndClamp) {
    // Every relation from 0 to 8 goes through a dialog; the other fields must come back unchanged
    // for each.
    for (int relation = 0; relation <= 8; ++relation) {
        TPatternDrawValues in;
        in.repeatX = 3;
        in.repeatY = 20;
        in.shiftMode = TPatternDrawProcessor::kShiftVertical;
        in.shift = 7;
        in.relation = relation;
        in.showGrid = false;
        in.gridColour = 0x123456;
        const TPatternDrawValues out = TPatternDrawDlg(in).Values();
        EXPECT_EQ(out.repeatX, 3);
        EXPECT_EQ(out.repeatY, 20);
        EXPECT_EQ(out.shiftMode, TPatternDrawProcessor::kShiftVertical);
        EXPECT_EQ(out.shift, 7);
        // 0 and 1 both mean "in pixels"; they come back as 0.
        EXPECT_EQ(out.relation, relation < 2 ? 0 : relation);
        EXPECT_FALSE(out.showGrid);
        EXPECT_EQ(out.gridColour, 0x123456u);
    }
    // The repeat counts are clamped to kMinRepeats and kMaxRepeats, an unknown shift mode becomes
    // none, shift 0 becomes 1 and relation 12 becomes 0.
    TPatternDrawValues wild;
    wild.repeatX = 1;
    wild.repeatY = 50;
    wild.shiftMode = 5;
    wild.shift = 0;
    wild.relation = 12;
    const TPatternDrawValues out = TPatternDrawDlg(wild).Values();
    EXPECT_EQ(out.repeatX, TPatternDrawProcessor::kMinRepeats);
    EXPECT_EQ(out.repeatY, TPatternDrawProcessor::kMaxRepeats);
    EXPECT_EQ(out.shiftMode, TPatternDrawProcessor::kShiftNone);
    EXPECT_EQ(out.shift, 1);
    EXPECT_EQ(out.relation, 0);

    TPatternDrawDlg dialog(TPatternDrawValues{});
    EXPECT_FALSE(dialog.shift->isEnabled()) << "no shift: the pixel count means nothing";
    dialog.shiftMode[1]->setChecked(true);
    EXPECT_TRUE(dialog.shift->isEnabled());
    // Combo index 3 reads back as relation 4, which fits 0 and 1 sharing one entry.
    dialog.relation->setCurrentIndex(3);
    EXPECT_FALSE(dialog.shift->isEnabled()) << "a fraction of the cell replaces the pixel count";
    EXPECT_EQ(dialog.Values().relation, 4);
}

// ---- the editor

// Answers the windows with what the test put in, counting the calls.
struct ScriptedShapeDialogs final : IShapeDialogs {
    // A set function edits the values and the call reports acceptance; an empty one makes the call
    // report a cancel with the values untouched.
    std::function<void(TLockGridDialogValues&)> lockGrid;
    std::function<void(TPatternDrawValues&)> pattern;
    std::function<void(TSpraySettings&)> spray;
    std::function<void(TFloodFillDialogValues&)> fill;
    // Counts every call, including the line and shape-fill windows, which always answer cancel.
    int calls = 0;
    bool EditLine(TLineSettings&, QWidget*) override { return ++calls, false; }
    bool EditShapeFill(int&, QWidget*) override { return ++calls, false; }
    bool EditFloodFill(TFloodFillDialogValues& v, QWidget*) override { return Answer(fill, v); }
    bool EditSpray(TSpraySettings& v, QWidget*) override { return Answer(spray, v); }
    bool EditLockGrid(TLockGridDialogValues& v, QWidget*) override { return Answer(lockGrid, v); }
    bool EditPattern(TPatternDrawValues& v, QWidget*) override { return Answer(pattern, v); }
    // Shared by the four windows the test can script: count the call, then cancel or apply the
    // scripted edit.
    template <class F, class V> bool Answer(F& f, V& v) {
        ++calls;
        if (!f) return false;
        f(v);
        return true;
    }
};

// The fixture also inherits testing::EditorWindow, which supplies form, project, MakeWindow,
// NewProject and Close.
struct Editor : ::testing::Test, testing::EditorWindow {
    testing::FakeServices services;
    TEditorWiring* wiring = nullptr;
    ScriptedShapeDialogs dialogs;

    Editor() { App(); }
    void SetUp() override {
        ASSERT_TRUE(MakeWindow(false));
        wiring = form->findChild<TEditorWiring*>();
        ASSERT_NE(wiring, nullptr);
        // The scripted dialogs are installed before the project is made, so every menu command in
        // a test reaches them and no real window opens.
        wiring->SetShapeDialogs(&dialogs);
        // Painted() and the expected points below rely on this 64 by 48 size.
        ASSERT_TRUE(NewProject(64, 48, 1));
    }
    void TearDown() override { Close(); }
    // Looks the command up by object name and triggers it synchronously, so its effects can be
    // checked on the next line.
    void Run(const char* item) {
        QAction* action = form->Command(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    TDrawingFramework& Tools() { return wiring->Tools(); }
    // The bottom-right pixel is taken as the paper colour, so a test must not paint (63, 47);
    // every pixel that differs from it counts as painted.
    std::set<std::pair<int, int>> Painted() const {
        std::set<std::pair<int, int>> painted;
        const TFrame* frame = project->ColorFrame(project->CurrentFrame());
        const uint8_t paper = frame->GetPixel(63, 47);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (frame->GetPixel(x, y) != paper) painted.insert({x, y});
        return painted;
    }
    // Selects the dot tool and presses and releases at one point, giving one stamp and one undo
    // step.
    void Dot(int x, int y) {
        Tools().SetToolState(kToolDots);
        Tools().PointerDown(kToolButtonPrimary, 0, x, y);
        Tools().PointerUp(kToolButtonPrimary, 0, x, y);
    }
};

TEST_F(Editor, LockGridFromTheMenuSnapsAStrokeAndIsKeptWithTheProject) {
    dialogs.lockGrid = [](TLockGridDialogValues& v) {
        v.grid.cellWidth = 8;
        v.grid.cellHeight = 8;
        v.grid.enabled = true;
    };
    Run("LockGrid1");
    EXPECT_TRUE(Tools().Settings().grid.enabled);
    // Accepting the window sets the tool settings, the project's snap fields and the presets
    // together.
    EXPECT_TRUE(project->lockGrid.snapX && project->lockGrid.snapY);
    EXPECT_EQ(project->lockGrid.snapXStep, 8);
    EXPECT_EQ(form->Settings().presets.lockGridX, 8) << "new projects start with the last cell size";

    Dot(13, 21); // snaps to (16, 24): 13 + 4 rounds up, 21 + 4 rounds up
    EXPECT_EQ(Painted(), (std::set<std::pair<int, int>>{{16, 24}}));

    // Switching projects and back keeps each project's grid.
    ASSERT_TRUE(form->NewProject(32, 32, 1, false));
    EXPECT_FALSE(Tools().Settings().grid.enabled) << "a new project starts without the grid";
    // The new project gets the last cell size from the presets but keeps its grid off.
    EXPECT_EQ(form->Workspace().Current()->lockGrid.snapXStep, 8);
    // Reactivating the first project brings its grid back into the tool settings.
    form->Workspace().Activate(project);
    EXPECT_TRUE(Tools().Settings().grid.enabled);
}

TEST_F(Editor, SymmetryFromTheMenuMultipliesAStampInOneUndoStep) {
    // This answer ticks both grid and symmetry, reaching the editor without the dialog's own
    // exclusion.
    dialogs.lockGrid = [](TLockGridDialogValues& v) {
        v.grid.enabled = true; // a symmetry chosen with the grid still ticked: the grid goes off
        v.symmetryKind = TSymmetry::kCyclic;
        v.dots = 4;
        v.centreX = 30;
        v.centreY = 20;
    };
    Run("LockGrid1");
    // The scripted answer ticked both; the grid's switch wins and the symmetry goes off.
    EXPECT_TRUE(Tools().Settings().grid.enabled);
    EXPECT_EQ(project->lockGrid.symmetry->GetKind(), TSymmetry::kOff);

    // A second answer with the grid off gives a four-dot cyclic symmetry centred at (30, 20).
    dialogs.lockGrid = [](TLockGridDialogValues& v) {
        v.grid.enabled = false;
        v.symmetryKind = TSymmetry::kCyclic;
        v.dots = 4;
        v.centreX = 30;
        v.centreY = 20;
    };
    Run("LockGrid1");
    EXPECT_FALSE(Tools().Settings().grid.enabled);
    ASSERT_NE(project->lockGrid.symmetry, nullptr);
    EXPECT_EQ(project->lockGrid.symmetry->GetKind(), TSymmetry::kCyclic);
    EXPECT_EQ(project->lockGrid.symmetry->Dots(), 4);

    // The undo count is read before the stamp to show that all four copies form a single step.
    const int steps = project->Undo()->Count();
    Dot(40, 20); // 10 right of the centre: also 10 above, left and below
    EXPECT_EQ(Painted(), (std::set<std::pair<int, int>>{{40, 20}, {30, 10}, {20, 20}, {30, 30}}));
    EXPECT_EQ(project->Undo()->Count(), steps + 1);
}

TEST_F(Editor, PlaceSymmetryCenterChoosesMirrorAndTheNextClickSetsTheCentre) {
    // The command alone selects mirror symmetry and switches the tools to the centre-placing
    // state.
    Run("SetSymmetryCenter1");
    ASSERT_NE(project->lockGrid.symmetry, nullptr);
    EXPECT_EQ(project->lockGrid.symmetry->GetKind(), TSymmetry::kMirror);
    EXPECT_EQ(Tools().ToolState(), kToolSymmetryCentre);
    // The next click sets the centre to the clicked point and paints nothing in this state.
    Tools().PointerDown(kToolButtonPrimary, 0, 11, 7);
    Tools().PointerUp(kToolButtonPrimary, 0, 11, 7);
    EXPECT_EQ(project->lockGrid.symmetry->CentreX(), 11);
    EXPECT_EQ(project->lockGrid.symmetry->CentreY(), 7);
}

TEST_F(Editor, PatternDrawingFromTheProcessingMenuRepeatsADot) {
    // Two repeats each way with no shift; the settings command alone leaves pattern drawing
    // disabled.
    dialogs.pattern = [](TPatternDrawValues& v) {
        v.repeatX = 2;
        v.repeatY = 2;
        v.shiftMode = 0;
    };
    Run("miprPatternDrawSettings");
    ASSERT_NE(project->PatternProcessor(), nullptr);
    EXPECT_FALSE(project->PatternProcessor()->Enabled());
    QAction* enable = form->Command("miprEnablePatternDrawing");
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(enable->isCheckable());
    // The checkable command switches the pattern on; the cell size is the project size divided by
    // the repeats, 64/2 = 32 and 48/2 = 24.
    enable->trigger();
    EXPECT_TRUE(enable->isChecked());
    EXPECT_TRUE(project->patternRepeat.active);
    EXPECT_EQ(project->patternRepeat.cellWidth, 32);
    EXPECT_EQ(project->patternRepeat.cellHeight, 24);

    const int steps = project->Undo()->Count();
    // A dot at (1, 1) repeats at each cell offset: (33, 1), (1, 25) and (33, 25), all in one undo
    // step.
    Dot(1, 1);
    EXPECT_EQ(Painted(), (std::set<std::pair<int, int>>{{1, 1}, {33, 1}, {1, 25}, {33, 25}}));
    EXPECT_EQ(project->Undo()->Count(), steps + 1);

    // Triggering again unchecks the command and switches pattern drawing off.
    enable->trigger();
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(project->patternRepeat.active);
}

TEST_F(Editor, SprayAndFillWindowsReachTheToolsAndThePresets) {
    dialogs.spray = [](TSpraySettings& v) {
        v.radius = 5;
        v.pressure = 40;
        v.step = 3;
        v.airbrush = true;
        v.flat = true;
    };
    // The settings calls are made on the wiring directly, bypassing any menu item.
    wiring->EditSpraySettings();
    EXPECT_EQ(Tools().Settings().spray.radius, 5);
    EXPECT_TRUE(Tools().Settings().spray.airbrush);
    const TPresets& presets = form->Settings().presets;
    EXPECT_EQ(presets.BrushSprayRadius, 5);
    EXPECT_EQ(presets.BrushSprayPressure, 40);
    EXPECT_EQ(presets.BrushSprayStep, 3);
    // The presets hold the flags as integers; these expectations fix airbrush on as type 0 and
    // flat as 1.
    EXPECT_EQ(presets.BrushSprayType, 0);
    EXPECT_EQ(presets.BrushSprayFlat, 1);

    dialogs.fill = [](TFloodFillDialogValues& v) {
        v.fill.style = kFillOutline;
        v.fill.tolerance = 12;
        v.fill.isolated = false;
        v.repeat = 2;
    };
    // Style and repeat reach the tool settings; tolerance and isolation are also written to the
    // presets.
    wiring->EditFloodFillSettings();
    EXPECT_EQ(Tools().Settings().fill.style, kFillOutline);
    EXPECT_EQ(Tools().Settings().fillRepeat, 2);
    EXPECT_EQ(presets.FloodFillTolerance, 12);
    EXPECT_FALSE(presets.FloodFillIsolated);

    // Cancelled windows change nothing.
    dialogs.spray = nullptr;
    wiring->EditSpraySettings();
    EXPECT_EQ(Tools().Settings().spray.radius, 5);
}

// A right click on a drawing tool's toolbox button opens the settings window of what that tool draws;
// a click on a tool without one opens nothing.
TEST_F(Editor, ToolboxRightClickOpensTheToolsSettingsWindow) {
    // Each scripted window sets one field, so the checks show which window a right click opened.
    dialogs.spray = [](TSpraySettings& v) { v.radius = 7; };
    dialogs.fill = [](TFloodFillDialogValues& v) { v.fill.tolerance = 9; };
    TToolbox* toolbox = wiring->Toolbox().Toolbox();
    ASSERT_NE(toolbox, nullptr);
    // Buttons are found by object name, and the click is sent with Qt::RightButton through QTest.
    auto rightClick = [&](const char* name) {
        QToolButton* button = toolbox->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::RightButton);
    };
    rightClick("btnSpray");
    EXPECT_EQ(Tools().Settings().spray.radius, 7);
    rightClick("btnFill");
    EXPECT_EQ(Tools().Settings().fill.tolerance, 9);
    // The call count shows whether a window was opened: the line window counts one call and
    // answers cancel, while freehand adds none.
    const int before = dialogs.calls;
    rightClick("btnLine");
    EXPECT_EQ(dialogs.calls, before + 1) << "the line tools open the line window";
    rightClick("btnFreehand");
    EXPECT_EQ(dialogs.calls, before + 1) << "freehand has no settings window";
}

} // namespace
} // namespace quillet
