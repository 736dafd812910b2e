/*
 * Builds and drives the editor's main window. The constructor builds the menus from the command
 * table, then the info, tab and animation panels and the floating tool windows, and only then
 * wires commands and reads settings. The workspace reports changes through three callbacks that
 * rebuild the tabs and refresh the title, enabling, swatches and frame bar. Files from the command
 * line, drops and hand-overs queue in pending_ and open on the idle pass, which a zero-delay
 * single-shot timer runs after events and a 500 ms ticker repeats. Layouts and preferences go to
 * QSettings, and closing asks the workspace, then writes the session and settings.
 */
#include "shell/mainwindow.h"

#include "base/texts.h"
#include "base/version.h"
#include "shell/session.h"
#include "shell/status_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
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
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quillet {
namespace {

// One command table row. Depth 0 opens a top menu, 1 adds an item or submenu to it, and 2 adds an
// item to the latest submenu. The name becomes the object name that Command() looks up; an empty
// key means no shortcut.
struct CommandDef {
    int depth;
    const char* name;
    const char* caption;
    const char* key;
};

const CommandDef kCommands[] = {
#include "shell/command_table.inc"
};

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Used when no IProjectIo is given: it claims no file and fails every load and save with the same
// message plus the path in brackets.
class UnavailableIo final : public IProjectIo {
public:
    FileClaim Claim(const std::string&) override { return FileClaim::None; }
    std::string LoadAnimation(const std::string& p, OpenProject&) override { return Fail(p); }
    std::string LoadImage(const std::string& p, OpenProject&) override { return Fail(p); }
    std::string LoadProject(const std::string& p, OpenProject&) override { return Fail(p); }
    std::string SaveProject(const OpenProject&, const std::string& p) override { return Fail(p); }
    std::string SaveAnimation(const OpenProject&, const std::string& p) override { return Fail(p); }
    std::string SaveImage(const OpenProject&, const std::string& p) override { return Fail(p); }
    std::string LoadBrushContainer(const std::string& p) override { return Fail(p); }
    std::string SaveBrushContainer(const std::string& p) override { return Fail(p); }

private:
    static std::string Fail(const std::string& path) { return Text("STRING_CONST.001A") + " [" + path + "]"; }
};

// Layout values of one dock in the settings, by the prefix the settings use for it.
struct DockKeys {
    const char* prefix;
    bool hasVisible;
};

// The index also sets the grey level, and the text turns black above 127 to stay readable; 200,
// for example, gives rgb(200,200,200) with black text.
void SetSwatch(QLabel* label, int index) {
    label->setText(QString::number(index));
    // Until the palette is wired in, the swatch shows the index as a grey level.
    label->setStyleSheet(QString("background: rgb(%1,%1,%1); color: %2; border: 1px solid #444;")
                             .arg(index)
                             .arg(index > 127 ? "black" : "white"));
}

} // namespace

std::unique_ptr<IProjectIo> MakeUnavailableProjectIo() { return std::make_unique<UnavailableIo>(); }

TMainForm::TMainForm(const MainFormOptions& options, std::unique_ptr<IProjectIo> io, QWidget* parent)
    : QMainWindow(parent), options_(options), io_(io ? std::move(io) : MakeUnavailableProjectIo()) {
    setObjectName("MainForm");
    setWindowTitle(Q(Text("STRING_CONST.100C")));
    setAcceptDrops(true);
    resize(1024, 768);
    // Without a settings file, a per-user INI file is used; otherwise the given file is read in
    // INI form.
    if (options_.settingsFile.isEmpty())
        settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Ostrel", "Quillet 6");
    else
        settings_ = std::make_unique<QSettings>(options_.settingsFile, QSettings::IniFormat);

    workspace_ = std::make_unique<TWorkspace>(*io_, static_cast<IShellPrompter&>(*this));
    // The destructor clears these three callbacks, so the workspace no longer calls into the
    // window while it is torn down.
    workspace_->onProjectsChanged = [this] { RebuildTabs(); };
    workspace_->onCurrentChanged = [this] { RefreshAll(); };
    workspace_->onTitlesChanged = [this] {
        RebuildTabs();
        RefreshTitle();
        RebuildRecentMenu();
    };

    // The order matters. ConnectCommands looks up actions by name and uses the docks from
    // BuildToolWindows, and ReadSettings sets wheelCombo_, which BuildPanels creates.
    BuildMenus();
    BuildPanels();
    BuildToolWindows();
    ConnectCommands();
    ReadSettings();
    // The colour pair starts as the entries nearest to white and black of the default palette.
    colours_.Reset(255, 0);
    RebuildRecentMenu();
    RefreshAll();

    // ScheduleIdle tests idleTimer_ for null, so any calls before this line do nothing; the first
    // real pass is scheduled at the end of the constructor.
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &TMainForm::OnIdle);
    // Moving the tool windows along and the other idle chores also run now and then without events.
    auto* tick = new QTimer(this);
    tick->start(500);
    connect(tick, &QTimer::timeout, this, &TMainForm::ScheduleIdle);
    // An application-wide filter lets wheel events over the floating tool windows reach
    // eventFilter. It is removed in the destructor.
    qApp->installEventFilter(this);
    ScheduleIdle();
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    workspace_->onProjectsChanged = nullptr;
    workspace_->onCurrentChanged = nullptr;
    workspace_->onTitlesChanged = nullptr;
}

IProgress& TMainForm::Progress() { return *progress_; }

// Finds an action among the window's children by object name, or null when none has that name.
QAction* TMainForm::Command(const QString& name) const { return findChild<QAction*>(name); }

QDockWidget* TMainForm::ToolWindow(const QString& name) const { return findChild<QDockWidget*>(name); }

void TMainForm::BuildMenus() {
    QMenu* top = nullptr;
    QMenu* sub = nullptr;
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        const CommandDef& c = kCommands[i];
        // A depth-1 row opens a submenu when the next row is at depth 2. For example, rows (1,"X")
        // and (2,"Y") make X a submenu that holds Y.
        const bool opensSubmenu = c.depth == 1 && i + 1 < std::size(kCommands) && kCommands[i + 1].depth == 2;
        if (c.depth == 0) {
            top = menuBar()->addMenu(QString::fromUtf8(c.caption));
            top->setObjectName(QString(c.name) + "Menu");
            top->menuAction()->setObjectName(c.name);
            sub = nullptr;
            continue;
        }
        // A depth-2 row with no open submenu falls back to the top menu.
        QMenu* into = c.depth == 2 && sub ? sub : top;
        // miRecentFiles always becomes a submenu, even without child rows, and RebuildRecentMenu
        // fills it. Resetting sub keeps later depth-2 rows out of it.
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
        // A plain depth-1 item ends any open submenu.
        if (c.depth == 1) sub = nullptr;
        QAction* a = into->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(c.name);
        if (c.key[0]) a->setShortcut(QKeySequence::fromString(c.key, QKeySequence::PortableText));
        // Shortcuts act while their menu is hidden ("Other Shortcuts") only when the window holds them.
        addAction(a);
    }
    // Only the menu entry is hidden; its actions were added to the window above, so their keys
    // still work.
    if (QAction* others = Command("Shortcuts1")) others->setVisible(false);
    // These are made checkable so the dock and panel toggles can show and follow visibility.
    for (const char* name : {"ShowToolbox1", "ShowAnimationframe1", "ShowInfopanel1", "ShowControlpanel1",
                             "ShowPalette1", "ShowBrushContainer1"})
        if (QAction* a = Command(name)) a->setCheckable(true);
}

// Stacks, from top to bottom: the info panel, the project tabs, the animation controls and the
// desk, which takes the remaining height. Below them the status bar holds a label and two gauges.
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
    for (auto [name, letter] : {std::pair{"AlphaLayerSign", "A"}, {"LabelSpareFrameActive", "F"},
                                {"GlobalPaletteLabel", "G"}, {"labelStencilActive", "S"},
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
    tabsRow->addWidget(allButton);
    tabsRow->addWidget(closeButton);
    column->addWidget(projectControl_);
    connect(closeButton, &QToolButton::clicked, this, [this] { workspace_->CloseProject(workspace_->Current()); });
    connect(allButton, &QToolButton::clicked, this, &TMainForm::ShowAllProjectsPopup);
    // A tab index maps to the same position in Projects(), which RebuildTabs keeps in step;
    // out-of-range indices such as -1 are ignored.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < int(workspace_->Projects().size()))
            workspace_->Activate(workspace_->Projects()[size_t(index)].get());
    });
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
    for (auto [name, text] : {std::pair{"StartBtn", "|<"}, {"PlayBackBtn", "<"}, {"PlayBtn", ">"},
                              {"EndBtn", ">|"}, {"DelayBtn", "ms"}, {"InsertFrameBtn", "+"},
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
    // The item order must match WheelOption, because ApplyWheel converts the index straight into
    // it. ReadSettings clamps the stored index to 0..4 for these five items.
    wheelCombo_ = new QComboBox(controlPanel_);
    wheelCombo_->setObjectName("ComboBoxMouseWheel");
    for (const char* key : {"zoom", "switchColor", "brushSize", "switchFrame", "switchAnimBrushFrame"})
        wheelCombo_->addItem(Q(Text(std::string("STRING_CONST.shell.wheel.") + key)));
    controls->addWidget(wheelCombo_);
    column->addWidget(controlPanel_);
    // Moving the bar writes the current frame straight into the project. RefreshAll blocks this
    // signal while it syncs, so syncing does not write back.
    connect(frameScroll_, &QScrollBar::valueChanged, this, [this](int value) {
        if (OpenProject* p = workspace_->Current()) {
            p->currentFrame = value;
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
    // Progress() dereferences progress_, so it is usable only after BuildPanels has run.
    progress_ = new TStatusProgress(gauge, gauge2, this);
}

// Every dock starts floating and hidden at its default size. The magnify window has no menu item
// and is shown by RefreshAll instead.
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
        auto* dock = new QDockWidget(Q(Text(d.titleKey)), this);
        dock->setObjectName(d.name);
        auto* body = new QWidget(dock);
        body->setMinimumSize(32, 32);
        dock->setWidget(body);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->setFloating(true);
        dock->resize(d.size);
        dock->hide();
        *d.slot = dock;
    }
    // The visibility signal also fires when a dock is closed by its own button, so the menu tick
    // stays true.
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
    // Commands whose action is missing are skipped. A handler may take the triggered bool or
    // nothing.
    auto on = [this](const char* name, auto&& handler) {
        if (QAction* a = Command(name)) connect(a, &QAction::triggered, this, handler);
    };
    on("New1", [this] { NewProject(); });
    on("miSaveModifiedProjects", [this] { workspace_->SaveAllModified(false); });
    on("miCloseProject", [this] { workspace_->CloseProject(workspace_->Current()); });
    on("miSaveProject", [this] {
        if (OpenProject* p = workspace_->Current()) {
            // A project already saved as a project file goes to its own name; otherwise the user
            // is asked. A cancelled dialog gives an empty path, and nothing is saved.
            std::string path = p->savedAsProject ? p->fileName : AskProjectFileName(*p);
            if (!path.empty()) workspace_->SaveProjectTo(*p, path);
        }
    });
    on("miSaveProjectas", [this] {
        if (OpenProject* p = workspace_->Current()) {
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
        OpenProject* p = workspace_->Current();
        // The alpha colour pair is flipped while the current project edits alpha.
        colours_.Flip(p && p->editingAlpha);
        RefreshSwatches();
    });
    on("SpaceHide", [this] { ToggleHideDisplay(); });
    on("SavePositionsSizes1", [this] { SaveLayout(false); });
    on("SavePositionsSizesforZoomMode1", [this] { SaveLayout(true); });
    on("RestorePositionSizes2", [this] { RestoreLayout(false); });
    on("RestorePrositionSizesZoom1", [this] { RestoreLayout(true); });
    on("ArrangeWindows", [this] { ApplyFirstRunLayout(); });
    on("About1", [this] {
        QMessageBox::about(this, Q(Text("STRING_CONST.014B")),
                           QString("%1 %2").arg(Q(Text("STRING_CONST.100C")), QString(kVersion)));
    });
    // The dock follows the checked state, and the follow connection then re-syncs the tick.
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
    // Swaps the toolbox's width and height, for example 64x320 to 320x64; SaveLayout stores it as
    // horizontal when it is wider than tall.
    on("FlipTools", [this] {
        QSize s = toolbox_->size();
        toolbox_->resize(s.height(), s.width());
    });
}

// Maps an enabling name to a widget. Null sends RefreshEnabling on to the animation group and then
// to actions.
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

// Each name from ComputeEnabling is tried as a panel first, then as the animation control group,
// then as an action; names matching none are ignored. The insert and delete frame buttons are not
// in the group.
void TMainForm::RefreshEnabling() {
    EnablingInput in;
    OpenProject* p = workspace_->Current();
    in.hasProject = p != nullptr;
    in.modalRunning = modalRunning_;
    in.frameCount = p ? p->frameCount : 0;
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
    OpenProject* p = workspace_->Current();
    QString title = Q(Text("STRING_CONST.100C"));
    if (p) title += " : " + Q(p->DisplayName());
    setWindowTitle(title);
    // Example: "320x200 [3/10]", frame 3 of 10.
    sizeLabel_->setText(p ? QString("%1x%2 [%3/%4]").arg(p->width).arg(p->height).arg(p->currentFrame).arg(p->frameCount)
                          : Q(Text("STRING_CONST.shell.label.noProject")));
}

void TMainForm::RefreshSwatches() {
    OpenProject* p = workspace_->Current();
    const ColourPair& pair = colours_.InUse(p && p->editingAlpha);
    SetSwatch(fgSwatch_, pair.foreground);
    SetSwatch(bgSwatch_, pair.background);
}

// Existing tabs are reused, with surplus tabs trimmed or missing ones appended before the texts
// and ids are set. Signals stay blocked, so the index changes here do not call Activate.
void TMainForm::RebuildTabs() {
    QSignalBlocker block(tabs_);
    const auto& list = workspace_->Projects();
    while (tabs_->count() > int(list.size())) tabs_->removeTab(tabs_->count() - 1);
    while (tabs_->count() < int(list.size())) tabs_->addTab(QString());
    for (size_t i = 0; i < list.size(); ++i) {
        tabs_->setTabText(int(i), Q(list[i]->DisplayName()));
        tabs_->setTabData(int(i), list[i]->id);
    }
    tabs_->setCurrentIndex(workspace_->IndexOf(workspace_->Current()));
    tabs_->setVisible(!list.empty());
}

void TMainForm::RefreshAll() {
    RebuildTabs();
    RefreshTitle();
    RefreshEnabling();
    RefreshSwatches();
    OpenProject* p = workspace_->Current();
    {
        // Blocked, so setting the range and value does not run the valueChanged handler, which
        // would write currentFrame back into the project.
        QSignalBlocker block(frameScroll_);
        frameScroll_->setRange(1, p ? std::max(1, p->frameCount) : 1);
        frameScroll_->setValue(p ? p->currentFrame : 1);
    }
    frameLabel_->setText(QString::number(p ? p->currentFrame : 1));
    // The magnify window exists only while a project is open.
    if (!p && magnifyWindow_->isVisible()) magnifyWindow_->hide();
    // Shown only while the main window is visible, so the hidden window during construction does
    // not pop it up.
    if (p && !magnifyWindow_->isVisible() && isVisible()) magnifyWindow_->show();
}

void TMainForm::RebuildRecentMenu() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    // Entries are elided in the middle to 300 pixels, with the full path as tooltip. The lambda
    // keeps its own copy of the path.
    QFontMetrics metrics(recentMenu_->font());
    for (const auto& path : workspace_->Recent().Entries()) {
        QString full = Q(path);
        QAction* a = recentMenu_->addAction(metrics.elidedText(full, Qt::ElideMiddle, 300));
        a->setToolTip(full);
        connect(a, &QAction::triggered, this, [this, path] { workspace_->OpenRecent(path); });
    }
    recentMenu_->setEnabled(!workspace_->Recent().Entries().empty());
}

void TMainForm::ShowTabPopup(const QPoint& where) {
    // A right click on a tab activates it first, so the menu acts on that project; a click beside
    // the tabs keeps the current one.
    int index = tabs_->tabAt(where);
    if (index >= 0) workspace_->Activate(workspace_->Projects()[size_t(index)].get());
    OpenProject* p = workspace_->Current();
    QMenu menu(this);
    menu.setObjectName("PopupMenuProjectTab");
    bool idle = p && p->state == kStateIdle;
    // Triggers the menu actions, so the popup and the menu share one save flow.
    QAction* save = menu.addAction(Q(Text("STRING_CONST.shell.popup.save")), this, [this] { Command("miSaveProject")->trigger(); });
    QAction* saveAs = menu.addAction(Q(Text("STRING_CONST.shell.popup.saveAs")), this, [this] { Command("miSaveProjectas")->trigger(); });
    save->setEnabled(idle);
    saveAs->setEnabled(idle);
    menu.addAction(Q(Text("STRING_CONST.shell.popup.closeProject")), this, [this] { workspace_->CloseProject(workspace_->Current()); });
    menu.addAction(Q(Text("STRING_CONST.shell.popup.closeOthers")), this, [this] { workspace_->CloseAllOthers(); });
    menu.addAction(Q(Text("STRING_CONST.shell.popup.closeAll")), this, [this] { workspace_->CloseAll(); });
    menu.addAction(Q(Text("STRING_CONST.shell.popup.newProject")), this, [this] { NewProject(); });
    // Layers come with the layer stack; until then there is never another layer project.
    menu.addAction(Q(Text("STRING_CONST.shell.popup.layers")))->setEnabled(false);
    menu.exec(tabs_->mapToGlobal(where));
}

void TMainForm::ShowAllProjectsPopup() {
    QMenu menu(this);
    menu.setObjectName("PopupMenuAllProjects");
    for (const auto& p : workspace_->Projects()) {
        OpenProject* project = p.get();
        menu.addAction(Q(p->DisplayName()), this, [this, project] { workspace_->Activate(project); });
    }
    menu.exec(QCursor::pos());
}

// Before adding, the frame memory is checked: width*height*frames, doubled with alpha, is computed
// in 64 bits. For example, 640*480*100*2 = 61,440,000. On refusal an error is shown and no project
// is added.
void TMainForm::NewProject(int width, int height, int frames, bool alpha) {
    if (OpenProject* p = workspace_->Current()) p->state = kStateIdle;
    auto project = std::make_unique<OpenProject>();
    project->width = width;
    project->height = height;
    project->frameCount = frames;
    project->hasAlpha = alpha;
    project->fileName = "untitled";
    if (!MayAllocate(uint64_t(width) * uint64_t(height) * uint64_t(frames) * (alpha ? 2u : 1u))) {
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.000D"), Text("STRING_CONST.000B"));
        return;
    }
    if (alpha) colours_.InitAlpha(8);
    workspace_->Add(std::move(project));
    // After adding, the background of the non-alpha pair is set to the default from the settings.
    colours_.InUse(false).background = defaultBackground_;
    RefreshSwatches();
}

void TMainForm::AddPendingFiles(const QStringList& files) {
    for (const QString& f : files) pending_.push_back(S(f));
    // The files open on the next idle pass, not here.
    ScheduleIdle();
}

// Ignored once shutdown has begun. The window is brought forward and OnIdle runs at once instead
// of being scheduled, so the files open immediately.
void TMainForm::ReceiveHandOver(const QStringList& files) {
    if (shuttingDown_) return;
    for (const QString& f : files) pending_.push_back(S(f));
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // Raising the main window must not bury the floating tool windows under it.
    for (QDockWidget* d : {toolbox_, animationWindow_, brushContainer_, paletteEditor_, magnifyWindow_})
        if (d->isFloating() && d->isVisible()) d->raise();
    OnIdle();
}

void TMainForm::ScheduleIdle() {
    // A zero timeout fires after pending events. A running timer is left alone, so many requests
    // collapse into one pass.
    if (idleTimer_ && !idleTimer_->isActive()) idleTimer_->start(0);
}

void TMainForm::OnIdle() {
    if (shuttingDown_) return;
    if (!firstIdleDone_) {
        firstIdleDone_ = true;
        // The first pass can quit through a queued call, skipping files, the session offer and
        // window tracking.
        if (options_.quitAtFirstIdle) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        // A new project opens on startup only when the setting is on, the window is usable and no
        // files are waiting.
        if (newOnStartup_ && isEnabled() && isVisible() && pending_.empty()) NewProject();
    }
    if (!pending_.empty()) {
        fileOpenedAtStartup_ = true;
        workspace_->OpenPending(pending_, progress_);
        RebuildRecentMenu();
    }
    // The session is offered at most once, and never after files were opened. Pending files are
    // handled earlier in the same pass, so startup files win over the session.
    if (!fileOpenedAtStartup_ && !sessionOffered_) {
        sessionOffered_ = true;
        workspace_->OfferSession(S(SessionPath()));
    }
    if (isVisible()) {
        QPoint now = pos();
        // Only after one position is known. A move from (100,50) to (130,40) shifts each floating
        // dock by (30,-10); the magnify window is not moved.
        if (lastMainPosKnown_ && now != lastMainPos_ && autoMove_) {
            QPoint delta = now - lastMainPos_;
            for (QDockWidget* d : {animationWindow_, brushContainer_, toolbox_, paletteEditor_})
                if (d->isFloating()) d->move(d->pos() + delta);
        }
        lastMainPos_ = now;
        lastMainPosKnown_ = true;
    }
    // Re-enables the window once no modal run is active.
    if (!isEnabled() && !modalRunning_) setEnabled(true);
}

QString TMainForm::SessionPath() const {
    if (!options_.sessionFile.isEmpty()) return options_.sessionFile;
    return Q(UserConfigFolder()) + "/session.cfg";
}

void TMainForm::ToggleHideDisplay() {
    if (!spaceHide_) return;
    // The order must match the hide keys read in ReadSettings, since hideWhich_ is indexed the
    // same way. Toggle takes the current visibility and hideWhich_ and returns the next state.
    std::array<QWidget*, kHideGroups> windows{animationWindow_, toolbox_, paletteEditor_, brushContainer_,
                                              infoPanel_, controlPanel_};
    std::array<bool, kHideGroups> visible{};
    for (size_t i = 0; i < windows.size(); ++i) visible[i] = windows[i]->isVisible();
    auto next = hideDisplay_.Toggle(visible, hideWhich_);
    for (size_t i = 0; i < windows.size(); ++i) windows[i]->setVisible(next[i]);
}

void TMainForm::ApplyWheel(int delta) {
    int steps = WheelSteps(delta);
    if (steps == 0) return;
    switch (WheelOption(wheelCombo_->currentIndex())) {
    case WheelOption::SwitchColor:
        colours_.StepForeground(steps);
        RefreshSwatches();
        break;
    case WheelOption::SwitchFrame:
        if (OpenProject* p = workspace_->Current())
            frameScroll_->setValue(StepFrame(p->currentFrame, p->frameCount, steps));
        break;
    // Zoom, brush size and the animated brush act on the canvas and brush, which plug in here.
    case WheelOption::Zoom:
    case WheelOption::BrushSize:
    case WheelOption::SwitchAnimBrushFrame: break;
    }
}

// Wheel events over the main window or any tool window drive ApplyWheel and are consumed by
// returning true. Only the vertical delta is used.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && !shuttingDown_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = widget ? widget->window() : nullptr;
        bool ours = window == this || window == toolbox_ || window == animationWindow_ ||
                    window == brushContainer_ || window == paletteEditor_ || window == magnifyWindow_;
        // Inside the main window a focused control (a combo box, the scroll bar) keeps its own wheel.
        bool controlFocused = window == this && QApplication::focusWidget() &&
                              QApplication::focusWidget() != this && QApplication::focusWidget()->window() == this;
        if (ours && !controlFocused) {
            ApplyWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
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
    // A close after shutdown has begun is accepted at once. Otherwise the workspace may veto. A
    // session write error is shown but does not stop closing, and shuttingDown_ is set before
    // hiding so idle passes and hand-overs stop.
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
    // The automatic save passes false for byUser, so it does not mark the layout as user-stored.
    if (!layoutStoredByUser_) SaveLayout(false, false);
    WriteSettings();
    hide();
    for (QDockWidget* d : {toolbox_, brushContainer_, animationWindow_, paletteEditor_, magnifyWindow_}) d->hide();
    event->accept();
}

// ---- Settings and layouts ----

void TMainForm::ReadSettings() {
    QSettings& s = *settings_;
    workspace_->Recent().Clear();
    std::vector<std::string> recent;
    // Recent files are read from index 0 up to the first missing key, so a gap drops every later
    // entry. They are then added from last to first.
    for (int i = 0; s.contains(QString("Directories/RecentFile%1").arg(i)); ++i)
        recent.push_back(S(s.value(QString("Directories/RecentFile%1").arg(i)).toString()));
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) workspace_->Recent().Add(*it);
    autoMove_ = s.value("Preferences/AutoMove", 1).toInt() != 0;
    newOnStartup_ = s.value("Preferences/NewOnStartup", 0).toInt() != 0;
    spaceHide_ = s.value("Preferences/SpaceHide", 1).toInt() != 0;
    const char* hideKeys[kHideGroups] = {"SPHAnimWindow", "SPHToolPanel", "SPHFullPal", "SPHBrushContainer",
                                         "SPHInfoPanel", "SPHControlPanel"};
    for (int i = 0; i < kHideGroups; ++i)
        hideWhich_[size_t(i)] = s.value(QString("Preferences/") + hideKeys[i], hideWhich_[size_t(i)] ? 1 : 0).toInt() != 0;
    wheelCombo_->setCurrentIndex(std::clamp(s.value("Preferences/mouseWheelOption", 0).toInt(), 0, 4));
    defaultBackground_ = std::clamp(s.value("Presets/defaultBGColor", 0).toInt(), 0, 255);
    layoutStoredByUser_ = s.value("Options/windowPosManuallyStored", 0).toInt() != 0;
}

void TMainForm::WriteSettings() {
    QSettings& s = *settings_;
    s.beginGroup("Directories");
    // Every old RecentFile key is removed first, so a shorter list leaves no stale entries.
    // Entries are then written from 0 in list order.
    for (const QString& key : s.childKeys())
        if (key.startsWith("RecentFile")) s.remove(key);
    const auto& recent = workspace_->Recent().Entries();
    for (size_t i = 0; i < recent.size(); ++i) s.setValue(QString("RecentFile%1").arg(i), Q(recent[i]));
    s.endGroup();
    s.setValue("Preferences/mouseWheelOption", wheelCombo_->currentIndex());
    s.sync();
}

namespace {

struct DockPlace {
    QDockWidget* dock;
    const char* prefix;
    bool size;
    bool visible;
};

} // namespace

void TMainForm::StartUp() {
    // A missing AnimWinLeft, read with the default -300, counts as a first run.
    const bool firstRun = settings_->value("Windows/AnimWinLeft", -300).toInt() == -300;
    if (!firstRun) {
        show();
        RestoreLayout(false);
        return;
    }
    if (screen()) setGeometry(screen()->availableGeometry());
    showMaximized();
    // The panels know their heights only once the window is laid out.
    QTimer::singleShot(0, this, [this] {
        ApplyFirstRunLayout();
        // The first-run layout goes into both the normal and the zoom slot without marking it
        // user-stored.
        SaveLayout(false, false);
        SaveLayout(true, false);
    });
}

void TMainForm::SaveLayout(bool alternative, bool byUser) {
    QSettings& s = *settings_;
    const QString p = alternative ? "Windows/Zoom_" : "Windows/";
    s.setValue(p + "MainTop", y());
    s.setValue(p + "MainLeft", x());
    s.setValue(p + "MainWidth", width());
    s.setValue(p + "MainHeight", height());
    // 2 means maximized, 1 minimized, 0 normal. RestoreLayout maximizes only on 2, which is also
    // its default.
    s.setValue(p + "MainWState", isMaximized() ? 2 : isMinimized() ? 1 : 0);
    // The toolbox stores only its position, and the magnify window has no Visible key.
    // ToolsHorizontal is written below but not read back by RestoreLayout.
    const DockPlace places[] = {{toolbox_, "Tools", false, true},       {magnifyWindow_, "Magnify", true, false},
                                {animationWindow_, "AnimWin", true, true}, {paletteEditor_, "Palette", true, true},
                                {brushContainer_, "Brushs", true, true}};
    for (const DockPlace& d : places) {
        s.setValue(p + d.prefix + "Top", d.dock->y());
        s.setValue(p + d.prefix + "Left", d.dock->x());
        if (d.size) {
            s.setValue(p + d.prefix + "Width", d.dock->width());
            s.setValue(p + d.prefix + "Height", d.dock->height());
        }
        if (d.visible) s.setValue(p + d.prefix + "Visible", d.dock->isVisible() ? 1 : 0);
    }
    s.setValue(p + "ToolsHorizontal", toolbox_->width() > toolbox_->height() ? 1 : 0);
    s.setValue(p + "InfoVisible", infoPanel_->isVisible() ? 1 : 0);
    s.setValue(p + "ControlVisible", controlPanel_->isVisible() ? 1 : 0);
    if (byUser) {
        s.setValue("Options/windowPosManuallyStored", 1);
        layoutStoredByUser_ = true;
    }
    s.sync();
}

void TMainForm::RestoreLayout(bool alternative) {
    QSettings& s = *settings_;
    const QString p = alternative ? "Windows/Zoom_" : "Windows/";
    // A missing slot, or the -300 marker in the normal slot, falls back to the first-run layout.
    if (!s.contains(p + "AnimWinLeft") || (!alternative && s.value(p + "AnimWinLeft").toInt() == -300)) {
        ApplyFirstRunLayout();
        return;
    }
    QRect desktop = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    move(s.value(p + "MainLeft", 0).toInt(), s.value(p + "MainTop", 0).toInt());
    resize(s.value(p + "MainWidth", 640).toInt(), s.value(p + "MainHeight", 480).toInt());
    if (s.value(p + "MainWState", 2).toInt() == 2) showMaximized();
    const QPoint centre = geometry().center();
    const DockPlace places[] = {{toolbox_, "Tools", false, true},       {magnifyWindow_, "Magnify", true, false},
                                {animationWindow_, "AnimWin", true, true}, {paletteEditor_, "Palette", true, true},
                                {brushContainer_, "Brushs", true, true}};
    for (const DockPlace& d : places) {
        WindowRect r{s.value(p + d.prefix + "Left", 0).toInt(), s.value(p + d.prefix + "Top", 0).toInt(),
                     d.size ? s.value(p + d.prefix + "Width", 160).toInt() : d.dock->width(),
                     d.size ? s.value(p + d.prefix + "Height", 160).toInt() : d.dock->height()};
        // Each rectangle is passed to PullOnScreen with the available screen size and the main
        // window's centre.
        r = PullOnScreen(r, desktop.width(), desktop.height(), centre.x(), centre.y());
        d.dock->setFloating(true);
        d.dock->setGeometry(r.left, r.top, std::max(32, r.width), std::max(32, r.height));
        // A dock is shown only when it was stored visible and a project is open.
        if (d.visible) d.dock->setVisible(s.value(p + d.prefix + "Visible", 0).toInt() != 0 && workspace_->Current());
    }
    infoPanel_->setVisible(s.value(p + "InfoVisible", 1).toInt() != 0);
    controlPanel_->setVisible(s.value(p + "ControlVisible", 1).toInt() != 0);
}

void TMainForm::ApplyFirstRunLayout() {
    // The client area starts below the menu bar; the panels are part of it.
    const int menuH = menuBar()->isVisible() ? menuBar()->height() : 0;
    // Floating docks take global coordinates, so the origin of the client area is mapped to the
    // screen.
    const QPoint origin = mapToGlobal(QPoint(0, menuH));
    const int infoH = infoPanel_->isVisible() ? infoPanel_->height() : 0;
    // The tab row's height is always counted, even while the tabs are hidden.
    const int controlH = (controlPanel_->isVisible() ? controlPanel_->height() : 0) + projectControl_->height();
    DefaultLayout d = ComputeDefaultLayout(width(), height() - menuH, infoH, controlH, statusBar()->height(),
                                           toolbox_->width(), toolbox_->height());
    auto place = [&](QDockWidget* dock, const WindowRect& r) {
        dock->setFloating(true);
        dock->setGeometry(origin.x() + r.left, origin.y() + r.top, std::max(32, r.width), std::max(32, r.height));
        dock->show();
    };
    place(toolbox_, d.toolbox);
    place(animationWindow_, d.animation);
    place(brushContainer_, d.brushes);
    place(paletteEditor_, d.palette);
    magnifyWindow_->setFloating(true);
    // The magnify window is placed below the panels but not shown; RefreshAll shows it once a
    // project is open.
    magnifyWindow_->setGeometry(origin.x() + d.magnify.left + 4, origin.y() + infoH + controlH + 2,
                                std::max(32, d.magnify.width), std::max(32, d.magnify.height));
}

// ---- File dialogs of the save flows ----

std::string TMainForm::AskProjectFileName(const OpenProject& project) {
    // The dialog title is the menu text with its '&' mnemonic markers removed.
    return S(QFileDialog::getSaveFileName(this, Command("miSaveProjectas")->text().remove('&'),
                                          Q(project.ShortName()), "Quillet Project (*.qlp)"));
}

std::string TMainForm::AskImageFileName(const OpenProject& project) {
    return S(QFileDialog::getSaveFileName(this, Command("SaveImage1")->text().remove('&'), Q(project.ShortName())));
}

std::string TMainForm::AskAnimationFileName(const OpenProject& project) {
    return S(QFileDialog::getSaveFileName(this, Command("SaveAnimation2")->text().remove('&'),
                                          Q(project.ShortName())));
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
    // A cancel returns false and leaves choice unchanged. When neither option 1 nor option 2 is
    // checked, NewProjectFiles is chosen.
    choice = buttons[1]->isChecked()   ? SaveAllChoice::FilesElseNewProjectFiles
             : buttons[2]->isChecked() ? SaveAllChoice::FilesElseAskForFileName
                                       : SaveAllChoice::NewProjectFiles;
    return true;
}

} // namespace quillet
