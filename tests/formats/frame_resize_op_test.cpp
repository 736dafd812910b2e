// The whole-project resize as one undo step: undo and redo give back both layers of every frame,
// the spare frame and the palettes byte for byte.
#include "formats/frame_resize_op.h"

#include "colour/project_subject.h"
#include "history/undo.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

struct Snapshot {
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<TPaletteEntries> palettes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TProject& project) {
    Snapshot s{project.Width(), project.Height(), {}, {}};
    for (int layer : {kColourLayer, kAlphaLayer})
        for (int n = 0; n <= project.FrameCount(); ++n)
            if (const TFrame* frame = project.Animation(layer)->Frame(n)) {
                s.pixels.emplace_back(frame->Pixels(), frame->Pixels() + frame->PixelCount());
                s.palettes.push_back(frame->Palette());
                s.palettes.push_back(frame->PreviousPalette());
            }
    return s;
}

TEST(FrameResizeOperation, ResizeOfSeveralFramesWithAlphaUndoesAndRedoesExactly) {
    const struct {
        int32_t width, height;
        int mode;
    } rows[] = {{3, 9, kResizeNearest}, {11, 4, kResizeCanvasTopLeft}, {5, 5, kResizeCanvasBottomRight}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        testing::FakeServices services;
        TProject project;
        ASSERT_TRUE(project.SetSize(7, 6, 3));
        ASSERT_TRUE(project.EnableAlpha(true, false, 8));
        ASSERT_TRUE(project.EnsureSpareFrames());
        for (int n = 0; n <= 3; ++n) {
            TFrame* colour = project.Animation(kColourLayer)->Frame(n);
            TFrame* alpha = project.Animation(kAlphaLayer)->Frame(n);
            for (int64_t i = 0; i < colour->PixelCount(); ++i) {
                colour->Pixels()[i] = uint8_t(i * 7 + n * 31);
                alpha->Pixels()[i] = uint8_t(i % 5 == n ? 0 : 255 - i);
            }
            TPaletteEntries palette{};
            for (int e = 0; e < 256; ++e)
                palette[e] = {uint8_t(e), uint8_t(255 - e), uint8_t(e * n), 1};
            colour->SetPalette(palette, true, false);
            // Greying an alpha palette again can lower an entry by one (the grey weights are not
            // exact in floating point); start from a palette that is stable under it.
            for (TPaletteEntries last{}; last != alpha->Palette();) {
                last = alpha->Palette();
                alpha->SetPalette(last, true, true);
            }
        }
        project.SetEqualPalettes(kColourLayer, false);
        testing::ProjectUndoSubject subject(project);
        TUndo undo(&subject);
        const Snapshot before = Take(project);

        ASSERT_TRUE(ResizeWithUndo(undo, row.width, row.height, false, row.mode));
        const Snapshot after = Take(project);
        EXPECT_EQ(project.Width(), row.width);
        EXPECT_EQ(undo.Count(), 2);
        // Redo before any undo changes nothing.
        EXPECT_TRUE(undo.Redo().ok);
        EXPECT_TRUE(Take(project) == after);

        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_TRUE(undo.SizeChanged());
        EXPECT_TRUE(Take(project) == before);
        ASSERT_TRUE(undo.Redo().ok);
        EXPECT_TRUE(Take(project) == after);
        ASSERT_TRUE(undo.Undo().ok);
        EXPECT_TRUE(Take(project) == before);
        EXPECT_TRUE(services.messages.Errors().empty());
    }
}

TEST(FrameResizeOperation, RefusedResizeRecordsNothing) {
    testing::FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(4, 4, 2));
    testing::ProjectUndoSubject subject(project);
    TUndo undo(&subject);
    EXPECT_FALSE(ResizeWithUndo(undo, 40000, 4, false, kResizeNearest));
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_EQ(project.Width(), 4);
}

// The before-state of a layer is built whole in memory: a layer larger than the budget allows is
// refused with the memory message, even where each frame and the spill block would fit.
TEST(FrameResizeOperation, ALayerBeyondTheBudgetIsRefused) {
    testing::FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(1000, 1000, 9));
    testing::ProjectUndoSubject subject(project);
    TUndo undo(&subject);
    services.memory.freeBytes = 8u << 20; // a block and a frame fit, nine frames do not
    EXPECT_FALSE(ResizeWithUndo(undo, 10, 10, false, kResizeNearest));
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_EQ(project.Width(), 1000);
    EXPECT_EQ(services.messages.Errors().size(), 1u);
}

} // namespace
} // namespace quillet
