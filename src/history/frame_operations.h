// Operations over whole frames: one frame's pixels and palettes, and the multi-frame commands
// (edits of several frames, deleting and inserting frames, switching alpha, changing the canvas).
#pragma once

#include "history/bitmap_operations.h"
#include "history/palette_operations.h"

#include <memory>
#include <vector>

namespace quillet {

class TFrameOperation : public TProcessedOperation {
public:
    // Pixels by comparison with the work frames within rect, palettes from the work frames.
    TFrameOperation(TOperationHistory* history, int frame, std::string description = {});
    bool Record(const TRectangle& rect, bool colour, bool alpha);

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;

private:
    std::unique_ptr<TBitmapOperation> bitmap_;
    std::unique_ptr<TPaletteOperation> palette_;
};

class TMultiFrameOperation : public TProcessedOperation {
public:
    enum Kind : int {
        EditAfter = 0,     // several frames, recorded after the change (areas by comparison)
        EditBefore = 1,    // several frames, recorded before the change (given areas)
        DeleteFrames = 2,  // recorded before the frames are deleted
        InsertFrames = 3,  // recorded after the frames were inserted
        AlphaOn = 4,       // recorded before alpha is switched on (nothing to add: redo makes it again)
        AlphaOff = 5,      // recorded before alpha is switched off (the alpha frames added)
        CanvasSize = 6,    // recorded before the canvas changes size (anchored top-left)
    };

    TMultiFrameOperation(TOperationHistory* history, int kind, std::string description = {});
    // layers: kColourLayerBit / kAlphaLayerBit; withPalette also records the frame's palettes.
    // Deleted and inserted frames are always taken whole, both layers and palettes.
    bool Add(int frame, const TRectangle& rect, int layers, bool withPalette);
    int Kind() const { return kind_; }
    // The alpha bits the switch on uses (the project's own until set).
    void SetAlphaBits(int bits) { alphaBits_ = bits; }
    // Frames named by the group, in recording order.
    const std::vector<int>& Frames() const { return frames_; }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;

private:
    bool UndoSteps();
    bool RedoSteps();
    bool InsertRecordedFrames(const std::vector<int>& times);
    void DeleteRecordedFrames();
    void RestoreTimes(const std::vector<int>& times);

    IUndoSubject* project_;
    int kind_;
    std::unique_ptr<TMultiBitmapOperation> bitmaps_;
    std::unique_ptr<TMultiPaletteOperation> palettes_;
    std::vector<int> frames_;
    std::vector<int> timesBefore_;
    std::vector<int> timesAfter_;
    int32_t widthBefore_ = 0, heightBefore_ = 0, widthAfter_ = 0, heightAfter_ = 0;
    bool equalBefore_ = false, equalAfter_ = false;
    // Alpha switches: what the switch derives besides the layer.
    uint32_t transparencyBefore_ = 0, transparencyAfter_ = 0;
    uint32_t depthsBefore_ = 0, depthsAfter_ = 0;
    int alphaBits_ = 8;
    bool afterSaved_ = false;
};

} // namespace quillet
