/*
 * Builds the main window's menus, panels and floating tool windows, then connects the menu
 * commands to their handlers. BuildMenus turns the flat kCommandTable, whose depth field gives the
 * nesting, into menus and actions named after the table entries, and Command later finds them by
 * those names. BuildPanels makes the client area: the info panel, the project tab row, the
 * animation control panel, the Desk widget that the first-run layout measures, and the status bar
 * gauges. ConnectCommands must run after BuildMenus and BuildToolWindows, because it looks up
 * actions and captures the dock pointers.
 */
#include "shell/app/mainwindow.h"

#include "base/texts.h"
#include "base/version.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "history/undo.h"
#include "model/project_manager.h"
#include "shell/app/help.h"
#include "shell/app/startup_ui.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/fullscreen_window.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/core/session.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/files_ui/file_wiring.h"
#include "shell/settings_ui/language.h"
#include "shell/settings_ui/preferences.h"
#include "shell/settings_ui/shortcuts.h"
#include "shell/ui_common/qt_text.h"
#include "shell/ui_common/status_progress.h"

#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace quillet {

void TMainForm::BuildMenus() {
    QMenu* top = nullptr;
    QMenu* sub = nullptr;
    // Depth 0 opens a top menu, depth 1 is an item or submenu in it, and depth 2 is an item in the
    // open submenu. Depths 0,1,2,2,1 give a menu holding a two-item submenu followed by a plain
    // item.
    for (size_t i = 0; i < std::size(kCommandTable); ++i) {
        const TCommandDef& c = kCommandTable[i];
        // A depth-1 entry directly followed by a depth-2 entry becomes a submenu header rather
        // than an action.
        const bool opensSubmenu =
            c.depth == 1 && i + 1 < std::size(kCommandTable) && kCommandTable[i + 1].depth == 2;
        if (c.depth == 0) {
            top = menuBar()->addMenu(QString::fromUtf8(c.caption));
            top->setObjectName(QString(c.name) + "Menu");
            top->menuAction()->setObjectName(c.name);
            sub = nullptr;
            continue;
        }
        // A depth-2 entry with no open submenu falls back into the top menu.
        QMenu* into = c.depth == 2 && sub ? sub : top;
        // The recent-files entry always becomes a submenu, even though it has no children in the
        // table. It is kept in recentMenu_, and sub is reset so that later depth-2 entries do not
        // land in it.
        if (opensSubmenu || std::string_view(c.name) == cmd::miRecentFiles) {
            sub = into->addMenu(QString::fromUtf8(c.caption));
            sub->setObjectName(QString(c.name) + "Menu");
            sub->menuAction()->setObjectName(c.name);
            if (std::string_view(c.name) == cmd::miRecentFiles) {
                recentMenu_ = sub;
                sub = nullptr;
            }
            continue;
        }
        // A plain depth-1 item closes any submenu that is open.
        if (c.depth == 1) sub = nullptr;
        QAction* a = into->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(c.name);
        // An empty key string means no shortcut; PortableText parses the key names independently
        // of the locale.
        if (c.key[0]) a->setShortcut(QKeySequence::fromString(c.key, QKeySequence::PortableText));
        // Shortcuts act while their menu is hidden ("Other Shortcuts") only when the window holds them.
        addAction(a);
    }
    // Command returns null for a name it cannot find, so each use here is guarded.
    if (QAction* others = Command(cmd::Shortcuts1)) others->setVisible(false);
    // These are made checkable so that visibility can be shown on them; BuildToolWindows keeps the
    // four dock items in step with their windows.
    for (const char* name : {cmd::ShowToolbox1, cmd::ShowAnimationframe1, cmd::ShowInfopanel1,
                             cmd::ShowControlpanel1, cmd::ShowPalette1, cmd::ShowBrushContainer1})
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
    // Both swatches have a fixed 32x20 size with centred text, so colour changes do not resize the
    // panel.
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
    // Each indicator letter starts disabled, which shows it greyed out until something enables it.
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
    // The close button closes whichever project is current, the same as the Close Project command.
    connect(closeButton, &QToolButton::clicked, this,
            [this] { workspace_->CloseProject(workspace_->Current()); });
    connect(allButton, &QToolButton::clicked, this, &TMainForm::ShowAllProjectsPopup);
    // The tab index is used as the project index, so the tab order must match the project list;
    // the tabMoved handler below keeps them in step.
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
    // The seven frame buttons get only names and texts here; no signals are connected in this
    // file.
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
    // Frames are numbered from 1, so the bar starts at a single frame, matching the label's "1".
    frameScroll_->setRange(1, 1);
    controls->addWidget(frameScroll_, 1);
    frameLabel_ = new QLabel("1", controlPanel_);
    frameLabel_->setObjectName("LabelFrameNumber");
    controls->addWidget(frameLabel_);
    wheelCombo_ = new QComboBox(controlPanel_);
    wheelCombo_->setObjectName("ComboBoxMouseWheel");
    // The item order defines the stored mouseWheelOption, from 0 for zoom to 4 for
    // switchAnimBrushFrame, which is why ApplySettings clamps to 0..4.
    for (const char* key : {"zoom", "switchColor", "brushSize", "switchFrame", "switchAnimBrushFrame"})
        wheelCombo_->addItem(Q(Text(std::string("STRING_CONST.shell.wheel.") + key)));
    controls->addWidget(wheelCombo_);
    column->addWidget(controlPanel_);
    // The same path as Next and Previous Frame: pending drawing ends, the views and the palette follow,
    // and while something plays the bar goes back.
    connect(frameScroll_, &QScrollBar::valueChanged, this, [this](int value) {
        TProject* p = workspace_->Current();
        // Returns early with no project, or when the value already equals the current frame, so
        // updates that only mirror the frame do nothing.
        if (!p || value == p->CurrentFrame()) return;
        if (wiring_) {
            wiring_->GoToFrame(value);
            return;
        }
        // Without wiring the frame is set directly and every view is refreshed.
        p->SetCurrentFrame(value);
        RefreshAll();
    });

    // The desk takes all spare height (stretch 1); ApplyFirstRunLayout finds it by the name "Desk"
    // and measures it.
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
    // The two gauges are handed to TStatusProgress, which is parented to the window.
    progress_ = new TStatusProgress(gauge, gauge2, this);
}

void TMainForm::BuildToolWindows() {
    // slot is where the created dock's pointer is stored, so the loop fills toolbox_ and the other
    // members.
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
        // Each dock starts floating, at its default size and hidden; RestoreLayout or
        // ApplyFirstRunLayout later places and shows it.
        dock->resize(d.size);
        dock->hide();
        *d.slot = dock;
    }
    // Keeps a checkable menu item in step with its dock, including when the dock is closed by its
    // own title-bar button. Magnify has no menu item and is not followed.
    auto follow = [this](QDockWidget* dock, const char* item) {
        connect(dock, &QDockWidget::visibilityChanged, this, [this, dock, item] {
            if (QAction* a = Command(item)) a->setChecked(dock->isVisible());
        });
    };
    follow(toolbox_, cmd::ShowToolbox1);
    follow(animationWindow_, cmd::ShowAnimationframe1);
    follow(brushContainer_, cmd::ShowBrushContainer1);
    follow(paletteEditor_, cmd::ShowPalette1);
}

void TMainForm::ConnectCommands() {
    // An action is connected only when Command finds it, so a name missing from the table is
    // skipped without error.
    auto on = [this](const char* name, auto&& handler) {
        if (QAction* a = Command(name)) connect(a, &QAction::triggered, this, handler);
    };
    on(cmd::New1, [this] { NewProject(); });
    on(cmd::Preferences1, [this] { RunPreferencesDialog(); });
    on(cmd::miSaveModifiedProjects, [this] { workspace_->SaveAllModified(false); });
    on(cmd::miCloseProject, [this] { workspace_->CloseProject(workspace_->Current()); });
    on(cmd::miSaveProject, [this] {
        if (TProject* p = workspace_->Current()) {
            // A project without its own file asks for a name. An empty answer, from a cancel or a
            // refused overwrite, saves nothing.
            std::string path = HasProjectFile(*p) ? p->FileName() : AskProjectFileName(*p);
            if (!path.empty()) workspace_->SaveProjectTo(*p, path);
        }
    });
    on(cmd::miLoadProject, [this] {
        // Playback is stopped before the open dialog; stopPlayback is an optional callback and is
        // called only when it is set.
        if (workspace_->stopPlayback) workspace_->stopPlayback();
        const std::string path = AskOpenProjectFileName();
        if (!path.empty()) workspace_->OpenProjectFile(path);
    });
    on(cmd::miSaveProjectas, [this] {
        if (TProject* p = workspace_->Current()) {
            std::string path = AskProjectFileName(*p);
            if (!path.empty()) workspace_->SaveProjectTo(*p, path);
        }
    });
    on(cmd::Exit1, [this] { close(); });
    on(cmd::NextProject1, [this] { workspace_->NextProject(); });
    on(cmd::PreviousProject1, [this] { workspace_->PreviousProject(); });
    on(cmd::miOpenProjectList, [this] { ShowAllProjectsPopup(); });
    on(cmd::SelectNextColor1, [this] {
        colours_.StepForeground(1);
        RefreshSwatches();
    });
    on(cmd::SelectpreviousColor1, [this] {
        colours_.StepForeground(-1);
        RefreshSwatches();
    });
    on(cmd::shortcutSwapForegroungBackgroundColor, [this] {
        TProject* p = workspace_->Current();
        // Flip is told whether the alpha layer is being edited, and with no project it gets false.
        colours_.Flip(p && p->EditingAlphaLayer());
        RefreshSwatches();
    });
    on(cmd::SpaceHide, [this] { ToggleHideDisplay(); });
    on(cmd::SavePositionsSizes1, [this] { SaveLayout(false); });
    on(cmd::SavePositionsSizesforZoomMode1, [this] { SaveLayout(true); });
    on(cmd::RestorePositionSizes2, [this] { RestoreLayout(false); });
    on(cmd::RestorePrositionSizesZoom1, [this] { RestoreLayout(true); });
    on(cmd::ArrangeWindows, [this] { ApplyFirstRunLayout(); });
    on(cmd::About1, [this] { help_->ShowAbout(); });
    on(cmd::Contenst1, [this] { help_->ShowContents(); });
    on(cmd::Search1, [this] { help_->ShowSearch(); });
    on(cmd::miFullScreen, [this] { ToggleFullScreen(); });
    // triggered carries the item's new checked state, so the dock's visibility follows the item
    // directly.
    auto toggleDock = [this](const char* item, QDockWidget* dock) {
        if (QAction* a = Command(item))
            connect(a, &QAction::triggered, this, [dock](bool checked) { dock->setVisible(checked); });
    };
    toggleDock(cmd::ShowToolbox1, toolbox_);
    toggleDock(cmd::ShowAnimationframe1, animationWindow_);
    toggleDock(cmd::ShowBrushContainer1, brushContainer_);
    toggleDock(cmd::ShowPalette1, paletteEditor_);
    on(cmd::ShowInfopanel1, [this](bool checked) { infoPanel_->setVisible(checked); });
    on(cmd::ShowControlpanel1, [this](bool checked) { controlPanel_->setVisible(checked); });
    // Swaps width and height, so 64x320 becomes 320x64, which CaptureLayout then records as
    // horizontal.
    on(cmd::FlipTools, [this] {
        QSize s = toolbox_->size();
        toolbox_->resize(s.height(), s.width());
    });
}

} // namespace quillet
