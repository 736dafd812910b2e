// The main window: menu bar (the command table), project tabs, info panel, animation control panel,
// status line with two gauges, and the floating tool windows. What the commands do to projects lives
// in TWorkspace; this class wires widgets to it.
#pragma once

#include "shell/main_state.h"
#include "shell/workspace.h"

#include <QMainWindow>
#include <QStringList>

#include <deque>
#include <memory>

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class QSettings;
class QTabBar;
class QTimer;
class QWidget;

namespace quillet {

class TStatusProgress;

// A project file layer that can do nothing yet: every load and save reports that it is unavailable.
std::unique_ptr<IProjectIo> MakeUnavailableProjectIo();

struct MainFormOptions {
    // The settings file; empty = the user's own store.
    QString settingsFile;
    // The session file; empty = "session.cfg" in the user's config folder.
    QString sessionFile;
    // Quit as soon as the window reached its first idle moment (start-up timing).
    bool quitAtFirstIdle = false;
};

class TMainForm : public QMainWindow, private IShellPrompter {
    Q_OBJECT
public:
    explicit TMainForm(const MainFormOptions& options = {}, std::unique_ptr<IProjectIo> io = nullptr,
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Files waiting for the next idle moment (command line, drops, hand-over).
    void AddPendingFiles(const QStringList& files);
    const std::deque<std::string>& PendingFiles() const { return pending_; }
    // A second instance handed its files over: queue them, come to the front, open them now.
    void ReceiveHandOver(const QStringList& files);

    TWorkspace& Workspace() { return *workspace_; }
    ColourPairs& Colours() { return colours_; }
    IProgress& Progress();
    // The menu item or menu by its name (nullptr when unknown).
    QAction* Command(const QString& name) const;
    bool ExternalToolRunning() const { return externalToolRunning_; }
    void SetExternalToolRunning(bool running) { externalToolRunning_ = running; }

    // Creates a project with the given size (the "New Project" defaults until its dialog exists).
    void NewProject(int width = 100, int height = 100, int frames = 1, bool alpha = false);
    // Re-reads every project-dependent control.
    void RefreshAll();
    // Shows the window with the stored layout, or the first-run layout (stored as both sets).
    void StartUp();
    // "Save Positions/Sizes": by the user it also stops the automatic storing at exit.
    void SaveLayout(bool alternative, bool byUser = true);
    void RestoreLayout(bool alternative);
    void ApplyFirstRunLayout();
    void ToggleHideDisplay();
    void ApplyWheel(int delta);

    QTabBar* Tabs() const { return tabs_; }
    QDockWidget* ToolWindow(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // IShellPrompter: the file dialogs of the save flows.
    std::string AskProjectFileName(const OpenProject& project) override;
    std::string AskImageFileName(const OpenProject& project) override;
    std::string AskAnimationFileName(const OpenProject& project) override;
    std::string AskBrushContainerFileName() override;
    bool AskSaveAllOptions(SaveAllChoice& choice) override;

    void BuildMenus();
    void BuildPanels();
    void BuildToolWindows();
    void ConnectCommands();
    void OnIdle();
    void ScheduleIdle();
    void RebuildTabs();
    void RefreshTitle();
    void RefreshEnabling();
    void RefreshSwatches();
    void RebuildRecentMenu();
    void ShowTabPopup(const QPoint& where);
    void ShowAllProjectsPopup();
    void ReadSettings();
    void WriteSettings();
    QWidget* ProjectDependent(const char* name) const;
    QString SessionPath() const;

    MainFormOptions options_;
    std::unique_ptr<IProjectIo> io_;
    std::unique_ptr<TWorkspace> workspace_;
    std::unique_ptr<QSettings> settings_;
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
    bool layoutStoredByUser_ = false;
    bool autoMove_ = true;
    bool newOnStartup_ = false;
    bool spaceHide_ = true;
    std::array<bool, kHideGroups> hideWhich_{false, false, true, true, false, false};
    int defaultBackground_ = 0;
    QPoint lastMainPos_;
    bool lastMainPosKnown_ = false;
};

} // namespace quillet
