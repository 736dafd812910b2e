// The undo records of tile-map projects: cells of one frame's map, tiles of the library, and both made
// together by one edit. They follow the history's pattern: the state before is written to the
// operation's spill file when recorded, the state after is appended lazily by SaveRedoState.
//
// Spill layouts (block-compressed, 655360-byte blocks):
// - map record: the cells of the recorded cell rectangle, row by row, 4 bytes each (before), then the
//   same after.
// - library record: tile records of index (int32), tag (uint16), colour picture and, with alpha, the
//   alpha picture, each row by row; before: the given tiles; after: the listed tiles and those beyond
//   the count before.
//
// Undo and redo leave pixels consistent with maps and library: a map record redraws its area of its
// frame, a library record redraws every frame of its project; a restored tile is passed on to the open
// connected projects. Every record acts on the project it was recorded on; a project that is no longer
// a tile map makes them do nothing.
#pragma once

#include "history/operation.h"
#include "tiles/tile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TProject;
class TTileMapEngine;

class TTileMapOperation final : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 655360;

    // pixelRect: the pixel rectangle whose cells are recorded (widened and clipped to the map).
    TTileMapOperation(TOperationHistory* history, TProject& project, int frame, const TRectangle& pixelRect);
    ~TTileMapOperation() override;
    // Before-state from the work tile map. False on a spill failure (already shown).
    bool Record();

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

    int Frame() const { return frame_; }
    TProject& Project() const { return project_; }
    const TRectangle& Cells() const { return cells_; }
    // Inside a combined engine record, the owner redraws once.
    void SetRedraw(bool on) { redraw_ = on; }

private:
    bool Put(int64_t position);

    TProject& project_;
    int frame_;
    TRectangle cells_ = kEmptyRectangle;
    std::string fileName_;
    int64_t afterPosition_ = 0;
    bool afterSaved_ = false;
    bool redraw_ = true;
};

class TTileLibraryOperation final : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 655360;
    enum Kind : uint8_t { Changed = 0, Moved = 1, Deleted = 2, Inserted = 3 };

    TTileLibraryOperation(TOperationHistory* history, TProject& project, Kind kind);
    ~TTileLibraryOperation() override;
    // Changed: the tiles as they were before (each with listIndex) and the counts.
    bool RecordChanged(const std::vector<const TTile*>& before, int32_t countBefore, int32_t countAfter);
    // Moved: tile from -> to was done. Deleted: the tile as it was before the deletion at index.
    // Inserted: an empty tile was inserted at index.
    bool RecordMove(int32_t from, int32_t to);
    bool RecordDelete(int32_t index, const TTile& before);
    bool RecordInsert(int32_t index);

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;
    void SetRedraw(bool on) { redraw_ = on; }

private:
    bool WriteTiles(bool create, const std::vector<const TTile*>& tiles);
    bool ReadTiles(int64_t position, int count);

    TProject& project_;
    Kind kind_;
    std::vector<int32_t> indices_;
    int32_t countBefore_ = 0;
    int32_t countAfter_ = 0;
    int32_t first_ = 0;
    int32_t second_ = 0;
    int afterRecords_ = 0;
    std::string fileName_;
    int64_t afterPosition_ = 0;
    bool afterSaved_ = false;
    bool redraw_ = true;
};

class TTileEngineOperation final : public TProcessedOperation {
public:
    TTileEngineOperation(TOperationHistory* history, std::unique_ptr<TTileMapOperation> map,
                         std::unique_ptr<TTileLibraryOperation> library);

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    TProject& project_;
    std::unique_ptr<TTileMapOperation> map_;
    std::unique_ptr<TTileLibraryOperation> library_;
};

// The recording calls of the undo facade for tiles; each adds one record to the project's history.
// True without a history; false on a spill failure (already shown), with nothing added.
bool RecordTileMap(TProject& project, int frame, const TRectangle& pixelRect);
// whole: every tile of the library is recorded (before-copies are taken here; tiles is ignored).
bool RecordTileLibrary(TProject& project, int32_t countBefore, int32_t countAfter,
                       const std::vector<std::unique_ptr<TTile>>& tiles, bool whole);
bool RecordTileEngine(TProject& project, int frame, const TRectangle& pixelRect, int32_t countBefore,
                      int32_t countAfter, const std::vector<std::unique_ptr<TTile>>& tiles);
bool RecordTileMove(TProject& project, int32_t from, int32_t to);
bool RecordTileDelete(TProject& project, int32_t index, const TTile& before);
bool RecordTileInsert(TProject& project, int32_t index);

} // namespace quillet
