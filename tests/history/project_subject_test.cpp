// The undo history on a real project: the adapter must route every operation to the project's own
// animations, work frames, frame times and modified flag.
#include "history/bitmap_operations.h"
#include "history/frame_operations.h"
#include "history/project_subject.h"
#include "history/undo.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillet {
namespace {

std::vector<uint8_t> Pixels(TProject& project, int n) {
    TFrame* frame = project.ColorFrame(n);
    std::vector<uint8_t> out;
    for (int y = 0; y < frame->Height(); ++y)
        for (int x = 0; x < frame->Width(); ++x) out.push_back(frame->GetPixel(x, y));
    return out;
}

class ProjectUndo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(project.SetSize(16, 8, 4));
        for (int n = 1; n <= 4; ++n) {
            project.ColorFrame(n)->SetPixel(1, 1, uint8_t(10 + n));
            project.SetFrameTime(n, 100 + n);
        }
        undo = &AttachUndo(project);
        ASSERT_EQ(project.Undo(), undo);
    }
    testing::FakeServices fakes;
    TProject project;
    TUndo* undo = nullptr;
};

TEST_F(ProjectUndo, StrokeUndoesAndRedoesOnTheProject) {
    project.SaveAreaToWork(2, 0, 0, 15, 7, false);
    const auto before = Pixels(project, 2);
    project.ColorFrame(2)->SetPixel(3, 4, 77);
    project.ColorFrame(2)->SetPixel(15, 7, 78);
    const auto after = Pixels(project, 2);
    ASSERT_TRUE(undo->RecordBitmap(2, 3, 4, 15, 7, true, false));

    EXPECT_TRUE(undo->Undo().ok);
    EXPECT_EQ(Pixels(project, 2), before);
    EXPECT_TRUE(undo->Redo().ok);
    EXPECT_EQ(Pixels(project, 2), after);
}

TEST_F(ProjectUndo, DeletedFramesComeBackWithTheirTimes) {
    undo->BeginMultiFrame(TMultiFrameOperation::DeleteFrames);
    for (int n : {4, 2}) ASSERT_TRUE(undo->AddMultiFrame(n, {}, kBothLayerBits, true));
    project.DeleteFrame(4);
    project.DeleteFrame(2);
    undo->EndMultiFrame();
    ASSERT_EQ(project.FrameCount(), 2);

    EXPECT_TRUE(undo->Undo().ok);
    ASSERT_EQ(project.FrameCount(), 4);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(project.ColorFrame(n)->GetPixel(1, 1), 10 + n) << n;
        EXPECT_EQ(project.FrameTime(n), 100 + n) << n;
    }
}

TEST_F(ProjectUndo, ModifiedFollowsTheSavedPosition) {
    project.SetModified(false);
    undo->MarkSaved();
    project.SaveAreaToWork(1, 0, 0, 15, 7, false);
    project.ColorFrame(1)->SetPixel(0, 0, 5);
    ASSERT_TRUE(undo->RecordBitmap(1, 0, 0, 0, 0, true, false));
    EXPECT_TRUE(project.IsModified());
    undo->Undo();
    EXPECT_FALSE(project.IsModified());
    undo->Redo();
    EXPECT_TRUE(project.IsModified());
}

// Clearing the modified flag is what every save does; the history takes that position as saved.
TEST_F(ProjectUndo, ClearingTheModifiedFlagMarksTheSavedPosition) {
    project.SaveAreaToWork(1, 0, 0, 15, 7, false);
    project.ColorFrame(1)->SetPixel(0, 0, 5);
    ASSERT_TRUE(undo->RecordBitmap(1, 0, 0, 0, 0, true, false));
    project.SetModified(false); // saved here
    undo->UndoTo(0);
    EXPECT_TRUE(project.IsModified());
    undo->UndoTo(1);
    EXPECT_FALSE(project.IsModified());
}

// The alpha switch is recorded by the project itself, before it happens, in both directions: undo
// brings back the alpha frames (spare frame included), the transparency it derived and the depths.
TEST_F(ProjectUndo, AlphaSwitchesAreRecordedAndUndoneWhole) {
    ASSERT_TRUE(project.EnsureSpareFrames());
    project.transparentColor = 11;
    project.SetTransparency(true);
    const int start = undo->Position();
    ASSERT_TRUE(project.EnableAlpha(true, true, 4));
    ASSERT_EQ(undo->Position(), start + 1);
    EXPECT_FALSE(project.TransparencyEnabled());
    EXPECT_EQ(project.AlphaFrame(1)->GetPixel(1, 1), 0); // colour 11 was transparent
    project.AlphaFrame(2)->SetPixel(3, 3, 9);           // unrecorded: the switch off must keep it
    project.Animation(kLayerAlpha)->Frame(0)->SetPixel(2, 2, 5);

    ASSERT_TRUE(project.EnableAlpha(false, true, 4));
    ASSERT_EQ(undo->Position(), start + 2);
    EXPECT_FALSE(project.AlphaEnabled());
    ASSERT_TRUE(undo->Undo().ok);
    ASSERT_TRUE(project.AlphaEnabled());
    EXPECT_EQ(project.AlphaFrame(2)->GetPixel(3, 3), 9);
    EXPECT_EQ(project.Animation(kLayerAlpha)->Frame(0)->GetPixel(2, 2), 5);
    EXPECT_EQ(project.depths.alphaBits, 4);
    EXPECT_FALSE(project.TransparencyEnabled());

    ASSERT_TRUE(undo->Undo().ok); // back before the switch on
    EXPECT_FALSE(project.AlphaEnabled());
    EXPECT_TRUE(project.TransparencyEnabled());
    EXPECT_EQ(project.transparentColor, 11);
    ASSERT_TRUE(undo->Redo().ok);
    ASSERT_TRUE(project.AlphaEnabled());
    EXPECT_EQ(project.AlphaFrame(1)->GetPixel(1, 1), 0);
    EXPECT_EQ(project.AlphaFrame(1)->GetPixel(0, 0), 15);
}

TEST(ProjectUndoLifetime, HistoryDiesWithTheProject) {
    testing::FakeServices fakes;
    auto project = std::make_unique<TProject>();
    ASSERT_TRUE(project->SetSize(4, 4, 1));
    TUndo& undo = AttachUndo(*project);
    project->SaveAreaToWork(1, 0, 0, 3, 3, false);
    project->ColorFrame(1)->SetPixel(0, 0, 9);
    ASSERT_TRUE(undo.RecordBitmap(1, 0, 0, 0, 0, true, false));
    const std::string spill = dynamic_cast<TBitmapOperation&>(*undo.History().Get(1)).SpillFile();
    ASSERT_TRUE(std::filesystem::exists(spill));
    // The history goes with the project (the sanitizers check the deleter matches the creation), and
    // its spill files with it.
    project.reset();
    EXPECT_FALSE(std::filesystem::exists(spill));
}

} // namespace
} // namespace quillet
