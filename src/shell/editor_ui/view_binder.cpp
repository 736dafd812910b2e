/*
 * Registers the canvas-view commands on the editor wiring and the host's actions. The navigation
 * items (zoom levels, zoom in and out, moves, border jumps, Nudge) all find their target through
 * View(). So they act only on an active view that shows a project while a current project exists,
 * and otherwise do nothing. Swap Zoom Level works on the magnify view instead and keeps the other
 * zoom value per project id in secondZoom_. The grid commands change the current project's grid
 * flags and re-render, and Refresh aligns the three checkable items with the project and settings
 * without notifying listeners.
 */
#include "shell/editor_ui/view_binder.h"

#include "drawing/brush.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/grid_settings.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/workspace.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalBlocker>

#include <iterator>
#include <optional>

namespace quillet {

namespace {

// The name is an action name for OnCommand; the tenths go unchanged to MoveView, negative meaning
// left or up.
struct TMove {
    const char* name;
    int tenthsX, tenthsY;
};
// A tenth of the visible size per step, a whole page with the fast items.
constexpr TMove kMoves[] = {
    {cmd::MoveViewRight1, 1, 0},     {cmd::MoveViewleft, -1, 0},      {cmd::MoveViewUp, 0, -1},
    {cmd::MoveViewdown, 0, 1},       {cmd::MoveViewrightfast, 10, 0}, {cmd::MoveViewLeftfast, -10, 0},
    {cmd::MoveViewupfast, 0, -10},   {cmd::MoveViewdownfast, 0, 10},
};
// The table holds the four directions, each in a slow and a fast form; adding or removing an entry
// stops the build until the count is updated.
static_assert(std::size(kMoves) == 8);

// Index n-1 holds the command for zoom level n; ConnectNavigation passes n itself (1 to 10) to
// SetZoom.
constexpr const char* kZoomLevels[] = {cmd::Z1, cmd::z2, cmd::z3, cmd::z4, cmd::z5,
                                       cmd::z6, cmd::z7, cmd::z8, cmd::z9, cmd::z10};
// Index n toggles the project's grid layer n; a toggle beyond the project's grid count is ignored.
constexpr const char* kGridToggles[] = {cmd::miToggleGrid1, cmd::miToggleGrid2, cmd::miToggleGrid3,
                                        cmd::miToggleGrid4, cmd::miToggleGrid5, cmd::miToggleGrid6,
                                        cmd::miToggleGrid7, cmd::miToggleGrid8};

} // namespace

TViewMenuBinder::TViewMenuBinder(TEditorWiring& wiring, IEditorHost& form) : w_(wiring), form_(form) {
    // Made checkable so triggered delivers the new checked state to the handlers below and Refresh
    // can set their marks.
    for (const char* name : {cmd::ShowHideCursor, cmd::ShowZoomgrid1, cmd::miShowMaskSelection})
        if (QAction* action = form_.Command(name)) action->setCheckable(true);
    // The mask outline flag is static on the view class; it takes the stored preset before any
    // handler can change it.
    TdrawingAreaFrame::SetShowMaskSelection(form_.Settings().presets.showMaskSelection);
    ConnectNavigation();
    ConnectGrids();
    Refresh();
}

TdrawingAreaFrame* TViewMenuBinder::View() const {
    TdrawingAreaFrame* view = w_.ActiveView();
    // Null when no view is active, the view has no project, or the wiring has no current project;
    // every navigation lambda checks it, so a command with nothing shown does nothing.
    return view && view->Project() && w_.Current() ? view : nullptr;
}

void TViewMenuBinder::ConnectNavigation() {
    for (int n = 1; n <= 10; ++n)
        w_.OnCommand(kZoomLevels[n - 1], [this, n] {
            if (TdrawingAreaFrame* view = View()) view->SetZoom(n, std::nullopt);
        });
    w_.OnCommand(cmd::ZoomIn1, [this] {
        if (TdrawingAreaFrame* view = View()) view->ZoomIn();
    });
    w_.OnCommand(cmd::ZoomOut1, [this] {
        if (TdrawingAreaFrame* view = View()) view->ZoomOut();
    });
    for (const TMove& move : kMoves)
        w_.OnCommand(move.name, [this, move] {
            if (TdrawingAreaFrame* view = View()) view->MoveView(move.tenthsX, move.tenthsY);
        });
    // Member-function pointers let one loop bind the four border jumps and Nudge; each lambda
    // copies its pointer with an init-capture, because C++17 lambdas cannot capture a structured
    // binding directly.
    const std::pair<const char*, void (TdrawingAreaFrame::*)()> jumps[] = {
        {cmd::LeftMost1, &TdrawingAreaFrame::JumpToLeft},
        {cmd::RightMost1, &TdrawingAreaFrame::JumpToRight},
        {cmd::Top1, &TdrawingAreaFrame::JumpToTop},
        {cmd::Bottom1, &TdrawingAreaFrame::JumpToBottom},
        {cmd::Nudge1, &TdrawingAreaFrame::Nudge},
    };
    for (const auto& [name, jump] : jumps)
        w_.OnCommand(name, [this, jump = jump] {
            if (TdrawingAreaFrame* view = View()) (view->*jump)();
        });
    // Swap Zoom Level does not use View(); it acts on the magnify view.
    w_.OnCommand(cmd::N11Display1, [this] { SwapZoom(); });

    if (QAction* action = form_.Command(cmd::ShowHideCursor))
        connect(action, &QAction::triggered, this, [](bool singlePixel) {
            // A checked item means the single-pixel cursor, so tool cursors are shown only while
            // it is unchecked.
            TdrawingAreaFrame::SetToolCursorsShown(!singlePixel);
        });
    if (QAction* action = form_.Command(cmd::miShowMaskSelection))
        connect(action, &QAction::triggered, this, [this](bool on) {
            // The preset is stored and the static flag set, then every view is re-rendered so the
            // outline appears or disappears at once.
            form_.Settings().presets.showMaskSelection = on;
            TdrawingAreaFrame::SetShowMaskSelection(on);
            w_.RenderViews();
        });
}

double TViewMenuBinder::SecondZoom() const {
    const TProject* project = w_.Current();
    // With no current project, or one never swapped, the answer is 1.
    if (!project) return 1;
    const auto found = secondZoom_.find(project->Id());
    return found == secondZoom_.end() ? 1 : found->second;
}

void TViewMenuBinder::SwapZoom() {
    TProject* project = w_.Current();
    TdrawingAreaFrame* view = w_.Magnify()->View();
    // Nothing is stored unless there is a current project and the magnify view shows a project.
    if (!project || !view->Project()) return;
    const double next = SecondZoom();
    // The zoom being left is stored before switching, so the next swap returns to it. Example:
    // magnify at 4 with nothing stored: next is 1, 4 is stored, the view goes to 1; a second swap
    // stores 1 and returns to 4.
    secondZoom_[project->Id()] = view->Geometry().zoom;
    view->SetZoom(next, std::nullopt);
}

void TViewMenuBinder::ConnectGrids() {
    if (QAction* action = form_.Command(cmd::ShowZoomgrid1))
        connect(action, &QAction::triggered, this, [this](bool on) {
            if (TProject* project = w_.Current()) {
                // Show Zoom Grid switches the current project's grids as a whole; each layer keeps
                // its own enabled flag.
                project->grids.enabled = on;
                w_.RenderViews();
            }
            // Refresh runs even without a project, so the check mark falls back to unchecked when
            // there is nothing to show it for.
            Refresh();
        });
    for (int n = 0; n < int(std::size(kGridToggles)); ++n)
        w_.OnCommand(kGridToggles[n], [this, n] {
            TProject* project = w_.Current();
            // n counts from 0, so n equal to grids.count is already past the project's grids.
            if (!project || n >= project->grids.count) return;
            project->grids.layers[size_t(n)].enabled = !project->grids.layers[size_t(n)].enabled;
            w_.RenderViews();
        });
    w_.OnCommand(cmd::AdjustZoomgrid1, [this] { AdjustGrids(); });
}

void TViewMenuBinder::AdjustGrids() {
    TProject* project = w_.Current();
    // The dialog opens only with a current project and while Busy() is false.
    if (!project || w_.Busy()) return;
    TDlgDrawingGridSettings dialog(*project, &form_.Window());
    dialog.SetPalette(form_.Palette().GetEntries());
    // The brush's pixels go to the dialog only when the brush has a frame.
    if (const TFrame* frame = w_.Brush().GetFrame())
        dialog.SetBrush(frame->Pixels(), frame->Width(), frame->Height());
    // The other open projects are offered to the dialog; the current one is left out.
    for (TProject* other : form_.Workspace().Projects())
        if (other != project) dialog.otherProjects.push_back(other);
    // GridsChanged re-renders while the dialog is open; after exec returns, check marks and views
    // are refreshed once more for the final state.
    connect(&dialog, &TDlgDrawingGridSettings::GridsChanged, this, [this] { w_.RenderViews(); });
    dialog.exec();
    Refresh();
    w_.RenderViews();
}

void TViewMenuBinder::Refresh() {
    const TProject* project = w_.Current();
    auto check = [this](const char* name, bool on) {
        if (QAction* action = form_.Command(name)) {
            // Blocking the action's signals keeps this sync of a check mark from reaching
            // listeners as though the user had changed it.
            const QSignalBlocker quiet(action);
            action->setChecked(on);
        }
    };
    check(cmd::ShowZoomgrid1, project && project->grids.enabled);
    // Unchecked means tool cursors are shown, matching the ShowHideCursor handler.
    check(cmd::ShowHideCursor, !TdrawingAreaFrame::ToolCursorsShown());
    check(cmd::miShowMaskSelection, form_.Settings().presets.showMaskSelection);
}

} // namespace quillet
