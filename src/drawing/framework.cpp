#include "drawing/framework.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/clean_copy.h"
#include "drawing/paint_mode.h"
#include "drawing/pattern.h"
#include "drawing/quick_selection.h"
#include "drawing/shapes_brush.h"
#include "drawing/symmetry.h"
#include "history/bitmap_operations.h"
#include "history/operation.h"
#include "history/undo.h"
#include "history/undo_subject.h"
#include "model/frame.h"
#include "model/gradient.h"
#include "model/project.h"
#include "model/stencil.h"
#include "model/work_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace quillet {

namespace {

TRectangle Bounds(const std::vector<TPoint>& points) {
    TGreedyRectangle box;
    // Vertices are pixel corners: the pixels right of and below the last ones count too.
    for (const TPoint& p : points)
        box.Include(MakeRect(p.x, p.y, 2, 2));
    return box.Rect();
}

// The drag's end point, moved so that the drag spans a square when asked.
TPoint SquaredEnd(TPoint a, TPoint b, bool square) {
    if (!square) return b;
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    const int64_t m = std::max(std::llabs(dx), std::llabs(dy));
    dx = dx < 0 ? -m : m;
    dy = dy < 0 ? -m : m;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000 + 1, 1000000)); };
    return {clamp(a.x + dx), clamp(a.y + dy)};
}

} // namespace

TDrawingFramework::TDrawingFramework(TZBrush& brush, TPalette* palette)
    : brush_(brush), palette_(palette), host_(&noHost_) {}

TDrawingFramework::~TDrawingFramework() = default;

void TDrawingFramework::SetProject(TProject* project) {
    if (project == project_) return;
    EndPending();
    clean_.Flush();
    project_ = project;
    clean_.SetProject(project);
    points_.clear();
}

// ---------------------------------------------------------------------------------------------
// Clean copy, previews and targets

bool TDrawingFramework::Ready() const {
    return project_ && !locked_ && project_->FrameCount() > 0;
}

TRectangle TDrawingFramework::FrameRect() const {
    return project_ ? MakeRect(0, 0, project_->Width(), project_->Height()) : kEmptyRectangle;
}

void TDrawingFramework::FrameChangedOutside() {
    clean_.DropAll();
}

void TDrawingFramework::PrepareTarget() {
    changed_.SetFrameSize(project_->Width(), project_->Height());
    if (strokeMap_.Width() != project_->Width() || strokeMap_.Height() != project_->Height()) {
        // A fresh map's pages are only mapped on first touch; clearing it now, on the hover, keeps
        // those faults out of the first stroke's moves.
        if (strokeMap_.SetSize(project_->Width(), project_->Height())) strokeMap_.Clear();
    }
    brush_.SetTarget(PaintTargetFor(*project_, &strokeMap_, palette_, settings_.alphaLinked));
    brush_.SetClipRect(0, 0, project_->Width(), project_->Height());
}

// The drag's touched cells keep the clean copy's bytes as they are first touched, so the commit
// finds the undo record's before-state ready and a long stroke's release copies nothing (the clean
// copy catches up at the idle moment after it). Colour-only projects whose frame fits the largest
// store the history keeps between records.
void TDrawingFramework::StartCapture() {
    TUndo* undo = project_->Undo();
    const TFrame* clean = project_->WorkingCopy(kLayerColour);
    constexpr int64_t kLargestStore = int64_t(64) << 20;
    const int64_t frameBytes = int64_t(project_->Width()) * project_->Height();
    if (!undo || !clean || project_->AlphaEnabled() || project_->IsTileMap() || Mode() == kModeSelection ||
        frameBytes > kLargestStore)
        return;
    TByteBlock none;
    if (changed_.StartCapture(clean, none)) return;
    TByteBlock store = undo->History().TakeBlock(size_t(frameBytes));
    if (!store.data) return;
    changed_.StartCapture(clean, store);
    if (store.data) undo->History().GiveBack(std::move(store));
}

void TDrawingFramework::Erase() {
    clean_.Erase(*host_, Mode() == kModeSelection);
}

void TDrawingFramework::EraseBrushPreview() {
    clean_.Flush();
    Erase();
}

int TDrawingFramework::Mode() const {
    return quick_.Active() ? kModeSelection : settings_.mode;
}

TPoint TDrawingFramework::StampPosition(int32_t x, int32_t y) const {
    const TPoint top =
        GripPosition(brush_.grip, x, y, brush_.Width(), brush_.Height(), customGrip_.x, customGrip_.y);
    return settings_.grid.Snap(top);
}

TPoint TDrawingFramework::ApplyAxisLock(uint8_t shift, TPoint p) {
    if (!(shift & kToolShift) || !ToolTraits(ToolBaseState(state_)).locksAxis) {
        lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
        return p;
    }
    if (!lockVertical_ && !lockHorizontal_ && !lockWaiting_) {
        lockWaiting_ = true;
        lockOrigin_ = button_ != kToolButtonNone ? pointer_ : p;
    }
    if (lockWaiting_) {
        const int64_t dx = std::llabs(int64_t(p.x) - lockOrigin_.x),
                      dy = std::llabs(int64_t(p.y) - lockOrigin_.y);
        if (dy < dx) lockHorizontal_ = true;
        if (dx < dy) lockVertical_ = true;
        if (lockHorizontal_ || lockVertical_) lockWaiting_ = false;
    }
    if (lockHorizontal_) p.y = lockOrigin_.y;
    if (lockVertical_) p.x = lockOrigin_.x;
    return p;
}

void TDrawingFramework::StampWithSymmetry(IShapePainter& painter, TPoint stamp) {
    TSymmetry* symmetry = project_->lockGrid.symmetry.get();
    if (!symmetry || symmetry->GetKind() == TSymmetry::kOff) {
        painter.Stamp(stamp.x, stamp.y);
        return;
    }
    // Copies turn about the brush's centre, not its top-left corner.
    const int32_t hw = brush_.Width() / 2, hh = brush_.Height() / 2;
    const std::vector<TPoint> copies = symmetry->Compute({stamp.x + hw, stamp.y + hh});
    for (const TPoint& c : copies)
        painter.Stamp(c.x - hw, c.y - hh);
}

void TDrawingFramework::DrawPixelLine(TPoint a, TPoint b, uint8_t colour) {
    TFrame* frame = brush_.Target().frame;
    if (!frame) return;
    for (const TPoint& p : LinePoints(a.x, a.y, b.x, b.y)) {
        if (p.x < 0 || p.y < 0 || p.x >= frame->Width() || p.y >= frame->Height()) continue;
        frame->SetPixel(p.x, p.y, colour);
        clean_.Track(MakeRect(p.x, p.y, 1, 1));
    }
}

void TDrawingFramework::DrawRubberBand(const TRectangle& rect) {
    if (!HasArea(rect)) return;
    const uint8_t fg = uint8_t(brush_.DrawingColours().foreground);
    const int32_t r = rect.left + rect.width - 1, b = rect.top + rect.height - 1;
    DrawPixelLine({rect.left, rect.top}, {r, rect.top}, fg);
    DrawPixelLine({r, rect.top}, {r, b}, fg);
    DrawPixelLine({r, b}, {rect.left, b}, fg);
    DrawPixelLine({rect.left, b}, {rect.left, rect.top}, fg);
}

void TDrawingFramework::DrawPolygonOutline() {
    const uint8_t fg = uint8_t(brush_.DrawingColours().foreground);
    for (size_t k = 1; k < points_.size(); ++k)
        DrawPixelLine(points_[k - 1], points_[k], fg);
    if (points_.size() == 1) DrawPixelLine(points_[0], points_[0], fg);
}

TRectangle TDrawingFramework::ShapeBox(TPoint a, TPoint b, bool square, bool centred) const {
    const TPoint end = SquaredEnd(a, b, square);
    const int64_t dx = int64_t(end.x) - a.x, dy = int64_t(end.y) - a.y;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000 + 1, 1000000)); };
    if (centred) return RectFromCorners(clamp(a.x - dx), clamp(a.y - dy), clamp(a.x + dx), clamp(a.y + dy));
    return RectFromCorners(a.x, a.y, clamp(a.x + dx), clamp(a.y + dy));
}

void TDrawingFramework::DrawShape(TPoint a, TPoint b, bool right, bool square) {
    const int base = ToolBaseState(state_);
    const bool circle = base == kToolCircle || base == kToolFilledCircle || base == kToolRotatedEllipse ||
                        base == kToolFilledRotatedEllipse;
    const bool centred = circle && settings_.centredCircles;
    const TRectangle box = ShapeBox(a, b, square, centred);
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
    const TOutlineOptions options = Outline();
    // Symmetry repeats the shape between the copies of its two defining pointer positions; copy 0 is
    // the shape itself. The square is settled on the user's own drag first.
    const std::vector<TPoint> from = Copies(a), to = Copies(SquaredEnd(a, b, square));
    for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
        const TRectangle copy = k == 0 ? box : ShapeBox(from[k], to[k], false, centred);
        const int32_t x2 = copy.left + copy.width - 1, y2 = copy.top + copy.height - 1;
        // Outlines place the brush: the box corners are pointer positions, the stamps go through the grip.
        const TPoint s1 = StampPosition(copy.left, copy.top), s2 = StampPosition(x2, y2);
        switch (base) {
        case kToolBox:
            DrawBox(painter, s1.x, s1.y, s2.x, s2.y, options);
            break;
        case kToolFilledBox:
            FillBox(painter, copy.left, copy.top, x2, y2, settings_.shapeFillStyle);
            break;
        case kToolCircle:
        case kToolRotatedEllipse:
            DrawEllipse(painter, s1.x, s1.y, s2.x, s2.y, options);
            break;
        case kToolFilledCircle:
        case kToolFilledRotatedEllipse:
            FillEllipse(painter, copy.left, copy.top, x2, y2, settings_.shapeFillStyle);
            break;
        default:
            break;
        }
    }
    painter.EndShape();
    host_->ShowStatus(
        Text("STRING_CONST.tools.status.shape", {std::to_string(box.left), std::to_string(box.top),
                                                 std::to_string(box.width), std::to_string(box.height)}));
}

void TDrawingFramework::DrawRotated(bool right) {
    const TRectangle& box = rotatedBox_;
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
    // Each symmetry copy is the same ellipse about the copy of its centre, turned with the copy: cyclic
    // copies by k steps, mirrored ones reflected first (an ellipse at angle a mirrors to -a).
    const TPoint centre{box.left + box.width / 2, box.top + box.height / 2};
    const std::vector<TPoint> centres = Copies(centre);
    const TSymmetry* symmetry = project_->lockGrid.symmetry.get();
    const size_t dots = centres.size() > 1 && symmetry ? size_t(std::max(1, symmetry->Dots())) : 1;
    const double step = 360.0 / double(dots);
    for (size_t k = 0; k < centres.size(); ++k) {
        const double angle =
            k < dots ? rotatedAngle_ + double(k) * step : -rotatedAngle_ + double(k - dots) * step;
        const int32_t left = centres[k].x - (centre.x - box.left), top = centres[k].y - (centre.y - box.top);
        const int32_t x2 = left + box.width - 1, y2 = top + box.height - 1;
        if (ToolBaseState(state_) == kToolFilledRotatedEllipse) {
            FillRotatedEllipse(painter, left, top, x2, y2, angle, settings_.shapeFillStyle);
        } else {
            const TPoint s1 = StampPosition(left, top), s2 = StampPosition(x2, y2);
            DrawRotatedEllipse(painter, s1.x, s1.y, s2.x, s2.y, angle, Outline());
        }
    }
    painter.EndShape();
}

void TDrawingFramework::SetStatusLine(TPoint a, TPoint b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    char length[32], angle[32];
    std::snprintf(length, sizeof length, "%.1f", std::sqrt(dx * dx + dy * dy));
    std::snprintf(angle, sizeof angle, "%.1f", (a == b) ? 0.0 : AngleDegrees(a, b));
    host_->ShowStatus(Text("STRING_CONST.tools.status.line", {length, angle}));
}

// ---------------------------------------------------------------------------------------------
// Symmetry copies and Color Cycle

std::vector<TPoint> TDrawingFramework::Copies(TPoint p) {
    TSymmetry* symmetry = project_ ? project_->lockGrid.symmetry.get() : nullptr;
    if (!symmetry || symmetry->GetKind() == TSymmetry::kOff) return {p};
    return symmetry->Compute(p);
}

void TDrawingFramework::DrawLines(IShapePainter& painter, TPoint from, TPoint to) {
    const std::vector<TPoint> starts = Copies(from), ends = Copies(to);
    const TOutlineOptions options = Outline();
    for (size_t k = 0; k < starts.size() && k < ends.size(); ++k) {
        const TPoint a = StampPosition(starts[k].x, starts[k].y), b = StampPosition(ends[k].x, ends[k].y);
        DrawLine(painter, a.x, a.y, b.x, b.y, options);
    }
}

// A curve through three pointer positions and its symmetry copies, all into the same stroke so
// that they are committed as one step. Copy 0 is the curve itself.
void TDrawingFramework::DrawCurves(IShapePainter& painter, TPoint from, TPoint through, TPoint to) {
    const std::vector<TPoint> starts = Copies(from), bends = Copies(through), ends = Copies(to);
    const TOutlineOptions options = Outline();
    for (size_t k = 0; k < starts.size() && k < bends.size() && k < ends.size(); ++k) {
        const TPoint a = StampPosition(starts[k].x, starts[k].y), c = StampPosition(bends[k].x, bends[k].y),
                     b = StampPosition(ends[k].x, ends[k].y);
        DrawCurve(painter, a, c, b, options);
    }
}

// The polygon's own edges were committed one by one; when it ends, every symmetry copy of all of
// them is drawn and committed as one step.
void TDrawingFramework::DrawPolygonCopies(bool right) {
    if (polygonPointers_.size() < 2) return;
    const TSymmetry* symmetry = project_->lockGrid.symmetry.get();
    if (!symmetry || symmetry->GetKind() == TSymmetry::kOff) return;
    std::vector<std::vector<TPoint>> copies;
    copies.reserve(polygonPointers_.size());
    for (const TPoint& p : polygonPointers_)
        copies.push_back(Copies(p));
    if (!clean_.Ensure()) return;
    PrepareTarget();
    changed_.Reset();
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    {
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        const TOutlineOptions options = Outline();
        for (size_t k = 1; k < copies[0].size(); ++k)
            for (size_t i = 1; i < copies.size(); ++i) {
                if (k >= copies[i].size() || k >= copies[i - 1].size()) continue;
                const TPoint a = StampPosition(copies[i - 1][k].x, copies[i - 1][k].y),
                             b = StampPosition(copies[i][k].x, copies[i][k].y);
                DrawLine(painter, a.x, a.y, b.x, b.y, options);
            }
        painter.EndShape();
    }
    CommitChanged();
}

TOutlineOptions TDrawingFramework::Outline() const {
    TOutlineOptions options{&settings_.line, &settings_.grid};
    // Outlines in Color Cycle run through the current gradient along their length.
    if (Mode() == kModeColorCycle)
        if (const TGradient* gradient = brush_.Target().gradient) {
            options.colourCycle = true;
            options.cycleStart = gradient->start;
            options.cycleEnd = gradient->end;
        }
    return options;
}

void TDrawingFramework::AdvanceCycleColour(bool right) {
    // The right button paints the background colour, which never cycles.
    if (right || !project_ || Mode() != kModeColorCycle) return;
    const int layer = brush_.Target().alphaLayer ? kLayerAlpha : kLayerColour;
    TGradient& gradient = project_->Gradient(project_->CurrentGradient(layer));
    const int colour = gradient.NextIndex();
    brush_.SetColors(colour, brush_.TransparentColor(), false);
    host_->PaintColourChanged(colour);
}

// ---------------------------------------------------------------------------------------------
// Brush tools: resize, shear, bend and free rotation (the drag itself is TBrushTransformDrag).

void TDrawingFramework::PreviewTransform(TPoint pointer) {
    Erase();
    if (!clean_.Ensure()) return;
    PrepareTarget();
    clean_.Track(transform_.Preview(brush_, palette_, pointer, project_->Width(), project_->Height()));
}

void TDrawingFramework::ApplyTransform(TPoint pointer) {
    Erase();
    if (!transform_.Apply(brush_, pointer)) return;
    host_->BrushChanged();
    // Big brushes are easier to place dot by dot.
    int next = previousTool_;
    if (next == kToolFreehand || next == kToolDots)
        next = int64_t(brush_.Width()) * brush_.Height() < 4096 ? kToolFreehand : kToolDots;
    SetToolState(next);
}

void TDrawingFramework::CancelTransform() {
    Erase();
    button_ = kToolButtonNone;
}

// Colour layer commits keep the stencil's mask in step with the pixels when its automatic update is on.
void TDrawingFramework::UpdateStencilMask(const TRectangle& area) {
    if (!settings_.stencilAutoUpdate || brush_.Target().alphaLayer) return;
    TBooleanMap* mask = project_->GetMask();
    const TStencil& stencil = project_->Stencil();
    const TFrame* frame = project_->ColorFrame(project_->CurrentFrame());
    if (!mask || !frame || !stencil.HasMembers()) return;
    stencil.ApplyToMaskArea(*mask, *frame, area);
    // Selection previews restore the mask from its snapshot, which must not bring the old bits back.
    if (project_->HasMaskSnapshot()) project_->SnapshotMask(area);
}

// The quick stencil: the colour under the pointer joins the stencil (the secondary button takes it
// out) and the mask is rebuilt from the stencil over the whole frame, as one mask step.
void TDrawingFramework::QuickStencil(int button, int32_t x, int32_t y) {
    const TFrame* frame = project_->ColorFrame(project_->CurrentFrame());
    if (!frame || x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) return;
    Erase();
    if (!ApplyQuickStencil(*project_, *frame, frame->GetPixel(x, y), button == kToolButtonSecondary)) return;
    host_->Invalidate(FrameRect());
    host_->StencilChanged();
}

void TDrawingFramework::ShowHover(int32_t x, int32_t y) {
    Erase();
    // Selection-mode strokes change the mask, which a hover must not touch. Follow-up stages are the
    // exception: their first stage took the mask's snapshot, which erases their previews again.
    if (Mode() == kModeSelection && !(ToolIsFollowUpStage(state_) && project_ && project_->HasMaskSnapshot()))
        return;
    if (!clean_.Ensure()) return;
    PrepareTarget();
    const TPoint p = ApplyAxisLock(0, {x, y});
    const TPoint stamp = StampPosition(p.x, p.y);
    switch (state_) {
    case kToolPolygonNext: {
        if (points_.empty()) return;
        brush_.BeginStroke(Mode(), firstButton_ == kToolButtonSecondary);
        brush_.ResetStroke();
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), firstButton_ == kToolButtonSecondary, false);
        DrawLine(painter, points_.back().x, points_.back().y, stamp.x, stamp.y, Outline());
        return;
    }
    case kToolFilledPolygonNext:
    case kToolGetPolygonNext:
        if (points_.empty()) return;
        DrawPolygonOutline();
        DrawPixelLine(points_.back(), p, uint8_t(brush_.DrawingColours().foreground));
        return;
    case kToolCurveBend: {
        const bool right = firstButton_ == kToolButtonSecondary;
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        DrawCurves(painter, curveFrom_, p, curveTo_);
        painter.EndShape();
        return;
    }
    case kToolRotatedEllipseTurn:
    case kToolFilledRotatedEllipseTurn: {
        const TPoint centre{rotatedBox_.left + rotatedBox_.width / 2,
                            rotatedBox_.top + rotatedBox_.height / 2};
        rotatedAngle_ = AngleDegrees(centre, {x, y});
        DrawRotated(firstButton_ == kToolButtonSecondary);
        return;
    }
    case kToolCropConfirm:
        DrawRubberBand(crop_);
        return;
    default:
        break;
    }
    if (!ToolShowsBrush(state_)) return;
    brush_.BeginStroke(Mode(), false);
    brush_.ResetStroke();
    TTrackingPainter painter(brush_, clean_, drew_, Mode(), false, false);
    StampWithSymmetry(painter, stamp);
}

// ---------------------------------------------------------------------------------------------
// Commit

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

    if (selection) {
        if (settings_.stencilAutoUpdate) {
            services().messages->Show(MessageKind::Warning,
                                      Text("STRING_CONST.tools.warning.stencilAutoUpdate"));
            project_->RestoreMaskArea(r);
            host_->Invalidate(r);
            return false;
        }
        const bool created = maskCreated_;
        maskCreated_ = false;
        if (undo && created) {
            undo->RecordOperation(std::make_unique<TMaskCreatedOperation>(&undo->History()));
        } else if (undo && !undo->RecordMask(r)) {
            project_->RestoreMaskArea(r);
            host_->Invalidate(r);
            return false;
        }
        project_->SnapshotMask(r);
        project_->SetModified(true);
        host_->Invalidate(r);
        return true;
    }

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

void TDrawingFramework::FinishStroke(bool right) {
    CommitChanged();
    const int base = ToolBaseState(state_);
    if (base == kToolFreehand || base == kToolDots || base == kToolSpray) brush_.AdvancePlayback();
    if (base == kToolFreehand || base == kToolFilledCircle || base == kToolFilledBox ||
        base == kToolFilledRotatedEllipse)
        AdvanceCycleColour(right);
    if (settings_.rewindAfterDrawing && ToolTraits(base).takesNextFrame) brush_.SetCurrentFrame(1);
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
    if (brush_.FrameCount() > 1) {
        brush_.StampOnFrames(*project_, stamp.x, stamp.y, right, true, Mode());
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
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        StampWithSymmetry(painter, stamp);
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
    TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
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

void TDrawingFramework::Pipette(int button, uint8_t shift, int32_t x, int32_t y) {
    const TFrame* frame = brush_.Target().frame;
    if (!frame || x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) return;
    const int colour = frame->GetPixel(x, y);
    const bool secondary = button == kToolButtonSecondary;
    if (shift & kToolShift) {
        host_->ColourPicked(colour, secondary, true);
        return;
    }
    TDrawingColours colours = brush_.DrawingColours();
    if (shift & settings_.frameModifier) {
        // Every pixel of that colour takes the drawing colour, through the mask, as one step.
        TFrame* target = brush_.Target().frame;
        const TBooleanMap* mask = project_->GetMask();
        const uint8_t to = uint8_t(secondary ? colours.background : colours.foreground);
        changed_.Reset();
        for (int32_t py = 0; py < target->Height(); ++py) {
            uint8_t* row = target->Row(py);
            for (int32_t px = 0; px < target->Width(); ++px)
                if (row[px] == colour && (!mask || mask->GetBit(px, py))) {
                    row[px] = to;
                    changed_.Include(MakeRect(px, py, 1, 1));
                }
        }
        CommitChanged();
        return;
    }
    (secondary ? colours.background : colours.foreground) = colour;
    brush_.SetDrawingColours(colours);
    host_->ColourPicked(colour, secondary, false);
    if (!secondary && !temporary_) ReturnToPrevious();
}

void TDrawingFramework::GrabDone(bool ok) {
    clean_.Drop(); // a cut changed the frame
    host_->Invalidate(FrameRect());
    if (!ok) return;
    SetToolState(settings_.dotsAfterGrab ? kToolDots : previousTool_);
}

void TDrawingFramework::ReturnToPrevious() {
    SetToolState(previousTool_);
}

void TDrawingFramework::MiddleButton(uint8_t shift) {
    // Like a menu command: whatever is pending ends before the history moves.
    EndPending();
    TUndo* undo = project_->Undo();
    if (!undo) return;
    const TUndoResult result = (shift & kToolShift) ? undo->Redo() : undo->Undo();
    clean_.Drop();
    host_->Invalidate(HasArea(result.area) ? result.area : FrameRect());
}

// ---------------------------------------------------------------------------------------------
// Tool selection, cancelling, keys

void TDrawingFramework::SetToolState(int state, bool temporary) {
    clean_.Flush();
    if (state < 0 || state >= kToolStateCount) return;
    if (state == kToolQuickSelection) {
        // The menu's way to the quick selection: as the key would, with the tool chosen now.
        EndPending();
        if (state_ == kToolQuickStencil) state_ = quick_.ToolBefore();
        if (!quick_.Active()) EnterQuickSelection();
        return;
    }
    EndPending();
    // Choosing a tool ends the quick selection; a key release after it finds nothing to end.
    quick_.Drop();
    if (ToolTraits(state).returnsToPrevious && !ToolTraits(state_).returnsToPrevious) previousTool_ = state_;
    if (!ToolTraits(state).returnsToPrevious) previousTool_ = state;
    state_ = state;
    temporary_ = temporary;
    points_.clear();
    host_->ToolChanged(ToolState());
}

void TDrawingFramework::Cancel() {
    Erase();
    // A mask brought into being by a first stage that never committed goes with it.
    if (maskCreated_ && button_ == kToolButtonNone) {
        if (project_ && project_->HasMask()) project_->EnableMask(false);
        maskCreated_ = false;
    }
    if (ToolIsFollowUpStage(state_)) {
        state_ = ToolBaseState(state_);
        points_.clear();
        host_->ToolChanged(ToolState());
    }
}

void TDrawingFramework::EndPending() {
    if (!project_) return;
    clean_.Flush();
    // A brush transformation is only ever applied by its own release, never by a command in between.
    if (button_ != kToolButtonNone && ToolTraits(state_).transformsBrush) CancelTransform();
    if (button_ != kToolButtonNone) PointerUp(button_, 0, pointer_.x, pointer_.y);
    Cancel();
    button_ = kToolButtonNone;
}

void TDrawingFramework::PointerLeft() {
    clean_.Flush();
    if (button_ == kToolButtonNone && ToolShowsBrush(state_)) Erase();
}

void TDrawingFramework::KeyDown(int key, uint8_t shift) {
    (void)shift;
    if (!Ready()) return;
    clean_.Flush();
    if (key == kToolKeyEscape) {
        if (state_ == kToolMoveCanvas || state_ == kToolQuickStencil) {
            if (state_ == kToolQuickStencil && quick_.HasToolBefore()) {
                LeaveQuickSelection(false);
                return;
            }
            ReturnToPrevious();
            return;
        }
        if (quick_.Active()) {
            // Escape takes back the mask stroke in progress, then a follow-up stage, then the quick
            // selection itself (without passing to the quick stencil).
            if (button_ != kToolButtonNone) {
                CancelDrag();
                drew_ = true;
            } else if (ToolIsFollowUpStage(state_)) {
                Cancel();
            } else {
                LeaveQuickSelection(false);
            }
            return;
        }
        if (button_ == kToolButtonNone)
            Cancel();
        else if (ToolTraits(state_).transformsBrush)
            CancelTransform();
        return;
    }
    if (key == kToolKeyAsterisk) {
        host_->ToggleColourCycling();
        return;
    }
    if (settings_.quickSelectionKey != 0 && key == settings_.quickSelectionKey &&
        button_ == kToolButtonNone) {
        if (state_ == kToolQuickStencil)
            LeaveQuickSelection(false);
        else if (!quick_.Active())
            EnterQuickSelection(); // auto-repeat of the held key finds it active and does nothing
    }
}

void TDrawingFramework::KeyUp(int key, uint8_t shift) {
    (void)shift;
    if (!Ready()) return;
    clean_.Flush();
    if (key == kToolKeyShift) lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
    if (settings_.quickSelectionKey == 0 || key != settings_.quickSelectionKey || !quick_.Active()) return;
    if (button_ != kToolButtonNone) {
        // The stroke under way still goes into the mask; its release ends the quick selection.
        quick_.EndWithRelease();
        return;
    }
    LeaveQuickSelection(!drew_);
}

void TDrawingFramework::EnterQuickSelection() {
    EndPending();
    state_ = quick_.Enter(state_);
    drew_ = false;
    host_->ToolChanged(ToolState());
}

// Back to the tool chosen before the key went down, or on to the quick stencil.
void TDrawingFramework::LeaveQuickSelection(bool toStencil) {
    // A polygon or curve half-way through ends here; what it committed stays in the mask. A drag
    // still under way is released into the mask first.
    quick_.ClearEndWithRelease();
    EndPending();
    state_ = quick_.Leave(toStencil);
    points_.clear();
    host_->ToolChanged(ToolState());
}

// The drag in progress goes without a trace: previews (in the frame or the mask) are restored and
// nothing is recorded. The release that follows finds no button held.
void TDrawingFramework::CancelDrag() {
    Erase();
    // The mask this stroke brought into being goes with it.
    if (maskCreated_ && project_->HasMask()) project_->EnableMask(false);
    maskCreated_ = false;
    changed_.Reset();
    button_ = kToolButtonNone;
    nextFrameFlag_ = false;
    if (ToolIsFollowUpStage(state_)) {
        state_ = ToolBaseState(state_);
        points_.clear();
    }
    if (quick_.EndsWithRelease()) LeaveQuickSelection(false);
}

void TDrawingFramework::DoubleClick(uint8_t shift, int32_t, int32_t) {
    if (!Ready() || state_ != kToolPipette || (shift & settings_.frameModifier)) return;
    clean_.Flush();
    host_->EditForegroundColour();
    clean_.Drop();
}

// ---------------------------------------------------------------------------------------------
// Pointer input

void TDrawingFramework::PointerDown(int button, uint8_t shift, int32_t x, int32_t y) {
    if (!Ready() || button == kToolButtonMiddle || button == kToolButtonNone) return;
    clean_.Flush();
    if (button_ != kToolButtonNone) return; // a second button while dragging changes nothing
    const bool right = button == kToolButtonSecondary;
    const bool frameMod = (shift & settings_.frameModifier) != 0;
    const bool everyFrame = frameMod && (shift & settings_.everyFrameModifier) != 0;
    lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
    if (ToolTraits(state_).snaps) {
        x = settings_.grid.SnapX(x);
        y = settings_.grid.SnapY(y);
    }
    // A corner stage's press keeps the outline drawn so far.
    if (!ToolTraits(state_).collectsCorners) Erase();
    if (!clean_.Ensure()) return;
    PrepareTarget();
    pointer_ = {x, y};
    const TPoint p = ApplyAxisLock(shift, {x, y});
    const TPoint stamp = StampPosition(p.x, p.y);
    // Mask strokes stay on the frame they select on.
    nextFrameFlag_ =
        frameMod && !everyFrame && !quick_.Active() && ToolTraits(ToolBaseState(state_)).takesNextFrame;
    changed_.Reset();
    StartCapture();
    anchorPointer_ = p;
    if (ToolTraits(state_).transformsBrush) {
        if (button != kToolButtonPrimary) return;
        button_ = button;
        transform_.Begin(state_, brush_, {x, y}, StampPosition(x, y));
        PreviewTransform({x, y});
        return;
    }

    switch (state_) {
    case kToolFreehand:
    case kToolDots:
        if (everyFrame && !quick_.Active()) {
            nextFrameFlag_ = false;
            StampEveryFrame(stamp, right);
            return;
        }
        if (!TakeMaskSnapshotIfSelection()) return;
        button_ = button;
        anchor_ = previous_ = lastDot_ = stamp;
        brush_.ResetStroke();
        brush_.BeginStroke(Mode(), right);
        {
            TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
            StampWithSymmetry(painter, stamp);
        }
        if (state_ == kToolDots) AdvanceCycleColour(right);
        return;
    case kToolSpray:
        if (RefuseInTileMap()) return;
        button_ = button;
        previous_ = p;
        brush_.ResetStroke();
        brush_.BeginStroke(Mode(), right);
        PointerMove(shift, x, y);
        return;
    case kToolCurveBend:
    case kToolRotatedEllipseTurn:
    case kToolFilledRotatedEllipseTurn:
    case kToolCropConfirm:
        button_ = button;
        ShowHover(x, y);
        return;
    case kToolPolygon:
        if (!TakeMaskSnapshotIfSelection()) return;
        points_.assign(1, stamp);
        polygonPointers_.assign(1, p);
        firstButton_ = button;
        button_ = button;
        state_ = kToolPolygonNext;
        return;
    case kToolFilledPolygon:
    case kToolGetPolygon:
        points_.assign(1, p);
        firstButton_ = button;
        button_ = button;
        state_ = state_ == kToolGetPolygon ? kToolGetPolygonNext : kToolFilledPolygonNext;
        DrawPolygonOutline();
        return;
    case kToolPolygonNext:
    case kToolFilledPolygonNext:
    case kToolGetPolygonNext:
        button_ = button;
        return;
    case kToolGetFreehand:
        points_.assign(1, p);
        button_ = button;
        DrawPolygonOutline();
        return;
    default:
        break;
    }
    if (!TakeMaskSnapshotIfSelection()) return;
    button_ = button;
    firstButton_ = button;
    anchor_ = previous_ = p;
    if (state_ == kToolLine || state_ == kToolCurve) anchor_ = previous_ = stamp;
    PointerMove(shift, x, y);
}

void TDrawingFramework::PointerMove(uint8_t shift, int32_t x, int32_t y) {
    if (!Ready()) return;
    clean_.Flush();
    if (ToolTraits(state_).snaps) {
        x = settings_.grid.SnapX(x);
        y = settings_.grid.SnapY(y);
    }
    if (button_ == kToolButtonNone) {
        if (!(shift & kToolShift)) lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
        pointer_ = {x, y};
        ShowHover(x, y);
        return;
    }
    const bool right = button_ == kToolButtonSecondary;
    const TPoint p = ApplyAxisLock(shift, {x, y});
    pointer_ = {x, y};
    const TPoint stamp = StampPosition(p.x, p.y);
    const bool square = (shift & settings_.frameModifier) && !(shift & settings_.everyFrameModifier);
    if (ToolTraits(state_).transformsBrush) {
        PreviewTransform({x, y});
        return;
    }
    switch (state_) {
    case kToolFreehand: {
        if (stamp == previous_) return;
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        const std::vector<TPoint> line = LinePoints(previous_.x, previous_.y, stamp.x, stamp.y);
        for (size_t k = 1; k < line.size(); ++k) {
            StampWithSymmetry(painter, line[k]);
            AdvanceCycleColour(right);
        }
        brush_.AdvancePlayback();
        previous_ = stamp;
        return;
    }
    case kToolDots: {
        const double dx = double(stamp.x) - lastDot_.x, dy = double(stamp.y) - lastDot_.y;
        if (std::sqrt(dx * dx + dy * dy) < std::max(1, settings_.dotSpacing)) return;
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        StampWithSymmetry(painter, stamp);
        AdvanceCycleColour(right);
        brush_.AdvancePlayback();
        lastDot_ = previous_ = stamp;
        return;
    }
    case kToolSpray: {
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        const TDrawingColours& colours = brush_.DrawingColours();
        auto burst = [&](TPoint centre) {
            for (const TPoint& at : Copies(centre)) {
                if (settings_.spray.airbrush) {
                    if (sprayTable_.Radius() != settings_.spray.radius)
                        sprayTable_.Build(settings_.spray.radius);
                    clean_.Track(Airbrush(brush_.Target(), sprayTable_, at.x, at.y,
                                          right ? colours.background : colours.foreground,
                                          settings_.spray.pressure, true));
                } else {
                    SprayBurst(painter, at.x, at.y, settings_.spray);
                }
            }
        };
        SprayPath(previous_.x, previous_.y, p.x, p.y, settings_.spray.step, burst);
        previous_ = p;
        return;
    }
    case kToolLine:
    case kToolCurve: {
        Erase();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
        // The chord of a curve is drawn like a line, copies and all.
        DrawLines(painter, anchorPointer_, p);
        painter.EndShape();
        SetStatusLine(anchor_, stamp);
        previous_ = stamp;
        return;
    }
    case kToolCircle:
    case kToolBox:
    case kToolFilledCircle:
    case kToolFilledBox:
    case kToolRotatedEllipse:
    case kToolFilledRotatedEllipse:
        Erase();
        DrawShape(anchor_, p, right, square);
        previous_ = p;
        return;
    case kToolFill:
        Erase();
        DrawPixelLine(anchor_, p, uint8_t(brush_.DrawingColours().foreground));
        previous_ = p;
        return;
    case kToolZoom:
    case kToolGetBrush:
    case kToolCrop:
        Erase();
        DrawRubberBand(RectFromCorners(anchor_.x, anchor_.y, p.x, p.y));
        previous_ = p;
        return;
    case kToolGetFreehand:
        if (p != points_.back()) {
            DrawPixelLine(points_.back(), p, uint8_t(brush_.DrawingColours().foreground));
            points_.push_back(p);
        }
        return;
    case kToolMoveCanvas:
        if (button_ == kToolButtonPrimary && p != previous_) {
            host_->ScrollBy(previous_.x - p.x, previous_.y - p.y);
            previous_ = p;
        }
        return;
    case kToolCurveBend:
    case kToolRotatedEllipseTurn:
    case kToolFilledRotatedEllipseTurn:
    case kToolPolygonNext:
    case kToolFilledPolygonNext:
    case kToolGetPolygonNext:
        ShowHover(x, y);
        return;
    default:
        previous_ = p;
        return;
    }
}

void TDrawingFramework::PointerUp(int button, uint8_t shift, int32_t x, int32_t y) {
    if (!Ready()) return;
    clean_.Flush();
    PointerUpInner(button, shift, x, y);
    // The quick-selection key came up during the drag; the stroke went into the mask first.
    if (quick_.EndsWithRelease() && quick_.Active() && button_ == kToolButtonNone && project_)
        LeaveQuickSelection(!drew_);
}

void TDrawingFramework::PointerUpInner(int button, uint8_t shift, int32_t x, int32_t y) {
    if (button == kToolButtonMiddle) {
        MiddleButton(shift);
        return;
    }
    if (button_ == kToolButtonNone || button != button_) return;
    if (ToolTraits(state_).snaps) {
        x = settings_.grid.SnapX(x);
        y = settings_.grid.SnapY(y);
    }
    const bool right = button == kToolButtonSecondary;
    const TPoint p = ApplyAxisLock(shift, {x, y});
    const TPoint stamp = StampPosition(p.x, p.y);
    const bool square = (shift & settings_.frameModifier) && !(shift & settings_.everyFrameModifier);
    pointer_ = {x, y};
    // The button is released first, so that what follows may end or change the tool freely.
    button_ = kToolButtonNone;
    if (ToolTraits(state_).transformsBrush) {
        ApplyTransform({x, y});
        return;
    }

    switch (state_) {
    case kToolFreehand:
    case kToolDots:
    case kToolSpray:
        FinishStroke(right);
        return;
    case kToolLine:
        Erase();
        {
            brush_.BeginStroke(Mode(), right);
            brush_.ResetStroke();
            TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
            DrawLines(painter, anchorPointer_, p);
            painter.EndShape();
        }
        FinishStroke(right);
        return;
    case kToolCurve:
        // The chord stays as a preview while the curve is bent.
        points_ = {anchor_, stamp};
        curveFrom_ = anchorPointer_;
        curveTo_ = p;
        firstButton_ = button;
        state_ = kToolCurveBend;
        host_->ToolChanged(ToolState());
        return;
    case kToolCurveBend:
        Erase();
        {
            const bool r = firstButton_ == kToolButtonSecondary;
            brush_.BeginStroke(Mode(), r);
            brush_.ResetStroke();
            TTrackingPainter painter(brush_, clean_, drew_, Mode(), r, true);
            DrawCurves(painter, curveFrom_, p, curveTo_);
            painter.EndShape();
            FinishStroke(r);
        }
        points_.clear();
        state_ = kToolCurve;
        host_->ToolChanged(ToolState());
        return;
    case kToolCircle:
    case kToolBox:
    case kToolFilledCircle:
    case kToolFilledBox:
        Erase();
        DrawShape(anchor_, p, right, square);
        FinishStroke(right);
        return;
    case kToolRotatedEllipse:
    case kToolFilledRotatedEllipse: {
        const int base = state_;
        rotatedBox_ = ShapeBox(anchor_, p, square, settings_.centredCircles);
        rotatedAngle_ = 0;
        firstButton_ = button;
        state_ = base == kToolRotatedEllipse ? kToolRotatedEllipseTurn : kToolFilledRotatedEllipseTurn;
        host_->ToolChanged(ToolState());
        ShowHover(x, y);
        return;
    }
    case kToolRotatedEllipseTurn:
    case kToolFilledRotatedEllipseTurn: {
        Erase();
        const TPoint centre{rotatedBox_.left + rotatedBox_.width / 2,
                            rotatedBox_.top + rotatedBox_.height / 2};
        rotatedAngle_ = AngleDegrees(centre, {x, y});
        DrawRotated(firstButton_ == kToolButtonSecondary);
        FinishStroke(firstButton_ == kToolButtonSecondary);
        state_ = ToolBaseState(state_);
        host_->ToolChanged(ToolState());
        return;
    }
    case kToolPolygonNext: {
        if (button != firstButton_) {
            Erase();
            DrawPolygonCopies(firstButton_ == kToolButtonSecondary);
            points_.clear();
            polygonPointers_.clear();
            state_ = kToolPolygon;
            host_->ToolChanged(ToolState());
            return;
        }
        if (stamp == points_.back()) return;
        Erase();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        {
            TTrackingPainter painter(brush_, clean_, drew_, Mode(), right, true);
            DrawLine(painter, points_.back().x, points_.back().y, stamp.x, stamp.y, Outline());
            painter.EndShape();
        }
        CommitChanged();
        points_.push_back(stamp);
        polygonPointers_.push_back(p);
        return;
    }
    case kToolFilledPolygonNext:
    case kToolGetPolygonNext: {
        bool close = button != firstButton_;
        if (!close) {
            if (p == points_.back()) return;
            const double dx = double(p.x) - points_[0].x, dy = double(p.y) - points_[0].y;
            if (points_.size() >= 3 && dx * dx + dy * dy <= 2.25) {
                close = true;
            } else {
                points_.push_back(p);
                // Only the new edge: redrawing the whole outline per click would grow with its length.
                DrawPixelLine(points_[points_.size() - 2], p, uint8_t(brush_.DrawingColours().foreground));
                return;
            }
        } else if (p != points_.back()) {
            points_.push_back(p);
        }
        const bool grab = state_ == kToolGetPolygonNext;
        if (!grab) {
            state_ = kToolFilledPolygonFill;
            FillPolygon(firstButton_ == kToolButtonSecondary);
            state_ = kToolFilledPolygon;
            points_.clear();
            host_->ToolChanged(ToolState());
            return;
        }
        Erase();
        const bool ok = brush_.GrabRegion(*project_, points_, Intersect(Bounds(points_), FrameRect()),
                                          firstButton_ == kToolButtonSecondary, project_->AlphaEnabled());
        if (!ok) ShowError(Text("STRING_CONST.tools.error.brushRegion"));
        points_.clear();
        state_ = kToolGetPolygon;
        GrabDone(ok);
        return;
    }
    case kToolGetFreehand: {
        Erase();
        if (RefuseInTileMap()) return;
        const bool ok = points_.size() >= 3 &&
                        brush_.GrabRegion(*project_, points_, Intersect(Bounds(points_), FrameRect()), right,
                                          project_->AlphaEnabled());
        if (!ok) ShowError(Text("STRING_CONST.tools.error.brushRegion"));
        points_.clear();
        GrabDone(ok);
        return;
    }
    case kToolFill:
        Erase();
        FillAt(anchor_, p, right);
        AdvanceCycleColour(right);
        return;
    case kToolPipette:
        Pipette(button, shift, x, y);
        return;
    case kToolZoom: {
        Erase();
        const TRectangle rect = RectFromCorners(anchor_.x, anchor_.y, p.x, p.y);
        if (!right && rect.width > 1 && rect.height > 1)
            host_->ZoomTo(rect);
        else
            host_->ZoomStep(x, y, right ? -1 : 1);
        return;
    }
    case kToolGetBrush: {
        Erase();
        if (RefuseInTileMap()) return;
        const bool ok =
            brush_.GrabFromFrame(*project_, anchor_.x, anchor_.y, p.x, p.y, project_->AlphaEnabled(), right,
                                 std::max(1, settings_.grabFrames), project_->CurrentFrame());
        GrabDone(ok);
        return;
    }
    case kToolMagicWand: {
        Erase();
        TRectangle grabbed;
        const bool ok =
            brush_.MagicWandGrab(*project_, x, y, settings_.wandBoundaryColour, settings_.wandBoundaryMode,
                                 settings_.wandTolerance, right, grabbed);
        GrabDone(ok);
        return;
    }
    case kToolCrop:
        Erase();
        crop_ = Intersect(RectFromCorners(anchor_.x, anchor_.y, p.x, p.y), FrameRect());
        if (!HasArea(crop_)) return;
        state_ = kToolCropConfirm;
        host_->ToolChanged(ToolState());
        DrawRubberBand(crop_);
        return;
    case kToolCropConfirm:
        Erase();
        host_->CropProject(crop_);
        clean_.Drop();
        ReturnToPrevious();
        return;
    case kToolSetGrip: {
        const TPoint top =
            GripPosition(brush_.grip, x, y, brush_.Width(), brush_.Height(), customGrip_.x, customGrip_.y);
        customGrip_ = CustomGripFromClick(x, y, top.x, top.y, brush_.Width(), brush_.Height());
        brush_.grip = kGripCustom;
        ReturnToPrevious();
        return;
    }
    case kToolSymmetryCentre:
        if (TSymmetry* symmetry = project_->lockGrid.symmetry.get()) symmetry->SetCentre(x, y);
        host_->SymmetryCentrePlaced(x, y);
        ReturnToPrevious();
        return;
    case kToolQuickStencil:
        QuickStencil(button, x, y);
        return;
    case kToolStencilPick:
        if (const TFrame* frame = brush_.Target().frame;
            frame && x >= 0 && y >= 0 && x < frame->Width() && y < frame->Height())
            host_->StencilColourPicked(frame->GetPixel(x, y));
        ReturnToPrevious();
        return;
    default:
        return;
    }
}

} // namespace quillet
