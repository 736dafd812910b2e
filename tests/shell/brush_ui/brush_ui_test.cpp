/*
 * Tests the brush user interface from the clipboard to the menus and dialogs. The clipboard
 * converter writes brush frames as a block made of a 40-byte header, a 256-entry colour table and
 * rows padded to four bytes, and reads such blocks and foreign images back. The menu binder
 * connects actions named after the command table to brush operations and reports each effect to a
 * recording host. Helpers build that window and a brush with a known 3 x 2 frame, so each test
 * triggers the real actions and checks the brush's size, the host's counters and the shared
 * paint-mode settings. The settings window and the formula dialog and list are driven through
 * their own controls.
 */
#include "shell/brush_ui/brush_clipboard.h"
#include "shell/brush_ui/brush_ui.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/brush_ui/paint_mode_dialog.h"

#include "drawing/brush.h"
#include "drawing/formula_host.h"
#include "drawing/paint_mode.h"
#include "model/frame.h"
#include "model/project.h"
#include "shell/core/commands.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quillet {
namespace {

// An offscreen application, so the tests need no display.
QApplication& App() { return testing::OffscreenApplication("brush_ui_test"); }

// A window with one action per command-table entry, named as the main window names them.
std::unique_ptr<QMainWindow> WindowWithCommands() {
    auto window = std::make_unique<QMainWindow>();
    QMenu* menu = window->menuBar()->addMenu("all");
    // Each action gets the table's name as object name, so findChild by command name finds it as
    // in the main window.
    for (const TCommandDef& c : kCommandTable) {
        QAction* a = menu->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(c.name);
    }
    return window;
}

// A 3 x 2 brush frame with distinct indices and a palette whose entries are all different.
std::unique_ptr<TFrame> SampleFrame(int32_t w = 3, int32_t h = 2) {
    auto frame = std::make_unique<TFrame>();
    frame->SetSize(w, h);
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    frame->SetPalettes(palette, palette);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            frame->SetPixel(x, y, uint8_t(10 + y * w + x));
    return frame;
}

// The colour of an entry; the flag byte is the palette's own bookkeeping.
uint32_t Rgb(const TPaletteEntry& e) {
    // Packs as 0xRRGGBB; leaving out the flag byte lets frames compare equal when only bookkeeping
    // differs.
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

void ExpectSameFrame(const TFrame& a, const TFrame& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    // The size checks above stop the test before memcmp could compare buffers of different
    // lengths.
    EXPECT_EQ(0, std::memcmp(a.Pixels(), b.Pixels(), size_t(a.PixelCount())));
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(Rgb(a.Palette()[i]), Rgb(b.Palette()[i])) << "entry " << i;
}

void GiveBrush(TZBrush& brush, bool withAlpha) {
    std::vector<std::unique_ptr<TFrame>> frames, alpha;
    frames.push_back(SampleFrame());
    if (withAlpha) {
        auto a = std::make_unique<TFrame>();
        a->SetSize(3, 2);
        const TPaletteEntries grey = GreyPalette(256);
        a->SetPalettes(grey, grey);
        // Levels laid out row by row, so pixel (1, 0) has level 64, which the clipboard test reads
        // back as alpha.
        const uint8_t levels[] = {0, 64, 128, 192, 255, 17};
        std::memcpy(a->Pixels(), levels, 6);
        alpha.push_back(std::move(a));
    }
    ASSERT_TRUE(brush.Assign(std::move(frames), std::move(alpha), 0, kBrushMultiColour));
}

class BrushUiTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // Fresh fake services for each test, whose message list records what dialogs show.
    testing::FakeServices fakes;
};

// ---- clipboard converter

TEST_F(BrushUiTest, FrameBlockRoundTripsPixelsPaletteAndAlpha) {
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        TZBrush brush;
        GiveBrush(brush, withAlpha);
        // Odd width: rows are padded to 4 bytes in the block.
        const std::vector<uint8_t> block = EncodeFrameBlock(*brush.GetFrame(), brush.GetAlphaFrame());
        // 40 header bytes, 1024 for 256 table entries of 4 bytes, and 2 rows of 4 bytes each
        // because a width of 3 is padded to 4: 1072 bytes. With alpha the block is twice that,
        // 2144.
        ASSERT_EQ(block.size(), (withAlpha ? 2u : 1u) * (40 + 1024 + 4 * 2));
        std::unique_ptr<TFrame> colour, alpha;
        std::string error;
        ASSERT_TRUE(DecodeFrameBlock(block.data(), block.size(), colour, alpha, error)) << error;
        ExpectSameFrame(*colour, *brush.GetFrame());
        // An alpha frame comes back only when one was encoded.
        ASSERT_EQ(alpha != nullptr, withAlpha);
        if (withAlpha) ExpectSameFrame(*alpha, *brush.GetAlphaFrame());
    }
}

TEST_F(BrushUiTest, MalformedBlocksAreRefused) {
    TZBrush brush;
    GiveBrush(brush, false);
    const std::vector<uint8_t> good = EncodeFrameBlock(*brush.GetFrame(), nullptr);
    // Writes v little-endian at byte offset at.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Each case spoils one field of a good block, at the offsets: 0 header size, 4 width, 8
    // height, 14 bits per pixel, 16 compression, 32 colours used; the rest cut the block short.
    const Case cases[] = {
        {"truncated pixels", [](auto& b) { b.resize(b.size() - 1); }},
        {"shorter than a header", [](auto& b) { b.resize(20); }},
        {"header size beyond block", [&](auto& b) { put32(b, 0, 0x7fffffff); }},
        {"24 bits", [](auto& b) { b[14] = 24; }},
        {"compressed", [&](auto& b) { put32(b, 16, 1); }},
        {"zero width", [&](auto& b) { put32(b, 4, 0); }},
        {"huge width", [&](auto& b) { put32(b, 4, 40000); }},
        {"negative width", [&](auto& b) { put32(b, 4, uint32_t(-3)); }},
        {"height overflowing the size", [&](auto& b) { put32(b, 8, 0x7fffffff); }},
        {"too many colours", [&](auto& b) { put32(b, 32, 257); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own copy of the good block.
        std::vector<uint8_t> block = good;
        c.spoil(block);
        std::unique_ptr<TFrame> colour, alpha;
        std::string error;
        EXPECT_FALSE(DecodeFrameBlock(block.data(), block.size(), colour, alpha, error));
        EXPECT_FALSE(error.empty());
        // A refused block always explains itself and leaves no colour frame.
        EXPECT_EQ(colour, nullptr);
    }
}

TEST_F(BrushUiTest, TopDownBlockAndShortColourTable) {
    // A 2 x 2 top-down bitmap with a 2-entry table, as another program may put it.
    std::vector<uint8_t> b(40 + 8 + 8, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 2);
    // A negative height marks rows stored top first, so the first row in the data is y = 0.
    put32(8, uint32_t(-2));
    b[12] = 1;
    b[14] = 8;
    put32(32, 2);
    const uint8_t table[] = {0, 0, 255, 0, 255, 0, 0, 0}; // red, blue (stored blue, green, red)
    std::memcpy(&b[40], table, 8);
    // Row 0 is 0, 1 and row 1 is 1, 1, each followed by two padding bytes; read bottom-up instead,
    // pixel (0, 1) would be 0.
    const uint8_t rows[] = {0, 1, 0, 0, 1, 1, 0, 0};
    std::memcpy(&b[48], rows, 8);
    std::unique_ptr<TFrame> colour, alpha;
    std::string error;
    ASSERT_TRUE(DecodeFrameBlock(b.data(), b.size(), colour, alpha, error)) << error;
    EXPECT_EQ(colour->GetPixel(1, 0), 1);
    EXPECT_EQ(colour->GetPixel(0, 1), 1);
    EXPECT_EQ(Rgb(colour->Palette()[0]), 0xFF0000u);
    EXPECT_EQ(Rgb(colour->Palette()[1]), 0x0000FFu);
    // Entries beyond the 2-entry table come out black.
    EXPECT_EQ(Rgb(colour->Palette()[2]), 0u);
    // The block holds one frame only, so no alpha frame is made.
    EXPECT_EQ(alpha, nullptr);
}

TEST_F(BrushUiTest, CopyThenGetBrushThroughTheClipboard) {
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        TZBrush source;
        GiveBrush(source, withAlpha);
        std::unique_ptr<QMimeData> data = MakeBrushMimeData(source);
        ASSERT_NE(data, nullptr);
        // Other programs see an image with the brush's colours.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        ASSERT_EQ(image.size(), QSize(3, 2));
        const TPaletteEntry& e = source.GetFrame()->Palette()[source.GetFrame()->GetPixel(2, 1)];
        EXPECT_EQ(QColor(image.pixel(2, 1)).rgb() & 0xFFFFFF, qRgb(e.red, e.green, e.blue) & 0xFFFFFF);
        if (withAlpha) {
            // The alpha frame's level at (1, 0), 64, becomes the image's alpha there.
            EXPECT_EQ(qAlpha(image.pixel(1, 0)), 64);
        }

        // The clipboard takes ownership of the mime data, hence release().
        QGuiApplication::clipboard()->setMimeData(data.release());
        TZBrush target;
        std::string error;
        // The 7 becomes the pasted brush's transparent colour, checked below.
        ASSERT_EQ(BrushFromMimeData(*QGuiApplication::clipboard()->mimeData(), target, 7, error),
                  TBrushPaste::Pasted)
            << error;
        ExpectSameFrame(*target.GetFrame(), *source.GetFrame());
        EXPECT_EQ(target.HasAlpha(), withAlpha);
        if (withAlpha) ExpectSameFrame(*target.GetAlphaFrame(), *source.GetAlphaFrame());
        EXPECT_EQ(target.TransparentColor(), 7);
        EXPECT_EQ(target.Kind(), kBrushMultiColour);
    }
}

TEST_F(BrushUiTest, ForeignImagesBecomeBrushes) {
    struct Case {
        const char* what;
        QImage image;
        bool alpha;
    };
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
    // Pixel 0 uses table entry 1, so the checks prove the colour is carried over and not just the
    // index.
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    QImage rgb(2, 1, QImage::Format_RGB32);
    rgb.setPixel(0, 0, qRgb(200, 100, 50));
    rgb.setPixel(1, 0, qRgb(1, 2, 3));
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(200, 100, 50, 255));
    // Only the ARGB image brings an alpha channel, so only it yields an alpha frame.
    argb.setPixel(1, 0, qRgba(1, 2, 3, 40));
    const Case cases[] = {{"indexed", indexed, false}, {"rgb", rgb, false}, {"argb", argb, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setImageData(c.image);
        TZBrush brush;
        std::string error;
        ASSERT_EQ(BrushFromMimeData(data, brush, 0, error), TBrushPaste::Pasted) << error;
        ASSERT_EQ(brush.Width(), 2);
        const TFrame& f = *brush.GetFrame();
        // 0xC86432 is (200, 100, 50), the first pixel's colour in each of the three images.
        EXPECT_EQ(Rgb(f.Palette()[f.GetPixel(0, 0)]), 0xC86432u);
        EXPECT_EQ(Rgb(f.Palette()[f.GetPixel(1, 0)]), 0x010203u);
        ASSERT_EQ(brush.HasAlpha(), c.alpha);
        if (c.alpha) {
            TFrame& a = *brush.GetAlphaFrame();
            // AlphaLevels maps an alpha-frame index to its level.
            EXPECT_EQ(a.AlphaLevels()[a.GetPixel(0, 0)], 255);
            EXPECT_EQ(a.AlphaLevels()[a.GetPixel(1, 0)], 40);
        }
    }
}

TEST_F(BrushUiTest, GetBrushWithoutPictureOrTooLargeLeavesBrush) {
    TZBrush brush;
    GiveBrush(brush, false);
    std::string error;
    QMimeData text;
    // Text without any image gives Nothing: no error and no change.
    text.setText("PALETTE-SELECTION:");
    EXPECT_EQ(BrushFromMimeData(text, brush, 0, error), TBrushPaste::Nothing);
    QMimeData wide;
    // A 40000-pixel width is refused as too large.
    wide.setImageData(QImage(40000, 1, QImage::Format_Indexed8));
    EXPECT_EQ(BrushFromMimeData(wide, brush, 0, error), TBrushPaste::Failed);
    EXPECT_EQ(error, "Brush too large!");
    QMimeData broken;
    // Ten bytes under the brush's own mime type are shorter than a header, so decoding fails.
    broken.setData(kFrameClipboardMime, QByteArray(10, '\0'));
    EXPECT_EQ(BrushFromMimeData(broken, brush, 0, error), TBrushPaste::Failed);
    // None of the three attempts touched the brush: it keeps its 3 x 2 frame with index 10 at the
    // origin.
    EXPECT_EQ(brush.Width(), 3);
    EXPECT_EQ(brush.GetFrame()->GetPixel(0, 0), 10);
}

TEST_F(BrushUiTest, ExportedImageReadByPil) {
    // Reads the exported PNG with Python and PIL; the test is skipped where either is missing.
    const char* python = "/usr/bin/python3";
    if (!QFileInfo::exists(python)) GTEST_SKIP() << "no /usr/bin/python3";
    TZBrush brush;
    GiveBrush(brush, false);
    QTemporaryDir dir;
    const QString path = dir.filePath("brush.png");
    ASSERT_TRUE(BrushClipboardImage(brush).save(path, "PNG"));
    QProcess pil;
    pil.start(
        python,
        {"-c",
         "import sys\n"
         "from PIL import Image\n"
         "im = Image.open(sys.argv[1])\n"
         "print(im.mode, im.size[0], im.size[1], im.getpixel((2, 1)), im.convert('RGB').getpixel((2, 1)))",
         path});
    // Waits at most ten seconds for the script.
    ASSERT_TRUE(pil.waitForFinished(10000));
    const QString err = QString::fromUtf8(pil.readAllStandardError());
    if (err.contains("No module named")) GTEST_SKIP() << "PIL missing";
    // Mode P shows the PNG stays indexed: the pixel is index 15, and its RGB value is palette
    // entry 15.
    ASSERT_EQ(pil.exitCode(), 0) << err.toStdString();
    // Pixel (2, 1) is index 15: palette (15, 240, 105).
    EXPECT_EQ(QString::fromUtf8(pil.readAllStandardOutput()).trimmed().toStdString(),
              "P 3 2 15 (15, 240, 105)");
}

// ---- menus

struct RecordingHost final : IBrushUiHost {
    // Records every callback the binder makes: brush changes, slot stores split by the restore
    // flag, large-brush requests, settings changes, the last mode, filter and label, and the names
    // of forwarded commands.
    TProject* project = nullptr;
    std::vector<std::string> forwarded;
    int changed = 0, slotsRestore = 0, slotsBase = 0, large = 0, settings = 0;
    int mode = -1, filter = -1;
    std::string label;
    TProject* CurrentProject() override { return project; }
    void BrushChanged() override { ++changed; }
    // restore true counts in slotsRestore, false in slotsBase.
    void StoreBrushSlots(bool restore) override { ++(restore ? slotsRestore : slotsBase); }
    void LargeBrush() override { ++large; }
    void PaintModeChanged(int m, int f, const std::string& l) override {
        mode = m;
        filter = f;
        label = l;
    }
    void PaintModeSettingsChanged() override { ++settings; }
    void RunBrushCommand(const std::string& name) override { forwarded.push_back(name); }
};

TEST_F(BrushUiTest, BinderConnectsEveryCommandOfTheTable) {
    auto window = WindowWithCommands();
    TZBrush brush;
    RecordingHost host;
    TBrushMenuBinder* binder = TBrushMenuBinder::Bind(*window, brush, host);
    QStringList missing;
    // Every name the binder handles must exist in the command table and actually be connected.
    for (const QString& name : TBrushMenuBinder::CommandNames()) {
        EXPECT_NE(window->findChild<QAction*>(name), nullptr)
            << name.toStdString() << " not in the command table";
        if (!binder->Connected().contains(name)) missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
}

TEST_F(BrushUiTest, BrushCommandsChangeTheBrush) {
    auto window = WindowWithCommands();
    TZBrush brush;
    RecordingHost host;
    TBrushMenuBinder::Bind(*window, brush, host);
    struct Case {
        const char* action;
        int32_t width, height; // after the command, from a 4 x 2 rectangle brush
        int baseSlots;
    };
    // From 4 x 2: rotating by 90 degrees gives 2 x 4 and stores the base slots once, 180 keeps the
    // size, X1 halves the width to 2, X2 doubles it to 8, XandY2 gives 8 x 4, and Outline1 adds a
    // pixel on each side for 6 x 4.
    const Case cases[] = {
        {"N90Degrees1", 2, 4, 1}, {"N90CW1", 2, 4, 1}, {"N1801", 4, 2, 1},
        {"X1", 2, 2, 0},          {"XandY1", 4, 2, 0}, // halving a height of 2 gives 1: ignored
        {"X2", 8, 2, 0},          {"XandY2", 8, 4, 0}, {"Outline1", 6, 4, 0},
        {"Shrink1", 4, 2, 0}, // too thin to shrink
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The brush is rebuilt and the slot counter reset before each case, so results do not pile
        // up.
        ASSERT_TRUE(brush.MakeRectangleBrush(4, 2));
        host.slotsBase = 0;
        const int before = host.changed;
        window->findChild<QAction*>(c.action)->trigger();
        EXPECT_EQ(brush.Width(), c.width);
        EXPECT_EQ(brush.Height(), c.height);
        EXPECT_EQ(host.slotsBase, c.baseSlots);
        // The host hears of a change once per command, even where the size stays the same, as for
        // XandY1 and Shrink1.
        EXPECT_EQ(host.changed, before + 1);
    }
    // Forwarded commands reach the host by name; grips set the brush's grip.
    window->findChild<QAction*>("Free1")->trigger();
    EXPECT_EQ(host.forwarded, std::vector<std::string>{"Free1"});
    window->findChild<QAction*>("LowerRight1")->trigger();
    EXPECT_EQ(brush.grip, kGripLowerRight);
    EXPECT_TRUE(window->findChild<QAction*>("LowerRight1")->isChecked());
    EXPECT_FALSE(window->findChild<QAction*>("Center1")->isChecked());
}

TEST_F(BrushUiTest, DoublingPastFourThousandPixelsAsksForDots) {
    auto window = WindowWithCommands();
    TZBrush brush;
    RecordingHost host;
    TBrushMenuBinder::Bind(*window, brush, host);
    // Y2 doubles the height: 64 x 32 becomes 64 x 64.
    ASSERT_TRUE(brush.MakeRectangleBrush(64, 32));
    window->findChild<QAction*>("Y2")->trigger();
    EXPECT_EQ(host.large, 1); // 64 x 64 = 4096 > 4095
    ASSERT_TRUE(brush.MakeRectangleBrush(32, 32));
    window->findChild<QAction*>("Y2")->trigger();
    EXPECT_EQ(host.large, 1); // 32 x 64 = 2048
}

TEST_F(BrushUiTest, ModeMenuIsExclusiveAndSelectsModes) {
    auto window = WindowWithCommands();
    TZBrush brush;
    RecordingHost host;
    TBrushMenuBinder* binder = TBrushMenuBinder::Bind(*window, brush, host);
    auto action = [&](const char* name) { return window->findChild<QAction*>(name); };
    // Paint is the checked mode at start, and the Formula item is enabled.
    EXPECT_TRUE(action("Paint")->isChecked());
    EXPECT_TRUE(action("mipmFormula")->isEnabled());
    EXPECT_EQ(action("Brighten")->statusTip().toStdString(), "Brighten Colors");

    action("Brighten")->trigger();
    // Choosing a mode updates the binder and passes mode and label to the host; the group unchecks
    // the previous item.
    EXPECT_EQ(binder->Mode(), kModeBrightness);
    EXPECT_EQ(host.label, "Brightness");
    EXPECT_FALSE(action("Paint")->isChecked());

    action("Emboss21")->trigger();
    EXPECT_EQ(host.mode, kModeFilter);
    EXPECT_EQ(host.filter, kFilterEmbossII);
    // The Emboss II filter gives the brush a kernel with a bias of 128.
    EXPECT_EQ(brush.GetFilterKernel().bias, 128);
    EXPECT_TRUE(action("Emboss21")->isChecked());
    EXPECT_FALSE(action("Brighten")->isChecked());

    // The paint-mode settings are shared by all tests in the process, so they are reset first.
    PaintModeSettings() = TPaintModeSettings{};
    // Dither toggles on each trigger and appends " / Dither" to the label.
    action("miDither")->trigger();
    EXPECT_TRUE(PaintModeSettings().dither);
    EXPECT_EQ(host.label, "Emboss II / Dither");
    action("miDither")->trigger();
    EXPECT_FALSE(PaintModeSettings().dither);
    EXPECT_EQ(host.label, "Emboss II");
}

TEST_F(BrushUiTest, ModeValueStepsClampAndReachTheOpenWindow) {
    auto window = WindowWithCommands();
    TZBrush brush;
    RecordingHost host;
    TBrushMenuBinder* binder = TBrushMenuBinder::Bind(*window, brush, host);
    PaintModeSettings() = TPaintModeSettings{};
    PaintModeSettings().brightenPercent = 99;
    // The window is open before the steps so that its brightness box can be checked afterwards.
    binder->ShowSettingsWindow();
    binder->SetMode(kModeBrightness);
    window->findChild<QAction*>("shortcutIncreasePaintModeValue")->trigger();
    window->findChild<QAction*>("shortcutIncreasePaintModeValue")->trigger();
    // 99 plus two steps stops at 100, the top of the range.
    EXPECT_EQ(PaintModeSettings().brightenPercent, 100);
    EXPECT_EQ(binder->SettingsWindow()->BrightenBox()->value(), 100);
    binder->SetMode(kModePaint);
    const int before = host.settings;
    window->findChild<QAction*>("shortcutDecreasePaintModeValue")->trigger();
    EXPECT_EQ(host.settings, before); // Paint has no value
    binder->SettingsWindow()->close();
}

// ---- settings window

TEST_F(BrushUiTest, SettingsWindowLoadsAndReturnsValues) {
    // Loading settings and reading them back must give the same values.
    TPaintModeSettings in;
    in.brightenPercent = 40;
    in.translucentPercent = 5;
    in.saturationPercent = -100;
    in.huePercent = 77;
    in.dither = true;
    in.ditherInverse = true;
    in.ditherSlots = {0, 10, 20, 30, 40, 50, 60, 70, 80, 256};
    in.selectedSlot = 9;
    TPaintModeDialog dialog;
    dialog.Load(in);
    // The level controls show the selected slot, 9, whose value is 256.
    EXPECT_EQ(dialog.LevelBox()->value(), 256);
    EXPECT_EQ(dialog.LevelBar()->value(), 256);
    TPaintModeSettings out = dialog.Values();
    EXPECT_EQ(out.brightenPercent, 40);
    EXPECT_EQ(out.translucentPercent, 5);
    EXPECT_EQ(out.saturationPercent, -100);
    EXPECT_EQ(out.huePercent, 77);
    EXPECT_TRUE(out.dither);
    EXPECT_TRUE(out.ditherInverse);
    EXPECT_EQ(out.ditherSlots, in.ditherSlots);
    EXPECT_EQ(out.selectedSlot, 9);

    // Clicking the third preview selects slot 2; the level controls then edit that slot only.
    dialog.Strip()->resize(dialog.Strip()->sizeHint());
    // Previews are 20 pixels wide, so x = 2 * 20 + 5 = 45 falls in the third, slot 2, whose level
    // is 20.
    QTest::mouseClick(dialog.Strip(), Qt::LeftButton, {}, QPoint(2 * 20 + 5, 5));
    EXPECT_EQ(dialog.LevelBox()->value(), 20);
    // The bar and the box stay in step.
    dialog.LevelBar()->setValue(200);
    EXPECT_EQ(dialog.LevelBox()->value(), 200);
    dialog.HueBox()->setValue(-5);
    out = dialog.Values();
    EXPECT_EQ(out.selectedSlot, 2);
    EXPECT_EQ(out.ditherSlots[2], 200);
    // Only the selected slot changed; slot 9 still holds 256.
    EXPECT_EQ(out.ditherSlots[9], 256);
    EXPECT_EQ(out.huePercent, -5);
}

TEST_F(BrushUiTest, SettingsWindowClampsOutOfRangeInput) {
    TPaintModeSettings in;
    in.brightenPercent = 500;
    in.saturationPercent = -900;
    in.selectedSlot = 42;
    TPaintModeDialog dialog;
    dialog.Load(in);
    const TPaintModeSettings out = dialog.Values();
    // 500 is cut to 100 and -900 to -100.
    EXPECT_EQ(out.brightenPercent, 100);
    EXPECT_EQ(out.saturationPercent, -100);
    // Slot 42 is brought into the range 0 to 9.
    EXPECT_GE(out.selectedSlot, 0);
    EXPECT_LE(out.selectedSlot, 9);
}

// ---- formulas

// An empty Formulas section: loading gives the built-in formulas.
class EmptyStore final : public TPropertyContainerFacade {
public:
    // Counts every write, so saving can be checked without a file.
    int writes = 0;
    bool ReadBool(const std::string&, const std::string&, bool d) override { return d; }
    int64_t ReadInteger(const std::string&, const std::string&, int64_t d) override { return d; }
    std::string ReadString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteBool(const std::string&, const std::string&, bool) override { ++writes; }
    void WriteInteger(const std::string&, const std::string&, int64_t) override { ++writes; }
    void WriteString(const std::string&, const std::string&, const std::string&) override { ++writes; }
    bool ValueExists(const std::string&, const std::string&) override { return false; }
};

struct FormulaHost final : IBrushUiHost {
    // Supplies the palette formulas work with, counts FormulasChanged calls as saves and keeps the
    // last mode.
    TPalette palette;
    int saved = 0;
    int mode = -1;
    TPalette* FormulaPalette() override { return &palette; }
    void FormulasChanged() override { ++saved; }
    void PaintModeChanged(int m, int, const std::string&) override { mode = m; }
};

// Runs `fill` on the modal formula dialog as soon as the event loop shows it.
void OnFormulaDialog(std::function<void(TDlgFormulaSettings&)> fill) {
    // A zero timer fires once the modal dialog's own event loop runs, since the click that opens
    // it does not return until it closes.
    QTimer::singleShot(0, [fill = std::move(fill)] {
        auto* dialog = qobject_cast<TDlgFormulaSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        // Rejecting a dialog still open ends its loop, so the click returns and the test goes on.
        if (dialog->isVisible()) dialog->reject();
    });
}

TEST_F(BrushUiTest, FormulaDialogRefusesEmptyFaultyAndBuiltInFormulas) {
    TPalette palette;
    TDlgFormulaSettings dialog(TFormula{}, palette);
    dialog.show();
    // The title takes at most 80 characters and each expression at most 256.
    EXPECT_EQ(dialog.TitleEdit()->maxLength(), 80);
    EXPECT_EQ(dialog.Edit(TDlgFormulaSettings::kRed)->maxLength(), 256);
    EXPECT_EQ(dialog.Pages()->count(), 3);
    using F = TDlgFormulaSettings;
    struct Step {
        int page;
        F::Field field;
        const char* text;
        const char* error; // the error shown; empty: accepted
        F::Field focus;    // where the focus goes for an empty field
    };
    // Each step fills one field and accepts: an empty field asks for a formula and focuses that
    // field, or the next empty one as in the HSB page, where saturation is still empty; faulty
    // expressions are refused with the parser's message; kFieldCount means no focus check.
    const Step steps[] = {
        {kFormulaIndexed, F::kIndexed, "", "Please enter a formula!", F::kIndexed},
        {kFormulaIndexed, F::kIndexed, "a + q", "position 5: unknown name \"q\"", F::kFieldCount},
        {kFormulaIndexed, F::kIndexed, "x / (y - 4)", "division by zero", F::kFieldCount},
        {kFormulaHsb, F::kHue, "ah", "Please enter a formula!", F::kSaturation},
        {kFormulaRgb, F::kRed, "", "Please enter a formula!", F::kRed},
        {kFormulaRgb, F::kRed, "(ar + br) / 2", "", F::kFieldCount},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        fakes.messages.shown.clear();
        dialog.Pages()->setCurrentIndex(step.page);
        dialog.Edit(step.field)->setText(step.text);
        // accept() validates first and closes only when the formula is good.
        dialog.accept();
        if (*step.error == 0) {
            EXPECT_TRUE(fakes.messages.Errors().empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(fakes.messages.Errors().size(), 1u);
        EXPECT_NE(fakes.messages.Errors()[0].find(step.error), std::string::npos) << fakes.messages.Errors()[0];
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        if (step.focus != F::kFieldCount) EXPECT_EQ(dialog.focusWidget(), dialog.Edit(step.focus));
    }
    EXPECT_EQ(dialog.Formula().type, kFormulaRgb);
    EXPECT_EQ(dialog.Formula().red, "(ar + br) / 2");
    // The indexed expression from the earlier steps stays in the formula though the type is now
    // RGB.
    EXPECT_EQ(dialog.Formula().indexed, "x / (y - 4)") << "every field goes into the formula";

    fakes.messages.shown.clear();
    // A built-in formula cannot be changed: accept shows an error and closes the dialog as
    // rejected.
    TDlgFormulaSettings builtIn(BuiltInFormulas()[0], palette);
    builtIn.show();
    builtIn.accept();
    ASSERT_EQ(fakes.messages.Errors().size(), 1u);
    EXPECT_EQ(fakes.messages.Errors()[0], "This formula is built in and can not be modified!");
    EXPECT_EQ(builtIn.result(), QDialog::Rejected);
    EXPECT_FALSE(builtIn.isVisible());
}

TEST_F(BrushUiTest, FormulaListAddsSelectsEditsDeletesAndFormulaModePaintsWithIt) {
    EmptyStore store;
    // Reading from the empty store gives the built-in formulas, six of them.
    LoadProgramFormulas(store);
    auto window = WindowWithCommands();
    TZBrush brush;
    FormulaHost host;
    TBrushMenuBinder* binder = TBrushMenuBinder::Bind(*window, brush, host);
    binder->ShowSettingsWindow();
    TPaintModeDialog* settings = binder->SettingsWindow();
    QComboBox* list = settings->FormulaBox();
    ASSERT_TRUE(list->isEnabled());
    EXPECT_EQ(list->count(), 6);

    // Add: a faulty expression is refused inside the dialog, then a good one is appended and current.
    OnFormulaDialog([this](TDlgFormulaSettings& dialog) {
        dialog.TitleEdit()->setText("Mine");
        dialog.Edit(TDlgFormulaSettings::kIndexed)->setText("a +");
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(fakes.messages.Errors().size(), 1u);
        dialog.Edit(TDlgFormulaSettings::kIndexed)->setText("if(a == 60, 200, a)");
        dialog.Edit(TDlgFormulaSettings::kIndexedRight)->setText("if(a == 60, bg, a)");
        dialog.accept();
    });
    // The click opens the modal dialog; the timer scheduled above fills it in.
    settings->FormulaAddButton()->click();
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->itemText(6), "Mine");
    EXPECT_EQ(list->currentIndex(), 6);
    EXPECT_EQ(ProgramFormulas().Current(), 6);
    // Adding counts as one save.
    EXPECT_EQ(host.saved, 1);

    // Selecting in the list makes the entry current.
    emit list->activated(3);
    EXPECT_EQ(ProgramFormulas().Current(), 3);
    emit list->activated(6);
    EXPECT_EQ(ProgramFormulas().Current(), 6);
    // Each selection also counts as a save: 1 plus 2 gives 3.
    EXPECT_EQ(host.saved, 3);

    // The Mode menu's Formula item paints with the current formula, each button with its expression.
    window->findChild<QAction*>("mipmFormula")->trigger();
    EXPECT_EQ(host.mode, kModeFormula);
    // A 4 x 1 frame of index 60 with 61 at the end.
    auto frame = std::make_unique<TFrame>();
    frame->SetSize(4, 1);
    frame->Fill(60);
    frame->SetPixel(3, 0, 61);
    TPaintTarget target;
    target.frame = frame.get();
    target.palette = &host.palette;
    // With these drawing colours, bg in the right expression gives 9, as the third pixel shows.
    brush.SetDrawingColours({1, 9, 255, 0, 255});
    ASSERT_TRUE(brush.MakeRectangleBrush(2, 1));
    brush.SetTarget(target);
    brush.SetClipRect(0, 0, 4, 1);
    // A left stamp at x 0 and a right stamp at x 2, each with the 2 x 1 brush.
    for (bool right : {false, true}) {
        brush.ResetStroke();
        brush.BeginStroke(kModeFormula, right);
        brush.Stamp(right ? 2 : 0, 0, right, false, kModeFormula);
    }
    EXPECT_EQ(frame->GetPixel(0, 0), 200);
    EXPECT_EQ(frame->GetPixel(1, 0), 200);
    EXPECT_EQ(frame->GetPixel(2, 0), 9);
    // Pixel 3 holds 61, which the expression leaves as it is.
    EXPECT_EQ(frame->GetPixel(3, 0), 61);

    // Edit replaces the current formula; Delete removes it and makes the first one current.
    OnFormulaDialog([](TDlgFormulaSettings& dialog) {
        EXPECT_EQ(dialog.Edit(TDlgFormulaSettings::kIndexed)->text(), "if(a == 60, 200, a)");
        dialog.Edit(TDlgFormulaSettings::kIndexed)->setText("a + 1");
        dialog.accept();
    });
    // Edit opens the current formula and replaces it with the changed one.
    settings->FormulaEditButton()->click();
    EXPECT_EQ(ProgramFormulas().CurrentFormula()->indexed, "a + 1");
    settings->FormulaDeleteButton()->click();
    EXPECT_EQ(list->count(), 6);
    EXPECT_EQ(ProgramFormulas().Current(), 0);
    // Edit and Delete each count one more save: 3 plus 2 gives 5.
    EXPECT_EQ(host.saved, 5);

    SaveProgramFormulas(store);
    EXPECT_GT(store.writes, 0);
    // Leaves no paint formula set for later tests in the same process.
    SetPaintFormula(nullptr);
}

} // namespace
} // namespace quillet

// Qt's font database and the font libraries under it keep caches alive past exit; our own allocations
// are still checked.
extern "C" const char* __lsan_default_suppressions() {
    // Each "leak:" line tells LeakSanitizer to ignore leaks reported in frames from that library.
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}
