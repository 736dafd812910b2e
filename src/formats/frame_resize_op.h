// The undo operation of a whole-project size change: both layers of every frame (the spare frame
// included) are kept as FLC animations in the operation's two spill files, the state before in
// ".$$$" and the state after in "r.$$$"; palettes go into a multi-palette record, since an FLC frame
// carries only its current palette.
#pragma once

#include "history/palette_operations.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillet {

class TUndo;

class TFrameResizeOperation final : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 6553600;

    explicit TFrameResizeOperation(TOperationHistory* history, std::string description = {});
    ~TFrameResizeOperation() override;

    // Captures the project before the size change. False on a spill failure (already shown).
    bool Record();

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    bool Write(const std::string& fileName);
    bool Read(const std::string& fileName);

    IUndoSubject* project_;
    std::string beforeFile_;
    std::string afterFile_;
    int32_t widthBefore_ = 0, heightBefore_ = 0, widthAfter_ = 0, heightAfter_ = 0;
    std::unique_ptr<TMultiPaletteOperation> palettes_;
    bool afterSaved_ = false;
};

// Resizes the project through its Resize (see TProject::Resize for the modes) and records the
// change as one undo step. False when the resize was refused or the before-state could not be
// stored (the project then keeps its size).
bool ResizeWithUndo(TUndo& undo, int32_t width, int32_t height, bool dither, int mode);

} // namespace quillet
