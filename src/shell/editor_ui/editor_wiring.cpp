/*
 * Builds the editor behind the main window. The constructor makes the brush and drawing framework,
 * puts the magnify and animation windows into their docks, starts the playback driver, listens to
 * the workspace's current-project and closing notifications, and then builds the binders. Pointer
 * and key input from both views arrives through the ICanvasInput members, is turned into the
 * tools' button and modifier codes, and goes to the framework. The framework calls back through
 * the IToolHost members to repaint, zoom, scroll and report colours. Menu commands run through
 * ConnectProjectCommand, and while playback runs Busy makes both commands and input wait.
 */
#include "shell/editor_ui/editor_wiring.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/brush_container.h"
#include "drawing/tool_state.h"
#include "history/project_subject.h"
#include "history/undo.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/canvas/playback_panel.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/workspace.h"

#include "shell/editor_ui/brush_binder.h"
#include "shell/editor_ui/colour_binder.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/mask_binder.h"
#include "shell/editor_ui/playback_binder.h"
#include "shell/editor_ui/shapes_binder.h"
#include "shell/editor_ui/toolbox_wiring.h"
#include "shell/editor_ui/view_binder.h"
#include "shell/settings_ui/settings.h"
#include "shell/ui_common/qt_text.h"
#include <QMainWindow>

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDockWidget>
#include <QKeySequence>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>

#include <functional>

namespace quillet {

namespace {

// Turns a view's pointer button into the tools' code; None and any value not listed here fall
// through to kToolButtonNone.
int ToolButton(TPointerButton button) {
    switch (button) {
    case TPointerButton::Primary:
        return kToolButtonPrimary;
    case TPointerButton::Secondary:
        return kToolButtonSecondary;
    case TPointerButton::Middle:
        return kToolButtonMiddle;
    case TPointerButton::None:
        break;
    }
    return kToolButtonNone;
}

// The views' modifier bits and the tools' are the same three bits; spelled out so a change on either
// side shows up here.
uint8_t ToolModifiers(uint8_t modifiers) {
    // Shift+Ctrl from a view, for example, gives kToolShift|kToolCtrl; any other view bit is
    // dropped.
    uint8_t shift = 0;
    if (modifiers & kModShift) shift |= kToolShift;
    if (modifiers & kModCtrl) shift |= kToolCtrl;
    if (modifiers & kModAlt) shift |= kToolAlt;
    return shift;
}

} // namespace

// Order matters: the brush gets the palette and colours before the 1x1 rectangle brush is made,
// and the framework is built around the brush only after that.
TEditorWiring::TEditorWiring(IEditorHost& form)
    : QObject(&form.Window()), form_(form), brush_(std::make_unique<TZBrush>()),
      brushes_(std::make_unique<TBrushContainer>()) {
    brush_->SetPalette(&form_.Palette());
    SyncColours();
    // The editor starts with a single-pixel brush, so the tools have a brush from the very first
    // stroke.
    brush_->MakeRectangleBrush(1, 1);
    tools_ = std::make_unique<TDrawingFramework>(*brush_, &form_.Palette());
    tools_->SetHost(this);

    // Each new window replaces its dock's widget, and the old widget is deleted; when the dock is
    // missing, the window is not placed.
    magnify_ = new TmagnifyWindow;
    magnify_->View()->SetInput(this);
    if (QDockWidget* dock = form_.ToolWindow("magnifyWindow")) {
        QWidget* old = dock->widget();
        dock->setWidget(magnify_);
        delete old;
    }
    animation_ = new TAnimationWindow;
    if (QDockWidget* dock = form_.ToolWindow("AnimationWindow")) {
        QWidget* old = dock->widget();
        dock->setWidget(animation_);
        delete old;
    }
    animation_->View()->LinkTo(magnify_->View());
    // The animation view takes drawing input as well; the tools zoom and scroll the view used last.
    animation_->View()->SetInput(this);
    // The magnify view stays the one the tools zoom and scroll until a view emits Activated.
    activeView_ = magnify_->View();
    for (TdrawingAreaFrame* view : {magnify_->View(), animation_->View()})
        connect(view, &TdrawingAreaFrame::Activated, this, [this](TdrawingAreaFrame* v) { activeView_ = v; });

    // The driver is parented to this object. The views' static playback and cycler hooks point
    // into it, and the destructor sets them back to null.
    driver_ = new TPlaybackDriver(this);
    animation_->SetDriver(driver_);
    TdrawingAreaFrame::SetPlayback(&driver_->Playback());
    TdrawingAreaFrame::SetColourCycler(&driver_->Cycler());

    // Listens to the workspace after the window (which refreshes its own controls first); the
    // destructor stops listening and takes the playback hooks back.
    TWorkspace& ws = form_.Workspace();
    workspaceLinks_.push_back(ws.onCurrentChanged.Connect([this] { CurrentProjectChanged(); }));
    // A closing project is dropped by the driver, by the framework (when it is the tools' project)
    // and by both windows (when it is the one shown).
    workspaceLinks_.push_back(ws.projectClosing.Connect([this](TProject& project) {
        driver_->ProjectClosing(project);
        if (tools_->Project() == &project) tools_->SetProject(nullptr);
        if (shown_ == &project) {
            shown_ = nullptr;
            magnify_->ShowProject(nullptr);
            animation_->ShowProject(nullptr);
        }
    }));
    // The workspace asks for playback state and stops playback through these callbacks; the
    // destructor clears them.
    ws.playbackState = [this](const TProject& project) { return int(driver_->Playback().State(&project)); };
    ws.stopPlayback = [this] { StopPlayback(); };

    // The binders come after the shared state they reach. The first CurrentProjectChanged runs
    // only after all of them exist, because it calls shapes_ without a null check.
    ConnectMenus();
    AddOpacityControl();
    playback_ = std::make_unique<TPlaybackBinder>(*this, form_);
    colours_ = std::make_unique<TColourMenuBinder>(*this, form_);
    brushHost_ = std::make_unique<TBrushHostBinder>(*this, form_);
    toolbox_ = std::make_unique<TToolboxWiring>(form_, *tools_, magnify_->View(), animation_->View());
    shapes_ = std::make_unique<TShapeSettingsBinder>(*this, form_);
    views_ = std::make_unique<TViewMenuBinder>(*this, form_);
    mask_ = std::make_unique<TMaskMenuBinder>(*this, form_);
    // The menus wait while something plays and come back when it ends.
    connect(animation_, &TAnimationWindow::PlaybackEnded, this, [this] { form_.RefreshAll(); });
    CurrentProjectChanged();
}

// Undoes the constructor's hooks: the workspace links and callbacks go first, so no notification
// arrives during teardown. Then playback stops, the static view hooks are cleared, and the views
// and framework let go of this object and the project.
TEditorWiring::~TEditorWiring() {
    workspaceLinks_.clear();
    TWorkspace& ws = form_.Workspace();
    ws.playbackState = nullptr;
    ws.stopPlayback = nullptr;
    disconnect(animation_, nullptr, this, nullptr);
    if (driver_) driver_->Stop();
    TdrawingAreaFrame::SetPlayback(nullptr);
    TdrawingAreaFrame::SetColourCycler(nullptr);
    magnify_->View()->SetInput(nullptr);
    animation_->View()->SetInput(nullptr);
    tools_->SetProject(nullptr);
}

TProject* TEditorWiring::Current() const {
    return form_.Workspace().Current();
}

// A project without a history gets one attached on first use. ConnectProjectCommand and the colour
// commands still check the result for null.
TUndo* TEditorWiring::UndoOf(TProject& project) {
    if (!project.Undo()) AttachUndo(project);
    return project.Undo();
}

void TEditorWiring::IdleWorkPending() {
    form_.ScheduleIdle();
}

void TEditorWiring::SetFullScreenView(TdrawingAreaFrame* view) {
    fullScreen_ = view;
    if (toolbox_) toolbox_->SetFullScreenView(view);
}

// For another project, the magnify window stores the old one's view state before switching. For
// the same project only the frame may have changed, so the framework re-reads it and both views
// redraw. The shape aids, brush host, view menus and playback panel follow in every case.
void TEditorWiring::CurrentProjectChanged() {
    TProject* project = Current();
    if (project) UndoOf(*project);
    if (project != shown_) {
        if (shown_) magnify_->StoreViewState();
        shown_ = project;
        tools_->SetProject(project);
        magnify_->ShowProject(project);
        animation_->ShowProject(project);
    } else {
        tools_->FrameChangedOutside();
        magnify_->View()->RenderAll();
        animation_->View()->RenderAll();
    }
    shapes_->LoadProjectAids();
    if (brushHost_) brushHost_->ProjectChanged();
    if (views_) views_->Refresh();
    RefreshPlaybackPanel();
}

// Runs before each pointer press, so a stroke starts with the colours and opacity selected at that
// moment.
void TEditorWiring::SyncColours() {
    // On the alpha layer the brush paints the alpha pair; on the colour layer of a project whose alpha
    // is active every stroke updates the alpha frame as well.
    TProject* project = Current();
    const bool editingAlpha = project && project->EditingAlphaLayer();
    if (tools_) tools_->Settings().alphaLinked = project && project->AlphaEnabled() && project->AlphaActive();
    const ColourPair& pair = form_.Colours().InUse(editingAlpha);
    TDrawingColours colours = brush_->DrawingColours();
    colours.foreground = pair.foreground;
    colours.background = pair.background;
    colours.opacity = Opacity();
    brush_->SetDrawingColours(colours);
    // A single-colour brush is recoloured only when its paint index differs from the foreground's
    // low byte. A foreground of 0x105 against paint colour 5, for example, counts as unchanged.
    if (brush_->Kind() != kBrushMultiColour && brush_->PaintColor() != uint8_t(pair.foreground))
        brush_->SetColors(pair.foreground, pair.background, false);
}

void TEditorWiring::AddOpacityControl() {
    // With no panel, or a panel without a box layout, nothing is added, and Opacity then returns
    // 255.
    QWidget* panel = form_.Window().findChild<QWidget*>(QStringLiteral("Panel1"));
    auto* row = panel ? qobject_cast<QBoxLayout*>(panel->layout()) : nullptr;
    if (!row) return;
    opacityOn_ = new QCheckBox(QText("STRING_CONST.shell.label.opacity"), panel);
    opacityOn_->setObjectName(QStringLiteral("CheckBoxOpacity"));
    opacity_ = new QSpinBox(panel);
    opacity_->setObjectName(QStringLiteral("SpinOpacity"));
    opacity_->setRange(0, 255);
    opacity_->setValue(255);
    opacity_->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(opacityOn_), static_cast<QWidget*>(opacity_)}) {
        w->setToolTip(QText("STRING_CONST.shell.label.opacityHint"));
        w->setFocusPolicy(Qt::ClickFocus);
    }
    // Before the panel's closing stretch, after the indicator letters.
    const int at = row->count() > 0 ? row->count() - 1 : 0;
    row->insertWidget(at, opacityOn_);
    row->insertWidget(at + 1, opacity_);
    connect(opacityOn_, &QCheckBox::toggled, opacity_, &QSpinBox::setEnabled);
}

int TEditorWiring::Opacity() const {
    // When the box is absent or unchecked, the result is full opacity 255; otherwise it is the
    // spin value, limited to 0..255.
    return opacityOn_ && opacityOn_->isChecked() ? opacity_->value() : 255;
}

// The framework re-reads the frame first, so the refreshed controls and the repainted views show
// the state after the change.
void TEditorWiring::ModelChanged() {
    tools_->FrameChangedOutside();
    form_.RefreshAll();
    RenderViews();
    RefreshPlaybackPanel();
}

void TEditorWiring::RenderViews() {
    magnify_->View()->RenderAll();
    animation_->View()->RenderAll();
    if (fullScreen_) fullScreen_->RenderAll();
}

// When the window has no item of that name, the handler is dropped without notice; otherwise it
// lives in the connection as long as the action does.
void TEditorWiring::OnCommand(const char* name, std::function<void()> handler) {
    if (QAction* action = form_.Command(name))
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
}

// Each trigger reads the current project again. Nothing runs with no project, while playing, or
// when no history can be attached. After the command, ModelChanged runs even when the command
// refused.
void TEditorWiring::ConnectProjectCommand(const char* name, std::function<void(TProject&, TUndo&)> command) {
    OnCommand(name, [this, command = std::move(command)] {
        TProject* project = Current();
        if (!project || Busy()) return;
        tools_->EndPending();
        TUndo* undo = UndoOf(*project);
        if (!undo) return;
        command(*project, *undo);
        ModelChanged();
    });
}

// ---- forwarding to the binders

TBrushMenuBinder* TEditorWiring::BrushMenus() const { return brushHost_ ? brushHost_->Menus() : nullptr; }
void TEditorWiring::RemapBrushToPalette() { brushHost_->RemapBrushToPalette(); }
bool TEditorWiring::StepBrushSize(bool increase, int percent) { return brushHost_->StepBrushSize(increase, percent); }
void TEditorWiring::BrushChanged() { brushHost_->BrushChanged(); }
void TEditorWiring::BrushGrabbed() { brushHost_->BrushGrabbed(); }
void TEditorWiring::SetColourDialogs(IColourDialogs* dialogs) { colours_->SetDialogs(dialogs); }
bool TEditorWiring::AskQuantizeSettings() { return colours_->AskQuantizeSettings(); }
void TEditorWiring::ImportColoursFromBrush() { colours_->ImportColoursFromBrush(); }
void TEditorWiring::SetShapeDialogs(IShapeDialogs* dialogs) { shapes_->SetDialogs(dialogs); }
void TEditorWiring::EditLineSettings() { shapes_->EditLineSettings(); }
void TEditorWiring::EditShapeFillStyle() { shapes_->EditShapeFillStyle(); }
void TEditorWiring::EditFloodFillSettings() { shapes_->EditFloodFillSettings(); }
void TEditorWiring::EditSpraySettings() { shapes_->EditSpraySettings(); }
void TEditorWiring::EditLockGridSettings() { shapes_->EditLockGridSettings(); }
void TEditorWiring::EditPatternSettings() { shapes_->EditPatternSettings(); }
void TEditorWiring::EnablePatternDrawing(bool on) { shapes_->EnablePatternDrawing(on); }
void TEditorWiring::PlaceSymmetryCentre() { shapes_->PlaceSymmetryCentre(); }
TPlaybackPanel* TEditorWiring::PlaybackPanel() const { return playback_ ? playback_->Panel() : nullptr; }
void TEditorWiring::RefreshPlaybackPanel() {
    if (playback_) playback_->Refresh();
}

// ---- input from the magnify view

bool TEditorWiring::Busy() const {
    // Busy reflects only the playback state; InputLocked reports the same value.
    return driver_->Playback().Playing();
}

bool TEditorWiring::InputLocked() const {
    return Busy();
}

int TEditorWiring::ToolState() const {
    return tools_->ToolState();
}

void TEditorWiring::PointerDown(const TPointerEvent& event) {
    SyncColours();
    // SyncColours runs before the press, so swatch or opacity changes made since the last stroke
    // reach the brush.
    tools_->PointerDown(ToolButton(event.button), ToolModifiers(event.modifiers), event.x, event.y);
    ShowFormulaError();
}

void TEditorWiring::ShowFormulaError() {
    // Formula errors never stop a stroke; the first one of the work just done goes to the status line.
    const std::string error = ProgramFormulas().TakeLastError();
    if (!error.empty()) ShowStatus(error);
}

void TEditorWiring::PointerMove(const TPointerEvent& event) {
    tools_->PointerMove(ToolModifiers(event.modifiers), event.x, event.y);
}

void TEditorWiring::PointerUp(const TPointerEvent& event) {
    // The stroke state is compared before and after, so only the release that ends a stroke
    // refreshes the window, not every click.
    const bool wasStroking = tools_->Stroking();
    tools_->PointerUp(ToolButton(event.button), ToolModifiers(event.modifiers), event.x, event.y);
    ShowFormulaError();
    // A finished stroke marks the project modified: tab and title follow.
    if (wasStroking && !tools_->Stroking()) form_.RefreshAll();
}

void TEditorWiring::DoubleClick(const TPointerEvent& event) {
    tools_->DoubleClick(ToolModifiers(event.modifiers), event.x, event.y);
}

void TEditorWiring::PointerLeft() {
    tools_->PointerLeft();
}

void TEditorWiring::KeyDown(int key, uint8_t modifiers) {
    tools_->KeyDown(key, ToolModifiers(modifiers));
}

void TEditorWiring::KeyUp(int key, uint8_t modifiers) {
    tools_->KeyUp(key, ToolModifiers(modifiers));
}

void TEditorWiring::ErasePreview() {
    tools_->EraseBrushPreview();
}

// ---- what the tools ask of the windows

void TEditorWiring::Invalidate(const TRectangle& rect) {
    magnify_->View()->RenderArea(rect);
    animation_->View()->RenderArea(rect);
    if (fullScreen_) fullScreen_->RenderArea(rect);
}

void TEditorWiring::ShowStatus(const std::string& text) {
    form_.Window().statusBar()->showMessage(QString::fromStdString(text));
}

void TEditorWiring::ColourPicked(int colour, bool background, bool inPalette) {
    if (inPalette) return; // the floating palette only selects; it has no view here yet
    ColourPair& pair = form_.Colours().InUse(false);
    (background ? pair.background : pair.foreground) = colour;
    form_.RefreshAll();
}

void TEditorWiring::PaintColourChanged(int colour) {
    // The next stroke starts where Color Cycle left off; the swatches follow at the stroke's end.
    TProject* project = Current();
    // Sets the foreground of the pair for the layer being edited, without a refresh.
    form_.Colours().InUse(project && project->EditingAlphaLayer()).foreground = colour;
}

void TEditorWiring::ToggleColourCycling() {
    // Passes the opposite of the cycler's running state, so a running cycle stops and a stopped
    // one starts; with no panel, nothing happens.
    if (TPlaybackPanel* panel = PlaybackPanel()) panel->ToggleCycling(!driver_->Cycler().Running());
}

void TEditorWiring::FrameChanged(int) {
    ModelChanged();
}

void TEditorWiring::ZoomStep(int32_t x, int32_t y, int direction) {
    // One slider step in or out about the click.
    TdrawingAreaFrame* view = activeView_;
    // Only the sign of direction counts: with the slider at 4, a direction of 3 goes to 5, and 0
    // or -2 go to 3.
    view->SetZoomPosition(view->ZoomBar()->value() + (direction > 0 ? 1 : -1), TPoint{x, y});
}

void TEditorWiring::ZoomTo(const TRectangle& rect) {
    activeView_->ZoomToRect(rect);
}

void TEditorWiring::ScrollBy(int32_t dx, int32_t dy) {
    const TViewGeometry& g = activeView_->Geometry();
    // Scrolling is relative to the active view's current offset.
    activeView_->ScrollTo(g.scrollX + dx, g.scrollY + dy);
}

void TEditorWiring::ToolChanged(int state) {
    if (toolbox_) toolbox_->ToolChanged(state);
}

void TEditorWiring::ToolPreferencesChanged() {
    if (toolbox_) toolbox_->ApplyPreferences();
    // Besides the toolbox, the animation window takes the CenterAni preference for centring during
    // playback.
    animation_->SetCentreDuringPlayback(form_.Settings().prefs.CenterAni);
}

// ---- menu commands

void TEditorWiring::UndoStep(bool redo) {
    TProject* project = Current();
    if (!project || Busy()) return;
    tools_->EndPending();
    TUndo* undo = UndoOf(*project);
    const TUndoResult result = redo ? undo->Redo() : undo->Undo();
    // The history reports the frame it touched. The project moves there only when that is a valid
    // 1-based frame other than the current one, so a frame of 0, or one above FrameCount, leaves
    // it where it is.
    if (result.frame >= 1 && result.frame <= project->FrameCount() && result.frame != project->CurrentFrame())
        project->SetCurrentFrame(result.frame);
    ModelChanged();
}

void TEditorWiring::UndoAll(bool redo) {
    TProject* project = Current();
    if (!project || Busy()) return;
    tools_->EndPending();
    TUndo* undo = UndoOf(*project);
    int frame = 0;
    for (;;) {
        const int before = undo->Position();
        // Position counts from 0, so redo stops at Count()-1 and undo stops at 0. A failed step,
        // or one that leaves Position unchanged, also ends the loop, and frame keeps the last
        // frame reported.
        if (redo ? before >= undo->Count() - 1 : before <= 0) break;
        const TUndoResult result = redo ? undo->Redo() : undo->Undo();
        if (result.frame >= 1) frame = result.frame;
        if (!result.ok || undo->Position() == before) break;
    }
    if (frame >= 1 && frame <= project->FrameCount() && frame != project->CurrentFrame())
        project->SetCurrentFrame(frame);
    ModelChanged();
}

bool TEditorWiring::Play(TPlayMode mode) {
    TProject* project = Current();
    if (!project) return false;
    tools_->EndPending();
    // Plays from the project's firstFrame to its lastFrame; the window refreshes only when
    // playback actually started.
    const bool started = driver_->Start(*project, mode, project->firstFrame, project->lastFrame, animation_);
    if (started) form_.RefreshAll();
    return started;
}

void TEditorWiring::StopPlayback() {
    // Busy is read before Stop, so the refresh happens only when something was playing.
    const bool playing = Busy();
    driver_->Stop();
    if (playing) form_.RefreshAll();
}

void TEditorWiring::GoToFrame(int frame) {
    TProject* project = Current();
    if (!project) return;
    // A frame request during playback is ignored; only the controls are refreshed.
    if (Busy()) {
        form_.RefreshAll(); // the frame scroll bar goes back to the frame shown
        return;
    }
    tools_->EndPending();
    project->SetCurrentFrame(frame);
    ModelChanged();
}

void TEditorWiring::ConnectMenus() {
    OnCommand(cmd::Undo1, [this] { UndoStep(false); });
    OnCommand(cmd::Redo1, [this] { UndoStep(true); });
    OnCommand(cmd::UndoAll, [this] { UndoAll(false); });
    OnCommand(cmd::RedoAll, [this] { UndoAll(true); });
    // The quick-selection key is the item's shortcut (remappable): its press arrives here through the
    // action, its release through the view, as the tools expect of a held key.
    if (QAction* quick = form_.Command(cmd::miQuickSelection)) {
        // Auto-repeat is off, so holding the key gives a single KeyDown.
        quick->setAutoRepeat(false);
        OnCommand(cmd::miQuickSelection, [this, quick] {
            if (!Current() || Busy()) return;
            const QKeySequence keys = quick->shortcut();
            // The first key of the shortcut becomes the quick-selection key; an empty shortcut
            // stores 0 and sends no key.
            const int key = keys.isEmpty() ? 0 : int(keys[0].key());
            tools_->Settings().quickSelectionKey = key;
            if (key != 0) tools_->KeyDown(key, 0);
        });
    }
}

} // namespace quillet
