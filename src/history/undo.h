// The undo facade a project owns: editing code records changes through it, and the shell undoes and
// redoes through it and learns which frame and area to redraw.
//
// Callers record after the change, with the state before it held in the project's work frames
// (SaveAreaToWork) and, for mask edits, in the mask snapshot. Multi-frame groups are recorded entry
// by entry between Begin… and End…; a failed add drops the whole pending group.
#pragma once

#include "history/frame_operations.h"
#include "history/operation.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace quillet {

// Where a step of undo or redo landed.
struct TUndoResult {
    bool ok = true;
    // Affected frame, -1 when none or not frame-specific.
    int frame = -1;
    TRectangle area = kEmptyRectangle;
};

class TUndo {
public:
    // What the shell should refresh after a step (mask display, everything, size-dependent views).
    using RefreshHandler = std::function<void(bool maskChanged, bool wholeImageChanged, bool sizeChanged)>;

    explicit TUndo(IUndoSubject* project);
    ~TUndo();
    TUndo(const TUndo&) = delete;
    TUndo& operator=(const TUndo&) = delete;

    TOperationHistory& History() { return *history_; }
    IUndoSubject* Project() const { return project_; }

    // All return false on a spill failure (already shown); nothing is then added.
    bool RecordBitmap(int frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool colour, bool alpha);
    // The same record with the state before taken from the given frames (of the frame's size) instead
    // of the work frames, for callers that already hold it: the drawing tools' clean copy. A null alpha
    // frame falls back to the work frame. area, when given, receives the recorded area (empty: none).
    // The record stays in memory until Idle (or the next such record) writes its spill file.
    bool RecordBitmapFrom(int frame, const TRectangle& rect, bool colour, bool alpha,
                          const TFrame* beforeColour, const TFrame* beforeAlpha, TRectangle* area = nullptr);
    // The drawing tools' commit: RecordBitmapFrom against their clean copy, which is brought up to the
    // frame over the recorded area in the same pass (on success only; a failure leaves it as it was).
    bool RecordStroke(int frame, const TRectangle& rect, bool alpha, TFrame* cleanColour, TFrame* cleanAlpha,
                      TRectangle* area);
    // The same over the stroke's pieces (touched areas that do not overlap), taken whole while in
    // memory (see TBitmapOperation::Record; a single piece is cut to where it changed): a long
    // stroke's bands instead of the box around them.
    bool RecordStroke(int frame, const std::vector<TRectangle>& pieces, bool alpha, TFrame* cleanColour,
                      TFrame* cleanAlpha, TRectangle* area);
    // The drawing tools' commit when the before-state was captured while the stroke went on: the
    // pieces' rows lie one after another in `before` (see TBitmapOperation::Adopt). The caller brings
    // its clean copy up to date. area receives the recorded area (empty: nothing changed). False, with
    // nothing recorded, when the pieces do not fit (the block is given back).
    bool RecordCaptured(int frame, std::vector<TRectangle> pieces, TByteBlock before, TRectangle* area);
    bool RecordFrame(int frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool colour, bool alpha);
    // layer: kColourLayer or kAlphaLayer; all: both layers; fromWorkFrame: the palettes before the
    // change are in the work frame.
    bool RecordPalette(int frame, int layer, bool all, bool fromWorkFrame);
    bool RecordMask(const TRectangle& rect);
    bool RecordMaskInvert();
    bool RecordSimple(int kind, int first, int last);
    // Refused (false, nothing recorded) for mappings that merge indices.
    bool RecordPixelSwap(const std::array<int, 256>& mapping, int layer);
    // Any operation made by the caller (the resize and tile kinds); added when it has content.
    void RecordOperation(std::unique_ptr<TProcessedOperation> operation);

    void BeginMultiBitmap();
    // kind 0: areas by comparison with the work frames; 1: rect as given, taken from the frame.
    bool AddMultiBitmap(int frame, const TRectangle& rect, int layers, int kind);
    void EndMultiBitmap();
    // The pending group is dropped: nothing of it is added.
    void CancelMultiBitmap();

    void BeginMultiFrame(int kind);
    bool AddMultiFrame(int frame, const TRectangle& rect, int layers, bool withPalette);
    void EndMultiFrame();

    // An alpha layer switch, recorded before it happens: Begin takes what the switch will lose (the
    // alpha frames, spare frame included, with their palettes; the transparency; the bit depths) and
    // false means nothing could be recorded (already shown). End adds the record, or drops it when
    // the switch did not happen.
    bool BeginAlphaSwitch(bool on, int alphaBits);
    void EndAlphaSwitch(bool switched);

    void BeginMultiPalette();
    void AddMultiPalette(int frame, int layer, bool all, bool fromWorkFrame);
    void EndMultiPalette();

    void BeginCombined();
    void AddToCombined(std::unique_ptr<TProcessedOperation> operation);
    void EndCombined();

    TUndoResult Undo();
    TUndoResult Redo();
    // Moves to position (0 .. Count()-1) and reports as Undo does, without the refreshes.
    TUndoResult UndoTo(int position);
    void Clear();
    // Idle time: writes a record still held in memory to its spill file.
    void Idle() { history_->Settle(); }
    int Position() const { return history_->Position(); }
    int Count() const { return history_->Count(); }
    // The project was written at the current position.
    void MarkSaved() { history_->MarkSaved(); }

    bool MaskChanged() const { return effect_.maskChanged; }
    bool WholeImageChanged() const { return effect_.wholeImageChanged; }
    bool SizeChanged() const { return effect_.sizeChanged; }
    bool TilesChanged() const { return effect_.tilesChanged; }

    void SetOnRefresh(RefreshHandler handler) { onRefresh_ = std::move(handler); }

private:
    TUndoResult Step(int target, bool refresh);
    bool RecordDeferred(int frame, const std::vector<TRectangle>& pieces, bool colour, bool alpha,
                        const TFrame* beforeColour, const TFrame* beforeAlpha, TFrame* updateColour,
                        TFrame* updateAlpha, TRectangle* area);
    void Collect(const std::vector<TProcessedOperation*>& processed);

    IUndoSubject* project_;
    std::unique_ptr<TOperationHistory> history_;
    TUndoEffect effect_;
    RefreshHandler onRefresh_;
    std::unique_ptr<TMultiBitmapOperation> pendingBitmap_;
    std::unique_ptr<TMultiPaletteOperation> pendingPalette_;
    std::unique_ptr<TMultiFrameOperation> pendingFrame_;
    std::unique_ptr<TCombinedOperation> pendingCombined_;
    // An add failed: later adds of the group are ignored and End adds nothing.
    bool bitmapFailed_ = false;
    bool frameFailed_ = false;
};

// "Create from undo buffer": the drawing steps of one frame as an animation.
// False with the "No undos left!" warning when the history holds nothing.
bool CanCreateFromUndoBuffer(const TUndo& undo);
// Fills target (a new project of the source's size, alpha when the source has it, one frame) with the
// affected frame after every step from position 0 up to the current one; the source ends where it
// was. Returns the number of frames made (0 on failure).
int FillFromUndoBuffer(TUndo& source, IUndoSubject& target);
// The closing "Complete" box.
void ReportCreatedFromUndoBuffer(const std::string& projectName);

} // namespace quillet
