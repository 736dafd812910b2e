/*
 * Implements the playback window: a drawing-area view filling the widget, plus a popup menu,
 * hosted in a dock or floating. During playback the driver calls ShowPlaybackFrame for each frame
 * and PlaybackStopped at the end. In between, the view shows a fixed display frame instead of the
 * project's current one, and the caption reads frame/count. Centred mode floats the host, fits it
 * to its content and centres it on the screen. Before that it saves geometry, visibility and
 * floating state so LeaveCentredMode can restore them. centredByPlayback_ marks a centring that
 * playback started and must therefore undo.
 */
#include "shell/canvas/animation_window.h"

#include "base/texts.h"
#include "model/project.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/playback_driver.h"
#include "shell/ui_common/qt_text.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace quillet {
TAnimationWindow::TAnimationWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("AnimationWindow");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TdrawingAreaFrame(this);
    view_->SetEmptyText(QText("STRING_CONST.views.animation.noProject"));
    // The view becomes active whenever keyboard focus moves into this window.
    view_->FollowFocusOf(this);
    layout->addWidget(view_);

    popup_ = new QMenu(this);
    popup_->addAction(QText("STRING_CONST.views.animation.fitWindow"), this, &TAnimationWindow::FitWindow);
    popup_->addAction(QText("STRING_CONST.views.animation.fitCanvas"), view_, &TdrawingAreaFrame::FitCanvas);
    slower_ =
        popup_->addAction(QText("STRING_CONST.views.animation.slower"), this, &TAnimationWindow::Slower);
    faster_ =
        popup_->addAction(QText("STRING_CONST.views.animation.faster"), this, &TAnimationWindow::Faster);
    // Slower and Faster stay hidden until EnterCentredMode is called with speed items.
    slower_->setVisible(false);
    faster_->setVisible(false);
    // Starts empty: a disabled window with the hint text and an empty caption.
    ShowProject(nullptr);
}

QWidget* TAnimationWindow::Host() const {
    // Docked or floating, the window the user sees is the dock around us.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) return dock;
    // Outside any dock, the host is the top-level window.
    return window();
}

void TAnimationWindow::ShowProject(TProject* project) {
    project_ = project;
    view_->SetProject(project);
    setEnabled(project != nullptr);
    // Restores the zoom stored in the project for this window, with no centre given.
    if (project) view_->SetZoom(project->zoomLevelAnimWindow, std::nullopt);
    UpdateCaption();
}

QString TAnimationWindow::Caption() const {
    if (!project_) return {};
    // DisplayFrame is -1 outside playback, so the project's current frame is shown instead; frame
    // 3 of 10 gives "3/10".
    const int frame = view_->DisplayFrame() == -1 ? project_->CurrentFrame() : view_->DisplayFrame();
    return QString("%1/%2").arg(frame).arg(project_->FrameCount());
}

void TAnimationWindow::UpdateCaption() {
    const QString caption = Caption();
    setWindowTitle(caption);
    emit CaptionChanged(caption);
}

void TAnimationWindow::ShowPlaybackFrame(TProject& project, int frame) {
    // A frame from a different project switches the window to that project first.
    if (&project != project_) ShowProject(&project);
    // Centring happens once per playback, because centred_ is true after the first frame. If the
    // window was already centred by hand, centredByPlayback_ stays false and stopping does not
    // undo it.
    if (centreDuringPlayback_ && !centred_) {
        EnterCentredMode(true);
        centredByPlayback_ = true;
    } else if (!Host()->isVisible()) {
        Host()->show();
    }
    view_->SetDisplayFrame(frame);
    UpdateCaption();
}

void TAnimationWindow::PlaybackStopped(TProject& project) {
    // Only the shown project's view goes back to its current frame; -1 clears the fixed display
    // frame.
    if (&project == project_) view_->SetDisplayFrame(-1);
    // Centring is undone only if this playback started it.
    if (centredByPlayback_) {
        centredByPlayback_ = false;
        LeaveCentredMode();
    }
    UpdateCaption();
    emit PlaybackEnded();
}

void TAnimationWindow::EnterCentredMode(bool speedItems) {
    // A second call would otherwise overwrite the saved geometry with the centred one.
    if (centred_) return;
    QWidget* host = Host();
    savedGeometry_ = host->geometry();
    savedVisible_ = host->isVisible();
    auto* dock = qobject_cast<QDockWidget*>(host);
    savedFloating_ = dock && dock->isFloating();
    // The dock is floated so it can be sized and moved as a separate window.
    if (dock) dock->setFloating(true);
    centred_ = true;
    slower_->setVisible(speedItems);
    faster_->setVisible(speedItems);
    // The window is fitted before the centre is computed, because centring uses the new size.
    FitWindow();
    // Falls back to the primary screen when the host has no screen yet.
    const QRect screen =
        (host->screen() ? host->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    QRect frame = host->geometry();
    frame.moveCenter(screen.center());
    host->move(frame.topLeft());
    // Shown even if it was hidden before; savedVisible_ restores that state on leaving.
    host->show();
}

void TAnimationWindow::LeaveCentredMode() {
    if (!centred_) return;
    centred_ = false;
    slower_->setVisible(false);
    faster_->setVisible(false);
    QWidget* host = Host();
    // Floating state is restored before geometry, so the saved rectangle is applied to the host in
    // its original docking state.
    if (auto* dock = qobject_cast<QDockWidget*>(host)) dock->setFloating(savedFloating_);
    host->setGeometry(savedGeometry_);
    host->setVisible(savedVisible_);
}

void TAnimationWindow::FitWindow() {
    QWidget* host = Host();
    const QSize content = view_->NeededWindowSize();
    // The chrome is whatever the host adds around the view. With the view at 480x380 inside a
    // 500x420 host, the chrome is 20x40; if the content needs 640x520, the host asks for 660x560,
    // capped at the available screen size.
    const QSize chrome = host->size() - view_->size();
    const QRect screen =
        (host->screen() ? host->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    host->resize((content + chrome).boundedTo(screen.size()));
}

void TAnimationWindow::Slower() {
    // Does nothing unless playback is running, even when called directly rather than from the
    // menu.
    if (!project_ || !driver_ || !driver_->Playback().Playing()) return;
    ApplySlower(*project_, driver_->Playback().ShownFrame());
    emit DelaysChanged();
}

void TAnimationWindow::Faster() {
    if (!project_ || !driver_ || !driver_->Playback().Playing()) return;
    const TPlayback& playback = driver_->Playback();
    // Faster receives the playback range, while Slower receives only the shown frame.
    ApplyFaster(*project_, playback.ShownFrame(), playback.First(), playback.Last());
    emit DelaysChanged();
}

void TAnimationWindow::contextMenuEvent(QContextMenuEvent* event) {
    // No popup without a project. The speed items are enabled only while playing.
    if (!project_) return;
    const bool playing = driver_ && driver_->Playback().Playing();
    slower_->setEnabled(playing);
    faster_->setEnabled(playing);
    popup_->popup(event->globalPos());
}

void TAnimationWindow::hideEvent(QHideEvent* event) {
    // Closing the window stops playback (unless it is only being re-arranged while centred).
    if (driver_ && !centred_) driver_->Stop();
    QWidget::hideEvent(event);
}

void TAnimationWindow::closeEvent(QCloseEvent* event) {
    // Closing stops playback even in centred mode, unlike hiding.
    if (driver_) driver_->Stop();
    QWidget::closeEvent(event);
}

} // namespace quillet
