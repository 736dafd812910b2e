/*
 * Implements TdrawingAreaFrame, the scrollable, zoomable view of one project frame, and TPaintBox,
 * the child widget it paints into. A geometry_ object holds zoom, pixel ratio, scroll and visible
 * size. Every zoom, scroll, resize and ratio change updates it, then ApplyGeometry copies it to
 * the scroll bars, resizes the screen bitmap and redraws. Drawing goes through renderer_ into
 * screen_, an ARGB block that the paint box wraps as a QImage: RenderAll draws the surround and
 * the whole visible frame, RenderArea only a rectangle of the frame. Pointer and key events become
 * frame-coordinate TPointerEvent values for input_, but only while Accepting. Mask outlines, tool
 * cursors, playback and colour cycling are file-level globals shared by every view.
 */
#include "shell/canvas/canvas_view.h"

#include "base/texts.h"
#include "model/project.h"
#include "shell/core/playback.h"
#include "shell/ui_common/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace quillet {
namespace {

// Process-wide settings shared by all views, changed through the static setters.
bool gShowMaskSelection = true;
bool gToolCursors = true;

// The cursor used when tool cursors are off: a 3x3 transparent pixmap with one black centre dot,
// and hotspot (1,1) so the dot marks the pointer's pixel.
QCursor SinglePixelCursor() {
    QPixmap dot(3, 3);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setPen(Qt::black);
    painter.drawPoint(1, 1);
    painter.end();
    return QCursor(dot, 1, 1);
}
// Both stay null until set. OutlineTick treats a null playback as idle, and RenderArea then uses
// no cycled palette.
const TPlayback* gPlayback = nullptr;
const TColourCycler* gCycler = nullptr;

// Only Shift, Ctrl and Alt are mapped; other modifiers are dropped.
uint8_t Modifiers(Qt::KeyboardModifiers mods) {
    uint8_t result = 0;
    if (mods & Qt::ShiftModifier) result |= kModShift;
    if (mods & Qt::ControlModifier) result |= kModCtrl;
    if (mods & Qt::AltModifier) result |= kModAlt;
    return result;
}

// Any other button becomes None.
TPointerButton Button(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return TPointerButton::Primary;
    case Qt::RightButton:
        return TPointerButton::Secondary;
    case Qt::MiddleButton:
        return TPointerButton::Middle;
    default:
        return TPointerButton::None;
    }
}

} // namespace

// The drawing surface: paints the view's screen bitmap and hands its events to the view.
class TPaintBox final : public QWidget {
public:
    explicit TPaintBox(TdrawingAreaFrame* view) : QWidget(view), view_(view) {
        setObjectName("Paintbox");
        // Tracking delivers moves with no button held, so BoxMove sees plain hovering too.
        setMouseTracking(true);
        // Allowed because paintEvent fills every pixel of the area it is asked to paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const TScreenBitmap& screen = view_->screen_;
        // With no project or an empty bitmap, the box shows the face colour and the empty text,
        // inset 8 px and word-wrapped.
        if (!view_->project_ || screen.GetWidth() <= 0 || screen.GetHeight() <= 0) {
            painter.fillRect(rect(), QColor::fromRgba(kViewFaceColour));
            if (!view_->emptyText_.isEmpty())
                painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                                 view_->emptyText_);
            return;
        }
        // The block is wrapped in place: rows top-down, 0xAARRGGBB, the layout of Format_ARGB32.
        const QImage image(reinterpret_cast<const uchar*>(screen.Row(0)), screen.GetWidth(),
                           screen.GetHeight(), qsizetype(screen.GetBytesPerLine()), QImage::Format_ARGB32);
        const QRect area = event->rect();
        // The face fill covers any part of the update rect that lies beyond the bitmap. The bitmap
        // then maps 1:1 onto box coordinates.
        painter.fillRect(area, QColor::fromRgba(kViewFaceColour));
        painter.drawImage(area.topLeft(), image, area);
    }
    void mousePressEvent(QMouseEvent* event) override { view_->BoxPress(event); }
    void mouseMoveEvent(QMouseEvent* event) override { view_->BoxMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { view_->BoxRelease(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { view_->BoxDoubleClick(event); }
    void wheelEvent(QWheelEvent* event) override { view_->BoxWheel(event); }
    void enterEvent(QEnterEvent*) override { view_->BoxEnter(); }
    void leaveEvent(QEvent*) override { view_->BoxLeave(); }
    // A resize of the box re-lays out the view, keeping its centre.
    void resizeEvent(QResizeEvent*) override { view_->Layout(std::nullopt, true); }

private:
    TdrawingAreaFrame* view_;
};

TdrawingAreaFrame::TdrawingAreaFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("drawingAreaFrame");
    setFocusPolicy(Qt::StrongFocus);
    paintBox_ = new TPaintBox(this);
    // The scroll bars are children of the view, laid over the paint box's edges. They stay hidden
    // until ApplyGeometry shows them.
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    horizontal_->setObjectName("ScrollBarHorizontal");
    vertical_ = new QScrollBar(Qt::Vertical, this);
    vertical_->setObjectName("ScrollBarVertical");
    horizontal_->hide();
    vertical_->hide();
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        // settingBars_ is set while code moves the bars, so only user scrolling writes the scroll
        // position and re-renders.
        if (settingBars_) return;
        geometry_.scrollX = value;
        RenderAll();
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        if (settingBars_) return;
        geometry_.scrollY = value;
        RenderAll();
    });

    bottom_ = new QWidget(this);
    bottom_->setObjectName("PanelBottom");
    auto* row = new QHBoxLayout(bottom_);
    row->setContentsMargins(2, 1, 2, 1);
    allowBelowOne_ = new QCheckBox(QText("STRING_CONST.views.control.allowBelowOne"), bottom_);
    allowBelowOne_->setObjectName("checkBoxAllowBelowOne");
    allowBelowOne_->setToolTip(QText("STRING_CONST.views.hint.allowBelowOne"));
    zoomBar_ = new QScrollBar(Qt::Horizontal, bottom_);
    zoomBar_->setObjectName("ScrollBarZoom");
    // The slider starts at the middle position, which SetAllowBelowOne treats as the lowest
    // allowed position when below-one zoom is off.
    zoomBar_->setRange(0, kZoomSliderMax);
    zoomBar_->setPageStep(10);
    zoomBar_->setValue(kZoomSliderMiddle);
    zoomBar_->setMinimumWidth(80);
    zoomLabel_ = new QLabel(QString::fromStdString(ZoomLabel(1)), bottom_);
    zoomLabel_->setObjectName("LabelZoomMultiplier");
    zoomLabel_->setMinimumWidth(32);
    ratioButton_ = new QToolButton(bottom_);
    ratioButton_->setObjectName("btnPixelRatio");
    ratioButton_->setToolTip(QText("STRING_CONST.views.hint.pixelRatio"));
    ratioButton_->setPopupMode(QToolButton::InstantPopup);
    transparency_ = new QCheckBox(QText("STRING_CONST.views.control.transparency"), bottom_);
    transparency_->setObjectName("CheckBoxShowTransparency");
    transparency_->setToolTip(QText("STRING_CONST.views.hint.transparency"));
    transparency_->setChecked(true);
    indicatorBox_ = new QCheckBox(QText("STRING_CONST.views.control.indicator"), bottom_);
    indicatorBox_->setObjectName("CheckBoxShowIndicatorLayer");
    indicatorBox_->setToolTip(QText("STRING_CONST.views.hint.indicator"));
    // Hidden and disabled until SetIndicatorSupport and SetIndicatorAvailable turn it on.
    indicatorBox_->hide();
    indicatorBox_->setEnabled(false);
    row->addWidget(allowBelowOne_);
    row->addWidget(zoomBar_, 1);
    row->addWidget(zoomLabel_);
    row->addWidget(ratioButton_);
    row->addWidget(transparency_);
    row->addWidget(indicatorBox_);
    BuildRatioMenu();
    ShowRatio();

    connect(zoomBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!settingBars_) SetZoomPosition(value, std::nullopt);
    });
    // SetAllowBelowOne blocks this box's signals, so AllowBelowOneChanged is emitted only for user
    // clicks.
    connect(allowBelowOne_, &QCheckBox::toggled, this, [this](bool on) {
        SetAllowBelowOne(on);
        emit AllowBelowOneChanged(on);
    });
    connect(transparency_, &QCheckBox::toggled, this, [this] { RenderAll(); });
    connect(indicatorBox_, &QCheckBox::toggled, this, [this](bool on) {
        RenderAll();
        emit IndicatorToggled(on);
    });

    outlineTimer_ = new QTimer(this);
    // Same 500 ms step as OutlinePhase, so each tick shows a new phase.
    outlineTimer_->setInterval(500);
    connect(outlineTimer_, &QTimer::timeout, this, &TdrawingAreaFrame::OutlineTick);
    outlineTimer_->start();
    RefreshCursor();
}

TdrawingAreaFrame::~TdrawingAreaFrame() = default;

QWidget* TdrawingAreaFrame::PaintBox() const {
    return paintBox_;
}

int TdrawingAreaFrame::OutlinePhase() {
    // One clock for every view: the phase runs 7, 6 … 0 and round again, a step every 500 ms.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The clock starts on the first call and is shared by all views. At 1200 ms elapsed: 1200/500
    // = 2, 2 % 8 = 2, and the phase is 7 - 2 = 5.
    return 7 - int((clock.elapsed() / 500) % 8);
}

void TdrawingAreaFrame::SetToolCursor(const QCursor& cursor) {
    toolCursor_ = cursor;
    RefreshCursor();
}

void TdrawingAreaFrame::SetToolCursorsShown(bool on) {
    gToolCursors = on;
    // The flag is global, so every live view is found and its cursor refreshed.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = qobject_cast<TdrawingAreaFrame*>(widget)) view->RefreshCursor();
}

bool TdrawingAreaFrame::ToolCursorsShown() {
    return gToolCursors;
}

void TdrawingAreaFrame::RefreshCursor() {
    paintBox_->setCursor(gToolCursors ? toolCursor_ : SinglePixelCursor());
}

void TdrawingAreaFrame::SetShowMaskSelection(bool on) {
    gShowMaskSelection = on;
}
void TdrawingAreaFrame::SetPlayback(const TPlayback* playback) {
    gPlayback = playback;
}
void TdrawingAreaFrame::SetColourCycler(const TColourCycler* cycler) {
    gCycler = cycler;
}

void TdrawingAreaFrame::SetEmptyText(const QString& text) {
    emptyText_ = text;
    paintBox_->update();
}

void TdrawingAreaFrame::SetIndicatorShortcutText(const QString& shortcut) {
    QString caption = QText("STRING_CONST.views.control.indicator");
    if (!shortcut.isEmpty()) caption += " (" + shortcut + ")";
    indicatorBox_->setText(caption);
}

void TdrawingAreaFrame::SetProject(TProject* project) {
    project_ = project;
    // Resets any playback frame left over from a previous project.
    displayFrame_ = -1;
    if (project_) {
        geometry_.frameWidth = project_->Width();
        geometry_.frameHeight = project_->Height();
    }
    Layout(std::nullopt, true);
    paintBox_->update();
}

void TdrawingAreaFrame::SetDisplayFrame(int frame) {
    displayFrame_ = frame;
    RenderAll();
}

void TdrawingAreaFrame::SetIndicatorSupport(bool on) {
    indicatorSupport_ = on;
    indicatorBox_->setVisible(on);
}

void TdrawingAreaFrame::SetCheckerColors(uint32_t colourA, uint32_t colourB) {
    screen_.SetCheckerColors(colourA, colourB);
    RenderAll();
}

void TdrawingAreaFrame::SetAllowBelowOne(bool on) {
    if (allowBelowOne_->isChecked() != on) {
        // Blocks toggled so the handler neither calls back into this method nor emits
        // AllowBelowOneChanged.
        const QSignalBlocker block(allowBelowOne_);
        allowBelowOne_->setChecked(on);
    }
    geometry_.allowBelowOne = on;
    // Turning it off moves a below-one zoom up to the middle position.
    if (!on && geometry_.zoomPosition < kZoomSliderMiddle) SetZoomPosition(kZoomSliderMiddle, std::nullopt);
}

void TdrawingAreaFrame::SetActive(bool on) {
    // Repeated calls with the same state skip a full render.
    if (active_ == on) return;
    active_ = on;
    RenderAll();
}

void TdrawingAreaFrame::FollowFocusOf(QWidget* holder) {
    // Listens to application-wide focus changes. Focus moving to nothing, such as when the
    // application loses focus, leaves the active state alone. Activated is emitted only on the
    // change to active.
    connect(qApp, &QApplication::focusChanged, this, [this, holder](QWidget*, QWidget* now) {
        const bool inside = now && (now == holder || holder->isAncestorOf(now));
        if (inside && !active_) {
            SetActive(true);
            emit Activated(this);
        } else if (!inside && now && active_) {
            SetActive(false);
        }
    });
}

void TdrawingAreaFrame::SetIndicator(const TBaseBitmap* indicator) {
    indicator_ = indicator;
    SetIndicatorAvailable(indicator != nullptr);
}

void TdrawingAreaFrame::SetIndicatorAvailable(bool available) {
    if (!indicatorSupport_) return;
    indicatorBox_->setEnabled(available);
    // Unchecking fires toggled, which re-renders and emits IndicatorToggled(false).
    if (!available) indicatorBox_->setChecked(false);
}

void TdrawingAreaFrame::ToggleIndicator(bool forceOn) {
    if (!indicatorSupport_ || !indicator_) return;
    // forceOn always checks the box; otherwise it flips.
    indicatorBox_->setChecked(forceOn || !indicatorBox_->isChecked());
}

bool TdrawingAreaFrame::IndicatorShown() const {
    return indicatorSupport_ && indicator_ && indicatorBox_->isChecked();
}

// ---- geometry --------------------------------------------------------------------------------------

void TdrawingAreaFrame::resizeEvent(QResizeEvent*) {
    PlaceChildren();
}

void TdrawingAreaFrame::PlaceChildren() {
    // The bottom panel takes its hinted height along the bottom edge, and the paint box takes the
    // rest, never a negative height.
    const int panel = bottom_->sizeHint().height();
    bottom_->setGeometry(0, height() - panel, width(), panel);
    paintBox_->setGeometry(0, 0, width(), std::max(0, height() - panel));
}

void TdrawingAreaFrame::UpdateBoxSize() {
    geometry_.boxWidth = paintBox_->width();
    geometry_.boxHeight = paintBox_->height();
    if (project_) {
        // The frame size is read from the project on every layout, so a resized project is picked
        // up.
        geometry_.frameWidth = project_->Width();
        geometry_.frameHeight = project_->Height();
    }
}

void TdrawingAreaFrame::Layout(std::optional<TPoint> centre, bool keepCentre) {
    UpdateBoxSize();
    geometry_.Layout(centre, keepCentre);
    ApplyGeometry();
}

void TdrawingAreaFrame::ApplyGeometry() {
    // Guards the scroll handlers while ranges and values are set. A 200-pixel-wide frame with
    // visibleWidth 50 gives a range of 0…150 and a page step of 50.
    settingBars_ = true;
    const int areaW = geometry_.AreaWidth(), areaH = geometry_.AreaHeight();
    horizontal_->setVisible(project_ && geometry_.horizontalBar);
    vertical_->setVisible(project_ && geometry_.verticalBar);
    horizontal_->setGeometry(0, paintBox_->height() - kScrollBarSize, areaW, kScrollBarSize);
    vertical_->setGeometry(paintBox_->width() - kScrollBarSize, 0, kScrollBarSize, areaH);
    horizontal_->setRange(0, std::max(0, geometry_.frameWidth - geometry_.visibleWidth));
    horizontal_->setPageStep(std::max(1, geometry_.visibleWidth));
    horizontal_->setValue(geometry_.scrollX);
    vertical_->setRange(0, std::max(0, geometry_.frameHeight - geometry_.visibleHeight));
    vertical_->setPageStep(std::max(1, geometry_.visibleHeight));
    vertical_->setValue(geometry_.scrollY);
    // Raised so the bars draw above the paint box they overlap.
    horizontal_->raise();
    vertical_->raise();
    settingBars_ = false;
    // A refused size keeps the old bitmap; rendering clips to whatever it has.
    screen_.SetSize(std::max(1, geometry_.boxWidth), std::max(1, geometry_.boxHeight));
    // The zoom controls are synced before the render so slider and label match the new geometry.
    SyncControls();
    RenderAll();
}

void TdrawingAreaFrame::SyncControls() {
    settingBars_ = true;
    zoomBar_->setValue(geometry_.zoomPosition);
    settingBars_ = false;
    zoomLabel_->setText(QString::fromStdString(ZoomLabel(geometry_.zoom)));
}

bool TdrawingAreaFrame::Accepting() const {
    return project_ && input_ && !input_->InputLocked();
}

int TdrawingAreaFrame::FrameNumber(int frame) const {
    // -1 means the default frame: the display frame set by playback if there is one, else the
    // project's current frame.
    if (frame != -1) return frame;
    return displayFrame_ != -1 ? displayFrame_ : project_->CurrentFrame();
}

void TdrawingAreaFrame::RenderAll() {
    if (!project_) {
        paintBox_->update();
        return;
    }
    // The surround is drawn here and the whole box is updated; RenderArea then updates only the
    // frame rectangle it draws.
    renderer_.DrawSurround(screen_, geometry_);
    paintBox_->update();
    RenderArea(geometry_.ViewRect());
}

void TdrawingAreaFrame::RenderArea(const TRectangle& frameRect, int frame) {
    if (!project_) return;
    // Before drawing, a linked view adopts a changed pixel ratio and re-lays out around the linked
    // view's centre. ApplyGeometry ends in RenderAll, which calls back here; the ratios now match,
    // so the process does not repeat.
    if (linked_ && linkedView_ &&
        (geometry_.ratioX != linkedView_->geometry_.ratioX ||
         geometry_.ratioY != linkedView_->geometry_.ratioY)) {
        geometry_.ratioX = linkedView_->geometry_.ratioX;
        geometry_.ratioY = linkedView_->geometry_.ratioY;
        ShowRatio();
        UpdateBoxSize();
        geometry_.Layout(linkedView_->geometry_.Centre(), false);
        ApplyGeometry(); // renders everything
        return;
    }
    const int n = FrameNumber(frame);
    // The cycler supplies the palette for frame n, or null when nothing is cycled.
    const TPaletteEntries* cycled = gCycler ? gCycler->DisplayPalette(*project_, n) : nullptr;
    const TBaseBitmap* picture = source_.Select(*project_, n, true, cycled);
    if (!picture) return;
    TRenderOptions options;
    options.showTransparency = transparency_->isChecked();
    options.frameHasTransparency = source_.HasTransparency() || project_->AlphaEnabled();
    // Grids are drawn only when this view shows grids and the project has them enabled.
    if (showsGrids_ && project_->grids.enabled) {
        options.grids = &project_->grids;
        options.patternRepeat = &project_->patternRepeat;
    }
    // The mask outline is drawn only on the active view.
    if (active_ && gShowMaskSelection && project_->HasMask()) options.mask = project_->GetMask();
    options.outlinePhase = OutlinePhase();
    if (IndicatorShown()) options.indicator = indicator_;
    if (project_->lightTable.enabled) options.layers = layers_;
    options.indexed = source_.Indexed();
    const TRectangle drawn = renderer_.RenderArea(screen_, geometry_, frameRect, *picture, n, options);
    // Only the rectangle actually drawn is repainted.
    if (HasArea(drawn)) paintBox_->update(QRect(drawn.left, drawn.top, drawn.width, drawn.height));
}

void TdrawingAreaFrame::OutlineTick() {
    // Outlines are animated only outside playback. Each tick redraws the whole view rectangle so
    // the new phase shows.
    const bool idle = !gPlayback || gPlayback->State(project_) == kPlaybackIdle;
    if (project_ && active_ && gShowMaskSelection && project_->HasMask() && idle)
        RenderArea(geometry_.ViewRect());
}

void TdrawingAreaFrame::SetZoomPosition(int position, std::optional<TPoint> centre) {
    UpdateBoxSize();
    geometry_.SetZoomPosition(position, centre);
    ApplyGeometry();
    emit ZoomChanged(geometry_.zoom);
}

void TdrawingAreaFrame::SetZoom(double factor, std::optional<TPoint> centre) {
    // The factor is converted to a slider position, so the zoom lands on a slider step.
    SetZoomPosition(PositionFromZoom(factor, geometry_.allowBelowOne), centre);
}

void TdrawingAreaFrame::ZoomToRect(const TRectangle& rect) {
    UpdateBoxSize();
    geometry_.ZoomToRect(rect);
    ApplyGeometry();
    emit ZoomChanged(geometry_.zoom);
}

void TdrawingAreaFrame::FitCanvas() {
    UpdateBoxSize();
    // Fits to the whole widget minus the bottom panel, not to the paint box size.
    geometry_.FitCanvas(width(), height() - bottom_->height());
    ApplyGeometry();
    emit ZoomChanged(geometry_.zoom);
}

QSize TdrawingAreaFrame::NeededWindowSize() const {
    const TPoint size = geometry_.NeededContentSize(bottom_->sizeHint().height());
    return {size.x, size.y};
}

void TdrawingAreaFrame::MovePointerToPixel(int32_t x, int32_t y) {
    // Moves the system pointer to the centre of frame pixel (x, y) on screen.
    const TPoint p = geometry_.ImageToScreenCentre(x, y);
    QCursor::setPos(paintBox_->mapToGlobal(QPoint(p.x, p.y)));
}

void TdrawingAreaFrame::ScrollTo(int32_t x, int32_t y) {
    // false means the scroll position did not change, so nothing is redrawn.
    if (!geometry_.ScrollTo(x, y)) return;
    settingBars_ = true;
    horizontal_->setValue(geometry_.scrollX);
    vertical_->setValue(geometry_.scrollY);
    settingBars_ = false;
    RenderAll();
}

TPoint TdrawingAreaFrame::PointerImagePosition() const {
    const QPointF p = paintBox_->mapFromGlobal(QCursor::pos());
    return geometry_.ScreenToImage(p.x(), p.y());
}

// ---- pixel ratio and linking ----------------------------------------------------------------------

void TdrawingAreaFrame::BuildRatioMenu() {
    ratioMenu_ = new QMenu(ratioButton_);
    ratioMenu_->setObjectName("PopupMenuPixelRatios");
    // Each ratio is tagged x*16+y: 3:4 gives 52, and 52/16 = 3 and 52%16 = 4 recover it. A
    // separator goes in wherever the first number changes. Tag 0 is kept for the link item.
    const int ratios[][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 1}, {2, 3}, {2, 5}, {3, 1}, {3, 2},
                             {3, 4}, {3, 5}, {4, 1}, {4, 3}, {4, 5}, {5, 1}, {5, 2}, {5, 3}, {5, 4}};
    int lastX = 1;
    for (const auto& r : ratios) {
        if (r[0] != lastX) ratioMenu_->addSeparator();
        lastX = r[0];
        QAction* item = ratioMenu_->addAction(QString("%1:%2").arg(r[0]).arg(r[1]));
        item->setData(r[0] * 16 + r[1]);
    }
    ratioMenu_->addSeparator();
    linkItem_ = ratioMenu_->addAction(QText("STRING_CONST.views.menu.link"));
    linkItem_->setData(0);
    linkItem_->setVisible(false);
    connect(ratioMenu_, &QMenu::triggered, this, [this](QAction* item) {
        const int tag = item->data().toInt();
        if (tag == 0) {
            SetLinked(true);
        } else {
            // Choosing an explicit ratio ends any link.
            linked_ = false;
            SetPixelRatio(tag / 16, tag % 16, true);
        }
    });
    ratioButton_->setMenu(ratioMenu_);
}

void TdrawingAreaFrame::ShowRatio() {
    ratioButton_->setText(linked_ ? QText("STRING_CONST.views.menu.link")
                                  : QString("%1:%2").arg(geometry_.ratioX).arg(geometry_.ratioY));
}

void TdrawingAreaFrame::SetPixelRatio(int x, int y, bool force) {
    // Both parts are clamped to 1…5. force re-lays out even when the ratio is unchanged.
    x = std::clamp(x, 1, 5);
    y = std::clamp(y, 1, 5);
    if (!force && x == geometry_.ratioX && y == geometry_.ratioY) return;
    geometry_.ratioX = x;
    geometry_.ratioY = y;
    ShowRatio();
    // While linked, the layout centres on the linked view's centre instead of keeping this view's
    // own.
    if (linked_ && linkedView_)
        Layout(linkedView_->geometry_.Centre(), false);
    else
        Layout(std::nullopt, true);
    emit PixelRatioChanged(x, y);
}

void TdrawingAreaFrame::SetLinked(bool on) {
    // Linking only takes effect when there is a view to link to.
    linked_ = on && linkedView_ != nullptr;
    if (linked_)
        SetPixelRatio(linkedView_->geometry_.ratioX, linkedView_->geometry_.ratioY, true);
    else
        ShowRatio();
}

void TdrawingAreaFrame::LinkTo(TdrawingAreaFrame* view) {
    linkedView_ = view;
    linkItem_->setVisible(view != nullptr);
    // Removing the link target also unlinks.
    if (!view) linked_ = false;
    ShowRatio();
}

// ---- navigation -----------------------------------------------------------------------------------

void TdrawingAreaFrame::ZoomIn() {
    SetZoomPosition(geometry_.zoomPosition + 1, geometry_.Centre());
}

void TdrawingAreaFrame::ZoomOut() {
    SetZoomPosition(geometry_.zoomPosition - 1, geometry_.Centre());
}

void TdrawingAreaFrame::MoveView(int tenthsX, int tenthsY) {
    auto step = [](int tenths, int32_t visible) {
        if (tenths == 0) return 0;
        // Steps are tenths of the visible size, using integer division: visibleWidth 250 with 3
        // tenths gives 250/10*3 = 75. Ten or more tenths moves a whole visible width.
        const int32_t amount = std::abs(tenths) >= 10 ? visible : visible / 10 * std::abs(tenths);
        return tenths < 0 ? -amount : amount;
    };
    TPoint centre = geometry_.Centre();
    centre.x += step(tenthsX, geometry_.visibleWidth);
    centre.y += step(tenthsY, geometry_.visibleHeight);
    // Keeping the zoom position while moving the centre pans the view.
    SetZoomPosition(geometry_.zoomPosition, centre);
}

void TdrawingAreaFrame::Nudge() {
    // Re-applies the current zoom, centred on the frame pixel under the pointer.
    SetZoom(geometry_.zoom, PointerImagePosition());
}

// ---- events ---------------------------------------------------------------------------------------

TPointerEvent TdrawingAreaFrame::MakeEvent(QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
                                           Qt::KeyboardModifiers mods) {
    const TPoint p = geometry_.ScreenToImage(pos.x(), pos.y());
    // Remembers the last frame position the pointer was mapped to.
    lastPointer_ = p;
    TPointerEvent event;
    event.x = p.x;
    event.y = p.y;
    event.button = Button(button);
    event.primaryHeld = held & Qt::LeftButton;
    event.secondaryHeld = held & Qt::RightButton;
    event.modifiers = Modifiers(mods);
    return event;
}

void TdrawingAreaFrame::BoxPress(QMouseEvent* event) {
    if (!Accepting()) return;
    input_->PointerDown(MakeEvent(event->position(), event->button(), event->buttons(), event->modifiers()));
}

void TdrawingAreaFrame::BoxMove(QMouseEvent* event) {
    if (!Accepting()) return;
    // Moves carry NoButton; held buttons travel in primaryHeld and secondaryHeld.
    const TPointerEvent e = MakeEvent(event->position(), Qt::NoButton, event->buttons(), event->modifiers());
    input_->PointerMove(e);
    // Auto-scrolling happens only while dragging with a button held and in a tool state that
    // allows it.
    if (!(e.primaryHeld || e.secondaryHeld) || !ToolStateAutoScrolls(input_->ToolState())) return;
    if (const auto target = geometry_.AutoScrollTarget(e.x, e.y)) {
        // The preview is erased before scrolling and redrawn after, so it is not left at its old
        // screen position.
        input_->ErasePreview();
        ScrollTo(target->x, target->y);
        input_->DrawPreview();
    }
}

void TdrawingAreaFrame::BoxRelease(QMouseEvent* event) {
    if (!Accepting()) return;
    input_->PointerUp(MakeEvent(event->position(), event->button(), event->buttons(), event->modifiers()));
}

void TdrawingAreaFrame::BoxDoubleClick(QMouseEvent* event) {
    if (!Accepting()) return;
    input_->DoubleClick(MakeEvent(event->position(), event->button(), event->buttons(), event->modifiers()));
}

void TdrawingAreaFrame::BoxWheel(QWheelEvent* event) {
    if (!project_) return;
    // Only the vertical wheel counts, and each event moves the zoom by one step whatever its size.
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // The frame point under the pointer stays under it.
    const QPointF pos = event->position();
    // Example: imageLeft 10, scale 4, scrollX 20 and pointer x 50 give fx = 40/4 + 20 = 30. After
    // zooming to scale 8, the offset is floor(40/8) = 5, so the scroll becomes 30 - 5 = 25 and
    // pixel 30 stays under the pointer.
    const double fx = (pos.x() - geometry_.imageLeft) / geometry_.ScaleX() + geometry_.scrollX;
    const double fy = (pos.y() - geometry_.imageTop) / geometry_.ScaleY() + geometry_.scrollY;
    // The zoom changes first, so the ScrollTo that follows uses the new imageLeft and scale.
    SetZoomPosition(geometry_.zoomPosition + (delta > 0 ? 1 : -1), TPoint{int32_t(fx), int32_t(fy)});
    // Pixel P lies under the pointer when scroll + floor(offset in frame pixels) = P.
    ScrollTo(int32_t(std::floor(fx) - std::floor((pos.x() - geometry_.imageLeft) / geometry_.ScaleX())),
             int32_t(std::floor(fy) - std::floor((pos.y() - geometry_.imageTop) / geometry_.ScaleY())));
    event->accept();
}

void TdrawingAreaFrame::BoxEnter() {
    if (!Accepting()) return;
    // The window is raised only if the application already has an active window, so entry does not
    // take focus from other applications.
    if (raiseOnEntry_ && QApplication::activeWindow()) {
        window()->activateWindow();
        setFocus();
    }
    input_->PointerEntered();
}

void TdrawingAreaFrame::BoxLeave() {
    if (Accepting()) input_->PointerLeft();
}

void TdrawingAreaFrame::keyPressEvent(QKeyEvent* event) {
    if (!Accepting()) {
        // Without a project or input handler, keys go to the base class so the parent can handle
        // them.
        QWidget::keyPressEvent(event);
        return;
    }
    input_->KeyDown(event->key(), Modifiers(event->modifiers()));
    event->accept(); // Escape included: it belongs to the tool, not the window
}

void TdrawingAreaFrame::keyReleaseEvent(QKeyEvent* event) {
    if (!Accepting()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    input_->KeyUp(event->key(), Modifiers(event->modifiers()));
    // Key releases are consumed as well, like presses.
    event->accept();
}

} // namespace quillet
