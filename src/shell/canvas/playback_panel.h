// TPlaybackPanel: the playback half of the animation control panel. The range buttons (StartBtn, EndBtn)
// show the playback range and edit it through a small value popup; DelayBtn shows the current frame's
// delay in ms or fps and opens TDlgAnimationSpeed; AllDelayBtn copies the delay over the range (with Ctrl
// over a range chosen in TFrameRangeDlg); GradPlayBtn starts and stops colour cycling; the play, stop and
// stepping buttons act on the range. Buttons the panel lacks are added to it.
#pragma once

#include "shell/core/playback.h"

#include <QDialog>
#include <QObject>

#include <functional>
#include <optional>

class QSpinBox;
class QToolButton;

namespace quillet {

class TPlaybackDriver;
class TProject;

// The "Enter Value" popup next to a range button (1..9999).
class TRangeValueEditor : public QDialog {
    Q_OBJECT
public:
    explicit TRangeValueEditor(QWidget* parent = nullptr);
    QSpinBox* Field() const { return field_; }
    // Opens beside `anchor` with `value`; the confirmed value, or nothing.
    static std::optional<int> Ask(QWidget* anchor, int value);

private:
    QSpinBox* field_ = nullptr;
};

// "First Frame of Range" / "Last Frame of Range".
class TFrameRangeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFrameRangeDlg(int frameCount, QWidget* parent = nullptr);
    void SetRange(int first, int last);
    int First() const;
    int Last() const;
    QSpinBox* FirstField() const { return first_; }
    QSpinBox* LastField() const { return last_; }

private:
    QSpinBox* first_ = nullptr;
    QSpinBox* last_ = nullptr;
};

class TPlaybackPanel : public QObject {
    Q_OBJECT
public:
    // What the panel asks of the editor. Unset hooks fall back to the modal popups.
    struct THooks {
        std::function<TProject*()> current;
        std::function<void(int frame)> goToFrame;
        std::function<bool(TPlayMode mode)> play;
        std::function<void()> stop;
        // The gradient editor, when the user asks for it after a failed cycling start.
        std::function<void()> openGradientEditor;
        std::function<std::optional<int>(QWidget* anchor, int value)> askRangeValue;
        std::function<bool(QWidget* anchor, TProject& project, int frame)> editDelay;
        std::function<std::optional<std::pair<int, int>>(int first, int last, int frameCount)> askFrameRange;
    };

    TPlaybackPanel(QWidget* panel, TPlaybackDriver& driver, THooks hooks, QObject* parent = nullptr);

    QToolButton* Button(const char* name) const;
    // After a project change, frame change or delay change.
    void Refresh();
    // The range buttons' actions (what a confirmed popup does).
    void SetRangeFirst(int value);
    void SetRangeLast(int value);
    void EditDelay();
    // The "A" button; `ctrl` picks the range in the frame-range dialog.
    void CopyDelayOverRange(bool ctrl);
    void ToggleCycling(bool on);

private:
    TProject* Current() const;
    void AddMissingButtons();
    void Connect(const char* name, std::function<void()> handler);

    QWidget* panel_;
    TPlaybackDriver& driver_;
    THooks hooks_;
    // The project and frame count last shown: a changed count resets the range's end.
    const TProject* shown_ = nullptr;
    int shownCount_ = 0;
};

} // namespace quillet
