/*
 * Connects the toolbox widget to the drawing framework and the editor window. The constructor puts
 * a new TToolbox into the "Toolbox" dock. It routes the toolbox's choices, zoom requests, right
 * clicks and anti-aliasing toggle to the framework, the magnify view, the editor wiring's settings
 * editors and the paint-mode settings, then binds the command buttons and the Tools menu. A choice
 * never checks a button directly: it goes to SetToolState, and the checked button, pointer shapes
 * and canvas hint follow only when ToolChanged is called with a state.
 */
#include "shell/editor_ui/toolbox_wiring.h"

#include "drawing/framework.h"
#include "drawing/paint_mode.h"
#include "drawing/tool_state.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/canvas/canvas_view.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"

#include "shell/core/workspace.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_ui/toolbox.h"
#include "shell/settings_ui/settings.h"
#include <QMainWindow>

#include <QAction>
#include <QDockWidget>

namespace quillet {

namespace {

// The Tools commands of the command table and the tool each selects.
struct ToolCommand {
    const char* item;
    int state;
};

// Each entry links one menu action to SetToolState; ConnectCommands skips any name the host has no
// action for.
const ToolCommand kToolCommands[] = {
    {cmd::Paintfull1, kToolFreehand},
    {cmd::PaintSingle1, kToolDots},
    {cmd::Line1, kToolLine},
    {cmd::FloodFill1, kToolFill},
    {cmd::Rectangle1, kToolBox},
    {cmd::FilledRectangle1, kToolFilledBox},
    {cmd::Circle1, kToolCircle},
    {cmd::FilledCircle1, kToolFilledCircle},
    {cmd::mptlFilledRotatedEllipse, kToolFilledRotatedEllipse},
    {cmd::mptlRotatedEllipse, kToolRotatedEllipse},
    {cmd::GetRectangle1, kToolGetBrush},
    {cmd::GetFree1, kToolGetFreehand},
    {cmd::Zoom1, kToolZoom},
    {cmd::Pipette1, kToolPipette},
    {cmd::SetSymmetryCenter1, kToolSymmetryCentre},
    {cmd::miMagicWand, kToolMagicWand},
    {cmd::miMoveCanvas, kToolMoveCanvas},
    {cmd::miCrop, kToolCrop},
};

} // namespace

TToolboxWiring::TToolboxWiring(IEditorHost& form, TDrawingFramework& tools, TdrawingAreaFrame* magnify,
                               TdrawingAreaFrame* animation)
    : form_(form), tools_(tools), magnify_(magnify), animation_(animation) {
    // QDockWidget::setWidget does not delete the widget it replaces, so the dock's old content is
    // deleted after the swap.
    toolbox_ = new TToolbox;
    if (QDockWidget* dock = form_.ToolWindow("Toolbox")) {
        QWidget* old = dock->widget();
        dock->setWidget(toolbox_);
        delete old;
    }
    // A choice only asks the framework; the button shows it once ToolChanged comes back with the
    // state the framework settled on.
    toolbox_->onToolChosen = [this](int state) { tools_.SetToolState(state); };
    connect(toolbox_, &TToolbox::ZoomLevelRequested, this, [this](int level) {
        // The zoom request is dropped unless the magnify view exists and shows a project.
        if (magnify_ && magnify_->Project()) magnify_->SetZoom(level, std::nullopt);
    });
    connect(toolbox_, &TToolbox::RightClicked, this, [this](int state) {
        // The rectangular grab's right click brings the brush before the last grab back; on the drawing
        // tools it opens the settings window of what the tool draws.
        if (state == kToolGetBrush) {
            // The return keeps the grab tool out of the settings switch below.
            if (QAction* restore = form_.Command(cmd::Restore1)) restore->trigger();
            return;
        }
        TEditorWiring* wiring = form_.Wiring();
        // When the host has no editor wiring, right clicks other than the grab's do nothing.
        if (!wiring) return;
        // Tools not listed, zoom among them (its right click arrives as ZoomLevelRequested
        // instead), fall to default and do nothing.
        switch (state) {
        case kToolLine:
        case kToolPolygon:
        case kToolCurve:
            wiring->EditLineSettings();
            break;
        case kToolFilledBox:
        case kToolFilledCircle:
        case kToolFilledRotatedEllipse:
        case kToolFilledPolygon:
            wiring->EditShapeFillStyle();
            break;
        case kToolFill:
            wiring->EditFloodFillSettings();
            break;
        case kToolSpray:
            wiring->EditSpraySettings();
            break;
        default:
            break;
        }
    });
    connect(toolbox_, &TToolbox::AntialiasToggled, this, [this](bool on) {
        // The shared paint-mode setting is written first, then the menu item's check mark is
        // mirrored; a non-checkable item is left alone.
        PaintModeSettings().antialias = on;
        if (QAction* item = form_.Command(cmd::AntiAlias1); item && item->isCheckable()) item->setChecked(on);
    });
    // The switch starts from the stored paint-mode setting.
    toolbox_->SetAntialias(PaintModeSettings().antialias);
    toolbox_->BindCommand("btnText", form_.Command(cmd::Text1));
    toolbox_->BindCommand("btnMask", form_.Command(cmd::Mask1));
    // Layers is the only command button given a right-click action; per BindCommand, a button
    // whose click action is null stays disabled.
    toolbox_->BindCommand("btnLayers", form_.Command(cmd::LighttableOn1),
                          form_.Command(cmd::AdjustLighttable1));
    toolbox_->BindCommand("btnFixBackground", form_.Command(cmd::Fix1));
    // The anti-aliasing and flip menu handlers call into toolbox_, so they are connected only
    // after it exists.
    ConnectCommands();
    ApplyPreferences();
    // No ToolChanged has arrived yet, so the button, pointers and hint are synced with whatever
    // tool the framework holds now.
    ToolChanged(tools_.ToolState());
}

void TToolboxWiring::ConnectCommands() {
    for (const ToolCommand& c : kToolCommands)
        if (QAction* action = form_.Command(c.item))
            connect(action, &QAction::triggered, this,
                    [this, state = c.state] { tools_.SetToolState(state); });
    // The menu item inverts the stored setting and hands it to the toolbox switch, so both menu
    // and toolbox go through SetAntialias.
    if (QAction* item = form_.Command(cmd::AntiAlias1))
        connect(item, &QAction::triggered, this,
                [this] { toolbox_->SetAntialias(!PaintModeSettings().antialias); });
    // Flip Toolbox changes the orientation without touching the preference, which ApplyPreferences
    // only reapplies when the preference itself changes.
    if (QAction* item = form_.Command(cmd::FlipTools))
        connect(item, &QAction::triggered, this,
                [this] { toolbox_->SetHorizontal(!toolbox_->Horizontal()); });
}

void TToolboxWiring::ToolChanged(int state) {
    toolbox_->ShowTool(state);
    const QCursor cursor = ToolCursor(state);
    // All three views get the cursor; the full-screen one is null unless SetFullScreenView set it.
    for (TdrawingAreaFrame* view : {magnify_, animation_, fullScreen_})
        if (view) view->SetToolCursor(cursor);
    RefreshCanvasHint();
}

void TToolboxWiring::SetFullScreenView(TdrawingAreaFrame* view) {
    fullScreen_ = view;
    // A view opened mid-session gets the current tool's cursor at once instead of waiting for the
    // next tool change.
    if (view) view->SetToolCursor(ToolCursor(tools_.ToolState()));
}

void TToolboxWiring::RefreshCanvasHint() {
    const TPaintModeSettings& modes = PaintModeSettings();
    const QString hint =
        QString::fromStdString(CanvasHint(tools_.Settings().mode, -1, modes.dither, tools_.ToolState()));
    // Only the magnify and animation views carry the hint, as the status tip of their paint box;
    // the full-screen view gets none.
    for (TdrawingAreaFrame* view : {magnify_, animation_})
        if (view) view->PaintBox()->setStatusTip(hint);
}

void TToolboxWiring::ApplyPreferences() {
    const TSettings& settings = form_.Settings();
    TToolSettings& tools = tools_.Settings();
    tools.centredCircles = settings.prefs.CenteredCircles;
    tools.dotsAfterGrab = settings.prefs.SingleDot;
    tools.rewindAfterDrawing = settings.presets.rewindAnimbrush;
    // The frame-modifier key is read from the host's store on every call, so a remap made in the
    // preferences reaches the framework here.
    ApplyFrameModifier(tools, ReadFrameModifier(form_.Store()));
    // The orientation preference changes the toolbox only when it changes itself ("Flip Toolbox" holds).
    if (int(settings.prefs.HorizTools) != horizontalPreference_) {
        horizontalPreference_ = int(settings.prefs.HorizTools);
        toolbox_->SetHorizontal(settings.prefs.HorizTools);
    }
}

} // namespace quillet
