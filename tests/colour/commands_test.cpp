// The Colors menu's commands on small projects: each is one undo step that undo takes back byte for
// byte and redo re-applies, plus the behaviour each command must show.
#include "colour/commands.h"

#include "base/texts.h"
#include "colour/project_subject.h"
#include "history/undo.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using Subject = testing::ProjectUndoSubject;

// Leaves the flag byte at 0, so entries built here compare equal to palette entries whose flag
// Rendering has cleared.
TPaletteEntry Rgb(int r, int g, int b) {
    return {uint8_t(r), uint8_t(g), uint8_t(b), 0};
}

// Everything a colour command may touch, for byte-exact comparison.
struct State {
    // One vector per captured frame, colour layer first and then alpha, each in frame order.
    std::vector<std::vector<uint8_t>> pixels;
    // Two entries per captured frame: its palette, then its previous palette. So index 2k is the
    // (k+1)th captured frame's palette and 2k+1 is its previous one. The tests below read
    // palettes[2] and palettes[3] this way.
    std::vector<TPaletteEntries> palettes;
    bool equalColour = false, equalAlpha = false;
    uint32_t depths = 0;
    bool operator==(const State&) const = default;
};

State Capture(TProject& project, Subject& subject) {
    State state;
    for (int layer : {kColourLayer, kAlphaLayer}) {
        const TAnimation* animation = project.Animation(layer);
        // Asks for every index from 0 through Count inclusive and skips indices with no frame, so
        // the capture does not depend on which of those indices hold one.
        for (int n = 0; animation && n <= animation->Count(); ++n) {
            const TFrame* frame = animation->Frame(n);
            if (!frame) continue;
            state.pixels.emplace_back(frame->Pixels(), frame->Pixels() + frame->PixelCount());
            state.palettes.push_back(frame->Palette());
            state.palettes.push_back(frame->PreviousPalette());
        }
    }
    state.equalColour = project.EqualPalettes(kColourLayer);
    state.equalAlpha = project.EqualPalettes(kAlphaLayer);
    // Includes the subject's bit depths so that a change of channel bits alone still makes two
    // states differ.
    state.depths = subject.BitDepths();
    return state;
}

// The colours each pixel of a frame shows.
std::vector<TPaletteEntry> Rendering(const TFrame& frame) {
    std::vector<TPaletteEntry> colours;
    for (int64_t i = 0; i < frame.PixelCount(); ++i) {
        // Reads each pixel's index through the frame's current palette. With index 1 and
        // palette[1] = Rgb(6, 249, 37), the pixel renders as that colour whatever the entry's flag
        // held, because the flag is zeroed next.
        TPaletteEntry e = frame.Palette()[frame.Pixels()[i]];
        e.flag = 0;
        colours.push_back(e);
    }
    return colours;
}

// A project of `frames` frames of 6 x 5 pixels: a ramp of colourful entries 0..39 (the rest black),
// each frame drawing a different pattern of them.
struct Fixture {
    FakeServices services;
    TProject project;
    Subject subject{project};
    TUndo undo{&subject};

    // Builds a 6 x 5 project (30 pixels per frame) with `frames` frames. An alpha layer is added
    // only when asked for, and the alpha palettes are settled before any pixel is drawn.
    explicit Fixture(int frames = 3, bool alpha = false) {
        project.SetSize(6, 5, frames);
        if (alpha) {
            project.EnableAlpha(true, false, 8);
            // Greying an alpha palette again may lower an entry by one (the weights do not add up to
            // exactly 1 in floating point); start from entries that are stable under it.
            for (int n = 1; n <= frames; ++n) {
                TFrame* a = project.AlphaFrame(n);
                // Reapplies the palette until a pass gives it back unchanged, so a later greying
                // by a command cannot shift an entry by itself.
                for (TPaletteEntries last{}; last != a->Palette();) {
                    last = a->Palette();
                    a->SetPalette(last, true, true);
                }
            }
        }
        TPaletteEntries palette{};
        for (int i = 0; i < 40; ++i)
            palette[i] = Rgb(i * 6, 255 - i * 5, (i * 37) % 256);
        for (int n = 1; n <= frames; ++n) {
            TFrame* frame = project.ColorFrame(n);
            frame->SetPalette(palette, true, false);
            for (int64_t i = 0; i < frame->PixelCount(); ++i)
                frame->Pixels()[i] = uint8_t((i * (n + 2) + n) % 40);
            if (alpha) {
                TFrame* a = project.AlphaFrame(n);
                for (int64_t i = 0; i < a->PixelCount(); ++i)
                    a->Pixels()[i] = uint8_t(i % 3 == 0 ? 0 : 255);
            }
        }
        // Clears the modified flag after setup, so IsModified in the tests reports only what a
        // command did.
        project.SetCurrentFrame(1);
        project.SetModified(false);
    }
    State Now() { return Capture(project, subject); }
    TFrame& Frame(int n) { return *project.ColorFrame(n); }
};

// ---------------------------------------------------------------------------------------------
// Every command: one step, undo exact, redo exact.

struct CommandCase {
    const char* name;
    // May be null when the fixture alone is the starting point; it runs before the `before` state
    // is captured.
    std::function<void(Fixture&)> prepare;
    std::function<void(Fixture&)> run;
    // When true, the fixture is built with an alpha layer.
    bool alpha = false;
};

void MovePalette(Fixture& f, int frame) {
    // A palette change that pixels have not followed yet: entries rotated by 5 within 0..39.
    TPaletteEntries moved = f.Frame(frame).Palette();
    // Moves entry 5 to index 0 and entries 0..4 to 35..39, leaving 40..255 alone. Pixels keep
    // their indices, so each one now reads a different colour until a remap brings them back.
    std::rotate(moved.begin(), moved.begin() + 5, moved.begin() + 40);
    f.project.SetFramePalette(frame, kColourLayer, false, false, false, moved);
}

void UnshareAndMoveAll(Fixture& f) {
    // Stops the layer sharing one palette, so each frame can carry its own moved palette.
    f.project.SetEqualPalettes(kColourLayer, false);
    for (int n = 1; n <= f.project.FrameCount(); ++n)
        MovePalette(f, n);
}

TEST(ColourCommands, EachCommandIsOneUndoStepUndoneAndRedoneExactly) {
    // Each case must change the captured state, add exactly one undo step, mark the project
    // modified and show no error box. Undo must then restore the prior state byte for byte and
    // redo must reproduce the result.
    const std::vector<CommandCase> cases = {
        {"remap current", [](Fixture& f) { MovePalette(f, 1); },
         [](Fixture& f) { EXPECT_TRUE(RemapColorsCurrentFrame(f.project, f.undo, false).Ok()); }},
        {"resample current with alpha", [](Fixture& f) { MovePalette(f, 1); },
         [](Fixture& f) { EXPECT_TRUE(RemapColorsCurrentFrame(f.project, f.undo, true).Ok()); }, true},
        {"remap all", UnshareAndMoveAll,
         [](Fixture& f) { EXPECT_TRUE(RemapColorsAllFrames(f.project, f.undo, false).Ok()); }},
        {"resample all", UnshareAndMoveAll,
         [](Fixture& f) { EXPECT_TRUE(RemapColorsAllFrames(f.project, f.undo, true).Ok()); }},
        {"reduce range dithered", nullptr,
         [](Fixture& f) {
             EXPECT_TRUE(ReduceColors(f.project, f.undo, {1, true, 3, 8, true}).Ok());
         }},
        {"reduce one frame nearest", nullptr,
         [](Fixture& f) {
             EXPECT_TRUE(ReduceColors(f.project, f.undo, {2, false, 2, 4, false}).Ok());
         }},
        {"reduce one frame that fits: compact", nullptr,
         [](Fixture& f) {
             EXPECT_TRUE(ReduceColors(f.project, f.undo, {1, false, 1, 256, true}).Ok());
         }},
        {"single palette current", UnshareAndMoveAll,
         [](Fixture& f) {
             EXPECT_TRUE(SinglePalette(f.project, f.undo, {1, 3, true, false, 128, false}).Ok());
         }},
        {"single palette optimised", UnshareAndMoveAll,
         [](Fixture& f) {
             EXPECT_TRUE(SinglePalette(f.project, f.undo, {1, 3, false, true, 6, true}).Ok());
         }},
        {"import from brush", nullptr,
         [](Fixture& f) {
             TBrushColours brush;
             const uint8_t pixels[] = {1, 1, 2};
             brush.pixels = pixels;
             brush.pixelCount = 3;
             brush.palette[1] = Rgb(1, 2, 3);
             brush.palette[2] = Rgb(4, 5, 6);
             // The brush uses palette entries 1 and 2, and both count as imported.
             EXPECT_EQ(ImportColorsFromBrush(f.project, f.undo, brush, nullptr).imported, 2);
         }},
        {"remove unused",
         [](Fixture& f) {
             f.project.SetEqualPalettes(kColourLayer, false);
             // Leaves index 3 as the only entry frame 1 uses, so nearly the whole palette is
             // unused.
             f.Frame(1).Fill(3);
         },
         [](Fixture& f) { EXPECT_EQ(RemoveUnusedColorsCommand(f.project, f.undo), 255); }},
        {"remove duplicates",
         [](Fixture& f) {
             f.project.SetFramePalette(1, kColourLayer, false, true, false, [&] {
                 TPaletteEntries p = f.Frame(1).Palette();
                 // Makes entry 7 an exact copy of entry 3, giving the command one duplicate to
                 // clear.
                 p[7] = p[3];
                 return p;
             }());
         },
         [](Fixture& f) { RemoveDuplicateColorsCommand(f.project, f.undo); }},
        {"compact shared palette with spare",
         [](Fixture& f) {
             f.project.EnsureSpareFrames();
             for (int n = 1; n <= 3; ++n)
                 for (int64_t i = 0; i < f.Frame(n).PixelCount(); ++i)
                     f.Frame(n).Pixels()[i] = uint8_t(10 + 5 * (i % 4));
         },
         [](Fixture& f) { EXPECT_TRUE(CompactColorsCommand(f.project, f.undo)); }},
        {"swap within range",
         [](Fixture& f) {
             f.project.firstFrame = 2;
             // Limits the swap to frames 2..3.
             f.project.lastFrame = 3;
         },
         [](Fixture& f) { EXPECT_TRUE(SwapColorsCommand(f.project, f.undo, 2, 5)); }},
        {"zero alpha",
         [](Fixture& f) {
             f.project.backgroundColor = 9;
             f.project.firstFrame = 1;
             f.project.lastFrame = 3;
             // Pre-answers the question the command asks with Yes, so the change goes ahead.
             f.services.messages.defaultAnswer = Answer::Yes;
         },
         [](Fixture& f) { EXPECT_TRUE(RemoveZeroAlphaPixels(f.project, f.undo, 4)); }, true},
        {"channel bits", nullptr,
         [](Fixture& f) {
             TChannelBitsEditor editor(f.project);
             TChannelDepths d = editor.Initial();
             // Lowers red to 3 bits and alpha to 2 bits; the other channels keep their initial
             // depths.
             d.redBits = 3;
             d.alphaBits = 2;
             EXPECT_TRUE(editor.Apply(f.undo, d));
         },
         true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(3, c.alpha);
        if (c.prepare) c.prepare(f);
        const State before = f.Now();
        c.run(f);
        const State after = f.Now();
        EXPECT_NE(after, before);
        // Undo count is 1 with nothing recorded, as the no-pending test shows, so 2 means exactly
        // one new step.
        EXPECT_EQ(f.undo.Count(), 2);
        EXPECT_TRUE(f.project.IsModified());
        ASSERT_TRUE(f.undo.Undo().ok);
        EXPECT_TRUE(f.Now() == before);
        ASSERT_TRUE(f.undo.Redo().ok);
        EXPECT_TRUE(f.Now() == after);
        EXPECT_TRUE(f.services.messages.Errors().empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Remapping

TEST(ColourCommands, RemapOntoPaletteHoldingEveryColourChangesNoPixel) {
    Fixture f(2);
    f.project.SetEqualPalettes(kColourLayer, false);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        // New colours in the unused entries only; every colour the pixels use keeps its index.
        TPaletteEntries grown = f.Frame(1).Palette();
        // Fills only entries 40..255. The pixels use 0..39, so the colour each one shows is still
        // present at its own index.
        for (int i = 40; i < 256; ++i)
            grown[i] = Rgb(i, 255 - i, i / 2);
        f.Frame(1).SetPalette(grown, false, false);
        // Thirty pixels is the whole 6 x 5 frame.
        const std::vector<uint8_t> pixels(f.Frame(1).Pixels(), f.Frame(1).Pixels() + 30);
        ASSERT_TRUE(RemapColorsCurrentFrame(f.project, f.undo, dither).Ok());
        EXPECT_EQ(std::vector<uint8_t>(f.Frame(1).Pixels(), f.Frame(1).Pixels() + 30), pixels);
        // The previous palette now equals the grown one, so no palette change is left pending
        // after the remap.
        EXPECT_TRUE(SameColours(f.Frame(1).PreviousPalette(), grown));
    }
}

TEST(ColourCommands, RemapWithNothingPendingRecordsNothing) {
    Fixture f;
    const State before = f.Now();
    EXPECT_TRUE(RemapColorsCurrentFrame(f.project, f.undo, false).Ok());
    EXPECT_TRUE(RemapColorsAllFrames(f.project, f.undo, true).Ok());
    EXPECT_TRUE(f.Now() == before);
    // Neither call recorded a step, because no palette change was pending.
    EXPECT_EQ(f.undo.Count(), 1);
}

TEST(ColourCommands, EscapeDuringResampleLeavesTheFrameOnItsOldPalette) {
    Fixture f(2);
    UnshareAndMoveAll(f);
    const State before = f.Now();
    // Frame 1 is finished (5 row polls + the frame poll); frame 2 stops after two of its rows.
    f.services.progress.cancelAfterPolls = 8;
    const TColourResult result = RemapColorsAllFrames(f.project, f.undo, true);
    EXPECT_TRUE(result.cancelled);
    // Frame 1 completed before the cancel, so its pixels were moved onto its new palette.
    EXPECT_TRUE(SameColours(f.Frame(1).Palette(), f.Frame(1).PreviousPalette()));
    // Frame 2 untouched: every pixel still read through the palette it was drawn with.
    EXPECT_EQ(std::vector<uint8_t>(f.Frame(2).Pixels(), f.Frame(2).Pixels() + 30), before.pixels[1]);
    EXPECT_EQ(f.Frame(2).PreviousPalette(), before.palettes[3]);
    // The part that finished is still recorded as a single step, and undoing it restores frame 1
    // as well.
    EXPECT_EQ(f.undo.Count(), 2);
    ASSERT_TRUE(f.undo.Undo().ok);
    EXPECT_TRUE(f.Now() == before);
}

TEST(ColourCommands, TileMapProjectsRefuseTheFrameCommands) {
    Fixture f;
    f.project.projectType = kProjectTileMap;
    MovePalette(f, 1);
    const State before = f.Now();
    EXPECT_FALSE(RemapColorsAllFrames(f.project, f.undo, true).Ok());
    EXPECT_FALSE(CompactColorsCommand(f.project, f.undo));
    EXPECT_FALSE(SwapColorsCommand(f.project, f.undo, 1, 2));
    // -1 is this command's refusal value, unlike the bool or result object the other commands
    // return.
    EXPECT_EQ(RemoveUnusedColorsCommand(f.project, f.undo), -1);
    EXPECT_TRUE(f.Now() == before);
    EXPECT_EQ(f.undo.Count(), 1);
    ASSERT_FALSE(f.services.messages.shown.empty());
    EXPECT_EQ(f.services.messages.shown.back().text, "This Function can not be used with Tile Map Projects.");
}

// ---------------------------------------------------------------------------------------------
// Reduce Colors and Single Palette

TEST(ColourCommands, ReduceChecksItsParametersAndReportsErrors) {
    Fixture f;
    // Valid parameters span frames 1..3 with first <= last and 2..256 colours. Each rejected row
    // must also return an error from ReduceColors and leave the project unchanged.
    const struct {
        TReduceColorsParams params;
        bool valid;
    } rows[] = {
        {{1, false, 1, 2, true}, true},  {{3, true, 3, 256, true}, true},   {{0, false, 1, 8, true}, false},
        {{4, false, 4, 8, true}, false}, {{2, true, 1, 8, true}, false},    {{1, true, 4, 8, true}, false},
        {{1, false, 1, 1, true}, false}, {{1, false, 1, 257, true}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CheckReduceColors(f.project, row.params).empty(), row.valid)
            << row.params.first << ".." << row.params.last << " " << row.params.colours;
        if (!row.valid) {
            const State before = f.Now();
            EXPECT_FALSE(ReduceColors(f.project, f.undo, row.params).error.empty());
            EXPECT_TRUE(f.Now() == before);
        }
    }
    // No rejected row recorded an undo step.
    EXPECT_EQ(f.undo.Count(), 1);
}

TEST(ColourCommands, ReduceKeepsAtMostTheRequestedColoursMinusOne) {
    for (int colours : {2, 8}) {
        SCOPED_TRACE(colours);
        Fixture f;
        const int untouched = f.Frame(3).CountColors();
        ASSERT_TRUE(ReduceColors(f.project, f.undo, {1, true, 2, colours, false}).Ok());
        // Reducing only part of the frames leaves the layer without a single shared palette.
        EXPECT_FALSE(f.project.EqualPalettes(kColourLayer));
        for (int n = 1; n <= 2; ++n) {
            const TPaletteEntries& palette = f.Frame(n).Palette();
            // For colours = 8, entries 7..255 must be black, leaving at most 7 non-black entries
            // per frame.
            for (int i = colours - 1; i < 256; ++i)
                EXPECT_EQ(Rgb(palette[i].red, palette[i].green, palette[i].blue), Rgb(0, 0, 0)) << i;
            EXPECT_LE(f.Frame(n).CountColors(), colours);
            // Palette and previous palette agree, so the pixels were rewritten to match and no
            // change is pending.
            EXPECT_EQ(f.Frame(n).Palette(), f.Frame(n).PreviousPalette());
        }
        // The current frame ends on the last frame of the range, frame 2.
        EXPECT_EQ(f.project.CurrentFrame(), 2);
        // Frame 3 was outside the range.
        EXPECT_EQ(f.Frame(3).CountColors(), untouched);
    }
}

TEST(ColourCommands, ReduceOfAFrameThatFitsOnlyPacksItsPalette) {
    Fixture f(1);
    for (int64_t i = 0; i < 30; ++i)
        f.Frame(1).Pixels()[i] = uint8_t(20 + 2 * (i % 10)); // 10 indices
    const auto shown = Rendering(f.Frame(1));
    ASSERT_TRUE(ReduceColors(f.project, f.undo, {1, false, 1, 16, true}).Ok());
    EXPECT_EQ(Rendering(f.Frame(1)), shown);
    // The ten used indices are packed into 0..9 while every pixel keeps its colour.
    EXPECT_EQ(f.Frame(1).MaxIndexUsed(), 9);
}

TEST(ColourCommands, SinglePaletteSharingEveryFrameEnablesTheGlobalPalette) {
    Fixture f(2);
    UnshareAndMoveAll(f);
    // Rotates frame 2's palette a second time, so the two frames' palettes now differ.
    MovePalette(f, 2); // frame 2 now differs from frame 1
    ASSERT_TRUE(SinglePalette(f.project, f.undo, {1, 2, true, false, 128, false}).Ok());
    EXPECT_EQ(f.Frame(2).Palette(), f.Frame(1).Palette());
    EXPECT_TRUE(f.project.EqualPalettes(kColourLayer));
    ASSERT_EQ(f.services.messages.questions.size(), 1u);
    // Sharing every frame also switches on the equal-palette mode and says so with this hint.
    EXPECT_EQ(f.services.messages.questions[0], Text("STRING_CONST.hint.globalPaletteEnabled"));
    ASSERT_TRUE(f.undo.Undo().ok);
    // Undo also takes back the switch to equal palettes.
    EXPECT_FALSE(f.project.EqualPalettes(kColourLayer));
}

// ---------------------------------------------------------------------------------------------
// Palette clean-up

TEST(ColourCommands, ImportCountsColoursAlreadyPresentWithoutASlot) {
    Fixture f(1);
    f.project.SetEqualPalettes(kColourLayer, false);
    // Indices 0..29 used: 30 is the first free slot.
    for (int64_t i = 0; i < 30; ++i)
        f.Frame(1).Pixels()[i] = uint8_t(i);
    TPaletteEntries full = f.Frame(1).Palette();
    f.Frame(1).SetPalette(full, true, false);
    TBrushColours brush;
    const uint8_t pixels[] = {0, 1, 1};
    brush.pixels = pixels;
    brush.pixelCount = 3;
    brush.palette[0] = full[12];         // present
    brush.palette[1] = Rgb(250, 1, 250); // new: takes the first free slot
    const TImportColorsOutcome outcome = ImportColorsFromBrush(f.project, f.undo, brush, nullptr);
    EXPECT_EQ(outcome.used, 2);
    // The colour already present at index 12 counts as imported even though it takes no slot, so 2
    // of 2 are reported.
    EXPECT_EQ(outcome.imported, 2);
    const TPaletteEntry slot = f.Frame(1).Palette()[30];
    EXPECT_EQ(Rgb(slot.red, slot.green, slot.blue), Rgb(250, 1, 250));
    EXPECT_FALSE(outcome.remapBrush);
    ASSERT_EQ(f.services.messages.questions.size(), 1u);
    EXPECT_EQ(f.services.messages.questions[0],
              "2 out of 2 Colors successfully imported.\nRemap Brush Colors?");
}

TEST(ColourCommands, RemoveDuplicatesBlacksTheLaterEntryAndKeepsPixels) {
    Fixture f(1);
    TPaletteEntries p = f.Frame(1).Palette();
    p[7] = p[3];
    // The second `true` makes the previous palette follow, so the duplicate is not a pending
    // change.
    f.Frame(1).SetPalette(p, true, false);
    const std::vector<uint8_t> pixels(f.Frame(1).Pixels(), f.Frame(1).Pixels() + 30);
    RemoveDuplicateColorsCommand(f.project, f.undo);
    EXPECT_EQ(Rgb(f.Frame(1).Palette()[7].red, f.Frame(1).Palette()[7].green, f.Frame(1).Palette()[7].blue),
              Rgb(0, 0, 0));
    // Only the current palette is blackened; the previous palette keeps the old entry 7.
    EXPECT_EQ(f.Frame(1).PreviousPalette()[7], p[7]);
    // Pixels that use 7 keep that index; only the palette entry changes.
    EXPECT_EQ(std::vector<uint8_t>(f.Frame(1).Pixels(), f.Frame(1).Pixels() + 30), pixels);
}

TEST(ColourCommands, CompactKeepsWhatEveryFrameShows) {
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared);
        Fixture f(3);
        f.project.SetEqualPalettes(kColourLayer, shared);
        for (int n = 1; n <= 3; ++n)
            for (int64_t i = 0; i < 30; ++i)
                f.Frame(n).Pixels()[i] = uint8_t(7 * n + 3 * (i % 3));
        std::vector<std::vector<TPaletteEntry>> shown;
        for (int n = 1; n <= 3; ++n)
            shown.push_back(Rendering(f.Frame(n)));
        ASSERT_TRUE(CompactColorsCommand(f.project, f.undo));
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(Rendering(f.Frame(n)), shown[n - 1]) << n;
        // Shared: the nine indices of all frames are packed to 0..8; otherwise frame 1's three only.
        EXPECT_EQ(f.Frame(1).MaxIndexUsed(), 2);
        // Unshared, only the current frame is compacted, so frame 3 keeps its largest index, 27.
        EXPECT_EQ(f.Frame(3).MaxIndexUsed(), shared ? 8 : 27);
    }
}

TEST(ColourCommands, SwapStaysInsideTheMask) {
    Fixture f(1);
    f.Frame(1).Fill(2);
    ASSERT_TRUE(f.project.EnableMask(true));
    f.project.GetMask()->Clear();
    // The mask holds only pixel (1, 1), so the swap may touch nothing else.
    f.project.GetMask()->SetBit(1, 1);
    ASSERT_TRUE(SwapColorsCommand(f.project, f.undo, 2, 5));
    // The one masked pixel swaps 2 for 5; the unmasked (0, 0) stays 2.
    EXPECT_EQ(f.Frame(1).GetPixel(1, 1), 5);
    EXPECT_EQ(f.Frame(1).GetPixel(0, 0), 2);
}

TEST(ColourCommands, ZeroAlphaAsksAndUsesTheRightBackground) {
    // -1 as the project background makes the command fall back to the colour passed in (4) and ask
    // the other question. A project background of 9 is used instead of 4 when the user agrees.
    const struct {
        int32_t projectBackground;
        Answer answer;
        bool applied;
        uint8_t expected;
        const char* questionKey;
    } rows[] = {
        {-1, Answer::Yes, true, 4, "STRING_CONST.colour.question.zeroAlphaToBackground"},
        {9, Answer::Yes, true, 9, "STRING_CONST.colour.question.zeroAlphaToProjectBackground"},
        {9, Answer::No, false, 0, "STRING_CONST.colour.question.zeroAlphaToProjectBackground"},
    };
    for (const auto& row : rows) {
        Fixture f(1, true);
        f.project.backgroundColor = row.projectBackground;
        f.services.messages.defaultAnswer = row.answer;
        const uint8_t kept = f.Frame(1).GetPixel(1, 0);
        EXPECT_EQ(RemoveZeroAlphaPixels(f.project, f.undo, 4), row.applied);
        ASSERT_EQ(f.services.messages.questions.size(), 1u);
        EXPECT_EQ(f.services.messages.questions[0], Text(row.questionKey));
        // Pixel 0 has alpha 0, pixel 1 is opaque.
        EXPECT_EQ(f.Frame(1).GetPixel(0, 0), row.applied ? row.expected : 1);
        EXPECT_EQ(f.Frame(1).GetPixel(1, 0), kept);
    }
    Fixture noAlpha(1);
    // Without an alpha layer the command returns false.
    EXPECT_FALSE(RemoveZeroAlphaPixels(noAlpha.project, noAlpha.undo, 4));
}

TEST(ColourCommands, ChannelBitsProofIsTakenBackAndFullDepthChangesNothing) {
    Fixture f(2, true);
    const State before = f.Now();
    {
        TChannelBitsEditor editor(f.project);
        TChannelDepths d = editor.Initial();
        d.greenBits = 2;
        // Proof changes the project at once, as the next check shows.
        editor.Proof(d);
        EXPECT_NE(f.Now(), before);
        // Applying the initial depths changes nothing, so it returns false and records nothing,
        // and the proof is taken back too.
        EXPECT_FALSE(editor.Apply(f.undo, editor.Initial()));
        EXPECT_TRUE(f.Now() == before);
        editor.Proof(d);
        // Restore also takes back a proof without applying it.
        editor.Restore();
        EXPECT_TRUE(f.Now() == before);
    }
    // Fewer red bits: every frame's palette quantised in one step, pixels keep their indices.
    TChannelBitsEditor editor(f.project);
    ASSERT_TRUE(editor.Apply(f.undo, {3, 8, 8, 8, true}));
    const TPaletteEntries palette = f.Frame(2).Palette();
    // palettes[2] is frame 2's palette before the change, so entry 1's red must equal that value
    // quantised to 3 bits.
    EXPECT_EQ(palette[1].red, QuantizeChannel(before.palettes[2][1].red, 3, true));
    // Palette and previous palette are equal, so pixels keep their indices and nothing is left to
    // remap.
    EXPECT_EQ(palette, f.Frame(2).PreviousPalette());
    EXPECT_EQ(f.project.depths.redBits, 3);
    ASSERT_TRUE(f.undo.Undo().ok);
    EXPECT_EQ(f.project.depths.redBits, 8);
}

} // namespace
} // namespace quillet
