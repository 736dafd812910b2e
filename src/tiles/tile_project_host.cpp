/*
 * Forwards project events to the project's tile-map engine, found through EngineOf, so its
 * per-frame maps keep pace with frame edits, resizes, crops and the work area. Each hook returns
 * at once when the project has no engine. TileSize alone falls back to the storage host.
 */
#include "tiles/tile_project_host.h"

#include "model/project.h"
#include "tiles/tile_engine.h"

namespace quillet {

void TTileProjectHost::TileMapFrameInserted(TProject& project, int n) {
    if (TTileMapEngine* engine = EngineOf(&project)) engine->InsertMap(n - 1);
}

void TTileProjectHost::TileMapFrameDeleted(TProject& project, int n) {
    if (TTileMapEngine* engine = EngineOf(&project)) engine->DeleteMap(n);
}

void TTileProjectHost::TileMapFrameCountChanged(TProject& project) {
    if (TTileMapEngine* engine = EngineOf(&project)) engine->SetMapCount(project.FrameCount());
}

void TTileProjectHost::TileMapResized(TProject& project) {
    TTileMapEngine* engine = EngineOf(&project);
    if (!engine) return;
    // Integer division counts only whole cells: a 100-pixel-wide image with 16-pixel tiles gets 6
    // columns. The size is set before the count and the rebuild, so the rebuild works on the new
    // size.
    engine->SetMapSize(project.Width() / engine->TileWidth(), project.Height() / engine->TileHeight());
    engine->SetMapCount(project.FrameCount());
    engine->RebuildAll();
}

void TTileProjectHost::TileMapCropped(TProject& project, const TRectangle& rect) {
    if (TTileMapEngine* engine = EngineOf(&project)) {
        // The map count is brought to the frame count first; then the maps take the size of the
        // cells under the crop rectangle.
        engine->SetMapCount(project.FrameCount());
        engine->ResizeMaps(engine->CellRect(rect));
    }
}

void TTileProjectHost::TileMapSaveArea(TProject& project, int frame, const TRectangle& area) {
    TTileMapEngine* engine = EngineOf(&project);
    // The work map is made even when the frame has no map, and both are needed for the copy. The
    // frame's map is const here, so it is the source and the work map receives the cells.
    TTileMap* work = EnsureWorkTileMap(project);
    const TTileMap* map = engine ? engine->Map(frame) : nullptr;
    if (!map || !work) return;
    // The area is snapped to the tile grid first; a snapped rectangle without area copies nothing.
    const TRectangle aligned = engine->AlignToGrid(area);
    if (HasArea(aligned)) map->CopyCells(*work, engine->CellRect(aligned));
}

void TTileProjectHost::TileMapRestoreArea(TProject& project, const TRectangle& area) {
    TTileMapEngine* engine = EngineOf(&project);
    TTileMap* work = EnsureWorkTileMap(project);
    // Restoring targets the current frame's map, with the work map as the source, the reverse of
    // TileMapSaveArea.
    TTileMap* map = engine ? engine->Map(project.CurrentFrame()) : nullptr;
    if (!map || !work) return;
    const TRectangle aligned = engine->AlignToGrid(area);
    if (HasArea(aligned)) work->CopyCells(*map, engine->CellRect(aligned));
}

TPoint TTileProjectHost::TileSize(const TProject& project) {
    if (const TTileMapEngine* engine = EngineOf(&project)) return {engine->TileWidth(), engine->TileHeight()};
    return TStorageProjectHost::TileSize(project);
}

} // namespace quillet
