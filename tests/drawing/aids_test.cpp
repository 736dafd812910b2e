/*
 * Exercises the drawing aids: TLockGrid snapping of single coordinates and of points to grid
 * crossings, TDotRecorder dropping positions already placed, optionally after grid snapping, and
 * TSymmetry's point copies and clamped settings. The last test checks the free functions that
 * switch between grid and symmetry. Choosing a symmetry kind turns the grid off, and enabling the
 * grid sets the symmetry to Off. PrepareSymmetryPlace gives Mirror after that but keeps a kind
 * chosen before it.
 */
#include "drawing/dot_recorder.h"
#include "drawing/lockgrid.h"
#include "drawing/symmetry.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// With cell 16 and alignment 5 the lines lie at -11, 5 and 21. 13 is 8 above 5 and goes up to 21,
// and -3 is 8 below 5 and goes down to -11: an exact half moves away from the alignment line.
TEST(LockGrid, SnapsToTheNearestLineHalvesAwayFromTheAlignment) {
    struct Case {
        int32_t cell, align, value, expected;
    } cases[] =
        {
            {16, 0, 7, 0},   {16, 0, 8, 16}, {16, 0, -8, -16}, {16, 0, -7, 0},
            {16, 0, 24, 32}, {16, 5, 12, 5}, {16, 5, 13, 21},  {16, 5, -3, -11},
            {3, 0, 1, 0},    {1, 0, -5, -5}, {0, 0, 13, 13}, // a cell size of 0 leaves the axis free
        };
    for (const auto& c : cases) {
        TLockGrid grid;
        grid.enabled = true;
        grid.cellWidth = grid.cellHeight = c.cell;
        grid.alignLeft = grid.alignTop = c.align;
        EXPECT_EQ(grid.SnapX(c.value), c.expected) << c.cell << "/" << c.align << ": " << c.value;
        EXPECT_EQ(grid.SnapY(c.value), c.expected) << c.cell << "/" << c.align << ": " << c.value;
        // A disabled grid returns every value unchanged.
        grid.enabled = false;
        EXPECT_EQ(grid.SnapX(c.value), c.value);
    }
}

// Crossings lie at multiples of 10. {5, 5} is equally far from four of them and the expected
// answer is {0, 0}.
TEST(LockGrid, NearestCrossPointPrefersTheFirstCornerOnTiesAndStaysInTheBox) {
    TLockGrid grid;
    grid.enabled = grid.dotLines = true;
    grid.cellWidth = grid.cellHeight = 10;
    EXPECT_EQ(grid.NearestCrossPoint({3, 4}), (TPoint{0, 0}));
    EXPECT_EQ(grid.NearestCrossPoint({7, 4}), (TPoint{10, 0}));
    EXPECT_EQ(grid.NearestCrossPoint({5, 5}), (TPoint{0, 0}));
    EXPECT_EQ(grid.NearestCrossPoint({-3, 8}), (TPoint{0, 10}));
    // MakeRect takes left, top, width and height, so this box covers 5..24 and its nearest
    // crossing to {3, 4} is {10, 10}. The second box covers only 1..2, which holds no crossing, so
    // the point comes back unchanged.
    const TRectangle box = MakeRect(5, 5, 20, 20);
    EXPECT_EQ(grid.NearestCrossPoint({3, 4}, &box), (TPoint{10, 10}));
    const TRectangle none = MakeRect(1, 1, 2, 2);
    EXPECT_EQ(grid.NearestCrossPoint({3, 4}, &none), (TPoint{3, 4}));
}

TEST(DotRecorder, EachPlacedPositionOnce) {
    TDotRecorder plain;
    TPoint placed;
    EXPECT_TRUE(plain.Take({3, -2}, placed));
    EXPECT_FALSE(plain.Take({3, -2}, placed));
    EXPECT_TRUE(plain.Take({-2, 3}, placed));
    // The y values -2 and 65534 differ by exactly 65536.
    EXPECT_TRUE(plain.Take({3, 65534}, placed)) << "keys of far positions do not collide";

    TLockGrid grid;
    grid.enabled = grid.dotLines = true;
    grid.cellWidth = grid.cellHeight = 8;
    // {1, 1} and {2, 1} both snap to {0, 0}, so the second Take is a duplicate and Count stays 1.
    TDotRecorder snapping(&grid);
    EXPECT_TRUE(snapping.Take({1, 1}, placed));
    EXPECT_EQ(placed, (TPoint{0, 0}));
    EXPECT_FALSE(snapping.Take({2, 1}, placed));
    EXPECT_EQ(snapping.Count(), 1u);
}

struct SymmetryCase {
    const char* name;
    int kind;
    int dots;
    TPoint centre, pointer;
    std::vector<TPoint> expected;
};

TEST(Symmetry, PointsAboutTheCentre) {
    // Cyclic 4 turns the pointer in quarter turns about the centre. Mirror 1 adds the reflection
    // across the vertical line through the centre, and Mirror 2 adds the horizontal and point
    // reflections as well. Off returns only the pointer whatever the dot count.
    const SymmetryCase cases[] = {
        {"cyclic 4",
         TSymmetry::kCyclic,
         4,
         {100, 100},
         {110, 100},
         {{110, 100}, {100, 90}, {90, 100}, {100, 110}}},
        {"mirror 1", TSymmetry::kMirror, 1, {100, 100}, {110, 90}, {{110, 90}, {90, 90}}},
        {"mirror 2", TSymmetry::kMirror, 2, {0, 0}, {3, -1}, {{3, -1}, {-3, 1}, {-3, -1}, {3, 1}}},
        {"off", TSymmetry::kOff, 6, {0, 0}, {7, 9}, {{7, 9}}},
        {"cyclic at the centre", TSymmetry::kCyclic, 3, {5, 5}, {5, 5}, {{5, 5}, {5, 5}, {5, 5}}},
        {"cyclic 2 straight below", TSymmetry::kCyclic, 2, {0, 0}, {0, 4}, {{0, 4}, {0, -4}}},
    };
    for (const auto& c : cases) {
        TSymmetry symmetry;
        symmetry.SetKind(c.kind);
        symmetry.SetDots(c.dots);
        symmetry.SetCentre(c.centre.x, c.centre.y);
        EXPECT_EQ(symmetry.Compute(c.pointer), c.expected) << c.name;
    }
}

// Dots are clamped to 1..40 and an unknown kind becomes Off. The centre is clamped to -8192 in x
// and 16384 in y. Mirror with 40 dots yields 80 points, two per dot.
TEST(Symmetry, SettingsStayInRange) {
    TSymmetry symmetry;
    symmetry.SetDots(0);
    EXPECT_EQ(symmetry.Dots(), 1);
    symmetry.SetDots(1000);
    EXPECT_EQ(symmetry.Dots(), 40);
    symmetry.SetKind(7);
    EXPECT_EQ(symmetry.GetKind(), TSymmetry::kOff);
    symmetry.SetCentre(-100000, 100000);
    EXPECT_EQ(symmetry.CentreX(), -8192);
    EXPECT_EQ(symmetry.CentreY(), 16384);
    symmetry.SetKind(TSymmetry::kMirror);
    EXPECT_EQ(symmetry.Compute({1, 2}).size(), 80u);
}

TEST(Symmetry, GridAndSymmetryAreNeverOnTogether) {
    TLockGrid grid;
    TSymmetry symmetry;
    EnableLockGrid(grid, symmetry, true);
    ChooseSymmetryKind(symmetry, grid, TSymmetry::kMirror);
    EXPECT_FALSE(grid.enabled);
    EXPECT_TRUE(grid.symmetryOn);
    EnableLockGrid(grid, symmetry, true);
    EXPECT_EQ(symmetry.GetKind(), TSymmetry::kOff);
    EXPECT_FALSE(grid.symmetryOn);
    PrepareSymmetryPlace(symmetry, grid);
    EXPECT_EQ(symmetry.GetKind(), TSymmetry::kMirror) << "Place starts with Mirror";
    ChooseSymmetryKind(symmetry, grid, TSymmetry::kCyclic);
    PrepareSymmetryPlace(symmetry, grid);
    EXPECT_EQ(symmetry.GetKind(), TSymmetry::kCyclic) << "Place keeps a chosen kind";
}

} // namespace
} // namespace quillet
