/*
 * Combines pixel and palette records into undo steps for whole frames. TFrameOperation drives one
 * TBitmapOperation and the TPaletteOperation created by each Record call, always handling the
 * bitmap before the palette. TMultiFrameOperation holds a TMultiBitmapOperation and a
 * TMultiPaletteOperation. Its kind decides what those two store and what undo and redo do around
 * them: reinserting or deleting frames, switching alpha, or resizing the canvas. Undo takes the
 * after-state through SaveRedoState before changing anything.
 */
#include "history/frame_operations.h"

#include "history/spill.h"
#include "model/frame.h"

#include <algorithm>

namespace quillet {

// ---------------------------------------------------------------------------------------------
// TFrameOperation

TFrameOperation::TFrameOperation(TOperationHistory* history, int frame, std::string description)
    : TProcessedOperation(history, std::move(description)),
      bitmap_(std::make_unique<TBitmapOperation>(history, frame)) {}

bool TFrameOperation::Record(const TRectangle& rect, bool colour, bool alpha) {
    const int layers = (colour ? kColourLayerBit : 0) | (alpha ? kAlphaLayerBit : 0);
    // A new palette record is created on each call and replaces any earlier one. Before the first
    // Record, palette_ is null, and SaveRedoState, Undo and Redo handle only the bitmap.
    palette_ = std::make_unique<TPaletteOperation>(history_, bitmap_->Frame(), layers, true);
    const bool ok = bitmap_->Record(rect, colour, alpha);
    // The step counts as a change when either the pixels or the palettes differ.
    hasContent_ = bitmap_->HasContent() || palette_->HasContent();
    return ok;
}

bool TFrameOperation::SaveRedoState() {
    if (!bitmap_->SaveRedoState()) return false;
    return !palette_ || palette_->SaveRedoState();
}

bool TFrameOperation::Undo() {
    // The after-state is taken first so that Redo can bring it back. A bitmap failure stops the
    // sequence before the palettes are touched.
    if (!SaveRedoState() || !bitmap_->Undo()) return false;
    return !palette_ || palette_->Undo();
}

bool TFrameOperation::Redo() {
    if (!bitmap_->Redo()) return false;
    return !palette_ || palette_->Redo();
}

// ---------------------------------------------------------------------------------------------
// TMultiFrameOperation

TMultiFrameOperation::TMultiFrameOperation(TOperationHistory* history, int kind, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()), kind_(kind),
      bitmaps_(std::make_unique<TMultiBitmapOperation>(history, kind != InsertFrames, kind != DeleteFrames)),
      palettes_(std::make_unique<TMultiPaletteOperation>(history)) {
    // Inserted frames and resized frames get new sizes, so the recorded rectangles cannot describe
    // their after-state.
    if (kind == InsertFrames || kind == CanvasSize) bitmaps_->SetWholeFrameAfter(true);
    widthBefore_ = project_->Width();
    heightBefore_ = project_->Height();
    equalBefore_ = project_->EqualPalettes(kColourLayer);
    // The alpha depth comes from the top byte of BitDepths(). For example, 0x08000000 >> 24 gives
    // 8. A byte outside 1..8, including 0, falls back to 8.
    alphaBits_ = int(project_->BitDepths() >> 24 & 0xFF);
    if (alphaBits_ < 1 || alphaBits_ > 8) alphaBits_ = 8;
    transparencyBefore_ = project_->Transparency();
    depthsBefore_ = project_->BitDepths();
    // A switch is a change even with no frame to keep (switching on keeps none).
    if (kind == AlphaOn || kind == AlphaOff) hasContent_ = true;
}

bool TMultiFrameOperation::Add(int frame, const TRectangle& rect, int layers, bool withPalette) {
    bool compare = kind_ == EditAfter;
    TRectangle area = rect;
    // Deleted and inserted frames are kept whole. Both layers and the palettes are stored, without
    // comparing, whatever the caller passed.
    if (kind_ == DeleteFrames || kind_ == InsertFrames) {
        area = MakeRect(0, 0, project_->Width(), project_->Height());
        layers = kBothLayerBits;
        withPalette = true;
        compare = false;
    }
    // When the pixels cannot be stored, the frame is not named in the group, so frames_ lists only
    // frames that were fully added.
    if (!bitmaps_->Add(frame, area, layers, compare)) return false;
    if (withPalette) palettes_->Add(frame, layers, compare);
    frames_.push_back(frame);
    // The times are kept in recording order, parallel to frames_, which is the order RestoreTimes
    // uses.
    if (kind_ == DeleteFrames) timesBefore_.push_back(project_->FrameTime(frame));
    hasContent_ = true;
    return true;
}

bool TMultiFrameOperation::SaveRedoState() {
    // The after-state is taken only once. Later undos reuse it.
    if (afterSaved_) return true;
    // Redoing a deletion only deletes again, so no after-state is needed.
    if (kind_ != DeleteFrames) {
        transparencyAfter_ = project_->Transparency();
        depthsAfter_ = project_->BitDepths();
        widthAfter_ = project_->Width();
        heightAfter_ = project_->Height();
        equalAfter_ = project_->EqualPalettes(kColourLayer);
        if (kind_ == InsertFrames) {
            timesAfter_.clear();
            for (int frame : frames_)
                timesAfter_.push_back(project_->FrameTime(frame));
        }
        if (!bitmaps_->SaveRedoState()) return false;
        // The palette result is not checked. Only a bitmap failure fails the capture.
        palettes_->SaveRedoState();
    }
    afterSaved_ = true;
    return true;
}

bool TMultiFrameOperation::InsertRecordedFrames(const std::vector<int>& times) {
    // Inserting in ascending order puts every frame back at its recorded number.
    std::vector<size_t> order(frames_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames_[a] < frames_[b]; });
    for (size_t k = 0; k < order.size(); ++k) {
        if (!project_->InsertFrame(frames_[order[k]])) {
            // Only the frames inserted before the failure are deleted, newest first, so the frame
            // count returns to what it was.
            for (size_t j = k; j-- > 0;)
                project_->DeleteFrame(frames_[order[j]]);
            return spill::FailMemory();
        }
    }
    RestoreTimes(times);
    return true;
}

void TMultiFrameOperation::RestoreTimes(const std::vector<int>& times) {
    for (size_t i = 0; i < frames_.size() && i < times.size(); ++i)
        project_->SetFrameTime(frames_[i], times[i]);
}

void TMultiFrameOperation::DeleteRecordedFrames() {
    std::vector<int> frames = frames_;
    // Deleting from the highest number down keeps the numbers still to be deleted valid. For
    // frames {2, 5}, frame 5 is deleted first, so frame 2 has not moved when it is reached.
    std::sort(frames.begin(), frames.end(), std::greater<>());
    for (int frame : frames)
        project_->DeleteFrame(frame);
}

bool TMultiFrameOperation::UndoSteps() {
    switch (kind_) {
    case DeleteFrames:
        // The frames must exist again before their pixels can be written back. If that fails, they
        // are deleted again.
        if (!InsertRecordedFrames(timesBefore_)) return false;
        if (!bitmaps_->Undo()) {
            DeleteRecordedFrames();
            return false;
        }
        break;
    case InsertFrames:
        // The inserted frames are just removed. Their palettes need no undo.
        DeleteRecordedFrames();
        return true;
    case AlphaOn:
        if (!project_->EnableAlpha(false, alphaBits_)) return false;
        project_->SetTransparency(transparencyBefore_);
        project_->SetBitDepths(depthsBefore_);
        return true;
    case AlphaOff:
        if (!project_->EnableAlpha(true, alphaBits_)) return spill::FailMemory();
        if (!bitmaps_->Undo()) {
            // The alpha layer that was just switched on is switched off again, returning the
            // project to its after-state.
            project_->EnableAlpha(false, alphaBits_);
            project_->SetTransparency(transparencyAfter_);
            return false;
        }
        project_->SetTransparency(transparencyBefore_);
        project_->SetBitDepths(depthsBefore_);
        break;
    case CanvasSize:
        // The palette setting is changed before the resize and is reset if the resize fails.
        project_->SetEqualPalettes(kColourLayer, equalBefore_);
        if (!project_->Resize(widthBefore_, heightBefore_, false, 3)) {
            project_->SetEqualPalettes(kColourLayer, equalAfter_);
            return spill::FailMemory();
        }
        if (!bitmaps_->Undo()) {
            project_->SetEqualPalettes(kColourLayer, equalAfter_);
            // The canvas returns to its after-size and the after-pixels are put back, so the
            // failed undo leaves the operation applied.
            if (project_->Resize(widthAfter_, heightAfter_, false, 3)) bitmaps_->Redo();
            return false;
        }
        break;
    default: // EditAfter, EditBefore
        if (!bitmaps_->Undo()) return false;
        break;
    }
    // Only cases that reach this point restore palettes. Insertion and the AlphaOn switch return
    // earlier.
    palettes_->Undo();
    return true;
}

bool TMultiFrameOperation::RedoSteps() {
    switch (kind_) {
    case DeleteFrames:
        DeleteRecordedFrames();
        return true;
    case InsertFrames:
        if (!InsertRecordedFrames(timesAfter_)) return false;
        if (!bitmaps_->Redo()) {
            DeleteRecordedFrames();
            return false;
        }
        break;
    case AlphaOn:
        // The switch derives the layer from the state before it, which undo brought back.
        project_->SetTransparency(transparencyBefore_);
        if (!project_->EnableAlpha(true, alphaBits_)) return spill::FailMemory();
        project_->SetTransparency(transparencyAfter_);
        project_->SetBitDepths(depthsAfter_);
        return true;
    case AlphaOff:
        // The result of the switch is not checked. Only the derived settings are set after it.
        project_->EnableAlpha(false, alphaBits_);
        project_->SetTransparency(transparencyAfter_);
        project_->SetBitDepths(depthsAfter_);
        return true;
    case CanvasSize:
        project_->SetEqualPalettes(kColourLayer, equalAfter_);
        if (!project_->Resize(widthAfter_, heightAfter_, false, 3)) {
            project_->SetEqualPalettes(kColourLayer, equalBefore_);
            return spill::FailMemory();
        }
        if (!bitmaps_->Redo()) {
            project_->SetEqualPalettes(kColourLayer, equalBefore_);
            // If the pixels cannot be redone, the canvas returns to its before-size and the
            // before-pixels are put back.
            if (project_->Resize(widthBefore_, heightBefore_, false, 3)) bitmaps_->Undo();
            return false;
        }
        break;
    default:
        if (!bitmaps_->Redo()) return false;
        break;
    }
    palettes_->Redo();
    return true;
}

bool TMultiFrameOperation::Undo() {
    // A group with nothing recorded does nothing in either direction.
    if (!hasContent_) return true;
    if (!SaveRedoState()) return false;
    return UndoSteps();
}

bool TMultiFrameOperation::Redo() {
    // A group that was never undone is still applied.
    if (!hasContent_ || !afterSaved_) return true;
    return RedoSteps();
}

} // namespace quillet
