/*
 * Records tile-map and tile-library edits as undo steps, each spilling its data to its own
 * compressed file. Map records and Changed library records write the state before the edit from
 * position 0. Their first Undo calls SaveRedoState to append the state then current at
 * afterPosition_, and Redo reads from there, so Redo does nothing until an Undo has run. Map data
 * is raw cell rows; library data is a run of tile records giving index, tag and pixels. An engine
 * record pairs one of each, undoing the library before the map and redrawing once.
 */
#include "tiles/tile_operations.h"

#include "base/services.h"
#include "history/undo.h"
#include "model/project.h"
#include "model/work_buffers.h"
#include "storage/streams.h"
#include "tiles/tile_engine.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// Shows the stream's last error and returns false, so callers can write return Fail(stream).
template <class Stream> bool Fail(const Stream& stream) {
    std::string text;
    stream.GetLastError(text);
    ShowError(text);
    return false;
}

TRectangle ClipCells(const TTileMapEngine& engine, const TRectangle& cells) {
    return Intersect(cells, MakeRect(0, 0, engine.MapWidth(), engine.MapHeight()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Map record

TTileMapOperation::TTileMapOperation(TOperationHistory* history, TProject& project, int frame,
                                     const TRectangle& pixelRect)
    : TProcessedOperation(history), project_(project), frame_(frame) {
    if (const TTileMapEngine* engine = EngineOf(&project)) {
        const TRectangle aligned = engine->AlignToGrid(pixelRect);
        if (HasArea(aligned)) cells_ = ClipCells(*engine, engine->CellRect(aligned));
    }
    // Named from the operation's sequence number; the destructor deletes the file.
    fileName_ = SpillFileName(*history->Project(), SequenceNumber());
}

TTileMapOperation::~TTileMapOperation() { DeleteSpillFile(fileName_); }

namespace {
bool WriteCells(TFileWriter& writer, const TTileMap& map, const TRectangle& cells) {
    for (int32_t y = cells.top; y < cells.top + cells.height; ++y)
        if (!writer.Write(map.RowBytes(y) + size_t(cells.left) * TTileMap::kCellBytes,
                          int64_t(cells.width) * TTileMap::kCellBytes))
            return false;
    // Rows are written top to bottom, each cells.width cells wide, which is the layout Put reads
    // back.
    return writer.Flush();
}
} // namespace

bool TTileMapOperation::Record() {
    const TTileMap* work = WorkBuffers().tileMap.get();
    const TTileMapEngine* engine = EngineOf(&project_);
    // With nothing to record, hasContent_ stays false and the call still succeeds, so Undo and
    // Redo of this record do nothing. The work map must match the engine's map size, or the rows
    // would not line up.
    if (!work || !engine || !HasArea(cells_) || work->Width() != engine->MapWidth() ||
        work->Height() != engine->MapHeight())
        return true;
    // The before state comes from the work buffer's map and is written from position 0 of a newly
    // created file.
    TCompressedFileWriter writer(kBlockSize);
    if (!writer.Open(fileName_, true) || !WriteCells(writer, *work, cells_)) return Fail(writer);
    // The state after the edit is appended here later by SaveRedoState.
    afterPosition_ = writer.GetPosition();
    if (!writer.Close()) return Fail(writer);
    hasContent_ = true;
    return true;
}

bool TTileMapOperation::SaveRedoState() {
    // The after state is saved once, on the first Undo, while the map still shows it.
    if (!hasContent_ || afterSaved_) return true;
    TTileMapEngine* engine = EngineOf(&project_);
    const TTileMap* map = engine ? engine->Map(frame_) : nullptr;
    if (!map || map->Width() < cells_.left + cells_.width || map->Height() < cells_.top + cells_.height)
        return false;
    TCompressedFileWriter writer(kBlockSize);
    // Opened without create so the before rows stay, then positioned at afterPosition_.
    if (!writer.Open(fileName_, false) || !writer.Seek(afterPosition_) || !WriteCells(writer, *map, cells_) ||
        !writer.Close())
        return Fail(writer);
    afterSaved_ = true;
    return true;
}

bool TTileMapOperation::Put(int64_t position) {
    TTileMapEngine* engine = EngineOf(&project_);
    TTileMap* map = engine ? engine->Map(frame_) : nullptr;
    // A map now too small is skipped with success, unlike in SaveRedoState.
    if (!map || map->Width() < cells_.left + cells_.width || map->Height() < cells_.top + cells_.height)
        return true;
    const size_t rowBytes = size_t(cells_.width) * TTileMap::kCellBytes;
    std::vector<uint8_t> row(rowBytes);
    TCompressedFileReader reader(kBlockSize);
    if (!reader.Open(fileName_) || !reader.Seek(position)) return Fail(reader);
    for (int32_t y = cells_.top; y < cells_.top + cells_.height; ++y) {
        // Each row is read in full before it is copied, so a read failure leaves that row and
        // later rows as they were.
        if (!reader.Read(row.data(), int64_t(rowBytes))) return Fail(reader);
        std::memcpy(map->RowBytes(y) + size_t(cells_.left) * TTileMap::kCellBytes, row.data(), rowBytes);
    }
    // Skipped inside an engine record, which redraws everything itself.
    if (redraw_) engine->RedrawArea(engine->PixelRect(cells_), frame_);
    return true;
}

bool TTileMapOperation::Undo() {
    if (!hasContent_) return true;
    // Saving first is needed, because Put(0) overwrites the cells the redo state must capture.
    if (!SaveRedoState()) return false;
    return Put(0);
}

bool TTileMapOperation::Redo() {
    if (!hasContent_ || !afterSaved_) return true;
    return Put(afterPosition_);
}

void TTileMapOperation::ReportEffect(TUndoEffect& effect) const {
    if (const TTileMapEngine* engine = EngineOf(&project_); engine && HasArea(cells_))
        effect.IncludeFrameArea(frame_, engine->PixelRect(cells_));
    effect.tilesChanged = true;
}

// ---------------------------------------------------------------------------------------------
// Library record

TTileLibraryOperation::TTileLibraryOperation(TOperationHistory* history, TProject& project, Kind kind)
    : TProcessedOperation(history), project_(project), kind_(kind) {
    fileName_ = SpillFileName(*history->Project(), SequenceNumber());
}

TTileLibraryOperation::~TTileLibraryOperation() { DeleteSpillFile(fileName_); }

bool TTileLibraryOperation::WriteTiles(bool create, const std::vector<const TTile*>& tiles) {
    TCompressedFileWriter writer(kBlockSize);
    // With create, a new file is started for the before records; otherwise the after records are
    // appended at afterPosition_.
    if (!writer.Open(fileName_, create) || (!create && !writer.Seek(afterPosition_))) return Fail(writer);
    for (const TTile* tile : tiles) {
        const int32_t index = tile->listIndex;
        const uint16_t tag = tile->tag;
        // Record layout: 4-byte list index, 2-byte tag, colour bytes, then alpha bytes only for a
        // tile with alpha. ReadTiles expects the same order.
        if (!writer.Write(&index, 4) || !writer.Write(&tag, 2) ||
            !writer.Write(tile->Colour().data(), int64_t(tile->Colour().size())) ||
            (tile->HasAlpha() && !writer.Write(tile->Alpha().data(), int64_t(tile->Alpha().size()))))
            return Fail(writer);
    }
    if (!writer.Flush()) return Fail(writer);
    // Only the before pass sets afterPosition_, at the end of its records.
    if (create) afterPosition_ = writer.GetPosition();
    return writer.Close() || Fail(writer);
}

bool TTileLibraryOperation::ReadTiles(int64_t position, int count) {
    TTileMapEngine* engine = EngineOf(&project_);
    if (!engine) return true;
    TTileLibrary& library = engine->Library();
    TCompressedFileReader reader(kBlockSize);
    if (!reader.Open(fileName_) || !reader.Seek(position)) return Fail(reader);
    auto scratch = library.NewTile();
    // Buffers are sized from a fresh tile of the library's current format. Without alpha the alpha
    // buffer stays empty, and then no alpha bytes are read.
    std::vector<uint8_t> colour(scratch->Colour().size()), alpha(scratch->Alpha().size());
    for (int i = 0; i < count; ++i) {
        int32_t index = 0;
        uint16_t tag = 0;
        if (!reader.Read(&index, 4) || !reader.Read(&tag, 2) ||
            !reader.Read(colour.data(), int64_t(colour.size())) ||
            (!alpha.empty() && !reader.Read(alpha.data(), int64_t(alpha.size()))))
            return Fail(reader);
        // Tile 0 is never restored. The record is still consumed, keeping the stream aligned.
        if (index <= 0) continue;
        TTile* tile = library.Get(index);
        if (!tile) {
            // A missing tile is recreated only when its index is the next to append, so ascending
            // records refill a shortened list. With 6 tiles, records for 6, 7 and 8 each append in
            // turn, but a record for 9 with 6 tiles is dropped.
            if (index != library.Count() || !library.Append(library.NewTile())) continue;
            tile = library.Get(index);
        }
        tile->SetPixels(colour.data(), alpha.empty() ? nullptr : alpha.data());
        tile->tag = tag;
        engine->PropagateTileToConnected(index, *tile);
    }
    return true;
}

bool TTileLibraryOperation::RecordChanged(const std::vector<const TTile*>& before, int32_t countBefore,
                                          int32_t countAfter) {
    countBefore_ = countBefore;
    countAfter_ = countAfter;
    // listIndex must already be set on each tile; it decides where ReadTiles puts the record back.
    for (const TTile* tile : before)
        indices_.push_back(tile->listIndex);
    if (!WriteTiles(true, before)) return false;
    // An edit that changed no tile and no count has no content, so it undoes as nothing.
    hasContent_ = !before.empty() || countBefore != countAfter;
    return true;
}

bool TTileLibraryOperation::RecordMove(int32_t from, int32_t to) {
    first_ = from;
    second_ = to;
    hasContent_ = from != to;
    return true;
}

bool TTileLibraryOperation::RecordDelete(int32_t index, const TTile& before) {
    first_ = index;
    // Copied with listIndex set to index, so the record restores into the reinserted slot.
    auto copy = std::make_unique<TTile>(before.Width(), before.Height(), nullptr, before.HasAlpha());
    copy->CopyFrom(before);
    copy->listIndex = index;
    if (!WriteTiles(true, {copy.get()})) return false;
    hasContent_ = true;
    return true;
}

bool TTileLibraryOperation::RecordInsert(int32_t index) {
    // No data is written: undo deletes the tile at index, and redo inserts an empty one.
    first_ = index;
    hasContent_ = true;
    return true;
}

bool TTileLibraryOperation::SaveRedoState() {
    if (kind_ != Changed || afterSaved_ || !hasContent_) return true;
    TTileMapEngine* engine = EngineOf(&project_);
    if (!engine) return false;
    TTileLibrary& library = engine->Library();
    std::vector<const TTile*> after;
    // After records cover the indices of the before records plus every tile beyond countBefore_.
    // For example, indices 3 and 5 with countBefore_ 10 and 12 tiles now give 3, 5, 10, 11.
    std::vector<int32_t> order = indices_;
    for (int32_t i = countBefore_; i < library.Count(); ++i)
        order.push_back(i);
    for (int32_t index : order)
        if (TTile* tile = library.Get(index)) {
            tile->listIndex = index;
            after.push_back(tile);
        }
    if (!WriteTiles(false, after)) return false;
    afterRecords_ = int(after.size());
    afterSaved_ = true;
    return true;
}

bool TTileLibraryOperation::Undo() {
    TTileMapEngine* engine = EngineOf(&project_);
    if (!hasContent_ || !engine) return true;
    switch (kind_) {
    case Changed:
        // The redo state is saved first, then the before tiles are read back, then the tiles
        // appended by the edit are cut off.
        if (!SaveRedoState() || !ReadTiles(0, int(indices_.size()))) return false;
        engine->Library().CutTo(countBefore_);
        break;
    // Moved and Inserted return at once, without the redraw below.
    case Moved: engine->MoveTile(second_, first_); return true;
    case Deleted: {
        // An empty tile is inserted at the old index first, so ReadTiles finds it and fills in the
        // deleted pixels and tag.
        if (!engine->InsertTile(first_, engine->Library().NewTile())) return false;
        if (!ReadTiles(0, 1)) return false;
        break;
    }
    case Inserted: engine->DeleteTile(first_); return true;
    }
    if (redraw_) engine->RedrawAll();
    return true;
}

bool TTileLibraryOperation::Redo() {
    TTileMapEngine* engine = EngineOf(&project_);
    if (!hasContent_ || !engine) return true;
    switch (kind_) {
    case Changed:
        // There is nothing to redo until an Undo has saved the after records.
        if (!afterSaved_) return true;
        if (!ReadTiles(afterPosition_, afterRecords_)) return false;
        // CutTo then trims the list back to the count the edit left.
        engine->Library().CutTo(countAfter_);
        break;
    case Moved: engine->MoveTile(first_, second_); return true;
    case Deleted: engine->DeleteTile(first_); return true;
    case Inserted: return engine->InsertTile(first_, engine->Library().NewTile());
    }
    if (redraw_) engine->RedrawAll();
    return true;
}

void TTileLibraryOperation::ReportEffect(TUndoEffect& effect) const { TProcessedOperation::ReportEffect(effect); }

// ---------------------------------------------------------------------------------------------
// Engine record

TTileEngineOperation::TTileEngineOperation(TOperationHistory* history, std::unique_ptr<TTileMapOperation> map,
                                           std::unique_ptr<TTileLibraryOperation> library)
    : TProcessedOperation(history), project_(map->Project()), map_(std::move(map)),
      library_(std::move(library)) {
    // The child records do not redraw; Undo and Redo here redraw the whole engine once.
    map_->SetRedraw(false);
    library_->SetRedraw(false);
    hasContent_ = map_->HasContent() || library_->HasContent();
}

bool TTileEngineOperation::SaveRedoState() { return library_->SaveRedoState() && map_->SaveRedoState(); }

bool TTileEngineOperation::Undo() {
    // The library goes before the map, and the map is not undone when the library fails. The
    // redraw happens regardless of ok.
    const bool ok = library_->Undo() && map_->Undo();
    if (TTileMapEngine* engine = EngineOf(&project_)) engine->RedrawAll();
    return ok;
}

bool TTileEngineOperation::Redo() {
    const bool ok = library_->Redo() && map_->Redo();
    if (TTileMapEngine* engine = EngineOf(&project_)) engine->RedrawAll();
    return ok;
}

void TTileEngineOperation::ReportEffect(TUndoEffect& effect) const { TProcessedOperation::ReportEffect(effect); }

// ---------------------------------------------------------------------------------------------
// Recording

namespace {

std::vector<const TTile*> Pointers(const std::vector<std::unique_ptr<TTile>>& tiles) {
    std::vector<const TTile*> list;
    for (const auto& tile : tiles)
        list.push_back(tile.get());
    return list;
}

void Add(TUndo& undo, std::unique_ptr<TProcessedOperation> operation) { undo.RecordOperation(std::move(operation)); }

} // namespace

bool RecordTileMap(TProject& project, int frame, const TRectangle& pixelRect) {
    TUndo* undo = project.Undo();
    // Without an undo there is nothing to record, and the edit still succeeds.
    if (!undo) return true;
    auto operation = std::make_unique<TTileMapOperation>(&undo->History(), project, frame, pixelRect);
    // On failure the operation is discarded, and its destructor removes the spill file.
    if (!operation->Record()) return false;
    Add(*undo, std::move(operation));
    return true;
}

bool RecordTileLibrary(TProject& project, int32_t countBefore, int32_t countAfter,
                       const std::vector<std::unique_ptr<TTile>>& tiles, bool whole) {
    TUndo* undo = project.Undo();
    TTileMapEngine* engine = EngineOf(&project);
    if (!undo || !engine) return true;
    auto operation = std::make_unique<TTileLibraryOperation>(&undo->History(), project, TTileLibraryOperation::Changed);
    bool ok;
    if (whole) {
        std::vector<const TTile*> all;
        for (TTile* tile : engine->Library().IndexedList())
            if (tile->listIndex > 0) all.push_back(tile);
        ok = operation->RecordChanged(all, countBefore, countAfter);
    } else {
        ok = operation->RecordChanged(Pointers(tiles), countBefore, countAfter);
    }
    if (!ok) return false;
    Add(*undo, std::move(operation));
    return true;
}

bool RecordTileEngine(TProject& project, int frame, const TRectangle& pixelRect, int32_t countBefore,
                      int32_t countAfter, const std::vector<std::unique_ptr<TTile>>& tiles) {
    TUndo* undo = project.Undo();
    if (!undo || !EngineOf(&project)) return true;
    auto map = std::make_unique<TTileMapOperation>(&undo->History(), project, frame, pixelRect);
    auto library = std::make_unique<TTileLibraryOperation>(&undo->History(), project, TTileLibraryOperation::Changed);
    // The map is recorded before the library; if either fails, nothing is added.
    if (!map->Record() || !library->RecordChanged(Pointers(tiles), countBefore, countAfter)) return false;
    Add(*undo, std::make_unique<TTileEngineOperation>(&undo->History(), std::move(map), std::move(library)));
    return true;
}

namespace {
template <class Fill> bool RecordKind(TProject& project, TTileLibraryOperation::Kind kind, Fill fill) {
    TUndo* undo = project.Undo();
    if (!undo || !EngineOf(&project)) return true;
    auto operation = std::make_unique<TTileLibraryOperation>(&undo->History(), project, kind);
    // If fill returns false, the operation is dropped without being added.
    if (!fill(*operation)) return false;
    Add(*undo, std::move(operation));
    return true;
}
} // namespace

bool RecordTileMove(TProject& project, int32_t from, int32_t to) {
    return RecordKind(project, TTileLibraryOperation::Moved, [&](auto& op) { return op.RecordMove(from, to); });
}

bool RecordTileDelete(TProject& project, int32_t index, const TTile& before) {
    return RecordKind(project, TTileLibraryOperation::Deleted,
                      [&](auto& op) { return op.RecordDelete(index, before); });
}

bool RecordTileInsert(TProject& project, int32_t index) {
    return RecordKind(project, TTileLibraryOperation::Inserted, [&](auto& op) { return op.RecordInsert(index); });
}

} // namespace quillet
