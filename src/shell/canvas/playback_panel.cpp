/*
 * Binds the playback buttons of an existing panel widget, found by object name, to the playback
 * driver and to editor hooks. The constructor first adds any button of kButtons the panel lacks
 * and fills unset popup hooks with the modal dialogs defined here. It then connects each button by
 * name; names with no button are skipped. Range and delay edits write into the current project and
 * then call Refresh, which fits the project's range to its frame count, updates the button
 * captions and mirrors the cycler state into the checkable cycle button without triggering it.
 */
#include "shell/canvas/playback_panel.h"

#include "base/texts.h"
#include "model/project.h"
#include "shell/canvas/animation_speed.h"
#include "shell/canvas/playback_driver.h"
#include "shell/ui_common/qt_text.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>

namespace quillet {
namespace {

// Only the popup's limit. The frame count is applied afterwards, when SetRangeFirst or
// SetRangeLast passes the value through TPlaybackRange.
constexpr int kMaxRangeValue = 9999;

// Buttons of the panel with their caption and hint keys, in panel order.
struct TButtonSpec {
    const char* name;
    const char* caption;
    const char* hint; // key under STRING_CONST.views.panel.
};
// Order matters: AddMissingButtons inserts each absent button right after the position of the
// entry before it in this table.
constexpr TButtonSpec kButtons[] = {
    {"LoopBWDBtn", "<<o", "loopBackward"}, {"StopBtn", "[]", "stop"},
    {"FastBwdBtn", "|<<", "firstFrame"},   {"PrevBtn", "<-", "previousFrame"},
    {"NextBtn", "->", "nextFrame"},        {"FastFwdBtn", ">>|", "lastFrame"},
    {"PlayBwdBtn", "<", "playBackward"},   {"PlayFwdBtn", ">", "playForward"},
    {"PlayPingPongBtn", "<>", "pingPong"}, {"LoopFwdBtn", "o>>", "loopForward"},
    {"AllDelayBtn", "A", "allDelay"},      {"GradPlayBtn", "~", "cycle"},
};

} // namespace

// ---- TRangeValueEditor ---------------------------------------------------------------------------

TRangeValueEditor::TRangeValueEditor(QWidget* parent) : QDialog(parent, Qt::Popup) {
    setObjectName("RangeValueEditor");
    setWindowTitle(Q(Text("STRING_CONST.views.panel.enterValue")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    field_ = new QSpinBox(this);
    field_->setObjectName("RangeValue");
    field_->setRange(1, kMaxRangeValue);
    field_->setToolTip(windowTitle());
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Enter in the field confirms.
    connect(field_, &QSpinBox::editingFinished, this, [this] {
        if (field_->hasFocus()) accept();
    });
}

std::optional<int> TRangeValueEditor::Ask(QWidget* anchor, int value) {
    TRangeValueEditor editor(anchor);
    editor.field_->setValue(value);
    editor.field_->selectAll();
    if (anchor) {
        editor.adjustSize();
        // Sized first so it is placed at its final size, just below the anchor's bottom-left
        // corner in screen coordinates.
        editor.move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.field_->value();
}

// ---- TFrameRangeDlg ------------------------------------------------------------------------------

TFrameRangeDlg::TFrameRangeDlg(int frameCount, QWidget* parent) : QDialog(parent) {
    setObjectName("FrameRangeDlg");
    auto* form = new QFormLayout(this);
    first_ = new QSpinBox(this);
    first_->setObjectName("FirstFrame");
    last_ = new QSpinBox(this);
    last_->setObjectName("LastFrame");
    for (QSpinBox* field : {first_, last_})
        field->setRange(1, std::max(1, frameCount));
    form->addRow(Q(Text("STRING_CONST.views.panel.rangeFirst")), first_);
    form->addRow(Q(Text("STRING_CONST.views.panel.rangeLast")), last_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFrameRangeDlg::SetRange(int first, int last) {
    first_->setValue(first);
    last_->setValue(last);
}

// A range typed backwards is taken in order.
int TFrameRangeDlg::First() const {
    // For example, first 7 and last 3 give First 3 and Last 7.
    return std::min(first_->value(), last_->value());
}

int TFrameRangeDlg::Last() const {
    return std::max(first_->value(), last_->value());
}

// ---- TPlaybackPanel ------------------------------------------------------------------------------

TPlaybackPanel::TPlaybackPanel(QWidget* panel, TPlaybackDriver& driver, THooks hooks, QObject* parent)
    : QObject(parent), panel_(panel), driver_(driver), hooks_(std::move(hooks)) {
    AddMissingButtons();
    // The popup defaults are set before any Connect, so the handlers below call askRangeValue,
    // editDelay and askFrameRange without checks. play, stop, goToFrame and openGradientEditor
    // have no default and are checked at each use.
    if (!hooks_.askRangeValue) hooks_.askRangeValue = &TRangeValueEditor::Ask;
    if (!hooks_.editDelay) hooks_.editDelay = &TDlgAnimationSpeed::Edit;
    if (!hooks_.askFrameRange)
        hooks_.askFrameRange = [this](int first, int last, int count) -> std::optional<std::pair<int, int>> {
            TFrameRangeDlg dialog(count, panel_);
            dialog.SetRange(first, last);
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            return std::pair{dialog.First(), dialog.Last()};
        };

    Connect("StartBtn", [this] {
        if (TProject* p = Current())
            if (const auto value = hooks_.askRangeValue(Button("StartBtn"), p->firstFrame))
                SetRangeFirst(*value);
    });
    Connect("EndBtn", [this] {
        if (TProject* p = Current())
            if (const auto value = hooks_.askRangeValue(Button("EndBtn"), p->lastFrame)) SetRangeLast(*value);
    });
    Connect("DelayBtn", [this] { EditDelay(); });
    // Ctrl is read from the keyboard state when the click is handled.
    Connect("AllDelayBtn",
            [this] { CopyDelayOverRange(QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)); });
    // Makes one click handler per mode, so the play buttons differ only by the captured TPlayMode.
    const auto play = [this](TPlayMode mode) {
        return [this, mode] {
            if (hooks_.play) hooks_.play(mode);
        };
    };
    Connect("PlayFwdBtn", play(TPlayMode::Forward));
    Connect("PlayBwdBtn", play(TPlayMode::Backward));
    Connect("PlayPingPongBtn", play(TPlayMode::PingPong));
    Connect("LoopFwdBtn", play(TPlayMode::LoopForward));
    Connect("LoopBWDBtn", play(TPlayMode::LoopBackward));
    Connect("StopBtn", [this] {
        if (hooks_.stop) hooks_.stop();
    });
    // target maps the current frame and the frame count to the frame to go to. For example, with
    // 12 frames FastFwdBtn goes to 12 whatever the current frame is.
    const auto step = [this](int (*target)(int current, int count)) {
        return [this, target] {
            if (TProject* p = Current(); p && hooks_.goToFrame)
                hooks_.goToFrame(target(p->CurrentFrame(), p->FrameCount()));
        };
    };
    Connect("FastBwdBtn", step([](int, int) { return 1; }));
    Connect("PrevBtn", step(&PreviousFrameNumber));
    Connect("NextBtn", step(&NextFrameNumber));
    Connect("FastFwdBtn", step([](int, int count) { return count; }));
    if (QToolButton* cycle = Button("GradPlayBtn")) {
        cycle->setCheckable(true);
        // toggled also fires on setChecked from code, which is why Refresh and the CyclingStopped
        // handler block signals before setting it.
        connect(cycle, &QToolButton::toggled, this, [this](bool on) { ToggleCycling(on); });
    }
    // When cycling stops from the driver's side, the button is unchecked without calling
    // ToggleCycling again.
    connect(&driver_, &TPlaybackDriver::CyclingStopped, this, [this] {
        if (QToolButton* cycle = Button("GradPlayBtn")) {
            QSignalBlocker block(cycle);
            cycle->setChecked(false);
        }
    });
    Refresh();
}

void TPlaybackPanel::AddMissingButtons() {
    auto* layout = panel_ ? qobject_cast<QBoxLayout*>(panel_->layout()) : nullptr;
    // at is the layout index just after the last button seen, so a missing button lands right
    // after its predecessor. For example, if StopBtn sits at index 4, a missing FastBwdBtn is
    // inserted at 5. A button found outside this layout gives indexOf -1 and leaves at unchanged.
    int at = 0;
    for (const TButtonSpec& spec : kButtons) {
        QToolButton* button = Button(spec.name);
        if (!button) {
            button = new QToolButton(panel_);
            button->setObjectName(spec.name);
            button->setText(spec.caption);
            if (layout) layout->insertWidget(at, button);
        }
        // Existing buttons keep their own captions, but each table button gets its tooltip set
        // here.
        button->setToolTip(Q(Text(std::string("STRING_CONST.views.panel.") + spec.hint)));
        if (layout) at = std::max(at, layout->indexOf(button) + 1);
    }
    // The range and delay buttons are never created. Only ones the panel already has get a
    // tooltip.
    for (const auto& [name, hint] :
         {std::pair{"StartBtn", "rangeStart"}, {"EndBtn", "rangeEnd"}, {"DelayBtn", "delay"}})
        if (QToolButton* button = Button(name))
            button->setToolTip(Q(Text(std::string("STRING_CONST.views.panel.") + hint)));
}

QToolButton* TPlaybackPanel::Button(const char* name) const {
    // findChild searches every descendant of the panel by default, not only its direct children.
    return panel_ ? panel_->findChild<QToolButton*>(name) : nullptr;
}

void TPlaybackPanel::Connect(const char* name, std::function<void()> handler) {
    if (QToolButton* button = Button(name))
        connect(button, &QToolButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

TProject* TPlaybackPanel::Current() const {
    return hooks_.current ? hooks_.current() : nullptr;
}

void TPlaybackPanel::Refresh() {
    TProject* p = Current();
    const int count = p ? p->FrameCount() : 0;
    if (p) {
        // A project shown for the first time keeps its stored range (cut to its frames); a changed frame
        // count moves the end to the last frame.
        TPlaybackRange range{p->firstFrame, p->lastFrame};
        if (p == shown_ && count != shownCount_) {
            range.FrameCountChanged(count);
        } else if (p != shown_ && range.first == 1 && range.last <= 1) {
            // Loaders leave the range at its 1..1 default: a range never set covers every frame.
            range.FrameCountChanged(count);
        } else {
            // Reached for the same project at an unchanged count, or for a new project whose range
            // was set. Both ends are re-applied against the frame count.
            range.SetLast(range.last, count);
            range.SetFirst(range.first, count);
        }
        p->firstFrame = range.first;
        p->lastFrame = range.last;
    }
    // Recorded even when p is null, so switching back to a project afterwards counts as showing it
    // for the first time.
    shown_ = p;
    shownCount_ = count;
    // With no project, both range buttons read 1 and the delay button is blank.
    if (QToolButton* b = Button("StartBtn")) b->setText(p ? QString::number(p->firstFrame) : QString("1"));
    if (QToolButton* b = Button("EndBtn")) b->setText(p ? QString::number(p->lastFrame) : QString("1"));
    if (QToolButton* b = Button("DelayBtn"))
        b->setText(p ? Q(DelayDisplay(p->FrameTime(p->CurrentFrame()), p->useFps)) : QString());
    // Copying a delay needs at least two frames, the same guard that CopyDelayOverRange applies.
    if (QToolButton* b = Button("AllDelayBtn")) b->setEnabled(count >= 2);
    if (QToolButton* b = Button("GradPlayBtn")) {
        // Blocked so that mirroring the cycler state does not reach ToggleCycling.
        QSignalBlocker block(b);
        b->setChecked(driver_.Cycler().Running());
    }
}

void TPlaybackPanel::SetRangeFirst(int value) {
    TProject* p = Current();
    if (!p) return;
    // Both ends are written back as TPlaybackRange leaves them, not only the end that was edited.
    TPlaybackRange range{p->firstFrame, p->lastFrame};
    range.SetFirst(value, p->FrameCount());
    p->firstFrame = range.first;
    p->lastFrame = range.last;
    Refresh();
}

void TPlaybackPanel::SetRangeLast(int value) {
    TProject* p = Current();
    if (!p) return;
    TPlaybackRange range{p->firstFrame, p->lastFrame};
    range.SetLast(value, p->FrameCount());
    p->firstFrame = range.first;
    p->lastFrame = range.last;
    Refresh();
}

void TPlaybackPanel::EditDelay() {
    TProject* p = Current();
    // Delay edits are refused during playback. The project is marked modified only when the hook
    // reports a change.
    if (!p || driver_.Playback().Playing()) return;
    if (hooks_.editDelay(Button("DelayBtn"), *p, p->CurrentFrame())) p->SetModified(true);
    Refresh();
}

void TPlaybackPanel::CopyDelayOverRange(bool ctrl) {
    TProject* p = Current();
    if (!p || p->FrameCount() < 2 || driver_.Playback().Playing()) return;
    // With Ctrl, the current frame's delay is copied over the chosen range and the project is
    // marked modified here. Without Ctrl, ConfirmCopyDelay works on the stored range.
    if (ctrl) {
        const auto range = hooks_.askFrameRange(p->firstFrame, p->lastFrame, p->FrameCount());
        if (!range) return;
        CopyDelay(*p, p->FrameTime(p->CurrentFrame()), range->first, range->second);
        p->SetModified(true);
    } else {
        ConfirmCopyDelay(*p, p->CurrentFrame(), p->firstFrame, p->lastFrame);
    }
    Refresh();
}

void TPlaybackPanel::ToggleCycling(bool on) {
    TProject* p = Current();
    // Unchecking, or checking with no project, stops cycling. Refresh then unchecks the button,
    // because the cycler is no longer running.
    if (!on || !p) {
        driver_.StopCycling();
        Refresh();
        return;
    }
    const auto started = driver_.StartCycling(*p, p->CurrentFrame());
    if (started != TPlaybackDriver::CyclingStart::Started) {
        Refresh(); // releases the button
        // A failed start left the button checked by the click, and Refresh has just cleared it.
        // The editor opens only after a yes to StartCycling's question, and only when the hook is
        // set.
        if (started == TPlaybackDriver::CyclingStart::OpenGradientEditor && hooks_.openGradientEditor)
            hooks_.openGradientEditor();
    }
}

} // namespace quillet
