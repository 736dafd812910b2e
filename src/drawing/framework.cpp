/*
 * Turns pointer, key and tool-choice events into drawing commands on the current project's frame,
 * keeping the active tool and its stage in state_ and the held button in button_. A press goes
 * through PointerDown to PointerDownInner, which sets up the stroke. Moves paint or preview
 * through TTrackingPainter, which records areas so Erase can restore them from the clean copy. A
 * release in PointerUpInner either commits through FinishStroke or CommitChanged, or moves the
 * tool to a follow-up stage that collects more input. Every public entry point flushes clean_
 * before anything else. EndPending is called before a tool change or a history step, so a held
 * drag is released or cancelled first.
 */
#include "drawing/framework.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/clean_copy.h"
#include "drawing/paint_mode.h"
#include "drawing/quick_selection.h"
#include "drawing/shapes_brush.h"
#include "drawing/symmetry.h"
#include "history/operation.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/stencil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillet {

namespace {

// Each vertex adds a 2×2 box. For example, vertices (3,4) and (10,4) give a rectangle at left 3,
// top 4, width 9, height 2. GrabRegion then gets this box clipped to the frame.
TRectangle Bounds(const std::vector<TPoint>& points) {
    TGreedyRectangle box;
    // Vertices are pixel corners: the pixels right of and below the last ones count too.
    for (const TPoint& p : points)
        box.Include(MakeRect(p.x, p.y, 2, 2));
    return box.Rect();
}

} // namespace

// host_ starts at the member noHost_, so each host_-> call below has an object to call without a
// null check.
TDrawingFramework::TDrawingFramework(TZBrush& brush, TPalette* palette)
    : brush_(brush), palette_(palette), host_(&noHost_) {}

TDrawingFramework::~TDrawingFramework() = default;

// Setting the same project again returns at once and leaves a pending command alone. Otherwise the
// pending command ends and the clean copy is flushed while the old project is still set. Collected
// vertices are cleared because they belong to the old frame.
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
    // Every pointer and key handler checks this first. It needs a project that is not locked and
    // has at least one frame.
    return project_ && !locked_ && project_->FrameCount() > 0;
}

// Gives the whole frame as a rectangle, or kEmptyRectangle when no project is set.
TRectangle TDrawingFramework::FrameRect() const {
    return project_ ? MakeRect(0, 0, project_->Width(), project_->Height()) : kEmptyRectangle;
}

// An edit made outside this framework makes every stored clean copy stale, so they are all
// dropped.
void TDrawingFramework::FrameChangedOutside() {
    clean_.DropAll();
}

// Needs project_ to be set, since it is dereferenced without a check. The stroke map is resized
// only when its size differs, and it is cleared only if SetSize succeeded. The brush then paints
// into the current project with a clip of the whole frame.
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
    // The first StartCapture call, with an empty block, lets changed_ start without borrowed
    // memory. If that fails, a frame-sized block is borrowed from the history and offered. A block
    // that still holds data after the second call goes back to the history.
    TUndo* undo = project_->Undo();
    const TFrame* clean = project_->WorkingCopy(kLayerColour);
    // 64 MiB, at one byte per pixel. A 4096×4096 frame (16 MiB) is captured. A 10000×8000 frame
    // (80,000,000 bytes) is over the limit and is not.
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

// Passes whether selection mode is on, so that previews drawn into the mask are restored as well
// as those in the frame.
void TDrawingFramework::Erase() {
    clean_.Erase(*host_, Mode() == kModeSelection);
}

// The flush comes before the erase, so the preview is restored against an up-to-date clean copy.
void TDrawingFramework::EraseBrushPreview() {
    clean_.Flush();
    Erase();
}

// An active quick selection overrides the chosen paint mode, so everything drawn during it goes
// into the mask.
int TDrawingFramework::Mode() const {
    return quick_.Active() ? kModeSelection : settings_.mode;
}

// The pointer is turned into the brush's top-left corner through the current grip, and only that
// corner is snapped to the grid.
TPoint TDrawingFramework::StampPosition(int32_t x, int32_t y) const {
    const TPoint top =
        GripPosition(brush_.grip, x, y, brush_.Width(), brush_.Height(), customGrip_.x, customGrip_.y);
    return settings_.grid.Snap(top);
}

// Without shift, or for a tool whose base state does not lock an axis, all lock flags are cleared
// and the point passes through unchanged.
TPoint TDrawingFramework::ApplyAxisLock(uint8_t shift, TPoint p) {
    if (!(shift & kToolShift) || !ToolTraits(ToolBaseState(state_)).locksAxis) {
        lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
        return p;
    }
    // The first shifted call records the origin. During a drag that is the last pointer position;
    // while hovering it is the point itself.
    if (!lockVertical_ && !lockHorizontal_ && !lockWaiting_) {
        lockWaiting_ = true;
        lockOrigin_ = button_ != kToolButtonNone ? pointer_ : p;
    }
    // The lock waits until one axis wins. With origin (10,10) and p (15,12), dx is 5 and dy is 2,
    // so the horizontal lock holds y at 10, giving (15,10). Equal distances, including none, keep
    // waiting with p unchanged. The int64 difference avoids overflow of the int32 subtraction.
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

// ---------------------------------------------------------------------------------------------
// Brush tools: resize, shear, bend and free rotation (the drag itself is TBrushTransformDrag).

void TDrawingFramework::PreviewTransform(TPoint pointer) {
    // Restores the last preview and redraws the transformed brush at the pointer. The preview's
    // area is tracked so the next Erase restores it.
    Erase();
    if (!clean_.Ensure()) return;
    PrepareTarget();
    clean_.Track(transform_.Preview(brush_, palette_, pointer, project_->Width(), project_->Height()));
}

// Erases the preview and applies the transform. If Apply fails, the tool stays as it is.
void TDrawingFramework::ApplyTransform(TPoint pointer) {
    Erase();
    if (!transform_.Apply(brush_, pointer)) return;
    host_->BrushChanged();
    // Big brushes are easier to place dot by dot.
    int next = previousTool_;
    // A freehand or dots previous tool is chosen again by brush area. A 63×64 brush (4032 pixels)
    // goes to freehand; a 64×64 brush (4096) goes to dots. The product is taken in int64 so large
    // brushes cannot overflow.
    if (next == kToolFreehand || next == kToolDots)
        next = int64_t(brush_.Width()) * brush_.Height() < 4096 ? kToolFreehand : kToolDots;
    SetToolState(next);
}

// Only the preview goes and the button is let go; the brush itself is never changed.
void TDrawingFramework::CancelTransform() {
    Erase();
    button_ = kToolButtonNone;
}

// Colour layer commits keep the stencil's mask in step with the pixels when its automatic update is on.
void TDrawingFramework::UpdateStencilMask(const TRectangle& area) {
    // Nothing happens when automatic update is off or when the alpha layer is being painted.
    if (!settings_.stencilAutoUpdate || brush_.Target().alphaLayer) return;
    TBooleanMap* mask = project_->GetMask();
    const TStencil& stencil = project_->Stencil();
    const TFrame* frame = project_->ColorFrame(project_->CurrentFrame());
    // A mask, a colour frame for the current frame and a stencil with members are all needed.
    if (!mask || !frame || !stencil.HasMembers()) return;
    stencil.ApplyToMaskArea(*mask, *frame, area);
    // Selection previews restore the mask from its snapshot, which must not bring the old bits back.
    if (project_->HasMaskSnapshot()) project_->SnapshotMask(area);
}

// The quick stencil: the colour under the pointer joins the stencil (the secondary button takes it
// out) and the mask is rebuilt from the stencil over the whole frame, as one mask step.
void TDrawingFramework::QuickStencil(int button, int32_t x, int32_t y) {
    // A point outside the current colour frame does nothing at all, not even an erase.
    const TFrame* frame = project_->ColorFrame(project_->CurrentFrame());
    if (!frame || x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) return;
    Erase();
    // The secondary button removes the colour under the pointer instead of adding it. When
    // ApplyQuickStencil reports failure, there is no redraw and no notice to the host.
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
    // Without a clean copy, no preview is drawn.
    if (!clean_.Ensure()) return;
    PrepareTarget();
    // Shift is passed as 0 here, so the hover position is never axis-locked and any lock state is
    // cleared.
    const TPoint p = ApplyAxisLock(0, {x, y});
    const TPoint stamp = StampPosition(p.x, p.y);
    switch (state_) {
    // The edge from the last vertex to the stamp is drawn with the brush, in the colour of the
    // button that started the polygon.
    case kToolPolygonNext: {
        if (points_.empty()) return;
        brush_.BeginStroke(Mode(), firstButton_ == kToolButtonSecondary);
        brush_.ResetStroke();
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), firstButton_ == kToolButtonSecondary, false);
        DrawLine(painter, points_.back().x, points_.back().y, stamp.x, stamp.y, Outline());
        return;
    }
    // These polygons are outlined with single pixels in the foreground colour. The rubber edge
    // runs to the raw pointer, not to the stamp.
    case kToolFilledPolygonNext:
    case kToolGetPolygonNext:
        if (points_.empty()) return;
        DrawPolygonOutline();
        DrawPixelLine(points_.back(), p, uint8_t(brush_.DrawingColours().foreground));
        return;
    // The middle control point of the curve follows the pointer between the chord ends stored at
    // the curve's release.
    case kToolCurveBend: {
        const bool right = firstButton_ == kToolButtonSecondary;
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
        DrawCurves(painter, curveFrom_, p, curveTo_);
        painter.EndShape();
        return;
    }
    // The angle runs from the fixed box's centre to the pointer. With left 10 and width 21, the
    // centre x is 10 + 10 = 20 by integer division.
    case kToolRotatedEllipseTurn:
    case kToolFilledRotatedEllipseTurn: {
        const TPoint centre{rotatedBox_.left + rotatedBox_.width / 2,
                            rotatedBox_.top + rotatedBox_.height / 2};
        rotatedAngle_ = AngleDegrees(centre, {x, y});
        DrawRotated(firstButton_ == kToolButtonSecondary);
        return;
    }
    // The crop rectangle stays shown until a confirming click.
    case kToolCropConfirm:
        DrawRubberBand(crop_);
        return;
    default:
        break;
    }
    // The remaining tools show a brush stamp only when their state asks for one, and always with
    // the primary colour.
    if (!ToolShowsBrush(state_)) return;
    brush_.BeginStroke(Mode(), false);
    brush_.ResetStroke();
    TTrackingPainter painter(brush_, clean_, notes_, Mode(), false, false);
    StampWithSymmetry(painter, stamp);
}

// Colours are read from the brush's target frame. A point outside it does nothing.
void TDrawingFramework::Pipette(int button, uint8_t shift, int32_t x, int32_t y) {
    const TFrame* frame = brush_.Target().frame;
    if (!frame || x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) return;
    const int colour = frame->GetPixel(x, y);
    const bool secondary = button == kToolButtonSecondary;
    // With shift held, the colour goes only to the host, flagged true; the drawing colours stay as
    // they were.
    if (shift & kToolShift) {
        host_->ColourPicked(colour, secondary, true);
        return;
    }
    TDrawingColours colours = brush_.DrawingColours();
    // The frame modifier is only tested when shift is not held, so shift takes precedence.
    if (shift & settings_.frameModifier) {
        // Every pixel of that colour takes the drawing colour, through the mask, as one step.
        TFrame* target = brush_.Target().frame;
        const TBooleanMap* mask = project_->GetMask();
        const uint8_t to = uint8_t(secondary ? colours.background : colours.foreground);
        // The changed area starts empty, so the commit covers exactly the replaced pixels.
        changed_.Reset();
        for (int32_t py = 0; py < target->Height(); ++py) {
            uint8_t* row = target->Row(py);
            for (int32_t px = 0; px < target->Width(); ++px)
                if (row[px] == colour && (!mask || mask->GetBit(px, py))) {
                    row[px] = to;
                    changed_.Include(MakeRect(px, py, 1, 1));
                }
        }
        // The area collected in changed_ is committed as one command.
        CommitChanged();
        return;
    }
    (secondary ? colours.background : colours.foreground) = colour;
    brush_.SetDrawingColours(colours);
    host_->ColourPicked(colour, secondary, false);
    // A secondary pick, or a pipette chosen as a temporary tool, keeps the pipette active.
    if (!secondary && !temporary_) ReturnToPrevious();
}

void TDrawingFramework::ShowGrabMemoryWarning() {
    // The same warning ReportPaintStatus shows for statuses other than NoMask.
    services().messages->Show(MessageKind::Warning, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
}

void TDrawingFramework::GrabDone(bool ok) {
    // The drop and redraw happen even when the grab failed. The tool changes only on success.
    clean_.Drop(); // a cut changed the frame
    host_->Invalidate(FrameRect());
    if (!ok) return;
    host_->BrushGrabbed();
    SetToolState(settings_.dotsAfterGrab ? kToolDots : previousTool_);
}

void TDrawingFramework::ReturnToPrevious() {
    SetToolState(previousTool_);
}

// Shift makes the middle button redo instead of undo.
void TDrawingFramework::MiddleButton(uint8_t shift) {
    // Like a menu command: whatever is pending ends before the history moves.
    EndPending();
    TUndo* undo = project_->Undo();
    if (!undo) return;
    const TUndoResult result = (shift & kToolShift) ? undo->Redo() : undo->Undo();
    // The clean copy is dropped because the frame's pixels moved. The redraw covers the result's
    // area, or the whole frame when that area is empty.
    clean_.Drop();
    host_->Invalidate(HasArea(result.area) ? result.area : FrameRect());
}

// ---------------------------------------------------------------------------------------------
// Tool selection, cancelling, keys

void TDrawingFramework::SetToolState(int state, bool temporary) {
    // Flushes even for an invalid state. A state outside 0..kToolStateCount-1 is then ignored.
    clean_.Flush();
    if (state < 0 || state >= kToolStateCount) return;
    // This path leaves previousTool_ and temporary_ as they were.
    if (state == kToolQuickSelection) {
        // The menu's way to the quick selection: as the key would, with the tool chosen now.
        EndPending();
        // Leaving the quick stencil first restores the tool before it, so Enter records that tool
        // rather than the stencil.
        if (state_ == kToolQuickStencil) state_ = quick_.ToolBefore();
        if (!quick_.Active()) EnterQuickSelection();
        return;
    }
    EndPending();
    // Choosing a tool ends the quick selection; a key release after it finds nothing to end.
    quick_.Drop();
    // For example, going from freehand to pipette remembers freehand. Going on from pipette to set
    // grip still remembers freehand. Choosing a tool that does not return makes it the previous
    // tool itself.
    if (ToolTraits(state).returnsToPrevious && !ToolTraits(state_).returnsToPrevious) previousTool_ = state_;
    if (!ToolTraits(state).returnsToPrevious) previousTool_ = state;
    state_ = state;
    temporary_ = temporary;
    points_.clear();
    host_->ToolChanged(ToolState());
}

// Restores previews and falls back from any follow-up stage to its base tool.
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
    // With no project there is nothing to end.
    if (!project_) return;
    clean_.Flush();
    // A brush transformation is only ever applied by its own release, never by a command in between.
    if (button_ != kToolButtonNone && ToolTraits(state_).transformsBrush) CancelTransform();
    // A held drag is released at the last pointer position with no modifiers, committing it as a
    // normal release would.
    if (button_ != kToolButtonNone) PointerUp(button_, 0, pointer_.x, pointer_.y);
    Cancel();
    // Cleared again because PointerUp returns early when Ready fails, which would leave the button
    // set.
    button_ = kToolButtonNone;
}

void TDrawingFramework::PointerLeft() {
    clean_.Flush();
    // During a drag the preview is part of the stroke, so only a hover preview is erased.
    if (button_ == kToolButtonNone && ToolShowsBrush(state_)) Erase();
}

void TDrawingFramework::KeyDown(int key, uint8_t shift) {
    (void)shift;
    if (!Ready()) return;
    clean_.Flush();
    if (key == kToolKeyEscape) {
        // Escape in the canvas-move tool or the quick stencil returns to the previous tool. A
        // quick stencil entered from a quick selection goes back to the tool chosen before it.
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
                // Marking the quick selection as painted means the key's later release leaves
                // without passing on to the quick stencil.
                notes_.painted = true;
            } else if (ToolIsFollowUpStage(state_)) {
                Cancel();
            } else {
                LeaveQuickSelection(false);
            }
            return;
        }
        // Outside the quick selection, a held drag ends on escape only for brush transforms; other
        // drags keep going.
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
    // A key code of 0 turns the quick-selection key off. Held buttons block entering and leaving.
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
    // Letting go of shift ends any axis lock at once.
    if (key == kToolKeyShift) lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
    if (settings_.quickSelectionKey == 0 || key != settings_.quickSelectionKey || !quick_.Active()) return;
    if (button_ != kToolButtonNone) {
        // The stroke under way still goes into the mask; its release ends the quick selection.
        quick_.EndWithRelease();
        return;
    }
    // Tapping the key without painting passes on to the quick stencil. If anything was painted,
    // the previous tool comes back.
    LeaveQuickSelection(!notes_.painted);
}

void TDrawingFramework::EnterQuickSelection() {
    // Ends the pending command first. quick_.Enter is then given the current state and returns the
    // state to use while selecting.
    EndPending();
    state_ = quick_.Enter(state_);
    notes_.painted = false;
    host_->ToolChanged(ToolState());
}

// Back to the tool chosen before the key went down, or on to the quick stencil.
void TDrawingFramework::LeaveQuickSelection(bool toStencil) {
    // A polygon or curve half-way through ends here; what it committed stays in the mask. A drag
    // still under way is released into the mask first.
    quick_.ClearEndWithRelease();
    // The flag is cleared just above so that a release sent by EndPending does not come back here
    // through PointerUp's check.
    EndPending();
    state_ = quick_.Leave(toStencil);
    points_.clear();
    host_->ToolChanged(ToolState());
}

// The drag in progress goes without a trace: previews (in the frame or the mask) are restored and
// nothing is recorded. The release that follows finds no button held.
void TDrawingFramework::CancelDrag() {
    // Restores the previews, frame or mask.
    Erase();
    // The mask this stroke brought into being goes with it.
    if (maskCreated_ && project_->HasMask()) project_->EnableMask(false);
    maskCreated_ = false;
    // The changed area is emptied so nothing from this drag is committed.
    changed_.Reset();
    button_ = kToolButtonNone;
    nextFrameFlag_ = false;
    if (ToolIsFollowUpStage(state_)) {
        state_ = ToolBaseState(state_);
        points_.clear();
    }
    // The quick-selection key already came up during this drag, and no release will follow to
    // leave, so the quick selection ends here.
    if (quick_.EndsWithRelease()) LeaveQuickSelection(false);
}

// Only the pipette reacts, and not when the frame modifier is held. The clean copy is dropped
// afterwards so the next preview rebuilds it.
void TDrawingFramework::DoubleClick(uint8_t shift, int32_t, int32_t) {
    if (!Ready() || state_ != kToolPipette || (shift & settings_.frameModifier)) return;
    clean_.Flush();
    host_->EditForegroundColour();
    clean_.Drop();
}

// ---------------------------------------------------------------------------------------------
// Pointer input

void TDrawingFramework::PointerDown(int button, uint8_t shift, int32_t x, int32_t y) {
    // The middle button does nothing on press; PointerUpInner handles it on release.
    if (!Ready() || button == kToolButtonMiddle || button == kToolButtonNone) return;
    clean_.Flush();
    if (button_ != kToolButtonNone) return; // a second button while dragging changes nothing
    // What the hover's previews ran into is not this command's to report.
    notes_.status = TDrawStatus::Done;
    PointerDownInner(button, shift, x, y);
    ReportPaintStatus();
}

// A command that has ended (no button held) says once what its stamps and spans could not do.
void TDrawingFramework::ReportPaintStatus() {
    // Reports only after a command has ended with a status other than Done. Resetting the status
    // to Done means each failure is reported once.
    if (button_ != kToolButtonNone || notes_.status == TDrawStatus::Done) return;
    if (notes_.status == TDrawStatus::NoMask)
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.history.warning.noMemoryForUndo"));
    else
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
    notes_.status = TDrawStatus::Done;
}

void TDrawingFramework::PointerDownInner(int button, uint8_t shift, int32_t x, int32_t y) {
    const bool right = button == kToolButtonSecondary;
    const bool frameMod = (shift & settings_.frameModifier) != 0;
    // Painting on every frame needs both the frame modifier and the every-frame modifier held.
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
    // pointer_ keeps the snapped pointer position before any axis lock; ApplyAxisLock and
    // EndPending both use it.
    pointer_ = {x, y};
    const TPoint p = ApplyAxisLock(shift, {x, y});
    const TPoint stamp = StampPosition(p.x, p.y);
    // Mask strokes stay on the frame they select on.
    nextFrameFlag_ =
        frameMod && !everyFrame && !quick_.Active() && ToolTraits(ToolBaseState(state_)).takesNextFrame;
    // The changed area is reset before the capture starts, so the capture and the later commit
    // share one empty start.
    changed_.Reset();
    StartCapture();
    // The lock-applied press point is where lines and curves start drawing from.
    anchorPointer_ = p;
    if (ToolTraits(state_).transformsBrush) {
        // Brush transforms start only with the primary button. Any other button is ignored without
        // being held.
        if (button != kToolButtonPrimary) return;
        button_ = button;
        transform_.Begin(state_, brush_, {x, y}, StampPosition(x, y));
        PreviewTransform({x, y});
        return;
    }

    switch (state_) {
    case kToolFreehand:
    case kToolDots:
        // Stamping every frame ends the command at once: no button is held and no drag follows.
        if (everyFrame && !quick_.Active()) {
            nextFrameFlag_ = false;
            StampEveryFrame(stamp, right);
            return;
        }
        // If a selection-mode stroke cannot take the mask snapshot, the press is refused.
        if (!TakeMaskSnapshotIfSelection()) return;
        button_ = button;
        anchor_ = previous_ = lastDot_ = stamp;
        brush_.ResetStroke();
        brush_.BeginStroke(Mode(), right);
        {
            // The painter's scope closes before the cycle colour advances.
            TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
            StampWithSymmetry(painter, stamp);
        }
        // Dots advance the cycle colour for the first dot too. Freehand advances it only per step
        // in PointerMove.
        if (state_ == kToolDots) AdvanceCycleColour(right);
        return;
    case kToolSpray:
        // Spray is refused in tile maps. The PointerMove call below sprays the first burst at the
        // press point.
        if (RefuseInTileMap()) return;
        if (!TakeMaskSnapshotIfSelection()) return;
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
        // A press in a second stage only holds the button and redraws the preview; the commit
        // comes on release.
        button_ = button;
        ShowHover(x, y);
        return;
    case kToolPolygon:
        if (!TakeMaskSnapshotIfSelection()) return;
        // points_ holds brush stamp positions, used for drawing. polygonPointers_ holds the
        // lock-applied pointer positions for the same vertices.
        points_.assign(1, stamp);
        polygonPointers_.assign(1, p);
        firstButton_ = button;
        button_ = button;
        state_ = kToolPolygonNext;
        return;
    case kToolFilledPolygon:
    case kToolGetPolygon:
        // These polygons keep pointer positions, not stamps, because they are outlined with pixel
        // lines and filled or grabbed by pixel.
        points_.assign(1, p);
        firstButton_ = button;
        button_ = button;
        state_ = state_ == kToolGetPolygon ? kToolGetPolygonNext : kToolFilledPolygonNext;
        DrawPolygonOutline();
        return;
    case kToolPolygonNext:
    case kToolFilledPolygonNext:
    case kToolGetPolygonNext:
        // A later press only holds the button; the vertex is added on release.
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
    // Lines, curves, shapes, fill, zoom, grab and crop anchor here. Lines and curves anchor at the
    // stamp instead. The PointerMove call draws the first preview at once.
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
        // While hovering, the lock state is kept only while shift stays held.
        if (!(shift & kToolShift)) lockVertical_ = lockHorizontal_ = lockWaiting_ = false;
        pointer_ = {x, y};
        ShowHover(x, y);
        return;
    }
    const bool right = button_ == kToolButtonSecondary;
    const TPoint p = ApplyAxisLock(shift, {x, y});
    pointer_ = {x, y};
    const TPoint stamp = StampPosition(p.x, p.y);
    // The square or circle constraint needs the frame modifier held without the every-frame
    // modifier.
    const bool square = (shift & settings_.frameModifier) && !(shift & settings_.everyFrameModifier);
    if (ToolTraits(state_).transformsBrush) {
        PreviewTransform({x, y});
        return;
    }
    switch (state_) {
    case kToolFreehand: {
        // A move that lands on the same stamp does nothing.
        if (stamp == previous_) return;
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
        const std::vector<TPoint> line = LinePoints(previous_.x, previous_.y, stamp.x, stamp.y);
        // The loop starts at index 1, skipping the line's first point at previous_, which the
        // press or last move already stamped.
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
        // The spacing is Euclidean and at least 1. With spacing 5 and the last dot at (0,0), a
        // stamp at (3,4) is 5 away and places a dot; one at (3,3) is about 4.24 away and is
        // skipped.
        if (std::sqrt(dx * dx + dy * dy) < std::max(1, settings_.dotSpacing)) return;
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
        StampWithSymmetry(painter, stamp);
        AdvanceCycleColour(right);
        brush_.AdvancePlayback();
        lastDot_ = previous_ = stamp;
        return;
    }
    case kToolSpray: {
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
        const TDrawingColours& colours = brush_.DrawingColours();
        auto burst = [&](TPoint centre) {
            for (const TPoint& at : Copies(centre)) {
                if (settings_.spray.airbrush) {
                    // The airbrush table is rebuilt only when the radius setting changes.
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
        // Bursts follow the raw lock-applied pointer, not the stamp, at positions spaced by the
        // spray step.
        SprayPath(previous_.x, previous_.y, p.x, p.y, settings_.spray.step, burst);
        previous_ = p;
        return;
    }
    case kToolLine:
    case kToolCurve: {
        // The whole line is redrawn on each move, from the press point to the pointer. The status
        // line shows the stamp positions.
        Erase();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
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
        // Rotated ellipses preview here as an upright box drag; their release turns them into the
        // turning stage.
        Erase();
        DrawShape(anchor_, p, right, square);
        previous_ = p;
        return;
    case kToolFill:
        Erase();
        // The drag only shows a guide line; FillAt runs on release with both ends.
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
        // Each move appends a point only when the point is new, and draws just that one segment.
        if (p != points_.back()) {
            DrawPixelLine(points_.back(), p, uint8_t(brush_.DrawingColours().foreground));
            points_.push_back(p);
        }
        return;
    case kToolMoveCanvas:
        // The canvas scrolls against the drag. For example, previous (100,50) and p (90,50) give
        // ScrollBy(10,0).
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
        // Second stages follow the pointer through the hover preview while the button is held.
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
    ReportPaintStatus();
    // The quick-selection key came up during the drag; the stroke went into the mask first.
    if (quick_.EndsWithRelease() && quick_.Active() && button_ == kToolButtonNone && project_)
        LeaveQuickSelection(!notes_.painted);
}

void TDrawingFramework::PointerUpInner(int button, uint8_t shift, int32_t x, int32_t y) {
    // The middle button acts on release whether or not a drag is held.
    if (button == kToolButtonMiddle) {
        MiddleButton(shift);
        return;
    }
    // Releasing any button other than the one that started the drag is ignored.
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
    // The final line is redrawn from the release point before the stroke is finished.
    case kToolLine:
        Erase();
        {
            brush_.BeginStroke(Mode(), right);
            brush_.ResetStroke();
            TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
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
            TTrackingPainter painter(brush_, clean_, notes_, Mode(), r, true);
            DrawCurves(painter, curveFrom_, p, curveTo_);
            painter.EndShape();
            // The stroke finishes while the painter is still in scope. The tool then goes back to
            // the curve's first stage.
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
        // The box is fixed from the drag. Turning starts at angle 0, and ShowHover draws the first
        // turned preview at once.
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
        // After committing, the tool returns to the base rotated-ellipse tool.
        state_ = ToolBaseState(state_);
        host_->ToolChanged(ToolState());
        return;
    }
    case kToolPolygonNext: {
        // The other button ends the polygon by drawing its copies in the first button's colour,
        // and returns to the first stage.
        if (button != firstButton_) {
            Erase();
            DrawPolygonCopies(firstButton_ == kToolButtonSecondary);
            points_.clear();
            polygonPointers_.clear();
            state_ = kToolPolygon;
            host_->ToolChanged(ToolState());
            return;
        }
        // A zero-length edge adds no vertex.
        if (stamp == points_.back()) return;
        Erase();
        brush_.BeginStroke(Mode(), right);
        brush_.ResetStroke();
        {
            TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
            DrawLine(painter, points_.back().x, points_.back().y, stamp.x, stamp.y, Outline());
            painter.EndShape();
        }
        // Each edge is committed as soon as it is placed.
        CommitChanged();
        // When rewindAfterDrawing is set, the brush's current frame goes back to 1 after each
        // edge.
        if (settings_.rewindAfterDrawing) brush_.SetCurrentFrame(1);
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
            // 2.25 is 1.5 squared. With the first vertex at (10,10), a click at (11,11) is 2 away
            // squared and closes a polygon of three or more vertices; a click at (12,10) is 4 away
            // squared and adds a vertex.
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
            // state_ is kToolFilledPolygonFill only while FillPolygon runs.
            state_ = kToolFilledPolygonFill;
            FillPolygon(firstButton_ == kToolButtonSecondary);
            state_ = kToolFilledPolygon;
            points_.clear();
            host_->ToolChanged(ToolState());
            return;
        }
        Erase();
        // The region is grabbed within the vertices' bounds clipped to the frame. The button that
        // started the polygon is passed on.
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
        // Fewer than three points never makes a region; that is reported with the same error as a
        // failed grab.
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
        // A primary drag wider and taller than one pixel zooms to the rectangle. Anything else
        // steps the zoom at the pointer: in for primary, out for secondary.
        if (!right && rect.width > 1 && rect.height > 1)
            host_->ZoomTo(rect);
        else
            host_->ZoomStep(x, y, right ? -1 : 1);
        return;
    }
    case kToolGetBrush: {
        Erase();
        if (RefuseInTileMap()) return;
        // The first call clears any refusal left over. The call after the grab then shows only
        // this grab's refusal.
        TakeBrushSizeRefusal();
        const bool ok =
            brush_.GrabFromFrame(*project_, anchor_.x, anchor_.y, p.x, p.y, project_->AlphaEnabled(), right,
                                 std::max(1, settings_.grabFrames), project_->CurrentFrame());
        // "Brush too large!" was said by the size check; anything else was memory.
        if (!ok && !TakeBrushSizeRefusal()) ShowGrabMemoryWarning();
        GrabDone(ok);
        return;
    }
    case kToolMagicWand: {
        Erase();
        TRectangle grabbed;
        TakeBrushSizeRefusal();
        const bool ok =
            brush_.MagicWandGrab(*project_, x, y, settings_.wandBoundaryColour, settings_.wandBoundaryMode,
                                 settings_.wandTolerance, right, grabbed);
        // Nothing to grab at the point is no failure to report.
        if (!ok && HasArea(grabbed) && !TakeBrushSizeRefusal()) ShowGrabMemoryWarning();
        GrabDone(ok);
        return;
    }
    case kToolCrop:
        Erase();
        // The crop is clipped to the frame. An empty result leaves the tool in its first stage.
        crop_ = Intersect(RectFromCorners(anchor_.x, anchor_.y, p.x, p.y), FrameRect());
        if (!HasArea(crop_)) return;
        state_ = kToolCropConfirm;
        host_->ToolChanged(ToolState());
        DrawRubberBand(crop_);
        return;
    case kToolCropConfirm:
        Erase();
        // The confirming click crops. The clean copy is dropped because the frame size changed.
        host_->CropProject(crop_);
        clean_.Drop();
        ReturnToPrevious();
        return;
    case kToolSetGrip: {
        // The top-left corner comes from the current grip, so the custom grip is measured from
        // where the brush was drawn.
        const TPoint top =
            GripPosition(brush_.grip, x, y, brush_.Width(), brush_.Height(), customGrip_.x, customGrip_.y);
        customGrip_ = CustomGripFromClick(x, y, top.x, top.y, brush_.Width(), brush_.Height());
        brush_.grip = kGripCustom;
        ReturnToPrevious();
        return;
    }
    case kToolSymmetryCentre:
        // The centre is set only when the project has a symmetry, but the host hears of the click
        // either way.
        if (TSymmetry* symmetry = project_->lockGrid.symmetry.get()) symmetry->SetCentre(x, y);
        host_->SymmetryCentrePlaced(x, y);
        ReturnToPrevious();
        return;
    case kToolQuickStencil:
        QuickStencil(button, x, y);
        return;
    case kToolStencilPick:
        // A click outside the frame picks nothing but still returns to the previous tool.
        if (const TFrame* frame = brush_.Target().frame;
            frame && x >= 0 && y >= 0 && x < frame->Width() && y < frame->Height())
            host_->StencilColourPicked(frame->GetPixel(x, y));
        ReturnToPrevious();
        return;
    // Any other tool does nothing on release.
    default:
        return;
    }
}

} // namespace quillet
