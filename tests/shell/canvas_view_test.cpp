/*
 * Exercises the canvas view and the playback driver inside an offscreen Qt application. The tests
 * check how clicks and wheel steps map to image pixels, that the scroll bars reach the last
 * column, that events are ignored without a project, that a linked view copies pixel ratios, and
 * that Escape halts a looping playback. The fixture paints a 64 x 48 frame whose indices and
 * palette follow simple formulas, and fakes record what the view and driver report.
 */
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/playback_driver.h"

#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

// The platform variable is set before the first QApplication is built, so no display is needed.
// The application is created once on the heap and never deleted. argc and argv are static because
// QApplication keeps references to them.
QApplication& App() {
    static int argc = 1;
    static char name[] = "canvas_view_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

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
    // Base-class order builds the QApplication before any widget member of the fixture.
    AppFirst() { App(); }
};

struct CanvasFixture : ::testing::Test, AppFirst {
    quillet::testing::FakeServices services;
    TProject project;
    FakeInput input;
    TdrawingAreaFrame view;

    // The largest index here is 63 + 3 * 47 = 204, so the mask never wraps. For example, pixel
    // (25, 30) has index 115.
    static uint8_t IndexAt(int x, int y) { return uint8_t((x + 3 * y) & 255); }
    static QRgb ColourOf(int index) { return qRgb(index, 255 - index, 7); }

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
    view.SetZoom(8, TPoint{20, 20});
    const TViewGeometry& g = view.Geometry();
    ASSERT_EQ(g.zoom, 8.0f);
    ASSERT_GT(g.scrollX, 0);
    // Pixel (scroll + 5, scroll + 7), a point near its bottom-right corner.
    const QPoint at(g.imageLeft + 5 * 8 + 7, g.imageTop + 7 * 8 + 6);
    // At zoom 8, offsets 47 and 62 fall at the far edges of visible pixel (5, 7), so a rounding
    // slip would hit a neighbour.
    QTest::mouseClick(view.PaintBox(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(input.downs.size(), 1u);
    EXPECT_EQ(input.downs[0].x, g.scrollX + 5);
    EXPECT_EQ(input.downs[0].y, g.scrollY + 7);
    EXPECT_EQ(input.downs[0].button, TPointerButton::Primary);
    ASSERT_EQ(input.ups.size(), 1u);

    // What the paint box shows there is that pixel's colour.
    const QImage shown = view.PaintBox()->grab().toImage();
    const int index = IndexAt(g.scrollX + 5, g.scrollY + 7);
    // The alpha byte is masked off, so only red, green and blue must match.
    EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, ColourOf(index) & 0xFFFFFF);
    EXPECT_EQ(view.Screen().GetPixel(at.x(), at.y()) & 0xFFFFFF, ColourOf(index) & 0xFFFFFF);
}

TEST_F(CanvasFixture, WheelZoomsAboutThePointer) {
    view.SetZoom(8, TPoint{32, 24});
    const TViewGeometry& g = view.Geometry();
    // Half-pixel offsets keep the pointer off the borders between image pixels.
    const QPointF at(g.imageLeft + 100.5, g.imageTop + 60.5);
    const TPoint before = view.ScreenToImage(at.x(), at.y());
    for (int step = 1; step <= 3; ++step) {
        // A delta of 120 is one wheel notch, and each notch raises the zoom by one.
        QWheelEvent wheel(at, view.PaintBox()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.PaintBox(), &wheel);
        EXPECT_EQ(g.zoom, 8.0f + step);
        EXPECT_EQ(view.ScreenToImage(at.x(), at.y()), before) << "after step " << step;
    }
    QWheelEvent out(at, view.PaintBox()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.PaintBox(), &out);
    EXPECT_EQ(g.zoom, 10.0f);
    EXPECT_EQ(view.ZoomBar()->value(), g.zoomPosition);
}

TEST_F(CanvasFixture, ScrollBarsReachTheLastColumn) {
    view.SetZoom(8, std::nullopt);
    const TViewGeometry& g = view.Geometry();
    auto* bar = view.findChild<QScrollBar*>("ScrollBarHorizontal");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // At the maximum, the visible columns end at the image width of 64.
    bar->setValue(bar->maximum());
    EXPECT_EQ(g.scrollX + g.visibleWidth, 64);
    const TPoint last = view.ScreenToImage(g.imageLeft + g.imageWidth - 1, g.imageTop);
    EXPECT_EQ(last.x, 63);
    EXPECT_LE(g.imageLeft + g.imageWidth, view.PaintBox()->width() - kScrollBarSize);
}

TEST_F(CanvasFixture, NoProjectIgnoresEverything) {
    view.SetProject(nullptr);
    QTest::mouseClick(view.PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_TRUE(input.downs.empty());
    EXPECT_TRUE(input.keys.empty());
    view.SetProject(&project);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(input.keys, std::vector<int>{Qt::Key_Escape});
}

TEST_F(CanvasFixture, LinkedViewFollowsTheRatioUntilARatioIsChosen) {
    TdrawingAreaFrame other;
    other.resize(200, 200);
    other.SetProject(&project);
    other.LinkTo(&view);
    other.SetLinked(true);
    view.SetPixelRatio(2, 1, false);
    other.RenderAll();
    EXPECT_EQ(other.Geometry().ratioX, 2);
    other.SetLinked(false);
    // Once unlinked, other keeps its own 1:3 ratio while view changes to 4:1.
    other.SetPixelRatio(1, 3, true);
    view.SetPixelRatio(4, 1, false);
    other.RenderAll();
    EXPECT_EQ(other.Geometry().ratioX, 1);
    EXPECT_EQ(other.Geometry().ratioY, 3);
    other.SetLinked(true); // takes the other view's ratio again
    EXPECT_EQ(other.Geometry().ratioX, 4);
    EXPECT_EQ(other.Geometry().ratioY, 1);
}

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
    for (int n = 1; n <= 3; ++n)
        project.SetFrameTime(n, 15);
    QWidget focus;
    focus.show();
    TPlaybackDriver driver;
    PlayRecorder recorder;
    ASSERT_TRUE(driver.Start(project, TPlayMode::LoopForward, 1, 3, &recorder));
    QTest::qWait(120);
    EXPECT_GE(recorder.frames.size(), 4u);
    EXPECT_EQ(driver.Playback().State(&project), uint8_t(TPlayMode::LoopForward));
    QTest::keyClick(&focus, Qt::Key_Space); // Space only stops play forward
    EXPECT_TRUE(driver.Playback().Playing());
    QTest::keyClick(&focus, Qt::Key_Escape);
    EXPECT_FALSE(driver.Playback().Playing());
    EXPECT_EQ(recorder.stops, 1);
    const size_t shown = recorder.frames.size();
    // A 50 ms wait with no new frames shows the timer stopped too.
    QTest::qWait(50);
    EXPECT_EQ(recorder.frames.size(), shown);
}

} // namespace
} // namespace quillet

// Qt's font database and the font libraries under it keep caches alive past exit; our own allocations
// are still checked.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its C name and reads newline-separated rules from the
    // joined literals.
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}
