// Records that keep their before-state in memory until the history settles (the drawing tools' path):
// undo and redo must land on the same bytes whichever form the record is in when they run.
#include "history/bitmap_operations.h"
#include "history/test_project.h"
#include "history/undo.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

TBitmapOperation& Record(TUndo& undo, int position) {
    return dynamic_cast<TBitmapOperation&>(*undo.History().Get(position));
}

// Paints a block on both layers of frame 1 and records it against the work frames as the tools do.
void Stroke(TestProject& project, TUndo& undo, int32_t x, uint8_t index) {
    project.SaveToWork(1);
    project.Colour(1).FillArea(index, x, 2, x + 3, 5, nullptr);
    project.Alpha(1)->FillArea(uint8_t(index + 1), x + 1, 3, x + 4, 6, nullptr);
    TRectangle area;
    ASSERT_TRUE(undo.RecordBitmapFrom(1, MakeRect(0, 0, project.Width(), project.Height()), true, true,
                                      project.WorkFrame(kColourLayer), project.WorkFrame(kAlphaLayer),
                                      &area));
    // The recorded area is where the frame changed, not the rectangle offered.
    EXPECT_EQ(area, MakeRect(x, 2, 5, 5));
}

TEST(DeferredRecord, UndoAndRedoAreByteExactWhereverTheRecordIsSettled) {
    enum Settle { Never, AfterRecord, AfterUndo, AfterRedo };
    for (Settle settle : {Never, AfterRecord, AfterUndo, AfterRedo}) {
        SCOPED_TRACE(int(settle));
        FakeServices services;
        TestProject project(12, 10, 2, true);
        TUndo undo(&project);
        const uint64_t before = project.Hash();
        Stroke(project, undo, 3, 40);
        const uint64_t after = project.Hash();
        TBitmapOperation& operation = Record(undo, 1);
        EXPECT_TRUE(operation.InMemory());
        EXPECT_FALSE(fs::exists(operation.SpillFile()));

        if (settle == AfterRecord) undo.Idle();
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_EQ(project.Hash(), before);
        if (settle == AfterUndo) undo.Idle();
        ASSERT_TRUE(undo.Redo().ok);
        EXPECT_EQ(project.Hash(), after);
        if (settle == AfterRedo) undo.Idle();
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_EQ(project.Hash(), before);
        ASSERT_TRUE(undo.Redo().ok);
        EXPECT_EQ(project.Hash(), after);

        EXPECT_EQ(operation.InMemory(), settle == Never);
        EXPECT_EQ(fs::exists(operation.SpillFile()), settle != Never);
        undo.Idle();
        EXPECT_FALSE(operation.InMemory());
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_EQ(project.Hash(), before);
        EXPECT_TRUE(services.messages.Errors().empty());
    }
}

// Quick strokes in a row all wait for idle time; beyond the limit of bytes held the oldest are
// written at once, so memory held this way stays bounded.
TEST(DeferredRecord, RecordsWaitForIdleUpToALimit) {
    FakeServices services;
    TestProject project(12, 10, 1, true);
    TUndo undo(&project);
    undo.History().SetDeferredLimit(100); // each stroke holds 2 x 16 bytes
    for (int k = 0; k < 4; ++k)
        Stroke(project, undo, k * 2, uint8_t(10 + k));
    std::vector<bool> inMemory;
    for (int k = 1; k <= 4; ++k)
        inMemory.push_back(Record(undo, k).InMemory());
    EXPECT_EQ(inMemory, (std::vector<bool>{false, true, true, true}));
    undo.Idle();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FALSE(Record(undo, k).InMemory());
        EXPECT_TRUE(fs::exists(Record(undo, k).SpillFile()));
    }
}

// Drawing after an undo drops the undone records; their files go at idle time, not on the edit's path.
TEST(DeferredRecord, UndoneRecordsReplacedByADeferredOneGoAtIdle) {
    FakeServices services;
    TestProject project(12, 10, 1, true);
    TUndo undo(&project);
    Stroke(project, undo, 0, 10);
    undo.Idle();
    const std::string file = Record(undo, 1).SpillFile();
    ASSERT_TRUE(undo.Undo().ok);
    const uint64_t before = project.Hash();
    Stroke(project, undo, 6, 20);
    EXPECT_EQ(undo.Count(), 2);
    EXPECT_TRUE(fs::exists(file));
    undo.Idle();
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(undo.Undo().ok);
    EXPECT_EQ(project.Hash(), before);
}

// A stroke recorded by its pieces: kept whole in memory, cut to where they changed when written at
// once, or adopted with the before-state the tools captured during the
// stroke. The clean copy ends up equal to the frame, and undo and redo land on the same bytes.
TEST(DeferredRecord, StrokePiecesUndoExactlyWhicheverWayTheyAreKept) {
    enum Path { InMemory, WrittenAtOnce, Captured };
    for (Path path : {InMemory, WrittenAtOnce, Captured}) {
        for (bool settle : {false, true}) {
            SCOPED_TRACE(::testing::Message() << int(path) << " " << settle);
            FakeServices services;
            TestProject project(80, 40, 1, path != Captured);
            project.Paint(3);
            TUndo undo(&project);
            TFrame clean, cleanAlpha;
            clean.CopyFrom(project.Colour(1));
            if (project.Alpha(1)) cleanAlpha.CopyFrom(*project.Alpha(1));
            const uint64_t before = project.Hash();
            // Two bands; the second changes only part of its piece.
            const std::vector<TRectangle> pieces{MakeRect(0, 0, 32, 32), MakeRect(64, 8, 16, 32)};
            std::vector<uint8_t> captured;
            for (const TRectangle& r : pieces)
                for (int32_t y = r.top; y < r.top + r.height; ++y)
                    for (int32_t x = r.left; x < r.left + r.width; ++x)
                        captured.push_back(clean.GetPixel(x, y));
            project.Colour(1).FillArea(9, 2, 3, 20, 30, nullptr);
            project.Colour(1).FillArea(11, 70, 12, 75, 20, nullptr);
            if (project.Alpha(1)) project.Alpha(1)->FillArea(5, 66, 30, 79, 39, nullptr);
            const uint64_t after = project.Hash();
            TGreedyRectangle changed;
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 80; ++x)
                    if (project.Colour(1).GetPixel(x, y) != clean.GetPixel(x, y))
                        changed.Include(MakeRect(x, y, 1, 1));
            const TRectangle changedBox = changed.Rect();
            auto operation = std::make_unique<TBitmapOperation>(&undo.History(), 1);
            if (path == Captured) {
                TByteBlock block{std::make_unique<uint8_t[]>(captured.size()), captured.size()};
                std::copy(captured.begin(), captured.end(), block.data.get());
                ASSERT_TRUE(operation->Adopt(pieces, std::move(block)));
                // The tools bring their clean copy up to date themselves.
                clean.CopyFrom(project.Colour(1));
            } else {
                if (path == InMemory) operation->DeferSpill();
                operation->UpdateBeforeFrames(&clean, project.Alpha(1) ? &cleanAlpha : nullptr);
                ASSERT_TRUE(
                    operation->Record(pieces, true, true, &clean, project.Alpha(1) ? &cleanAlpha : nullptr));
            }
            const TRectangle area = operation->Area();
            undo.RecordOperation(std::move(operation));
            ASSERT_EQ(undo.Count(), 2);
            EXPECT_EQ(Record(undo, 1).InMemory(), path != WrittenAtOnce);
            // Written at once, each piece is cut to where it changed.
            EXPECT_EQ(Record(undo, 1).ColourRect(),
                      path == WrittenAtOnce ? changedBox : RectFromCorners(0, 0, 79, 39));
            EXPECT_EQ(area, Record(undo, 1).Area());
            if (project.Alpha(1)) EXPECT_TRUE(Record(undo, 1).AlphaRecorded());
            for (int32_t y = 0; y < 40; ++y) {
                ASSERT_EQ(std::memcmp(clean.Row(y), project.Colour(1).Row(y), 80), 0) << "clean row " << y;
                if (project.Alpha(1))
                    ASSERT_EQ(std::memcmp(cleanAlpha.Row(y), project.Alpha(1)->Row(y), 80), 0)
                        << "alpha row " << y;
            }
            if (settle) undo.Idle();
            ASSERT_TRUE(undo.Undo().ok);
            EXPECT_EQ(project.Hash(), before);
            ASSERT_TRUE(undo.Redo().ok);
            EXPECT_EQ(project.Hash(), after);
            undo.Idle();
            ASSERT_TRUE(undo.Undo().ok);
            EXPECT_EQ(project.Hash(), before);
            EXPECT_TRUE(services.messages.Errors().empty());
        }
    }
}

// Pieces in which nothing changed make no record, and a captured state whose pieces lie outside the
// frame or beyond its block is refused, so the caller can fall back on a record of its own.
TEST(DeferredRecord, UnchangedPiecesMakeNoRecord) {
    FakeServices services;
    TestProject project(40, 40, 1);
    project.Paint(4);
    TUndo undo(&project);
    TFrame clean;
    clean.CopyFrom(project.Colour(1));
    TRectangle area;
    ASSERT_TRUE(
        undo.RecordStroke(1, {MakeRect(0, 0, 8, 8), MakeRect(10, 10, 8, 8)}, false, &clean, nullptr, &area));
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_TRUE(IsEmptyRect(area));
    TByteBlock same{std::make_unique<uint8_t[]>(64), 64};
    for (int32_t y = 0; y < 8; ++y)
        std::memcpy(same.data.get() + y * 8, clean.Row(y), 8);
    ASSERT_TRUE(undo.RecordCaptured(1, {MakeRect(0, 0, 8, 8)}, std::move(same), &area));
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_TRUE(IsEmptyRect(area));
    EXPECT_FALSE(
        undo.RecordCaptured(1, {MakeRect(36, 36, 8, 8)}, {std::make_unique<uint8_t[]>(64), 64}, &area));
    EXPECT_FALSE(undo.RecordCaptured(1, {MakeRect(0, 0, 8, 8)}, {std::make_unique<uint8_t[]>(10), 10}, &area))
        << "a block smaller than its pieces";
    EXPECT_EQ(undo.Count(), 1);
}

} // namespace
} // namespace quillet::testing
