/*
 * Opens a project in a frameless, stay-on-top window that holds one canvas view and nothing else.
 * The constructor fills the window with the view using a margin-free layout. It sets the view to
 * draw grids, to allow zoom below one and to follow the window's focus. ShowProject goes full
 * screen, then sets the project and its zoom. closeEvent emits Closed before the default close
 * handling.
 */
#include "shell/canvas/fullscreen_window.h"

#include "base/texts.h"
#include "shell/canvas/canvas_view.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillet {

TfullScreenMagnifyWindow::TfullScreenMagnifyWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("fullScreenMagnifyWindow");
    setWindowTitle(QString::fromStdString(Text("STRING_CONST.views.window.fullScreen")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TdrawingAreaFrame(this);
    view_->SetShowsGrids(true);
    view_->SetAllowBelowOne(true);
    view_->FollowFocusOf(this);
    layout->addWidget(view_);
}

void TfullScreenMagnifyWindow::ShowProject(TProject* project, float zoom, int centreX, int centreY) {
    showFullScreen();
    view_->SetProject(project);
    // Zoom and centre are applied only when there is a project; with null the view shows nothing
    // and ignores events.
    if (project) view_->SetZoom(zoom, TPoint{centreX, centreY});
    activateWindow();
    view_->setFocus();
}

void TfullScreenMagnifyWindow::closeEvent(QCloseEvent* event) {
    emit Closed();
    QWidget::closeEvent(event);
}

} // namespace quillet
