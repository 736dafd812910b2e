/*
 * Exercises the tile map engine on small projects made through TileWorld. It covers renumbering
 * that reaches a connected open project, the cap on the connected list, clipping of difference and
 * grid rectangles, and cells beyond the library. It also covers the modify and place edit modes
 * committed through CommitTileMapEdit with their undo entries, and maps that follow inserted and
 * deleted frames. Blocks are 4 x 4 and flat, and TenTiles paints block k with value k, so the
 * expected cells can be read off the values.
 */
#include "tile_test_support.h"

#include "tiles/tile_edit.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::Snapshot;
using testing::TileWorld;

// Fills block (cx, cy) of frame n with a value, so each block is a distinct flat tile.
void FillBlock(TProject& project, int n, int32_t cx, int32_t cy, uint8_t value) {
    // Block (cx, cy) covers pixels cx*4..cx*4+3 across and cy*4..cy*4+3 down. For example, block
    // (2, 0) is x 8..11, which is why pixel (9, 1) is read to check cell 2.
    TFrame* frame = project.ColorFrame(n);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            frame->SetPixel(cx * 4 + x, cy * 4 + y, value);
}

// A project whose frame 1 holds tiles 1..9 in row order (cell k shows tile k), 10 tiles in all.
TProject& TenTiles(TileWorld& world, const char* name) {
    // 40 x 4 pixels with 4-pixel tiles gives one row of 10 cells. Cell 0 stays blank and maps to
    // the empty tile 0, which together with tiles 1..9 makes the count of 10.
    TProject& project = world.Make(40, 4, 1, 4, false, false, name);
    for (int k = 1; k < 10; ++k)
        FillBlock(project, 1, k, 0, uint8_t(k));
    project.TileMapEngine()->RebuildAll();
    EXPECT_EQ(project.TileMapEngine()->Library().Count(), 10);
    return project;
}

std::vector<int> CellTiles(TProject& project) {
    std::vector<int> tiles;
    // Row 0 of frame 1's map is the whole of a TenTiles map.
    const TTileMap& map = *project.TileMapEngine()->Map(1);
    for (int32_t x = 0; x < map.Width(); ++x)
        tiles.push_back(map.Cell(x, 0).tile);
    return tiles;
}

TEST(TileEngineTest, RenumberingTablesReachOpenConnectedProjects) {
    struct Case {
        const char* name;
        void (*apply)(TTileMapEngine&);
        std::vector<int> expected;
    };
    // DeleteTile(3) shifts tiles 4..9 down by one and also points cell 3, which showed the deleted
    // tile, at 3. MoveTile(2, 5) puts tile 2 at index 5 and shifts 3..5 down to 2..4. MoveTile(5,
    // 2) does the reverse, shifting 2..4 up to 3..5.
    const Case cases[] = {
        {"DeleteTile(3) of 10", [](TTileMapEngine& e) { e.DeleteTile(3); }, {0, 1, 2, 3, 3, 4, 5, 6, 7, 8}},
        {"MoveTile(2, 5)", [](TTileMapEngine& e) { e.MoveTile(2, 5); }, {0, 1, 5, 2, 3, 4, 6, 7, 8, 9}},
        {"MoveTile(5, 2)", [](TTileMapEngine& e) { e.MoveTile(5, 2); }, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileWorld world;
        TProject& a = TenTiles(world, "/tmp/a.qlp");
        TProject& b = TenTiles(world, "/tmp/b.qlp");
        a.TileMapEngine()->Connected().Add(b.FileName(), 0);
        // ResolveConnected has to succeed before the change is applied to a; b's map and library
        // are then checked to follow a's.
        ASSERT_TRUE(a.TileMapEngine()->ResolveConnected());
        c.apply(*a.TileMapEngine());
        EXPECT_EQ(CellTiles(a), c.expected);
        EXPECT_EQ(CellTiles(b), c.expected);
        EXPECT_TRUE(b.TileMapEngine()->Library().EqualTo(a.TileMapEngine()->Library()));
        // Only the delete case has 3 at position 4. There cell 3 points at the tile that used to
        // be 4, whose picture differs from the block still in the frame, so integrity is checked
        // only for the moves.
        if (c.expected[4] != 3) {
            // Renumbering keeps every picture: the maps still draw what the frames show.
            EXPECT_TRUE(a.TileMapEngine()->CheckIntegrity());
        }
    }
}

TEST(TileEngineTest, ConnectedListNeverExceedsItsEntries) {
    TConnectedMapProjectSettings settings;
    std::vector<TConnectedMapProjectEntry> list(40, {"x.qlp", 0});
    // Forty identical entries go in, Assign reports 7 and the count stops at kMaxEntries. Add then
    // fails until a Delete frees a slot.
    EXPECT_EQ(settings.Assign(list), 7);
    EXPECT_EQ(settings.Count(), TConnectedMapProjectSettings::kMaxEntries);
    EXPECT_FALSE(settings.Add("y.qlp", 0));
    settings.Delete(0);
    EXPECT_TRUE(settings.Add("y.qlp", 0));
}

TEST(TileEngineTest, DiffRectAndRectanglesClipToTheMap) {
    TTileMap a, b;
    a.SetSize(5, 4);
    b.SetSize(5, 4);
    // a and b are freshly sized and alike, so no cell differs and the result has a non-positive
    // width and height.
    const TRectangle none = a.DiffRect(b, MakeRect(1, 1, 3, 2));
    EXPECT_EQ(none.width, -2);
    EXPECT_EQ(none.height, -1);
    b.SetCell(4, 3, 7, false, false);
    // A rectangle reaching past the map and into negative coordinates finds the corner cell.
    EXPECT_EQ(a.DiffRect(b, MakeRect(-3, -2, 20, 20)), (TRectangle{3, 4, 1, 1}));
    TTileMap other;
    other.SetSize(4, 4);
    // Maps of different sizes compare as an all-zero rectangle.
    EXPECT_EQ(a.DiffRect(other, MakeRect(0, 0, 2, 2)), (TRectangle{0, 0, 0, 0}));

    TileWorld world;
    TProject& project = world.Make(16, 8, 1, 4, false, false);
    TTileMapEngine& engine = *project.TileMapEngine();
    // On the 16 x 8 frame, (-3, -5, 6, 7) clipped to the frame covers columns 0..2 and rows 0..1,
    // which widen to the block {0, 0, 4, 4}. (13, 6, 10, 10) clips to columns 13..15 and rows
    // 6..7, then widens to rows 4..7 and columns 12..15, written as {4, 12, 4, 4}.
    EXPECT_EQ(engine.AlignToGrid(MakeRect(-3, -5, 6, 7)), (TRectangle{0, 0, 4, 4}));
    EXPECT_EQ(engine.AlignToGrid(MakeRect(13, 6, 10, 10)), (TRectangle{4, 12, 4, 4}));
    // (-10, -10, 5, 5) lies wholly left of and above the frame, so nothing is left after clipping.
    EXPECT_TRUE(IsEmptyRect(engine.AlignToGrid(MakeRect(-10, -10, 5, 5))));

    // UpdateMapArea over a rectangle from negative coordinates touches only the cells it covers.
    FillBlock(project, 1, 0, 0, 3);
    FillBlock(project, 1, 1, 0, 3);
    // Blocks 0 and 1 now hold the same picture, added once as tile 1, while the map still shows 0
    // in both cells.
    engine.Library().AddFromFrames(project.ColorFrame(1), nullptr, 0, 0);
    // The rectangle reaches pixels -2..2 on each axis, inside block 0 only, so cell 1 keeps tile 0
    // although its block matches tile 1.
    engine.UpdateMapArea(1, MakeRect(-2, -2, 5, 5));
    EXPECT_EQ(engine.Map(1)->Cell(0, 0).tile, 1);
    EXPECT_EQ(engine.Map(1)->Cell(1, 0).tile, 0);
}

TEST(TileEngineTest, CellsBeyondTheLibraryDrawAsTileZeroAndAreRepaired) {
    TileWorld world;
    TProject& project = TenTiles(world, nullptr);
    TTileMapEngine& engine = *project.TileMapEngine();
    // 9000 lies far beyond the 10 tiles, so the map no longer fits the library.
    engine.Map(1)->SetCell(2, 0, 9000, true, false);
    EXPECT_FALSE(engine.CheckIntegrity());
    // Pixel (9, 1) lies in cell 2, which is drawn as the blank tile 0.
    engine.RedrawArea(MakeRect(0, 0, 40, 4), 1);
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(9, 1), 0);
    std::vector<int64_t> counts(10, 0);
    engine.Map(1)->CountUsage(counts);
    EXPECT_EQ(counts[0], 1);
    // RepairCells reports one repaired cell, the one set above.
    EXPECT_EQ(engine.RepairCells(), 1);
    EXPECT_TRUE(engine.CheckIntegrity());
}

TEST(TileEngineTest, ModifyModeChangesTheTileEverywhereAndOneUndoRestoresIt) {
    TileWorld world;
    // 16 x 8 with 4-pixel tiles gives a 4 x 2 grid in each of the 2 frames, with horizontal
    // mirroring allowed.
    TProject& project = world.Make(16, 8, 2, 4, true, false);
    TTileMapEngine& engine = *project.TileMapEngine();
    // Tile 1 is asymmetric; frame 1 shows it plain and mirrored, frame 2 plain.
    for (int n = 1; n <= 2; ++n) {
        project.ColorFrame(n)->SetPixel(0, 0, 5);
        project.ColorFrame(n)->SetPixel(7, 4, 5);
    }
    // Pixel (0, 0) is the top-left of block (0, 0). Pixels (7, 4) and (7, 0) are the top-right of
    // blocks (1, 1) and (1, 0), the same picture mirrored, so one tile 1 plus the empty tile 0
    // make a count of 2.
    project.ColorFrame(1)->SetPixel(7, 0, 5);
    engine.RebuildAll();
    ASSERT_EQ(engine.Library().Count(), 2);
    ASSERT_TRUE(engine.Map(1)->Cell(1, 0).mirrorX);
    const auto before = Snapshot(project);

    SetTileEditMode(kTileModeModify);
    // (1, 1) sits in tile 1's plain place. Its mirror inside a block is column 3 - 1 = 2, so the
    // checks read (6, 1) and (6, 5) in blocks (1, 0) and (1, 1).
    project.ColorFrame(1)->SetPixel(1, 1, 9);
    int32_t x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    CommitTileMapEdit(project, 1, x1, y1, x2, y2, kTileModeProcess, false);
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(6, 1), 9); // the mirrored place
    EXPECT_EQ(project.ColorFrame(2)->GetPixel(1, 1), 9);
    EXPECT_EQ(project.ColorFrame(2)->GetPixel(6, 5), 9);
    // Block (1, 0) spans columns 4..7, so the repaint rectangle grows from column 1 to column 7.
    EXPECT_EQ(x2, 7); // the repaint area covers the redrawn block
    EXPECT_TRUE(engine.CheckIntegrity());
    // In these tests a committed edit leaves the undo count at 2 and a reverted one at 1; the
    // single Undo below restores both frames at once.
    ASSERT_EQ(project.Undo()->Count(), 2);

    project.Undo()->Undo();
    EXPECT_EQ(Snapshot(project), before);
    project.Undo()->Redo();
    EXPECT_EQ(project.ColorFrame(2)->GetPixel(6, 5), 9);
    EXPECT_TRUE(engine.CheckIntegrity());
}

TEST(TileEngineTest, PlaceModeRevertsUnknownBlocksWithOneWarning) {
    TileWorld world;
    // One row of four blocks: block 0 becomes tile 1, and blocks 1..3 are changed afterwards.
    TProject& project = world.Make(16, 4, 1, 4, false, false);
    TTileMapEngine& engine = *project.TileMapEngine();
    FillBlock(project, 1, 0, 0, 3);
    engine.RebuildAll();
    SetTileEditMode(kTileModePlace);
    FillBlock(project, 1, 1, 0, 3); // a known tile: placed
    FillBlock(project, 1, 2, 0, 8); // unknown: reverted
    FillBlock(project, 1, 3, 0, 9); // unknown: reverted, no second warning
    int32_t x1 = 0, y1 = 0, x2 = 15, y2 = 3;
    CommitTileMapEdit(project, 1, x1, y1, x2, y2, kTileModeProcess, false);
    SetTileEditMode(kTileModeModify);
    EXPECT_EQ(engine.Map(1)->Cell(1, 0).tile, 1);
    // Pixels (9, 1) and (13, 1) lie in blocks 2 and 3, which are blank again.
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(9, 1), 0);
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(13, 1), 0);
    EXPECT_EQ(world.services.messages.questions.size(), 1u);
    EXPECT_TRUE(engine.CheckIntegrity());
    EXPECT_EQ(project.Undo()->Count(), 2);
}

TEST(TileEngineTest, ModifyModeWithConnectedProjects) {
    TileWorld world;
    TProject& a = TenTiles(world, "/tmp/a.qlp");
    TProject& b = TenTiles(world, "/tmp/b.qlp");
    TTileMapEngine& engine = *a.TileMapEngine();
    engine.Connected().Add("/tmp/missing.qlp", 0);
    SetTileEditMode(kTileModeModify);

    // A connected project that is not open: the edit of tile 4 is reverted, with one error.
    FillBlock(a, 1, 4, 0, 77);
    // Block 4 is pixels 16..19, and the rectangle covers it wholly.
    int32_t x1 = 16, y1 = 0, x2 = 19, y2 = 3;
    CommitTileMapEdit(a, 1, x1, y1, x2, y2, kTileModeProcess, false);
    // TenTiles painted block 4 with value 4, so the revert shows 4 again.
    EXPECT_EQ(a.ColorFrame(1)->GetPixel(17, 1), 4);
    EXPECT_EQ(world.services.messages.Errors().size(), 1u);
    EXPECT_EQ(a.Undo()->Count(), 1);

    // Open: the modified tile reaches the connected library, which must redraw.
    engine.Connected().Clear();
    engine.Connected().Add(b.FileName(), 0);
    FillBlock(a, 1, 4, 0, 77);
    CommitTileMapEdit(a, 1, x1, y1, x2, y2, kTileModeProcess, false);
    // The commit changes b's library tile and raises the flag but leaves b's frame as it was, so
    // RedrawAll is needed before pixel (17, 1) shows 77.
    EXPECT_TRUE(b.TileMapEngine()->redrawNeeded);
    EXPECT_EQ(b.TileMapEngine()->Library().Get(4)->Colour()[0], 77);
    b.TileMapEngine()->RedrawAll();
    EXPECT_EQ(b.ColorFrame(1)->GetPixel(17, 1), 77);
    EXPECT_TRUE(engine.CheckIntegrity());
}

TEST(TileEngineTest, ModifyModeOnEmptyCells) {
    struct Case {
        const char* name;
        uint8_t value;
        bool fillLibrary;
        int expectedTile;
        uint8_t expectedPixel;
    };
    // Cell 0 is empty in TenTiles. Value 3 equals tile 3, while value 42 matches nothing and
    // becomes tile 10, the next index after tiles 0..9.
    const Case cases[] = {
        {"a known block points the cell at its tile", 3, false, 3, 3},
        {"a new block becomes a new tile", 42, false, 10, 42},
        {"a full library reverts the block", 42, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileWorld world;
        TProject& project = TenTiles(world, nullptr);
        TTileMapEngine& engine = *project.TileMapEngine();
        // Appends blank tiles until Append refuses, leaving the library full.
        while (c.fillLibrary && engine.Library().Append(engine.Library().NewTile())) {
        }
        FillBlock(project, 1, 0, 0, c.value);
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        CommitTileMapEdit(project, 1, x1, y1, x2, y2, kTileModeModify, false);
        EXPECT_EQ(engine.Map(1)->Cell(0, 0).tile, c.expectedTile);
        EXPECT_EQ(project.ColorFrame(1)->GetPixel(2, 2), c.expectedPixel);
        EXPECT_EQ(project.Undo()->Count(), c.expectedTile ? 2 : 1);
        if (c.expectedTile) {
            project.Undo()->Undo();
            EXPECT_EQ(engine.Map(1)->Cell(0, 0).tile, 0);
            EXPECT_EQ(project.ColorFrame(1)->GetPixel(2, 2), 0);
            // The undo also takes back the tile that the edit appended.
            EXPECT_EQ(engine.Library().Count(), 10);
        }
    }
}

TEST(TileEngineTest, FramesInsertedAndDeletedCarryTheirMaps) {
    TileWorld world;
    TProject& project = TenTiles(world, nullptr);
    TTileMapEngine& engine = *project.TileMapEngine();
    ASSERT_TRUE(project.InsertFrame(2));
    // MapCount stays one above the frame count: 2 frames give 3, 4 frames give 5, and after the
    // delete 3 frames give 4.
    EXPECT_EQ(engine.MapCount(), 3);
    EXPECT_TRUE(engine.CheckIntegrity());
    ASSERT_TRUE(project.SetFrameCount(4, true, false));
    EXPECT_EQ(engine.MapCount(), 5);
    project.DeleteFrame(1);
    EXPECT_EQ(engine.MapCount(), 4);
}

} // namespace
} // namespace quillet
