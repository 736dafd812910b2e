// TmagnifyWindow: the window the user paints in. Its view shows grids, raises on pointer entry,
// supports the indicator layer and remembers the below-1:1 choice process-wide. The main window puts it
// in its magnify dock (QDockWidget::setWidget).
#pragma once

#include <QWidget>

namespace quillet {

class TBaseBitmap;
class TProject;
class TdrawingAreaFrame;

class TmagnifyWindow : public QWidget {
    Q_OBJECT
public:
    explicit TmagnifyWindow(QWidget* parent = nullptr);
    TdrawingAreaFrame* View() const { return view_; }
    // Shows the project with its stored zoom, pixel ratio and scroll position (null: nothing).
    void ShowProject(TProject* project);
    // Writes zoom, pixel ratio and scroll position back into the shown project.
    void StoreViewState();
    // The project gained or lost its indicator frame; ToggleIndicatorLayer is the command.
    void IndicatorFrameChanged(const TBaseBitmap* indicator);
    void ToggleIndicatorLayer(bool forceOn);
    // The process-wide below-1:1 choice of the magnify window.
    static bool AllowBelowOneChoice();
    static void SetAllowBelowOneChoice(bool on);

signals:
    // The user closed the window: the main window closes the project when idle, else minimises.
    void CloseRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TdrawingAreaFrame* view_ = nullptr;
    TProject* project_ = nullptr;
};

} // namespace quillet
