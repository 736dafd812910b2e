// TPlaybackBinder: the Play menu, the play buttons and the animation control panel in the running
// editor: playing and stopping, the range, delay, cycling and stepping buttons, the frame-stepping
// items and the centring of the animation window. Playing and stepping go through the editor's
// Play / StopPlayback / GoToFrame, so every way of changing the frame ends pending drawing and redraws.
#pragma once

#include <QObject>

namespace quillet {

class IEditorHost;
class TEditorWiring;
class TPlaybackPanel;

class TPlaybackBinder : public QObject {
    Q_OBJECT
public:
    TPlaybackBinder(TEditorWiring& wiring, IEditorHost& form);

    TPlaybackPanel* Panel() const { return panel_; }
    // Shows the current project's range, delay and frame again.
    void Refresh();

private:
    void ConnectMenus();
    void ConnectPanel();

    TEditorWiring& w_;
    IEditorHost& form_;
    TPlaybackPanel* panel_ = nullptr;
};

} // namespace quillet
