/*
 * Brings a tile map and its tile library in line with edited pixels, then records the edit as one
 * undo step. SyncArea walks every tile cell of the edited area: unchanged blocks are skipped,
 * place mode only re-points cells at library tiles (reverting unknown blocks), and modify mode
 * rewrites the tile a cell shows or adds a new one. Afterwards every map showing a modified tile
 * is redrawn from the library. CommitTileMapEdit snapshots the cells into the work map before
 * SyncArea and compares afterwards, so the undo record kind follows from what changed.
 */
#include "tiles/tile_edit.h"

#include "base/services.h"
#include "base/texts.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "tiles/tile_engine.h"
#include "tiles/tile_operations.h"

#include <algorithm>
#include <map>

namespace quillet {

TRectangle TTileMapEngine::SyncArea(const TRectangle& rect, int frame,
                                    std::vector<std::unique_ptr<TTile>>& changedTiles, int mode, bool duplicate) {
    TTileMap* map = Map(frame);
    TFrame* colour = ColourFrame(frame);
    TRectangle cells;
    if (!map || !colour || !Covered(rect, cells)) return kEmptyRectangle;
    TFrame* alpha = AlphaFrame(frame);
    // kTileModeProcess defers to the process-wide edit mode set through SetTileEditMode.
    if (mode == kTileModeProcess) mode = TileEditMode();
    const bool place = mode == kTileModePlace;
    const bool resolved = ResolveConnected();

    // Before-copies are kept by tile index; a table over the library marks the tiles modified so far.
    std::vector<TTile*> modified;
    // Indexed by tile number; kept the same length as the library by the push_back after each
    // appended tile, so it can be indexed with any cell's tile.
    std::vector<uint8_t> isModified(size_t(library_.Count()), 0);
    // Maps a source tile index to the index of its copy made in this call.
    std::map<int32_t, int32_t> duplicates;
    bool warned = false, errorShown = false, grew = false;
    const TTile& empty = *library_.Get(0);

    for (int32_t y = cells.top; y < cells.top + cells.height; ++y) {
        for (int32_t x = cells.left; x < cells.left + cells.width; ++x) {
            const int32_t px = x * tileWidth_, py = y * tileHeight_;
            TTileCell cell = map->Cell(x, y);
            TTile* present = library_.Get(cell.tile);
            if (!present) {
                // A cell beyond the library stands for tile 0.
                cell = {};
                present = library_.Get(0);
                map->SetCell(x, y, 0, false, false);
            }
            // Only blocks whose pixels no longer equal the cell's tile in its orientation are
            // handled.
            if (present->MatchesArea(colour, alpha, cell.mirrorX, cell.mirrorY, px, py)) continue;
            // Redraws the cell's tile over the block, so the pixel edit is undone and the cell
            // stays valid.
            auto revert = [&] { present->DrawToFrames(colour, alpha, cell.mirrorX, cell.mirrorY, px, py); };

            if (place) {
                // Place mode never changes tile pixels: the block must already exist in the
                // library in some orientation, otherwise it is reverted with one hint per call.
                const TTileMatch match = library_.FindInFrames(colour, alpha, px, py);
                if (!match.Found()) {
                    if (!warned)
                        services().messages->Hint(
                            "unknownTilePlacementReverted",
                            Text("STRING_CONST.tileMapping.warning.unknownTilePlacementReverted"), false);
                    warned = true;
                    revert();
                } else if (duplicate && match.index != 0) {
                    auto found = duplicates.find(match.index);
                    if (found == duplicates.end()) {
                        auto copy = library_.NewTile();
                        copy->CopyFrom(*library_.Get(match.index));
                        if (!library_.Append(std::move(copy))) {
                            revert();
                            continue;
                        }
                        grew = true;
                        found = duplicates.emplace(match.index, library_.Count() - 1).first;
                    }
                    map->SetCell(x, y, found->second, match.mirrorX, match.mirrorY);
                } else {
                    map->SetCell(x, y, match.index, match.mirrorX, match.mirrorY);
                }
                continue;
            }

            // A cell showing a non-zero tile changes that tile itself, which also changes every
            // other cell using it; this needs the connected projects loaded, so otherwise the
            // block is reverted and one error shown.
            if (cell.tile != 0) {
                if (!resolved) {
                    if (!errorShown)
                        services().messages->Show(
                            MessageKind::Error,
                            Text("STRING_CONST.tileMapping.error.connectedProjectsNotLoadedWhenModifyingTiles"));
                    errorShown = true;
                    revert();
                    continue;
                }
                // A tile already stored in this call keeps the first block; this one is redrawn below.
                if (isModified[cell.tile]) continue;
                // The before-copy is taken before UpdateFromFrames changes the tile; listIndex is
                // set after CopyFrom, which does not copy it, and is kept only when the update
                // really changed pixels.
                auto before = library_.NewTile();
                before->CopyFrom(*present);
                before->listIndex = cell.tile;
                if (present->UpdateFromFrames(colour, alpha, cell.mirrorX, cell.mirrorY, px, py)) {
                    changedTiles.push_back(std::move(before));
                    modified.push_back(present);
                    isModified[cell.tile] = 1;
                    // Connected projects share tile numbers, so the same index in their libraries
                    // receives the new pixels.
                    PropagateTileToConnected(cell.tile, *present);
                }
                continue;
            }

            // A cell on tile 0 first looks for an existing tile; only an unknown block becomes a
            // new library tile.
            const TTileMatch match = library_.FindInFrames(colour, alpha, px, py);
            if (match.Found()) {
                map->SetCell(x, y, match.index, match.mirrorX, match.mirrorY);
                continue;
            }
            auto tile = library_.NewTile();
            tile->LoadFromFrames(colour, alpha, px, py);
            // An invisible block (alpha all 0) stays tile 0; its pixels follow tile 0 so the cell holds.
            if (tile->IsEmpty() || !library_.Append(std::move(tile))) {
                empty.DrawToFrames(colour, alpha, false, false, px, py);
                continue;
            }
            // The new tile was not modified in this call, so the map walk below leaves its cells
            // alone.
            isModified.push_back(0);
            map->SetCell(x, y, library_.Count() - 1, false, false);
            grew = true;
        }
        // Percent of rows done, from 0 for the first row.
        services().progress->SetPercent(int(int64_t(y - cells.top) * 100 / cells.height));
    }
    if ((grew || !modified.empty()) && TileEngineEvents().tilesChanged) TileEngineEvents().tilesChanged();

    // Every map is walked once for all modified tiles together.
    TGreedyRectangle result(PixelRect(cells));
    if (!modified.empty()) {
        // Maps 1 up to the frame count are walked; every cell showing a modified tile is redrawn,
        // which includes blocks of the edited frame skipped at the isModified check. Only cells of
        // the edited frame widen the returned area.
        for (int n = 1; n < MapCount() && n <= project_.FrameCount(); ++n) {
            TTileMap& other = *maps_[size_t(n)];
            TFrame* otherColour = ColourFrame(n);
            TFrame* otherAlpha = AlphaFrame(n);
            if (!otherColour) continue;
            for (int32_t y = 0; y < other.Height(); ++y)
                for (int32_t x = 0; x < other.Width(); ++x) {
                    const TTileCell cell = other.Cell(x, y);
                    if (cell.tile >= isModified.size() || !isModified[cell.tile]) continue;
                    library_.Get(cell.tile)->DrawToFrames(otherColour, otherAlpha, cell.mirrorX, cell.mirrorY,
                                                          x * tileWidth_, y * tileHeight_);
                    if (n == frame) result.Include(MakeRect(x * tileWidth_, y * tileHeight_, tileWidth_, tileHeight_));
                }
            services().progress->SetPercent(n * 100 / std::max(1, project_.FrameCount()));
        }
    }
    services().progress->SetPercent(0);
    return result.Rect();
}

// Snapshot before, sync, diff after: the order matters because the diff needs the cells as they
// were before SyncArea changed them.
void CommitTileMapEdit(TProject& project, int frame, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int mode,
                       bool duplicate) {
    TTileMapEngine* engine = EngineOf(&project);
    if (!engine) return;
    TUndo* undo = project.Undo();
    // Without sync mode the maps are left untouched and the edit is recorded as a plain bitmap
    // step.
    if (!engine->syncMode) {
        if (!undo) return;
        const bool alpha = project.AlphaEnabled();
        if (project.HasWorkingCopy())
            undo->RecordBitmapFrom(frame, RectFromCorners(x1, y1, x2, y2), true, alpha,
                                   project.WorkingCopy(kLayerColour),
                                   alpha ? project.WorkingCopy(kLayerAlpha) : nullptr);
        else
            undo->RecordBitmap(frame, x1, y1, x2, y2, true, alpha);
        return;
    }
    if (mode == kTileModeProcess) mode = TileEditMode();
    // Taken before SyncArea so that tiles appended in this call are exactly the indices
    // countBefore..countNow-1.
    const int32_t countBefore = engine->Library().Count();
    const TRectangle edited = engine->AlignToGrid(RectFromCorners(x1, y1, x2, y2));
    TTileMap* frameMap = engine->Map(frame);
    TTileMap* work = EnsureWorkTileMap(project);
    if (!HasArea(edited) || !frameMap || !work) return;
    // Cells change only inside the edited blocks; their state before is taken here.
    const TRectangle cells = engine->CellRect(edited);
    // The work map receives the frame map's cells before the edit; only cells inside the edited
    // blocks are copied, as only those can change.
    frameMap->CopyCells(*work, cells);

    std::vector<std::unique_ptr<TTile>> changedTiles;
    const TRectangle result =
        engine->SyncArea(RectFromCorners(x1, y1, x2, y2), frame, changedTiles, mode, duplicate);
    // The corners are inclusive: a result with left 16 and width 32 gives x1 16 and x2 47. An
    // empty result leaves the caller's corners as they were.
    if (result.width != 0 && result.height != 0 && !IsEmptyRect(result)) {
        x1 = result.left;
        y1 = result.top;
        x2 = result.left + result.width - 1;
        y2 = result.top + result.height - 1;
    }
    // Compares the before cells with the cells now, giving the cell rectangle that actually
    // changed.
    const TRectangle diff = work->DiffRect(*frameMap, cells);
    const bool mapChanged = diff.width > 0 && diff.height > 0;
    const int32_t countNow = engine->Library().Count();
    const TRectangle pixels = engine->PixelRect(diff);
    // Modify mode picks the smallest record: map only when no tile changed and none was added, map
    // plus library when cells changed along with tiles, library only when just tile pixels
    // changed.
    if (mode != kTileModePlace) {
        if (mapChanged && changedTiles.empty() && countNow == countBefore)
            RecordTileMap(project, frame, pixels);
        else if (mapChanged)
            RecordTileEngine(project, frame, pixels, countBefore, countNow, changedTiles);
        else if (!changedTiles.empty())
            RecordTileLibrary(project, countBefore, countNow, changedTiles, false);
    } else if (mapChanged) {
        // Place mode never modifies tiles; the library grows only through duplicate copies, which
        // need the combined record.
        if (countNow == countBefore) RecordTileMap(project, frame, pixels);
        else RecordTileEngine(project, frame, pixels, countBefore, countNow, changedTiles);
    }
    if (TileEngineEvents().tileInfoChanged) TileEngineEvents().tileInfoChanged();
}

// Corners are inclusive, so the whole frame ends at Width-1, Height-1.
void CommitWholeFrame(TProject& project, int mode) {
    int32_t x1 = 0, y1 = 0, x2 = project.Width() - 1, y2 = project.Height() - 1;
    CommitTileMapEdit(project, project.CurrentFrame(), x1, y1, x2, y2, mode, false);
}

} // namespace quillet
