// The drawing framework: turns pointer and key input on a drawing view (already in frame pixels) into
// previews and committed drawing operations, according to the current tool state.
//
// Previews (the brush under the pointer, a shape being dragged, rubber bands and outlines) are drawn
// straight into the frame and erased by copying the project's clean copy back over every area they
// touched, so only committed results ever reach the clean copy. Every commit is exactly one undo record
// (one group when a command paints several frames).
#pragma once

#include "drawing/brush_transform_drag.h"
#include "drawing/clean_copy.h"
#include "drawing/fill.h"
#include "drawing/lockgrid.h"
#include "drawing/quick_selection.h"
#include "drawing/shapes.h"
#include "drawing/spray.h"
#include "drawing/tool_state.h"
#include "drawing/touched_area.h"
#include "model/boolean_map.h"
#include "model/rectangle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TPalette;
class TProject;
class TSymmetry;
class TZBrush;
class IShapePainter;

// What the framework asks of the windows around it. Every hook may be left as it is.
class IToolHost {
public:
    virtual ~IToolHost() = default;
    // Both views repaint this part of the frame.
    virtual void Invalidate(const TRectangle& rect) {}
    virtual void ShowStatus(const std::string& text) {}
    // The tool state changed (the toolbox shows it).
    virtual void ToolChanged(int state) {}
    // The pipette took a colour: background for the secondary button; inPalette: select it in the
    // floating palette instead of making it the drawing colour.
    virtual void ColourPicked(int colour, bool background, bool inPalette) {}
    // The pipette's double click: the colour dialog for the foreground colour (records its own undo).
    virtual void EditForegroundColour() {}
    // The current frame of the project changed (next frame after a stroke, multi-frame commands).
    virtual void FrameChanged(int frame) {}
    // Zoom the active view to a rectangle, or one level in (+1) / out (-1) about a point.
    virtual void ZoomTo(const TRectangle& rect) {}
    virtual void ZoomStep(int32_t x, int32_t y, int direction) {}
    // Scroll the active view by a movement in frame pixels.
    virtual void ScrollBy(int32_t dx, int32_t dy) {}
    virtual void SymmetryCentrePlaced(int32_t x, int32_t y) {}
    virtual void StencilColourPicked(int colour) {}
    virtual void ToggleColourCycling() {}
    // Crops the project to rect after recording the resize in the undo history.
    virtual void CropProject(const TRectangle& rect) {}
    // A tile-map project's engine takes over the edit of rect (instead of a bitmap undo record).
    virtual void CommitTileMap(TProject& project, const TRectangle& rect) {}
    // Color Cycle moved the paint colour on; the main window's foreground colour follows.
    virtual void PaintColourChanged(int colour) {}
    // A brush tool (resize, shear, bend, rotate) replaced the brush.
    virtual void BrushChanged() {}
    // A grab tool (rectangle, region) took a new brush from the frame.
    virtual void BrushGrabbed() {}
    // The quick stencil put a colour into the project's stencil and rebuilt the mask from it.
    virtual void StencilChanged() {}
    // The framework has work for the next idle moment: Idle() should run soon.
    virtual void IdleWorkPending() {}
};

// The preferences and settings the tools read. The shell keeps them in step with its settings store.
struct TToolSettings {
    int mode = 0;               // paint mode (kMode…)
    int shapeFillStyle = 0;     // kShapeFill… of filled boxes, circles and ellipses
    bool centredCircles = true; // "Create centered Circles"
    int dotSpacing = 8;         // single-dot spacing, pixels
    bool rewindAfterDrawing = false;
    bool dotsAfterGrab = false; // "Activate single Dot Paint Tool after Brush Capture …"
    int grabFrames = 1;         // "Frames to grab:"
    int fillRepeat = 0;         // fill repeated on this many following frames
    bool stencilAutoUpdate = false;
    bool alphaLinked = false;
    // The modifier meaning "next frame" (strokes) and "square / circle" (shapes); remappable.
    uint8_t frameModifier = kToolAlt;
    // Held together with frameModifier: stamp on every following frame.
    uint8_t everyFrameModifier = kToolCtrl;
    int quickSelectionKey = 0; // 0: none
    int wandTolerance = 0;
    bool wandBoundaryMode = false;
    int wandBoundaryColour = 0;
    TLineSettings line;
    TFloodFillSettings fill;
    TSpraySettings spray;
    TLockGrid grid;
};

class TDrawingFramework {
public:
    TDrawingFramework(TZBrush& brush, TPalette* palette);
    ~TDrawingFramework();
    TDrawingFramework(const TDrawingFramework&) = delete;
    TDrawingFramework& operator=(const TDrawingFramework&) = delete;

    void SetHost(IToolHost* host) { host_ = host; }
    // The project drawn on (null: none). Pending work on the previous project is ended first.
    void SetProject(TProject* project);
    TProject* Project() const { return project_; }
    TToolSettings& Settings() { return settings_; }
    // While locked (a modal operation runs) every input is ignored.
    void SetInputLocked(bool locked) { locked_ = locked; }

    // While the quick-selection key is held this is kToolQuickSelection; the tool drawing into the
    // mask meanwhile is DrawingTool().
    int ToolState() const { return quick_.Active() ? kToolQuickSelection : state_; }
    int DrawingTool() const { return state_; }
    bool QuickSelecting() const { return quick_.Active(); }
    int PreviousTool() const { return previousTool_; }
    // Ends what is pending, then selects the tool. temporary: the pipette does not return by itself.
    void SetToolState(int state, bool temporary = false);

    // ---- input from the views, in frame coordinates
    void PointerDown(int button, uint8_t shift, int32_t x, int32_t y);
    void PointerMove(uint8_t shift, int32_t x, int32_t y);
    void PointerUp(int button, uint8_t shift, int32_t x, int32_t y);
    void DoubleClick(uint8_t shift, int32_t x, int32_t y);
    void KeyDown(int key, uint8_t shift);
    void KeyUp(int key, uint8_t shift);
    // The pointer left the view: the hover preview goes.
    void PointerLeft();

    // ---- for the shell's commands
    // Takes every preview out of the frame.
    void EraseBrushPreview();
    void RemoveRubberBand() { EraseBrushPreview(); }
    // Finishes a drag in progress as its release would, cancels follow-up stages and erases previews;
    // every menu command calls this before it touches the model.
    void EndPending();
    // The frame was changed behind the framework's back (undo, frame commands): the clean copy is
    // taken anew before the next preview.
    void FrameChangedOutside();
    // Work left from the last commit for an idle moment: the clean copy brought up to the frame over
    // what a captured stroke changed (the next input does it first if no idle moment came).
    void Idle() { clean_.Flush(); }
    bool HasIdleWork() const { return clean_.HasDeferred(); }

    // ---- state the tests and the views look at
    bool Stroking() const { return button_ != kToolButtonNone; }
    bool PreviewShown() const { return clean_.PreviewShown(); }
    const std::vector<TPoint>& PolygonPoints() const { return points_; }

private:
    bool Ready() const;
    void PrepareTarget();
    TRectangle FrameRect() const;
    TPoint StampPosition(int32_t x, int32_t y) const;
    TPoint ApplyAxisLock(uint8_t shift, TPoint p);
    void Erase();
    void ShowHover(int32_t x, int32_t y);
    void StampWithSymmetry(IShapePainter& painter, TPoint stamp);
    void DrawPixelLine(TPoint a, TPoint b, uint8_t colour);
    void DrawRubberBand(const TRectangle& rect);
    void DrawShape(TPoint a, TPoint b, bool right, bool square);
    void DrawRotated(bool right);
    void DrawPolygonOutline();
    TRectangle ShapeBox(TPoint a, TPoint b, bool square, bool centred) const;
    bool Commit(const TRectangle& area);
    // changedArea: area is the drag's changed area, whose touched cells (and what was captured of
    // them) the commit may use.
    bool CommitFrame(const TRectangle& area, bool inGroup, bool changedArea = false);
    // The Selection-mode commit of rect (inside the frame): the mask, and the frame where it changed.
    bool CommitSelection(const TRectangle& rect);
    void StartCapture();
    // Commits what the drag has changed so far.
    bool CommitChanged(bool inGroup = false);
    void FinishStroke(bool right);
    // "Rewind after drawing" sets the brush back to its first frame after this tool's strokes.
    static bool RewindsAfterDrawing(int base);
    void NextFrame();
    void Cancel();
    void ReturnToPrevious();
    void StampEveryFrame(TPoint stamp, bool right);
    // The fill from `point` (or over a polygon the caller adds) with the current settings and target.
    TFloodFillRequest FillRequest(TPoint point, TPoint second) const;
    // Runs a fill into the frame and tracks what it changed; false (with the message) when it failed.
    bool RunFill(const TFloodFillRequest& request, bool right);
    void FillAt(TPoint seed, TPoint second, bool right);
    void FillPolygon(bool right);
    void Pipette(int button, uint8_t shift, int32_t x, int32_t y);
    void GrabDone(bool ok);
    // A grab that failed for lack of memory.
    void ShowGrabMemoryWarning();
    void MiddleButton(uint8_t shift);
    bool RefuseInTileMap();
    int Mode() const;
    bool TakeMaskSnapshotIfSelection();
    void SetStatusLine(TPoint a, TPoint b);
    // symmetry: the copies of a pointer position (the position alone when symmetry is off)
    std::vector<TPoint> Copies(TPoint p);
    void DrawLines(IShapePainter& painter, TPoint from, TPoint to);
    void DrawPolygonCopies(bool right);
    // Color Cycle
    TOutlineOptions Outline() const;
    void AdvanceCycleColour(bool right);
    // brush tools (resize, shear, bend, rotate)
    void PreviewTransform(TPoint pointer);
    void ApplyTransform(TPoint pointer);
    void CancelTransform();
    void QuickStencil(int button, int32_t x, int32_t y);
    void EnterQuickSelection();
    void LeaveQuickSelection(bool toStencil);
    void CancelDrag();
    void PointerDownInner(int button, uint8_t shift, int32_t x, int32_t y);
    void PointerUpInner(int button, uint8_t shift, int32_t x, int32_t y);
    void ReportPaintStatus();
    void DrawCurves(IShapePainter& painter, TPoint from, TPoint through, TPoint to);
    void UpdateStencilMask(const TRectangle& area);

    TZBrush& brush_;
    TPalette* palette_;
    IToolHost* host_ = nullptr;
    IToolHost noHost_;
    TProject* project_ = nullptr;
    TToolSettings settings_;
    bool locked_ = false;

    int state_ = kToolFreehand;
    int previousTool_ = kToolFreehand;
    bool temporary_ = false;

    // axis lock
    bool lockVertical_ = false, lockHorizontal_ = false, lockWaiting_ = false;
    TPoint lockOrigin_;
    // pointer anchor and previous position, the button held and the first button of multi-click tools
    TPoint anchor_, previous_, pointer_;
    // the pointer (not the stamp) where the drag started: symmetry turns pointers, not brush corners
    TPoint anchorPointer_;
    int button_ = kToolButtonNone;
    int firstButton_ = kToolButtonNone;
    bool nextFrameFlag_ = false;
    bool square_ = false;
    bool everyFrame_ = false;
    // what the painters found: something was stamped since pointer down (quick selection), and the
    // first failure of the command under way
    TPaintNotes notes_;
    // the quick-selection key is held: the tool draws into the mask
    TQuickSelection quick_;
    // the mask stroke under way created the mask (its undo removes the mask again)
    bool maskCreated_ = false;
    // the curve's chord as pointer positions, for its symmetry copies
    TPoint curveFrom_, curveTo_;
    // what the current drag has changed so far
    TTouchedArea changed_;
    // the clean copy and the previews drawn over the frame
    TCleanCopy clean_{changed_};
    // polygon and capture outlines: as many points as the user clicks
    std::vector<TPoint> points_;
    // the polygon tool's corners as pointer positions, for the symmetry copies drawn when it ends
    std::vector<TPoint> polygonPointers_;
    // the brush tools' drag (resize, shear, bend, rotate)
    TBrushTransformDrag transform_;
    TPoint lastDot_;
    // the rotated-ellipse box of the turn stage
    TRectangle rotatedBox_ = kEmptyRectangle;
    double rotatedAngle_ = 0;
    TRectangle crop_ = kEmptyRectangle;
    TPoint customGrip_;
    TSprayTable sprayTable_;

    TBooleanMap strokeMap_;
};

} // namespace quillet
