/*
 * Builds and runs the editor's main window: it creates the settings, palette, file formats,
 * project manager and workspace, and keeps tabs, title, swatches, enabling and the frame scroll
 * bar in step through the workspace's signals. Files arriving from the command line, a hand-over
 * or a drop are queued in pending_ and opened on the next idle pass. OnIdle also uses that pass
 * for first-start chores, for moving floating tool windows along and for the tools' and undo
 * records' idle work. An application-wide event filter routes wheel, F1 and Escape; once
 * closeEvent has saved session and settings, shuttingDown_ makes later handlers return early.
 */
#include "shell/app/mainwindow.h"

#include "base/texts.h"
#include "brushes/brush_container_file.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/brush_container.h"
#include "formats/avi_accessor.h"
#include "formats/file_accessor_manager.h"
#include "history/undo.h"
#include "model/project_manager.h"
#include "shell/app/help.h"
#include "shell/app/startup_ui.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/fullscreen_window.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/core/project_io.h"
#include "shell/core/session.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/files_ui/file_wiring.h"
#include "shell/files_ui/format_dialogs_ui.h"
#include "shell/settings_ui/language.h"
#include "shell/settings_ui/messages.h"
#include "shell/settings_ui/preferences.h"
#include "shell/settings_ui/shortcuts.h"
#include "shell/ui_common/qt_text.h"
#include "shell/ui_common/status_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

namespace quillet {
namespace {

// The program-wide brush container belongs to the editor, so its files are read and written here
// whatever reads and writes the projects.
class ProgramBrushesIo final : public IProjectIo {
public:
    // Forwards every call to inner_ except the brush container calls, which work on the wiring's
    // container; before the wiring exists those calls do nothing and return an empty error.
    ProgramBrushesIo(std::unique_ptr<IProjectIo> inner, TMainForm& form) : inner_(std::move(inner)), form_(form) {}
    FileClaim Claim(const std::string& p) override { return inner_->Claim(p); }
    std::string LoadAnimation(const std::string& p, TProject& t) override { return inner_->LoadAnimation(p, t); }
    std::string LoadImage(const std::string& p, TProject& t) override { return inner_->LoadImage(p, t); }
    std::string LoadProject(const std::string& p, TProject& t) override { return inner_->LoadProject(p, t); }
    std::string SaveProject(const TProject& t, const std::string& p) override { return inner_->SaveProject(t, p); }
    std::string SaveAnimation(const TProject& t, const std::string& p) override {
        return inner_->SaveAnimation(t, p);
    }
    std::string SaveImage(const TProject& t, const std::string& p) override { return inner_->SaveImage(t, p); }
    std::string LoadBrushContainer(const std::string& p) override {
        std::string error;
        if (TEditorWiring* wiring = form_.Wiring()) quillet::LoadBrushContainer(wiring->Brushes(), p, error);
        return error;
    }
    std::string SaveBrushContainer(const std::string& p) override {
        std::string error;
        if (TEditorWiring* wiring = form_.Wiring()) quillet::SaveBrushContainer(wiring->Brushes(), p, error);
        return error;
    }

private:
    std::unique_ptr<IProjectIo> inner_;
    TMainForm& form_;
};

// An alpha value is shown as a grey level, a colour index in its palette colour.
void SetSwatch(QLabel* label, int value, const TPalette* palette) {
    // Without a palette the value is its own grey, so alpha 128 shows as rgb(128,128,128); with a
    // palette, only the low byte selects the entry.
    int r = value, g = value, b = value;
    if (palette) palette->GetRGB(value & 0xFF, r, g, b);
    label->setText(QString::number(value));
    // Brightness weighted 299/587/114 per mille against 127000: white gives 255000 and black text,
    // while pure blue (0,0,255) gives 29070 and white text.
    const bool light = r * 299 + g * 587 + b * 114 > 127 * 1000;
    label->setStyleSheet(QString("background: rgb(%1,%2,%3); color: %4; border: 1px solid #444;")
                             .arg(r)
                             .arg(g)
                             .arg(b)
                             .arg(light ? "black" : "white"));
}

} // namespace

// The order matters: settings come before anything that reads them, the project manager before the
// reader/writer that takes it, the wrapped reader/writer before the workspace, menus before the
// shortcut rows read from them, and the wiring objects last, since they are handed the finished
// window.
TMainForm::TMainForm(const MainFormOptions& options, std::unique_ptr<IProjectIo> io, QWidget* parent)
    : QMainWindow(parent), options_(options), io_(std::move(io)) {
    setObjectName("MainForm");
    setWindowTitle(Q(Text("STRING_CONST.100C")));
    setAcceptDrops(true);
    resize(1024, 768);
    // A store passed in is used as it is and not owned; otherwise the window owns one, read from
    // options_.settingsFile when that is given.
    if (options_.store) {
        store_ = options_.store;
    } else {
        ownStore_ = options_.settingsFile.isEmpty() ? std::make_unique<TSettingsStore>()
                                                    : std::make_unique<TSettingsStore>(options_.settingsFile);
        store_ = ownStore_.get();
    }
    settings_ = ReadSettings(*store_, QDir::tempPath());
    UseUndoFolder(settings_.app.UndoDir);
    {
        TSettingsStoreFacade formulas(*store_);
        LoadProgramFormulas(formulas);
    }

    // The current palette starts as the built-in one, which new projects also get.
    palette_.SetDefault();
    // The standard and the default entries both start as the built-in palette; NewProject copies
    // defaultPalette_ into new projects unless asked to keep the current one.
    standardPalette_ = palette_.GetEntries();
    defaultPalette_ = standardPalette_;
    formats_ = std::make_unique<TFileAccessorManager>();
    // The compressor options live with the settings; a confirmed compressor dialog updates them.
    TAviCompressorOptions& avi = AviCompressorOptions();
    avi.flags = uint32_t(settings_.presets.AVICO_dwFlags);
    avi.handler = uint32_t(settings_.presets.AVICO_fccHandler);
    avi.quality = settings_.presets.AVICO_dwQuality;
    avi.keyFrameEvery = settings_.presets.AVICO_dwKeyFrameEvery;
    avi.bytesPerSecond = settings_.presets.AVICO_dwBytesPerSecond;
    avi.interleaveEvery = settings_.presets.AVICO_dwInterleaveEvery;
    // On a confirmed compressor dialog, only the handler and the key-frame interval are copied
    // back into the presets.
    formatDialogs_ = std::make_unique<TQtFormatDialogs>(this, [this](const TAviCompressorOptions& options) {
        settings_.presets.AVICO_fccHandler = int(options.handler);
        settings_.presets.AVICO_dwKeyFrameEvery = options.keyFrameEvery;
    });
    formatDialogsScope_ = std::make_unique<ScopedFormatDialogs>(*formatDialogs_);
    // A failure to load the configured default palette is reported in an error box, and
    // construction goes on.
    if (!settings_.app.DefaultPalette.isEmpty()) {
        const std::string error = LoadDefaultPalette(settings_.app.DefaultPalette);
        if (!error.empty()) services().messages->Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
    }

    projects_ = std::make_unique<TProjectManager>();
    // The previous project host is kept so the destructor can put it back after the projects are
    // gone.
    previousHost_ = SetProjectHost(this);
    // Without an injected reader/writer the standard one is made, with the project brush container
    // as an extra member; either way it is then wrapped so program brush files go through this
    // window.
    if (!io_) {
        auto io = std::make_unique<TProjectIo>(*formats_, *projects_);
        io->AddExtraMember(&projectBrushes_);
        io_ = std::move(io);
    }
    io_ = std::make_unique<ProgramBrushesIo>(std::move(io_), *this);
    workspace_ = std::make_unique<TWorkspace>(*projects_, *io_, static_cast<IShellPrompter&>(*this));
    // Projects read from project files start from the stored defaults, as new ones do.
    workspace_->projectCreated = [this](TProject& project) { ApplyProjectDefaults(settings_.project, project); };
    // Every connection is kept in workspaceLinks_, which the destructor clears before the
    // workspace is reset.
    workspaceLinks_.push_back(workspace_->onProjectsChanged.Connect([this] { RebuildTabs(); }));
    workspaceLinks_.push_back(workspace_->onCurrentChanged.Connect([this] { RefreshAll(); }));
    workspaceLinks_.push_back(workspace_->onTitlesChanged.Connect([this] {
        RebuildTabs();
        RefreshTitle();
        RebuildRecentMenu();
    }));

    help_ = new THelpDesk(this);
    BuildMenus();
    BuildPanels();
    BuildToolWindows();
    ConnectCommands();
    // The menu's own keys are the factory shortcuts; the user's replace them.
    const QList<QAction*> menus = menuBar()->actions();
    // CollectShortcutRows reads the keys the menus were built with, so it must come after
    // BuildMenus and before anything changes them.
    std::vector<TShortcutRow> rows = CollectShortcutRows(menus);
    StoreShortcuts(*store_, rows, true);
    LoadShortcuts(*store_, rows, false);
    ApplyShortcutRows(rows, menus);
    TranslateWindow(this);
    for (QDockWidget* d : {toolbox_, animationWindow_, brushContainer_, paletteEditor_, magnifyWindow_})
        TranslateWindow(d);
    // The colour pair starts as the entries nearest to white and black of the current palette.
    colours_.Reset(palette_.NearestColor(255, 255, 255), palette_.NearestColor(0, 0, 0));
    workspace_->Recent().Clear();
    for (auto it = settings_.dirs.RecentFiles.crbegin(); it != settings_.dirs.RecentFiles.crend(); ++it)
        workspace_->Recent().Add(S(*it));
    ApplySettings();
    RebuildRecentMenu();
    RefreshAll();

    // A zero-delay single shot: ScheduleIdle starts it only when it is not already running, so
    // many requests before the next event-loop pass give a single OnIdle.
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &TMainForm::OnIdle);
    // Moving the tool windows along and the other idle chores also run now and then without events.
    auto* tick = new QTimer(this);
    tick->start(500);
    connect(tick, &QTimer::timeout, this, &TMainForm::ScheduleIdle);
    // Filtering every object of the application lets eventFilter see wheel and key events meant
    // for the tool windows and full screen too; the destructor removes the filter.
    qApp->installEventFilter(this);
    // Full screen never outlives the project it shows; it closes before the editor lets go of the project.
    workspaceLinks_.push_back(workspace_->projectClosing.Connect([this](TProject& project) {
        if (fullScreen_ && fullScreen_->View()->Project() == &project) fullScreen_->close();
    }));
    // These are made last, once menus, panels and workspace exist, and the destructor resets them
    // first.
    wiring_ = std::make_unique<TEditorWiring>(*this);
    files_ = std::make_unique<TFileWiring>(*this);
    ScheduleIdle();
}

// Tears down in reverse: wiring and file commands first, then the event filter and workspace
// connections, so no callback reaches a half-destroyed window.
TMainForm::~TMainForm() {
    files_.reset();
    wiring_.reset();
    qApp->removeEventFilter(this);
    workspaceLinks_.clear();
    // Projects go before the host they report to is taken away.
    workspace_.reset();
    projects_.reset();
    SetProjectHost(previousHost_);
}

void TMainForm::ProjectModified(int projectId) {
    if (shuttingDown_ || !workspace_) return;
    TProject* project = workspace_->FindById(projectId);
    if (!project) return;
    const int index = workspace_->IndexOf(project);
    // Tab positions follow the workspace order, so the project's index names its tab; the bound
    // check skips an index that has no tab.
    if (index >= 0 && index < tabs_->count()) tabs_->setTabText(index, Q(project->DisplayName()));
    if (project == workspace_->Current()) RefreshTitle();
}

// progress_ is dereferenced unchecked, so this may only be called once it has been set.
IProgress& TMainForm::Progress() {
    return *progress_;
}

// Looks up an action by object name among the window's children; null when there is none.
QAction* TMainForm::Command(const QString& name) const {
    return findChild<QAction*>(name);
}

QDockWidget* TMainForm::ToolWindow(const QString& name) const {
    return findChild<QDockWidget*>(name);
}

// Maps the widget names that ComputeEnabling uses to the panels; other names give null, and
// RefreshEnabling then tries them as actions.
QWidget* TMainForm::ProjectDependent(const char* name) const {
    std::string_view n(name);
    if (n == "Toolbox") return toolbox_;
    if (n == "BrushContainer") return brushContainer_;
    if (n == "PaletteEditor") return paletteEditor_;
    if (n == "InfoPanel") return infoPanel_;
    if (n == "ControlPanel") return controlPanel_;
    if (n == "Tabs") return projectControl_;
    return nullptr;
}

// Each name from ComputeEnabling is tried as a panel, then as the AnimationControls group (the
// five playback buttons and the frame scroll bar), then as an action of that object name; a name
// matching none of these is ignored.
void TMainForm::RefreshEnabling() {
    EnablingInput in;
    TProject* p = workspace_->Current();
    in.hasProject = p != nullptr;
    in.modalRunning = modalRunning_;
    in.frameCount = p ? p->FrameCount() : 0;
    // With no project, the editor counts as idle.
    in.idle = !p || workspace_->StateOf(*p) == kStateIdle;
    for (const auto& [name, enabled] : ComputeEnabling(in)) {
        if (QWidget* w = ProjectDependent(name.c_str())) {
            w->setEnabled(enabled);
        } else if (name == "AnimationControls") {
            for (const char* b : {"StartBtn", "PlayBackBtn", "PlayBtn", "EndBtn", "DelayBtn"})
                if (auto* w = controlPanel_->findChild<QWidget*>(b)) w->setEnabled(enabled);
            frameScroll_->setEnabled(enabled);
        } else if (QAction* a = Command(QString::fromStdString(name))) {
            a->setEnabled(enabled);
        }
    }
}

void TMainForm::RefreshTitle() {
    TProject* p = workspace_->Current();
    QString title = Q(Text("STRING_CONST.100C"));
    if (p) title += " : " + Q(p->DisplayName());
    setWindowTitle(title);
    // A 640×480 project on frame 3 of 10 shows "640x480 [3/10]".
    sizeLabel_->setText(p ? QString("%1x%2 [%3/%4]")
                                .arg(p->Width())
                                .arg(p->Height())
                                .arg(p->CurrentFrame())
                                .arg(p->FrameCount())
                          : Q(Text("STRING_CONST.shell.label.noProject")));
}

void TMainForm::RefreshSwatches() {
    TProject* p = workspace_->Current();
    // While the alpha layer is edited, the alpha colour pair is shown as grey levels; otherwise
    // the index pair is shown in palette colours.
    const bool alpha = p && p->EditingAlphaLayer();
    const ColourPair& pair = colours_.InUse(alpha);
    SetSwatch(fgSwatch_, pair.foreground, alpha ? nullptr : &palette_);
    SetSwatch(bgSwatch_, pair.background, alpha ? nullptr : &palette_);
}

void TMainForm::RebuildTabs() {
    // Signals are blocked so the changes made here emit no tab-bar signals; tabs are reused,
    // surplus ones removed from the end, missing ones appended, and every text and id rewritten.
    QSignalBlocker block(tabs_);
    const std::vector<TProject*> list = workspace_->Projects();
    while (tabs_->count() > int(list.size()))
        tabs_->removeTab(tabs_->count() - 1);
    while (tabs_->count() < int(list.size()))
        tabs_->addTab(QString());
    for (size_t i = 0; i < list.size(); ++i) {
        tabs_->setTabText(int(i), Q(list[i]->DisplayName()));
        tabs_->setTabData(int(i), list[i]->Id());
    }
    tabs_->setCurrentIndex(workspace_->IndexOf(workspace_->Current()));
    tabs_->setVisible(!list.empty());
}

void TMainForm::RefreshAll() {
    RebuildTabs();
    RefreshTitle();
    RefreshEnabling();
    RefreshSwatches();
    TProject* p = workspace_->Current();
    // The shared palette follows the current frame of the current project.
    if (p) {
        if (TFrame* frame = p->ColorFrame(p->CurrentFrame())) palette_.SetEntries(frame->Palette());
        palette_.SetProjectLink(p);
    } else {
        palette_.SetProjectLink(nullptr);
    }
    // Repeated now that the palette follows the current frame, so index swatches show the new
    // colours.
    RefreshSwatches();
    {
        QSignalBlocker block(frameScroll_);
        // The range never drops below 1..1, even with no project or no frames.
        frameScroll_->setRange(1, p ? std::max(1, p->FrameCount()) : 1);
        frameScroll_->setValue(p ? p->CurrentFrame() : 1);
    }
    frameLabel_->setText(QString::number(p ? p->CurrentFrame() : 1));
    // The magnify window exists only while a project is open.
    if (!p && magnifyWindow_->isVisible()) magnifyWindow_->hide();
    if (fullScreen_ && fullScreen_->View()->Project() != p) fullScreen_->close();
    // The isVisible() check keeps the magnify window from being shown before the main window is.
    if (p && !magnifyWindow_->isVisible() && isVisible()) {
        // A floating window placed while hidden forgets its place when shown; place it once it is there.
        magnifyWindow_->show();
        if (magnifyPlace_.isValid()) magnifyWindow_->setGeometry(magnifyPlace_);
    }
}

void TMainForm::RebuildRecentMenu() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    QFontMetrics metrics(recentMenu_->font());
    // Each entry shows its full name elided in the middle to 300 pixels, with the full name as
    // tool tip; the lambda keeps its own copy of the name.
    for (const auto& path : workspace_->Recent().Entries()) {
        QString full = Q(path);
        QAction* a = recentMenu_->addAction(metrics.elidedText(full, Qt::ElideMiddle, 300));
        a->setToolTip(full);
        connect(a, &QAction::triggered, this, [this, path] { files_->OpenRecent(path); });
    }
    recentMenu_->setEnabled(!workspace_->Recent().Entries().empty());
}

void TMainForm::ShowTabPopup(const QPoint& where) {
    int index = tabs_->tabAt(where);
    // A click on a tab first makes that project current, taking the tab index as the project
    // manager's index; a click beside the tabs keeps the current project.
    if (index >= 0) workspace_->Activate(projects_->Get(index));
    TProject* p = workspace_->Current();
    QMenu menu(this);
    menu.setObjectName("PopupMenuProjectTab");
    bool idle = p && workspace_->StateOf(*p) == kStateIdle;
    QAction* save = menu.addAction(Q(Text("STRING_CONST.shell.popup.save")), this,
                                   [this] { Command(cmd::miSaveProject)->trigger(); });
    QAction* saveAs = menu.addAction(Q(Text("STRING_CONST.shell.popup.saveAs")), this,
                                     [this] { Command(cmd::miSaveProjectas)->trigger(); });
    // Saving is only offered while the project is idle.
    save->setEnabled(idle);
    saveAs->setEnabled(idle);
    menu.addAction(Q(Text("STRING_CONST.shell.popup.closeProject")), this,
                   [this] { workspace_->CloseProject(workspace_->Current()); });
    menu.addAction(Q(Text("STRING_CONST.shell.popup.closeOthers")), this,
                   [this] { workspace_->CloseAllOthers(); });
    menu.addAction(Q(Text("STRING_CONST.shell.popup.closeAll")), this, [this] { workspace_->CloseAll(); });
    menu.addAction(Q(Text("STRING_CONST.shell.popup.newProject")), this, [this] { NewProject(); });
    // Layers come with the layer stack; until then there is never another layer project.
    menu.addAction(Q(Text("STRING_CONST.shell.popup.layers")))->setEnabled(false);
    menu.exec(tabs_->mapToGlobal(where));
}

void TMainForm::ShowAllProjectsPopup() {
    QMenu menu(this);
    menu.setObjectName("PopupMenuAllProjects");
    for (TProject* project : workspace_->Projects()) {
        const int id = project->Id();
        // Each entry captures the project's id, not its pointer, and looks the project up again
        // when chosen.
        menu.addAction(Q(project->DisplayName()), this,
                       [this, id] { workspace_->Activate(workspace_->FindById(id)); });
    }
    menu.exec(QCursor::pos());
}

// Uses the stored preset size and frame count, without alpha.
void TMainForm::NewProject() {
    NewProject(settings_.presets.New_Width, settings_.presets.New_Height, settings_.presets.New_FrameCount,
               false);
}

bool TMainForm::NewProject(int width, int height, int frames, bool alpha, bool keepPalette) {
    // Playback is stopped before the project list changes.
    if (workspace_->stopPlayback) workspace_->stopPlayback();
    // Negative sizes count as 0 in the 64-bit product; 640×480 with 10 frames and alpha asks
    // MayAllocate for 640·480·10·2 = 6,144,000 bytes before anything is created.
    const uint64_t bytes = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) *
                           uint64_t(std::max(frames, 0)) * (alpha ? 2u : 1u);
    // A refused project is discarded from the workspace again, and the same error box is shown for
    // every refusal.
    auto refuse = [this](TProject* project) {
        if (project) workspace_->Discard(*project);
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.000D"), Text("STRING_CONST.000B"));
        return false;
    };
    if (width < 1 || height < 1 || frames < 1 || !MayAllocate(bytes)) return refuse(nullptr);

    TProject& project = workspace_->Create();
    const TProjectDefaults& d = settings_.project;
    // Defaults go on before sizing, and alpha is enabled with the defaults' bit depth.
    ApplyProjectDefaults(d, project);
    if (!project.SetSize(width, height, frames)) return refuse(&project);
    if (alpha && !project.EnableAlpha(true, false, d.alphaBits)) return refuse(&project);

    if (!keepPalette) palette_.SetEntries(defaultPalette_);
    // Every frame is filled with the low byte of the current background colour and gets a frame
    // time of 40.
    const uint8_t background = uint8_t(colours_.Colour().background & 0xFF);
    for (int n = 1; n <= project.FrameCount(); ++n) {
        TFrame* frame = project.ColorFrame(n);
        frame->SetPalette(palette_.GetEntries(), true, false);
        frame->Fill(background);
        project.SetFrameTime(n, 40);
    }
    project.SetFileName(files_->Commands().UntitledName());
    project.zoomLevel = float(settings_.app.DefaultZoom);
    project.firstFrame = 1;
    project.lastFrame = project.FrameCount();
    // A fresh project starts unmodified after all this set-up.
    project.SetModified(false);
    if (alpha) colours_.InitAlpha(project.depths.alphaBits);
    workspace_->Opened(project);
    // After opening, the index pair's background is reset to the preset background colour and the
    // swatches are redrawn.
    colours_.InUse(false).background = settings_.presets.defaultBGColor;
    RefreshSwatches();
    return true;
}

void TMainForm::AddPendingFiles(const QStringList& files) {
    for (const QString& f : files)
        pending_.push_back(S(f));
    ScheduleIdle();
}

// Unlike AddPendingFiles, a hand-over opens at once through OnIdle, after bringing the window to
// the front.
void TMainForm::ReceiveHandOver(const QStringList& files) {
    if (shuttingDown_) return;
    for (const QString& f : files)
        pending_.push_back(S(f));
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // Raising the main window must not bury the floating tool windows under it.
    for (QDockWidget* d : {toolbox_, animationWindow_, brushContainer_, paletteEditor_, magnifyWindow_})
        if (d->isFloating() && d->isVisible()) d->raise();
    OnIdle();
}

void TMainForm::ScheduleIdle() {
    if (idleTimer_ && !idleTimer_->isActive()) idleTimer_->start(0);
}

// Runs whenever the idle timer fires; the first pass does the start-up chores, then every pass
// opens queued files and does the recurring work.
void TMainForm::OnIdle() {
    if (shuttingDown_) return;
    if (!firstIdleDone_) {
        firstIdleDone_ = true;
        if (options_.quitAtFirstIdle) {
            // The quit is queued rather than called here, so it runs from the event loop.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        // A new project is made at start only when the preference asks for it, the window is
        // usable and no files are waiting.
        if (settings_.prefs.NewOnStartup && isEnabled() && isVisible() && pending_.empty()) NewProject();
    }
    if (!pending_.empty()) {
        // Once files have been opened the session is not offered; if none were waiting at the
        // first pass, it is offered once.
        fileOpenedAtStartup_ = true;
        files_->OpenPending(pending_, progress_);
        RebuildRecentMenu();
    }
    if (!fileOpenedAtStartup_ && !sessionOffered_) {
        sessionOffered_ = true;
        workspace_->OfferSession(S(SessionPath()));
    }
    if (isVisible()) {
        QPoint now = pos();
        // With AutoMove on, the floating tool windows follow the main window's move: from
        // (100,100) to (130,90), each one moves by (30,-10); the magnify window is not among them.
        if (lastMainPosKnown_ && now != lastMainPos_ && settings_.prefs.AutoMove) {
            QPoint delta = now - lastMainPos_;
            for (QDockWidget* d : {animationWindow_, brushContainer_, toolbox_, paletteEditor_})
                if (d->isFloating()) d->move(d->pos() + delta);
        }
        lastMainPos_ = now;
        lastMainPosKnown_ = true;
    }
    if (!isEnabled() && !modalRunning_) setEnabled(true);
    // The window is up and waiting for the user: the splash has done its job.
    if (splash_ && isVisible()) splash_->Finish();
    // Once, after the first idle and when no splash is up any more: the tips, on a timer of their own
    // so the modal dialog does not run inside this pass.
    if (firstIdleDone_ && !tipsScheduled_ && (!splash_ || !splash_->isVisible()) && isVisible()) {
        tipsScheduled_ = true;
        QTimer::singleShot(1, this, &TMainForm::ShowStartupTips);
    }
    // The tools finish what their last commit left (the clean copy's refresh), then a stroke's undo
    // record, waiting in memory, is compressed to its spill file.
    if (wiring_) wiring_->Tools().Idle();
    for (TProject* project : workspace_->Projects())
        if (TUndo* undo = project->Undo()) undo->Idle();
}

QString TMainForm::SessionPath() const {
    if (!options_.sessionFile.isEmpty()) return options_.sessionFile;
    return Q(UserConfigFolder()) + "/session.cfg";
}

// Does nothing unless the hide preference is on; the six groups are matched by position with their
// preference flags, and hideDisplay_ works out the next visibility from the current one.
void TMainForm::ToggleHideDisplay() {
    if (!settings_.app.SpaceHide) return;
    const TAppPreferences& a = settings_.app;
    const std::array<bool, kHideGroups> hideWhich{a.SPHAnimWindow,     a.SPHToolPanel, a.SPHFullPal,
                                                  a.SPHBrushContainer, a.SPHInfoPanel, a.SPHControlPanel};
    std::array<QWidget*, kHideGroups> windows{animationWindow_, toolbox_,   paletteEditor_,
                                              brushContainer_,  infoPanel_, controlPanel_};
    std::array<bool, kHideGroups> visible{};
    for (size_t i = 0; i < windows.size(); ++i)
        visible[i] = windows[i]->isVisible();
    auto next = hideDisplay_.Toggle(visible, hideWhich);
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->setVisible(next[i]);
}

void TMainForm::ApplyWheel(int delta) {
    ApplyWheel(delta, QCursor::pos(), nullptr);
}

void TMainForm::ApplyWheel(int delta, const QPoint& globalPos, QWidget* from) {
    // A delta that gives zero steps does nothing.
    int steps = WheelSteps(delta);
    if (steps == 0) return;
    // The combo box's position is the wheel option.
    switch (WheelOption(wheelCombo_->currentIndex())) {
    case WheelOption::SwitchColor:
        colours_.StepForeground(steps);
        RefreshSwatches();
        break;
    case WheelOption::SwitchFrame:
        if (TProject* p = workspace_->Current()) {
            const int frame = StepFrame(p->CurrentFrame(), p->FrameCount(), steps);
            // Through the wiring, so the views and tools follow the frame.
            if (wiring_)
                wiring_->GoToFrame(frame);
            else
                frameScroll_->setValue(frame);
        }
        break;
    case WheelOption::Zoom:
        WheelZoom(steps, globalPos, from);
        break;
    case WheelOption::BrushSize:
        WheelBrushSize(steps);
        break;
    case WheelOption::SwitchAnimBrushFrame:
        // Only brushes with at least two frames step; the preview is erased before the brush's
        // frame changes, and WrapFrame is given the sum in 64 bits.
        if (wiring_ && wiring_->Brush().FrameCount() >= 2) {
            TZBrush& brush = wiring_->Brush();
            wiring_->Tools().EraseBrushPreview();
            brush.SetCurrentFrame(brush.WrapFrame(int64_t(brush.CurrentFrame()) + steps));
        }
        break;
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && !shuttingDown_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = widget ? widget->window() : nullptr;
        // Only windows of this editor count; wheel events over other windows pass on unchanged.
        bool ours = window == this || window == toolbox_ || window == animationWindow_ ||
                    window == brushContainer_ || window == paletteEditor_ || window == magnifyWindow_ ||
                    (fullScreen_ && window == fullScreen_);
        // Inside the main window a focused control (a combo box, the scroll bar) keeps its own wheel.
        bool controlFocused = window == this && QApplication::focusWidget() &&
                              QApplication::focusWidget() != this &&
                              QApplication::focusWidget()->window() == this;
        // Tool windows and full screen always take the wheel; the main window takes it only when
        // no other widget there has focus.
        if (ours && !controlFocused) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            ApplyWheel(wheel->angleDelta().y(), wheel->globalPosition().toPoint(), window);
            // Returning true swallows the event, so the widget under the pointer does not also
            // scroll.
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && !shuttingDown_ && qobject_cast<QWidget*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // F1 shows the page of the window it was pressed in; with Shift or Ctrl it is a shortcut key.
        if (key->key() == Qt::Key_F1 && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            help_->ShowPageFor(window);
            return true;
        }
        // Escape leaves full screen, ending what the tools had pending there.
        if (key->key() == Qt::Key_Escape && fullScreen_ && window == fullScreen_) {
            // Pending tool work ends before the window goes, so nothing is left waiting on the
            // closed view.
            if (wiring_) wiring_->Tools().EndPending();
            fullScreen_->close();
            return true;
        }
    }
    if (event->type() == QEvent::StatusTip) {
        // the status line shows the hint of the control under the pointer
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag carrying URLs is accepted; non-local ones are only filtered out on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    // Dropped files join the same queue as command-line files and open on the next idle pass.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) pending_.push_back(S(url.toLocalFile()));
    ScheduleIdle();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A close arriving after shutdown has begun is accepted at once, without asking again.
    if (shuttingDown_) {
        event->accept();
        return;
    }
    // Any verdict other than Accept keeps the window open; the workspace is told whether an
    // external tool is running.
    if (workspace_->QueryExit(externalToolRunning_) != ExitVerdict::Accept) {
        event->ignore();
        return;
    }
    std::string error = workspace_->WriteSession(S(SessionPath()));
    // A session that cannot be written is reported, but closing goes on.
    if (!error.empty()) services().messages->Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
    // From here on, the idle pass, hand-overs and event filtering stop doing work.
    shuttingDown_ = true;
    // The layout is captured only when the user has not stored window positions by hand.
    if (!settings_.options.windowPosManuallyStored) CaptureLayout(settings_.layout);
    WriteSettingsNow();
    hide();
    if (fullScreen_) fullScreen_->close();
    for (QDockWidget* d : {toolbox_, brushContainer_, animationWindow_, paletteEditor_, magnifyWindow_})
        d->hide();
    if (splash_) splash_->Finish();
    event->accept();
}

} // namespace quillet
