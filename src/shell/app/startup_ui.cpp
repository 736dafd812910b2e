/*
 * Builds the editor's start-up pieces: the splash with its status line, the tips dialog that pages
 * through numbered text keys, and tool-window frames chosen by object name. It also holds the main
 * window's full-screen toggle and wheel handlers. SetSplash stores the splash and schedules an
 * idle pass, and ShowStartupTips opens the tips dialog window-modal; when that dialog finishes,
 * its check box is written back into the settings. Full screen borrows the wiring's input and the
 * magnify view's zoom and centre, and its Closed handler undoes that hook-up. Wheel zoom keeps one
 * canvas anchor across a run of notches, so the pixel under the pointer stays put.
 */
#include "shell/app/startup_ui.h"

#include "base/services.h"
#include "base/texts.h"
#include "base/version.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/framework.h"
#include "shell/app/mainwindow.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/fullscreen_window.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/ui_common/qt_text.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillet {
namespace {

// Tips are numbered from 1, and TipCount probes these keys in order, so a gap ends the list: tips
// 1, 2 and 4 give a count of 2.
std::string TipKey(int n) {
    return "STRING_CONST.tips.tip." + std::to_string(n);
}

} // namespace

// Timed start-up (quitting at the first idle moment) overrides the preference, so the result is
// true only when both allow the splash.
bool SplashWanted(bool showSplashPreference, bool quitAtFirstIdle) {
    return showSplashPreference && !quitAtFirstIdle;
}

// Eight bits per pixel is the lowest depth accepted without a warning; below that the warning is
// shown once and false is returned, and the caller decides what that means.
bool CheckDisplayDepth(int bitsPerPixel, IMessages& messages) {
    if (bitsPerPixel >= 8) return true;
    messages.Show(MessageKind::Warning, Text("STRING_CONST.shell.warning.displayDepth"),
                  Text("STRING_CONST.warning.title"));
    return false;
}

// ---- splash ----

TIntroForm::TIntroForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("IntroForm");
    // The splash deletes itself when closed, so the close() in Finish also ends its life.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title =
        new QLabel(QString("%1 %2").arg(QString::fromUtf8(kProductName), QString::fromUtf8(kVersion)), this);
    title->setObjectName("lblProduct");
    QFont big = title->font();
    // Twice the default point size, e.g. 9 pt becomes 18 pt, in bold for the product line.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    status_ = new QLabel(this);
    status_->setObjectName("lblStatus");
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(status_);
    setAutoFillBackground(true);
    resize(360, 140);
    // Centred on the primary screen's available area; with no primary screen the window keeps its
    // default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With the 360 × 140 size set just above, the top-left corner goes 180 pixels left of and
        // 70 pixels above the area's centre.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TIntroForm::SetStatus(const QString& text) {
    status_->setText(text);
    // The splash is up while nothing else runs the event loop: paint the new text now.
    if (isVisible()) status_->repaint();
}

QString TIntroForm::Status() const {
    return status_->text();
}

void TIntroForm::Finish() {
    // A click and the first idle moment may both call Finish; the flag makes Finished fire once,
    // and setting it before emitting lets a slot call Finish again harmlessly.
    if (finished_) return;
    finished_ = true;
    emit Finished();
    close();
}

void TIntroForm::mousePressEvent(QMouseEvent*) {
    // Any mouse press dismisses the splash the same way the idle moment does.
    Finish();
}

// ---- tips ----

int TipCount() {
    // Counts upward from 1 until the first missing key; it is recomputed on every call, so Step
    // and ShowTip see the current text table.
    int n = 0;
    while (HasText(TipKey(n + 1)))
        ++n;
    return n;
}

TDlgStartupTips::TDlgStartupTips(bool showAtStartup, int first, QWidget* parent) : QDialog(parent) {
    setObjectName("DlgStartupTips");
    setWindowTitle(QText("STRING_CONST.shell.tips.title"));
    auto* column = new QVBoxLayout(this);
    number_ = new QLabel(this);
    number_->setObjectName("lblTipNumber");
    text_ = new QLabel(this);
    text_->setObjectName("lblTip");
    text_->setWordWrap(true);
    text_->setMinimumSize(360, 90);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    atStartup_ = new QCheckBox(QText("STRING_CONST.shell.tips.showAtStartup"), this);
    atStartup_->setObjectName("cbShowAtStartup");
    atStartup_->setChecked(showAtStartup);
    auto* row = new QHBoxLayout;
    auto* previous = new QPushButton(QText("STRING_CONST.shell.tips.previous"), this);
    previous->setObjectName("btnPrevious");
    auto* next = new QPushButton(QText("STRING_CONST.shell.tips.next"), this);
    next->setObjectName("btnNext");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    row->addWidget(atStartup_);
    row->addStretch(1);
    row->addWidget(previous);
    row->addWidget(next);
    column->addWidget(number_);
    column->addWidget(text_, 1);
    column->addLayout(row);
    column->addWidget(buttons);
    // Previous and Next go through Step, which does the wrapping, rather than changing tip_
    // directly.
    connect(previous, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { Step(1); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Step(0) wraps `first` into range and shows it: with 5 tips, 7 becomes tip 2 and 0 becomes
    // tip 5.
    tip_ = first;
    Step(0);
}

bool TDlgStartupTips::ShowAtStartup() const {
    return atStartup_->isChecked();
}

void TDlgStartupTips::Step(int by) {
    const int count = TipCount();
    // Tip 0 means there is nothing to show, and ShowTip then clears both labels.
    if (count == 0) {
        tip_ = 0;
    } else {
        // 1-based and wrapping both ways.
        tip_ = ((tip_ - 1 + by) % count + count) % count + 1;
    }
    ShowTip();
}

void TDlgStartupTips::ShowTip() {
    if (tip_ == 0) {
        number_->clear();
        text_->clear();
        return;
    }
    // The number line fills the key's two slots with the current tip and the total count.
    number_->setText(QString::fromStdString(
        Text("STRING_CONST.shell.tips.number", {std::to_string(tip_), std::to_string(TipCount())})));
    text_->setText(QString::fromStdString(Text(TipKey(tip_))));
}

// ---- tool window frames ----

QDockWidget* MakeToolWindow(const QString& objectName, const QString& caption, QWidget* parent) {
    QDockWidget* dock = nullptr;
    // Known names get their own subclass, and any other name falls back to a plain QDockWidget.
    if (objectName == QLatin1String("Toolbox"))
        dock = new docks::TToolbox(caption, parent);
    else if (objectName == QLatin1String("AnimationWindow"))
        dock = new docks::TAnimationWindow(caption, parent);
    else if (objectName == QLatin1String("BrushForms"))
        dock = new docks::TBrushForms(caption, parent);
    else if (objectName == QLatin1String("DlgFloatingPalette"))
        dock = new docks::TDlgFloatingPalette(caption, parent);
    else if (objectName == QLatin1String("magnifyWindow"))
        dock = new docks::TmagnifyWindow(caption, parent);
    else
        dock = new QDockWidget(caption, parent);
    // The object name is set on every result, whichever class was chosen.
    dock->setObjectName(objectName);
    return dock;
}

// ---- the main window's start-up, full-screen and wheel parts ----

void TMainForm::SetSplash(TIntroForm* splash) {
    splash_ = splash;
    // The idle pass is scheduled after the pointer is stored, so that pass sees the splash.
    ScheduleIdle();
}

TfullScreenMagnifyWindow* TMainForm::FullScreen() const {
    return fullScreen_;
}

void TMainForm::ShowStartupTips() {
    // No dialog appears during shutdown or when the text table holds no tips.
    if (shuttingDown_) return;
    const int count = TipCount();
    if (count == 0) return;
    auto* tips =
        new TDlgStartupTips(settings_.app.showStartupTips, int(services().random->Next(count)) + 1, this);
    tips->setAttribute(Qt::WA_DeleteOnClose);
    // However the dialog ends, the check box's state is stored back into the settings.
    connect(tips, &QDialog::finished, this,
            [this, tips] { settings_.app.showStartupTips = tips->ShowAtStartup(); });
    // Window-modal without a loop of its own, so the idle pass that scheduled it is not held up.
    tips->open();
}

bool TMainForm::ToggleFullScreen() {
    // While full screen is open, the call closes it and reports false; the Closed handler below
    // then undoes the hook-up.
    if (fullScreen_) {
        fullScreen_->close();
        return false;
    }
    TProject* project = workspace_->Current();
    // Full screen is refused without a current project, without wiring, or while the project is in
    // any state other than idle.
    if (!project || !wiring_ || workspace_->StateOf(*project) != kStateIdle) return false;
    // Pending tool work is ended first, so nothing half-done carries across to the new view.
    wiring_->Tools().EndPending();
    auto* window = new TfullScreenMagnifyWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    fullScreen_ = window;
    TdrawingAreaFrame* view = window->View();
    // The full-screen view takes its input from the same wiring as the window's own views.
    view->SetInput(wiring_.get());
    // The same key toggles it back from inside.
    if (QAction* toggle = Command(cmd::miFullScreen)) window->addAction(toggle);
    wiring_->SetFullScreenView(view);
    // Undoes the set-up in reverse: the wiring forgets the view, the view drops its input and
    // project, and focus returns to the main window.
    connect(window, &TfullScreenMagnifyWindow::Closed, this, [this, view] {
        if (wiring_) wiring_->SetFullScreenView(nullptr);
        view->SetInput(nullptr);
        view->SetProject(nullptr);
        activateWindow();
    });
    // Opens at the magnify view's zoom, centred on that view's centre, so the picture appears as
    // it was being viewed.
    const TdrawingAreaFrame* magnify = wiring_->Magnify()->View();
    const TPoint centre = magnify->Geometry().Centre();
    window->ShowProject(project, magnify->Geometry().zoom, centre.x, centre.y);
    return true;
}

void TMainForm::WheelZoom(int steps, const QPoint& globalPos, QWidget* from) {
    if (!wiring_ || !workspace_->Current()) return;
    // Wheel turns that come from the full-screen window zoom its view; all other turns zoom the
    // magnify view.
    TdrawingAreaFrame* view =
        fullScreen_ && from == fullScreen_ ? fullScreen_->View() : wiring_->Magnify()->View();
    if (!view->Project()) return;
    const TViewGeometry& g = view->Geometry();
    QWidget* box = view->PaintBox();
    // The anchor maps the pointer into canvas pixels: with imageLeft 10, ScaleX 4 and scrollX 100,
    // a pointer at x 50 lies over canvas x (50 - 10) / 4 + 100 = 110.
    const QPointF local = box->mapFromGlobal(QPointF(globalPos));
    // A pointer outside the paint box means the wheel turned over another window.
    const bool inside = box->rect().contains(local.toPoint());
    // The canvas point under the pointer (fractional frame pixels); kept over a run of notches.
    if (wheelAnchor_.NeedsUpdate(globalPos.x(), globalPos.y()) || !inside)
        wheelCanvasAnchor_ = QPointF((local.x() - g.imageLeft) / g.ScaleX() + g.scrollX,
                                     (local.y() - g.imageTop) / g.ScaleY() + g.scrollY);
    // Outside the box the anchor is still refreshed, but only the zoom step applies.
    if (!inside) {
        // Turned over another window: zoom the canvas around its centre.
        view->SetZoomPosition(g.zoomPosition + steps, g.Centre());
        return;
    }
    const QPointF anchor = wheelCanvasAnchor_;
    // Zooms around the anchor pixel, truncated to whole canvas pixels.
    view->SetZoomPosition(g.zoomPosition + steps, TPoint{int32_t(anchor.x()), int32_t(anchor.y())});
    // The anchor pixel goes back under the pointer.
    const TViewGeometry& after = view->Geometry();
    // Scrolls so the anchor pixel sits under the pointer again: anchor x 110.5, pointer x 50,
    // imageLeft 10 and new ScaleX 8 give floor(110.5) - floor(40 / 8) = 105.
    view->ScrollTo(
        int32_t(std::floor(anchor.x()) - std::floor((local.x() - after.imageLeft) / after.ScaleX())),
        int32_t(std::floor(anchor.y()) - std::floor((local.y() - after.imageTop) / after.ScaleY())));
}

void TMainForm::WheelBrushSize(int steps) {
    if (!wiring_) return;
    // A scaling step of 0 % moves the longer side by exactly one pixel and keeps the aspect ratio; the
    // brush indicator follows inside.
    for (int i = 0; i < std::abs(steps); ++i)
        if (!wiring_->StepBrushSize(steps > 0, 0)) break;
}

} // namespace quillet
