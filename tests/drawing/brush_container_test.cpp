// The brush container's slots: storing and taking brushes, swapping with the brush, the modified flag
// of user and internal slots, and refused memory that must leave the old slot content in place.
#include "drawing/brush_container.h"

#include "drawing/drawing_fixtures.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;
using testing::SetBrushPixels;

// Sums up size, kind, transparent colour, current frame and every colour and alpha frame in one
// string, so two brushes compare with a single EXPECT_EQ.
std::string BrushText(TZBrush& brush) {
    std::string text = std::to_string(brush.Width()) + "x" + std::to_string(brush.Height()) + " k" +
                       std::to_string(brush.Kind()) + " t" + std::to_string(brush.TransparentColor()) + " c" +
                       std::to_string(brush.CurrentFrame());
    for (int f = 1; f <= brush.FrameCount(); ++f) {
        text += " [" + FrameText(*brush.GetFrame(f)) + "]";
        if (brush.HasAlpha()) text += " a[" + FrameText(*brush.GetAlphaFrame(f)) + "]";
    }
    return text;
}

void Animated(TZBrush& brush) {
    // Three frames of 3 x 2 with alpha, transparent colour 5 and multicolour kind, which the slot
    // checks below confirm.
    SetBrushPixels(brush, {{1, 2, 3}, {4, 0, 6}}, {{255, 0, 128}, {7, 8, 9}}, 5, kBrushMultiColour, 3);
    brush.SetCurrentFrame(2);
}

// A 1 x 2 single-colour brush with one frame and no alpha.
void Small(TZBrush& brush) {
    SetBrushPixels(brush, {{9}, {8}}, {}, 1, kBrushSingleColour, 1);
}

TEST(BrushContainer, StoreAndTakeGiveBackTheSameBrush) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    Animated(brush);
    const std::string before = BrushText(brush);
    ASSERT_TRUE(container.StoreBrush(7, brush));
    const TBrushSlot& slot = container.Slot(7);
    EXPECT_EQ(slot.FrameCount(), 3);
    EXPECT_TRUE(slot.HasAlpha());
    EXPECT_EQ(slot.currentFrame, 2);
    EXPECT_EQ(slot.transparentColor, 5);

    // Overwriting the brush before taking it back shows that the slot kept its own copy.
    Small(brush);
    ASSERT_TRUE(container.TakeBrush(7, brush));
    EXPECT_EQ(BrushText(brush), before);
    // The slot still holds its own copy.
    EXPECT_EQ(container.Slot(7).FrameCount(), 3);

    Small(brush);
    const std::string small = BrushText(brush);
    // Slot 8 was never stored, and the brush must come back unchanged.
    EXPECT_TRUE(container.TakeBrush(8, brush)) << "an empty slot is no failure";
    EXPECT_EQ(BrushText(brush), small);
}

TEST(BrushContainer, CurrentFrameBeyondTheFramesIsStoredAsOne) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    Small(brush);
    // Small has one frame, so the only valid current frame is 1.
    ASSERT_TRUE(container.StoreBrush(0, brush));
    EXPECT_EQ(container.Slot(0).currentFrame, 1);
}

TEST(BrushContainer, RefusedMemoryKeepsTheSlotsOldBrush) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    Small(brush);
    ASSERT_TRUE(container.StoreBrush(3, brush));
    SetBrushPixels(brush, {{1, 2, 3, 4}}, {}, 0, kBrushMultiColour, 1);
    // With freeBytes at 0, FakeServices refuses allocations. The store fails and slot 3 keeps its
    // 1 x 2 brush; free memory is restored before the slot is read.
    services.memory.freeBytes = 0;
    EXPECT_FALSE(container.StoreBrush(3, brush));
    services.memory.freeBytes = uint64_t(1) << 30;
    EXPECT_EQ(container.Slot(3).Width(), 1);
    EXPECT_EQ(container.Slot(3).Height(), 2);

    // Taking refused leaves the brush as it was.
    const std::string wide = BrushText(brush);
    // Memory is refused again for the take, which must leave the 4 x 1 brush as it was.
    services.memory.freeBytes = 0;
    EXPECT_FALSE(container.TakeBrush(3, brush));
    EXPECT_EQ(BrushText(brush), wide);
}

TEST(BrushContainer, ShiftSwapTwiceGivesBackBothBrushes) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    Animated(brush);
    const std::string animated = BrushText(brush);
    ASSERT_TRUE(container.StoreBrush(1, brush));
    Small(brush);
    const std::string small = BrushText(brush);
    // The slot's frames move into the brush: no copy is needed, even with no memory left.
    services.memory.freeBytes = 0;
    ASSERT_TRUE(container.SwapWithBrush(1, brush));
    EXPECT_EQ(BrushText(brush), animated);
    // After the first swap the slot holds the small brush; a second swap restores both sides,
    // including the current frame 2.
    EXPECT_EQ(container.Slot(1).Width(), 1);
    EXPECT_EQ(container.Slot(1).kind, kBrushSingleColour);
    ASSERT_TRUE(container.SwapWithBrush(1, brush));
    EXPECT_EQ(BrushText(brush), small);
    EXPECT_EQ(container.Slot(1).FrameCount(), 3);
    EXPECT_EQ(container.Slot(1).currentFrame, 2);
}

// The restore and base slots are internal: storing into them fires changed once each but leaves
// Modified false.
TEST(BrushContainer, OnlyUserSlotsSetTheModifiedFlag) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    Small(brush);
    int notified = 0;
    TConnection link = container.changed.Connect([&](int) { ++notified; });
    container.StoreBrush(TBrushContainer::kRestoreSlot, brush);
    container.StoreBrush(TBrushContainer::kBaseSlot, brush);
    EXPECT_FALSE(container.Modified());
    EXPECT_EQ(notified, 2);

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"store", [&] { container.StoreBrush(255, brush); }},
        {"clear slot", [&] { container.ClearSlot(0); }},
        {"clear all", [&] { container.ClearAll(); }},
        {"allocate", [&] { container.AllocateSlot(4, 2, 2, true, 2); }},
    };
    // The flag is cleared before each step, so each step must set it on its own.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        container.SetModified(false);
        s.run();
        EXPECT_TRUE(container.Modified());
    }
    container.SetModified(false);
    // Slot 4 was filled by the allocate step; taking reads it without changing it.
    container.TakeBrush(4, brush);
    EXPECT_FALSE(container.Modified()) << "taking a brush changes no slot";
    container.ClearAll();
    EXPECT_TRUE(container.IsEmpty());
    EXPECT_FALSE(container.Slot(TBrushContainer::kRestoreSlot).Empty()) << "clear all keeps the internal slots";
}

TEST(BrushContainer, AllocateRefusesSizesOutsideTheBrushLimits) {
    FakeServices services;
    TBrushContainer container;
    // Alpha requested with 2 frames gives one alpha frame per frame.
    EXPECT_TRUE(container.AllocateSlot(2, 3, 4, true, 2));
    EXPECT_EQ(container.Slot(2).alpha.size(), 2u);
    // A refused allocation leaves the slot empty rather than keeping the earlier 3 x 4 content.
    EXPECT_FALSE(container.AllocateSlot(2, 0, 4, false, 1));
    EXPECT_TRUE(container.Slot(2).Empty());
    EXPECT_FALSE(container.AllocateSlot(2, 40000, 4, false, 1));
    EXPECT_FALSE(container.AllocateSlot(2, 4, 4, false, 0));
    // Slot 300 is outside the container, and frame count 0 is refused like a zero or oversized
    // side.
    EXPECT_FALSE(container.AllocateSlot(300, 4, 4, false, 1));
}

TEST(BrushContainer, AProjectCountsAsModifiedWhileItsContainerIs) {
    FakeServices services;
    TProject project;
    EXPECT_FALSE(project.IsModified());
    // BrushContainerOf returns the same container for a project on every call.
    TBrushContainer& container = BrushContainerOf(project);
    EXPECT_EQ(&container, &BrushContainerOf(project));
    TZBrush brush;
    container.StoreBrush(0, brush);
    // The project reports modified only through the container's flag; clearing that flag clears
    // the project's state.
    EXPECT_TRUE(project.IsModified());
    container.SetModified(false);
    EXPECT_FALSE(project.IsModified());
}

} // namespace
} // namespace quillet
