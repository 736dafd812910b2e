/*
 * Tests of the TUndo history over a TestProject. Every edit kind from AllEdits is first recorded
 * and walked back and forth. Single cases then check the recording rules, moves through positions,
 * spill files and their cleanup, failed walks, the modified flag against the saved position, and
 * building a new project from the steps of frame 1. Edits follow one order: SaveToWork before
 * changing a frame, then a Record call for the change. States are compared by project Hash, and
 * FakeServices supplies the shown messages, errors and free memory the tests read and set.
 */
#include "history/edits.h"
#include "history/test_project.h"
#include "history/undo.h"
#include "support/fakes.h"

#include "base/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// The whole image as a rectangle: it is the area an undo at position 0 reports, and the area given
// to each part of a combined group.
TRectangle Whole(const TestProject& project) { return MakeRect(0, 0, project.Width(), project.Height()); }

// Paints one pixel of frame n and records it as a stroke.
void Dab(TestProject& project, TUndo& undo, int n, int32_t x, int32_t y, uint8_t index) {
    // The frame is saved to the work copy before painting, so the record that follows has the old
    // pixel to compare against.
    project.SaveToWork(n);
    project.Colour(n).SetPixel(x, y, index);
    // Corners are inclusive: (x, y) to (x, y) is a 1x1 area. ASSERT_TRUE here leaves only Dab, so
    // the calling test carries on after a failure.
    ASSERT_TRUE(undo.RecordBitmap(n, x, y, x, y, true, true));
}

// Position p holds the operation that led to it, so the first record is Get(1). The reference
// dynamic_cast throws std::bad_cast if that operation is not a bitmap one.
const std::string& SpillOf(TUndo& undo, int position) {
    return dynamic_cast<TBitmapOperation&>(*undo.History().Get(position)).SpillFile();
}

// ---------------------------------------------------------------------------------------------
// Every kind: record, undo, redo, undo, redo lands on the same two states each time.

TEST(OperationKinds, RecordUndoRedoUndoRedo) {
    for (const Edit& edit : AllEdits<TestProject>()) {
        for (bool withMask : {false, true}) {
            SCOPED_TRACE(edit.name + (withMask ? " with mask" : ""));
            FakeServices services;
            // AlphaOn only applies to a project without alpha, so only that edit gets a project
            // made with the fourth argument false.
            TestProject project(6, 5, 3, edit.name != "AlphaOn");
            if (withMask) {
                project.EnableMask(true);
                project.Mask()->SetBit(1, 1);
            }
            TUndo undo(&project);
            Random random(17);
            const uint64_t before = project.Hash();
            if (!edit.apply(project, undo, random)) continue; // not applicable to this start
            const uint64_t after = project.Hash();
            // Without a real change, the equalities after undo and redo below would prove nothing.
            ASSERT_NE(before, after);
            // Count starts at 1 and Position at 0, so a single record means position 1.
            ASSERT_EQ(undo.Position(), 1);
            // Two rounds show that an operation undone and redone once can still be undone and
            // redone again.
            for (int round = 0; round < 2; ++round) {
                EXPECT_TRUE(undo.Undo().ok);
                EXPECT_EQ(project.Hash(), before) << "undo " << round;
                EXPECT_TRUE(undo.Redo().ok);
                EXPECT_EQ(project.Hash(), after) << "redo " << round;
            }
            EXPECT_TRUE(services.messages.shown.empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Edge cases of recording

TEST(Recording, ColourOnlyStrokeStoresNoAlphaRows) {
    FakeServices services;
    TestProject project(8, 8, 1, true);
    TUndo undo(&project);
    const uint8_t alphaBefore = project.Alpha(1)->GetPixel(3, 4);
    Dab(project, undo, 1, 3, 4, 99);
    auto& operation = dynamic_cast<TBitmapOperation&>(*undo.History().Get(1));
    // The alpha layer exists but the stroke left alpha as it was, so only colour rows are kept,
    // over the one changed pixel.
    EXPECT_TRUE(operation.ColourRecorded());
    EXPECT_FALSE(operation.AlphaRecorded());
    EXPECT_EQ(operation.ColourRect(), MakeRect(3, 4, 1, 1));
    project.Alpha(1)->SetPixel(3, 4, 7); // changed behind the history: not the stroke's business
    undo.Undo();
    EXPECT_NE(project.Colour(1).GetPixel(3, 4), 99);
    EXPECT_EQ(project.Alpha(1)->GetPixel(3, 4), 7);
    (void)alphaBefore;
}

// The work copy equals the frame over all 8x8, so RecordBitmap reports success yet adds nothing:
// Count stays at the single start position and the project stays unmodified.
TEST(Recording, UnchangedStrokeAddsNothing) {
    FakeServices services;
    TestProject project(8, 8, 1);
    TUndo undo(&project);
    project.SaveToWork(1);
    EXPECT_TRUE(undo.RecordBitmap(1, 0, 0, 7, 7, true, true));
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_FALSE(project.modified);
}

TEST(Recording, TwentyEqualPalettesGiveOneRecord) {
    FakeServices services;
    TestProject project(4, 4, 20);
    TUndo undo(&project);
    const TPaletteEntries old = project.Colour(1).Palette();
    undo.BeginMultiPalette();
    for (int n = 1; n <= 20; ++n)
        undo.AddMultiPalette(n, kColourLayer, false, false);
    undo.EndMultiPalette();
    // Twenty frames with equal palettes are stored as one entry, yet undo and redo below still
    // reach every one of the 20 frames.
    EXPECT_EQ(dynamic_cast<TMultiPaletteOperation&>(*undo.History().Get(1)).EntryCount(), 1);

    TPaletteEntries fresh{};
    fresh[5] = {1, 2, 3, 0};
    project.SetFramePalette(1, kColourLayer, false, false, false, fresh);
    undo.Undo();
    for (int n = 1; n <= 20; ++n)
        EXPECT_TRUE(SameColours(project.Colour(n).Palette(), old)) << n;
    undo.Redo();
    for (int n = 1; n <= 20; ++n)
        EXPECT_TRUE(SameColours(project.Colour(n).Palette(), fresh)) << n;
}

TEST(Recording, DeletingFramesTwoAndFiveOfSixThenUndoRestoresOrderAndTimes) {
    FakeServices services;
    TestProject project(4, 3, 6);
    // Each frame is filled with its own number and timed 100 + n, so after the round trip every
    // pixel and time shows which frame landed where.
    for (int n = 1; n <= 6; ++n) {
        project.Colour(n).Fill(uint8_t(n));
        project.SetFrameTime(n, 100 + n);
    }
    TUndo undo(&project);
    undo.BeginMultiFrame(TMultiFrameOperation::DeleteFrames);
    // Recorded out of order on purpose: the positions, not the list order, decide where frames return.
    for (int n : {5, 2})
        ASSERT_TRUE(undo.AddMultiFrame(n, {}, kBothLayerBits, true));
    // The higher frame goes first so frame 2 keeps its number; deleting 2 first would move frame 5
    // down to 4.
    project.DeleteFrame(5);
    project.DeleteFrame(2);
    undo.EndMultiFrame();
    ASSERT_EQ(project.FrameCount(), 4);

    undo.Undo();
    ASSERT_EQ(project.FrameCount(), 6);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(project.Colour(n).GetPixel(2, 1), n) << n;
        EXPECT_EQ(project.FrameTime(n), 100 + n) << n;
    }
    undo.Redo();
    ASSERT_EQ(project.FrameCount(), 4);
    // Redo deletes 2 and 5 again, leaving frames 1, 3, 4 and 6 with times 101, 103, 104 and 106.
    const int left[] = {1, 3, 4, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(project.FrameTime(i + 1), 100 + left[i]);
}

TEST(Recording, RedoOfAFreshOperationChangesNothing) {
    FakeServices services;
    TestProject project(4, 4, 1);
    TUndo undo(&project);
    Dab(project, undo, 1, 1, 1, 200);
    project.Colour(1).SetPixel(1, 1, 3);
    // Redo called on the operation itself, just recorded and never undone, reports success and
    // leaves the pixel changed behind the history at 3.
    EXPECT_TRUE(undo.History().Get(1)->Redo());
    EXPECT_EQ(project.Colour(1).GetPixel(1, 1), 3);
}

TEST(Recording, PixelSwapCyclesIndicesAndBack) {
    FakeServices services;
    TestProject project(4, 1, 1);
    const uint8_t row[] = {0, 1, 2, 3};
    for (int x = 0; x < 4; ++x)
        project.Colour(1).SetPixel(x, 0, row[x]);
    TUndo undo(&project);
    std::array<int, 256> mapping;
    mapping.fill(-1);
    // Entries left at -1 keep their index.
    mapping[0] = 2, mapping[1] = 0, mapping[2] = 1;
    ASSERT_TRUE(undo.RecordPixelSwap(mapping, kColourLayer));
    auto pixels = [&] {
        std::array<int, 4> out{};
        for (int x = 0; x < 4; ++x)
            out[size_t(x)] = project.Colour(1).GetPixel(x, 0);
        return out;
    };
    // Recording did not swap anything; this Redo does. With the mapping above, 2 becomes 0, 0
    // becomes 1 and 1 becomes 2, while 3 has -1 and stays, so the row {0,1,2,3} turns into
    // {1,2,0,3}.
    ASSERT_TRUE(undo.History().Get(1)->Redo()); // the swap itself
    EXPECT_EQ(pixels(), (std::array<int, 4>{1, 2, 0, 3}));
    undo.Undo();
    EXPECT_EQ(pixels(), (std::array<int, 4>{0, 1, 2, 3}));

    std::array<int, 256> merging;
    merging.fill(-1);
    merging[0] = 5; // 5 and 0 would both end as 0: no way back
    EXPECT_FALSE(undo.RecordPixelSwap(merging, kColourLayer));
    // The refused swap adds nothing and does not cut off the first record, which is still there at
    // position 1 after the undo.
    EXPECT_EQ(undo.Count(), 2);
}

TEST(Recording, UndoOfAMaskEditThatCreatedTheMaskRemovesIt) {
    FakeServices services;
    TestProject project(6, 6, 1);
    TUndo undo(&project);
    // The mask is created before the record, so the record's before-state has no mask at all.
    project.EnableMask(true);
    project.Mask()->SetBit(2, 3);
    ASSERT_TRUE(undo.RecordMask(MakeRect(0, 0, 6, 6)));
    undo.Undo();
    EXPECT_EQ(project.Mask(), nullptr);
    EXPECT_TRUE(undo.MaskChanged());
    undo.Redo();
    ASSERT_NE(project.Mask(), nullptr);
    EXPECT_TRUE(project.Mask()->GetBit(2, 3));
    EXPECT_FALSE(project.Mask()->GetBit(3, 2));
}

// ---------------------------------------------------------------------------------------------
// Moving through the history

TEST(Moving, UndoReportsFrameAndAreaOrWholeImage) {
    FakeServices services;
    TestProject project(10, 8, 2);
    TUndo undo(&project);
    // With nothing to undo, the result reports frame -1 and the whole image.
    TUndoResult atZero = undo.Undo();
    EXPECT_EQ(atZero.area, Whole(project));
    EXPECT_EQ(atZero.frame, -1);

    Dab(project, undo, 2, 4, 5, 250);
    TUndoResult result = undo.Undo();
    EXPECT_EQ(result.frame, 2);
    // After a stroke, undo reports the stroke's frame and its 1x1 area.
    EXPECT_EQ(result.area, MakeRect(4, 5, 1, 1));
    EXPECT_TRUE(undo.WholeImageChanged()); // back at position 0
}

TEST(Moving, MoveToTheCurrentPositionSendsNothing) {
    FakeServices services;
    TestProject project(4, 4, 1);
    TUndo undo(&project);
    Dab(project, undo, 1, 0, 0, 9);
    int calls = 0;
    undo.History().SetOnMove([&](const std::vector<TProcessedOperation*>&) { ++calls; });
    // Moving to the current position, or to 7 when only positions 0 and 1 exist, returns true
    // without calling the move callback.
    EXPECT_TRUE(undo.History().MoveTo(1));
    EXPECT_TRUE(undo.History().MoveTo(7));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(undo.History().MoveTo(0));
    EXPECT_EQ(calls, 1);
}

TEST(Moving, RecordingAfterTwoUndosDropsThemAndTheirFiles) {
    FakeServices services;
    TestProject project(4, 4, 1);
    TUndo undo(&project);
    for (int i = 0; i < 3; ++i)
        Dab(project, undo, 1, i, 0, uint8_t(100 + i));
    const std::string second = SpillOf(undo, 2), third = SpillOf(undo, 3);
    undo.Undo();
    undo.Undo();
    // Undoing alone keeps the undone operations' spill files.
    ASSERT_TRUE(fs::exists(third));
    Dab(project, undo, 1, 3, 3, 42);
    // The new record replaces operations 2 and 3, leaving positions 0, 1 and 2, and their spill
    // files are deleted.
    EXPECT_EQ(undo.Count(), 3);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
}

TEST(Moving, SpillFilesLiveInThePrivateFolderAndGoWithTheHistory) {
    FakeServices services;
    // The fifth argument, 321, is the number that shows up in the spill file name below.
    TestProject project(4, 4, 1, false, 321);
    std::string file;
    {
        TUndo undo(&project);
        Dab(project, undo, 1, 1, 1, 77);
        file = SpillOf(undo, 1);
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(PrivateTempDir()));
        EXPECT_EQ(fs::path(file).filename().string().rfind("ql_undo_321_", 0), 0u);
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
}

// The walk stops at the first operation that fails and never claims a position it did not reach;
// the history stays usable.
TEST(Moving, MissingOrDamagedSpillFileStopsTheWalkThere) {
    enum Damage { Missing, Truncated, Garbage };
    for (Damage damage : {Missing, Truncated, Garbage}) {
        SCOPED_TRACE(int(damage));
        FakeServices services;
        TestProject project(16, 16, 1);
        TUndo undo(&project);
        std::vector<uint64_t> hashes{project.Hash()};
        // Three full-frame colour-only fills give positions 1 to 3, each spilling a file.
        // hashes[i] is the state at position i.
        for (int i = 0; i < 3; ++i) {
            project.SaveToWork(1);
            project.Colour(1).FillArea(uint8_t(50 + i), 0, i, 15, 15, nullptr);
            ASSERT_TRUE(undo.RecordBitmap(1, 0, 0, 15, 15, true, false));
            hashes.push_back(project.Hash());
        }
        const std::string file = SpillOf(undo, 2);
        if (damage == Missing) fs::remove(file);
        if (damage == Truncated) fs::resize_file(file, fs::file_size(file) / 2);
        // ios::in keeps the ofstream from truncating, so this overwrites the start of the file in
        // place.
        if (damage == Garbage) std::ofstream(file, std::ios::binary | std::ios::in) << "\x01\xff\xff\xff\x7f garbage";

        // From position 3, operation 3 undoes and operation 2 fails, so the walk stops at 2 with
        // the state of position 2 and one non-empty error.
        EXPECT_FALSE(undo.UndoTo(0).ok);
        EXPECT_EQ(undo.Position(), 2);
        EXPECT_EQ(project.Hash(), hashes[2]); // op 2 restored nothing
        ASSERT_EQ(services.messages.Errors().size(), 1u);
        EXPECT_FALSE(services.messages.Errors()[0].empty());

        EXPECT_TRUE(undo.Redo().ok);
        EXPECT_EQ(project.Hash(), hashes[3]);
        Dab(project, undo, 1, 0, 0, 1);
        // Redo back to 3 cut nothing off, so the new stroke makes positions 0 to 4, a Count of 5.
        EXPECT_EQ(undo.Count(), 5);
        EXPECT_TRUE(undo.Undo().ok);
        EXPECT_EQ(project.Hash(), hashes[3]);
    }
}

TEST(Moving, UndoRestoresNothingWhenTheAfterStateCannotBeSaved) {
    FakeServices services;
    TestProject project(8, 8, 1);
    TUndo undo(&project);
    Dab(project, undo, 1, 2, 2, 123);
    const uint64_t after = project.Hash();
    services.memory.freeBytes = 1000; // the spill writer cannot get its block buffer
    // Undo must first save the current state for a later redo. When that fails, nothing is
    // restored and the position stays at 1, with one error shown.
    EXPECT_FALSE(undo.Undo().ok);
    EXPECT_EQ(undo.Position(), 1);
    EXPECT_EQ(project.Hash(), after);
    EXPECT_EQ(services.messages.Errors().size(), 1u);
    services.memory.freeBytes = uint64_t(1) << 30;
    // With memory back, the same undo and its redo both succeed.
    EXPECT_TRUE(undo.Undo().ok);
    EXPECT_NE(project.Hash(), after);
    EXPECT_TRUE(undo.Redo().ok);
    EXPECT_EQ(project.Hash(), after);
}

// A record whose layer went away without a record of its own (alpha switched off unrecorded) cannot
// take its after-state: the undo is refused loudly and leaves every layer as it is, instead of
// restoring one layer and giving a redo that silently does nothing.
TEST(Moving, ARecordWhoseLayerIsGoneRefusesToUndo) {
    FakeServices services;
    TestProject project(6, 4, 1, true);
    TUndo undo(&project);
    project.SaveToWork(1);
    project.Colour(1).SetPixel(2, 2, 99);
    project.Alpha(1)->SetPixel(2, 2, 7);
    // The record holds both layers. The EnableAlpha call below then removes the alpha layer
    // without a record of its own.
    ASSERT_TRUE(undo.RecordBitmap(1, 2, 2, 2, 2, true, true));
    ASSERT_TRUE(project.EnableAlpha(false, 8));
    const uint64_t after = project.Hash();

    EXPECT_FALSE(undo.Undo().ok);
    // The refused undo keeps position 1 and every pixel, the colour 99 included.
    EXPECT_EQ(undo.Position(), 1);
    EXPECT_EQ(project.Hash(), after);
    EXPECT_EQ(project.Colour(1).GetPixel(2, 2), 99);
    EXPECT_EQ(services.messages.Errors().size(), 1u);
}

// One group may change a frame twice (a brush with more frames than the animation, a repeated fill, a
// cut of more frames than there are); undo must end on the state before the first change, whichever
// way each change was recorded.
TEST(Recording, AGroupThatChangesAFrameTwiceUndoesToTheFirstState) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "recorded after (compared)" : "recorded before");
        FakeServices services;
        TestProject project(6, 4, 2, true);
        TUndo undo(&project);
        const uint64_t before = project.Hash();
        undo.BeginMultiBitmap();
        for (int pass = 0; pass < 3; ++pass) {
            // Pass 0 paints columns 0 to 2 of frame 1 and pass 2 paints columns 2 to 4 of frame 1,
            // so column 2 of frame 1 changes twice within the group.
            const int n = pass == 1 ? 2 : 1; // frame 1, frame 2, frame 1 again
            const TRectangle rect = MakeRect(pass, 1, 3, 2);
            // Kind 1 records the area before painting (last argument 1); kind 0 records after
            // painting against the work copy (last argument 0).
            if (kind == 1) ASSERT_TRUE(undo.AddMultiBitmap(n, rect, kBothLayerBits, 1));
            else project.SaveToWork(n);
            for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
                for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
                    project.Colour(n).SetPixel(x, y, uint8_t(90 + pass));
                    project.Alpha(n)->SetPixel(x, y, uint8_t(10 + pass));
                }
            if (kind == 0) {
                ASSERT_TRUE(undo.AddMultiBitmap(n, rect, kBothLayerBits, 0));
            }
        }
        undo.EndMultiBitmap();
        const uint64_t after = project.Hash();
        // The whole group is one position.
        ASSERT_EQ(undo.Position(), 1);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo.Undo().ok);
            EXPECT_EQ(project.Hash(), before) << round;
            ASSERT_TRUE(undo.Redo().ok);
            EXPECT_EQ(project.Hash(), after) << round;
        }
    }
}

TEST(Moving, ModifiedFollowsTheSavedPosition) {
    struct Case {
        const char* name;
        bool modifiedAtStart; // an import not yet saved
        int savedAt;          // -1: never saved
        int moveTo;
        bool modified;
    };
    const Case cases[] = {
        {"saved at 5, undone to 4", false, 5, 4, true},
        {"saved at 5, back at 5", false, 5, 5, false},
        {"saved at 3, redone to 5", false, 3, 5, true},
        {"fresh project back at 0", false, -1, 0, false},
        {"unsaved import back at 0", true, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices services;
        TestProject project(8, 8, 1);
        // A project modified from the start, like an unsaved import, stays modified even back at
        // 0, because 0 was never marked as saved.
        project.modified = c.modifiedAtStart;
        TUndo undo(&project);
        for (int i = 0; i < 5; ++i)
            Dab(project, undo, 1, i, i, uint8_t(60 + i));
        if (c.savedAt >= 0) {
            undo.UndoTo(c.savedAt);
            undo.MarkSaved();
            project.modified = false;
            // Moving away first makes the final move a real one even when moveTo equals savedAt,
            // since moving to the current position sends nothing. Saved at 5, for example, goes 5,
            // then 0, then 4: modified.
            undo.UndoTo(c.savedAt == 5 ? 0 : 5);
        }
        undo.UndoTo(c.moveTo);
        EXPECT_EQ(project.modified, c.modified);
    }
}

TEST(Moving, OperationsActOnTheProjectTheyWereRecordedFor) {
    FakeServices services;
    // The last argument gives each project its own number; b is never recorded anywhere.
    TestProject a(4, 4, 3, false, 1), b(4, 4, 3, false, 2);
    TUndo undoA(&a), undoB(&b);
    a.SwapFrames(1, 3);
    undoA.RecordSimple(TSimpleOperation::SwapFrames, 1, 3);
    a.ReverseFrames(1, 3);
    undoA.RecordSimple(TSimpleOperation::ReverseFrames, 1, 3);
    const uint64_t untouched = b.Hash();
    undoA.UndoTo(0);
    undoA.UndoTo(2);
    // Moving a's history back and forth leaves b exactly as it was.
    EXPECT_EQ(b.Hash(), untouched);
}

TEST(Moving, CombinedUndoThatFailsLeavesTheGroupApplied) {
    FakeServices services;
    TestProject project(8, 8, 1);
    TUndo undo(&project);
    undo.BeginCombined();
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        project.SaveToWork(1);
        project.Colour(1).SetPixel(i, i, uint8_t(90 + i));
        // Parts are made directly on the history and handed to the group, so the three strokes
        // share one position.
        auto operation = std::make_unique<TBitmapOperation>(&undo.History(), 1);
        ASSERT_TRUE(operation->Record(Whole(project), true, false));
        files.push_back(operation->SpillFile());
        undo.AddToCombined(std::move(operation));
    }
    undo.EndCombined();
    const uint64_t after = project.Hash();
    // The first part (undone last) is damaged: its first block claims an impossible length.
    std::ofstream(files[0], std::ios::binary | std::ios::in) << "\x01\xff\xff\xff\x7f";
    EXPECT_FALSE(undo.Undo().ok);
    EXPECT_EQ(undo.Position(), 1);
    // The two parts undone before the damaged one are put back, leaving the state after the group.
    EXPECT_EQ(project.Hash(), after);
}

// ---------------------------------------------------------------------------------------------
// Create from undo buffer

TEST(CreateFromUndoBuffer, MakesOneFramePerStepOfTheFirstFrame) {
    FakeServices services;
    TestProject source(6, 4, 2);
    TUndo undo(&source);
    // With no records there is nothing to build from, and one error box is shown.
    EXPECT_FALSE(CanCreateFromUndoBuffer(undo));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].text, "No undos left!");
    EXPECT_EQ(services.messages.shown[0].title, "Error");

    std::vector<uint8_t> states{source.Colour(1).GetPixel(0, 0)};
    for (uint8_t index : {201, 202, 203}) {
        Dab(source, undo, 1, 0, 0, index);
        states.push_back(index);
    }
    // Source position 4 changes frame 2, so it adds no frame to the target.
    Dab(source, undo, 2, 1, 1, 44); // another frame: not a step of frame 1
    const uint64_t sourceHash = source.Hash();
    ASSERT_TRUE(CanCreateFromUndoBuffer(undo));

    TestProject target(6, 4, 1, false, 99);
    // Frame 1's steps are the start state plus the three strokes, so the target built from them
    // has 4 frames: start, 201, 202, 203.
    ASSERT_EQ(FillFromUndoBuffer(undo, target), 4);
    ASSERT_EQ(target.FrameCount(), 4);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(target.Colour(n).GetPixel(0, 0), states[size_t(n) - 1]) << n;
    // The walk ends at the last position, Count 5 minus one, and leaves the source state as it
    // was.
    EXPECT_EQ(undo.Position(), 4);
    EXPECT_EQ(source.Hash(), sourceHash);

    ReportCreatedFromUndoBuffer("steps");
    EXPECT_EQ(services.messages.shown.back().text, "The Project steps was created!");
    EXPECT_EQ(services.messages.shown.back().title, "Complete");
}

} // namespace
} // namespace quillet::testing
