// TdrawingAreaFrame: the canvas view widget. It keeps a TViewGeometry, renders through TViewRenderer
// into its TScreenBitmap and paints that block as a QImage without copying. Pointer and key events go
// to an ICanvasInput in frame coordinates. The magnify, animation and full-screen windows each hold one.
#pragma once

#include "model/bitmap.h"
#include "shell/core/canvas_input.h"
#include "shell/core/view_geometry.h"
#include "shell/core/view_render.h"

#include <QCursor>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;

namespace quillet {

class TColourCycler;
class TPlayback;
class TProject;

class TdrawingAreaFrame : public QWidget {
    Q_OBJECT
public:
    explicit TdrawingAreaFrame(QWidget* parent = nullptr);
    ~TdrawingAreaFrame() override;

    // ---- what the view shows (no project: nothing, and every event is ignored)
    void SetProject(TProject* project);
    TProject* Project() const { return project_; }
    // The frame shown: -1 follows the project's current frame; playback sets others.
    void SetDisplayFrame(int frame);
    int DisplayFrame() const { return displayFrame_; }
    void SetInput(ICanvasInput* input) { input_ = input; }
    // Shown in the empty paint box while there is no project.
    void SetEmptyText(const QString& text);
    // Appended to the indicator box's caption as " (shortcut)".
    void SetIndicatorShortcutText(const QString& shortcut);
    void SetShowsGrids(bool on) { showsGrids_ = on; }
    void SetRaiseOnEntry(bool on) { raiseOnEntry_ = on; }
    void SetIndicatorSupport(bool on);
    void SetCheckerColors(uint32_t colourA, uint32_t colourB);
    void SetAllowBelowOne(bool on);
    bool AllowBelowOne() const { return geometry_.allowBelowOne; }
    // Active views draw the selection outline (while showMaskSelection is on).
    void SetActive(bool on);
    // Becomes active while the focus is inside `holder` (the window that holds the view) and emits
    // Activated when it enters.
    void FollowFocusOf(QWidget* holder);
    static void SetShowMaskSelection(bool on);
    // Process-wide collaborators: playback (the outline only moves while idle) and colour cycling
    // (its palette is shown for the frame it cycles).
    static void SetPlayback(const TPlayback* playback);
    static void SetColourCycler(const TColourCycler* cycler);
    void SetLayers(IViewLayers* layers) { layers_ = layers; }
    // The pointer shape of the current tool. While the process-wide tool-cursor flag is off ("Single
    // Pixel Cursor"), every view shows one fixed single-pixel shape instead.
    void SetToolCursor(const QCursor& cursor);
    static void SetToolCursorsShown(bool on);
    static bool ToolCursorsShown();
    void RefreshCursor();
    // The indicator frame (null: the project has none); the check box follows it.
    void SetIndicator(const TBaseBitmap* indicator);
    void SetIndicatorAvailable(bool available); // the project gained or lost its indicator frame
    void ToggleIndicator(bool forceOn);
    bool IndicatorShown() const;

    // ---- geometry and rendering
    void Layout(std::optional<TPoint> centre, bool keepCentre);
    // Renders a frame rectangle (frame -1: the shown frame) and schedules its repaint.
    void RenderArea(const TRectangle& frameRect, int frame = -1);
    void RenderAll();
    TPoint ScreenToImage(double x, double y) const { return geometry_.ScreenToImage(x, y); }
    void SetZoomPosition(int position, std::optional<TPoint> centre);
    void SetZoom(double factor, std::optional<TPoint> centre);
    void ZoomToRect(const TRectangle& rect);
    void FitCanvas();
    // Client size that shows the whole frame (window chrome not included).
    QSize NeededWindowSize() const;
    void MovePointerToPixel(int32_t x, int32_t y);
    void ScrollTo(int32_t x, int32_t y);
    TPoint PointerImagePosition() const;
    TPoint LastPointer() const { return lastPointer_; }
    void SetPixelRatio(int x, int y, bool force);
    void LinkTo(TdrawingAreaFrame* view);
    bool Linked() const { return linked_; }
    void SetLinked(bool on);

    // ---- navigation commands
    void ZoomIn();
    void ZoomOut();
    // Moves the centre by tenths of the visible size (10 = a page); negative left/up.
    void MoveView(int tenthsX, int tenthsY);
    void JumpToLeft() { ScrollTo(0, geometry_.scrollY); }
    void JumpToRight() { ScrollTo(geometry_.frameWidth, geometry_.scrollY); }
    void JumpToTop() { ScrollTo(geometry_.scrollX, 0); }
    void JumpToBottom() { ScrollTo(geometry_.scrollX, geometry_.frameHeight); }
    void Nudge();

    const TViewGeometry& Geometry() const { return geometry_; }
    const TScreenBitmap& Screen() const { return screen_; }
    QWidget* PaintBox() const;
    QScrollBar* ZoomBar() const { return zoomBar_; }
    static int OutlinePhase();

signals:
    void ZoomChanged(float zoom);
    void PixelRatioChanged(int x, int y);
    void AllowBelowOneChanged(bool on);
    void IndicatorToggled(bool shown);
    // Focus moved into the window that holds this view (it becomes the current view).
    void Activated(TdrawingAreaFrame* view);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    friend class TPaintBox;
    void PlaceChildren();
    // Scroll bars, screen bitmap size and a full render after the geometry changed.
    void ApplyGeometry();
    void UpdateBoxSize();
    void SyncControls();
    void BuildRatioMenu();
    void ShowRatio();
    void OutlineTick();
    bool Accepting() const;
    int FrameNumber(int frame) const;
    TPointerEvent MakeEvent(QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
                            Qt::KeyboardModifiers mods);
    // Paint-box events.
    void BoxPress(QMouseEvent* event);
    void BoxMove(QMouseEvent* event);
    void BoxRelease(QMouseEvent* event);
    void BoxDoubleClick(QMouseEvent* event);
    void BoxWheel(QWheelEvent* event);
    void BoxEnter();
    void BoxLeave();

    TProject* project_ = nullptr;
    ICanvasInput* input_ = nullptr;
    IViewLayers* layers_ = nullptr;
    const TBaseBitmap* indicator_ = nullptr;
    int displayFrame_ = -1;
    bool showsGrids_ = false;
    bool raiseOnEntry_ = false;
    bool indicatorSupport_ = false;
    bool active_ = false;
    bool linked_ = false;
    bool settingBars_ = false;
    TdrawingAreaFrame* linkedView_ = nullptr;
    TPoint lastPointer_;
    TViewGeometry geometry_;
    TScreenBitmap screen_;
    TViewRenderer renderer_;
    TFrameSource source_;

    QWidget* paintBox_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    QWidget* bottom_ = nullptr;
    QCheckBox* allowBelowOne_ = nullptr;
    QScrollBar* zoomBar_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QToolButton* ratioButton_ = nullptr;
    QMenu* ratioMenu_ = nullptr;
    QAction* linkItem_ = nullptr;
    QCheckBox* transparency_ = nullptr;
    QCheckBox* indicatorBox_ = nullptr;
    QTimer* outlineTimer_ = nullptr;
    QString emptyText_;
    QCursor toolCursor_{Qt::CrossCursor};
};

} // namespace quillet
