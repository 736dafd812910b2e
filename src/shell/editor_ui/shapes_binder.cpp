// Lock grid, symmetry, pattern drawing and the shape settings windows; see shapes_binder.h.
#include "shell/editor_ui/shapes_binder.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/framework.h"
#include "drawing/lockgrid_settings.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "drawing/tool_state.h"
#include "model/project.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"
#include "shell/shapes_ui/shape_dialogs.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalBlocker>

#include <algorithm>

namespace quillet {

namespace {

// Reports an error through the shared message service whenever a symmetry or pattern processor
// could not be made or switched below.
void ShowOutOfMemory() {
    services().messages->Show(MessageKind::Error, Text("STRING_CONST.0016"));
}

} // namespace

// Windows given through SetDialogs come first. Otherwise the modal set is made on first use and
// kept in modal_, so later calls reuse it, and SetDialogs(nullptr) falls back to it.
IShapeDialogs& TShapeSettingsBinder::Dialogs() {
    if (dialogs_) return *dialogs_;
    if (!modal_) modal_ = MakeModalShapeDialogs();
    return *modal_;
}

TShapeSettingsBinder::~TShapeSettingsBinder() = default;

TShapeSettingsBinder::TShapeSettingsBinder(TEditorWiring& wiring, IEditorHost& form) : w_(wiring), form_(form) {
    // The tools start with the stored presets.
    TToolSettings& tools = w_.Tools().Settings();
    const TPresets& presets = form_.Settings().presets;
    tools.fill.style = presets.FloodFillMode;
    tools.fill.dithering = presets.FloodFillDither;
    tools.fill.tolerance = presets.FloodFillTolerance;
    tools.fill.isolated = presets.FloodFillIsolated;
    // Clamping right after the copy pulls stored values that lie outside the tools' ranges back in
    // before any tool uses them.
    tools.fill.Clamp();
    tools.spray.radius = presets.BrushSprayRadius;
    tools.spray.pressure = presets.BrushSprayPressure;
    tools.spray.step = presets.BrushSprayStep;
    // A stored spray type of 0 means airbrush and any other value means not. EditSpraySettings
    // writes back 0 or 1 with the same meaning.
    tools.spray.airbrush = presets.BrushSprayType == 0;
    tools.spray.flat = presets.BrushSprayFlat != 0;
    tools.spray.Clamp();

    // Connects the handler only when the host has an action of that name; a missing command is
    // skipped without notice.
    auto on = [this](const char* name, auto handler) {
        if (QAction* action = form_.Command(name)) connect(action, &QAction::triggered, this, handler);
    };
    on(cmd::LockGrid1, [this] { EditLockGridSettings(); });
    on(cmd::SetSymmetryCenter1, [this] { PlaceSymmetryCentre(); });
    on(cmd::miprPatternDrawSettings, [this] { EditPatternSettings(); });
    // Both actions are made checkable before their handlers connect, so triggered carries the
    // checked state into the bool lambdas below.
    for (const char* name : {cmd::miprEnablePatternDrawing, cmd::miprShowPatternBorderGrid})
        if (QAction* action = form_.Command(name)) action->setCheckable(true);
    on(cmd::miprEnablePatternDrawing, [this](bool checked) { EnablePatternDrawing(checked); });
    // Stores the switch on the project, and on its pattern processor if it has one.
    // LoadProjectAids then sets the check from the project, which leaves it unchecked when there
    // is no project.
    on(cmd::miprShowPatternBorderGrid, [this](bool checked) {
        if (TProject* project = w_.Current()) {
            project->grids.patternRepeatEnabled = checked;
            if (TPatternDrawProcessor* processor = project->PatternProcessor()) processor->showGrid = checked;
            w_.RenderViews();
        }
        LoadProjectAids();
    });
}

void TShapeSettingsBinder::LoadProjectAids() {
    TProject* project = w_.Current();
    TToolSettings& tools = w_.Tools().Settings();
    if (project) {
        // A project the editor has not seen yet gets its symmetry here; one never saved takes the
        // preferred grid steps.
        if (!project->lockGrid.symmetry && !project->saved)
            InitLockGridSettings(project->lockGrid, form_.Settings().presets.lockGridX,
                                 form_.Settings().presets.lockGridY);
        // EnsureSymmetry runs for every project, saved or not, before the tools' grid is rebuilt
        // from the project's lock grid.
        EnsureSymmetry(project->lockGrid);
        // The tools' grid is rebuilt from the project's stored lock grid, with the current tool
        // grid passed in as well.
        tools.grid = LockGridFromSettings(project->lockGrid, tools.grid);
    } else {
        // No project: nothing to snap for.
        tools.grid.enabled = false;
        tools.grid.symmetryOn = false;
    }
    const TPatternDrawProcessor* processor = project ? project->PatternProcessor() : nullptr;
    if (QAction* action = form_.Command(cmd::miprEnablePatternDrawing)) {
        // The blocker keeps the action from emitting signals while its check is set to match the
        // project.
        const QSignalBlocker quiet(action);
        action->setChecked(processor && processor->Enabled());
    }
    if (QAction* action = form_.Command(cmd::miprShowPatternBorderGrid)) {
        const QSignalBlocker quiet(action);
        action->setChecked(project && project->grids.patternRepeatEnabled);
    }
}

void TShapeSettingsBinder::EditLineSettings() {
    // Works on a copy, so a cancelled window leaves the tools' line settings as they were.
    TLineSettings line = w_.Tools().Settings().line;
    if (Dialogs().EditLine(line, &form_.Window())) w_.Tools().Settings().line = line;
}

void TShapeSettingsBinder::EditShapeFillStyle() {
    int style = w_.Tools().Settings().shapeFillStyle;
    // A returned style outside kShapeFillSingleColor..kShapeFillBrushWrap is replaced by single
    // colour.
    if (Dialogs().EditShapeFill(style, &form_.Window()))
        w_.Tools().Settings().shapeFillStyle =
            style >= kShapeFillSingleColor && style <= kShapeFillBrushWrap ? style : kShapeFillSingleColor;
}

void TShapeSettingsBinder::EditFloodFillSettings() {
    TToolSettings& tools = w_.Tools().Settings();
    TFloodFillDialogValues values{tools.fill, tools.fillRepeat};
    if (!Dialogs().EditFloodFill(values, &form_.Window())) return;
    values.fill.Clamp();
    tools.fill = values.fill;
    // The repeat count is held in 0..9998; for example, 12000 becomes 9998 and -3 becomes 0.
    tools.fillRepeat = std::clamp(values.repeat, 0, 9998);
    // The style is read from the store but never written back; the other three are kept.
    TPresets& presets = form_.Settings().presets;
    presets.FloodFillDither = tools.fill.dithering;
    presets.FloodFillTolerance = tools.fill.tolerance;
    presets.FloodFillIsolated = tools.fill.isolated;
}

void TShapeSettingsBinder::EditSpraySettings() {
    TToolSettings& tools = w_.Tools().Settings();
    TSpraySettings spray = tools.spray;
    if (!Dialogs().EditSpray(spray, &form_.Window())) return;
    spray.Clamp();
    tools.spray = spray;
    TPresets& presets = form_.Settings().presets;
    presets.BrushSprayRadius = spray.radius;
    presets.BrushSprayPressure = spray.pressure;
    presets.BrushSprayStep = spray.step;
    // Written in the same coding the constructor reads: airbrush becomes 0 and anything else 1;
    // flat becomes 1, otherwise 0.
    presets.BrushSprayType = spray.airbrush ? 0 : 1;
    presets.BrushSprayFlat = spray.flat ? 1 : 0;
}

void TShapeSettingsBinder::EditLockGridSettings() {
    // Nothing happens while the editor is busy. Otherwise pending tool work ends before the window
    // opens.
    if (w_.Busy()) return;
    w_.Tools().EndPending();
    TProject* project = w_.Current();
    TToolSettings& tools = w_.Tools().Settings();
    TSymmetry* symmetry = project ? EnsureSymmetry(project->lockGrid) : nullptr;
    // A project without a symmetry stops here. With no project at all, the window still opens and
    // edits only the tools' grid.
    if (project && !symmetry) return ShowOutOfMemory();

    TLockGridDialogValues values;
    values.grid = tools.grid;
    if (symmetry) {
        values.symmetryKind = symmetry->GetKind();
        values.dots = symmetry->Dots();
        values.centreX = symmetry->CentreX();
        values.centreY = symmetry->CentreY();
    }
    // The brush size is passed as at least 1 by 1, so an empty brush never sends a zero.
    values.brushWidth = std::max(w_.Brush().Width(), 1);
    values.brushHeight = std::max(w_.Brush().Height(), 1);
    if (!Dialogs().EditLockGrid(values, &form_.Window())) return;

    TLockGrid grid = values.grid;
    grid.Clamp();
    if (symmetry) {
        symmetry->SetCentre(values.centreX, values.centreY);
        symmetry->SetDots(values.dots);
        // The two are never on together: the grid's switch wins when both come back on.
        if (grid.enabled)
            EnableLockGrid(grid, *symmetry, true);
        else
            ChooseSymmetryKind(*symmetry, grid, values.symmetryKind);
        // Writes the clamped grid into the project's lock grid. Without a project only the tools'
        // grid changes, and symmetry is forced off.
        StoreLockGrid(grid, project->lockGrid);
    } else {
        grid.symmetryOn = false;
    }
    tools.grid = grid;
    // New projects start with the last cell size.
    form_.Settings().presets.lockGridX = grid.cellWidth;
    form_.Settings().presets.lockGridY = grid.cellHeight;
    // PlaceSymmetryCentre makes its own project and busy checks before it switches the tool.
    if (values.place) PlaceSymmetryCentre();
}

void TShapeSettingsBinder::PlaceSymmetryCentre() {
    TProject* project = w_.Current();
    if (!project || w_.Busy()) return;
    w_.Tools().EndPending();
    // The symmetry is made on demand; a null result means it could not be made, and only the
    // message follows.
    TSymmetry* symmetry = EnsureSymmetry(project->lockGrid);
    if (!symmetry) return ShowOutOfMemory();
    TLockGrid& grid = w_.Tools().Settings().grid;
    PrepareSymmetryPlace(*symmetry, grid);
    StoreLockGrid(grid, project->lockGrid);
    // The tool changes only after the prepared grid has been stored in the project.
    w_.Tools().SetToolState(kToolSymmetryCentre);
}

void TShapeSettingsBinder::EditPatternSettings() {
    TProject* project = w_.Current();
    if (!project || w_.Busy()) return;
    w_.Tools().EndPending();
    // The processor is made on demand; null means it could not be made, and the window is not
    // shown.
    TPatternDrawProcessor* processor = EnsurePatternProcessor(*project);
    if (!processor) return ShowOutOfMemory();
    TPatternDrawValues values;
    values.repeatX = processor->repeatX;
    values.repeatY = processor->repeatY;
    values.shiftMode = processor->shiftMode;
    values.shift = processor->shift;
    values.relation = processor->relation;
    values.showGrid = project->grids.patternRepeatEnabled;
    values.gridColour = project->grids.patternRepeatColor;
    if (!Dialogs().EditPattern(values, &form_.Window())) return;

    processor->repeatX = values.repeatX;
    processor->repeatY = values.repeatY;
    processor->shiftMode = values.shiftMode;
    processor->shift = values.shift;
    processor->relation = values.relation;
    processor->showGrid = values.showGrid;
    // Only the low 24 bits of the colour are kept, both here and in the project's grids.
    processor->gridColour = values.gridColour & 0xFFFFFF;
    processor->Clamp();
    // New repeats give new cells while drawing is on.
    processor->UpdateCellSize(project->Width(), project->Height(), &project->patternRepeat);
    project->grids.patternRepeatEnabled = values.showGrid;
    project->grids.patternRepeatColor = values.gridColour & 0xFFFFFF;
    // Brings the Processing menu checks in line with the new grid switch before the views redraw.
    LoadProjectAids();
    w_.RenderViews();
}

void TShapeSettingsBinder::EnablePatternDrawing(bool on) {
    TProject* project = w_.Current();
    // Switches only with a project and when the editor is not busy. The menu refresh below runs in
    // every case.
    if (project && !w_.Busy()) {
        w_.Tools().EndPending();
        if (!SetPatternDrawing(*project, on)) ShowOutOfMemory();
        // Tells the tools that the frame changed outside them, since the pattern state may have
        // switched.
        w_.Tools().FrameChangedOutside();
        w_.RenderViews();
    }
    // The menu shows what really happened.
    LoadProjectAids();
}

} // namespace quillet
