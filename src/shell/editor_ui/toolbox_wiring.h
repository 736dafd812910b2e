// TToolboxWiring: the toolbox in the running editor. It puts TToolbox into the "Toolbox" dock, passes
// its choices and the Tools menu commands to the drawing framework, and follows every tool change with
// the checked button, the canvas pointer shapes and the canvas hint. It also applies the tool
// preferences (the remappable next-frame modifier among them) to the framework.
#pragma once

#include <QObject>

namespace quillet {

class TDrawingFramework;
class IEditorHost;
class TToolbox;
class TdrawingAreaFrame;

class TToolboxWiring : public QObject {
    Q_OBJECT
public:
    TToolboxWiring(IEditorHost& form, TDrawingFramework& tools, TdrawingAreaFrame* magnify,
                   TdrawingAreaFrame* animation);

    TToolbox* Toolbox() const { return toolbox_; }
    // The framework reports a new tool state.
    void ToolChanged(int state);
    // Preferences and settings the tools read (after start and after the preferences dialog).
    void ApplyPreferences();
    // The paint mode or tool changed: the canvas hint is rebuilt.
    void RefreshCanvasHint();
    // The full-screen view while it is open (null when it closes): it gets the pointer shapes too.
    void SetFullScreenView(TdrawingAreaFrame* view);

private:
    void ConnectCommands();

    IEditorHost& form_;
    TDrawingFramework& tools_;
    TdrawingAreaFrame* magnify_;
    TdrawingAreaFrame* animation_;
    TdrawingAreaFrame* fullScreen_ = nullptr;
    TToolbox* toolbox_ = nullptr;
    int horizontalPreference_ = -1;
};

} // namespace quillet
