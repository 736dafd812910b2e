#include "drawing/clean_copy.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/framework.h"
#include "drawing/paint_mode.h"
#include "drawing/touched_area.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/work_buffers.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {

namespace {

// More preview rectangles than this are merged into their bounding box: restoring a little more from
// the clean copy costs less than walking thousands of stamp rectangles.
constexpr size_t kMaxPreviewRects = 32;

} // namespace

void CopyFrameRect(const TFrame& from, TFrame& to, const TRectangle& rect) {
    if (from.Width() != to.Width() || from.Height() != to.Height() || !HasArea(rect)) return;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        // Each row is a stride away from the last, a new stream for the hardware: the next row's
        // source is asked for while this one is copied (commits copy a million pixels and more).
        if (y + 1 < rect.top + rect.height)
            for (int32_t x = 0; x < rect.width; x += 64)
                __builtin_prefetch(from.Row(y + 1) + rect.left + x);
        std::memcpy(to.Row(y) + rect.left, from.Row(y) + rect.left, size_t(rect.width));
    }
}

// ---------------------------------------------------------------------------------------------
// TCleanCopy

void TCleanCopy::SetProject(TProject* project) {
    project_ = project;
    valid_ = false;
}

TRectangle TCleanCopy::FrameRect() const {
    return project_ ? MakeRect(0, 0, project_->Width(), project_->Height()) : kEmptyRectangle;
}

void TCleanCopy::DropAll() {
    valid_ = false;
    deferred_.clear();
}

void TCleanCopy::Defer(const std::vector<TRectangle>& areas, int frame) {
    deferred_.insert(deferred_.end(), areas.begin(), areas.end());
    deferredFrame_ = frame;
}

// Only while the clean copy is still the one of the deferred frame: a clean copy taken anew equals
// the frame.
void TCleanCopy::Flush() {
    if (deferred_.empty()) return;
    const std::vector<TRectangle> areas = std::exchange(deferred_, {});
    if (!project_ || !valid_ || takenFor_ != project_ || frame_ != deferredFrame_ ||
        frame_ != project_->CurrentFrame())
        return;
    TFrame* clean = project_->WorkingCopy(kLayerColour);
    const TFrame* frame = project_->ColorFrame(frame_);
    if (!clean || !frame) return;
    for (const TRectangle& area : areas)
        CopyFrameRect(*frame, *clean, Intersect(area, FrameRect()));
}

bool TCleanCopy::Ensure() {
    if (!project_) return false;
    Flush();
    const bool same = valid_ && takenFor_ == project_ && frame_ == project_->CurrentFrame() &&
                      width_ == project_->Width() && height_ == project_->Height() &&
                      alpha_ == project_->AlphaEnabled() && project_->HasWorkingCopy();
    if (same) return true;
    // Whatever was captured from the clean copy so far no longer matches it.
    changed_.StopCapture();
    if (!project_->TakeWorkingCopy(true)) {
        valid_ = false;
        ShowError(Text("STRING_CONST.0016"));
        return false;
    }
    valid_ = true;
    takenFor_ = project_;
    frame_ = project_->CurrentFrame();
    width_ = project_->Width();
    height_ = project_->Height();
    alpha_ = project_->AlphaEnabled();
    // The commit needs the work frames; sizing them now keeps a fresh project's first release from
    // paying for their allocation. A refusal here is reported by the commit that needs them.
    EnsureWorkBuffers(project_->Width(), project_->Height(), *project_);
    return true;
}

void TCleanCopy::Restore(const TRectangle& rect, bool selectionMode) {
    Flush();
    if (!project_ || !valid_ || takenFor_ != project_ || frame_ != project_->CurrentFrame()) return;
    const TRectangle area = Intersect(rect, FrameRect());
    if (!HasArea(area)) return;
    if (const TFrame* clean = project_->WorkingCopy(kLayerColour))
        if (TFrame* frame = project_->ColorFrame(frame_)) CopyFrameRect(*clean, *frame, area);
    if (project_->AlphaEnabled())
        if (const TFrame* clean = project_->WorkingCopy(kLayerAlpha))
            if (TFrame* frame = project_->AlphaFrame(frame_)) CopyFrameRect(*clean, *frame, area);
    // Selection-mode previews went into the mask; the snapshot taken at their start holds the mask.
    if (selectionMode && project_->HasMaskSnapshot()) project_->RestoreMaskArea(area);
}

void TCleanCopy::Track(const TRectangle& rect) {
    const TRectangle area = Intersect(rect, FrameRect());
    if (!HasArea(area)) return;
    changed_.Include(area);
    previews_.push_back(area);
    if (previews_.size() > kMaxPreviewRects) {
        TGreedyRectangle all;
        for (const TRectangle& r : previews_)
            all.Include(r);
        previews_.assign(1, all.Rect());
    }
}

void TCleanCopy::Erase(IToolHost& host, bool selectionMode) {
    if (previews_.empty()) return;
    for (const TRectangle& r : previews_) {
        Restore(r, selectionMode);
        host.Invalidate(r);
    }
    previews_.clear();
}

// ---------------------------------------------------------------------------------------------
// TTrackingPainter

TTrackingPainter::TTrackingPainter(TZBrush& brush, TCleanCopy& clean, TPaintNotes& notes, int mode, bool right,
                                   bool record)
    : clean_(clean), notes_(notes), inner_(brush, mode, right, record), selection_(mode == kModeSelection),
      right_(right) {
    inner_.projectBackground = clean.Project() ? clean.Project()->BackgroundIndex() : 0;
}

void TTrackingPainter::Stamp(int32_t x, int32_t y) {
    inner_.Stamp(x, y);
    notes_.Note(inner_.Status());
    clean_.Track(MakeRect(x, y, inner_.BrushWidth(), inner_.BrushHeight()));
    notes_.painted = true;
}

void TTrackingPainter::FillSpan(int32_t y, int32_t x1, int32_t x2) {
    if (SelectSpan(y, x1, x2)) return;
    inner_.FillSpan(y, x1, x2);
    notes_.Note(inner_.Status());
    TrackSpan(y, x1, x2);
}

void TTrackingPainter::WrapSpan(int32_t y, int32_t x1, int32_t x2, const TRectangle& shape) {
    if (SelectSpan(y, x1, x2)) return;
    inner_.WrapSpan(y, x1, x2, shape);
    TrackSpan(y, x1, x2);
}

void TTrackingPainter::TileSpan(int32_t y, int32_t x1, int32_t x2) {
    if (SelectSpan(y, x1, x2)) return;
    inner_.TileSpan(y, x1, x2);
    TrackSpan(y, x1, x2);
}

// Filled shapes in Selection mode select their whole area (the brush painter lays nothing down along a
// span there): the primary button adds the span to the mask, the secondary takes it out.
bool TTrackingPainter::SelectSpan(int32_t y, int32_t x1, int32_t x2) {
    if (!selection_) return false;
    TProject* project = clean_.Project();
    if (!project || y < 0 || y >= project->Height()) return true;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, project->Width() - 1);
    if (x1 > x2) return true;
    if (!project->HasMask() && !project->EnableMask(true)) {
        notes_.Note(TDrawStatus::NoMask);
        return true;
    }
    TBooleanMap& mask = *project->GetMask();
    for (int32_t x = x1; x <= x2; ++x)
        right_ ? mask.ClearBit(x, y) : mask.SetBit(x, y);
    TrackSpan(y, x1, x2);
    return true;
}

void TTrackingPainter::TrackSpan(int32_t y, int32_t x1, int32_t x2) {
    clean_.Track(RectFromCorners(x1, y, x2, y));
    notes_.painted = true;
}

} // namespace quillet
