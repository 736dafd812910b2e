/*
 * Undo records for edits to picture frames and the mask. TBitmapOperation keeps the before-state
 * of one frame's changed colour and alpha rectangles as bytes packed colour rects first, then
 * alpha rects; it holds them either in a memory block the history defers and may later Settle into
 * a compressed spill file, or straight in that file. The after-state is saved on the first Undo,
 * because SaveRedoState runs before the before-state is put back. TMultiBitmapOperation appends
 * per-frame entries to one spill file. TBooleanMapOperation, TBooleanMapInvertOperation and
 * TMaskCreatedOperation record mask changes in the same undo, then redo pattern.
 */
#include "history/bitmap_operations.h"

#include "base/services.h"
#include "base/texts.h"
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

// Forget comes first so the history no longer lists this record as holding deferred memory. The
// spill file is deleted only when some path has set fileUsed_.
TBitmapOperation::~TBitmapOperation() {
    history_->Forget(this);
    if (fileUsed_) DeleteSpillFile(fileName_);
}

namespace {

// One byte per pixel, matching the row copies below, which move rect.width bytes per row. A 10×4
// rectangle takes 40 bytes.
int64_t RectBytes(const TRectangle& rect) {
    return int64_t(rect.width) * rect.height;
}

// The before-state's rows out to `to`, each row then overwritten by the frame's: one pass while the
// row is in the cache instead of two over the whole rectangle. `differs` is set when a row of the
// frame differs from the before-state (rows are compared only until one does).
uint8_t* MoveRectOut(TFrame& before, const TFrame& frame, const TRectangle& rect, uint8_t* to,
                     bool& differs) {
    // `to` moves on one packed row per frame row. The pointer returned lies just past this
    // rectangle, so callers chain rectangles into one contiguous block.
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y, to += rect.width) {
        // Rows a whole stride apart each start a new memory stream: the next ones are asked for early.
        if (y + 2 < rect.top + rect.height)
            for (int32_t x = 0; x < rect.width; x += 64) {
                // Prefetches every 64 bytes of the row two below in both frames. The guard above
                // keeps y + 2 inside the rectangle.
                __builtin_prefetch(before.Row(y + 2) + rect.left + x);
                __builtin_prefetch(frame.Row(y + 2) + rect.left + x);
            }
        uint8_t* row = before.Row(y) + rect.left;
        const uint8_t* after = frame.Row(y) + rect.left;
        // The order matters: the before row is saved, then compared, then overwritten. Copying the
        // frame's row in first would lose the before bytes.
        std::memcpy(to, row, size_t(rect.width));
        if (!differs) differs = std::memcmp(row, after, size_t(rect.width)) != 0;
        std::memcpy(row, after, size_t(rect.width));
    }
    return to;
}

// Brings `to` level with `from` over the rectangle, row by row, in place.
void CopyFrameRect(const TFrame& from, TFrame& to, const TRectangle& rect) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        std::memcpy(to.Row(y) + rect.left, from.Row(y) + rect.left, size_t(rect.width));
}

// Packs the rectangle's rows contiguously, width bytes each, and returns the next free byte.
uint8_t* CopyRectOut(const TFrame& frame, const TRectangle& rect, uint8_t* to) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y, to += rect.width)
        std::memcpy(to, frame.Row(y) + rect.left, size_t(rect.width));
    return to;
}

// A missing frame, or one too small for the rectangle, takes no bytes. The source pointer still
// moves on by the rectangle's size, so later rectangles stay aligned with the packed layout.
const uint8_t* CopyRectIn(TFrame* frame, const TRectangle& rect, const uint8_t* from) {
    if (frame && spill::Fits(*frame, rect))
        for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
            std::memcpy(frame->Row(y) + rect.left, from + int64_t(y - rect.top) * rect.width,
                        size_t(rect.width));
    return from + RectBytes(rect);
}

} // namespace

// Start resets any earlier record. ChangedPieces then shrinks the rectangle to where each layer
// differs from its before frame. Because that comparison is already done, Store(false) does not
// repeat it.
bool TBitmapOperation::Record(const TRectangle& rect, bool colour, bool alpha, const TFrame* beforeColour,
                              const TFrame* beforeAlpha) {
    Start(beforeColour, beforeAlpha);
    if (colour) ChangedPieces(kColourLayer, {rect}, colourRects_);
    if (alpha && project_->AlphaEnabled()) ChangedPieces(kAlphaLayer, {rect}, alphaRects_);
    return Store(false);
}

// The pieces are only clipped here, not compared. Store(true) does the comparison later, on
// whichever path stores them. Layers whose frame or before frame is missing get no pieces.
bool TBitmapOperation::Record(const std::vector<TRectangle>& pieces, bool colour, bool alpha,
                              const TFrame* beforeColour, const TFrame* beforeAlpha) {
    Start(beforeColour, beforeAlpha);
    auto clipped = [&](int layer, std::vector<TRectangle>& rects) {
        const TFrame* frame = LayerFrame(*project_, layer, frame_);
        if (!frame || !BeforeFrame(layer)) return;
        for (const TRectangle& piece : pieces)
            if (const TRectangle r = spill::ClipToFrame(*frame, piece); HasArea(r)) rects.push_back(r);
    };
    if (colour) clipped(kColourLayer, colourRects_);
    if (alpha && project_->AlphaEnabled()) clipped(kAlphaLayer, alphaRects_);
    return Store(true);
}

// Drops everything an earlier Record or Adopt left behind. Any memory block goes back to the
// history, and the rectangle lists are emptied, so the record starts without content.
void TBitmapOperation::Start(const TFrame* beforeColour, const TFrame* beforeAlpha) {
    // A fresh operation has no file yet; asking the system to delete it would cost a stroke's
    // release more than the rest of its bookkeeping.
    if (fileUsed_) DeleteSpillFile(fileName_);
    // Forget comes before the block is given back, while inMemory_ is still true, so the history
    // cannot reach a record whose block has gone.
    history_->Forget(this);
    if (inMemory_) history_->GiveBack(std::exchange(before_, {}));
    after_ = {};
    inMemory_ = false;
    hasContent_ = afterSaved_ = false;
    colourRects_.clear();
    alphaRects_.clear();
    beforeColour_ = beforeColour;
    beforeAlpha_ = beforeAlpha;
}

// The before frame given to Record takes precedence. Without one, the project's work frame for the
// layer stands in.
const TFrame* TBitmapOperation::BeforeFrame(int layer) const {
    const TFrame* given = layer == kColourLayer ? beforeColour_ : beforeAlpha_;
    return given ? given : project_->WorkFrame(layer);
}

// Each piece is clipped to the layer's frame, then narrowed by DiffRect to where frame and before
// frame differ. Pieces with no difference are dropped. `changed` is cleared first, so it must not
// be the same vector as `pieces`.
bool TBitmapOperation::ChangedPieces(int layer, const std::vector<TRectangle>& pieces,
                                     std::vector<TRectangle>& changed) {
    changed.clear();
    TFrame* frame = LayerFrame(*project_, layer, frame_);
    const TFrame* before = BeforeFrame(layer);
    if (!frame || !before) return false;
    for (const TRectangle& piece : pieces) {
        const TRectangle clipped = spill::ClipToFrame(*frame, piece);
        if (!HasArea(clipped)) continue;
        const TRectangle area = frame->DiffRect(*before, clipped);
        if (area.width >= 1 && area.height >= 1) changed.push_back(area);
    }
    return !changed.empty();
}

// Size of the packed state, used alike for the memory block, the file and reads. With a colour
// rect of 10×4 and an alpha rect of 3×3, the total is 40 + 9 = 49.
int64_t TBitmapOperation::StateBytes() const {
    int64_t total = 0;
    for (const TRectangle& r : colourRects_)
        total += RectBytes(r);
    for (const TRectangle& r : alphaRects_)
        total += RectBytes(r);
    return total;
}

// If deferral was asked for and the history hands out a block, the before-state goes to memory.
// Otherwise, including when TakeBlock gives no data, it goes to the spill file. Both paths can end
// with no record when nothing differed.
bool TBitmapOperation::Store(bool unverified) {
    if (colourRects_.empty() && alphaRects_.empty()) return true;
    auto updated = [&](int layer) {
        // An update frame is used only when it is the very frame BeforeFrame returns for that
        // layer. Then moving bytes out of it and refreshing it can happen together.
        TFrame* update = layer == kColourLayer ? updateColour_ : updateAlpha_;
        return update && update == BeforeFrame(layer) ? update : nullptr;
    };
    if (deferRequested_) {
        const int64_t total = StateBytes();
        before_ = history_->TakeBlock(size_t(total));
        if (before_.data) {
            uint8_t* to = before_.data.get();
            // Verified pieces already differ, so the search starts satisfied. Unverified pieces
            // must show a difference before the record is kept.
            bool differs = !unverified;
            auto out = [&](int layer, const std::vector<TRectangle>& rects) {
                if (rects.empty()) return;
                const TFrame& frame = *LayerFrame(*project_, layer, frame_);
                TFrame* update = updated(layer);
                for (const TRectangle& r : rects) {
                    if (update) {
                        to = MoveRectOut(*update, frame, r, to, differs);
                    } else {
                        // Without an update frame the before-state is only copied. Differences are
                        // looked for with DiffRect, and only until one is found.
                        to = CopyRectOut(*BeforeFrame(layer), r, to);
                        if (!differs) differs = frame.DiffRect(*BeforeFrame(layer), r).width > 0;
                    }
                }
            };
            out(kColourLayer, colourRects_);
            out(kAlphaLayer, alphaRects_);
            // Even here the update frames have already been overwritten with the frame's bytes,
            // which are equal wherever nothing differed.
            if (!differs) {
                // The pieces held nothing new: no record (the before-frames equal the frame there).
                history_->GiveBack(std::exchange(before_, {}));
                colourRects_.clear();
                alphaRects_.clear();
                return true;
            }
            hasContent_ = true;
            // Compressor block size: at least 65536 and at most kBlockSize. A 1000-byte state gets
            // 65536.
            blockSize_ = int32_t(std::clamp<int64_t>(total, 65536, kBlockSize));
            inMemory_ = true;
            // The history may later call Settle to move this state into the file.
            history_->Defer(this, size_t(total));
            return true;
        }
    }
    if (unverified) {
        // Written to the file the record keeps only what changed.
        const std::vector<TRectangle> colourPieces = std::exchange(colourRects_, {});
        const std::vector<TRectangle> alphaPieces = std::exchange(alphaRects_, {});
        ChangedPieces(kColourLayer, colourPieces, colourRects_);
        ChangedPieces(kAlphaLayer, alphaPieces, alphaRects_);
        if (colourRects_.empty() && alphaRects_.empty()) return true;
    }
    hasContent_ = true;
    blockSize_ = int32_t(std::clamp<int64_t>(StateBytes(), 65536, kBlockSize));
    TCompressedFileWriter writer(blockSize_);
    // Set before Open so a partly written file is deleted later, even when opening or writing
    // fails.
    fileUsed_ = true;
    if (!writer.Open(fileName_, true)) return spill::Fail(writer);
    for (const TRectangle& r : colourRects_)
        if (!spill::WriteRect(writer, *BeforeFrame(kColourLayer), r)) return false;
    for (const TRectangle& r : alphaRects_)
        if (!spill::WriteRect(writer, *BeforeFrame(kAlphaLayer), r)) return false;
    // The after-state will be appended from here by SaveRedoState.
    afterPosition_ = writer.GetPosition();
    if (!writer.Close()) return spill::Fail(writer);
    // The update frames are brought up to date only after the writes. The before bytes may have
    // been read from those same frames, and refreshing them earlier would have written the
    // after-state into the file.
    for (int layer : {kColourLayer, kAlphaLayer})
        if (TFrame* update = updated(layer))
            for (const TRectangle& r : layer == kColourLayer ? colourRects_ : alphaRects_)
                CopyFrameRect(*LayerFrame(*project_, layer, frame_), *update, r);
    return true;
}

// Takes over a block of packed colour bytes for `pieces` as the before-state. The block goes back
// to the history when a piece leaves the frame, when the pieces have no area, or when they need
// more than the block holds.
bool TBitmapOperation::Adopt(std::vector<TRectangle> pieces, TByteBlock before) {
    Start(nullptr, nullptr);
    const TFrame* frame = LayerFrame(*project_, kColourLayer, frame_);
    int64_t total = 0;
    bool fits = frame != nullptr;
    for (const TRectangle& r : pieces) {
        if (!fits) break;
        fits = spill::Fits(*frame, r);
        total += RectBytes(r);
    }
    if (!fits || total == 0 || size_t(total) > before.capacity) {
        history_->GiveBack(std::move(before));
        return false;
    }
    // Whether anything changed at all: the frame against the state before, until a row differs.
    bool differs = false;
    // Bytes are walked in the same packed order as the pieces, one row of width bytes at a time.
    const uint8_t* bytes = before.data.get();
    for (const TRectangle& r : pieces) {
        for (int32_t y = r.top; y < r.top + r.height && !differs; ++y, bytes += r.width)
            differs = std::memcmp(frame->Row(y) + r.left, bytes, size_t(r.width)) != 0;
        if (differs) break;
    }
    // Nothing changed: success with no content, since Start has cleared hasContent_.
    if (!differs) {
        history_->GiveBack(std::move(before));
        return true;
    }
    colourRects_ = std::move(pieces);
    before_ = std::move(before);
    hasContent_ = true;
    blockSize_ = int32_t(std::clamp<int64_t>(total, 65536, kBlockSize));
    inMemory_ = true;
    // The block was sized for a whole frame and may be resident well beyond the bytes used: it counts
    // whole against the memory records may hold while they wait.
    history_->Defer(this, before_.capacity);
    return true;
}

namespace {

// Combines the rectangles through TGreedyRectangle; an empty list yields whatever an empty
// TGreedyRectangle gives.
TRectangle Bounds(const std::vector<TRectangle>& rects) {
    TGreedyRectangle area;
    for (const TRectangle& r : rects)
        area.Include(r);
    return area.Rect();
}

} // namespace

TRectangle TBitmapOperation::ColourRect() const {
    return Bounds(colourRects_);
}

TRectangle TBitmapOperation::AlphaRect() const {
    return Bounds(alphaRects_);
}

// Covers both layers, for ReportEffect. A layer with no rectangles adds nothing.
TRectangle TBitmapOperation::Area() const {
    TGreedyRectangle area;
    if (!colourRects_.empty()) area.Include(ColourRect());
    if (!alphaRects_.empty()) area.Include(AlphaRect());
    return area.Rect();
}

// Moves the in-memory state into the spill file. The before bytes are written first, and the after
// bytes follow at afterPosition_ when they exist.
void TBitmapOperation::Settle() {
    if (!inMemory_) return;
    history_->Forget(this);
    // Written in the layout Record and SaveRedoState use, so the file form reads back the same. A
    // write that fails leaves the state in memory, where undo and redo still find it.
    const int64_t stateSize = StateBytes();
    auto write = [&](TCompressedFileWriter& writer, const uint8_t* bytes) {
        return writer.Write(bytes, stateSize) && writer.Flush();
    };
    TCompressedFileWriter writer(blockSize_);
    fileUsed_ = true;
    bool ok = writer.Open(fileName_, true) && write(writer, before_.data.get());
    // Taken right after the before bytes, so the after bytes start here, as in the file path of
    // Store.
    const int64_t afterPosition = ok ? writer.GetPosition() : 0;
    if (ok && afterSaved_) ok = write(writer, after_.data.get());
    // Close runs even after a failed write, so the writer is always closed.
    ok = writer.Close() && ok;
    // On failure the partial file is deleted, while the blocks and inMemory_ stay as they were.
    if (!ok) {
        DeleteSpillFile(fileName_);
        return;
    }
    afterPosition_ = afterPosition;
    inMemory_ = false;
    history_->GiveBack(std::exchange(before_, {}));
    history_->GiveBack(std::exchange(after_, {}));
}

// Reads the packed layout in the order Store and Settle write it: colour rects, then alpha rects.
void TBitmapOperation::PutState(const uint8_t* bytes) {
    for (const TRectangle& r : colourRects_)
        bytes = CopyRectIn(LayerFrame(*project_, kColourLayer, frame_), r, bytes);
    for (const TRectangle& r : alphaRects_)
        bytes = CopyRectIn(LayerFrame(*project_, kAlphaLayer, frame_), r, bytes);
}

// Layers passed as null add no bytes and are not copied.
bool TBitmapOperation::SaveRedoStateInMemory(TFrame* colour, TFrame* alpha) {
    int64_t total = 0;
    if (colour)
        for (const TRectangle& r : colourRects_)
            total += RectBytes(r);
    if (alpha)
        for (const TRectangle& r : alphaRects_)
            total += RectBytes(r);
    // A failed TakeBlock returns false, and SaveRedoState then falls back to the file.
    after_ = history_->TakeBlock(size_t(total));
    if (!after_.data) return false;
    uint8_t* to = after_.data.get();
    if (colour)
        for (const TRectangle& r : colourRects_)
            to = CopyRectOut(*colour, r, to);
    if (alpha)
        for (const TRectangle& r : alphaRects_)
            to = CopyRectOut(*alpha, r, to);
    afterSaved_ = true;
    return true;
}

namespace {

// False for a null frame. True for an empty list with a frame present.
bool AllFit(const TFrame* frame, const std::vector<TRectangle>& rects) {
    return frame && std::all_of(rects.begin(), rects.end(),
                                [&](const TRectangle& r) { return spill::Fits(*frame, r); });
}

} // namespace

// Runs once. Records without content have no after-state to keep.
bool TBitmapOperation::SaveRedoState() {
    if (afterSaved_ || !hasContent_) return true;
    TFrame* colour = ColourRecorded() ? LayerFrame(*project_, kColourLayer, frame_) : nullptr;
    TFrame* alpha = AlphaRecorded() ? LayerFrame(*project_, kAlphaLayer, frame_) : nullptr;
    // The after-state must have the before-state's shape; a frame that is gone or smaller cannot give
    // it, and restoring the other layer alone would make a state that never was, with a redo that
    // cannot bring the present back.
    if ((ColourRecorded() && !AllFit(colour, colourRects_)) ||
        (AlphaRecorded() && !AllFit(alpha, alphaRects_))) {
        ShowError(Text("STRING_CONST.history.error.layerGone"));
        return false;
    }
    // Tries memory first. If that fails, Settle writes the before-state to the file and the
    // after-state is appended there below.
    if (inMemory_) {
        if (SaveRedoStateInMemory(colour, alpha)) return true;
        // No memory for the after-state: both go to the file.
        Settle();
        // Settle failed and left the state in memory, so there is nowhere to put the after-state.
        if (inMemory_) return spill::FailMemory();
    }
    TCompressedFileWriter writer(blockSize_);
    fileUsed_ = true;
    // The existing file is opened without creating it and written from afterPosition_, overwriting
    // whatever followed the before-state.
    if (!writer.Open(fileName_, false) || !writer.Seek(afterPosition_)) return spill::Fail(writer);
    if (colour)
        for (const TRectangle& r : colourRects_)
            if (!spill::WriteRect(writer, *colour, r)) return false;
    if (alpha)
        for (const TRectangle& r : alphaRects_)
            if (!spill::WriteRect(writer, *alpha, r)) return false;
    if (!writer.Close()) return spill::Fail(writer);
    afterSaved_ = true;
    return true;
}

// Before-state and after-state cover the same rectangles, so StateBytes is the right size at
// either position.
bool TBitmapOperation::ReadState(int64_t position) {
    TCompressedFileReader reader(blockSize_);
    if (!reader.Open(fileName_) || !reader.Seek(position)) return spill::Fail(reader);
    // Everything is read before anything is written back, so a damaged file changes nothing.
    const int64_t size = StateBytes();
    if (!MayAllocate(uint64_t(size))) return spill::FailMemory();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!reader.Read(bytes.data(), size)) return spill::Fail(reader);
    PutState(bytes.data());
    return true;
}

// The after-state is saved first, while the frames still show it. PutState and ReadState then
// overwrite those frames with the before-state.
bool TBitmapOperation::Undo() {
    if (!hasContent_) return true;
    if (!SaveRedoState()) return false;
    if (inMemory_) {
        PutState(before_.data.get());
        return true;
    }
    return ReadState(0);
}

// Without a saved after-state, there is nothing to put back and success is reported.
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

// Deleted on every destruction, whether or not Add or SaveRedoState ever created the file.
TMultiBitmapOperation::~TMultiBitmapOperation() {
    DeleteSpillFile(fileName_);
}

// With `create`, the file is started afresh. Otherwise writing resumes at endPosition_, after the
// last entry. A failure returns the result of spill::Fail.
bool TMultiBitmapOperation::OpenForAppend(TFileWriter& writer, bool create) {
    if (create) return writer.Open(fileName_, true) || spill::Fail(writer);
    return (writer.Open(fileName_, false) && writer.Seek(endPosition_)) || spill::Fail(writer);
}

// Records one frame's rectangle for the chosen layers. With `compare`, each layer's rectangle is
// narrowed to where it differs from the project's work frame, which must hold the before-state.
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
    // Nothing changed in any chosen layer: success without an entry.
    if (!entry.colour && !entry.alpha) return true;

    // Before bytes come from the work frame when comparing. Otherwise they come from the frame
    // itself, which then must not yet have been changed. Colour is written before alpha, the order
    // ReadEntries expects.
    if (storeBefore_) {
        auto source = [&](int layer) -> const TFrame& {
            return compare ? *project_->WorkFrame(layer) : *LayerFrame(*project_, layer, frame);
        };
        TCompressedFileWriter writer(kBlockSize);
        if (!OpenForAppend(writer, !fileCreated_)) return false;
        fileCreated_ = true;
        if (entry.colour && !spill::WriteRect(writer, source(kColourLayer), entry.colourRect)) return false;
        if (entry.alpha && !spill::WriteRect(writer, source(kAlphaLayer), entry.alphaRect)) return false;
        // The next Add or SaveRedoState appends from here.
        endPosition_ = writer.GetPosition();
        if (!writer.Close()) return spill::Fail(writer);
    }
    entries_.push_back(entry);
    hasContent_ = true;
    return true;
}

// After-states are appended behind all before entries. Each entry's after rectangle is either the
// whole current frame or its before rectangle clipped to the frame, and it is empty when the frame
// is gone.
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
    // A frame recorded twice (a brush with more frames than the animation, a repeated fill) holds the
    // state before the first change in its first entry: the before-states go back last entry first.
    // The file is read front to back, so they are all read before any is put back.
    bool repeated = false;
    // Checks every pair of entries and stops at the first frame that appears twice.
    for (size_t i = 0; i < entries_.size() && !repeated; ++i)
        for (size_t j = 0; j < i && !repeated; ++j)
            repeated = entries_[i].frame == entries_[j].frame;
    // Example: entries for frames 2, 5, 2. Putting back index 2, then 1, then 0 leaves frame 2
    // with its state from before the first change.
    if (!after && repeated) {
        struct Read {
            std::vector<uint8_t> colour, alpha;
        };
        std::vector<Read> reads(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) {
            const TSingleBitmapEntry& entry = entries_[i];
            if (entry.colour && HasArea(entry.colourRect) && !spill::ReadRect(reader, entry.colourRect, reads[i].colour))
                return false;
            if (entry.alpha && HasArea(entry.alphaRect) && !spill::ReadRect(reader, entry.alphaRect, reads[i].alpha))
                return false;
        }
        for (size_t i = entries_.size(); i-- > 0;) {
            const TSingleBitmapEntry& entry = entries_[i];
            if (entry.colour && HasArea(entry.colourRect))
                spill::PutRect(LayerFrame(*project_, kColourLayer, entry.frame), entry.colourRect, reads[i].colour);
            if (entry.alpha && HasArea(entry.alphaRect))
                spill::PutRect(LayerFrame(*project_, kAlphaLayer, entry.frame), entry.alphaRect, reads[i].alpha);
        }
        return true;
    }
    // Without repeats, entries are put back in file order, and the two buffers are reused for each
    // entry.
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

// Without stored before-states, undo restores nothing after saving the redo state.
bool TMultiBitmapOperation::Undo() {
    if (entries_.empty()) return true;
    if (!SaveRedoState()) return false;
    if (!storeBefore_) return true;
    if (ReadEntries(0, false)) return true;
    // A failure part-way leaves early entries restored; put the after-state back where we can.
    if (afterSaved_) ReadEntries(afterPosition_, true);
    return false;
}

// A record with entries that needs a redo state fails to redo until Undo has saved that state. If
// a redo read fails, the before-state is put back when one was stored.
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

// The rectangle is intersected with the map's bounds, and kEmptyRectangle is returned when no area
// remains.
static TRectangle ClipToMap(const TBooleanMap& map, const TRectangle& rect) {
    TRectangle clipped = Intersect(rect, MakeRect(0, 0, map.Width(), map.Height()));
    return HasArea(clipped) ? clipped : kEmptyRectangle;
}

// Starts over by deleting any earlier file. With a mask and a snapshot, the snapshot's bits over
// the clipped rectangle are written as the before-state. Without either, no file is written and
// the after-state will start it at 0.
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
    // Clipped to the project, then to the mask and to the snapshot, so every map can hold the
    // rectangle.
    rect_ = HasArea(rect_) ? ClipToMap(*snapshot, ClipToMap(*mask, rect_)) : kEmptyRectangle;
    TCompressedFileWriter writer(kBlockSize);
    if (!writer.Open(fileName_, true)) return spill::Fail(writer);
    if (HasArea(rect_) && !spill::WriteMaskRect(writer, *snapshot, rect_)) return false;
    afterPosition_ = writer.GetPosition();
    return writer.Close() || spill::Fail(writer);
}

// The current mask over rect_ is written at afterPosition_. The file is created here only when
// Record wrote none.
bool TBooleanMapOperation::SaveRedoState() {
    if (afterSaved_) return true;
    const TBooleanMap* mask = project_->Mask();
    noMaskAfter_ = mask == nullptr;
    if (mask && HasArea(rect_)) {
        // ClipToMap is compared against rect_ itself: only a mask that still covers the whole
        // rectangle gets written.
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

// The bits are read before any mask is switched on, so a read failure leaves the mask as it was.
bool TBooleanMapOperation::ReadInto(int64_t position) {
    std::vector<uint8_t> bytes;
    if (HasArea(rect_)) {
        TCompressedFileReader reader(kBlockSize);
        if (!reader.Open(fileName_) || !reader.Seek(position)) return spill::Fail(reader);
        if (!spill::ReadRect(reader, rect_, bytes)) return false;
    }
    if (!project_->Mask() && !project_->EnableMask(true)) return spill::FailMemory();
    TBooleanMap* mask = project_->Mask();
    // Written back only when the mask can hold the whole rectangle.
    if (HasArea(rect_) && ClipToMap(*mask, rect_) == rect_) spill::PutMaskRect(*mask, rect_, bytes);
    return true;
}

// A record made with no mask or snapshot is undone by switching the mask off.
bool TBooleanMapOperation::Undo() {
    if (!SaveRedoState()) return false;
    if (createdMask_) {
        if (project_->Mask()) project_->EnableMask(false);
        return true;
    }
    return ReadInto(0);
}

// Nothing is done before SaveRedoState has run, and the mask is switched off when none existed
// afterwards.
bool TBooleanMapOperation::Redo() {
    if (!afterSaved_) return true;
    if (noMaskAfter_) {
        if (project_->Mask()) project_->EnableMask(false);
        return true;
    }
    return ReadInto(afterPosition_);
}

// Marks the mask as changed over rect_, with frame set to -1.
void TBooleanMapOperation::ReportEffect(TUndoEffect& effect) const {
    effect.area.Include(rect_);
    effect.frame = -1;
    effect.maskChanged = true;
}

// ---------------------------------------------------------------------------------------------
// TBooleanMapInvertOperation

TBooleanMapInvertOperation::TBooleanMapInvertOperation(TOperationHistory* history, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()) {
    // Always has content, so the history keeps an invert as a step.
    hasContent_ = true;
}

// Without a mask nothing happens and success is still reported. Inverting twice gives back the
// original bits.
bool TBooleanMapInvertOperation::Invert() {
    if (TBooleanMap* mask = project_->Mask()) mask->Invert();
    return true;
}

void TBooleanMapInvertOperation::ReportEffect(TUndoEffect& effect) const {
    effect.frame = -1;
    effect.maskChanged = true;
}

// ---------------------------------------------------------------------------------------------
// TMaskCreatedOperation

TMaskCreatedOperation::TMaskCreatedOperation(TOperationHistory* history)
    : TProcessedOperation(history), subject_(history->Project()) {
    hasContent_ = true;
}

// The mask is saved before being switched off, so Redo can bring it back.
bool TMaskCreatedOperation::Undo() {
    if (!SaveRedoState()) return false;
    if (subject_->Mask()) subject_->EnableMask(false);
    return true;
}

// Copies the whole current mask once. The byte estimate for MayAllocate is one bit per pixel,
// rounded up: 100×3 = 300 bits gives 38 bytes.
bool TMaskCreatedOperation::SaveRedoState() {
    if (saved_) return true;
    const TBooleanMap* mask = subject_->Mask();
    if (mask) {
        const int64_t bytes = (int64_t(mask->Width()) * mask->Height() + 7) / 8;
        if (!MayAllocate(bytes) || !after_.SetSize(mask->Width(), mask->Height())) return false;
        after_.Paste(0, 0, *mask, MakeRect(0, 0, mask->Width(), mask->Height()));
    }
    noMaskAfter_ = mask == nullptr;
    saved_ = true;
    return true;
}

// Switches the mask on. The saved bits are pasted only when the new mask has the saved size;
// otherwise success is reported without pasting.
bool TMaskCreatedOperation::Redo() {
    if (!saved_) return true;
    if (noMaskAfter_) return true;
    if (!subject_->EnableMask(true)) return false;
    TBooleanMap* mask = subject_->Mask();
    if (!mask || mask->Width() != after_.Width() || mask->Height() != after_.Height()) return true;
    mask->Paste(0, 0, after_, MakeRect(0, 0, after_.Width(), after_.Height()));
    return true;
}

// The whole mask counts as the changed area only when one was saved.
void TMaskCreatedOperation::ReportEffect(TUndoEffect& effect) const {
    if (after_.Width() > 0) effect.area.Include(MakeRect(0, 0, after_.Width(), after_.Height()));
    effect.frame = -1;
    effect.maskChanged = true;
}

} // namespace quillet
