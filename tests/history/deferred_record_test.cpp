// Records that keep their before-state in memory until the history settles (the drawing tools' path):
// undo and redo must land on the same bytes whichever form the record is in when they run.
#include "history/bitmap_operations.h"
#include "history/test_project.h"
#include "history/undo.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
} // namespace quillet::testing
