// Runs TPlayback and TColourCycler on timers: playback polls at most one 10 ms slice apart, cycling every
// 10 ms step. While playing, Escape (and Space in play forward) anywhere in the application stops at once.
#pragma once

#include "shell/core/playback.h"

#include <QObject>

class QTimer;

namespace quillet {

class TPlaybackDriver : public QObject {
    Q_OBJECT
public:
    explicit TPlaybackDriver(QObject* parent = nullptr);
    ~TPlaybackDriver() override;

    // Refused (false) while anything plays; the caller flashes the button then.
    bool Start(TProject& project, TPlayMode mode, int first, int last, IPlaybackView* view);
    void Stop();
    TPlayback& Playback() { return playback_; }
    const TPlayback& Playback() const { return playback_; }

    enum class CyclingStart { Started, NoGradient, OpenGradientEditor };
    // Starts cycling the frame's colours. Without a cycling gradient nothing starts and the user is asked
    // whether to open the gradient editor.
    CyclingStart StartCycling(TProject& project, int frame);
    void StopCycling();
    const TColourCycler& Cycler() const { return cycler_; }
    // Both stop for a project that is about to close.
    void ProjectClosing(const TProject& project);

signals:
    // The cycled palette moved: views that show the cycled frame repaint.
    void CyclingRotated();
    void CyclingStopped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PollPlayback();
    void PollCycling();

    TPlayback playback_;
    TColourCycler cycler_;
    QTimer* playTimer_ = nullptr;
    QTimer* cycleTimer_ = nullptr;
    bool filtering_ = false;
};

} // namespace quillet
