// Tile mapping against yardsticks, side by side in one run:
// - cutting a 4096 x 4096 frame into 8 x 8 tiles (BuildMap into an emptied library) in three cases
//   (every block equal; 16383 distinct blocks; blocks repeated half of them mirrored, mirroring on),
//   next to one CRC-32 pass over the same bytes;
// - committing a modify-mode stroke on a project of 100 frames of 1024 x 1024 whose changed tile shows
//   in every frame (one undo record each), next to one full 1920 x 1080 view render at zoom 1.
#include "base/services.h"
#include "history/project_subject.h"
#include "history/undo.h"
#include "model/bitmap.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "shell/view/view_geometry.h"
#include "shell/view/view_render.h"
#include "tiles/tile_edit.h"
#include "tiles/tile_engine.h"
#include "tiles/tile_project_host.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace {

using namespace quillet;

constexpr int32_t kCutSide = 4096;
constexpr int32_t kTile = 8;

enum CutCase { AllEqual = 0, Distinct = 1, HalfMirrored = 2 };

// Block k of the picture: an asymmetric 8 x 8 pattern numbered by `id` (so mirrors differ from it).
void PaintBlock(TFrame& frame, int32_t bx, int32_t by, uint32_t id, bool mirror) {
    for (int32_t r = 0; r < kTile; ++r)
        for (int32_t c = 0; c < kTile; ++c) {
            const int32_t cc = mirror ? kTile - 1 - c : c;
            uint8_t v = uint8_t(1 + ((r * 8 + cc) * 37 + r) % 200);
            if (r == 0 && cc == 0) v = uint8_t(id & 0xFF);
            if (r == 0 && cc == 1) v = uint8_t((id >> 8) & 0xFF);
            if (r == 0 && cc == 7) v = 250; // keeps every block asymmetric
            frame.SetPixel(bx * kTile + c, by * kTile + r, v);
        }
}

struct CutWorld {
    TTileProjectHost host;
    TProjectManager manager;
    TProject* project = nullptr;
    explicit CutWorld(CutCase which) {
        SetProjectHost(&host);
        project = manager.NewProject();
        project->SetSize(kCutSide, kCutSide, 1);
        CreateTileMapEngine(*project, kTile, kTile, 16384);
        TTileMapEngine& engine = *project->TileMapEngine();
        engine.SetAllowMirrorX(which == HalfMirrored);
        TFrame& frame = *project->ColorFrame(1);
        const int32_t cells = kCutSide / kTile;
        for (int32_t by = 0; by < cells; ++by)
            for (int32_t bx = 0; bx < cells; ++bx) {
                const uint32_t k = uint32_t(by * cells + bx);
                switch (which) {
                case AllEqual: PaintBlock(frame, bx, by, 1, false); break;
                case Distinct: PaintBlock(frame, bx, by, 1 + k % 16383, false); break;
                case HalfMirrored: PaintBlock(frame, bx, by, 1 + (k / 2) % 4096, (k & 1) != 0); break;
                }
            }
    }
    ~CutWorld() { SetProjectHost(nullptr); }
};

void CutIntoTiles(benchmark::State& state) {
    CutWorld world(CutCase(state.range(0)));
    TTileMapEngine& engine = *world.project->TileMapEngine();
    for (auto _ : state) {
        engine.Library().ClearTiles();
        engine.BuildMap(1);
        benchmark::DoNotOptimize(engine.Library().Count());
    }
    static const char* names[] = {"all equal", "16383 distinct", "half mirrored repeats"};
    state.SetLabel(std::string(names[state.range(0)]) + ", tiles " + std::to_string(engine.Library().Count()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kCutSide * kCutSide);
}
BENCHMARK(CutIntoTiles)->Arg(AllEqual)->Arg(Distinct)->Arg(HalfMirrored)->Unit(benchmark::kMillisecond);

void Crc32Pass(benchmark::State& state) {
    CutWorld world(Distinct);
    const TFrame& frame = *world.project->ColorFrame(1);
    for (auto _ : state) {
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32_z(crc, frame.Pixels(), size_t(frame.PixelCount()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCutSide * kCutSide);
}
BENCHMARK(Crc32Pass)->Unit(benchmark::kMillisecond);

// 100 frames of 1024 x 1024 showing 64 distinct tiles in a repeating pattern; the stroke changes one
// pixel of a block showing tile 1, which appears in 1/64 of all cells of all frames.
void StrokeCommitModifyMode(benchmark::State& state) {
    TTileProjectHost host;
    SetProjectHost(&host);
    {
        TProjectManager manager;
        TProject& project = *manager.NewProject();
        project.SetSize(1024, 1024, 100);
        AttachUndo(project);
        CreateTileMapEngine(project, kTile, kTile, 512);
        TTileMapEngine& engine = *project.TileMapEngine();
        for (int n = 1; n <= 100; ++n) {
            TFrame& frame = *project.ColorFrame(n);
            for (int32_t by = 0; by < 128; ++by)
                for (int32_t bx = 0; bx < 128; ++bx)
                    PaintBlock(frame, bx, by, uint32_t(1 + (bx + by * 3 + n) % 64), false);
        }
        engine.RebuildAll();
        SetTileEditMode(kTileModeModify);
        uint8_t value = 0;
        for (auto _ : state) {
            // Block (0, 0) of frame 1 shows tile id 2; its pixel (3, 3) alternates.
            project.ColorFrame(1)->SetPixel(3, 3, value++ & 1 ? 17 : 18);
            int32_t x1 = 3, y1 = 3, x2 = 3, y2 = 3;
            CommitTileMapEdit(project, 1, x1, y1, x2, y2, kTileModeProcess, false);
        }
        state.SetLabel("records " + std::to_string(project.Undo()->Count() - 1));
    }
    SetProjectHost(nullptr);
}
BENCHMARK(StrokeCommitModifyMode)->Unit(benchmark::kMicrosecond);

void ViewRender1080p(benchmark::State& state) {
    const int32_t side = 2048;
    std::vector<uint8_t> plane(size_t(side) * side);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = uint8_t((i * 2654435761u) >> 24);
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
    TBitmapAdapter adapter;
    adapter.Init(plane.data(), side, side, palette.data(), 0);
    TViewGeometry g;
    g.frameWidth = g.frameHeight = side;
    g.boxWidth = 1920;
    g.boxHeight = 1080;
    g.zoom = 1.0f;
    g.Layout(TPoint{side / 2, side / 2}, false);
    TScreenBitmap screen;
    screen.SetSize(1920, 1080);
    TViewRenderer renderer;
    TRenderOptions options;
    for (auto _ : state) {
        renderer.RenderArea(screen, g, g.ViewRect(), adapter, 1, options);
        benchmark::DoNotOptimize(screen.Row(1079));
    }
}
BENCHMARK(ViewRender1080p)->Unit(benchmark::kMicrosecond);

} // namespace
