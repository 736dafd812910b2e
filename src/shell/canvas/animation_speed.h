// TDlgAnimationSpeed ("Speed / Delay"): a frame delay in milliseconds or as frames per second, each
// field following the other; fps values that give no valid delay leave the milliseconds alone.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace quillet {

class TProject;

class TDlgAnimationSpeed : public QDialog {
    Q_OBJECT
public:
    explicit TDlgAnimationSpeed(QWidget* parent = nullptr);
    void SetDelay(int milliseconds);
    int Delay() const;
    bool AllFrames() const;
    QSpinBox* MillisecondsField() const { return ms_; }
    QLineEdit* FpsField() const { return fps_; }
    QCheckBox* AllFramesBox() const { return all_; }
    // Stores the accepted delay in frame `frame`, or in every frame with "All Frames".
    void ApplyTo(TProject& project, int frame) const;
    // Opens the dialog centred above `anchor` (the delay button); true when a delay was stored.
    static bool Edit(QWidget* anchor, TProject& project, int frame);

private:
    QSpinBox* ms_ = nullptr;
    QLineEdit* fps_ = nullptr;
    QCheckBox* all_ = nullptr;
    bool syncing_ = false;
};

} // namespace quillet
