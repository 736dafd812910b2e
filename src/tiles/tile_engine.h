// The tile-map engine of a tile-map project: it owns the project's tile library and one tile map per
// frame (map 0 belongs to the spare frame, map n to frame n) and keeps pixels, maps and library in
// step. "All maps" means the maps of frames 1..count; the spare frame's map takes no part in redraws,
// renumbering, usage or checks.
//
// Invariant kept by every operation here: cell (x, y) of frame n's map, drawn in its orientation,
// equals the block of frame n at (x * tile width, y * tile height) in colour and, with alpha, in alpha;
// cell indices are below the library's count. Cells that break the second half (from files, or after
// a trim) are treated as tile 0 wherever they are read; RepairCells rewrites them.
//
// Pixel rectangles given to the engine may lie partly or wholly outside the image: they are clipped to
// the image first and then widened to whole tiles, so negative coordinates never misalign.
//
// Who calls what:
// - CommitTileMapEdit (tile_edit.h): the drawing tools' host after a stroke, the palette commands
//   after a change of pixels; it runs SyncArea and records exactly one undo step.
// - UpdateMapArea: whoever restores pixels of frames outside the engine (multi-frame undo).
// - The project host (TTileProjectHost) keeps the maps in step with the project's frames and size.
// - Undo and redo of the tile records call RedrawArea / RedrawAll themselves.
//
// Connected projects share one library: their engines are reached through the project manager of the
// owning project; entries whose project is not open are skipped (ResolveConnected tells).
#pragma once

#include "model/rectangle.h"
#include "tiles/tile_library.h"
#include "tiles/tile_map.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFrame;
class TProject;

struct TConnectedMapProjectEntry {
    std::string fileName;
    int32_t projectId = 0; // 0 = not resolved
};

// At most kMaxEntries entries, whatever a caller or a file offers: further entries are dropped.
class TConnectedMapProjectSettings {
public:
    static constexpr int kMaxEntries = 33;

    int Count() const { return count_; }
    TConnectedMapProjectEntry& Entry(int index) { return entries_[size_t(index)]; }
    const TConnectedMapProjectEntry& Entry(int index) const { return entries_[size_t(index)]; }
    // False (nothing added) when full.
    bool Add(const std::string& fileName, int32_t projectId);
    void Delete(int index);
    void Clear() { count_ = 0; }
    // Keeps the first kMaxEntries of list; returns how many were dropped.
    int Assign(const std::vector<TConnectedMapProjectEntry>& list);
    // Counts and file names pair by pair (exact); ids are not compared.
    friend bool operator==(const TConnectedMapProjectSettings& a, const TConnectedMapProjectSettings& b);

private:
    std::array<TConnectedMapProjectEntry, kMaxEntries> entries_{};
    int count_ = 0;
};

// Tile edit modes; every value other than kTileModePlace acts as modify.
enum : int { kTileModeProcess = 0, kTileModePlace = 1, kTileModeModify = 2 };

class TTileMapEngine {
public:
    explicit TTileMapEngine(TProject& project);
    ~TTileMapEngine();
    TTileMapEngine(const TTileMapEngine&) = delete;
    TTileMapEngine& operator=(const TTileMapEngine&) = delete;

    void Setup(int32_t mapWidth, int32_t mapHeight, bool withAlpha, int32_t maxTiles, int32_t tileWidth,
               int32_t tileHeight);
    TProject& Project() const { return project_; }
    TTileLibrary& Library() { return library_; }
    const TTileLibrary& Library() const { return library_; }
    int32_t TileWidth() const { return tileWidth_; }
    int32_t TileHeight() const { return tileHeight_; }
    int32_t MapWidth() const { return mapWidth_; }
    int32_t MapHeight() const { return mapHeight_; }

    // ---- maps
    int MapCount() const { return int(maps_.size()); }
    // Keeps frameCount + 1 maps; false (count unchanged) without memory.
    bool SetMapCount(int frameCount);
    // Null when the frame has no map.
    TTileMap* Map(int frame) const;
    bool SetMapSize(int32_t width, int32_t height);
    // Map size from the cell rectangle, every map rebuilt from the pixels (after a crop).
    bool ResizeMaps(const TRectangle& cellRect);
    // A copy of map index inserted after it (a copy of the last map when index is beyond).
    bool InsertMap(int index);
    void DeleteMap(int index);

    // ---- pixels <-> maps
    bool BuildMap(int frame);
    void UpdateMapArea(int frame, const TRectangle& rect);
    // See the edit contract in tile_edit.h. changedTiles receives a copy (with listIndex) of every tile
    // as it was before this call changed it. Returns the pixel area the caller must repaint (empty marker
    // when the frame has no map).
    TRectangle SyncArea(const TRectangle& rect, int frame, std::vector<std::unique_ptr<TTile>>& changedTiles,
                        int mode, bool duplicate);
    void RedrawArea(const TRectangle& rect, int frame);
    void RedrawAll();
    void RebuildAll();
    // Every cell of every map of the group names a tile of this library that matches its block.
    bool CheckIntegrity();
    // Cells naming tiles beyond the library become tile 0 in every map; returns how many.
    int64_t RepairCells();

    // ---- geometry
    // The rectangle clipped to the image and widened to whole tiles (empty marker when nothing is left).
    TRectangle AlignToGrid(const TRectangle& rect) const;
    TRectangle CellRect(const TRectangle& rect) const;
    TRectangle PixelRect(const TRectangle& rect) const;

    // ---- renumbering (this project and the open connected ones)
    bool InsertTile(int32_t index, std::unique_ptr<TTile> tile);
    void DeleteTile(int32_t index);
    void MoveTile(int32_t from, int32_t to);
    bool TileInUse(int32_t tile, bool includeConnected) const;

    bool AllowMirrorX() const { return library_.AllowMirrorX(); }
    bool AllowMirrorY() const { return library_.AllowMirrorY(); }
    void SetAllowMirrorX(bool on) { library_.SetAllowMirrorX(on); }
    void SetAllowMirrorY(bool on) { library_.SetAllowMirrorY(on); }

    // ---- connected projects
    TConnectedMapProjectSettings& Connected() { return connected_; }
    const TConnectedMapProjectSettings& Connected() const { return connected_; }
    // The open connected projects (tile maps with an engine), in entry order.
    std::vector<TProject*> ConnectedProjects() const;
    bool ResolveConnected();
    void PropagateTileToConnected(int32_t index, const TTile& tile);

    // The colour and alpha frames of frame n (alpha null without an alpha layer); null when missing.
    TFrame* ColourFrame(int n) const;
    TFrame* AlphaFrame(int n) const;

    // Set when a connected project changed tiles this one uses; RedrawAll clears it.
    bool redrawNeeded = false;
    // While off, edits change only pixels.
    bool syncMode = true;
    // Export setting kept for the project file: tiles per line, -1 = no limit.
    int32_t exportTilesPerLine = -1;

private:
    void ApplyIndexMap(const TTileIndexMap& map);
    bool Covered(const TRectangle& rect, TRectangle& cells) const;

    TProject& project_;
    TTileLibrary library_;
    std::vector<std::unique_ptr<TTileMap>> maps_;
    int32_t tileWidth_ = 8;
    int32_t tileHeight_ = 8;
    int32_t mapWidth_ = 16;
    int32_t mapHeight_ = 16;
    TConnectedMapProjectSettings connected_;
};

// ---- process-wide state
int TileEditMode();
void SetTileEditMode(int mode);
bool TileDuplicateMode();
void SetTileDuplicateMode(bool on);
// The work tile map sized to the project's maps (cleared when its size changes); null for projects
// without an engine or without memory.
TTileMap* EnsureWorkTileMap(TProject& project);

// What the engine tells the window above it; unset callbacks are skipped.
struct TTileEngineEvents {
    // The tile palette should refresh (tiles added or modified).
    std::function<void()> tilesChanged;
    // The tile count or map information shown in the main window changed.
    std::function<void()> tileInfoChanged;
};
TTileEngineEvents& TileEngineEvents();

// The engine of a tile-map project; null for others.
TTileMapEngine* EngineOf(const TProject* project);
// Gives the project a new engine (replacing any) for its size, alpha state and frame count, and makes
// it a tile-map project. False (project unchanged) when the tile size does not divide the image size,
// is outside 4..64, or memory runs out. Maps are empty: callers build them (RebuildAll).
bool CreateTileMapEngine(TProject& project, int32_t tileWidth, int32_t tileHeight, int32_t maxTiles);

} // namespace quillet
