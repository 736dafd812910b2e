// The project host hooks through which a tile-map project's engine follows its frames, size and work
// area. The shell's host derives from this class (it already derives from the storage host, which this
// one extends); tests install it directly. Every hook does nothing for projects without an engine.
//
// What each hook does with the engine:
// - TileMapFrameInserted(n): the map of frame n - 1 is copied in at n (the frame is a copy as well).
// - TileMapFrameDeleted(n): map n goes.
// - TileMapFrameCountChanged: one map per frame again (new maps empty; callers rebuild).
// - TileMapResized: the map size follows the image, every map is rebuilt from the pixels.
// - TileMapCropped(rect): the maps take the cropped cells' size and are rebuilt.
// - TileMapSaveArea / TileMapRestoreArea: the cells under the area go to / come back from the work
//   tile map.
// - TileSize: the engine's tile size (crops snap to it).
#pragma once

#include "storage/mask_file.h"

namespace quillet {

class TTileProjectHost : public TStorageProjectHost {
public:
    void TileMapFrameInserted(TProject& project, int n) override;
    void TileMapFrameDeleted(TProject& project, int n) override;
    void TileMapFrameCountChanged(TProject& project) override;
    void TileMapResized(TProject& project) override;
    void TileMapCropped(TProject& project, const TRectangle& rect) override;
    void TileMapSaveArea(TProject& project, int frame, const TRectangle& area) override;
    void TileMapRestoreArea(TProject& project, const TRectangle& area) override;
    TPoint TileSize(const TProject& project) override;
};

} // namespace quillet
