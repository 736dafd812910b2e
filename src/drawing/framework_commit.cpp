// The drawing framework's commits: each is one undo record (one group when a command paints several
// frames), recorded from the clean copy or from what the drag captured; and the fills, which commit
// as they run.
#include "drawing/framework.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/clean_copy.h"
#include "drawing/paint_mode.h"
#include "drawing/pattern.h"
#include "history/bitmap_operations.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/work_buffers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {

bool TDrawingFramework::TakeMaskSnapshotIfSelection() {
    if (Mode() != kModeSelection) return true;
    if (!project_->HasMask()) maskCreated_ = true;
    if (!project_->HasMask() && !project_->EnableMask(true)) {
        maskCreated_ = false;
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.history.warning.noMemoryForUndo"));
        return false;
    }
    return project_->SnapshotMask(FrameRect());
}

bool TDrawingFramework::CommitFrame(const TRectangle& area, bool inGroup, bool changedArea) {
    const TRectangle r = Intersect(area, FrameRect());
    // The touched cells stand for the area unless something reaches past them: the antialiasing
    // blends the pixels around the stroke. Taken before the reset below, which clears them.
    std::vector<TRectangle> pieces;
    const bool byCells = changedArea && !PaintModeSettings().antialias && HasArea(r);
    if (byCells) pieces = changed_.Pieces();
    const bool selection = Mode() == kModeSelection;
    const TPaintTarget& target = brush_.Target();
    TUndo* undo = project_->Undo();
    TPatternDrawProcessor* pattern = project_->PatternProcessor();
    const bool patterned = pattern && pattern->Enabled() && !inGroup;
    // The before-state captured during the stroke serves a single colour-layer record.
    TByteBlock captured;
    std::vector<TRectangle> capturedCells;
    if (byCells && !selection && undo && !patterned && !inGroup && !project_->IsTileMap() &&
        !project_->AlphaEnabled() && changed_.Captured(project_->WorkingCopy(kLayerColour)))
        captured = changed_.TakeCapture(capturedCells);
    clean_.KeepPreviews();
    changed_.Reset();
    if (!HasArea(r)) return true;

    if (selection) return CommitSelection(r);

    // Pixels outside the selection mask go back to what they were.
    if (const TBooleanMap* mask = project_->GetMask(); mask && target.frame && target.clean) {
        for (int32_t y = r.top; y < r.top + r.height; ++y)
            for (int32_t x = r.left; x < r.left + r.width; ++x) {
                if (mask->GetBit(x, y)) continue;
                target.frame->SetPixel(x, y, target.clean->GetPixel(x, y));
                if (target.alpha && target.cleanAlpha)
                    target.alpha->SetPixel(x, y, target.cleanAlpha->GetPixel(x, y));
            }
    }
    if (PaintModeSettings().antialias) AntialiasStroke(target, r);

    // The state before the edit goes to the work frames, where the history compares.
    TRectangle recorded = r;
    if (patterned) recorded = FrameRect();
    const int frame = project_->CurrentFrame();
    // Where the frame may differ from the clean copy: outside the recorded area the two are equal.
    TRectangle refresh = recorded;
    bool ok = true;
    bool cleanRefreshed = false;
    if (project_->IsTileMap() && !inGroup) {
        host_->CommitTileMap(*project_, r);
    } else if (undo) {
        ok = EnsureWorkBuffers(project_->Width(), project_->Height(), *project_);
        TFrame* cleanColour = project_->WorkingCopy(kLayerColour);
        TFrame* cleanAlpha = project_->AlphaEnabled() ? project_->WorkingCopy(kLayerAlpha) : nullptr;
        if (ok && !patterned && !inGroup && cleanColour) {
            // A single record compares against the clean copy directly: copying a stroke's whole
            // rectangle to the work frames first would cost as much as the comparison itself. The
            // record also brings the clean copy up to date while it takes the state before.
            if (pieces.empty()) pieces.push_back(recorded);
            // A captured state leaves the clean copy's refresh to the next idle moment.
            if (captured.data &&
                undo->RecordCaptured(frame, std::move(capturedCells), std::move(captured), &refresh)) {
                if (HasArea(refresh)) {
                    clean_.Defer(pieces, frame);
                    host_->IdleWorkPending();
                }
            } else {
                ok = undo->RecordStroke(frame, pieces, project_->AlphaEnabled(), cleanColour, cleanAlpha,
                                        &refresh);
            }
            cleanRefreshed = true;
        } else if (ok) {
            if (cleanColour) CopyFrameRect(*cleanColour, *project_->WorkFrame(kLayerColour), recorded);
            if (cleanAlpha)
                if (TFrame* work = project_->WorkFrame(kLayerAlpha))
                    CopyFrameRect(*cleanAlpha, *work, recorded);
            const int layers = project_->AlphaEnabled() ? kBothLayerBits : kColourLayerBit;
            const int32_t x2 = recorded.left + recorded.width - 1, y2 = recorded.top + recorded.height - 1;
            if (patterned)
                ok = pattern->Commit(*undo, frame, r);
            else if (inGroup)
                ok = undo->AddMultiBitmap(frame, recorded, layers, 0);
            else
                ok = undo->RecordBitmap(frame, recorded.left, recorded.top, x2, y2, true,
                                        project_->AlphaEnabled());
        } else {
            ShowError(Text("STRING_CONST.0016"));
        }
    }
    if (!ok) {
        // Nothing could be recorded: the edit is taken back, so undo never meets a state it lacks.
        clean_.Restore(recorded, Mode() == kModeSelection);
        host_->Invalidate(recorded);
        return false;
    }
    // Only committed results reach the clean copy.
    if (TFrame* clean = project_->WorkingCopy(kLayerColour); clean && !cleanRefreshed)
        CopyFrameRect(*project_->ColorFrame(frame), *clean, refresh);
    if (project_->AlphaEnabled() && !cleanRefreshed)
        if (TFrame* clean = project_->WorkingCopy(kLayerAlpha))
            if (TFrame* alpha = project_->AlphaFrame(frame)) CopyFrameRect(*alpha, *clean, refresh);
    UpdateStencilMask(recorded);
    project_->SetModified(true);
    host_->Invalidate(recorded);
    return true;
}

namespace {

bool DiffersOver(const TFrame* frame, const TFrame* clean, const TRectangle& r) {
    if (!frame || !clean || frame->Width() != clean->Width() || frame->Height() != clean->Height()) return false;
    for (int32_t y = r.top; y < r.top + r.height; ++y)
        if (std::memcmp(frame->Row(y) + r.left, clean->Row(y) + r.left, size_t(r.width)) != 0) return true;
    return false;
}

} // namespace

// A Selection-mode commit changes the mask; the gradient fill styles and the airbrush write colours
// into the frame as well, and those are recorded with the mask as one step, so that undo takes both.
bool TDrawingFramework::CommitSelection(const TRectangle& r) {
    const bool created = maskCreated_;
    maskCreated_ = false;
    const int frame = project_->CurrentFrame();
    TFrame* colour = project_->ColorFrame(frame);
    TFrame* alpha = project_->AlphaEnabled() ? project_->AlphaFrame(frame) : nullptr;
    const TFrame* cleanColour = project_->WorkingCopy(kLayerColour);
    const TFrame* cleanAlpha = alpha ? project_->WorkingCopy(kLayerAlpha) : nullptr;
    const bool pixels = DiffersOver(colour, cleanColour, r) || DiffersOver(alpha, cleanAlpha, r);
    auto refuse = [&] {
        clean_.Restore(r, true);
        if (created && project_->HasMask()) project_->EnableMask(false);
        host_->Invalidate(r);
        return false;
    };
    if (settings_.stencilAutoUpdate) {
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.tools.warning.stencilAutoUpdate"));
        return refuse();
    }
    if (TUndo* undo = project_->Undo()) {
        std::unique_ptr<TProcessedOperation> maskRecord;
        if (created) {
            maskRecord = std::make_unique<TMaskCreatedOperation>(&undo->History());
        } else {
            auto record = std::make_unique<TBooleanMapOperation>(&undo->History());
            if (!record->Record(r)) return refuse();
            maskRecord = std::move(record);
        }
        if (pixels) {
            auto bitmap = std::make_unique<TBitmapOperation>(&undo->History(), frame);
            if (!bitmap->Record(r, true, alpha != nullptr, cleanColour, cleanAlpha)) return refuse();
            undo->BeginCombined();
            undo->AddToCombined(std::move(bitmap));
            undo->AddToCombined(std::move(maskRecord));
            undo->EndCombined();
        } else {
            undo->RecordOperation(std::move(maskRecord));
        }
    }
    // Only committed results reach the clean copy.
    if (pixels) {
        if (TFrame* clean = project_->WorkingCopy(kLayerColour)) CopyFrameRect(*colour, *clean, r);
        if (alpha)
            if (TFrame* clean = project_->WorkingCopy(kLayerAlpha)) CopyFrameRect(*alpha, *clean, r);
    }
    project_->SnapshotMask(r);
    project_->SetModified(true);
    host_->Invalidate(r);
    return true;
}

bool TDrawingFramework::Commit(const TRectangle& area) {
    return CommitFrame(area, false);
}

bool TDrawingFramework::CommitChanged(bool inGroup) {
    return CommitFrame(changed_.IsEmpty() ? kEmptyRectangle : changed_.Rect(), inGroup, true);
}

void TDrawingFramework::NextFrame() {
    project_->SetCurrentFrame(project_->CurrentFrame() % project_->FrameCount() + 1);
    clean_.Drop();
    host_->FrameChanged(project_->CurrentFrame());
}

bool TDrawingFramework::RewindsAfterDrawing(int base) {
    return ToolTraits(base).takesNextFrame || base == kToolBox || base == kToolPolygon;
}

void TDrawingFramework::FinishStroke(bool right) {
    // A stroke whose stamps failed is taken back whole; the message follows when the command ends.
    if (notes_.status != TDrawStatus::Done) {
        CancelDrag();
        return;
    }
    CommitChanged();
    const int base = ToolBaseState(state_);
    if (base == kToolFreehand || base == kToolDots || base == kToolSpray) brush_.AdvancePlayback();
    if (base == kToolFreehand || base == kToolFilledCircle || base == kToolFilledBox ||
        base == kToolFilledRotatedEllipse)
        AdvanceCycleColour(right);
    if (settings_.rewindAfterDrawing && RewindsAfterDrawing(base)) brush_.SetCurrentFrame(1);
    if (nextFrameFlag_ && (base == kToolFreehand || base == kToolDots)) NextFrame();
    nextFrameFlag_ = false;
}

bool TDrawingFramework::RefuseInTileMap() {
    if (!project_->IsTileMap()) return false;
    ShowError(Text("STRING_CONST.tools.error.tileMap"));
    return true;
}

// Single-frame brush with Alt+Ctrl: the same stamp on this and every following frame, as one step.
void TDrawingFramework::StampEveryFrame(TPoint stamp, bool right) {
    if (RefuseInTileMap()) return;
    Erase();
    PrepareTarget();
    if (Mode() == kModeSelection) {
        // Every frame shares the one mask: the stamp selects once, as one mask step.
        if (!TakeMaskSnapshotIfSelection()) return;
        PrepareTarget();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        changed_.Reset();
        {
            TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
            StampWithSymmetry(painter, stamp);
        }
        if (notes_.status == TDrawStatus::Done)
            CommitChanged();
        else
            CancelDrag();
        return;
    }
    if (brush_.FrameCount() > 1) {
        notes_.Note(brush_.StampOnFrames(*project_, stamp.x, stamp.y, right, true, Mode()));
        clean_.Drop();
        host_->Invalidate(FrameRect());
        return;
    }
    TUndo* undo = project_->Undo();
    if (undo) undo->BeginMultiBitmap();
    for (int frame = project_->CurrentFrame(); frame <= project_->FrameCount(); ++frame) {
        if (frame != project_->CurrentFrame()) {
            project_->SetCurrentFrame(frame);
            clean_.Drop();
            host_->FrameChanged(frame);
        }
        if (!clean_.Ensure()) break;
        PrepareTarget();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        changed_.Reset();
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
        StampWithSymmetry(painter, stamp);
        if (notes_.status != TDrawStatus::Done) {
            // What this frame's stamps laid down before the failure goes again.
            Erase();
            break;
        }
        if (!CommitChanged(undo != nullptr)) break;
    }
    if (undo) undo->EndMultiBitmap();
}

TFloodFillRequest TDrawingFramework::FillRequest(TPoint point, TPoint second) const {
    TFloodFillRequest request;
    const TPaintTarget& target = brush_.Target();
    request.frame = target.frame;
    // In Selection mode the mask is what the fill paints, not a limit on it.
    request.mask = Mode() == kModeSelection ? nullptr : project_->GetMask();
    request.gradient = target.gradient;
    request.point = point;
    request.second = second;
    request.settings = settings_.fill;
    return request;
}

bool TDrawingFramework::RunFill(const TFloodFillRequest& request, bool right) {
    TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
    TRectangle filled = kEmptyRectangle;
    if (!FloodFill(painter, request, &filled)) {
        Erase();
        ShowError(FloodFillErrorText(request));
        return false;
    }
    clean_.Track(filled); // gradient styles write straight into the frame
    return true;
}

void TDrawingFramework::FillAt(TPoint seed, TPoint second, bool right) {
    const int repeats = std::max(0, settings_.fillRepeat);
    TUndo* undo = project_->Undo();
    const bool group = repeats > 0 && undo;
    if (group) undo->BeginMultiBitmap();
    for (int k = 0; k <= repeats; ++k) {
        if (k > 0) NextFrame();
        if (!clean_.Ensure()) break;
        PrepareTarget();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        changed_.Reset();
        if (!RunFill(FillRequest(seed, second), right)) break;
        if (notes_.status != TDrawStatus::Done) {
            Erase();
            break;
        }
        if (!CommitChanged(group)) break;
    }
    if (group) undo->EndMultiBitmap();
}

void TDrawingFramework::FillPolygon(bool right) {
    Erase();
    // The outline went to the frame; in Selection mode the fill goes to the mask, whose state
    // before is what the undo record compares with.
    if (!TakeMaskSnapshotIfSelection()) return;
    PrepareTarget();
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    changed_.Reset();
    TFloodFillRequest request = FillRequest(points_.front(), points_.back());
    request.polygon = &points_;
    if (!RunFill(request, right)) return;
    CommitChanged();
}

} // namespace quillet
