/*
 * Moves the main window's settings and window layout between the settings record and the live
 * widgets. ApplySettings pushes stored values into the UI, and CollectSettings pulls them back.
 * WriteSettingsNow collects the values, saves the program formulas and writes the store, reporting
 * a failure through the message service. Layouts are kept as two sets, a normal one and a zoom
 * one. CaptureLayout and RestoreLayout walk the same table of tool windows through member pointers
 * into TWindowLayout, so both tables must list the same windows in the same way.
 */
#include "shell/app/mainwindow.h"

#include "base/texts.h"
#include "formats/file_accessor_manager.h"
#include "shell/app/help.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/canvas/canvas_view.h"
#include "shell/core/commands.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/filetypes.h"
#include "shell/settings_ui/language.h"
#include "shell/settings_ui/messages.h"
#include "shell/settings_ui/preferences.h"
#include "shell/ui_common/qt_text.h"
#include "shell/ui_common/status_progress.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QScreen>
#include <QDir>
#include <QTimer>
#include <QWidget>

namespace quillet {

// ---- Settings and layouts ----

void TMainForm::ApplySettings() {
    {
        // The blocker keeps the index change from emitting signals while the stored value is
        // restored. The clamp keeps a bad stored value inside the five wheel entries, so 7 becomes
        // 4 and -1 becomes 0.
        QSignalBlocker block(wheelCombo_);
        wheelCombo_->setCurrentIndex(std::clamp(settings_.app.mouseWheelOption, 0, 4));
    }
    // wiring_ may be null, and tool preferences are passed on only when it exists.
    if (wiring_) wiring_->ToolPreferencesChanged();
    RefreshSwatches();
}

void TMainForm::CollectSettings() {
    // The list is cleared first, so repeated calls rebuild it in the workspace's order instead of
    // appending duplicates.
    settings_.dirs.RecentFiles.clear();
    for (const auto& path : workspace_->Recent().Entries())
        settings_.dirs.RecentFiles.append(Q(path));
    settings_.app.mouseWheelOption = wheelCombo_->currentIndex();
    // The folder the program works in now is the one it starts in next time.
    settings_.dirs.WorkDir = QDir::currentPath();
}

// CollectSettings must run first so that the written record holds the current UI values and not
// those from the last load.
void TMainForm::WriteSettingsNow() {
    CollectSettings();
    {
        // The facade is scoped so that its lifetime ends before WriteSettings uses the same store.
        TSettingsStoreFacade formulas(*store_);
        SaveProgramFormulas(formulas);
    }
    // A failed write is only reported, with the store's file name in brackets; the settings stay
    // in memory.
    if (!WriteSettings(*store_, settings_))
        services().messages->Show(MessageKind::Error,
                                  Text("STRING_CONST.001F") + " [" + S(store_->FileName()) + "]",
                                  Text("STRING_CONST.000B"));
}

// Returns an empty string on success and an error text otherwise. When no accessor is found and
// the lookup gave no reason, a generic unknown-file-type text naming the file is returned.
std::string TMainForm::LoadDefaultPalette(const QString& path) {
    const std::string name = S(path);
    std::string error;
    TPaletteFileAccessor* accessor = formats_->FindPaletteAccessorForFile(name, error);
    if (!accessor) return error.empty() ? Text("STRING_CONST.shell.error.unknownFileType", {name}) : error;
    // The palette is read into a copy that starts as the current defaults, so a failed read leaves
    // defaultPalette_ unchanged.
    TPaletteEntries entries = defaultPalette_;
    if (!accessor->ReadPalette(name, entries, error)) return error;
    defaultPalette_ = entries;
    // Without a project the current palette is the one the next project gets.
    if (!workspace_ || !workspace_->Current()) palette_.SetEntries(defaultPalette_);
    return {};
}

void TMainForm::RunPreferencesDialog() {
    // Settings are collected first so the dialog edits the window's current values; when
    // RunPreferences returns false nothing is reapplied or refreshed.
    CollectSettings();
    TPreferencesController controller(*store_, settings_, *services().messages);
    // Lets the dialog load a default palette through this window; the empty-or-error string result
    // is passed straight back.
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
    // Each member is a pointer to an int field of TWindowLayout, so one table serves both writing
    // (l.*top = y) and reading (l.*top) a layout.
    int TWindowLayout::*top;
    int TWindowLayout::*left;
    int TWindowLayout::*width;
    int TWindowLayout::*height;
    int TWindowLayout::*visible;
};

} // namespace

void TMainForm::StartUp() {
    // Files named on the command line were made absolute before this.
    if (!settings_.dirs.WorkDir.isEmpty()) QDir::setCurrent(settings_.dirs.WorkDir);
    // The tips belong to the program's start, not to every window made (tests make many).
    tipsScheduled_ = !settings_.app.showStartupTips;
    // Not a first run: the window is shown and the stored normal layout is applied to it.
    if (!settings_.FirstRun()) {
        show();
        RestoreLayout(false);
        return;
    }
    // First run: the window covers the screen's available area and is maximised.
    if (screen()) setGeometry(screen()->availableGeometry());
    showMaximized();
    // The panels know their heights only once the window is laid out.
    QTimer::singleShot(0, this, [this] {
        ApplyFirstRunLayout();
        // Both layout sets start as the first-run layout and are written at once.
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
    // State code 2 means maximised, 1 minimised and 0 normal; RestoreLayout acts only on 2.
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
        // Writes through the member pointers; width and height are skipped when null, which holds
        // for the toolbox, and visibility is skipped for magnify.
        l.*d.top = place.y();
        l.*d.left = place.x();
        if (d.width) l.*d.width = place.width();
        if (d.height) l.*d.height = place.height();
        if (d.visible) l.*d.visible = d.dock->isVisible() ? 1 : 0;
    }
    // The magnify window's state is always stored as 0.
    l.MagnifyWState = 0;
    // Orientation is inferred from shape: a 64x320 toolbox stores 0, and after FlipTools makes it
    // 320x64 it stores 1.
    l.ToolsHorizontal = toolbox_->width() > toolbox_->height() ? 1 : 0;
    l.InfoVisible = infoPanel_->isVisible() ? 1 : 0;
    l.ControlVisible = controlPanel_->isVisible() ? 1 : 0;
}

void TMainForm::SaveLayout(bool alternative, bool byUser) {
    CaptureLayout(alternative ? settings_.zoomLayout : settings_.layout);
    // Only a save the user asked for marks the positions as stored by hand.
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
    // Without a screen, a 1024x768 desktop is assumed for pulling windows on screen.
    QRect desktop = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The main window is placed first, because its centre is the anchor PullOnScreen uses for
    // every tool window.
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
        // A window without a stored width or height keeps its current size, which is the toolbox's
        // case.
        WindowRect r{l.*d.left, l.*d.top, d.width ? l.*d.width : d.dock->width(),
                     d.height ? l.*d.height : d.dock->height()};
        r = PullOnScreen(r, desktop.width(), desktop.height(), centre.x(), centre.y());
        d.dock->setFloating(true);
        // Sizes are at least 32 pixels, so a stored width of 0 gives a 32-wide window rather than
        // an invisible one.
        const QRect place(r.left, r.top, std::max(32, r.width), std::max(32, r.height));
        // Magnify goes through PlaceMagnify, which remembers the place even while the window is
        // hidden.
        if (d.dock == magnifyWindow_)
            PlaceMagnify(place);
        else
            d.dock->setGeometry(place);
        // Magnify has no visible field, so its visibility is left as it is.
        if (d.visible) d.dock->setVisible(l.*d.visible != 0);
    }
    infoPanel_->setVisible(l.InfoVisible != 0);
    controlPanel_->setVisible(l.ControlVisible != 0);
}

// The rectangle is always remembered but is applied only while the window is visible;
// CaptureLayout reads magnifyPlace_ back for a hidden magnify window.
void TMainForm::PlaceMagnify(const QRect& place) {
    magnifyPlace_ = place;
    if (magnifyWindow_->isVisible()) magnifyWindow_->setGeometry(place);
}

void TMainForm::ApplyFirstRunLayout() {
    // The layout fills the free part of the client area below the info panel, the tab row and the
    // control panel, so no tool window covers the tabs or the panels' buttons.
    QWidget* desk = findChild<QWidget*>("Desk");
    // ComputeDefaultLayout gives rectangles relative to the desk; adding the desk's global origin
    // turns them into the screen coordinates that floating docks use.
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
    // frame is the width that the toolbox's frame adds to its client. Example: toolbox at 0, frame
    // width 70 and client 64 give left 72 and frame 6; an animation window at 600 gives right 598,
    // so the width is 598-72-6=520.
    const int frame = toolbox_->frameGeometry().width() - toolbox_->width();
    PlaceMagnify(QRect(origin.x() + magnifyLeft, origin.y() + 2,
                       std::max(32, magnifyRight - magnifyLeft - frame), std::max(32, d.magnify.height - 2)));
}

} // namespace quillet
