// The playback half of the control panel and the frame-stepping and centring commands in the running
// editor: the range, the delay button, copying delays, colour cycling and the stepping buttons.
#include "model/palette.h"
#include "shell/core/commands.h"

#include "model/project.h"
#include "shell/core/main_state.h"
#include "shell/core/workspace.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"
#include <QMainWindow>

#include "model/project.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/canvas/playback_panel.h"
#include "shell/core/playback.h"
#include "shell/editor_ui/editor_host.h"

#include <QAction>

namespace quillet {

// Builds the panel on the PanelAnimationControl widget, with hooks back into this wiring. The
// panel's buttons therefore use the same GoToFrame, Play and StopPlayback as the menus. The wiring
// is the panel's parent.
void TEditorWiring::ConnectPlaybackPanel() {
    QWidget* panel = form_.Window().findChild<QWidget*>("PanelAnimationControl");
    TPlaybackPanel::THooks hooks;
    hooks.current = [this] { return Current(); };
    hooks.goToFrame = [this](int frame) { GoToFrame(frame); };
    hooks.play = [this](TPlayMode mode) { return Play(mode); };
    hooks.stop = [this] { StopPlayback(); };
    playbackPanel_ = new TPlaybackPanel(panel, *driver_, std::move(hooks), this);

    // Slower and Faster change delays; the end of a playback shows the current frame's delay again.
    connect(animation_, &TAnimationWindow::DelaysChanged, playbackPanel_, &TPlaybackPanel::Refresh);
    connect(animation_, &TAnimationWindow::PlaybackEnded, playbackPanel_, &TPlaybackPanel::Refresh);
    // Each cycling step redraws the animation window, and the magnifier only when UpdateMagnify is
    // set. When cycling stops, both are redrawn.
    connect(driver_, &TPlaybackDriver::CyclingRotated, this, [this] {
        animation_->View()->RenderAll();
        if (form_.Settings().prefs.UpdateMagnify) magnify_->View()->RenderAll();
    });
    connect(driver_, &TPlaybackDriver::CyclingStopped, this, [this] {
        magnify_->View()->RenderAll();
        animation_->View()->RenderAll();
    });
    // The centring preference is read once, here.
    animation_->SetCentreDuringPlayback(form_.Settings().prefs.CenterAni);

    auto on = [this](const char* name, std::function<void()> handler) {
        if (QAction* action = form_.Command(name))
            connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    };
    // Wraps a function of (current frame, frame count) that returns the target frame. Nothing
    // happens without a project. Frames count from 1, so LastFrame2 on 12 frames goes to 12.
    auto step = [this](int (*target)(int current, int count)) {
        return [this, target] {
            if (TProject* project = Current())
                GoToFrame(target(project->CurrentFrame(), project->FrameCount()));
        };
    };
    on(cmd::Next1, step(&NextFrameNumber));
    on(cmd::Previous1, step(&PreviousFrameNumber));
    on(cmd::FirstFrame2, step([](int, int) { return 1; }));
    on(cmd::LastFrame2, step([](int, int count) { return count; }));
    // Toggles centred mode; entering it passes false.
    on(cmd::UnCenterAnimationWindow1, [this] {
        if (animation_->Centred())
            animation_->LeaveCentredMode();
        else
            animation_->EnterCentredMode(false);
    });
}

// Does nothing until ConnectPlaybackPanel has built the panel.
void TEditorWiring::RefreshPlaybackPanel() {
    if (playbackPanel_) playbackPanel_->Refresh();
}

} // namespace quillet
