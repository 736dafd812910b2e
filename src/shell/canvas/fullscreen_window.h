// TfullScreenMagnifyWindow: a borderless stay-on-top window filled by one canvas view. Keys go to the
// view's drawing input like in the magnify window.
#pragma once

#include <QWidget>

namespace quillet {

class TProject;
class TdrawingAreaFrame;

class TfullScreenMagnifyWindow : public QWidget {
    Q_OBJECT
public:
    explicit TfullScreenMagnifyWindow(QWidget* parent = nullptr);
    TdrawingAreaFrame* View() const { return view_; }
    // Shows the project over the whole screen at the given zoom, centred on `centre` frame pixel.
    void ShowProject(TProject* project, float zoom, int centreX, int centreY);

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TdrawingAreaFrame* view_ = nullptr;
};

} // namespace quillet
