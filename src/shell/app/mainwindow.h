// The main window: menu bar (the command table), project tabs, info panel, animation control panel,
// status line with two gauges, and the floating tool windows. What the commands do to projects lives
// in TWorkspace; this class wires widgets to it.
#pragma once

#include "formats/format_dialogs.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/core/main_state.h"
#include "shell/core/project_brushes.h"
#include "shell/core/workspace.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/settings_ui/settings.h"
#include "storage/mask_file.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class QTabBar;
class QTimer;
class QWidget;

namespace quillet {

class TEditorWiring;
class TFileWiring;
class THelpDesk;
class TIntroForm;
class TfullScreenMagnifyWindow;
class TFileAccessorManager;
class TProjectManager;
class TStatusProgress;

struct MainFormOptions {
    // The settings store to use (not owned); when null, the window opens one on `settingsFile`.
    TSettingsStore* store = nullptr;
    // The settings file; empty = the user's own store.
    QString settingsFile;
    // The session file; empty = "session.cfg" in the user's config folder.
    QString sessionFile;
    // Quit as soon as the window reached its first idle moment (start-up timing).
    bool quitAtFirstIdle = false;
};

class TMainForm : public QMainWindow, public IEditorHost, private IShellPrompter, private TStorageProjectHost {
    Q_OBJECT
public:
    // Without `io` the window reads and writes files through the real layer (TProjectIo).
    explicit TMainForm(const MainFormOptions& options = {}, std::unique_ptr<IProjectIo> io = nullptr,
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Files waiting for the next idle moment (command line, drops, hand-over).
    void AddPendingFiles(const QStringList& files);
    const std::deque<std::string>& PendingFiles() const { return pending_; }
    // A second instance handed its files over: queue them, come to the front, open them now.
    void ReceiveHandOver(const QStringList& files);

    QMainWindow& Window() override { return *this; }
    TWorkspace& Workspace() override { return *workspace_; }
    TProjectManager& Projects() override { return *projects_; }
    // The settings as read at start and changed since; written back at exit.
    TSettings& Settings() override { return settings_; }
    TSettingsStore& Store() override { return *store_; }
    // The palette of the current frame, shared by every window.
    TPalette& Palette() override { return palette_; }
    ColourPairs& Colours() override { return colours_; }
    IProgress& Progress() override;
    TFileAccessorManager& Formats() override { return *formats_; }
    // The File menu's load and save commands.
    TFileWiring* FileWiring() const { return files_.get(); }
    // The menu item or menu by its name (nullptr when unknown).
    QAction* Command(const QString& name) const override;
    bool ExternalToolRunning() const { return externalToolRunning_; }
    void SetExternalToolRunning(bool running) { externalToolRunning_ = running; }

    // "New Project": the size and frame count last used (until the dialog exists).
    void NewProject();
    // Creates, fills and shows a project; false (and a message) when its frames cannot be allocated.
    bool NewProject(int width, int height, int frames, bool alpha, bool keepPalette = false);
    // "Preferences...": runs the dialog and applies what was confirmed.
    void RunPreferencesDialog();
    // Takes the settings into the window (after reading them or after the preferences dialog).
    void ApplySettings();
    // Loads a palette file through the format registry as the palette of new projects (and the current
    // palette). Returns the error text; on failure nothing changes.
    std::string LoadDefaultPalette(const QString& path) override;
    // The palette new projects get.
    const TPaletteEntries& DefaultPalette() const { return defaultPalette_; }
    // Re-reads every project-dependent control.
    void RefreshAll() override;
    // Shows the window with the stored layout, or the first-run layout (stored as both sets).
    void StartUp();
    // "Save Positions/Sizes": by the user it also stops the automatic storing at exit.
    void SaveLayout(bool alternative, bool byUser = true);
    void RestoreLayout(bool alternative);
    void ApplyFirstRunLayout();
    // Where the magnify window goes (now, or when the first project shows it).
    void PlaceMagnify(const QRect& place);
    // Copies the live places of the windows into a layout set.
    void CaptureLayout(TWindowLayout& layout) const;
    void ToggleHideDisplay();
    void ApplyWheel(int delta);
    // The wheel at a screen point over one of our windows (`from`: the window it turned in; zooming
    // acts on the full-screen view when it came from there, else on the magnify window).
    void ApplyWheel(int delta, const QPoint& globalPos, QWidget* from);
    // The splash shown while starting; it goes at the first idle moment (tips wait for it).
    void SetSplash(TIntroForm* splash);
    // "Full Screen": opens the full-screen canvas (idle project only) or closes it. True when open after.
    bool ToggleFullScreen();
    TfullScreenMagnifyWindow* FullScreen() const;
    THelpDesk& Help() { return *help_; }
    // Canvas windows, brush and tools behind the window.
    TEditorWiring* Wiring() const override { return wiring_.get(); }
    // "Useful Tips", modal to the main window; the start-up choice it closes with is kept in the settings.
    void ShowStartupTips();

    QTabBar* Tabs() const { return tabs_; }
    // The idle chores (spill files, the tools' leftover work, pending files) run at the next quiet moment.
    void ScheduleIdle() override;
    QDockWidget* ToolWindow(const QString& name) const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // IShellPrompter: the file dialogs of the save flows.
    std::string AskProjectFileName(const TProject& project) override;
    std::string AskImageFileName(const TProject& project) override;
    std::string AskAnimationFileName(const TProject& project) override;
    std::string AskBrushContainerFileName() override;
    // "Load Project": the project file to open, empty when cancelled.
    std::string AskOpenProjectFileName();
    bool AskSaveAllOptions(SaveAllChoice& choice) override;
    // IProjectHost (previous-mask files come from TStorageProjectHost): the shared palette and title
    // refreshes when a modified flag changes.
    TPalette* CurrentPalette() override { return &palette_; }
    void ProjectModified(int projectId) override;

    void BuildMenus();
    void BuildPanels();
    void BuildToolWindows();
    void ConnectCommands();
    void OnIdle();
    void RebuildTabs();
    void RefreshTitle();
    void RefreshEnabling();
    void RefreshSwatches();
    void RebuildRecentMenu();
    void ShowTabPopup(const QPoint& where);
    void ShowAllProjectsPopup();
    // Copies what the window keeps elsewhere (recent files, wheel choice) into the settings.
    void CollectSettings();
    // Writes the settings now (one atomic replacement); errors go to the user.
    void WriteSettingsNow();
    QWidget* ProjectDependent(const char* name) const;
    QString SessionPath() const;

    MainFormOptions options_;
    std::unique_ptr<TSettingsStore> ownStore_;
    TSettingsStore* store_ = nullptr;
    TSettings settings_;
    IProjectHost* previousHost_ = nullptr;
    TPalette palette_;
    TPaletteEntries standardPalette_{};
    TPaletteEntries defaultPalette_{};
    std::unique_ptr<TFileAccessorManager> formats_;
    // The questions of the strip and AVI accessors, asked by this window's dialogs while it lives.
    std::unique_ptr<IFormatDialogs> formatDialogs_;
    std::unique_ptr<ScopedFormatDialogs> formatDialogsScope_;
    TProjectBrushesMember projectBrushes_; // before io_, which refers to it
    std::unique_ptr<IProjectIo> io_;
    std::unique_ptr<TProjectManager> projects_;
    std::unique_ptr<TWorkspace> workspace_;
    // The window's listeners on the workspace, dropped before the workspace goes.
    std::vector<TConnection> workspaceLinks_;
    TStatusProgress* progress_ = nullptr;
    ColourPairs colours_;
    HideDisplayState hideDisplay_;
    std::deque<std::string> pending_;

    QTabBar* tabs_ = nullptr;
    QWidget* projectControl_ = nullptr;
    QWidget* infoPanel_ = nullptr;
    QWidget* controlPanel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* frameLabel_ = nullptr;
    QLabel* fgSwatch_ = nullptr;
    QLabel* bgSwatch_ = nullptr;
    QScrollBar* frameScroll_ = nullptr;
    QComboBox* wheelCombo_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    QDockWidget* toolbox_ = nullptr;
    QDockWidget* animationWindow_ = nullptr;
    QDockWidget* brushContainer_ = nullptr;
    QDockWidget* paletteEditor_ = nullptr;
    QDockWidget* magnifyWindow_ = nullptr;

    bool firstIdleDone_ = false;
    bool fileOpenedAtStartup_ = false;
    bool sessionOffered_ = false;
    bool shuttingDown_ = false;
    bool externalToolRunning_ = false;
    bool modalRunning_ = false;
    QRect magnifyPlace_;
    // The folder the project dialogs start in (the last one used).
    QString projectFolder_;
    // Canvas windows, drawing tools, playback and the Colors menu (made last, gone first).
    std::unique_ptr<TEditorWiring> wiring_;
    std::unique_ptr<TFileWiring> files_;
    QPoint lastMainPos_;
    bool lastMainPosKnown_ = false;
    // Start-up pieces, full screen, help and the wheel's zoom anchor.
    QPointer<TIntroForm> splash_;
    QPointer<TfullScreenMagnifyWindow> fullScreen_;
    THelpDesk* help_ = nullptr;
    bool tipsScheduled_ = true; // until StartUp asks for them
    WheelAnchor wheelAnchor_;
    QPointF wheelCanvasAnchor_;
    void WheelZoom(int steps, const QPoint& globalPos, QWidget* from);
    void WheelBrushSize(int steps);
};

} // namespace quillet
