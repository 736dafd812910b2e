/*
 * Builds the delay dialog: a milliseconds spin box, a frames-per-second text field and an All
 * Frames box, where each of the first two rewrites the other as the user changes it. The syncing_
 * flag stops a value that code puts into one field from being written back into the other. Edit is
 * the usual entry point: it fills the fields from the frame's current delay, places the dialog
 * above the anchor and runs it modally. On OK it calls ApplyTo, which stores the delay and marks
 * the project modified.
 */
#include "shell/canvas/animation_speed.h"

#include "base/texts.h"
#include "model/project.h"
#include "shell/core/playback.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace quillet {
TDlgAnimationSpeed::TDlgAnimationSpeed(QWidget* parent) : QDialog(parent) {
    setObjectName("DlgAnimationSpeed");
    setWindowTitle(QText("STRING_CONST.views.speed.caption"));
    auto* form = new QFormLayout(this);
    ms_ = new QSpinBox(this);
    ms_->setObjectName("SpinEditMS");
    // The spin box clamps every value it is given to 0…kMaxFrameDelay, including values set by
    // code.
    ms_->setRange(0, kMaxFrameDelay);
    fps_ = new QLineEdit(this);
    fps_->setObjectName("EditFPS");
    // Digits and one decimal separator only.
    fps_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*[.,]?[0-9]*"), fps_));
    all_ = new QCheckBox(QText("STRING_CONST.views.speed.allFrames"), this);
    all_->setObjectName("CheckBoxAllFrames");
    form->addRow(QText("STRING_CONST.views.speed.milliseconds"), ms_);
    form->addRow(QText("STRING_CONST.views.speed.fps"), fps_);
    form->addRow(all_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Editing the milliseconds rewrites the fps text. The guard makes this handler do nothing
    // while the fps handler below is pushing its result into the spin box, so the fps text the
    // user is typing is not replaced.
    connect(ms_, &QSpinBox::valueChanged, this, [this](int value) {
        if (syncing_) return;
        syncing_ = true;
        fps_->setText(QString::fromStdString(FpsText(value)));
        syncing_ = false;
    });
    // textEdited fires only for user edits, not for setText, so the milliseconds handler's rewrite
    // of this field does not come back here.
    connect(fps_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (syncing_) return;
        const auto delay = DelayFromFps(text.toStdString());
        if (!delay) return; // 0 fps, nothing typed yet, or a delay beyond 65535 ms: keep the old one
        syncing_ = true;
        ms_->setValue(*delay);
        syncing_ = false;
    });
}

void TDlgAnimationSpeed::SetDelay(int milliseconds) {
    ms_->setValue(milliseconds);
    // setValue emits valueChanged only when the value differs, so the fps text is written here
    // explicitly. It reads the value back, so a clamped input is what gets shown: SetDelay(-5)
    // shows 0 ms and the fps text for 0.
    fps_->setText(QString::fromStdString(FpsText(ms_->value())));
}

int TDlgAnimationSpeed::Delay() const {
    return ms_->value();
}

bool TDlgAnimationSpeed::AllFrames() const {
    return all_->isChecked();
}

void TDlgAnimationSpeed::ApplyTo(TProject& project, int frame) const {
    // With All Frames, frames 1 through FrameCount get the same delay.
    if (AllFrames())
        CopyDelay(project, Delay(), 1, project.FrameCount());
    else
        project.SetFrameTime(frame, Delay());
    // Both branches mark the project modified.
    project.SetModified(true);
}

bool TDlgAnimationSpeed::Edit(QWidget* anchor, TProject& project, int frame) {
    TDlgAnimationSpeed dialog(anchor);
    dialog.SetDelay(project.FrameTime(frame));
    // adjustSize runs first so width and height are real. The dialog is then centred over the
    // anchor with its bottom edge on the anchor's top: an anchor at global (200,500) that is 40
    // wide gives top (220,500), and a 300x120 dialog moves to (70,380).
    if (anchor) {
        dialog.adjustSize();
        const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
        dialog.move(top.x() - dialog.width() / 2, top.y() - dialog.height());
    }
    // Cancel leaves the project untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.ApplyTo(project, frame);
    return true;
}

} // namespace quillet
