/*
 * Drives TPlayback and TColourCycler from two Qt timers. Playback uses a single-shot timer that is
 * re-armed after every poll with the wait the poll returns, and a negative wait ends playback
 * through Stop. Cycling uses a repeating timer at TColourCycler::kStepMs. While playback runs, the
 * driver is installed as an application-wide event filter so key presses reach it whatever has
 * focus. filtering_ records that installation so that Stop and the destructor remove it only once.
 */
#include "shell/canvas/playback_driver.h"

#include "base/services.h"
#include "base/texts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace quillet {

TPlaybackDriver::TPlaybackDriver(QObject* parent) : QObject(parent) {
    playTimer_ = new QTimer(this);
    playTimer_->setSingleShot(true);
    playTimer_->setTimerType(Qt::PreciseTimer);
    connect(playTimer_, &QTimer::timeout, this, &TPlaybackDriver::PollPlayback);
    cycleTimer_ = new QTimer(this);
    cycleTimer_->setTimerType(Qt::PreciseTimer);
    cycleTimer_->setInterval(TColourCycler::kStepMs);
    connect(cycleTimer_, &QTimer::timeout, this, &TPlaybackDriver::PollCycling);
}

TPlaybackDriver::~TPlaybackDriver() {
    if (filtering_) QCoreApplication::instance()->removeEventFilter(this);
}

bool TPlaybackDriver::Start(TProject& project, TPlayMode mode, int first, int last, IPlaybackView* view) {
    if (!playback_.Start(project, mode, first, last, view)) return false;
    // The instance check lets Start work without an application object. In that case filtering_
    // stays false and no key can stop playback.
    if (!filtering_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }
    // The first poll runs at once rather than after a timer tick, and it also arms the timer for
    // the next one.
    PollPlayback();
    return true;
}

void TPlaybackDriver::PollPlayback() {
    const int wait = playback_.Poll();
    if (wait >= 0)
        playTimer_->start(wait);
    else
        Stop();
}

void TPlaybackDriver::Stop() {
    playTimer_->stop();
    playback_.Stop();
    if (filtering_) {
        QCoreApplication::instance()->removeEventFilter(this);
        filtering_ = false;
    }
}

bool TPlaybackDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && playback_.Playing()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // KeyStops decides, per key, whether the running mode stops. A consumed key returns true,
        // so no widget receives it, and other keys pass through unchanged.
        if ((key == Qt::Key_Escape || key == Qt::Key_Space) && playback_.KeyStops(key == Qt::Key_Escape)) {
            Stop();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

TPlaybackDriver::CyclingStart TPlaybackDriver::StartCycling(TProject& project, int frame) {
    if (!cycler_.Start(project, frame)) {
        const Answer answer =
            services().messages->AskYesNo(Text("STRING_CONST.views.playback.noCyclingGradient"),
                                          Text("STRING_CONST.views.playback.noCyclingGradientTitle"));
        return answer == Answer::Yes ? CyclingStart::OpenGradientEditor : CyclingStart::NoGradient;
    }
    cycleTimer_->start();
    return CyclingStart::Started;
}

void TPlaybackDriver::PollCycling() {
    if (cycler_.Poll()) emit CyclingRotated();
    if (!cycler_.Running()) StopCycling();
}

void TPlaybackDriver::StopCycling() {
    // Read before stopping, so CyclingStopped is emitted only when something was actually running.
    // A redundant StopCycling sends no signal.
    const bool was = cycleTimer_->isActive() || cycler_.Running();
    cycleTimer_->stop();
    cycler_.Stop();
    // The frame shows its own palette again.
    if (was) emit CyclingStopped();
}

void TPlaybackDriver::ProjectClosing(const TProject& project) {
    if (playback_.Project() == &project) {
        // Only playback of this project is halted and handed to TPlayback::ProjectClosing.
        // Playback of any other project keeps running.
        playTimer_->stop();
        playback_.ProjectClosing(project);
    }
    if (cycler_.Project() == &project) StopCycling();
}

} // namespace quillet
