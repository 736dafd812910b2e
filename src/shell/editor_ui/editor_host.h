// IEditorHost: what the editor and the File menu behind the main window need from it: the window
// itself (parent of dialogs, home of docks and menus), the workspace and the project manager, the
// settings, the shared palette and drawing colours, the format registry, the menu items by name and
// the refreshes. The main window implements it; keeping the editor areas on this side of the
// interface lets them be built and tested without the application around them.
#pragma once

#include <string>

class QAction;
class QDockWidget;
class QMainWindow;
class QString;

namespace quillet {

class ColourPairs;
class IProgress;
class TEditorWiring;
class TFileAccessorManager;
class TPalette;
class TProjectManager;
class TSettingsStore;
class TWorkspace;
struct TSettings;

class IEditorHost {
public:
    virtual ~IEditorHost() = default;

    virtual QMainWindow& Window() = 0;
    virtual TWorkspace& Workspace() = 0;
    virtual TProjectManager& Projects() = 0;
    // The settings as read at start and changed since, and the store they go back to.
    virtual TSettings& Settings() = 0;
    virtual TSettingsStore& Store() = 0;
    // The palette of the current frame, shared by every window, and the drawing colours.
    virtual TPalette& Palette() = 0;
    virtual ColourPairs& Colours() = 0;
    virtual IProgress& Progress() = 0;
    virtual TFileAccessorManager& Formats() = 0;
    // The menu item or menu by its name, the floating tool window by its name (nullptr when unknown).
    virtual QAction* Command(const QString& name) const = 0;
    virtual QDockWidget* ToolWindow(const QString& name) const = 0;
    // The editor behind the window (nullptr while it is being made or gone).
    virtual TEditorWiring* Wiring() const = 0;
    // Re-reads every project-dependent control.
    virtual void RefreshAll() = 0;
    // The idle chores run at the next quiet moment.
    virtual void ScheduleIdle() = 0;
    // A palette file as the palette of new projects and the current one; the error text, or empty.
    virtual std::string LoadDefaultPalette(const QString& path) = 0;
};

} // namespace quillet
