// Random strokes on a tile-map project: after every commit the maps draw exactly what the frames show,
// and one undo restores tiles, maps and pixels exactly.
#include "tile_test_support.h"

#include "tiles/tile_edit.h"

#include <gtest/gtest.h>

#include <random>

namespace quillet {
namespace {

using testing::Snapshot;
using testing::TileWorld;

struct Setting {
    bool mirrorX, mirrorY;
    int mode;
};

class TileStrokeProperty : public ::testing::TestWithParam<Setting> {};

TEST_P(TileStrokeProperty, EveryCommitKeepsTheInvariantAndUndoesExactly) {
    const Setting setting = GetParam();
    TileWorld world;
    TProject& project = world.Make(32, 24, 3, 4, setting.mirrorX, setting.mirrorY);
    TTileMapEngine& engine = *project.TileMapEngine();
    std::mt19937 random(0x7113 + setting.mode * 4 + setting.mirrorX * 2 + setting.mirrorY);
    // Few colours and symmetric motifs make repeats and mirrored repeats common.
    for (int n = 1; n <= 3; ++n)
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x)
                project.ColorFrame(n)->SetPixel(x, y, uint8_t((x % 4 == (y * 3) % 4) ? (x / 4 + y / 8) % 3 : 0));
    engine.RebuildAll();
    ASSERT_TRUE(engine.CheckIntegrity());

    for (int step = 0; step < 40; ++step) {
        const int frame = 1 + int(random() % 3);
        project.SetCurrentFrame(frame);
        const auto before = Snapshot(project);
        const int undoCount = project.Undo()->Count();
        // A stroke: a few dots and short runs, sometimes copying a block (a mirrored repeat).
        TFrame* pixels = project.ColorFrame(frame);
        int32_t x1 = 1000, y1 = 1000, x2 = -1, y2 = -1;
        const int dots = 1 + int(random() % 6);
        for (int d = 0; d < dots; ++d) {
            const int32_t x = int32_t(random() % 32), y = int32_t(random() % 24);
            const int length = 1 + int(random() % 5);
            for (int i = 0; i < length && x + i < 32; ++i)
                pixels->SetPixel(x + i, y, uint8_t(random() % 4));
            x1 = std::min(x1, x);
            y1 = std::min(y1, y);
            x2 = std::max(x2, std::min(31, x + length - 1));
            y2 = std::max(y2, y);
        }
        CommitTileMapEdit(project, frame, x1, y1, x2, y2, setting.mode, false);
        ASSERT_TRUE(engine.CheckIntegrity()) << "step " << step;
        ASSERT_LE(project.Undo()->Count(), undoCount + 1) << "one record per stroke";
        if (project.Undo()->Count() == undoCount) continue;
        if (step % 3 == 0) {
            const auto after = Snapshot(project);
            project.Undo()->Undo();
            ASSERT_EQ(Snapshot(project), before) << "step " << step;
            project.Undo()->Redo();
            ASSERT_EQ(Snapshot(project), after) << "step " << step;
            ASSERT_TRUE(engine.CheckIntegrity());
        }
    }
    // Everything back to the start, one step at a time.
    while (project.Undo()->Position() > 0)
        project.Undo()->Undo();
    EXPECT_TRUE(engine.CheckIntegrity());
}

INSTANTIATE_TEST_SUITE_P(Modes, TileStrokeProperty,
                         ::testing::Values(Setting{false, false, kTileModeModify}, Setting{true, true, kTileModeModify},
                                           Setting{true, false, kTileModeModify}, Setting{false, false, kTileModePlace},
                                           Setting{true, true, kTileModePlace}));

} // namespace
} // namespace quillet
