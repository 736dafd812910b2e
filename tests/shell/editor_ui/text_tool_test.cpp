// Tools > Text in the running editor: a system-font text brush from DejaVu Sans under the offscreen
// platform, a bitmap-font brush from an open font project, and the refusals of empty text.
#include "drawing/brush.h"
#include "drawing/brush_container.h"
#include "drawing/framework.h"
#include "drawing/tool_state.h"
#include "model/frame.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/brush_ui/text_dialog.h"
#include "shell/editor_ui/brush_binder.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_window.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace quillet {
namespace {

// The offscreen QApplication under this binary's name, made before any widget.
QApplication& App() { return testing::OffscreenApplication("text_tool_tests"); }

// Listed ahead of testing::EditorWindow among the fixture's bases, so the application exists
// before the window base is built.
struct AppFirst {
    AppFirst() { App(); }
};

// Every test works on a 16 x 8 one-frame project. SetUp replaces the text dialog with a lambda
// that records the offered font names in `offered`, copies `answer` into the request and reports
// acceptance, so each test fills `answer` before Run.
struct TextTool : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;
    TEditorWiring* wiring = nullptr;
    TTextRequest answer;
    QStringList offered;

    void SetUp() override {
        ASSERT_TRUE(Open(16, 8, 1));
        wiring = form->findChild<TEditorWiring*>();
        ASSERT_NE(wiring, nullptr);
        wiring->BrushHost()->SetTextDialog([this](TTextRequest& request, const QStringList& fonts) {
            offered = fonts;
            request = answer;
            return true;
        });
    }
    void TearDown() override { Close(); }
    // Triggers Text1 directly, without checking that the action exists or is enabled.
    void Run() { form->Command("Text1")->trigger(); }
};

TEST_F(TextTool, SystemFontTextIsASingleColourBrushAsHighAsItsGlyphs) {
    // The offscreen platform's font set varies between machines, so the test is skipped rather
    // than failed when this family is absent.
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) GTEST_SKIP() << "DejaVu Sans missing";
    answer.lines = {QStringLiteral("Hi")};
    answer.font = QFont(QStringLiteral("DejaVu Sans"));
    answer.font.setPixelSize(20);
    // Set to Freehand first so the switch to kToolDots after the text brush is made can be
    // observed.
    wiring->Tools().SetToolState(kToolFreehand);
    Run();
    TZBrush& brush = wiring->Brush();
    EXPECT_TRUE(services.messages.Errors().empty());
    EXPECT_EQ(brush.Kind(), kBrushSingleColour);
    // "Hi" has no descender: the cropped brush is as high as the tight box of its glyphs, give or take
    // a row of smoothing.
    const int tight = QFontMetrics(answer.font).tightBoundingRect(QStringLiteral("Hi")).height();
    EXPECT_NEAR(brush.Height(), tight, 2);
    EXPECT_GT(brush.Width(), 5);
    // Counts brush pixels that are not the transparent colour. Text is at least 6 pixels wide, so
    // more painted pixels than the width means more than a single row was drawn.
    int painted = 0;
    for (int32_t y = 0; y < brush.Height(); ++y)
        for (int32_t x = 0; x < brush.Width(); ++x)
            painted += brush.GetFrame()->GetPixel(x, y) != brush.TransparentColor();
    EXPECT_GT(painted, brush.Width()) << "the brush holds the text";
    EXPECT_EQ(wiring->Tools().ToolState(), kToolDots);
    // The restore slot must hold a brush of the same height as the new text brush.
    EXPECT_EQ(wiring->Brushes().Slot(TBrushContainer::kRestoreSlot).Height(), brush.Height());
}

TEST_F(TextTool, EmptyTextIsRefusedWithItsMessage) {
    // Both the system-font and the bitmap-font paths must refuse an empty line list. Messages are
    // cleared on each pass so exactly one error belongs to it, and the unchanged width shows the
    // old brush was kept.
    for (bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap);
        services.messages.shown.clear();
        answer.lines = {};
        answer.bitmapFont = bitmap;
        answer.fontIndex = bitmap ? 0 : -1;
        const int32_t width = wiring->Brush().Width();
        // The bitmap pass turns the project into a font project and leaves it so, as the loop ends
        // there.
        if (bitmap) project->projectType = kProjectBitmapFont;
        Run();
        ASSERT_EQ(services.messages.Errors().size(), 1u);
        EXPECT_EQ(services.messages.Errors()[0], "No Text entered!");
        EXPECT_EQ(wiring->Brush().Width(), width);
    }
}

TEST_F(TextTool, AFontProjectIsOfferedAndDrawsTheText) {
    // The project's frame as a font: separators (index 9) at 0, 3 and 6, glyph pixels 5 below.
    project->projectType = kProjectBitmapFont;
    TFrame& frame = *project->ColorFrame(1);
    frame.Fill(0);
    for (int32_t x : {0, 3, 6})
        frame.SetPixel(x, 0, 9);
    for (int32_t y = 1; y < 8; ++y)
        for (int32_t x : {1, 2, 4, 5})
            frame.SetPixel(x, y, 5);
    // Three characters, each expected to take one 2-pixel-wide glyph from between the separators
    // and its 7 rows (y 1 to 7), so the brush comes out 6 x 7.
    answer.lines = {QStringLiteral("!\"!")};
    answer.bitmapFont = true;
    answer.fontIndex = 0;
    answer.remapColours = true;
    Run();
    ASSERT_GE(offered.size(), 1);
    EXPECT_EQ(offered[0].toStdString(), project->DisplayName()) << "font projects come first";
    EXPECT_TRUE(services.messages.Errors().empty());
    EXPECT_EQ(wiring->Brush().Width(), 2 + 2 + 2);
    EXPECT_EQ(wiring->Brush().Height(), 7);
    EXPECT_EQ(wiring->Brush().Kind(), kBrushMultiColour);
}

} // namespace
} // namespace quillet
