// TAnimationWindow: the window that shows playback (unless the canvas window does). Its view is linked
// to the magnify window's view; its popup offers Fit Window, Fit Canvas and, while playing in centred
// mode, Slower and Faster. The main window puts it in its animation dock and hands it to
// TPlaybackDriver::Start as the playback view.
#pragma once

#include "shell/core/playback.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class QAction;
class QMenu;

namespace quillet {

class TPlaybackDriver;
class TProject;
class TdrawingAreaFrame;

class TAnimationWindow : public QWidget, public IPlaybackView {
    Q_OBJECT
public:
    explicit TAnimationWindow(QWidget* parent = nullptr);
    TdrawingAreaFrame* View() const { return view_; }
    // Null: the view is empty with a hint and the window disabled.
    void ShowProject(TProject* project);
    void SetDriver(TPlaybackDriver* driver) { driver_ = driver; }
    // Whether centre mode is entered with each playback (the CenterAni preference).
    void SetCentreDuringPlayback(bool on) { centreDuringPlayback_ = on; }
    // Centred mode: the window sized to its content, centred on the screen; left again it returns to
    // where it was. With speed items, Slower and Faster show in the popup.
    void EnterCentredMode(bool speedItems);
    void LeaveCentredMode();
    bool Centred() const { return centred_; }
    void FitWindow();
    void Slower();
    void Faster();
    // current "/" count.
    QString Caption() const;
    void UpdateCaption();

    // IPlaybackView
    void ShowPlaybackFrame(TProject& project, int frame) override;
    void PlaybackStopped(TProject& project) override;

signals:
    void CaptionChanged(const QString& caption);
    // Frame delays changed (Slower, Faster): the delay button refreshes.
    void DelaysChanged();
    void PlaybackEnded();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* Host() const;

    TdrawingAreaFrame* view_ = nullptr;
    TProject* project_ = nullptr;
    QPointer<TPlaybackDriver> driver_;
    QMenu* popup_ = nullptr;
    QAction* slower_ = nullptr;
    QAction* faster_ = nullptr;
    bool centreDuringPlayback_ = false;
    bool centred_ = false;
    bool centredByPlayback_ = false;
    QRect savedGeometry_;
    bool savedVisible_ = false;
    bool savedFloating_ = false;
};

} // namespace quillet
