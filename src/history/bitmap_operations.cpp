#include "history/bitmap_operations.h"

#include "history/spill.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "storage/streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {

using spill::LayerFrame;

// ---------------------------------------------------------------------------------------------
// TBitmapOperation

TBitmapOperation::TBitmapOperation(TOperationHistory* history, int frame, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()), frame_(frame),
      fileName_(SpillFileName(*project_, sequence_)) {}

TBitmapOperation::~TBitmapOperation() {
    history_->Forget(this);
    if (fileUsed_) DeleteSpillFile(fileName_);
}

namespace {

int64_t RectBytes(const TRectangle& rect) {
    return int64_t(rect.width) * rect.height;
}

// The before-state's rows out to `to`, each row then overwritten by the frame's: one pass while the
// row is in the cache instead of two over the whole rectangle.
uint8_t* MoveRectOut(TFrame& before, const TFrame& frame, const TRectangle& rect, uint8_t* to) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y, to += rect.width) {
        // Rows a whole stride apart each start a new memory stream: the next ones are asked for early.
        if (y + 2 < rect.top + rect.height)
            for (int32_t x = 0; x < rect.width; x += 64) {
                __builtin_prefetch(before.Row(y + 2) + rect.left + x);
                __builtin_prefetch(frame.Row(y + 2) + rect.left + x);
            }
        uint8_t* row = before.Row(y) + rect.left;
        std::memcpy(to, row, size_t(rect.width));
        std::memcpy(row, frame.Row(y) + rect.left, size_t(rect.width));
    }
    return to;
}

void CopyFrameRect(const TFrame& from, TFrame& to, const TRectangle& rect) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        std::memcpy(to.Row(y) + rect.left, from.Row(y) + rect.left, size_t(rect.width));
}

uint8_t* CopyRectOut(const TFrame& frame, const TRectangle& rect, uint8_t* to) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y, to += rect.width)
        std::memcpy(to, frame.Row(y) + rect.left, size_t(rect.width));
    return to;
}

const uint8_t* CopyRectIn(TFrame* frame, const TRectangle& rect, const uint8_t* from) {
    if (frame && spill::Fits(*frame, rect))
        for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
            std::memcpy(frame->Row(y) + rect.left, from + int64_t(y - rect.top) * rect.width,
                        size_t(rect.width));
    return from + RectBytes(rect);
}

} // namespace

bool TBitmapOperation::Record(const TRectangle& rect, bool colour, bool alpha, const TFrame* beforeColour,
                              const TFrame* beforeAlpha) {
    // A fresh operation has no file yet; asking the system to delete it would cost a stroke's
    // release more than the rest of its bookkeeping.
    if (fileUsed_) DeleteSpillFile(fileName_);
    history_->Forget(this);
    if (inMemory_) history_->GiveBack(std::exchange(before_, {}));
    after_ = {};
    inMemory_ = false;
    hasContent_ = colourRecorded_ = alphaRecorded_ = afterSaved_ = false;
    colourRect_ = alphaRect_ = kEmptyRectangle;

    auto before = [&](int layer) -> const TFrame* {
        const TFrame* given = layer == kColourLayer ? beforeColour : beforeAlpha;
        return given ? given : project_->WorkFrame(layer);
    };
    auto changedArea = [&](int layer, TRectangle& changed) {
        TFrame* frame = LayerFrame(*project_, layer, frame_);
        const TFrame* work = before(layer);
        if (!frame || !work) return false;
        const TRectangle clipped = spill::ClipToFrame(*frame, rect);
        if (!HasArea(clipped)) return false;
        changed = frame->DiffRect(*work, clipped);
        return changed.width >= 1 && changed.height >= 1;
    };
    if (colour) colourRecorded_ = changedArea(kColourLayer, colourRect_);
    if (alpha && project_->AlphaEnabled()) alphaRecorded_ = changedArea(kAlphaLayer, alphaRect_);
    if (!colourRecorded_) colourRect_ = kEmptyRectangle;
    if (!alphaRecorded_) alphaRect_ = kEmptyRectangle;
    hasContent_ = colourRecorded_ || alphaRecorded_;
    if (!hasContent_) return true;

    const int64_t largest = std::max(colourRecorded_ ? int64_t(colourRect_.width) * colourRect_.height : 0,
                                     alphaRecorded_ ? int64_t(alphaRect_.width) * alphaRect_.height : 0);
    blockSize_ = int32_t(std::clamp<int64_t>(largest, 65536, kBlockSize));
    if (deferRequested_) {
        const int64_t total =
            (colourRecorded_ ? RectBytes(colourRect_) : 0) + (alphaRecorded_ ? RectBytes(alphaRect_) : 0);
        before_ = history_->TakeBlock(size_t(total));
        if (before_.data) {
            uint8_t* to = before_.data.get();
            auto out = [&](int layer, const TRectangle& rect, uint8_t* at) {
                TFrame* update = layer == kColourLayer ? updateColour_ : updateAlpha_;
                if (update && update == before(layer))
                    return MoveRectOut(*update, *LayerFrame(*project_, layer, frame_), rect, at);
                return CopyRectOut(*before(layer), rect, at);
            };
            if (colourRecorded_) to = out(kColourLayer, colourRect_, to);
            if (alphaRecorded_) out(kAlphaLayer, alphaRect_, to);
            inMemory_ = true;
            history_->Defer(this, size_t(total));
            return true;
        }
    }
    TCompressedFileWriter writer(blockSize_);
    fileUsed_ = true;
    if (!writer.Open(fileName_, true)) return spill::Fail(writer);
    if (colourRecorded_ && !spill::WriteRect(writer, *before(kColourLayer), colourRect_)) return false;
    if (alphaRecorded_ && !spill::WriteRect(writer, *before(kAlphaLayer), alphaRect_)) return false;
    afterPosition_ = writer.GetPosition();
    if (!writer.Close()) return spill::Fail(writer);
    if (colourRecorded_ && updateColour_ && updateColour_ == before(kColourLayer))
        CopyFrameRect(*LayerFrame(*project_, kColourLayer, frame_), *updateColour_, colourRect_);
    if (alphaRecorded_ && updateAlpha_ && updateAlpha_ == before(kAlphaLayer))
        CopyFrameRect(*LayerFrame(*project_, kAlphaLayer, frame_), *updateAlpha_, alphaRect_);
    return true;
}

TRectangle TBitmapOperation::Area() const {
    TGreedyRectangle area;
    if (colourRecorded_) area.Include(colourRect_);
    if (alphaRecorded_) area.Include(alphaRect_);
    return area.Rect();
}

void TBitmapOperation::Settle() {
    if (!inMemory_) return;
    history_->Forget(this);
    // Written in the layout Record and SaveRedoState use, so the file form reads back the same. A
    // write that fails leaves the state in memory, where undo and redo still find it.
    const int64_t beforeSize =
        (colourRecorded_ ? RectBytes(colourRect_) : 0) + (alphaRecorded_ ? RectBytes(alphaRect_) : 0);
    auto write = [&](TCompressedFileWriter& writer, const uint8_t* bytes) {
        const int64_t colourSize = colourRecorded_ ? RectBytes(colourRect_) : 0;
        if (colourSize && (!writer.Write(bytes, colourSize) || !writer.Flush())) return false;
        if (beforeSize > colourSize &&
            (!writer.Write(bytes + colourSize, beforeSize - colourSize) || !writer.Flush()))
            return false;
        return true;
    };
    TCompressedFileWriter writer(blockSize_);
    fileUsed_ = true;
    bool ok = writer.Open(fileName_, true) && write(writer, before_.data.get());
    const int64_t afterPosition = ok ? writer.GetPosition() : 0;
    if (ok && afterSaved_) ok = write(writer, after_.data.get());
    ok = writer.Close() && ok;
    if (!ok) {
        DeleteSpillFile(fileName_);
        return;
    }
    afterPosition_ = afterPosition;
    inMemory_ = false;
    history_->GiveBack(std::exchange(before_, {}));
    history_->GiveBack(std::exchange(after_, {}));
}

void TBitmapOperation::PutState(const uint8_t* bytes) {
    if (colourRecorded_) bytes = CopyRectIn(LayerFrame(*project_, kColourLayer, frame_), colourRect_, bytes);
    if (alphaRecorded_) CopyRectIn(LayerFrame(*project_, kAlphaLayer, frame_), alphaRect_, bytes);
}

bool TBitmapOperation::SaveRedoStateInMemory(TFrame* colour, TFrame* alpha) {
    const int64_t total = (colour ? RectBytes(colourRect_) : 0) + (alpha ? RectBytes(alphaRect_) : 0);
    after_ = history_->TakeBlock(size_t(total));
    if (!after_.data) return false;
    uint8_t* to = after_.data.get();
    if (colour) to = CopyRectOut(*colour, colourRect_, to);
    if (alpha) CopyRectOut(*alpha, alphaRect_, to);
    afterSaved_ = true;
    return true;
}

bool TBitmapOperation::SaveRedoState() {
    if (afterSaved_ || !hasContent_) return true;
    TFrame* colour = colourRecorded_ ? LayerFrame(*project_, kColourLayer, frame_) : nullptr;
    TFrame* alpha = alphaRecorded_ ? LayerFrame(*project_, kAlphaLayer, frame_) : nullptr;
    // The after-state must have the before-state's shape; a frame that is gone or smaller cannot give it.
    if ((colourRecorded_ && (!colour || !spill::Fits(*colour, colourRect_))) ||
        (alphaRecorded_ && (!alpha || !spill::Fits(*alpha, alphaRect_)))) {
        return true; // nothing to restore either: Undo skips the same layers
    }
    if (inMemory_) {
        if (SaveRedoStateInMemory(colour, alpha)) return true;
        // No memory for the after-state: both go to the file.
        Settle();
        if (inMemory_) return spill::FailMemory();
    }
    TCompressedFileWriter writer(blockSize_);
    fileUsed_ = true;
    if (!writer.Open(fileName_, false) || !writer.Seek(afterPosition_)) return spill::Fail(writer);
    if (colour && !spill::WriteRect(writer, *colour, colourRect_)) return false;
    if (alpha && !spill::WriteRect(writer, *alpha, alphaRect_)) return false;
    if (!writer.Close()) return spill::Fail(writer);
    afterSaved_ = true;
    return true;
}

bool TBitmapOperation::ReadState(int64_t position) {
    TCompressedFileReader reader(blockSize_);
    if (!reader.Open(fileName_) || !reader.Seek(position)) return spill::Fail(reader);
    // Everything is read before anything is written back, so a damaged file changes nothing.
    std::vector<uint8_t> colourBytes, alphaBytes;
    if (colourRecorded_ && !spill::ReadRect(reader, colourRect_, colourBytes)) return false;
    if (alphaRecorded_ && !spill::ReadRect(reader, alphaRect_, alphaBytes)) return false;
    if (colourRecorded_)
        spill::PutRect(LayerFrame(*project_, kColourLayer, frame_), colourRect_, colourBytes);
    if (alphaRecorded_) spill::PutRect(LayerFrame(*project_, kAlphaLayer, frame_), alphaRect_, alphaBytes);
    return true;
}

bool TBitmapOperation::Undo() {
    if (!hasContent_) return true;
    if (!SaveRedoState()) return false;
    if (inMemory_) {
        PutState(before_.data.get());
        return true;
    }
    return ReadState(0);
}

bool TBitmapOperation::Redo() {
    if (!hasContent_ || !afterSaved_) return true;
    if (inMemory_) {
        PutState(after_.data.get());
        return true;
    }
    return ReadState(afterPosition_);
}

void TBitmapOperation::ReportEffect(TUndoEffect& effect) const {
    effect.IncludeFrameArea(frame_, Area());
}

// ---------------------------------------------------------------------------------------------
// TMultiBitmapOperation

TMultiBitmapOperation::TMultiBitmapOperation(TOperationHistory* history, bool storeBefore,
                                             bool needsRedoState, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()),
      fileName_(SpillFileName(*project_, sequence_)), storeBefore_(storeBefore),
      needsRedoState_(needsRedoState) {}

TMultiBitmapOperation::~TMultiBitmapOperation() {
    DeleteSpillFile(fileName_);
}

bool TMultiBitmapOperation::OpenForAppend(TFileWriter& writer, bool create) {
    if (create) return writer.Open(fileName_, true) || spill::Fail(writer);
    return (writer.Open(fileName_, false) && writer.Seek(endPosition_)) || spill::Fail(writer);
}

bool TMultiBitmapOperation::Add(int frame, const TRectangle& rect, int layers, bool compare) {
    if (frame == 0 && !project_->EnsureSpareFrames()) return spill::FailMemory();
    TSingleBitmapEntry entry;
    entry.frame = frame;
    auto take = [&](int layer, TRectangle& area) {
        TFrame* target = LayerFrame(*project_, layer, frame);
        if (!target) return false;
        area = spill::ClipToFrame(*target, rect);
        if (compare && HasArea(area)) {
            TFrame* work = project_->WorkFrame(layer);
            area = work ? target->DiffRect(*work, area) : kEmptyRectangle;
        }
        if (!HasArea(area)) area = kEmptyRectangle;
        return HasArea(area);
    };
    if (layers & kColourLayerBit) entry.colour = take(kColourLayer, entry.colourRect);
    if ((layers & kAlphaLayerBit) && project_->AlphaEnabled())
        entry.alpha = take(kAlphaLayer, entry.alphaRect);
    if (!entry.colour && !entry.alpha) return true;

    if (storeBefore_) {
        auto source = [&](int layer) -> const TFrame& {
            return compare ? *project_->WorkFrame(layer) : *LayerFrame(*project_, layer, frame);
        };
        TCompressedFileWriter writer(kBlockSize);
        if (!OpenForAppend(writer, !fileCreated_)) return false;
        fileCreated_ = true;
        if (entry.colour && !spill::WriteRect(writer, source(kColourLayer), entry.colourRect)) return false;
        if (entry.alpha && !spill::WriteRect(writer, source(kAlphaLayer), entry.alphaRect)) return false;
        endPosition_ = writer.GetPosition();
        if (!writer.Close()) return spill::Fail(writer);
    }
    entries_.push_back(entry);
    hasContent_ = true;
    return true;
}

bool TMultiBitmapOperation::SaveRedoState() {
    if (afterSaved_ || !needsRedoState_ || entries_.empty()) return true;
    TCompressedFileWriter writer(kBlockSize);
    if (!OpenForAppend(writer, !fileCreated_)) return false;
    fileCreated_ = true;
    afterPosition_ = endPosition_;
    for (TSingleBitmapEntry& entry : entries_) {
        auto save = [&](bool recorded, int layer, const TRectangle& before, TRectangle& after) {
            after = kEmptyRectangle;
            TFrame* frame = recorded ? LayerFrame(*project_, layer, entry.frame) : nullptr;
            if (!frame) return true;
            after = wholeFrameAfter_ ? spill::WholeFrame(*frame) : spill::ClipToFrame(*frame, before);
            return !HasArea(after) || spill::WriteRect(writer, *frame, after);
        };
        if (!save(entry.colour, kColourLayer, entry.colourRect, entry.colourAfter)) return false;
        if (!save(entry.alpha, kAlphaLayer, entry.alphaRect, entry.alphaAfter)) return false;
    }
    if (!writer.Close()) return spill::Fail(writer);
    afterSaved_ = true;
    return true;
}

bool TMultiBitmapOperation::ReadEntries(int64_t position, bool after) {
    TCompressedFileReader reader(kBlockSize);
    if (!reader.Open(fileName_) || !reader.Seek(position)) return spill::Fail(reader);
    std::vector<uint8_t> colourBytes, alphaBytes;
    for (const TSingleBitmapEntry& entry : entries_) {
        const TRectangle& colourRect = after ? entry.colourAfter : entry.colourRect;
        const TRectangle& alphaRect = after ? entry.alphaAfter : entry.alphaRect;
        const bool colour = entry.colour && HasArea(colourRect);
        const bool alpha = entry.alpha && HasArea(alphaRect);
        // One entry is read whole before it is written back.
        if (colour && !spill::ReadRect(reader, colourRect, colourBytes)) return false;
        if (alpha && !spill::ReadRect(reader, alphaRect, alphaBytes)) return false;
        if (colour) spill::PutRect(LayerFrame(*project_, kColourLayer, entry.frame), colourRect, colourBytes);
        if (alpha) spill::PutRect(LayerFrame(*project_, kAlphaLayer, entry.frame), alphaRect, alphaBytes);
    }
    return true;
}

bool TMultiBitmapOperation::Undo() {
    if (entries_.empty()) return true;
    if (!SaveRedoState()) return false;
    if (!storeBefore_) return true;
    if (ReadEntries(0, false)) return true;
    // A failure part-way leaves early entries restored; put the after-state back where we can.
    if (afterSaved_) ReadEntries(afterPosition_, true);
    return false;
}

bool TMultiBitmapOperation::Redo() {
    if (entries_.empty() || !needsRedoState_) return true;
    if (!afterSaved_) return false;
    if (ReadEntries(afterPosition_, true)) return true;
    if (storeBefore_) ReadEntries(0, false);
    return false;
}

// ---------------------------------------------------------------------------------------------
// TBooleanMapOperation

TBooleanMapOperation::TBooleanMapOperation(TOperationHistory* history, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()),
      fileName_(SpillFileName(*project_, sequence_)) {}

TBooleanMapOperation::~TBooleanMapOperation() {
    DeleteSpillFile(fileName_);
}

static TRectangle ClipToMap(const TBooleanMap& map, const TRectangle& rect) {
    TRectangle clipped = Intersect(rect, MakeRect(0, 0, map.Width(), map.Height()));
    return HasArea(clipped) ? clipped : kEmptyRectangle;
}

bool TBooleanMapOperation::Record(const TRectangle& rect) {
    DeleteSpillFile(fileName_);
    afterSaved_ = noMaskAfter_ = false;
    hasContent_ = true;
    const TBooleanMap* mask = project_->Mask();
    const TBooleanMap* snapshot = project_->MaskSnapshot();
    createdMask_ = !mask || !snapshot;
    rect_ = Intersect(rect, MakeRect(0, 0, project_->Width(), project_->Height()));
    if (!HasArea(rect_)) rect_ = kEmptyRectangle;
    if (createdMask_) {
        afterPosition_ = 0;
        return true;
    }
    rect_ = HasArea(rect_) ? ClipToMap(*snapshot, ClipToMap(*mask, rect_)) : kEmptyRectangle;
    TCompressedFileWriter writer(kBlockSize);
    if (!writer.Open(fileName_, true)) return spill::Fail(writer);
    if (HasArea(rect_) && !spill::WriteMaskRect(writer, *snapshot, rect_)) return false;
    afterPosition_ = writer.GetPosition();
    return writer.Close() || spill::Fail(writer);
}

bool TBooleanMapOperation::SaveRedoState() {
    if (afterSaved_) return true;
    const TBooleanMap* mask = project_->Mask();
    noMaskAfter_ = mask == nullptr;
    if (mask && HasArea(rect_)) {
        if (!HasArea(ClipToMap(*mask, rect_)) || ClipToMap(*mask, rect_) != rect_) {
            noMaskAfter_ = true; // the mask changed size since: nothing of this rect can be kept
        } else {
            TCompressedFileWriter writer(kBlockSize);
            if (!writer.Open(fileName_, createdMask_) || !writer.Seek(afterPosition_))
                return spill::Fail(writer);
            if (!spill::WriteMaskRect(writer, *mask, rect_)) return false;
            if (!writer.Close()) return spill::Fail(writer);
        }
    }
    afterSaved_ = true;
    return true;
}

bool TBooleanMapOperation::ReadInto(int64_t position) {
    std::vector<uint8_t> bytes;
    if (HasArea(rect_)) {
        TCompressedFileReader reader(kBlockSize);
        if (!reader.Open(fileName_) || !reader.Seek(position)) return spill::Fail(reader);
        if (!spill::ReadRect(reader, rect_, bytes)) return false;
    }
    if (!project_->Mask() && !project_->EnableMask(true)) return spill::FailMemory();
    TBooleanMap* mask = project_->Mask();
    if (HasArea(rect_) && ClipToMap(*mask, rect_) == rect_) spill::PutMaskRect(*mask, rect_, bytes);
    return true;
}

bool TBooleanMapOperation::Undo() {
    if (!SaveRedoState()) return false;
    if (createdMask_) {
        if (project_->Mask()) project_->EnableMask(false);
        return true;
    }
    return ReadInto(0);
}

bool TBooleanMapOperation::Redo() {
    if (!afterSaved_) return true;
    if (noMaskAfter_) {
        if (project_->Mask()) project_->EnableMask(false);
        return true;
    }
    return ReadInto(afterPosition_);
}

void TBooleanMapOperation::ReportEffect(TUndoEffect& effect) const {
    effect.area.Include(rect_);
    effect.frame = -1;
    effect.maskChanged = true;
}

// ---------------------------------------------------------------------------------------------
// TBooleanMapInvertOperation

TBooleanMapInvertOperation::TBooleanMapInvertOperation(TOperationHistory* history, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()) {
    hasContent_ = true;
}

bool TBooleanMapInvertOperation::Invert() {
    if (TBooleanMap* mask = project_->Mask()) mask->Invert();
    return true;
}

void TBooleanMapInvertOperation::ReportEffect(TUndoEffect& effect) const {
    effect.frame = -1;
    effect.maskChanged = true;
}

} // namespace quillet
