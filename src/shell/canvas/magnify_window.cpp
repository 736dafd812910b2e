/*
 * Wraps one TdrawingAreaFrame in a margin-free widget and moves view state between it and the
 * shown project. ShowProject pushes the project's pixel ratio, zoom and scroll position into the
 * view, and StoreViewState copies the view's geometry back into the project, so StoreViewState has
 * to run while the old project is still shown. The below-1:1 choice lives in one file-scope flag
 * shared by every instance. The constructor seeds the view from that flag, and the view's change
 * signal writes it back. A close request is turned into a signal instead of closing the window.
 */
#include "shell/canvas/magnify_window.h"

#include "base/texts.h"
#include "model/project.h"
#include "shell/canvas/canvas_view.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillet {
namespace {
// Starts true, so a fresh process allows zooms below 1:1 until the view or SetAllowBelowOneChoice
// turns it off.
bool gMagnifyAllowBelowOne = true;
} // namespace

bool TmagnifyWindow::AllowBelowOneChoice() {
    return gMagnifyAllowBelowOne;
}

void TmagnifyWindow::SetAllowBelowOneChoice(bool on) {
    gMagnifyAllowBelowOne = on;
}

TmagnifyWindow::TmagnifyWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("magnifyWindow");
    setWindowTitle(QString::fromStdString(Text("STRING_CONST.views.window.magnify")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TdrawingAreaFrame(this);
    layout->addWidget(view_);
    view_->SetShowsGrids(true);
    view_->SetRaiseOnEntry(true);
    view_->SetIndicatorSupport(true);
    view_->SetAllowBelowOne(gMagnifyAllowBelowOne);
    view_->FollowFocusOf(this);
    // The choice is kept when the window is left, for the next project and the next start.
    connect(view_, &TdrawingAreaFrame::AllowBelowOneChanged, this,
            [](bool on) { gMagnifyAllowBelowOne = on; });
}

void TmagnifyWindow::ShowProject(TProject* project) {
    project_ = project;
    view_->SetProject(project);
    // The view is handed the null project too, so it shows nothing. The stored geometry is applied
    // only when there is a project.
    if (!project) return;
    view_->SetPixelRatio(project->pixelWidth, project->pixelHeight, true);
    view_->SetZoom(project->zoomLevel, std::nullopt);
    view_->ScrollTo(project->viewportLeft, project->viewportTop);
}

void TmagnifyWindow::StoreViewState() {
    if (!project_) return;
    const TViewGeometry& g = view_->Geometry();
    project_->zoomLevel = g.zoom;
    project_->pixelWidth = g.ratioX;
    project_->pixelHeight = g.ratioY;
    project_->viewportLeft = g.scrollX;
    project_->viewportTop = g.scrollY;
}

void TmagnifyWindow::IndicatorFrameChanged(const TBaseBitmap* indicator) {
    view_->SetIndicator(indicator);
}

void TmagnifyWindow::ToggleIndicatorLayer(bool forceOn) {
    view_->ToggleIndicator(forceOn);
}

void TmagnifyWindow::closeEvent(QCloseEvent* event) {
    // The window stays; what closing means is the main window's decision.
    event->ignore();
    emit CloseRequested();
}

} // namespace quillet
