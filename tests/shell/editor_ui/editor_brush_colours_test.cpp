// The Brush, Mode and dialog-based Colors items in the running editor: each Colors item changes the
// project as one undo step that Undo takes back byte for byte; the Mode menu reaches the tools; a brush
// grabbed from the menu stamps.
#include "drawing/brush.h"
#include "drawing/framework.h"
#include "drawing/paint_mode.h"
#include "drawing/tool_state.h"
#include "history/undo.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/colours_ui/colour_dialogs.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_window.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {
namespace {

QApplication& App() { return testing::OffscreenApplication("editor_brush_colours_tests"); }

struct AppFirst {
    AppFirst() { App(); }
};

// Answers the Colors menu's dialogs from fields set by the test.
struct ScriptedDialogs final : IColourDialogs {
    bool confirm = true;
    int asked = 0;
    TReduceColorsParams reduce;
    TSinglePaletteParams single;
    TQuantizeSettings quantize;
    TQuantizeSettings quantizeOffered;
    TChannelDepths depths;
    // Proofs to ask for while the channel dialog is "open", and what to check after each.
    std::vector<TChannelDepths> proofs;
    std::function<void()> afterProof;

    bool AskReduceColors(QWidget*, int, int, TReduceColorsParams& params) override {
        ++asked;
        params = reduce;
        return confirm;
    }
    bool AskSinglePalette(QWidget*, int, bool, TSinglePaletteParams& params) override {
        ++asked;
        params = single;
        return confirm;
    }
    bool AskQuantize(QWidget*, TQuantizeSettings& settings) override {
        ++asked;
        quantizeOffered = settings;
        settings = quantize;
        return confirm;
    }
    bool AskChannelDepths(QWidget*, bool, const std::function<void(const TChannelDepths&)>& proof,
                          TChannelDepths& result) override {
        ++asked;
        for (const TChannelDepths& d : proofs) {
            proof(d);
            if (afterProof) afterProof();
        }
        result = depths;
        return confirm;
    }
};

// Red, green and blue of every entry; the fourth byte is bookkeeping of whoever holds the palette.
std::vector<uint32_t> Rgb(const TPaletteEntries& entries) {
    std::vector<uint32_t> rgb;
    for (const TPaletteEntry& e : entries)
        rgb.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
    return rgb;
}

// Everything a Colors command may change on the colour layer.
struct Snapshot {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<std::vector<uint32_t>> palettes, previous; // red, green, blue of every entry
    bool equalPalettes = false;
    bool operator==(const Snapshot&) const = default;
};

void ExpectSame(const Snapshot& got, const Snapshot& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(got.pixels == want.pixels) << "pixels";
    EXPECT_TRUE(got.palettes == want.palettes) << "palettes";
    EXPECT_TRUE(got.previous == want.previous) << "previous palettes";
    EXPECT_EQ(got.equalPalettes, want.equalPalettes);
}


Snapshot Take(TProject& project) {
    Snapshot s;
    for (int n = 1; n <= project.FrameCount(); ++n) {
        const TFrame* f = project.ColorFrame(n);
        s.pixels.emplace_back(f->Pixels(), f->Pixels() + f->PixelCount());
        s.palettes.push_back(Rgb(f->Palette()));
        s.previous.push_back(Rgb(f->PreviousPalette()));
    }
    s.equalPalettes = project.EqualPalettes(kLayerColour);
    return s;
}

// A shown main window with a 16 x 12 project whose frames hold many colours: pixel (x, y) of frame n
// has index (x + 16 y + 7 n) mod 256 over a palette of distinct colours.
struct EditorBrushColours : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;
    ScriptedDialogs dialogs;
    TEditorWiring* wiring = nullptr;

    void Open(int frames, bool colourful = true) {
        ASSERT_TRUE(EditorWindow::Open(16, 12, frames));
        wiring = form->findChild<TEditorWiring*>();
        ASSERT_NE(wiring, nullptr);
        wiring->SetColourDialogs(&dialogs);
        if (!colourful) return;
        TPaletteEntries palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t((i * 37) & 0xFF), uint8_t(255 - i), 0};
        for (int n = 1; n <= frames; ++n) {
            TFrame* f = project->ColorFrame(n);
            project->SetFramePalette(n, kLayerColour, true, true, false, palette);
            for (int32_t y = 0; y < 12; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    f->SetPixel(x, y, uint8_t((x + 16 * y + 7 * n) & 0xFF));
        }
        wiring->CurrentProjectChanged();
    }
    void TearDown() override { Close(); }

    void Run(const char* item) {
        QAction* action = form->Command(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    int Steps() const { return project->Undo()->Count(); }
    uint8_t At(int32_t x, int32_t y) const {
        return project->ColorFrame(project->CurrentFrame())->GetPixel(x, y);
    }
};

// ---- Colors menu items with dialogs

// A brush of one frame 2 x 1 whose pixels use index 5, a colour no frame of the fixture has, and index
// 6, which the frames have.
void OddColourBrush(TZBrush& brush, const TPaletteEntries& frames) {
    auto f = std::make_unique<TFrame>();
    f->SetSize(2, 1);
    TPaletteEntries palette = frames;
    palette[5] = {1, 2, 3, 0};
    f->SetPalettes(palette, palette);
    f->SetPixel(0, 0, 5);
    f->SetPixel(1, 0, 6);
    std::vector<std::unique_ptr<TFrame>> frameList;
    frameList.push_back(std::move(f));
    ASSERT_TRUE(brush.Assign(std::move(frameList), {}, 0, kBrushMultiColour));
}

struct DialogCase {
    const char* item;
    int frames;
    std::function<void(EditorBrushColours&)> setUp;
};

TEST_F(EditorBrushColours, EachDialogItemIsOneStepThatUndoRestoresExactly) {
    const DialogCase cases[] = {
        {"Reducecolors1", 2,
         [](EditorBrushColours& t) {
             t.dialogs.reduce = {1, true, 2, 8, false};
         }},
        {"Reducecolors1", 1,
         [](EditorBrushColours& t) {
             t.dialogs.reduce = {1, false, 1, 16, true};
         }},
        {"OnePalette1", 2,
         [](EditorBrushColours& t) {
             TSinglePaletteParams p;
             p.first = 1, p.last = 2, p.useCurrentPalette = false, p.reduce = true, p.colours = 12,
             p.dither = false;
             t.dialogs.single = p;
         }},
        {"OnePalette1", 2,
         [](EditorBrushColours& t) {
             // Frame 2 gets a palette of its own; "Use current Palette" maps it onto frame 1's.
             t.project->SetEqualPalettes(kLayerColour, false);
             TPaletteEntries other = t.project->ColorFrame(2)->Palette();
             for (auto& e : other)
                 e.green = uint8_t(255 - e.green);
             t.project->SetFramePalette(2, kLayerColour, true, true, false, other);
             TSinglePaletteParams p;
             p.first = 1, p.last = 2, p.useCurrentPalette = true, p.dither = true;
             t.dialogs.single = p;
         }},
        {"miChangeColorChannelBits", 2,
         [](EditorBrushColours& t) {
             t.dialogs.depths = {3, 2, 4, 8, true};
             t.dialogs.proofs = {{2, 2, 2, 8, false}};
         }},
        {"ImportColorsfromBrush1", 1,
         [](EditorBrushColours& t) {
             // The frame uses every index from 7 on: index 0..6 are free slots.
             OddColourBrush(t.wiring->Brush(), t.project->ColorFrame(1)->Palette());
             t.services.messages.script = {Answer::No};
         }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " frames " + std::to_string(c.frames));
        Open(c.frames);
        c.setUp(*this);
        const Snapshot before = Take(*project);
        const int steps = Steps();
        Run(c.item);
        EXPECT_EQ(dialogs.asked, c.item == std::string("ImportColorsfromBrush1") ? 0 : 1);
        const Snapshot after = Take(*project);
        EXPECT_NE(after, before) << "the item changed nothing";
        EXPECT_EQ(Steps(), steps + 1);
        Run("Undo1");
        ExpectSame(Take(*project), before, "undo");
        Run("Redo1");
        ExpectSame(Take(*project), after, "redo");
        TearDown();
        dialogs = {};
        services.messages.script.clear();
    }
}

TEST_F(EditorBrushColours, CancelledDialogsChangeNothing) {
    Open(2);
    dialogs.confirm = false;
    dialogs.reduce = {1, true, 2, 8, false};
    dialogs.single.useCurrentPalette = false;
    dialogs.depths = {2, 2, 2, 8, true};
    const Snapshot before = Take(*project);
    const int steps = Steps();
    for (const char* item : {"Reducecolors1", "OnePalette1", "miChangeColorChannelBits"})
        Run(item);
    EXPECT_EQ(dialogs.asked, 3);
    EXPECT_TRUE(Take(*project) == before);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(EditorBrushColours, ChannelProofShowsLiveAndCancelPutsThePaletteBack) {
    Open(1);
    const TPaletteEntries original = project->ColorFrame(1)->Palette();
    const Snapshot before = Take(*project);
    const int steps = Steps();
    dialogs.confirm = false;
    dialogs.proofs = {{2, 2, 2, 8, false}, {3, 8, 8, 8, false}};
    std::vector<TPaletteEntries> shown, frame;
    dialogs.afterProof = [&] {
        frame.push_back(project->ColorFrame(1)->Palette());
        shown.push_back(form->Palette().GetEntries());
    };
    Run("miChangeColorChannelBits");
    ASSERT_EQ(frame.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(frame[i], original) << "proof " << i << " not applied";
        EXPECT_EQ(Rgb(shown[i]), Rgb(frame[i])) << "the shared palette does not follow proof " << i;
    }
    // Each proof starts from the original: green and blue at 8 bits keep their values in the second.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(frame[1][i].green, original[i].green);
        EXPECT_EQ(frame[1][i].red, QuantizeChannel(original[i].red, 3, false));
    }
    EXPECT_TRUE(Take(*project) == before);
    EXPECT_EQ(Rgb(form->Palette().GetEntries()), Rgb(original));
    EXPECT_EQ(Steps(), steps);
}

TEST_F(EditorBrushColours, ImportColorsFromBrushWritesAFreeSlotAndRemapsTheBrushOnYes) {
    Open(1);
    OddColourBrush(wiring->Brush(), project->ColorFrame(1)->Palette());
    services.messages.script = {Answer::Yes};
    Run("ImportColorsfromBrush1");
    ASSERT_EQ(services.messages.questions.size(), 1u);
    EXPECT_NE(services.messages.questions[0].find("2 out of 2"), std::string::npos)
        << services.messages.questions[0];
    // The odd colour went into the first free slot, index 0.
    const TPaletteEntries& palette = project->ColorFrame(1)->Palette();
    EXPECT_EQ(palette[0].red, 1);
    EXPECT_EQ(palette[0].green, 2);
    EXPECT_EQ(palette[0].blue, 3);
    // The brush now speaks the frame's palette: its odd pixel is index 0.
    EXPECT_EQ(wiring->Brush().GetFrame()->GetPixel(0, 0), 0);
    EXPECT_EQ(wiring->Brush().GetFrame()->GetPixel(1, 0), 6);
}

TEST_F(EditorBrushColours, QuantizeSettingsComeFromAndGoToTheStore) {
    Open(1, false);
    dialogs.quantize = {false, 37, false};
    ASSERT_TRUE(wiring->AskQuantizeSettings());
    EXPECT_TRUE(dialogs.quantizeOffered.errorDiffusion);
    EXPECT_EQ(dialogs.quantizeOffered.colours, 256);
    const TPresets& p = form->Settings().presets;
    EXPECT_EQ(p.NearestColor, 1);
    EXPECT_EQ(p.ErrorDiffusion, 0);
    EXPECT_EQ(p.ReduceNumColors, 37);
    EXPECT_EQ(p.OptimizedPalette, 0);
    EXPECT_EQ(p.CustomPalette, 1);
    EXPECT_EQ(form->Store().ReadInt("Presets", "ReduceNumColors", 0), 37);
    EXPECT_EQ(form->Store().ReadInt("Presets", "NearestColor", 0), 1);
    EXPECT_EQ(form->Store().ReadInt("Presets", "CustomPalette", 0), 1);

    // Offered again as stored; a cancel keeps them.
    dialogs.confirm = false;
    dialogs.quantize = {true, 200, true};
    EXPECT_FALSE(wiring->AskQuantizeSettings());
    EXPECT_FALSE(dialogs.quantizeOffered.errorDiffusion);
    EXPECT_EQ(dialogs.quantizeOffered.colours, 37);
    EXPECT_FALSE(dialogs.quantizeOffered.optimizedPalette);
    EXPECT_EQ(form->Settings().presets.ReduceNumColors, 37);
}

// ---- Mode and Brush menus

TEST_F(EditorBrushColours, ModeMenuChoiceReachesTheTools) {
    Open(1, false);
    struct Row {
        const char* item;
        int mode;
        int filter;
    };
    const Row rows[] = {
        {"Brighten", kModeBrightness, -1},          {"Smear", kModeSmear, -1},
        {"Emboss21", kModeFilter, kFilterEmbossII}, {"LowPass1", kModeFilter, kFilterSoften},
        {"miPaintModeErase", kModeErase, -1},       {"Paint", kModePaint, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        Run(r.item);
        EXPECT_EQ(wiring->Tools().Settings().mode, r.mode);
        EXPECT_TRUE(form->Command(r.item)->isChecked());
        if (r.filter >= 0) {
            EXPECT_EQ(wiring->Brush().GetFilterKernel().weights, FilterKernel(r.filter).weights);
        }
    }

    // A stroke in Erase mode writes the project's transparent colour over the ink.
    const uint8_t ink = uint8_t(form->Colours().Colour().foreground);
    project->SetTransparency(true);
    project->transparentColor = uint8_t(ink + 5);
    Drag({{2, 2}, {6, 2}});
    ASSERT_EQ(At(4, 2), ink);
    Run("miPaintModeErase");
    Drag({{2, 2}, {6, 2}});
    EXPECT_EQ(At(4, 2), uint8_t(ink + 5));
}

TEST_F(EditorBrushColours, GrabbedFrameStampsWhereClickedAndRestoreBringsItBack) {
    Open(1, false);
    const uint8_t paper = At(0, 0);
    project->ColorFrame(1)->SetPixel(1, 1, 9);
    project->ColorFrame(1)->SetPixel(2, 1, 10);
    wiring->CurrentProjectChanged();
    Run("GraballasBrush");
    ASSERT_EQ(wiring->Brush().Width(), 16);
    ASSERT_EQ(wiring->Brush().Height(), 12);
    Run("TopLeft1");
    const int steps = Steps();
    const std::vector<uint8_t> before(project->ColorFrame(1)->Pixels(),
                                      project->ColorFrame(1)->Pixels() + 192);

    // A click at (5, 6) puts the brush's top left corner there.
    Drag({{5, 6}});
    EXPECT_EQ(At(6, 7), 9);
    EXPECT_EQ(At(7, 7), 10);
    EXPECT_EQ(At(1, 1), 9);
    EXPECT_EQ(At(15, 11), paper);
    EXPECT_EQ(Steps(), steps + 1);
    Run("Undo1");
    EXPECT_EQ(std::vector<uint8_t>(project->ColorFrame(1)->Pixels(), project->ColorFrame(1)->Pixels() + 192),
              before);

    // Halved twice, then Restore: the grabbed brush is back.
    Run("XandY1");
    Run("XandY1");
    ASSERT_EQ(wiring->Brush().Width(), 4);
    Run("Restore1");
    EXPECT_EQ(wiring->Brush().Width(), 16);
    EXPECT_EQ(wiring->Brush().Height(), 12);
    EXPECT_EQ(wiring->Brush().GetFrame()->GetPixel(1, 1), 9);
}

// Every pixel of the brush's first frame, row by row.
std::vector<uint8_t> BrushPixels(TZBrush& brush) {
    const TFrame* f = brush.GetFrame();
    return std::vector<uint8_t>(f->Pixels(), f->Pixels() + f->PixelCount());
}

// Keyboard resizing of an image brush starts from the base slot each time, so up and down again gives
// what one step from the grabbed brush gives, never a resampled resample.
TEST_F(EditorBrushColours, BrushSizeKeysResampleFromTheBaseSlot) {
    Open(1);
    form->Settings().app.BrushScale = 50;
    Run("GraballasBrush");
    TZBrush& brush = wiring->Brush();
    Run("DecreaseBrushSize1");
    EXPECT_EQ(brush.Width(), 8);
    EXPECT_EQ(brush.Height(), 6);
    Run("IncreaseBrushSize1");
    ASSERT_EQ(brush.Width(), 12);
    ASSERT_EQ(brush.Height(), 9);
    const std::vector<uint8_t> stepped = BrushPixels(brush);

    Run("Restore1");
    ASSERT_EQ(brush.Width(), 16);
    ASSERT_TRUE(brush.Resample(12, 9));
    EXPECT_EQ(stepped, BrushPixels(brush)) << "one resample of the grabbed brush";
    Run("Restore1");
    ASSERT_TRUE(brush.Resample(8, 6));
    ASSERT_TRUE(brush.Resample(12, 9));
    EXPECT_NE(stepped, BrushPixels(brush)) << "the fixture tells a resampled resample apart";

    // Shape brushes are made anew; a single pixel does not shrink.
    Run("SinglePixel1");
    EXPECT_EQ(brush.Kind(), kBrushRectangle);
    EXPECT_EQ(brush.Width(), 1);
    Run("DecreaseBrushSize1");
    EXPECT_EQ(brush.Width(), 1);
    Run("IncreaseBrushSize1");
    EXPECT_EQ(brush.Width(), 2);
    EXPECT_EQ(brush.Kind(), kBrushRectangle);
    Run("Circlebrush1");
    EXPECT_EQ(brush.Kind(), kBrushEllipse);
    EXPECT_EQ(brush.Width(), 3);
    EXPECT_EQ(brush.Height(), 3);
}

// A brush grabbed with the rectangle tool is what Restore brings back, as after a menu grab, and the
// brush indicator shows its size.
TEST_F(EditorBrushColours, ToolGrabStoresTheRestoreSlotAndShowsTheBrush) {
    Open(1);
    Run("SinglePixel1");
    Run("GetRectangle1");
    Drag({{2, 3}, {9, 8}});
    TZBrush& brush = wiring->Brush();
    ASSERT_EQ(brush.Width(), 8);
    ASSERT_EQ(brush.Height(), 6);
    auto* label = form->findChild<QLabel*>(QStringLiteral("lblBrushData"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("8x6"))) << label->text().toStdString();
    Run("XandY1");
    ASSERT_EQ(brush.Width(), 4);
    Run("Restore1");
    EXPECT_EQ(brush.Width(), 8);
    EXPECT_EQ(brush.Height(), 6);
    EXPECT_EQ(brush.GetFrame()->GetPixel(0, 0), At(2, 3));
}

// "Rewind after drawing" sets an animated brush back to its first frame after a box and after each
// polygon edge as after a freehand stroke.
TEST_F(EditorBrushColours, RewindAfterDrawingCoversBoxAndPolygon) {
    Open(3, false);
    Run("mibrGrabAllFramesAsBrush");
    TZBrush& brush = wiring->Brush();
    ASSERT_EQ(brush.FrameCount(), 3);
    form->Settings().presets.rewindAnimbrush = true;
    wiring->ToolPreferencesChanged();

    Run("Rectangle1");
    Run("NextFrame1");
    ASSERT_EQ(brush.CurrentFrame(), 2);
    Drag({{1, 1}, {5, 5}});
    EXPECT_EQ(brush.CurrentFrame(), 1) << "box";

    // A brush command would end the polygon under way, so the brush's frame is set directly.
    wiring->Tools().SetToolState(kToolPolygon);
    brush.SetCurrentFrame(2);
    Drag({{1, 1}});
    brush.SetCurrentFrame(2);
    Drag({{8, 1}});
    EXPECT_EQ(brush.CurrentFrame(), 1) << "polygon edge";
}

TEST_F(EditorBrushColours, AnimBrushPlaybackItemsSetThePlaybackMode) {
    Open(1, false);
    const std::pair<const char*, int> rows[] = {
        {"PlayABbackward", kPlayBackward},
        {"ABstop", kPlayStop},
        {"PlayABPingpong", kPlayPingPong},
        {"PlayABforward", kPlayForward},
    };
    for (const auto& [item, mode] : rows) {
        Run(item);
        EXPECT_EQ(wiring->Brush().playbackMode, mode) << item;
    }
}

TEST_F(EditorBrushColours, ColorCycleStartsAtTheGradientAndColoursAnOutline) {
    Open(1, false);
    TGradient& gradient = project->Gradient(project->CurrentGradient(kLayerSelected));
    gradient.SetRange(40, 47);
    gradient.position = 5;
    Run("Colorcycle");
    EXPECT_EQ(gradient.position, 0);
    EXPECT_EQ(form->Colours().Colour().foreground, 40);

    // The 1 x 1 brush outlined in Color Cycle mode paints in the colour the cycle stands at.
    gradient.position = 3;
    Run("Outline1");
    EXPECT_EQ(wiring->Brush().Width(), 3);
    EXPECT_EQ(wiring->Brush().PaintColor(), 43);
    EXPECT_EQ(form->Colours().Colour().foreground, 43);

    // In Paint mode the outline keeps the drawing colour.
    Run("Paint");
    gradient.position = 6;
    Run("Outline1");
    EXPECT_EQ(wiring->Brush().Width(), 5);
    EXPECT_EQ(form->Colours().Colour().foreground, 43);
}

} // namespace
} // namespace quillet

// Qt's font database and the font libraries under it keep caches alive past exit; our own allocations
// are still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}
