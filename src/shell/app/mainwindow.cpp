#include "shell/mainwindow.h"

#include "base/texts.h"
#include "base/version.h"
#include "formats/file_accessor_manager.h"
#include "history/undo.h"
#include "model/project_manager.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/fullscreen_window.h"
#include "shell/canvas/magnify_window.h"
#include "shell/editor_wiring.h"
#include "shell/file_wiring.h"
#include "shell/filetypes.h"
#include "shell/help.h"
#include "shell/language.h"
#include "shell/messages.h"
#include "shell/preferences.h"
#include "shell/session.h"
#include "shell/shortcuts.h"
#include "shell/startup_ui.h"
#include "shell/status_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quillet {
namespace {

struct CommandDef {
    int depth;
    const char* name;
    const char* caption;
    const char* key;
};

const CommandDef kCommands[] = {
#include "shell/command_table.inc"
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

class UnavailableIo final : public IProjectIo {
public:
    FileClaim Claim(const std::string&) override { return FileClaim::None; }
    std::string LoadAnimation(const std::string& p, TProject&) override { return Fail(p); }
    std::string LoadImage(const std::string& p, TProject&) override { return Fail(p); }
    std::string LoadProject(const std::string& p, TProject&) override { return Fail(p); }
    std::string SaveProject(const TProject&, const std::string& p) override { return Fail(p); }
    std::string SaveAnimation(const TProject&, const std::string& p) override { return Fail(p); }
    std::string SaveImage(const TProject&, const std::string& p) override { return Fail(p); }
    std::string LoadBrushContainer(const std::string& p) override { return Fail(p); }
    std::string SaveBrushContainer(const std::string& p) override { return Fail(p); }

private:
    static std::string Fail(const std::string& path) { return Text("STRING_CONST.001A") + " [" + path + "]"; }
};

// An alpha value is shown as a grey level, a colour index in its palette colour.
void SetSwatch(QLabel* label, int value, const TPalette* palette) {
    int r = value, g = value, b = value;
    if (palette) palette->GetRGB(value & 0xFF, r, g, b);
    label->setText(QString::number(value));
    const bool light = r * 299 + g * 587 + b * 114 > 127 * 1000;
    label->setStyleSheet(QString("background: rgb(%1,%2,%3); color: %4; border: 1px solid #444;")
                             .arg(r)
                             .arg(g)
                             .arg(b)
                             .arg(light ? "black" : "white"));
}

} // namespace

std::unique_ptr<IProjectIo> MakeUnavailableProjectIo() {
    return std::make_unique<UnavailableIo>();
}

TMainForm::TMainForm(const MainFormOptions& options, std::unique_ptr<IProjectIo> io, QWidget* parent)
    : QMainWindow(parent), options_(options), io_(io ? std::move(io) : MakeUnavailableProjectIo()) {
    setObjectName("MainForm");
    setWindowTitle(Q(Text("STRING_CONST.100C")));
    setAcceptDrops(true);
    resize(1024, 768);
    if (options_.store) {
        store_ = options_.store;
    } else {
        ownStore_ = options_.settingsFile.isEmpty() ? std::make_unique<TSettingsStore>()
                                                    : std::make_unique<TSettingsStore>(options_.settingsFile);
        store_ = ownStore_.get();
    }
    settings_ = ReadSettings(*store_, QDir::tempPath());

    // The current palette starts as the built-in one, which new projects also get.
    palette_.SetDefault();
    standardPalette_ = palette_.GetEntries();
    defaultPalette_ = standardPalette_;
    formats_ = std::make_unique<TFileAccessorManager>();
    if (!settings_.app.DefaultPalette.isEmpty()) {
        const std::string error = LoadDefaultPalette(settings_.app.DefaultPalette);
        if (!error.empty()) services().messages->Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
    }

    projects_ = std::make_unique<TProjectManager>();
    previousHost_ = SetProjectHost(this);
    workspace_ = std::make_unique<TWorkspace>(*projects_, *io_, static_cast<IShellPrompter&>(*this));
    workspace_->onProjectsChanged = [this] { RebuildTabs(); };
    workspace_->onCurrentChanged = [this] { RefreshAll(); };
    workspace_->onTitlesChanged = [this] {
        RebuildTabs();
        RefreshTitle();
        RebuildRecentMenu();
    };

    help_ = new THelpDesk(this);
    BuildMenus();
    BuildPanels();
    BuildToolWindows();
    ConnectCommands();
    // The menu's own keys are the factory shortcuts; the user's replace them.
    const QList<QAction*> menus = menuBar()->actions();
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

    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &TMainForm::OnIdle);
    // Moving the tool windows along and the other idle chores also run now and then without events.
    auto* tick = new QTimer(this);
    tick->start(500);
    connect(tick, &QTimer::timeout, this, &TMainForm::ScheduleIdle);
    qApp->installEventFilter(this);
    wiring_ = std::make_unique<TEditorWiring>(*this);
    files_ = std::make_unique<TFileWiring>(*this);
    // Full screen never outlives the project it shows.
    workspace_->projectClosing = [this, previous = workspace_->projectClosing](TProject& project) {
        if (fullScreen_ && fullScreen_->View()->Project() == &project) fullScreen_->close();
        if (previous) previous(project);
    };
    ScheduleIdle();
}

TMainForm::~TMainForm() {
    files_.reset();
    wiring_.reset();
    qApp->removeEventFilter(this);
    workspace_->onProjectsChanged = nullptr;
    workspace_->onCurrentChanged = nullptr;
    workspace_->onTitlesChanged = nullptr;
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
    if (index >= 0 && index < tabs_->count()) tabs_->setTabText(index, Q(project->DisplayName()));
    if (project == workspace_->Current()) RefreshTitle();
}

IProgress& TMainForm::Progress() {
    return *progress_;
}

QAction* TMainForm::Command(const QString& name) const {
    return findChild<QAction*>(name);
}

QDockWidget* TMainForm::ToolWindow(const QString& name) const {
    return findChild<QDockWidget*>(name);
}

void TMainForm::BuildMenus() {
    QMenu* top = nullptr;
    QMenu* sub = nullptr;
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        const CommandDef& c = kCommands[i];
        const bool opensSubmenu = c.depth == 1 && i + 1 < std::size(kCommands) && kCommands[i + 1].depth == 2;
        if (c.depth == 0) {
            top = menuBar()->addMenu(QString::fromUtf8(c.caption));
            top->setObjectName(QString(c.name) + "Menu");
            top->menuAction()->setObjectName(c.name);
            sub = nullptr;
            continue;
        }
        QMenu* into = c.depth == 2 && sub ? sub : top;
        if (opensSubmenu || std::string_view(c.name) == "miRecentFiles") {
            sub = into->addMenu(QString::fromUtf8(c.caption));
            sub->setObjectName(QString(c.name) + "Menu");
            sub->menuAction()->setObjectName(c.name);
            if (std::string_view(c.name) == "miRecentFiles") {
                recentMenu_ = sub;
                sub = nullptr;
            }
            continue;
        }
        if (c.depth == 1) sub = nullptr;
        QAction* a = into->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(c.name);
        if (c.key[0]) a->setShortcut(QKeySequence::fromString(c.key, QKeySequence::PortableText));
        // Shortcuts act while their menu is hidden ("Other Shortcuts") only when the window holds them.
        addAction(a);
    }
    if (QAction* others = Command("Shortcuts1")) others->setVisible(false);
    for (const char* name : {"ShowToolbox1", "ShowAnimationframe1", "ShowInfopanel1", "ShowControlpanel1",
                             "ShowPalette1", "ShowBrushContainer1"})
        if (QAction* a = Command(name)) a->setCheckable(true);
}

void TMainForm::BuildPanels() {
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Info panel: colour swatches, sizes and the indicator letters.
    infoPanel_ = new QWidget(central);
    infoPanel_->setObjectName("Panel1");
    auto* info = new QHBoxLayout(infoPanel_);
    info->setContentsMargins(4, 2, 4, 2);
    fgSwatch_ = new QLabel(infoPanel_);
    fgSwatch_->setObjectName("FG");
    bgSwatch_ = new QLabel(infoPanel_);
    bgSwatch_->setObjectName("BG");
    for (QLabel* swatch : {fgSwatch_, bgSwatch_}) {
        swatch->setFixedSize(32, 20);
        swatch->setAlignment(Qt::AlignCenter);
        info->addWidget(swatch);
    }
    auto* brushData = new QLabel("1x1", infoPanel_);
    brushData->setObjectName("lblBrushData");
    brushData->setToolTip(Q(Text("STRING_CONST.shell.label.brushData")));
    sizeLabel_ = new QLabel(infoPanel_);
    sizeLabel_->setObjectName("PWHLabel");
    info->addWidget(brushData);
    info->addWidget(sizeLabel_);
    for (auto [name, letter] : {std::pair{"AlphaLayerSign", "A"},
                                {"LabelSpareFrameActive", "F"},
                                {"GlobalPaletteLabel", "G"},
                                {"labelStencilActive", "S"},
                                {"lblTileDuplicateMode", "D"}}) {
        auto* sign = new QLabel(letter, infoPanel_);
        sign->setObjectName(name);
        sign->setEnabled(false);
        info->addWidget(sign);
    }
    info->addStretch(1);
    column->addWidget(infoPanel_);

    // Project tabs with their two buttons.
    projectControl_ = new QWidget(central);
    projectControl_->setObjectName("PanelProjectControl");
    auto* tabsRow = new QHBoxLayout(projectControl_);
    tabsRow->setContentsMargins(2, 0, 2, 0);
    tabs_ = new QTabBar(projectControl_);
    tabs_->setObjectName("TabControlProjects");
    tabs_->setMovable(true);
    tabs_->setExpanding(false);
    tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* closeButton = new QToolButton(projectControl_);
    closeButton->setObjectName("ErasePrBtn");
    closeButton->setText("X");
    closeButton->setToolTip(Q(Text("STRING_CONST.shell.label.closeProject")));
    auto* allButton = new QToolButton(projectControl_);
    allButton->setObjectName("btnAllProjects");
    allButton->setText("...");
    allButton->setToolTip(Q(Text("STRING_CONST.shell.label.allProjects")));
    tabsRow->addWidget(tabs_, 1);
    // Keeps the two buttons at the right end while the tab bar is hidden (no project open).
    tabsRow->addStretch(0);
    tabsRow->addWidget(allButton);
    tabsRow->addWidget(closeButton);
    column->addWidget(projectControl_);
    connect(closeButton, &QToolButton::clicked, this,
            [this] { workspace_->CloseProject(workspace_->Current()); });
    connect(allButton, &QToolButton::clicked, this, &TMainForm::ShowAllProjectsPopup);
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { workspace_->Activate(projects_->Get(index)); });
    connect(tabs_, &QTabBar::tabMoved, this, [this](int from, int to) {
        // The bar already shows the new order; keep the list in step without rebuilding under the drag.
        QSignalBlocker block(tabs_);
        workspace_->Move(from, to);
    });
    connect(tabs_, &QTabBar::customContextMenuRequested, this, &TMainForm::ShowTabPopup);

    // Animation control panel.
    controlPanel_ = new QWidget(central);
    controlPanel_->setObjectName("PanelAnimationControl");
    auto* controls = new QHBoxLayout(controlPanel_);
    controls->setContentsMargins(2, 0, 2, 0);
    for (auto [name, text] : {std::pair{"StartBtn", "|<"},
                              {"PlayBackBtn", "<"},
                              {"PlayBtn", ">"},
                              {"EndBtn", ">|"},
                              {"DelayBtn", "ms"},
                              {"InsertFrameBtn", "+"},
                              {"DeleteFrameBtn", "-"}}) {
        auto* b = new QToolButton(controlPanel_);
        b->setObjectName(name);
        b->setText(text);
        controls->addWidget(b);
    }
    frameScroll_ = new QScrollBar(Qt::Horizontal, controlPanel_);
    frameScroll_->setObjectName("ScrollBar");
    frameScroll_->setToolTip(Q(Text("STRING_CONST.shell.label.scrollBar")));
    frameScroll_->setRange(1, 1);
    controls->addWidget(frameScroll_, 1);
    frameLabel_ = new QLabel("1", controlPanel_);
    frameLabel_->setObjectName("LabelFrameNumber");
    controls->addWidget(frameLabel_);
    wheelCombo_ = new QComboBox(controlPanel_);
    wheelCombo_->setObjectName("ComboBoxMouseWheel");
    for (const char* key : {"zoom", "switchColor", "brushSize", "switchFrame", "switchAnimBrushFrame"})
        wheelCombo_->addItem(Q(Text(std::string("STRING_CONST.shell.wheel.") + key)));
    controls->addWidget(wheelCombo_);
    column->addWidget(controlPanel_);
    connect(frameScroll_, &QScrollBar::valueChanged, this, [this](int value) {
        if (TProject* p = workspace_->Current()) {
            p->SetCurrentFrame(value);
            frameLabel_->setText(QString::number(value));
            RefreshTitle();
        }
    });

    auto* desk = new QWidget(central);
    desk->setObjectName("Desk");
    desk->setAutoFillBackground(true);
    desk->setBackgroundRole(QPalette::Dark);
    column->addWidget(desk, 1);
    setCentralWidget(central);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("StatusLabel");
    auto* gauge = new QProgressBar(this);
    gauge->setObjectName("Gauge");
    auto* gauge2 = new QProgressBar(this);
    gauge2->setObjectName("Gauge2");
    statusBar()->setObjectName("StatusLine");
    statusBar()->addWidget(statusLabel_, 1);
    statusBar()->addPermanentWidget(gauge);
    statusBar()->addPermanentWidget(gauge2);
    progress_ = new TStatusProgress(gauge, gauge2, this);
}

void TMainForm::BuildToolWindows() {
    struct Def {
        QDockWidget** slot;
        const char* name;
        const char* titleKey;
        QSize size;
    };
    const Def defs[] = {
        {&toolbox_, "Toolbox", "STRING_CONST.shell.window.toolbox", {64, 320}},
        {&animationWindow_, "AnimationWindow", "STRING_CONST.shell.window.animation", {145, 144}},
        {&brushContainer_, "BrushForms", "STRING_CONST.shell.window.brushes", {200, 200}},
        {&paletteEditor_, "DlgFloatingPalette", "STRING_CONST.shell.window.palette", {160, 160}},
        {&magnifyWindow_, "magnifyWindow", "STRING_CONST.shell.window.magnify", {432, 298}},
    };
    for (const Def& d : defs) {
        // Each window its own class, so each caption has its own translation key.
        QDockWidget* dock = MakeToolWindow(d.name, Q(Text(d.titleKey)), this);
        auto* body = new QWidget(dock);
        body->setMinimumSize(32, 32);
        dock->setWidget(body);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->setFloating(true);
        dock->resize(d.size);
        dock->hide();
        *d.slot = dock;
    }
    auto follow = [this](QDockWidget* dock, const char* item) {
        connect(dock, &QDockWidget::visibilityChanged, this, [this, dock, item] {
            if (QAction* a = Command(item)) a->setChecked(dock->isVisible());
        });
    };
    follow(toolbox_, "ShowToolbox1");
    follow(animationWindow_, "ShowAnimationframe1");
    follow(brushContainer_, "ShowBrushContainer1");
    follow(paletteEditor_, "ShowPalette1");
}

void TMainForm::ConnectCommands() {
    auto on = [this](const char* name, auto&& handler) {
        if (QAction* a = Command(name)) connect(a, &QAction::triggered, this, handler);
    };
    on("New1", [this] { NewProject(); });
    on("Preferences1", [this] { RunPreferencesDialog(); });
    on("miSaveModifiedProjects", [this] { workspace_->SaveAllModified(false); });
    on("miCloseProject", [this] { workspace_->CloseProject(workspace_->Current()); });
    on("miSaveProject", [this] {
        if (TProject* p = workspace_->Current()) {
            std::string path = HasProjectFile(*p) ? p->FileName() : AskProjectFileName(*p);
            if (!path.empty()) workspace_->SaveProjectTo(*p, path);
        }
    });
    on("miSaveProjectas", [this] {
        if (TProject* p = workspace_->Current()) {
            std::string path = AskProjectFileName(*p);
            if (!path.empty()) workspace_->SaveProjectTo(*p, path);
        }
    });
    on("Exit1", [this] { close(); });
    on("NextProject1", [this] { workspace_->NextProject(); });
    on("PreviousProject1", [this] { workspace_->PreviousProject(); });
    on("miOpenProjectList", [this] { ShowAllProjectsPopup(); });
    on("SelectNextColor1", [this] {
        colours_.StepForeground(1);
        RefreshSwatches();
    });
    on("SelectpreviousColor1", [this] {
        colours_.StepForeground(-1);
        RefreshSwatches();
    });
    on("shortcutSwapForegroungBackgroundColor", [this] {
        TProject* p = workspace_->Current();
        colours_.Flip(p && p->EditingAlphaLayer());
        RefreshSwatches();
    });
    on("SpaceHide", [this] { ToggleHideDisplay(); });
    on("SavePositionsSizes1", [this] { SaveLayout(false); });
    on("SavePositionsSizesforZoomMode1", [this] { SaveLayout(true); });
    on("RestorePositionSizes2", [this] { RestoreLayout(false); });
    on("RestorePrositionSizesZoom1", [this] { RestoreLayout(true); });
    on("ArrangeWindows", [this] { ApplyFirstRunLayout(); });
    on("About1", [this] { help_->ShowAbout(); });
    on("Contenst1", [this] { help_->ShowContents(); });
    on("Search1", [this] { help_->ShowSearch(); });
    on("miFullScreen", [this] { ToggleFullScreen(); });
    auto toggleDock = [this](const char* item, QDockWidget* dock) {
        if (QAction* a = Command(item))
            connect(a, &QAction::triggered, this, [dock](bool checked) { dock->setVisible(checked); });
    };
    toggleDock("ShowToolbox1", toolbox_);
    toggleDock("ShowAnimationframe1", animationWindow_);
    toggleDock("ShowBrushContainer1", brushContainer_);
    toggleDock("ShowPalette1", paletteEditor_);
    on("ShowInfopanel1", [this](bool checked) { infoPanel_->setVisible(checked); });
    on("ShowControlpanel1", [this](bool checked) { controlPanel_->setVisible(checked); });
    on("FlipTools", [this] {
        QSize s = toolbox_->size();
        toolbox_->resize(s.height(), s.width());
    });
}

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

void TMainForm::RefreshEnabling() {
    EnablingInput in;
    TProject* p = workspace_->Current();
    in.hasProject = p != nullptr;
    in.modalRunning = modalRunning_;
    in.frameCount = p ? p->FrameCount() : 0;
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
    sizeLabel_->setText(p ? QString("%1x%2 [%3/%4]")
                                .arg(p->Width())
                                .arg(p->Height())
                                .arg(p->CurrentFrame())
                                .arg(p->FrameCount())
                          : Q(Text("STRING_CONST.shell.label.noProject")));
}

void TMainForm::RefreshSwatches() {
    TProject* p = workspace_->Current();
    const bool alpha = p && p->EditingAlphaLayer();
    const ColourPair& pair = colours_.InUse(alpha);
    SetSwatch(fgSwatch_, pair.foreground, alpha ? nullptr : &palette_);
    SetSwatch(bgSwatch_, pair.background, alpha ? nullptr : &palette_);
}

void TMainForm::RebuildTabs() {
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
    RefreshSwatches();
    {
        QSignalBlocker block(frameScroll_);
        frameScroll_->setRange(1, p ? std::max(1, p->FrameCount()) : 1);
        frameScroll_->setValue(p ? p->CurrentFrame() : 1);
    }
    frameLabel_->setText(QString::number(p ? p->CurrentFrame() : 1));
    // The magnify window exists only while a project is open.
    if (!p && magnifyWindow_->isVisible()) magnifyWindow_->hide();
    if (fullScreen_ && fullScreen_->View()->Project() != p) fullScreen_->close();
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
    if (index >= 0) workspace_->Activate(projects_->Get(index));
    TProject* p = workspace_->Current();
    QMenu menu(this);
    menu.setObjectName("PopupMenuProjectTab");
    bool idle = p && workspace_->StateOf(*p) == kStateIdle;
    QAction* save = menu.addAction(Q(Text("STRING_CONST.shell.popup.save")), this,
                                   [this] { Command("miSaveProject")->trigger(); });
    QAction* saveAs = menu.addAction(Q(Text("STRING_CONST.shell.popup.saveAs")), this,
                                     [this] { Command("miSaveProjectas")->trigger(); });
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
        menu.addAction(Q(project->DisplayName()), this,
                       [this, id] { workspace_->Activate(workspace_->FindById(id)); });
    }
    menu.exec(QCursor::pos());
}

void TMainForm::NewProject() {
    NewProject(settings_.presets.New_Width, settings_.presets.New_Height, settings_.presets.New_FrameCount,
               false);
}

bool TMainForm::NewProject(int width, int height, int frames, bool alpha, bool keepPalette) {
    if (workspace_->stopPlayback) workspace_->stopPlayback();
    const uint64_t bytes = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) *
                           uint64_t(std::max(frames, 0)) * (alpha ? 2u : 1u);
    auto refuse = [this](TProject* project) {
        if (project) workspace_->Discard(*project);
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.000D"), Text("STRING_CONST.000B"));
        return false;
    };
    if (width < 1 || height < 1 || frames < 1 || !MayAllocate(bytes)) return refuse(nullptr);

    TProject& project = workspace_->Create();
    const TProjectDefaults& d = settings_.project;
    project.useFps = d.useFps;
    project.saveLeastColors = d.saveImageWithLeastColors;
    project.saveTrueColorWithPalette = d.saveTrueColorWithPalette;
    project.SetEqualPalettes(kLayerColour, d.equalPalettesColor);
    project.SetEqualPalettes(kLayerAlpha, d.equalPalettesAlpha);
    project.depths.redBits = d.redBits;
    project.depths.greenBits = d.greenBits;
    project.depths.blueBits = d.blueBits;
    project.depths.alphaBits = d.alphaBits;
    project.depths.stretch = d.stretchChannels;
    project.hotSpotX = d.cursorHotSpotX;
    project.hotSpotY = d.cursorHotSpotY;
    project.loopGif = d.loopGif;
    project.gifLoopCount = d.gifLoopCount;
    project.optimizeGifColors = d.optimizeGifColors;
    project.expandDelayForAvi = d.expandDelayForAVI;
    project.autoBackupFiles = d.autoBackupFiles;
    project.autoBackupTime = d.autoBackupTime;
    project.backgroundColor = d.backgroundColor;
    if (!project.SetSize(width, height, frames)) return refuse(&project);
    if (alpha && !project.EnableAlpha(true, false, d.alphaBits)) return refuse(&project);

    if (!keepPalette) palette_.SetEntries(defaultPalette_);
    const uint8_t background = uint8_t(colours_.Colour().background & 0xFF);
    for (int n = 1; n <= project.FrameCount(); ++n) {
        TFrame* frame = project.ColorFrame(n);
        frame->SetPalette(palette_.GetEntries(), true, false);
        frame->Fill(background);
        project.SetFrameTime(n, 40);
    }
    project.SetFileName(Text("STRING_CONST.UNTITLED") + " " + std::to_string(++untitledCounter_));
    project.zoomLevel = float(settings_.app.DefaultZoom);
    project.firstFrame = 1;
    project.lastFrame = project.FrameCount();
    project.SetModified(false);
    if (alpha) colours_.InitAlpha(project.depths.alphaBits);
    workspace_->Opened(project);
    colours_.InUse(false).background = settings_.presets.defaultBGColor;
    RefreshSwatches();
    return true;
}

void TMainForm::AddPendingFiles(const QStringList& files) {
    for (const QString& f : files)
        pending_.push_back(S(f));
    ScheduleIdle();
}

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

void TMainForm::OnIdle() {
    if (shuttingDown_) return;
    if (!firstIdleDone_) {
        firstIdleDone_ = true;
        if (options_.quitAtFirstIdle) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        if (settings_.prefs.NewOnStartup && isEnabled() && isVisible() && pending_.empty()) NewProject();
    }
    if (!pending_.empty()) {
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
    int steps = WheelSteps(delta);
    if (steps == 0) return;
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
        bool ours = window == this || window == toolbox_ || window == animationWindow_ ||
                    window == brushContainer_ || window == paletteEditor_ || window == magnifyWindow_ ||
                    (fullScreen_ && window == fullScreen_);
        // Inside the main window a focused control (a combo box, the scroll bar) keeps its own wheel.
        bool controlFocused = window == this && QApplication::focusWidget() &&
                              QApplication::focusWidget() != this &&
                              QApplication::focusWidget()->window() == this;
        if (ours && !controlFocused) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            ApplyWheel(wheel->angleDelta().y(), wheel->globalPosition().toPoint(), window);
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
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) pending_.push_back(S(url.toLocalFile()));
    ScheduleIdle();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (shuttingDown_) {
        event->accept();
        return;
    }
    if (workspace_->QueryExit(externalToolRunning_) != ExitVerdict::Accept) {
        event->ignore();
        return;
    }
    std::string error = workspace_->WriteSession(S(SessionPath()));
    if (!error.empty()) services().messages->Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
    shuttingDown_ = true;
    if (!settings_.options.windowPosManuallyStored) CaptureLayout(settings_.layout);
    WriteSettingsNow();
    hide();
    if (fullScreen_) fullScreen_->close();
    for (QDockWidget* d : {toolbox_, brushContainer_, animationWindow_, paletteEditor_, magnifyWindow_})
        d->hide();
    if (splash_) splash_->Finish();
    event->accept();
}

// ---- Settings and layouts ----

void TMainForm::ApplySettings() {
    {
        QSignalBlocker block(wheelCombo_);
        wheelCombo_->setCurrentIndex(std::clamp(settings_.app.mouseWheelOption, 0, 4));
    }
    if (wiring_) wiring_->ToolPreferencesChanged();
    RefreshSwatches();
}

void TMainForm::CollectSettings() {
    settings_.dirs.RecentFiles.clear();
    for (const auto& path : workspace_->Recent().Entries())
        settings_.dirs.RecentFiles.append(Q(path));
    settings_.app.mouseWheelOption = wheelCombo_->currentIndex();
}

void TMainForm::WriteSettingsNow() {
    CollectSettings();
    if (!WriteSettings(*store_, settings_))
        services().messages->Show(MessageKind::Error,
                                  Text("STRING_CONST.001F") + " [" + S(store_->FileName()) + "]",
                                  Text("STRING_CONST.000B"));
}

std::string TMainForm::LoadDefaultPalette(const QString& path) {
    const std::string name = S(path);
    std::string error;
    TPaletteFileAccessor* accessor = formats_->FindPaletteAccessorForFile(name, error);
    if (!accessor) return error.empty() ? Text("STRING_CONST.shell.error.unknownFileType", {name}) : error;
    TPaletteEntries entries = defaultPalette_;
    if (!accessor->ReadPalette(name, entries)) return accessor->LastError();
    defaultPalette_ = entries;
    // Without a project the current palette is the one the next project gets.
    if (!workspace_ || !workspace_->Current()) palette_.SetEntries(defaultPalette_);
    return {};
}

void TMainForm::RunPreferencesDialog() {
    CollectSettings();
    TPreferencesController controller(*store_, settings_, *services().messages);
    controller.loadDefaultPalette = [this](const QString& path) { return LoadDefaultPalette(path); };
    TFileTypeRegistrar registrar({}, QCoreApplication::applicationFilePath());
    if (!RunPreferences(this, controller, *services().messages, menuBar()->actions(), registrar)) return;
    ApplySettings();
    RefreshAll();
}

namespace {

// Where each tool window's values live in a layout; null members are not kept for that window.
struct DockPlace {
    QDockWidget* dock;
    int TWindowLayout::*top;
    int TWindowLayout::*left;
    int TWindowLayout::*width;
    int TWindowLayout::*height;
    int TWindowLayout::*visible;
};

} // namespace

void TMainForm::StartUp() {
    // The tips belong to the program's start, not to every window made (tests make many).
    tipsScheduled_ = !settings_.app.showStartupTips;
    if (!settings_.FirstRun()) {
        show();
        RestoreLayout(false);
        return;
    }
    if (screen()) setGeometry(screen()->availableGeometry());
    showMaximized();
    // The panels know their heights only once the window is laid out.
    QTimer::singleShot(0, this, [this] {
        ApplyFirstRunLayout();
        CaptureLayout(settings_.layout);
        CaptureLayout(settings_.zoomLayout);
        WriteSettingsNow();
    });
}

void TMainForm::CaptureLayout(TWindowLayout& l) const {
    using L = TWindowLayout;
    l.MainTop = y();
    l.MainLeft = x();
    l.MainWidth = width();
    l.MainHeight = height();
    l.MainWState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    const DockPlace places[] = {
        {toolbox_, &L::ToolsTop, &L::ToolsLeft, nullptr, nullptr, &L::ToolsVisible},
        {magnifyWindow_, &L::MagnifyTop, &L::MagnifyLeft, &L::MagnifyWidth, &L::MagnifyHeight, nullptr},
        {animationWindow_, &L::AnimWinTop, &L::AnimWinLeft, &L::AnimWinWidth, &L::AnimWinHeight,
         &L::AnimWinVisible},
        {paletteEditor_, &L::PaletteTop, &L::PaletteLeft, &L::PaletteWidth, &L::PaletteHeight,
         &L::PaletteVisible},
        {brushContainer_, &L::BrushsTop, &L::BrushsLeft, &L::BrushsWidth, &L::BrushsHeight,
         &L::BrushsVisible},
    };
    for (const DockPlace& d : places) {
        // The magnify window exists only with a project; without one its place is the one it will take.
        const QRect place = d.dock == magnifyWindow_ && !d.dock->isVisible() && magnifyPlace_.isValid()
                                ? magnifyPlace_
                                : d.dock->geometry();
        l.*d.top = place.y();
        l.*d.left = place.x();
        if (d.width) l.*d.width = place.width();
        if (d.height) l.*d.height = place.height();
        if (d.visible) l.*d.visible = d.dock->isVisible() ? 1 : 0;
    }
    l.MagnifyWState = 0;
    l.ToolsHorizontal = toolbox_->width() > toolbox_->height() ? 1 : 0;
    l.InfoVisible = infoPanel_->isVisible() ? 1 : 0;
    l.ControlVisible = controlPanel_->isVisible() ? 1 : 0;
}

void TMainForm::SaveLayout(bool alternative, bool byUser) {
    CaptureLayout(alternative ? settings_.zoomLayout : settings_.layout);
    if (byUser) settings_.options.windowPosManuallyStored = 1;
    WriteSettingsNow();
}

void TMainForm::RestoreLayout(bool alternative) {
    using L = TWindowLayout;
    const TWindowLayout& l = alternative ? settings_.zoomLayout : settings_.layout;
    // A set never stored (its animation window still at the "none" place) gets the first-run layout.
    if (l.AnimWinLeft == -300) {
        ApplyFirstRunLayout();
        return;
    }
    QRect desktop = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    move(l.MainLeft, l.MainTop);
    resize(l.MainWidth, l.MainHeight);
    if (l.MainWState == 2) showMaximized();
    const QPoint centre = geometry().center();
    const DockPlace places[] = {
        {toolbox_, &L::ToolsTop, &L::ToolsLeft, nullptr, nullptr, &L::ToolsVisible},
        {magnifyWindow_, &L::MagnifyTop, &L::MagnifyLeft, &L::MagnifyWidth, &L::MagnifyHeight, nullptr},
        {animationWindow_, &L::AnimWinTop, &L::AnimWinLeft, &L::AnimWinWidth, &L::AnimWinHeight,
         &L::AnimWinVisible},
        {paletteEditor_, &L::PaletteTop, &L::PaletteLeft, &L::PaletteWidth, &L::PaletteHeight,
         &L::PaletteVisible},
        {brushContainer_, &L::BrushsTop, &L::BrushsLeft, &L::BrushsWidth, &L::BrushsHeight,
         &L::BrushsVisible},
    };
    for (const DockPlace& d : places) {
        WindowRect r{l.*d.left, l.*d.top, d.width ? l.*d.width : d.dock->width(),
                     d.height ? l.*d.height : d.dock->height()};
        r = PullOnScreen(r, desktop.width(), desktop.height(), centre.x(), centre.y());
        d.dock->setFloating(true);
        const QRect place(r.left, r.top, std::max(32, r.width), std::max(32, r.height));
        if (d.dock == magnifyWindow_)
            PlaceMagnify(place);
        else
            d.dock->setGeometry(place);
        if (d.visible) d.dock->setVisible(l.*d.visible != 0);
    }
    infoPanel_->setVisible(l.InfoVisible != 0);
    controlPanel_->setVisible(l.ControlVisible != 0);
}

void TMainForm::PlaceMagnify(const QRect& place) {
    magnifyPlace_ = place;
    if (magnifyWindow_->isVisible()) magnifyWindow_->setGeometry(place);
}

void TMainForm::ApplyFirstRunLayout() {
    // The layout fills the free part of the client area below the info panel, the tab row and the
    // control panel, so no tool window covers the tabs or the panels' buttons.
    QWidget* desk = findChild<QWidget*>("Desk");
    const QPoint origin = desk->mapToGlobal(QPoint(0, 0));
    DefaultLayout d =
        ComputeDefaultLayout(desk->width(), desk->height(), 0, 0, 0, toolbox_->width(), toolbox_->height());
    auto place = [&](QDockWidget* dock, const WindowRect& r) {
        dock->setFloating(true);
        dock->setGeometry(origin.x() + r.left, origin.y() + r.top, std::max(32, r.width),
                          std::max(32, r.height));
    };
    place(toolbox_, d.toolbox);
    place(animationWindow_, d.animation);
    place(brushContainer_, d.brushes);
    place(paletteEditor_, d.palette);
    for (QDockWidget* dock : {toolbox_, animationWindow_, brushContainer_, paletteEditor_})
        dock->show();
    magnifyWindow_->setFloating(true);
    // Between the toolbox and the column, whatever frames the windows carry.
    const int magnifyLeft = d.toolbox.left + toolbox_->frameGeometry().width() + 2;
    const int magnifyRight = d.animation.left - 2;
    const int frame = toolbox_->frameGeometry().width() - toolbox_->width();
    PlaceMagnify(QRect(origin.x() + magnifyLeft, origin.y() + 2,
                       std::max(32, magnifyRight - magnifyLeft - frame), std::max(32, d.magnify.height - 2)));
}

// ---- File dialogs of the save flows ----

std::string TMainForm::AskProjectFileName(const TProject& project) {
    return S(QFileDialog::getSaveFileName(this, Command("miSaveProjectas")->text().remove('&'),
                                          Q(ShortName(project)), "Quillet Project (*.qlp)"));
}

std::string TMainForm::AskImageFileName(const TProject& project) {
    return files_->AskImageFileName(project);
}

std::string TMainForm::AskAnimationFileName(const TProject& project) {
    return files_->AskAnimationFileName(project);
}

std::string TMainForm::AskBrushContainerFileName() {
    return S(QFileDialog::getSaveFileName(this, Q(Text("STRING_CONST.shell.window.brushes")), {},
                                          "Brush Container (*.brc)"));
}

bool TMainForm::AskSaveAllOptions(SaveAllChoice& choice) {
    QDialog dialog(this);
    dialog.setObjectName("DlgSaveAllOptions");
    dialog.setWindowTitle(Q(Text("STRING_CONST.shell.saveAll.title")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* explanation = new QLabel(Q(Text("STRING_CONST.shell.saveAll.explanation")), &dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    QRadioButton* buttons[3];
    const char* keys[3] = {"newProjectFiles", "filesElseProjectFiles", "filesElseAsk"};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QRadioButton(Q(Text(std::string("STRING_CONST.shell.saveAll.") + keys[i])), &dialog);
        layout->addWidget(buttons[i]);
    }
    buttons[0]->setChecked(true);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = buttons[1]->isChecked()   ? SaveAllChoice::FilesElseNewProjectFiles
             : buttons[2]->isChecked() ? SaveAllChoice::FilesElseAskForFileName
                                       : SaveAllChoice::NewProjectFiles;
    return true;
}

} // namespace quillet
