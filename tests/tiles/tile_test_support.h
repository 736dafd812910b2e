// A tile-map project world for the tile tests: fake services, the tile project host installed, a
// project manager and helpers to paint blocks and compare the invariant of maps and pixels.
#pragma once

#include "history/project_subject.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "model/work_buffers.h"
#include "support/fakes.h"
#include "tiles/tile_engine.h"
#include "tiles/tile_project_host.h"

#include <cstdint>
#include <vector>

namespace quillet::testing {

class TileWorld {
public:
    TileWorld() { previous_ = SetProjectHost(&host_); }
    ~TileWorld() {
        FreeWorkBuffers();
        SetProjectHost(previous_);
    }

    // A tile-map project of width x height pixels with `frames` frames, its undo history attached.
    TProject& Make(int32_t width, int32_t height, int frames, int32_t tile, bool mirrorX, bool mirrorY,
                   const char* fileName = nullptr) {
        TProject& project = *manager.NewProject();
        project.SetSize(width, height, frames);
        if (fileName) project.SetFileName(fileName);
        AttachUndo(project);
        CreateTileMapEngine(project, tile, tile, 512);
        project.TileMapEngine()->SetAllowMirrorX(mirrorX);
        project.TileMapEngine()->SetAllowMirrorY(mirrorY);
        return project;
    }

    FakeServices services;
    TProjectManager manager;

private:
    TTileProjectHost host_;
    IProjectHost* previous_ = nullptr;
};

// Every cell's tile drawn in its orientation equals its block, in every frame.
inline bool MapsMatchPixels(TTileMapEngine& engine) { return engine.CheckIntegrity(); }

// The pixels of every frame, and every map's cells, and every tile, in one comparable record.
struct TileSnapshot {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<std::vector<uint8_t>> cells;
    std::vector<std::vector<uint8_t>> tiles;
    friend bool operator==(const TileSnapshot&, const TileSnapshot&) = default;
};

inline TileSnapshot Snapshot(TProject& project) {
    TileSnapshot s;
    TTileMapEngine& engine = *project.TileMapEngine();
    for (int n = 1; n <= project.FrameCount(); ++n) {
        const TFrame* frame = project.ColorFrame(n);
        s.pixels.emplace_back(frame->Pixels(), frame->Pixels() + frame->PixelCount());
        const TTileMap& map = *engine.Map(n);
        std::vector<uint8_t> cells;
        for (int32_t y = 0; y < map.Height(); ++y)
            cells.insert(cells.end(), map.RowBytes(y), map.RowBytes(y) + map.Width() * 4);
        s.cells.push_back(cells);
    }
    for (int32_t i = 0; i < engine.Library().Count(); ++i)
        s.tiles.push_back(engine.Library().Get(i)->Colour());
    return s;
}

} // namespace quillet::testing
