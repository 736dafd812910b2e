/*
 * Binds the play menu items, two toolbar buttons and the playback panel to the editor wiring. The
 * constructor connects the menus first, then the panel. Menu items go through the wiring's
 * OnCommand. Buttons and panel signals are connected directly to this object, which also parents
 * the panel. Frame stepping and the centring toggle are registered together with the panel.
 */
#include "shell/editor_ui/playback_binder.h"

#include "model/project.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/canvas/playback_panel.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/playback.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"

#include <QMainWindow>
#include <QToolButton>

#include <utility>

namespace quillet {

TPlaybackBinder::TPlaybackBinder(TEditorWiring& wiring, IEditorHost& form) : w_(wiring), form_(form) {
    ConnectMenus();
    ConnectPanel();
}

void TPlaybackBinder::ConnectMenus() {
    const std::pair<const char*, TPlayMode> modes[] = {
        {cmd::Play1, TPlayMode::Forward},           {cmd::PlayBackward1, TPlayMode::Backward},
        {cmd::PingPong1, TPlayMode::PingPong},      {cmd::LoopForward1, TPlayMode::LoopForward},
        {cmd::LoopBackward1, TPlayMode::LoopBackward},
    };
    // Every mode maps to one Play call; Stop1 maps to StopPlayback.
    for (const auto& [name, mode] : modes)
        w_.OnCommand(name, [this, mode = mode] { w_.Play(mode); });
    w_.OnCommand(cmd::Stop1, [this] { w_.StopPlayback(); });

    // The play buttons stop what is playing instead of being refused.
    auto button = [this](const char* name, TPlayMode mode) {
        if (auto* b = form_.Window().findChild<QToolButton*>(name))
            connect(b, &QToolButton::clicked, this, [this, mode] {
                if (w_.Busy())
                    w_.StopPlayback();
                else
                    w_.Play(mode);
            });
    };
    // Both buttons start looping playback, one in each direction.
    button("PlayBtn", TPlayMode::LoopForward);
    button("PlayBackBtn", TPlayMode::LoopBackward);
}

void TPlaybackBinder::ConnectPanel() {
    // The animation window and driver are taken once here, and the lambdas below keep the
    // animation pointer.
    TAnimationWindow* animation = w_.Animation();
    TPlaybackDriver& driver = w_.Driver();
    QWidget* panel = form_.Window().findChild<QWidget*>("PanelAnimationControl");
    TPlaybackPanel::THooks hooks;
    hooks.current = [this] { return w_.Current(); };
    hooks.goToFrame = [this](int frame) { w_.GoToFrame(frame); };
    hooks.play = [this](TPlayMode mode) { return w_.Play(mode); };
    hooks.stop = [this] { w_.StopPlayback(); };
    // Hooks route the panel's frame and play requests back to the wiring, the same path the menus
    // use.
    panel_ = new TPlaybackPanel(panel, driver, std::move(hooks), this);

    // Slower and Faster change delays; the end of a playback shows the current frame's delay again.
    connect(animation, &TAnimationWindow::DelaysChanged, panel_, &TPlaybackPanel::Refresh);
    connect(animation, &TAnimationWindow::PlaybackEnded, panel_, &TPlaybackPanel::Refresh);
    connect(&driver, &TPlaybackDriver::CyclingRotated, this, [this, animation] {
        animation->View()->RenderAll();
        // The magnifier follows a cycling step only when UpdateMagnify is set. A stop redraws all
        // views through RenderViews.
        if (form_.Settings().prefs.UpdateMagnify) w_.Magnify()->View()->RenderAll();
    });
    connect(&driver, &TPlaybackDriver::CyclingStopped, this, [this] { w_.RenderViews(); });
    animation->SetCentreDuringPlayback(form_.Settings().prefs.CenterAni);

    // Wraps a function of (current frame, frame count) that returns the target frame; it does
    // nothing without a project. Frames count from 1, so LastFrame2 on 8 frames goes to 8.
    auto step = [this](int (*target)(int current, int count)) {
        return [this, target] {
            if (TProject* project = w_.Current())
                w_.GoToFrame(target(project->CurrentFrame(), project->FrameCount()));
        };
    };
    w_.OnCommand(cmd::Next1, step(&NextFrameNumber));
    w_.OnCommand(cmd::Previous1, step(&PreviousFrameNumber));
    w_.OnCommand(cmd::FirstFrame2, step([](int, int) { return 1; }));
    w_.OnCommand(cmd::LastFrame2, step([](int, int count) { return count; }));
    // Toggles centred mode; entering it passes false.
    w_.OnCommand(cmd::UnCenterAnimationWindow1, [animation] {
        if (animation->Centred())
            animation->LeaveCentredMode();
        else
            animation->EnterCentredMode(false);
    });
}

// Does nothing while panel_ is null.
void TPlaybackBinder::Refresh() {
    if (panel_) panel_->Refresh();
}

} // namespace quillet
