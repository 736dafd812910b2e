// The status line's two gauges as the core's progress interface. Escape, pressed anywhere in the
// application while a gauge is shown, asks the running operation to stop.
#pragma once

#include "base/services.h"

#include <QObject>

class QProgressBar;

namespace quillet {

class TStatusProgress final : public QObject, public IProgress {
    Q_OBJECT
public:
    TStatusProgress(QProgressBar* gauge, QProgressBar* gauge2, QObject* parent = nullptr);
    ~TStatusProgress() override;
    void SetPercent(int percent) override;
    void SetSecondaryPercent(int percent) override;
    // Lets pending events (a repaint, the Escape key) through, then reports whether Escape was pressed.
    bool Cancelled() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(QProgressBar* bar, int& shown, int percent);
    QProgressBar* gauge_;
    QProgressBar* gauge2_;
    int shown_ = 0;
    int shown2_ = 0;
    bool cancelled_ = false;
    bool cursorSet_ = false;
};

} // namespace quillet
