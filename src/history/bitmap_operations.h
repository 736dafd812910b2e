// Operations that keep replaced pixels or mask bits in a spill file: one frame's changed rectangles,
// a group of frames, and the selection mask; beside them the mask's inversion and its creation, which
// keep nothing on disk.
//
// Spill file layout: the before-state (each colour piece's rows top to bottom, then each alpha piece's
// rows) from position 0, and the after-state in the same layout from the remembered after-state
// position. Positions are 64-bit.
#pragma once

#include "history/operation.h"
#include "model/boolean_map.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TFileWriter;
class TFrame;

class TBitmapOperation : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 6553600;

    TBitmapOperation(TOperationHistory* history, int frame, std::string description = {});
    ~TBitmapOperation() override;

    // Stores the rectangles inside rect where the work frames (the state before) differ from the
    // frames. False on a spill failure (already shown). HasContent() tells whether anything changed.
    // beforeColour / beforeAlpha, when given, stand in for the work frames (same size as the frame).
    bool Record(const TRectangle& rect, bool colour, bool alpha, const TFrame* beforeColour = nullptr,
                const TFrame* beforeAlpha = nullptr);
    // The same over several pieces (which must not overlap), kept whole (cut to the frame) in memory:
    // comparing them first would cost more than the copy; written to a spill file at once, each is cut
    // to where it changed. No record when nothing in them changed. A stroke's touched bands cost far
    // less than their bounding box.
    bool Record(const std::vector<TRectangle>& pieces, bool colour, bool alpha,
                const TFrame* beforeColour = nullptr, const TFrame* beforeAlpha = nullptr);
    // A colour-layer record whose before-state is already in `before`: the pieces' rows one after
    // another, in the pieces' order (pieces inside the frame, not overlapping). No record when nothing
    // in them changed; the block goes back to the history then. Kept in memory until the history
    // settles. False, with nothing changed, when the pieces do not fit the frame or the block.
    bool Adopt(std::vector<TRectangle> pieces, TByteBlock before);
    // Before Record: keep the before-state in memory and write the spill file only when the history
    // settles (idle time), so the edit does not wait for the compression. Undo and redo work on either
    // form. Without the memory for it the record spills at once as usual.
    void DeferSpill() { deferRequested_ = true; }
    // Before Record: when it succeeds, the given before-frames (the same as Record's) are brought up
    // to the frame's state over the recorded rectangles, in the same pass that takes the before-state.
    // Outside those rectangles they must already equal the frame.
    void UpdateBeforeFrames(TFrame* colour, TFrame* alpha) {
        updateColour_ = colour;
        updateAlpha_ = alpha;
    }
    // The state is still in memory (the spill file is not written yet).
    bool InMemory() const { return inMemory_; }
    void Settle() override;
    // Union of the recorded rectangles.
    TRectangle Area() const;
    int Frame() const { return frame_; }
    bool ColourRecorded() const { return !colourRects_.empty(); }
    bool AlphaRecorded() const { return !alphaRects_.empty(); }
    // The bounding rectangle of each layer's recorded pieces (empty marker when none).
    TRectangle ColourRect() const;
    TRectangle AlphaRect() const;
    const std::vector<TRectangle>& ColourPieces() const { return colourRects_; }
    const std::string& SpillFile() const { return fileName_; }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    bool ReadState(int64_t position);
    bool SaveRedoStateInMemory(TFrame* colour, TFrame* alpha);
    void PutState(const uint8_t* bytes);
    void Start(const TFrame* beforeColour, const TFrame* beforeAlpha);
    // Takes the before-state of the pieces found; unverified: the pieces may hold nothing changed.
    bool Store(bool unverified);
    const TFrame* BeforeFrame(int layer) const;
    // Each piece cut to where the layer's frame differs from its before-state; false when nothing did.
    bool ChangedPieces(int layer, const std::vector<TRectangle>& pieces, std::vector<TRectangle>& changed);
    int64_t StateBytes() const;

    IUndoSubject* project_;
    int frame_;
    bool deferRequested_ = false;
    bool fileUsed_ = false;
    TFrame* updateColour_ = nullptr;
    TFrame* updateAlpha_ = nullptr;
    const TFrame* beforeColour_ = nullptr;
    const TFrame* beforeAlpha_ = nullptr;
    bool inMemory_ = false;
    // In memory: the colour pieces' rows then the alpha pieces', tightly packed; the same layout as in
    // the spill file.
    TByteBlock before_;
    TByteBlock after_;
    // kBlockSize, or less for small records: a record smaller than a block is one block either way,
    // and the streams' buffers are then small.
    int32_t blockSize_ = kBlockSize;
    std::vector<TRectangle> colourRects_;
    std::vector<TRectangle> alphaRects_;
    std::string fileName_;
    int64_t afterPosition_ = 0;
    bool afterSaved_ = false;
};

// One frame of a multi-bitmap group. Frame 0 is the spare frame.
struct TSingleBitmapEntry {
    int frame = 0;
    TRectangle colourRect = kEmptyRectangle;
    TRectangle alphaRect = kEmptyRectangle;
    bool colour = false;
    bool alpha = false;
    // Where the after-state was taken (the frame may have changed size in between).
    TRectangle colourAfter = kEmptyRectangle;
    TRectangle alphaAfter = kEmptyRectangle;
};

class TMultiBitmapOperation : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 65536;

    // storeBefore off: entries only name frames and areas, nothing is written and Undo restores no
    // pixels. needsRedoState off: SaveRedoState and Redo do nothing (the group is re-created by other
    // means, e.g. deleting frames again).
    TMultiBitmapOperation(TOperationHistory* history, bool storeBefore, bool needsRedoState,
                          std::string description = {});
    ~TMultiBitmapOperation() override;

    // layers: kColourLayerBit / kAlphaLayerBit. compare: the area is where the work frame differs
    // within rect and the before-state comes from the work frame; otherwise rect (clipped) is taken
    // from the frame itself, for commands that record before they change. False on a spill failure.
    bool Add(int frame, const TRectangle& rect, int layers, bool compare);
    // The after-state covers each entry's whole frame as it is then (frames that were inserted or
    // changed size), instead of the recorded rectangles.
    void SetWholeFrameAfter(bool value) { wholeFrameAfter_ = value; }

    const std::vector<TSingleBitmapEntry>& Entries() const { return entries_; }
    const std::string& SpillFile() const { return fileName_; }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;

private:
    bool OpenForAppend(TFileWriter& writer, bool create);
    bool ReadEntries(int64_t position, bool after);

    IUndoSubject* project_;
    std::vector<TSingleBitmapEntry> entries_;
    std::string fileName_;
    int64_t endPosition_ = 0;
    int64_t afterPosition_ = 0;
    bool storeBefore_;
    bool needsRedoState_;
    bool wholeFrameAfter_ = false;
    bool afterSaved_ = false;
    bool fileCreated_ = false;
};

// A rectangle of the selection mask, one byte per pixel in the spill file.
class TBooleanMapOperation : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 65536;

    explicit TBooleanMapOperation(TOperationHistory* history, std::string description = {});
    ~TBooleanMapOperation() override;

    // Before-state from the mask snapshot taken when the edit began; with no mask or no snapshot the
    // edit created the mask, and only that fact is kept.
    bool Record(const TRectangle& rect);
    const TRectangle& Rect() const { return rect_; }
    bool CreatedMask() const { return createdMask_; }
    const std::string& SpillFile() const { return fileName_; }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    bool ReadInto(int64_t position);

    IUndoSubject* project_;
    TRectangle rect_ = kEmptyRectangle;
    std::string fileName_;
    int64_t afterPosition_ = 0;
    bool createdMask_ = false;
    bool noMaskAfter_ = false;
    bool afterSaved_ = false;
};

class TBooleanMapInvertOperation : public TProcessedOperation {
public:
    explicit TBooleanMapInvertOperation(TOperationHistory* history, std::string description = {});
    bool Undo() override { return Invert(); }
    bool SaveRedoState() override { return true; }
    bool Redo() override { return Invert(); }
    void ReportEffect(TUndoEffect& effect) const override;

private:
    bool Invert();
    IUndoSubject* project_;
};

// The mask stroke that created the mask: undo takes the mask away again (an empty mask would keep
// every pixel from being painted, a state the project never had), redo brings the stroke's mask back.
// The mask after is kept in memory; this happens once per mask, when it first comes into being.
class TMaskCreatedOperation final : public TProcessedOperation {
public:
    explicit TMaskCreatedOperation(TOperationHistory* history);
    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    IUndoSubject* subject_;
    TBooleanMap after_;
    bool saved_ = false;
    bool noMaskAfter_ = false;
};

} // namespace quillet
