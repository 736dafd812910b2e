// Operations that keep their data in memory: palettes of a frame or of many frames, and index swaps.
#pragma once

#include "history/operation.h"
#include "model/palette_entry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {

// One layer's palette state: all frames share one palette (equal), the current and previous palette.
struct TPaletteOperationData {
    bool recorded = false;
    bool equal = false;
    TPaletteEntries palette{};
    TPaletteEntries previous{};
    // With shared palettes: the frames whose previous palette is not `previous` (a frame inserted
    // later starts with its own), so that giving the shared pair back keeps theirs.
    std::vector<std::pair<int, TPaletteEntries>> otherPrevious;
};

class TPaletteOperation : public TProcessedOperation {
public:
    // Records the before-state of frame (0 = the spare frame) for the layers in `layers`
    // (kColourLayerBit / kAlphaLayerBit; alpha only while enabled). fromWorkFrame: the before-state is
    // in the work frame (the caller saved it there before changing the frame). Such a record cannot see
    // the other frames' previous palettes as they were, so with shared palettes undo gives every frame
    // the work frame's pair; commands that change a shared palette record before changing it.
    TPaletteOperation(TOperationHistory* history, int frame, int layers, bool fromWorkFrame,
                      std::string description = {});

    int Frame() const { return frame_; }
    // The layer was recorded while all frames of it shared one palette.
    bool CoversAllFrames(int layer) const;
    bool Records(int layer) const;

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    void Apply(const TPaletteOperationData (&data)[2], uint32_t depths);

    IUndoSubject* project_;
    int frame_;
    TPaletteOperationData before_[2];
    TPaletteOperationData after_[2];
    // A layer recorded while its frames shared one palette that no longer share one afterwards: the
    // after-state is every frame's pair (current, previous), or redo would give frames the wrong one.
    std::vector<std::array<TPaletteEntries, 2>> framesAfter_[2];
    uint32_t depthsBefore_ = 0;
    uint32_t depthsAfter_ = 0;
    bool afterSaved_ = false;
};

class TMultiPaletteOperation : public TProcessedOperation {
public:
    explicit TMultiPaletteOperation(TOperationHistory* history, std::string description = {});
    // A layer already held by an entry recorded with shared palettes is skipped: that record covers
    // every frame.
    void Add(int frame, int layers, bool fromWorkFrame);
    int EntryCount() const { return static_cast<int>(entries_.size()); }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;

private:
    std::vector<std::unique_ptr<TPaletteOperation>> entries_;
};

// Re-indexes every frame of a layer (spare frame included): mapping[p] = the old index now at p,
// -1 = unchanged. The mapping must be a permutation of the indices it names, so undo can invert it.
class TPixelSwapOperation : public TProcessedOperation {
public:
    TPixelSwapOperation(TOperationHistory* history, const std::array<int, 256>& mapping, int layer,
                        std::string description = {});
    // False for mappings that merge indices (they cannot be undone from the mapping alone).
    static bool IsInvertible(const std::array<int, 256>& mapping);

    bool Undo() override;
    bool SaveRedoState() override { return true; }
    bool Redo() override;

private:
    bool Apply(const std::array<int, 256>& mapping);

    IUndoSubject* project_;
    std::array<int, 256> mapping_;
    std::array<int, 256> inverse_;
    int layer_;
};

} // namespace quillet
