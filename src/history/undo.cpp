/*
 * Records edits into an operation history and moves that history back and forth, reporting which
 * frame and area each move touched. A single record builds one operation and lets it record or
 * adopt its before-state. The operation is added only when it has content. A grouped record keeps
 * a pending group between its Begin and End calls, and a failed add drops that group. Undo, Redo
 * and UndoTo all go through Step, which clears the shared effect, moves the history, and reads
 * what the history's move callback gathered. The create-from-undo-buffer helpers replay the
 * history from position 0 up to where it stood, copying the affected frame into a target after
 * each step, and then return the source to its start.
 */
#include "history/undo.h"

#include "base/services.h"
#include "base/texts.h"
#include "history/spill.h"
#include "model/animation.h"
#include "model/frame.h"

namespace quillet {

TUndo::TUndo(IUndoSubject* project)
    : project_(project), history_(std::make_unique<TOperationHistory>(project)) {
    // The history calls this after every move with the operations it processed. Collect folds
    // their effects into effect_, which Step reads right after MoveTo. The lambda captures this,
    // and history_ belongs to this object.
    history_->SetOnMove([this](const std::vector<TProcessedOperation*>& processed) { Collect(processed); });
}

TUndo::~TUndo() = default;

bool TUndo::RecordBitmap(int frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool colour, bool alpha) {
    auto operation = std::make_unique<TBitmapOperation>(history_.get(), frame);
    // A failed record returns false before anything is added. An operation that recorded nothing
    // is dropped, yet the call still reports success.
    if (!operation->Record(RectFromCorners(x1, y1, x2, y2), colour, alpha)) return false;
    if (operation->HasContent()) history_->Add(std::move(operation));
    return true;
}

bool TUndo::RecordBitmapFrom(int frame, const TRectangle& rect, bool colour, bool alpha,
                             const TFrame* beforeColour, const TFrame* beforeAlpha, TRectangle* area) {
    // area is emptied first, so a caller sees an empty area even when recording fails.
    if (area) *area = kEmptyRectangle;
    return RecordDeferred(frame, {rect}, colour, alpha, beforeColour, beforeAlpha, nullptr, nullptr, area);
}

bool TUndo::RecordStroke(int frame, const TRectangle& rect, bool alpha, TFrame* cleanColour,
                         TFrame* cleanAlpha, TRectangle* area) {
    if (area) *area = kEmptyRectangle;
    // A stroke always records colour and passes the clean copies twice: once as the before-state
    // and once as the frames to bring up to date.
    return RecordDeferred(frame, {rect}, true, alpha, cleanColour, cleanAlpha, cleanColour, cleanAlpha, area);
}

bool TUndo::RecordStroke(int frame, const std::vector<TRectangle>& pieces, bool alpha, TFrame* cleanColour,
                         TFrame* cleanAlpha, TRectangle* area) {
    if (area) *area = kEmptyRectangle;
    return RecordDeferred(frame, pieces, true, alpha, cleanColour, cleanAlpha, cleanColour, cleanAlpha, area);
}

bool TUndo::RecordCaptured(int frame, std::vector<TRectangle> pieces, TByteBlock before, TRectangle* area) {
    if (area) *area = kEmptyRectangle;
    auto operation = std::make_unique<TBitmapOperation>(history_.get(), frame);
    // On false the call returns at once, with area still empty and nothing added.
    if (!operation->Adopt(std::move(pieces), std::move(before))) return false;
    if (area) *area = operation->Area();
    if (operation->HasContent()) history_->Add(std::move(operation));
    return true;
}

bool TUndo::RecordDeferred(int frame, const std::vector<TRectangle>& pieces, bool colour, bool alpha,
                           const TFrame* beforeColour, const TFrame* beforeAlpha, TFrame* updateColour,
                           TFrame* updateAlpha, TRectangle* area) {
    auto operation = std::make_unique<TBitmapOperation>(history_.get(), frame);
    // The record stays in memory instead of being written out at once; Idle settles it later
    // through history_->Settle().
    operation->DeferSpill();
    // Null for RecordBitmapFrom, which gives no frames to update; the clean copies for
    // RecordStroke.
    operation->UpdateBeforeFrames(updateColour, updateAlpha);
    // A single rectangle is cut to where it changed; pieces are taken whole (see Record).
    const bool recorded = pieces.size() == 1
                              ? operation->Record(pieces.front(), colour, alpha, beforeColour, beforeAlpha)
                              : operation->Record(pieces, colour, alpha, beforeColour, beforeAlpha);
    if (!recorded) return false;
    if (area) *area = operation->Area();
    if (operation->HasContent()) history_->Add(std::move(operation));
    return true;
}

bool TUndo::RecordFrame(int frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool colour, bool alpha) {
    auto operation = std::make_unique<TFrameOperation>(history_.get(), frame);
    if (!operation->Record(RectFromCorners(x1, y1, x2, y2), colour, alpha)) return false;
    if (operation->HasContent()) history_->Add(std::move(operation));
    return true;
}

// all gives both bits; otherwise kAlphaLayer maps to the alpha bit and any other layer maps to the
// colour bit. For example, layer 2 gives 2, layer 1 gives 1, and all gives 3.
static int PaletteLayers(int layer, bool all) {
    if (all) return kBothLayerBits;
    return layer == kAlphaLayer ? kAlphaLayerBit : kColourLayerBit;
}

bool TUndo::RecordPalette(int frame, int layer, bool all, bool fromWorkFrame) {
    auto operation =
        std::make_unique<TPaletteOperation>(history_.get(), frame, PaletteLayers(layer, all), fromWorkFrame);
    // Always returns true; a palette record with no content is simply not added.
    if (operation->HasContent()) history_->Add(std::move(operation));
    return true;
}

bool TUndo::RecordMask(const TRectangle& rect) {
    auto operation = std::make_unique<TBooleanMapOperation>(history_.get());
    if (!operation->Record(rect)) return false;
    // Unlike the bitmap records, a successful mask record is added without a content check.
    history_->Add(std::move(operation));
    return true;
}

bool TUndo::RecordMaskInvert() {
    history_->Add(std::make_unique<TBooleanMapInvertOperation>(history_.get()));
    return true;
}

bool TUndo::RecordSimple(int kind, int first, int last) {
    // Only kinds numerically between ScrollLeft and SwapFrames are accepted.
    if (kind < TSimpleOperation::ScrollLeft || kind > TSimpleOperation::SwapFrames) return false;
    history_->Add(std::make_unique<TSimpleOperation>(history_.get(), kind, first, last));
    return true;
}

bool TUndo::RecordPixelSwap(const std::array<int, 256>& mapping, int layer) {
    // IsInvertible refuses mappings that send two indices to one, so nothing is recorded for them.
    if (!TPixelSwapOperation::IsInvertible(mapping)) return false;
    history_->Add(std::make_unique<TPixelSwapOperation>(history_.get(), mapping, layer));
    return true;
}

void TUndo::RecordOperation(std::unique_ptr<TProcessedOperation> operation) {
    if (operation && operation->HasContent()) history_->Add(std::move(operation));
}

// ---------------------------------------------------------------------------------------------
// Groups

void TUndo::BeginMultiBitmap() {
    pendingBitmap_ = std::make_unique<TMultiBitmapOperation>(history_.get(), true, true);
    bitmapFailed_ = false;
}

bool TUndo::AddMultiBitmap(int frame, const TRectangle& rect, int layers, int kind) {
    // After a failed add, every later add returns false until Begin, End or Cancel clears the
    // flag.
    if (!pendingBitmap_ || bitmapFailed_) return false;
    // kind 0 compares the area with the work frames; any other kind takes rect as given.
    if (pendingBitmap_->Add(frame, rect, layers, kind == 0)) return true;
    // The pending group is discarded at once, so End finds nothing to add.
    pendingBitmap_.reset();
    bitmapFailed_ = true;
    return false;
}

void TUndo::EndMultiBitmap() {
    // The reset also discards a group that has no content.
    if (pendingBitmap_ && pendingBitmap_->HasContent()) history_->Add(std::move(pendingBitmap_));
    pendingBitmap_.reset();
    bitmapFailed_ = false;
}

void TUndo::CancelMultiBitmap() {
    pendingBitmap_.reset();
    bitmapFailed_ = false;
}

void TUndo::BeginMultiFrame(int kind) {
    pendingFrame_ = std::make_unique<TMultiFrameOperation>(history_.get(), kind);
    frameFailed_ = false;
}

bool TUndo::AddMultiFrame(int frame, const TRectangle& rect, int layers, bool withPalette) {
    if (!pendingFrame_ || frameFailed_) return false;
    if (pendingFrame_->Add(frame, rect, layers, withPalette)) return true;
    pendingFrame_.reset();
    frameFailed_ = true;
    return false;
}

void TUndo::EndMultiFrame() {
    if (pendingFrame_ && pendingFrame_->HasContent()) history_->Add(std::move(pendingFrame_));
    pendingFrame_.reset();
    frameFailed_ = false;
}

bool TUndo::BeginAlphaSwitch(bool on, int alphaBits) {
    // Switching on stores only the alpha bit depth. Switching off adds every alpha frame over the
    // whole canvas, each with its palette.
    BeginMultiFrame(on ? TMultiFrameOperation::AlphaOn : TMultiFrameOperation::AlphaOff);
    if (on) {
        pendingFrame_->SetAlphaBits(alphaBits);
        return true;
    }
    const TAnimation* alpha = project_->Animation(kAlphaLayer);
    const TRectangle whole = MakeRect(0, 0, project_->Width(), project_->Height());
    // Starts at 0 when a spare frame exists, otherwise at 1, and runs through Count() inclusive.
    // For example, 3 frames plus a spare add frames 0, 1, 2 and 3. A null alpha animation adds
    // nothing and returns true.
    for (int n = alpha && alpha->Frame(0) ? 0 : 1; alpha && n <= alpha->Count(); ++n)
        if (!AddMultiFrame(n, whole, kAlphaLayerBit, true)) return false;
    return true;
}

void TUndo::EndAlphaSwitch(bool switched) {
    if (switched) {
        EndMultiFrame();
        return;
    }
    // The switch did not happen, so the record of what it would have lost is thrown away.
    pendingFrame_.reset();
    frameFailed_ = false;
}

void TUndo::BeginMultiPalette() {
    pendingPalette_ = std::make_unique<TMultiPaletteOperation>(history_.get());
}

void TUndo::AddMultiPalette(int frame, int layer, bool all, bool fromWorkFrame) {
    // Adds made outside a Begin/End pair are ignored; this group has no failure flag.
    if (pendingPalette_) pendingPalette_->Add(frame, PaletteLayers(layer, all), fromWorkFrame);
}

void TUndo::EndMultiPalette() {
    if (pendingPalette_ && pendingPalette_->HasContent()) history_->Add(std::move(pendingPalette_));
    pendingPalette_.reset();
}

void TUndo::BeginCombined() {
    pendingCombined_ = std::make_unique<TCombinedOperation>(history_.get());
}

void TUndo::AddToCombined(std::unique_ptr<TProcessedOperation> operation) {
    if (pendingCombined_ && operation && operation->HasContent())
        pendingCombined_->AddOperation(std::move(operation));
}

void TUndo::EndCombined() {
    if (pendingCombined_ && pendingCombined_->HasContent()) history_->Add(std::move(pendingCombined_));
    pendingCombined_.reset();
}

// ---------------------------------------------------------------------------------------------
// Moving

void TUndo::Collect(const std::vector<TProcessedOperation*>& processed) {
    // Effects accumulate over every operation the move passed through.
    for (TProcessedOperation* operation : processed)
        operation->ReportEffect(effect_);
}

TUndoResult TUndo::Step(int target, bool refresh) {
    // Cleared so that only this move's operations count.
    effect_ = {};
    TUndoResult result;
    result.ok = history_->MoveTo(target);
    result.frame = effect_.frame;
    result.area =
        effect_.area.IsEmpty() ? MakeRect(0, 0, project_->Width(), project_->Height()) : effect_.area.Rect();
    if (effect_.area.IsEmpty()) effect_.wholeImageChanged = true;
    // Landing on position 0 through Undo or Redo always asks for a full refresh.
    if (refresh && history_->Position() == 0) effect_.wholeImageChanged = true;
    if (refresh && onRefresh_)
        onRefresh_(effect_.maskChanged, effect_.wholeImageChanged, effect_.sizeChanged);
    return result;
}

TUndoResult TUndo::Undo() {
    const int position = history_->Position();
    // At position 0 the target stays 0; otherwise it steps back one, for example from 3 to 2.
    return Step(position > 0 ? position - 1 : position, true);
}

TUndoResult TUndo::Redo() {
    const int position = history_->Position();
    // Redo stops at the last position, Count() - 1.
    return Step(position < history_->Count() - 1 ? position + 1 : position, true);
}

TUndoResult TUndo::UndoTo(int position) {
    // Moves without calling the refresh handler; FillFromUndoBuffer steps through positions with
    // this.
    return Step(position, false);
}

void TUndo::Clear() {
    // Pending groups are dropped along with the history, so a later End adds nothing recorded
    // before the clear.
    pendingBitmap_.reset();
    pendingPalette_.reset();
    pendingFrame_.reset();
    pendingCombined_.reset();
    history_->Clear();
}

// ---------------------------------------------------------------------------------------------
// Create from undo buffer

bool CanCreateFromUndoBuffer(const TUndo& undo) {
    // Positions run 0..Count()-1, so at least two positions are needed for one step to replay.
    if (undo.Count() > 1) return true;
    services().messages->Show(MessageKind::Warning, Text("STRING_CONST.history.error.noUndosLeft"),
                              Text("STRING_CONST.000B"));
    return false;
}

// Copies both layers. A layer missing from either project is skipped, and only a failed copy
// returns false.
static bool CopyFrameInto(IUndoSubject& source, int from, IUndoSubject& target, int to) {
    for (int layer : {kColourLayer, kAlphaLayer}) {
        TFrame* a = spill::LayerFrame(source, layer, from);
        TFrame* b = spill::LayerFrame(target, layer, to);
        if (a && b && !b->CopyFrom(*a)) return false;
    }
    return true;
}

int FillFromUndoBuffer(TUndo& source, IUndoSubject& target) {
    IUndoSubject& project = *source.Project();
    // The start position is kept so that every exit puts the source back where it was.
    const int start = source.Position();
    TUndoResult first = source.UndoTo(0);
    if (!first.ok) {
        source.UndoTo(start);
        return 0;
    }
    // The frame comes from the effect of the move to position 0. When that move reported no frame
    // (below 1), the project's current frame is used.
    const int frame = first.frame >= 1 ? first.frame : project.CurrentFrame();
    if (!CopyFrameInto(project, frame, target, 1)) {
        source.UndoTo(start);
        return 0;
    }
    int made = 1;
    // Steps forward one position at a time. A step whose frame differs from the chosen one is
    // skipped, so only that frame's changes make new frames.
    while (source.Position() < start) {
        TUndoResult step = source.UndoTo(source.Position() + 1);
        if (!step.ok) break;
        if (step.frame != frame) continue;
        // Inserting at made + 1 appends after the last filled frame. For example, with made at 1,
        // frame 2 is inserted and then filled.
        if (!target.InsertFrame(made + 1)) break;
        ++made;
        if (!CopyFrameInto(project, frame, target, made)) break;
    }
    // Restores the source's position on both normal exit and break.
    source.UndoTo(start);
    return made;
}

void ReportCreatedFromUndoBuffer(const std::string& projectName) {
    services().messages->Show(MessageKind::Information,
                              Text("STRING_CONST.history.info.projectCreated", {projectName}),
                              Text("STRING_CONST.history.caption.complete"));
}

} // namespace quillet
