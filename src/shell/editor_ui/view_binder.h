// TViewMenuBinder: the canvas-view items of the Options menu in the running editor: the zoom levels,
// zooming in and out, moving the view and jumping to its borders, Nudge, Swap Zoom Level, the
// single-pixel cursor, the display grids (Show Zoom Grid, Adjust Zoom Grid..., Toggle Grid 1 … 8) and
// the mask selection outline. Navigation acts on the view activated last; Swap Zoom Level on the
// magnify view, with a second zoom value kept per project. Check marks follow the current project.
#pragma once

#include <QObject>

#include <unordered_map>

namespace quillet {

class IEditorHost;
class TEditorWiring;
class TdrawingAreaFrame;

class TViewMenuBinder : public QObject {
    Q_OBJECT
public:
    TViewMenuBinder(TEditorWiring& wiring, IEditorHost& form);

    // The check marks after the current project changed.
    void Refresh();
    // The zoom value Swap Zoom Level brings back for the current project (1 until the first swap).
    double SecondZoom() const;

private:
    void ConnectNavigation();
    void ConnectGrids();
    void SwapZoom();
    void AdjustGrids();
    // The view the navigation items act on, with a project shown (null otherwise).
    TdrawingAreaFrame* View() const;

    TEditorWiring& w_;
    IEditorHost& form_;
    // By project id: a closed project's value goes with its id, never reused.
    std::unordered_map<int, double> secondZoom_;
};

} // namespace quillet
