/*
 * Drives the canvas view, the playback driver and panel, and the speed, grid-settings, magnify and
 * animation windows through real Qt widgets, checking what each reports to its hooks and writes
 * back into a TProject. Every fixture reaches one shared QApplication through the AppFirst base
 * before any widget member is built, and fakes record pointer, key, playback and dialog traffic in
 * order. The canvas tests paint a 64 x 48 frame whose pixel indices and palette follow simple
 * formulas, so any screen point can be checked against the colour it must show. The panel tests
 * pass hook lambdas, so button clicks can be observed without a real editor behind them.
 */
#include "shell/canvas/animation_speed.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/grid_settings.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/canvas/playback_panel.h"

#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {
namespace {

// Every test reaches the same application through this call: fixtures call it from the AppFirst
// base and plain TEST bodies call it first. That way no QWidget is built before a QApplication
// exists.
QApplication& App() { return testing::OffscreenApplication("canvas_view_test"); }

// Records each pointer and key event the view forwards, in order, so tests can check the image
// coordinates and buttons it computed. The modifier byte passed to KeyDown is dropped.
struct FakeInput final : ICanvasInput {
    std::vector<TPointerEvent> downs, moves, ups;
    std::vector<int> keys;
    void PointerDown(const TPointerEvent& e) override { downs.push_back(e); }
    void PointerMove(const TPointerEvent& e) override { moves.push_back(e); }
    void PointerUp(const TPointerEvent& e) override { ups.push_back(e); }
    void KeyDown(int key, uint8_t) override { keys.push_back(key); }
};

// A 64 x 48 frame in which pixel (x, y) has index (x + 3 * y) & 255 and entry i is (i, 255 - i, 7).
struct AppFirst {
    // Fixtures list this base after ::testing::Test and before their members. Base-class
    // initialisation order therefore creates the QApplication before the view or any dialog member
    // is constructed, which Qt requires for every widget.
    AppFirst() { App(); }
};

struct CanvasFixture : ::testing::Test, AppFirst {
    quillet::testing::FakeServices services;
    TProject project;
    FakeInput input;
    // Declared after project and input, so it is destroyed before both and never outlives the
    // objects it is handed in SetUp.
    TdrawingAreaFrame view;

    // The largest index in the 64 x 48 frame is 63 + 3 * 47 = 204, so the mask never wraps here.
    // For example, pixel (25, 30) has index 25 + 90 = 115.
    static uint8_t IndexAt(int x, int y) { return uint8_t((x + 3 * y) & 255); }
    // Mirrors the palette built in SetUp, so index 115 shows as (115, 140, 7). Each index has its
    // own red value, which makes a neighbouring pixel fail the colour comparison.
    static QRgb ColourOf(int index) { return qRgb(index, 255 - index, 7); }

    // The frame is filled first, and the project is attached only after qWaitForWindowExposed
    // succeeds, so the view has its shown 320 x 260 size by the time it receives the project.
    void SetUp() override {
        ASSERT_TRUE(project.SetSize(64, 48, 1));
        TFrame* frame = project.ColorFrame(1);
        TPaletteEntries palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 7, 0};
        frame->SetPalette(palette, true, false);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                frame->SetPixel(x, y, IndexAt(x, y));
        view.resize(320, 260);
        view.SetInput(&input);
        view.SetAllowBelowOne(true);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.SetProject(&project);
    }
};

TEST_F(CanvasFixture, ClickAtZoomEightReportsThePixelUnderIt) {
    // Zooms to 8 about image point (20, 20). The check that scrollX is positive makes sure the
    // mapping below must add the scroll offset, not just divide by the zoom.
    view.SetZoom(8, TPoint{20, 20});
    const TViewGeometry& g = view.Geometry();
    ASSERT_EQ(g.zoom, 8.0f);
    ASSERT_GT(g.scrollX, 0);
    // Pixel (scroll + 5, scroll + 7), a point near its bottom-right corner.
    const QPoint at(g.imageLeft + 5 * 8 + 7, g.imageTop + 7 * 8 + 6);
    // With 8 screen pixels per image pixel, offset 5 * 8 + 7 = 47 is the last screen column of
    // visible column 5. Offset 7 * 8 + 6 = 62 is one short of the bottom of row 7, so an
    // off-by-one in rounding would land in the neighbouring pixel.
    QTest::mouseClick(view.PaintBox(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(input.downs.size(), 1u);
    EXPECT_EQ(input.downs[0].x, g.scrollX + 5);
    EXPECT_EQ(input.downs[0].y, g.scrollY + 7);
    EXPECT_EQ(input.downs[0].button, TPointerButton::Primary);
    // mouseClick sends a press and then a release, so exactly one down and one up are expected.
    ASSERT_EQ(input.ups.size(), 1u);

    // What the paint box shows there is that pixel's colour.
    const QImage shown = view.PaintBox()->grab().toImage();
    const int index = IndexAt(g.scrollX + 5, g.scrollY + 7);
    // Only the low 24 bits are compared, dropping each QRgb's alpha byte so that only red, green
    // and blue must match.
    EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, ColourOf(index) & 0xFFFFFF);
    // The view's own screen buffer is checked as well, so it and the grabbed widget pixels must
    // agree at the same point.
    EXPECT_EQ(view.Screen().GetPixel(at.x(), at.y()) & 0xFFFFFF, ColourOf(index) & 0xFFFFFF);
}

TEST_F(CanvasFixture, WheelZoomsAboutThePointer) {
    view.SetZoom(8, TPoint{32, 24});
    // g is a reference into the view, so after each sent wheel event it already holds the new zoom
    // without being fetched again.
    const TViewGeometry& g = view.Geometry();
    // The half-pixel offsets put the pointer in the middle of a screen pixel, away from the
    // borders between image pixels where rounding could pick either neighbour.
    const QPointF at(g.imageLeft + 100.5, g.imageTop + 60.5);
    const TPoint before = view.ScreenToImage(at.x(), at.y());
    for (int step = 1; step <= 3; ++step) {
        // An angle delta of 120 is one standard wheel notch. Each notch raises the zoom by exactly
        // one, 8 to 9 to 10 to 11, while the image pixel under the pointer stays the same.
        QWheelEvent wheel(at, view.PaintBox()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.PaintBox(), &wheel);
        EXPECT_EQ(g.zoom, 8.0f + step);
        EXPECT_EQ(view.ScreenToImage(at.x(), at.y()), before) << "after step " << step;
    }
    QWheelEvent out(at, view.PaintBox()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    // One notch with a negative delta takes the zoom from 11 back down to 10.
    QApplication::sendEvent(view.PaintBox(), &out);
    EXPECT_EQ(g.zoom, 10.0f);
    // The zoom bar's value must follow the wheel too, matching the position stored in the
    // geometry.
    EXPECT_EQ(view.ZoomBar()->value(), g.zoomPosition);
}

TEST_F(CanvasFixture, ScrollBarsReachTheLastColumn) {
    view.SetZoom(8, std::nullopt);
    const TViewGeometry& g = view.Geometry();
    auto* bar = view.findChild<QScrollBar*>("ScrollBarHorizontal");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // At the bar's maximum the visible columns end exactly at the image width of 64. The last
    // screen column of the image then maps to column 63, so scrolling can reach every column.
    bar->setValue(bar->maximum());
    EXPECT_EQ(g.scrollX + g.visibleWidth, 64);
    const TPoint last = view.ScreenToImage(g.imageLeft + g.imageWidth - 1, g.imageTop);
    EXPECT_EQ(last.x, 63);
    // The drawn image must stop before the kScrollBarSize strip at the paint box's right edge, so
    // the scroll bar does not cover its last column.
    EXPECT_LE(g.imageLeft + g.imageWidth, view.PaintBox()->width() - kScrollBarSize);
}

TEST_F(CanvasFixture, NoProjectIgnoresEverything) {
    // With no project attached, both the click and the key must be swallowed instead of reaching
    // the input.
    view.SetProject(nullptr);
    QTest::mouseClick(view.PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_TRUE(input.downs.empty());
    EXPECT_TRUE(input.keys.empty());
    view.SetProject(&project);
    // Focus is set after the project returns, and Escape must then be forwarded as its Qt key
    // code.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(input.keys, std::vector<int>{Qt::Key_Escape});
}

TEST_F(CanvasFixture, SinglePixelCursorReplacesTheToolCursorInEveryView) {
    view.SetToolCursor(QCursor(Qt::PointingHandCursor));
    EXPECT_EQ(view.PaintBox()->cursor().shape(), Qt::PointingHandCursor);
    // SetToolCursorsShown is static, so hiding tool cursors reaches every view. While they are
    // hidden the paint box shows a bitmap cursor.
    TdrawingAreaFrame::SetToolCursorsShown(false);
    EXPECT_EQ(view.PaintBox()->cursor().shape(), Qt::BitmapCursor);
    view.SetToolCursor(QCursor(Qt::SizeAllCursor)); // the tool changes meanwhile
    // A tool cursor set while cursors are hidden is kept rather than shown, and it comes back when
    // cursors are shown again.
    EXPECT_EQ(view.PaintBox()->cursor().shape(), Qt::BitmapCursor);
    // Turning the static setting back on also leaves it on for later tests in the same process.
    TdrawingAreaFrame::SetToolCursorsShown(true);
    EXPECT_EQ(view.PaintBox()->cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(CanvasFixture, LinkedViewFollowsTheRatioUntilARatioIsChosen) {
    TdrawingAreaFrame other;
    other.resize(200, 200);
    other.SetProject(&project);
    // While linked, other follows view's pixel ratio. RenderAll runs before its geometry is read.
    other.LinkTo(&view);
    other.SetLinked(true);
    view.SetPixelRatio(2, 1, false);
    other.RenderAll();
    EXPECT_EQ(other.Geometry().ratioX, 2);
    other.SetLinked(false);
    // Once unlinked, other keeps its own 1:3 ratio, and view's later change to 4:1 must not reach
    // it.
    other.SetPixelRatio(1, 3, true);
    view.SetPixelRatio(4, 1, false);
    other.RenderAll();
    EXPECT_EQ(other.Geometry().ratioX, 1);
    EXPECT_EQ(other.Geometry().ratioY, 3);
    other.SetLinked(true); // takes the other view's ratio again
    // Relinking applies view's 4:1 ratio at once, without another RenderAll.
    EXPECT_EQ(other.Geometry().ratioX, 4);
    EXPECT_EQ(other.Geometry().ratioY, 1);
}

// Stands in for a playback window: it records each frame number the driver shows, in order, and
// counts how often playback reports that it stopped.
struct PlayRecorder final : IPlaybackView {
    std::vector<int> frames;
    int stops = 0;
    void ShowPlaybackFrame(TProject&, int frame) override { frames.push_back(frame); }
    void PlaybackStopped(TProject&) override { ++stops; }
};

TEST(PlaybackDriver, EscapeStopsARunningLoopAtOnce) {
    App();
    TProject project;
    ASSERT_TRUE(project.SetSize(4, 4, 3));
    // Three frames of 15 ms each: the 120 ms wait below leaves room for about eight frame changes,
    // so asking for at least four leaves slack for a slow timer.
    for (int n = 1; n <= 3; ++n)
        project.SetFrameTime(n, 15);
    // A plain shown widget receives the keys. It is neither the driver nor the recorder, so the
    // stop must reach the driver without the key being sent to it.
    QWidget focus;
    focus.show();
    TPlaybackDriver driver;
    PlayRecorder recorder;
    ASSERT_TRUE(driver.Start(project, TPlayMode::LoopForward, 1, 3, &recorder));
    QTest::qWait(120);
    EXPECT_GE(recorder.frames.size(), 4u);
    // State reports the running mode as its byte value.
    EXPECT_EQ(driver.Playback().State(&project), uint8_t(TPlayMode::LoopForward));
    QTest::keyClick(&focus, Qt::Key_Space); // Space only stops play forward
    EXPECT_TRUE(driver.Playback().Playing());
    QTest::keyClick(&focus, Qt::Key_Escape);
    EXPECT_FALSE(driver.Playback().Playing());
    // Stopping is reported to the view exactly once.
    EXPECT_EQ(recorder.stops, 1);
    const size_t shown = recorder.frames.size();
    // Waiting 50 ms more, over three frame times, must show no further frames, so the timer has
    // stopped as well as the playing flag.
    QTest::qWait(50);
    EXPECT_EQ(recorder.frames.size(), shown);
}

TEST(SpeedDialog, FieldsFollowEachOtherAndRefuseBadFps) {
    App();
    quillet::testing::FakeServices services;
    TDlgAnimationSpeed dialog;
    // A 40 ms delay shows as 1000 / 40 = 25 frames per second.
    dialog.SetDelay(40);
    EXPECT_EQ(dialog.FpsField()->text(), "25");
    const struct {
        const char* typed;
        int ms;
    } cases[] = {{"33.3333", 30}, {"0", 30}, {"0.01", 30}, {"4", 250}, {"", 250}, {"1000", 1}};
    for (const auto& c : cases) {
        // The field is cleared before each case, so the field holds exactly the case's string.
        dialog.FpsField()->clear();
        QTest::keyClicks(dialog.FpsField(), c.typed);
        EXPECT_EQ(dialog.Delay(), c.ms) << c.typed;
    }
    EXPECT_EQ(dialog.FpsField()->text(), "1000"); // typing is not overwritten by the answer
    dialog.MillisecondsField()->setValue(0);
    EXPECT_EQ(dialog.FpsField()->text(), "1000");
    QTest::keyClicks(dialog.FpsField(), "x"); // rejected by the field
    EXPECT_EQ(dialog.FpsField()->text(), "1000");

    TProject project;
    ASSERT_TRUE(project.SetSize(2, 2, 3));
    // ApplyTo writes the 70 ms delay. With the all-frames box unchecked only frame 2 changes, and
    // frame 1 keeps the 40 ms the project held. Once the box is checked, every frame gets 70.
    dialog.SetDelay(70);
    dialog.ApplyTo(project, 2);
    EXPECT_EQ(project.FrameTime(1), 40);
    EXPECT_EQ(project.FrameTime(2), 70);
    dialog.AllFramesBox()->setChecked(true);
    dialog.ApplyTo(project, 2);
    EXPECT_EQ(project.FrameTime(1), 70);
    EXPECT_EQ(project.FrameTime(3), 70);
}

// Starts each grid test from a project with two default layers coloured 0x10 and 0x20, with the
// grids switched off as a whole.
struct GridDialogFixture : ::testing::Test, AppFirst {
    quillet::testing::FakeServices services;
    TProject project;
    void SetUp() override {
        project.grids.count = 2;
        project.grids.enabled = false;
        for (int i = 0; i < 2; ++i) {
            project.grids.layers[size_t(i)] = TGridLayer{};
            project.grids.layers[size_t(i)].color = uint32_t(0x10 * (i + 1));
        }
    }
};

TEST_F(GridDialogFixture, CancelPutsTheGridsBack) {
    // A snapshot of the grids, so the effect of cancelling can be compared field by field.
    const TDisplayGrids before = project.grids;
    TDlgDrawingGridSettings dialog(project);
    int changes = 0;
    QObject::connect(&dialog, &TDlgDrawingGridSettings::GridsChanged, [&] { ++changes; });
    // The dialog edits the project's grids live, so adding a layer raises the count to 3 at once.
    // The new default layer, a 1 x 1 box in #C0C0C0, is both the first row and the selection.
    dialog.AddLayer();
    EXPECT_EQ(project.grids.count, 3);
    EXPECT_EQ(dialog.SelectedLayer(), 0);
    EXPECT_EQ(dialog.LayerList()->item(0)->text(), "Box 1x1; #C0C0C0");
    // Checking a row enables that layer and also switches the grids on as a whole.
    dialog.LayerList()->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(project.grids.layers[2].enabled);
    EXPECT_TRUE(project.grids.enabled);
    // Rejecting restores the count, the overall flag and each layer's settings from before the
    // dialog opened. The add, the check and the cancel each emit GridsChanged, hence at least
    // three signals.
    dialog.reject();
    EXPECT_EQ(project.grids.count, before.count);
    EXPECT_EQ(project.grids.enabled, before.enabled);
    EXPECT_EQ(project.grids.layers[1].color, before.layers[1].color);
    EXPECT_FALSE(project.grids.layers[1].enabled);
    EXPECT_GE(changes, 3);
}

TEST_F(GridDialogFixture, BrushPatternsAndBroadcast) {
    TProject unsaved, saved;
    saved.saved = true;
    unsaved.grids.enabled = false;
    TDlgDrawingGridSettings dialog(project);
    // Only unsaved should take the settings when they are accepted as the global default. saved
    // has its saved flag set and must keep the default grids.
    dialog.otherProjects = {&unsaved, &saved};
    const std::vector<uint8_t> brush(200 * 100, 1);
    dialog.SetBrush(brush.data(), 200, 100);
    dialog.SelectLayer(1);
    dialog.TakePatternFromBrush(); // 20000 pixels: refused
    // The refusal goes out as exactly one error through the message service, and layer 1 stays in
    // mode 0.
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    EXPECT_EQ(services.messages.Errors()[0], "The current Brush is to large for being used as Grid Pattern!");
    EXPECT_EQ(project.grids.layers[1].mode, 0);
    // The brush that was too large for a pattern can still give its size, so the box becomes 200 x
    // 100.
    dialog.TakeBrushSize();
    EXPECT_EQ(project.grids.layers[1].boxWidth, 200);
    EXPECT_EQ(project.grids.layers[1].boxHeight, 100);
    dialog.SetBrush(brush.data(), 10, 5);
    // A 10 x 5 brush, 50 pixels, is accepted as a pattern and switches the layer to mode 1. The
    // row shows layer 1's colour 0x20 as #200000, so the stored value's low byte comes first in
    // the hex text.
    dialog.TakePatternFromBrush();
    EXPECT_EQ(project.grids.layers[1].mode, 1);
    EXPECT_EQ(dialog.LayerList()->item(1)->text(), "Pattern X=10; Y=5; #200000");

    // With the global-default box checked, accepting copies the layers into the unsaved project,
    // which keeps its own overall enabled flag.
    dialog.findChild<QCheckBox*>("CheckBoxUseAsGlobalDefault")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(unsaved.grids.count, 2);
    EXPECT_EQ(unsaved.grids.layers[1].mode, 1);
    EXPECT_FALSE(unsaved.grids.enabled);                 // keeps its own flag
    EXPECT_EQ(saved.grids.count, TDisplayGrids().count); // saved as a project file: left alone
}

TEST(Windows, MagnifyKeepsTheProjectsViewState) {
    App();
    quillet::testing::FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(200, 150, 1));
    project.zoomLevel = 4;
    project.pixelWidth = 2;
    project.pixelHeight = 1;
    project.viewportLeft = 30;
    project.viewportTop = 20;
    TmagnifyWindow window;
    window.resize(300, 250);
    window.show();
    // When shown, the window takes the zoom, pixel ratio and viewport origin from the project.
    window.ShowProject(&project);
    const TViewGeometry& g = window.View()->Geometry();
    EXPECT_EQ(g.zoom, 4.0f);
    EXPECT_EQ(g.ratioX, 2);
    EXPECT_EQ(g.scrollX, 30);
    EXPECT_EQ(g.scrollY, 20);
    window.View()->ZoomIn();
    window.View()->ScrollTo(40, 25);
    // StoreViewState writes the view's current zoom, one step up from 4 to 5, and the scrolled
    // origin back into the project.
    window.StoreViewState();
    EXPECT_EQ(project.zoomLevel, 5.0f);
    EXPECT_EQ(project.viewportLeft, 40);
    EXPECT_EQ(project.viewportTop, 25);
}

TEST(Windows, AnimationWindowShowsPlaybackFramesAndSpeedItems) {
    App();
    quillet::testing::FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(8, 8, 3));
    TPlaybackDriver driver;
    TAnimationWindow window;
    window.resize(200, 200);
    window.show();
    // The window stays disabled until a project is shown.
    EXPECT_FALSE(window.isEnabled()); // no project yet
    window.ShowProject(&project);
    // The caption reads current frame over frame count.
    EXPECT_EQ(window.Caption(), "1/3");
    window.SetDriver(&driver);
    // The window itself is passed as the playback view, so it shows frame 1 as soon as playback
    // starts.
    ASSERT_TRUE(driver.Start(project, TPlayMode::LoopForward, 1, 3, &window));
    EXPECT_EQ(window.View()->DisplayFrame(), 1);
    project.SetFrameTime(1, 100);
    // Frame 3 was never set to 100 yet also ends at 95, so the new delay goes to every frame. One
    // Faster takes 100 to 95, and one Slower then takes 95 to 99, so the two steps are not exact
    // inverses.
    window.Faster();
    EXPECT_EQ(project.FrameTime(1), 95);
    EXPECT_EQ(project.FrameTime(3), 95);
    window.Slower();
    EXPECT_EQ(project.FrameTime(2), 99);
    window.ShowPlaybackFrame(project, 2);
    EXPECT_EQ(window.Caption(), "2/3");
    // Stopping clears the displayed playback frame to -1, and the caption falls back to the
    // project's own current frame.
    driver.Stop();
    EXPECT_EQ(window.View()->DisplayFrame(), -1);
    EXPECT_EQ(window.Caption(), "1/3");
    window.Faster(); // not playing: nothing
    EXPECT_EQ(project.FrameTime(1), 99);
}

} // namespace
} // namespace quillet

// Qt's font database and the font libraries under it keep caches alive past exit; our own allocations
// are still checked.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by its unmangled C name. The text is a list of
    // newline-separated leak rules, one per library, split into two adjacent literals that the
    // compiler joins.
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}

namespace quillet {
namespace {

// The control panel with only some of its buttons (the rest are added by the panel), over a 5-frame
// project whose frames have delays 10, 20, 30, 40, 50 ms.
struct PanelFixture : ::testing::Test, AppFirst {
    quillet::testing::FakeServices services;
    TProject project;
    QWidget panel;
    TPlaybackDriver driver;
    // Held by pointer so it can be built in SetUp after the hooks exist. It is declared after
    // panel and driver, so it is destroyed before both.
    std::unique_ptr<TPlaybackPanel> playback;
    std::vector<TPlayMode> played;
    std::vector<int> visited;
    // The answer the range-value hook gives; an empty value acts as a cancelled popup.
    std::optional<int> typedValue;
    int delayEdits = 0;

    void SetUp() override {
        ASSERT_TRUE(project.SetSize(8, 8, 5));
        for (int n = 1; n <= 5; ++n)
            project.SetFrameTime(n, 10 * n);
        project.firstFrame = 1;
        project.lastFrame = 5;
        auto* layout = new QHBoxLayout(&panel);
        // The test makes only these three buttons, and panel owns them through their parent.
        for (const char* name : {"StartBtn", "EndBtn", "DelayBtn"}) {
            auto* b = new QToolButton(&panel);
            b->setObjectName(name);
            layout->addWidget(b);
        }
        TPlaybackPanel::THooks hooks;
        hooks.current = [this] { return &project; };
        hooks.goToFrame = [this](int frame) {
            visited.push_back(frame);
            project.SetCurrentFrame(frame);
        };
        hooks.play = [this](TPlayMode mode) {
            played.push_back(mode);
            return true;
        };
        hooks.askRangeValue = [this](QWidget*, int) { return typedValue; };
        // Stands in for the delay dialog: it counts each call, sets the frame's delay to 125 ms
        // and reports that the edit was made.
        hooks.editDelay = [this](QWidget*, TProject& p, int frame) {
            ++delayEdits;
            p.SetFrameTime(frame, 125);
            return true;
        };
        // The panel is made last, so it gets the finished hooks and finds the buttons already in
        // panel's layout.
        playback = std::make_unique<TPlaybackPanel>(&panel, driver, std::move(hooks));
    }
    QString TextOf(const char* name) { return playback->Button(name)->text(); }
    void Click(const char* name) { QTest::mouseClick(playback->Button(name), Qt::LeftButton); }
};

TEST_F(PanelFixture, RangeButtonsShowAndEditTheRange) {
    EXPECT_EQ(TextOf("StartBtn"), "1");
    EXPECT_EQ(TextOf("EndBtn"), "5");
    // Each row: which button, the typed value, the range before, the range after.
    const struct {
        const char* button;
        int value, first, last, wantFirst, wantLast;
    } cases[] = {
        {"StartBtn", 3, 1, 5, 3, 5},  {"StartBtn", 4, 1, 2, 4, 4},  // last raised to first
        {"StartBtn", 99, 1, 5, 5, 5}, {"EndBtn", 2, 1, 5, 1, 2},    // first clamped to the frames
        {"EndBtn", 2, 4, 5, 2, 2},    {"EndBtn", 9999, 2, 3, 2, 5}, // first lowered; last clamped
    };
    // Tracing the rows: StartBtn 4 on 1..2 gives 4..4 because last is raised to first, and
    // StartBtn 99 clamps to frame 5. EndBtn 2 on 4..5 lowers first to 2, and EndBtn 9999 clamps
    // last to the 5 frames. The last row leaves the range at 2..5, which the cancelled popup below
    // must keep.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.button << " " << c.value);
        project.firstFrame = c.first;
        project.lastFrame = c.last;
        typedValue = c.value;
        Click(c.button);
        EXPECT_EQ(project.firstFrame, c.wantFirst);
        EXPECT_EQ(project.lastFrame, c.wantLast);
        EXPECT_EQ(TextOf("StartBtn"), QString::number(c.wantFirst));
        EXPECT_EQ(TextOf("EndBtn"), QString::number(c.wantLast));
    }
    // A cancelled popup changes nothing.
    typedValue.reset();
    Click("StartBtn");
    EXPECT_EQ(project.firstFrame, 2);
    // A project shown with the 1..1 range loaders leave covers all its frames.
    TProject loaded;
    ASSERT_TRUE(loaded.SetSize(8, 8, 4));
    TPlaybackPanel::THooks hooks;
    hooks.current = [&loaded] { return &loaded; };
    // A second panel with only the current hook still widens loaded's 1..1 range to its 4 frames
    // when it is built.
    TPlaybackPanel fresh(&panel, driver, std::move(hooks));
    EXPECT_EQ(loaded.lastFrame, 4);
    // Fewer frames: the end follows the frame count.
    ASSERT_TRUE(project.SetSize(8, 8, 3));
    // After the project shrinks to 3 frames, Refresh must bring the end button down to the frame
    // count.
    playback->Refresh();
    EXPECT_EQ(TextOf("EndBtn"), "3");
}

TEST_F(PanelFixture, RangeValuePopupConfirmsItsValue) {
    QToolButton* anchor = playback->Button("StartBtn");
    // A zero-delay timer runs only once an event loop turns, here the one Ask runs while its popup
    // is open. The callback fills in 7 and accepts, so Ask returns 7.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TRangeValueEditor*>(QApplication::activePopupWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Field()->maximum(), 9999);
        editor->Field()->setValue(7);
        editor->accept();
    });
    EXPECT_EQ(TRangeValueEditor::Ask(anchor, 2), std::optional<int>(7));
}

TEST_F(PanelFixture, DelayButtonInMillisecondsAndFps) {
    const struct {
        int frame, delay;
        bool fps;
        const char* shown;
    } cases[] = {{2, 20, false, "20"}, {4, 40, true, "25"}, {3, 30, true, "33.333"}, {1, 0, true, "1000"}};
    for (const auto& c : cases) {
        project.SetFrameTime(c.frame, c.delay);
        project.SetCurrentFrame(c.frame);
        project.useFps = c.fps;
        playback->Refresh();
        EXPECT_EQ(TextOf("DelayBtn"), c.shown) << c.frame;
    }
    project.useFps = false;
    // The click goes through the editDelay hook, which sets 125 ms, and the button then shows the
    // new value.
    Click("DelayBtn");
    EXPECT_EQ(delayEdits, 1);
    EXPECT_EQ(TextOf("DelayBtn"), "125");
}

TEST_F(PanelFixture, CopyDelayOverTheRangeAfterConfirmation) {
    project.SetCurrentFrame(2);
    project.firstFrame = 2;
    project.lastFrame = 4;
    // The first confirmation is refused, so frame 3 keeps 30 ms. The second is accepted and copies
    // frame 2's 20 ms to frames 2 through 4, leaving frames 1 and 5 at 10 and 50.
    services.messages.script = {Answer::No, Answer::Yes};
    playback->CopyDelayOverRange(false);
    EXPECT_EQ(project.FrameTime(3), 30);
    playback->CopyDelayOverRange(false);
    ASSERT_EQ(services.messages.questions.size(), 2u);
    EXPECT_EQ(services.messages.questions[1], "Set the delay Value of frames 2-4 to 20ms ?");
    const std::vector<int> want{10, 20, 20, 20, 50};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(project.FrameTime(n), want[size_t(n - 1)]) << n;
    // One frame: nothing to copy to, the button is off.
    ASSERT_TRUE(project.SetSize(8, 8, 1));
    playback->Refresh();
    EXPECT_FALSE(playback->Button("AllDelayBtn")->isEnabled());
}

TEST_F(PanelFixture, FrameRangeDialogOrdersItsRange) {
    TFrameRangeDlg dialog(5);
    // A reversed range is put in order, so 4..2 becomes 2..4.
    dialog.SetRange(4, 2);
    EXPECT_EQ(dialog.First(), 2);
    EXPECT_EQ(dialog.Last(), 4);
    dialog.SetRange(9, 9); // beyond the frames: the fields stop at the last frame
    EXPECT_EQ(dialog.Last(), 5);
}

TEST_F(PanelFixture, PlayAndStepButtons) {
    for (const char* name : {"PlayFwdBtn", "PlayBwdBtn", "PlayPingPongBtn", "LoopFwdBtn", "LoopBWDBtn"})
        Click(name);
    EXPECT_EQ(played, (std::vector<TPlayMode>{TPlayMode::Forward, TPlayMode::Backward, TPlayMode::PingPong,
                                              TPlayMode::LoopForward, TPlayMode::LoopBackward}));
    project.SetCurrentFrame(5);
    // From frame 5 of the 1..5 range, Next wraps to 1 and Prev from 1 wraps to 5. FastFwd goes to
    // the last frame, 5, FastBwd to the first, 1, and Prev wraps to 5 again. Each step goes
    // through goToFrame, which also moves the current frame.
    for (const char* name : {"NextBtn", "PrevBtn", "FastFwdBtn", "FastBwdBtn", "PrevBtn"})
        Click(name);
    EXPECT_EQ(visited, (std::vector<int>{1, 5, 5, 1, 5}));
}

TEST_F(PanelFixture, CyclingButtonLeavesThePaletteByteIdentical) {
    TPaletteEntries original{};
    for (int i = 0; i < 256; ++i)
        original[size_t(i)] = {uint8_t(i), uint8_t(i * 5), uint8_t(255 - i), 0};
    project.ColorFrame(1)->SetPalette(original, true, false);
    // Read back from the frame, so later comparisons use the palette as the frame stores it rather
    // than the array passed in.
    original = project.ColorFrame(1)->Palette();
    // Every gradient of the colour layer is disabled, so the first click finds nothing to cycle.
    for (int g = 1; g <= TProject::kGradientCount; ++g)
        project.GradientOf(kLayerColour, g).enabled = false;
    QToolButton* cycle = playback->Button("GradPlayBtn");
    // No cycling gradient: the button springs back and the user was asked about the gradient editor.
    cycle->click();
    EXPECT_FALSE(cycle->isChecked());
    EXPECT_FALSE(driver.Cycler().Running());
    EXPECT_EQ(services.messages.questions.size(), 1u);

    TGradient& gradient = project.GradientOf(kLayerColour, 1);
    // Gradient 1 now cycles entries 10 to 40 and is enabled, so the next click can start the
    // cycler.
    gradient.SetRange(10, 40);
    gradient.speed = 100;
    gradient.enabled = true;
    cycle->click();
    ASSERT_TRUE(cycle->isChecked());
    ASSERT_TRUE(driver.Cycler().Running());
    // The fake clock moves 250 ms ahead, and the short real wait lets the cycler's timer run and
    // produce a rotated display palette.
    services.clock.Advance(250);
    QTest::qWait(40);
    ASSERT_NE(driver.Cycler().DisplayPalette(project, 1), nullptr);
    EXPECT_NE(*driver.Cycler().DisplayPalette(project, 1), original);
    EXPECT_EQ(project.ColorFrame(1)->Palette(), original); // the frame itself is never rotated
    // A second click stops the cycler, and the frame's palette is still byte-identical.
    cycle->click();
    EXPECT_FALSE(driver.Cycler().Running());
    EXPECT_EQ(project.ColorFrame(1)->Palette(), original);
}

} // namespace
} // namespace quillet
