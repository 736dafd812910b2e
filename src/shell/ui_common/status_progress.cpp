/*
 * Drives the two status-line progress bars from the core's percent reports and turns an Escape key
 * press into a cancel request. Both bars share one wait cursor and one cancel flag: the first
 * nonzero percent on either bar sets the cursor, and the cursor is restored and the flag cleared
 * only once both bars are back at zero. An application-wide event filter catches Escape while a
 * bar is shown, and Cancelled processes pending events so that key press can arrive during long
 * work.
 */
#include "shell/ui_common/status_progress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>

namespace quillet {

TStatusProgress::TStatusProgress(QProgressBar* gauge, QProgressBar* gauge2, QObject* parent)
    : QObject(parent), gauge_(gauge), gauge2_(gauge2) {
    gauge_->hide();
    gauge2_->hide();
    qApp->installEventFilter(this);
}

TStatusProgress::~TStatusProgress() {
    if (cursorSet_) QApplication::restoreOverrideCursor();
}

void TStatusProgress::Show(QProgressBar* bar, int& shown, int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == 0) {
        bar->hide();
        shown = 0;
        if (shown_ == 0 && shown2_ == 0) {
            cancelled_ = false;
            if (cursorSet_) QApplication::restoreOverrideCursor();
            cursorSet_ = false;
        }
        return;
    }
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    if (shown == 0) {
        bar->show();
        // -100 lies more than 3 from any percent, so the first value after showing is always
        // drawn: 1 gives |1 - (-100)| = 101.
        shown = -100;
    }
    // Redrawing for every percent would cost more than the work it reports on.
    if (std::abs(percent - shown) >= 3 || percent == 100) {
        bar->setValue(percent);
        shown = percent;
    }
}

void TStatusProgress::SetPercent(int percent) { Show(gauge_, shown_, percent); }
void TStatusProgress::SetSecondaryPercent(int percent) { Show(gauge2_, shown2_, percent); }

bool TStatusProgress::Cancelled() {
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    return cancelled_;
}

bool TStatusProgress::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (shown_ != 0 || shown2_ != 0)) {
        cancelled_ = true;
        // Returning true swallows the key so no widget also acts on it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillet
