/*
 * Owns a tile-map project's per-frame tile maps and its tile library, and keeps them consistent
 * with the frames' pixels. CreateTileMapEngine validates the tile size, sets up the library and
 * one map per frame plus map 0, and attaches the engine to the project. BuildMap and UpdateMapArea
 * derive cells from pixels, RedrawArea draws pixels from cells, and CheckIntegrity verifies the
 * two agree. Renumbering tiles builds an old-to-new index table that ApplyIndexMap applies to this
 * project's maps and to every connected project, which also receives a copy of the library. The
 * edit mode, duplicate mode, event callbacks and work tile map are shared by the whole process.
 */
#include "tiles/tile_engine.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "model/work_buffers.h"

#include <algorithm>
#include <new>

namespace quillet {

// ---------------------------------------------------------------------------------------------
// Connected-project settings

bool TConnectedMapProjectSettings::Add(const std::string& fileName, int32_t projectId) {
    // The list has a fixed capacity; a full list refuses the entry and returns false.
    if (count_ >= kMaxEntries) return false;
    entries_[size_t(count_++)] = {fileName, projectId};
    return true;
}

// Later entries shift down one place and the freed last slot is reset to an empty entry.
void TConnectedMapProjectSettings::Delete(int index) {
    if (index < 0 || index >= count_) return;
    std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    entries_[size_t(--count_)] = {};
}

// Returns how many entries did not fit: a list with two more than kMaxEntries returns 2.
int TConnectedMapProjectSettings::Assign(const std::vector<TConnectedMapProjectEntry>& list) {
    count_ = 0;
    for (const auto& entry : list)
        if (!Add(entry.fileName, entry.projectId)) break;
    return int(list.size()) - count_;
}

// Compares only the file names, in order; project ids are not part of equality.
bool operator==(const TConnectedMapProjectSettings& a, const TConnectedMapProjectSettings& b) {
    if (a.count_ != b.count_) return false;
    for (int i = 0; i < a.count_; ++i)
        if (a.entries_[size_t(i)].fileName != b.entries_[size_t(i)].fileName) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Process-wide state

namespace {
// Process-wide modes, shared by every project and read by SyncArea and CommitTileMapEdit.
int gTileEditMode = kTileModeModify;
bool gDuplicateMode = false;

void Progress(int percent) { services().progress->SetPercent(percent); }
} // namespace

int TileEditMode() { return gTileEditMode; }
void SetTileEditMode(int mode) { gTileEditMode = mode; }
bool TileDuplicateMode() { return gDuplicateMode; }
void SetTileDuplicateMode(bool on) { gDuplicateMode = on; }

// A function-local static, created on first use and shared by all engines.
TTileEngineEvents& TileEngineEvents() {
    static TTileEngineEvents events;
    return events;
}

// One work tile map serves all projects: it is created once and resized to the given engine's map
// size on every call, so its cells are only meaningful right after this call. Returns null for
// non-tile-map projects or when allocation or resizing fails.
TTileMap* EnsureWorkTileMap(TProject& project) {
    TTileMapEngine* engine = EngineOf(&project);
    if (!engine) return nullptr;
    TWorkBuffers& buffers = WorkBuffers();
    if (!buffers.tileMap) {
        TTileMap* map = new (std::nothrow) TTileMap;
        if (!map) return nullptr;
        buffers.tileMap = Attach(map);
    }
    if (!buffers.tileMap->SetSize(engine->MapWidth(), engine->MapHeight())) return nullptr;
    return buffers.tileMap.get();
}

TTileMapEngine* EngineOf(const TProject* project) {
    return project && project->IsTileMap() ? project->TileMapEngine() : nullptr;
}

bool CreateTileMapEngine(TProject& project, int32_t tileWidth, int32_t tileHeight, int32_t maxTiles) {
    // Tiles must be 4 to 64 pixels on a side and divide the picture exactly: 320 by 200 with 16 by
    // 8 tiles gives a 20 by 25 map.
    if (tileWidth < 4 || tileWidth > 64 || tileHeight < 4 || tileHeight > 64) return false;
    if (project.Width() % tileWidth != 0 || project.Height() % tileHeight != 0) return false;
    auto engine = std::unique_ptr<TTileMapEngine>(new (std::nothrow) TTileMapEngine(project));
    if (!engine) return false;
    engine->Setup(project.Width() / tileWidth, project.Height() / tileHeight, project.AlphaEnabled(), maxTiles,
                  tileWidth, tileHeight);
    // On failure the unique_ptr frees the engine and the project is left unchanged; the project
    // type is switched only after the engine is attached.
    if (!engine->SetMapCount(project.FrameCount())) return false;
    project.SetTileMapEngine(Attach(engine.release()));
    project.projectType = kProjectTileMap;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Engine

TTileMapEngine::TTileMapEngine(TProject& project) : project_(project) {}

TTileMapEngine::~TTileMapEngine() = default;

void TTileMapEngine::Setup(int32_t mapWidth, int32_t mapHeight, bool withAlpha, int32_t maxTiles, int32_t tileWidth,
                           int32_t tileHeight) {
    // Sizes are clamped so that tile sizes stay at least 1 for the divisions elsewhere; the
    // library is reset, dropping all its tiles.
    mapWidth_ = std::max(0, mapWidth);
    mapHeight_ = std::max(0, mapHeight);
    tileWidth_ = std::max(1, tileWidth);
    tileHeight_ = std::max(1, tileHeight);
    library_.Reset(tileWidth_, tileHeight_, withAlpha, maxTiles);
}

TFrame* TTileMapEngine::ColourFrame(int n) const {
    TAnimation* animation = project_.Animation(kLayerColour);
    return animation ? animation->Frame(n) : nullptr;
}

TFrame* TTileMapEngine::AlphaFrame(int n) const {
    // An alpha frame is returned only when both the project and the library have alpha, so tile
    // operations never mix alpha states.
    if (!project_.AlphaEnabled() || !library_.HasAlpha()) return nullptr;
    TAnimation* animation = project_.Animation(kLayerAlpha);
    return animation ? animation->Frame(n) : nullptr;
}

// Keeps frameCount + 1 maps: map 0 plus one per frame. New maps take the current map size; on a
// failure the maps added so far remain.
bool TTileMapEngine::SetMapCount(int frameCount) {
    const size_t wanted = size_t(std::max(0, frameCount)) + 1;
    if (maps_.size() > wanted) maps_.resize(wanted);
    while (maps_.size() < wanted) {
        auto map = std::unique_ptr<TTileMap>(new (std::nothrow) TTileMap);
        if (!map || !map->SetSize(mapWidth_, mapHeight_)) return false;
        maps_.push_back(std::move(map));
    }
    return true;
}

TTileMap* TTileMapEngine::Map(int frame) const {
    return frame >= 0 && frame < MapCount() ? maps_[size_t(frame)].get() : nullptr;
}

bool TTileMapEngine::SetMapSize(int32_t width, int32_t height) {
    mapWidth_ = std::max(0, width);
    mapHeight_ = std::max(0, height);
    bool ok = true;
    // SetSize is called first so every map is resized even after an earlier failure; the result is
    // false if any failed.
    for (auto& map : maps_)
        ok = map->SetSize(mapWidth_, mapHeight_) && ok;
    return ok;
}

// Cells are derived again from the pixels of every frame and of map 0, since old cell positions no
// longer apply after a resize.
bool TTileMapEngine::ResizeMaps(const TRectangle& cellRect) {
    if (!SetMapSize(cellRect.width, cellRect.height)) return false;
    RebuildAll();
    BuildMap(0);
    return true;
}

bool TTileMapEngine::InsertMap(int index) {
    // With no maps at all only map 0 is created. Otherwise the map at the clamped index is copied
    // and inserted right after it: index 3 copies map 3 into position 4.
    if (maps_.empty()) return SetMapCount(0);
    const int source = std::clamp(index, 0, MapCount() - 1);
    auto map = std::unique_ptr<TTileMap>(new (std::nothrow) TTileMap);
    if (!map || !map->Assign(*maps_[size_t(source)])) return false;
    maps_.insert(maps_.begin() + source + 1, std::move(map));
    return true;
}

void TTileMapEngine::DeleteMap(int index) {
    if (index < 0 || index >= MapCount()) return;
    maps_.erase(maps_.begin() + index);
}

// Clips to the picture and widens outward to whole tiles. With 16-pixel tiles, left 20 width 10
// top 5 height 30 gives left 16, right (30+15)/16*16 = 32, top 0, bottom 48: width 16, height 48.
TRectangle TTileMapEngine::AlignToGrid(const TRectangle& rect) const {
    const TRectangle image = MakeRect(0, 0, mapWidth_ * tileWidth_, mapHeight_ * tileHeight_);
    const TRectangle r = Intersect(rect, image);
    if (!HasArea(r)) return kEmptyRectangle;
    const int32_t left = r.left - r.left % tileWidth_, top = r.top - r.top % tileHeight_;
    const int32_t right = (r.left + r.width + tileWidth_ - 1) / tileWidth_ * tileWidth_;
    const int32_t bottom = (r.top + r.height + tileHeight_ - 1) / tileHeight_ * tileHeight_;
    return {top, left, right - left, bottom - top};
}

bool TTileMapEngine::Covered(const TRectangle& rect, TRectangle& cells) const {
    const TRectangle aligned = AlignToGrid(rect);
    if (!HasArea(aligned)) return false;
    cells = CellRect(aligned);
    return true;
}

TRectangle TTileMapEngine::CellRect(const TRectangle& rect) const {
    // Rounds towards minus infinity so negative pixel positions land in the right cell: -5 with 16
    // gives -1, not 0. Widths and heights round up to whole cells.
    auto floorDiv = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return {floorDiv(rect.top, tileHeight_), floorDiv(rect.left, tileWidth_),
            (std::max(0, rect.width) + tileWidth_ - 1) / tileWidth_,
            (std::max(0, rect.height) + tileHeight_ - 1) / tileHeight_};
}

TRectangle TTileMapEngine::PixelRect(const TRectangle& rect) const {
    return {rect.top * tileHeight_, rect.left * tileWidth_, rect.width * tileWidth_, rect.height * tileHeight_};
}

// Loops only over cells inside both the map and the engine size. Blocks found in the library in
// any orientation reuse that tile; others become new tiles, and a failed append leaves the cell on
// tile 0.
bool TTileMapEngine::BuildMap(int frame) {
    TTileMap* map = Map(frame);
    TFrame* colour = ColourFrame(frame);
    if (!map || !colour) return false;
    TFrame* alpha = AlphaFrame(frame);
    auto scratch = library_.NewTile();
    const int32_t width = std::min(map->Width(), mapWidth_), height = std::min(map->Height(), mapHeight_);
    bool first = true;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            scratch->LoadFromFrames(colour, alpha, x * tileWidth_, y * tileHeight_);
            // first is true only for the first lookup of this walk.
            const TTileMatch match = library_.FindTileHashed(*scratch, first, false);
            first = false;
            if (match.Found()) {
                map->SetCell(x, y, match.index, match.mirrorX, match.mirrorY);
                continue;
            }
            // The scratch tile carries its hashes over, and the append files it in the index at once.
            auto tile = library_.NewTile();
            tile->CopyFrom(*scratch);
            map->SetCell(x, y, library_.Append(std::move(tile)) ? library_.Count() - 1 : 0, false, false);
        }
        Progress(int(int64_t(y) * 100 / std::max(1, height)));
    }
    Progress(0);
    return true;
}

// Unlike BuildMap this never adds tiles: a block not in the library sets its cell to tile 0 and
// the frame's pixels are left as they are.
void TTileMapEngine::UpdateMapArea(int frame, const TRectangle& rect) {
    TTileMap* map = Map(frame);
    TFrame* colour = ColourFrame(frame);
    TRectangle cells;
    if (!map || !colour || !Covered(rect, cells)) return;
    TFrame* alpha = AlphaFrame(frame);
    auto scratch = library_.NewTile();
    bool first = true;
    for (int32_t y = cells.top; y < cells.top + cells.height; ++y) {
        for (int32_t x = cells.left; x < cells.left + cells.width; ++x) {
            scratch->LoadFromFrames(colour, alpha, x * tileWidth_, y * tileHeight_);
            TTileMatch match = library_.FindTileHashed(*scratch, first, false);
            first = false;
            if (!match.Found()) match = {0, false, false};
            map->SetCell(x, y, match.index, match.mirrorX, match.mirrorY);
        }
        Progress(int(int64_t(y - cells.top) * 100 / cells.height));
    }
    Progress(0);
}

void TTileMapEngine::RedrawArea(const TRectangle& rect, int frame) {
    TTileMap* map = Map(frame);
    TFrame* colour = ColourFrame(frame);
    TRectangle cells;
    if (!map || !colour || !Covered(rect, cells)) return;
    TFrame* alpha = AlphaFrame(frame);
    const TTile* empty = library_.Get(0);
    for (int32_t y = cells.top; y < cells.top + cells.height; ++y) {
        for (int32_t x = cells.left; x < cells.left + cells.width; ++x) {
            const TTileCell cell = map->Cell(x, y);
            // A cell whose index lies beyond the library is drawn as tile 0, so every covered
            // block gets defined pixels.
            if (const TTile* tile = library_.Get(cell.tile))
                tile->DrawToFrames(colour, alpha, cell.mirrorX, cell.mirrorY, x * tileWidth_, y * tileHeight_);
            else
                empty->DrawToFrames(colour, alpha, false, false, x * tileWidth_, y * tileHeight_);
        }
        // Progress is measured against the whole map height, not the covered rows.
        Progress(int(int64_t(y + 1) * 100 / std::max(1, mapHeight_)));
    }
    Progress(0);
}

// Redraws every frame's map, skipping map 0; clears redrawNeeded, which PropagateTileToConnected
// sets when a connected library changed.
void TTileMapEngine::RedrawAll() {
    const TRectangle whole = MakeRect(0, 0, mapWidth_ * tileWidth_, mapHeight_ * tileHeight_);
    for (int n = 1; n < MapCount() && n <= project_.FrameCount(); ++n)
        RedrawArea(whole, n);
    redrawNeeded = false;
}

void TTileMapEngine::RebuildAll() {
    for (int n = 1; n < MapCount() && n <= project_.FrameCount(); ++n)
        BuildMap(n);
}

// Checks this project and each connected one against this engine's library and tile size, since
// connected projects share tile numbers. Returns false at the first cell whose index is out of
// range or whose tile does not match its block.
bool TTileMapEngine::CheckIntegrity() {
    std::vector<TProject*> projects = ConnectedProjects();
    projects.push_back(&project_);
    for (TProject* project : projects) {
        const TTileMapEngine* engine = EngineOf(project);
        if (!engine) continue;
        for (int n = 1; n < engine->MapCount() && n <= project->FrameCount(); ++n) {
            const TTileMap& map = *engine->maps_[size_t(n)];
            TFrame* colour = engine->ColourFrame(n);
            TFrame* alpha = engine->AlphaFrame(n);
            if (!colour) continue;
            for (int32_t y = 0; y < map.Height(); ++y) {
                for (int32_t x = 0; x < map.Width(); ++x) {
                    const TTileCell cell = map.Cell(x, y);
                    const TTile* tile = library_.Get(cell.tile);
                    if (!tile || !tile->MatchesArea(colour, alpha, cell.mirrorX, cell.mirrorY, x * tileWidth_,
                                                    y * tileHeight_)) {
                        Progress(0);
                        return false;
                    }
                }
                Progress(int(int64_t(y) * 100 / std::max(1, map.Height())));
            }
        }
    }
    Progress(0);
    return true;
}

// Each map, map 0 included, fixes cells against the current library size; the counts are summed.
int64_t TTileMapEngine::RepairCells() {
    int64_t repaired = 0;
    for (auto& map : maps_)
        repaired += map->RepairCells(library_.Count());
    return repaired;
}

// ---------------------------------------------------------------------------------------------
// Renumbering

void TTileMapEngine::ApplyIndexMap(const TTileIndexMap& map) {
    // Map 0 is not remapped. Each connected project first receives a copy of this library, then
    // its maps are remapped with the same table, so callers must change the library before calling
    // this.
    for (int n = 1; n < MapCount(); ++n)
        maps_[size_t(n)]->Remap(map);
    for (TProject* other : ConnectedProjects()) {
        TTileMapEngine* engine = EngineOf(other);
        engine->library_.Assign(library_);
        for (int n = 1; n < engine->MapCount(); ++n)
            engine->maps_[size_t(n)]->Remap(map);
    }
}

namespace {
// The table has at least one entry so that index 0 always maps to itself.
TTileIndexMap Identity(int32_t size) {
    TTileIndexMap map(size_t(std::max(1, size)));
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = int32_t(i);
    return map;
}
} // namespace

// Old indices from the insert position up to count-2 move up one: with 5 tiles after inserting at
// 2, old 2 becomes 3 and old 3 becomes 4.
bool TTileMapEngine::InsertTile(int32_t index, std::unique_ptr<TTile> tile) {
    if (!library_.Insert(index, std::move(tile))) return false;
    index = std::clamp(index, 1, library_.Count() - 1);
    const int32_t count = library_.Count();
    TTileIndexMap map = Identity(count);
    for (int32_t i = index; i <= count - 2; ++i)
        map[size_t(i)] = i + 1;
    ApplyIndexMap(map);
    return true;
}

void TTileMapEngine::DeleteTile(int32_t index) {
    // Tile 0 cannot be deleted. The table covers the old count: each old index after the deleted
    // one moves down one, and the deleted index itself maps to itself.
    if (index <= 0 || index >= library_.Count()) return;
    library_.Delete(index);
    const int32_t count = library_.Count();
    TTileIndexMap map = Identity(count + 1);
    for (int32_t i = index + 1; i <= count; ++i)
        map[size_t(i)] = i - 1;
    ApplyIndexMap(map);
}

void TTileMapEngine::MoveTile(int32_t from, int32_t to) {
    const int32_t count = library_.Count();
    // Tile 0 is fixed and both positions must be valid. Moving 2 to 5 maps 2 to 5 and 3, 4, 5 to
    // 2, 3, 4; moving 5 to 2 maps 5 to 2 and 2, 3, 4 to 3, 4, 5.
    if (from <= 0 || to <= 0 || from >= count || to >= count || from == to) return;
    library_.Move(from, to);
    TTileIndexMap map = Identity(count);
    map[size_t(from)] = to;
    if (to < from)
        for (int32_t i = to; i <= from - 1; ++i)
            map[size_t(i)] = i + 1;
    else
        for (int32_t i = from + 1; i <= to; ++i)
            map[size_t(i)] = i - 1;
    ApplyIndexMap(map);
}

bool TTileMapEngine::TileInUse(int32_t tile, bool includeConnected) const {
    // Map 0 is not searched; connected projects are searched only when asked.
    for (int n = 1; n < MapCount(); ++n)
        if (maps_[size_t(n)]->Uses(tile)) return true;
    if (includeConnected)
        for (TProject* other : ConnectedProjects()) {
            const TTileMapEngine* engine = EngineOf(other);
            for (int n = 1; n < engine->MapCount(); ++n)
                if (engine->maps_[size_t(n)]->Uses(tile)) return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Connected projects

std::vector<TProject*> TTileMapEngine::ConnectedProjects() const {
    // Resolves entries by project id through the manager, skipping zero ids, this project itself,
    // projects without a tile-map engine and repeats.
    std::vector<TProject*> projects;
    TProjectManager* manager = project_.Manager();
    if (!manager) return projects;
    for (int i = 0; i < connected_.Count(); ++i) {
        const int32_t id = connected_.Entry(i).projectId;
        TProject* other = id != 0 ? manager->FindById(id) : nullptr;
        if (other && other != &project_ && EngineOf(other) &&
            std::find(projects.begin(), projects.end(), other) == projects.end())
            projects.push_back(other);
    }
    return projects;
}

// Entries whose id no longer finds a project are looked up again by file name, and their id is set
// to the found project's id or to 0. True only when every entry resolves; an empty list gives
// true, and without a manager any entry fails.
bool TTileMapEngine::ResolveConnected() {
    TProjectManager* manager = project_.Manager();
    bool all = true;
    for (int i = 0; i < connected_.Count(); ++i) {
        TConnectedMapProjectEntry& entry = connected_.Entry(i);
        if (entry.projectId != 0 && manager && manager->FindById(entry.projectId)) continue;
        TProject* other = manager ? manager->FindByFileName(entry.fileName) : nullptr;
        entry.projectId = other ? other->Id() : 0;
        if (!other) all = false;
    }
    return all;
}

// Only connected libraries that already hold the index get the pixels; their frames are not
// redrawn here but flagged for RedrawAll.
void TTileMapEngine::PropagateTileToConnected(int32_t index, const TTile& tile) {
    for (TProject* other : ConnectedProjects()) {
        TTileMapEngine* engine = EngineOf(other);
        if (TTile* target = engine->library_.Get(index)) {
            target->CopyFrom(tile);
            engine->redrawNeeded = true;
        }
    }
}

} // namespace quillet
