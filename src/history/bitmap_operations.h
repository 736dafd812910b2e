// Operations that keep replaced pixels or mask bits in a spill file: one frame's changed rectangles,
// a group of frames, and the selection mask.
//
// Spill file layout: the before-state (the colour rectangle's rows top to bottom, flushed, then the
// alpha rectangle's rows, flushed) from position 0, and the after-state in the same layout from the
// remembered after-state position. Positions are 64-bit.
#pragma once

#include "history/operation.h"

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
    bool ColourRecorded() const { return colourRecorded_; }
    bool AlphaRecorded() const { return alphaRecorded_; }
    const TRectangle& ColourRect() const { return colourRect_; }
    const TRectangle& AlphaRect() const { return alphaRect_; }
    const std::string& SpillFile() const { return fileName_; }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    bool ReadState(int64_t position);
    bool KeepInMemory();
    bool SaveRedoStateInMemory(TFrame* colour, TFrame* alpha);
    void PutState(const uint8_t* bytes);

    IUndoSubject* project_;
    int frame_;
    bool deferRequested_ = false;
    bool fileUsed_ = false;
    TFrame* updateColour_ = nullptr;
    TFrame* updateAlpha_ = nullptr;
    bool inMemory_ = false;
    // In memory: the colour rectangle's rows then the alpha rectangle's, tightly packed; the same
    // layout as in the spill file.
    TByteBlock before_;
    TByteBlock after_;
    // kBlockSize, or less for small records: a record smaller than a block is one block either way,
    // and the streams' buffers are then small.
    int32_t blockSize_ = kBlockSize;
    TRectangle colourRect_ = kEmptyRectangle;
    TRectangle alphaRect_ = kEmptyRectangle;
    std::string fileName_;
    int64_t afterPosition_ = 0;
    bool afterSaved_ = false;
    bool colourRecorded_ = false;
    bool alphaRecorded_ = false;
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

} // namespace quillet
