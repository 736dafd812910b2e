// The project's lock-grid record and the tools' grid: the mapping both ways, the symmetry that keeps the
// grid off, and the symmetry and pattern processor a project gets on first use.
#include "drawing/lockgrid_settings.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// One row of the mapping table: the record's fields on the left, then the grid the tools should
// get from them.
struct MappingCase {
    const char* name;
    int32_t stepX, stepY, alignLeft, alignTop;
    bool snapX, snapY;
    int symmetryKind; // -1: the record has no symmetry object
    // expected grid
    int32_t cellWidth, cellHeight;
    bool enabled, symmetryOn;
};

// Steps above the window's ranges are cut to 1024 and 768 and negative steps become 0, yet the
// grid stays enabled. A symmetry of kind kOff keeps the grid, while kMirror or kCyclic turn the
// grid off and symmetryOn on, even with only the x flag set.
const MappingCase kMapping[] = {
    {"off", 16, 8, 3, 5, false, false, -1, 16, 8, false, false},
    {"on by both flags", 16, 8, 3, 5, true, true, -1, 16, 8, true, false},
    {"on by the x flag alone", 16, 8, 0, 0, true, false, -1, 16, 8, true, false},
    {"on by the y flag alone", 16, 8, 0, 0, false, true, -1, 16, 8, true, false},
    {"steps cut into the window's ranges", 5000, 5000, 0, 0, true, true, -1, 1024, 768, true, false},
    {"negative steps leave the axes free", -4, -1, 0, 0, true, true, -1, 0, 0, true, false},
    {"symmetry off keeps the grid", 16, 16, 0, 0, true, true, TSymmetry::kOff, 16, 16, true, false},
    {"mirror wins over the grid", 16, 16, 0, 0, true, true, TSymmetry::kMirror, 16, 16, false, true},
    {"cyclic wins over the grid", 16, 16, 0, 0, true, false, TSymmetry::kCyclic, 16, 16, false, true},
};

TEST(LockGridSettings, RecordToToolGridTable) {
    // SCOPED_TRACE names the row in any failure message, since one test runs every row.
    for (const MappingCase& c : kMapping) {
        SCOPED_TRACE(c.name);
        TLockGridSettings record;
        record.snapXStep = c.stepX;
        record.snapYStep = c.stepY;
        record.alignLeft = c.alignLeft;
        record.alignTop = c.alignTop;
        record.snapX = c.snapX;
        record.snapY = c.snapY;
        // Only rows with a kind of zero or more create the symmetry object, so the -1 rows test a
        // record that has none.
        if (c.symmetryKind >= 0) {
            TSymmetry* symmetry = EnsureSymmetry(record);
            ASSERT_NE(symmetry, nullptr);
            symmetry->SetKind(c.symmetryKind);
        }
        TLockGrid tools;
        tools.dotLines = true; // a tool preference the record does not hold
        // The tools' current grid goes in alongside the record, so fields the record lacks, such
        // as dotLines, come back unchanged.
        const TLockGrid grid = LockGridFromSettings(record, tools);
        EXPECT_EQ(grid.cellWidth, c.cellWidth);
        EXPECT_EQ(grid.cellHeight, c.cellHeight);
        EXPECT_EQ(grid.alignLeft, c.alignLeft);
        EXPECT_EQ(grid.alignTop, c.alignTop);
        EXPECT_EQ(grid.enabled, c.enabled);
        EXPECT_EQ(grid.symmetryOn, c.symmetryOn);
        EXPECT_TRUE(grid.dotLines);
        // Never both at once, whatever the record says.
        EXPECT_FALSE(grid.enabled && grid.symmetryOn);
    }
}

// StoreLockGrid writes the grid's enabled state into both snap flags, and the grid read back must
// give the same cells and origins, a negative one included.
TEST(LockGridSettings, GridRoundTripsThroughTheRecordAndSnaps) {
    TLockGrid grid;
    grid.cellWidth = 12;
    grid.cellHeight = 10;
    grid.alignLeft = 2;
    grid.alignTop = -3;
    grid.enabled = true;
    TLockGridSettings record;
    StoreLockGrid(grid, record);
    EXPECT_TRUE(record.snapX);
    EXPECT_TRUE(record.snapY);
    const TLockGrid back = LockGridFromSettings(record, TLockGrid{});
    EXPECT_EQ(back.cellWidth, 12);
    EXPECT_EQ(back.cellHeight, 10);
    EXPECT_EQ(back.alignLeft, 2);
    EXPECT_EQ(back.alignTop, -3);
    EXPECT_TRUE(back.enabled);
    // The mapped grid is the one the tools snap with: 2 + 12 and -3 + 10.
    EXPECT_EQ(back.Snap({9, 3}).x, 14);
    EXPECT_EQ(back.Snap({9, 3}).y, 7);

    // Disabling the grid and storing again must clear both flags, not just one.
    grid.enabled = false;
    StoreLockGrid(grid, record);
    EXPECT_FALSE(record.snapX || record.snapY);
    EXPECT_FALSE(LockGridFromSettings(record, TLockGrid{}).enabled);
}

// Preference steps go through the same ranges as the mapping: 99999 is cut to 1024 and -7 is
// raised to 0. A new record always starts with snapping off.
TEST(LockGridSettings, NewRecordTakesThePreferenceStepsWithinRange) {
    TLockGridSettings record;
    InitLockGridSettings(record, 8, 8);
    EXPECT_EQ(record.snapXStep, 8);
    EXPECT_EQ(record.snapYStep, 8);
    EXPECT_FALSE(record.snapX || record.snapY);
    InitLockGridSettings(record, 99999, -7);
    EXPECT_EQ(record.snapXStep, 1024);
    EXPECT_EQ(record.snapYStep, 0);
}

// FakeServices supplies the memory figure that is set to zero at the end to make creation fail.
TEST(LockGridSettings, PartsAreMadeOnceAndRefusedWithoutMemory) {
    testing::FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(64, 48, 1));
    TSymmetry* symmetry = EnsureSymmetry(project.lockGrid);
    ASSERT_NE(symmetry, nullptr);
    symmetry->SetDots(5);
    // A second EnsureSymmetry returns the same pointer and keeps its dot count of 5.
    EXPECT_EQ(EnsureSymmetry(project.lockGrid), symmetry) << "a second call keeps the first object";
    EXPECT_EQ(EnsureSymmetry(project.lockGrid)->Dots(), 5);

    // Turning pattern drawing on creates the processor on first use. The repeat cell is the
    // project size divided by the symmetry's 5 dots: 64 / 5 = 12 and 48 / 5 = 9.
    ASSERT_TRUE(SetPatternDrawing(project, true));
    ASSERT_NE(project.PatternProcessor(), nullptr);
    EXPECT_TRUE(project.PatternProcessor()->Enabled());
    EXPECT_TRUE(project.patternRepeat.active);
    EXPECT_EQ(project.patternRepeat.cellWidth, 64 / 5);
    EXPECT_EQ(project.patternRepeat.cellHeight, 48 / 5);
    // While the repeat is active, Width(true) reports the cell width. It goes back to the full 64
    // once the repeat is switched off.
    EXPECT_EQ(project.Width(true), 64 / 5);
    ASSERT_TRUE(SetPatternDrawing(project, false));
    EXPECT_FALSE(project.patternRepeat.active);
    EXPECT_EQ(project.Width(true), 64);

    TProject other;
    // With no free memory each creation returns null and SetPatternDrawing fails. The project's
    // repeat stays inactive, with no half-made state left behind.
    services.memory.freeBytes = 0;
    EXPECT_EQ(EnsureSymmetry(other.lockGrid), nullptr);
    EXPECT_EQ(EnsurePatternProcessor(other), nullptr);
    EXPECT_FALSE(SetPatternDrawing(other, true));
    EXPECT_FALSE(other.patternRepeat.active);
}

} // namespace
} // namespace quillet
