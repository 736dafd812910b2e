// The settings windows of the drawing aids in the running editor: Lock Grid / Symmetry, Place Symmetry
// Center and the Processing menu, plus the line, fill-style, flood-fill and spray windows the toolbox

#include "model/palette.h"
#include "model/project.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/workspace.h"
#include "shell/settings_ui/settings.h"
#include <QMainWindow>
// opens. Results go to the tools' settings and the current project; spray and flood-fill presets and
// the grid steps for new projects go to the settings store.
#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/lockgrid_settings.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "drawing/tool_state.h"
#include "model/project.h"
#include "shell/canvas/animation_window.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/canvas/playback_driver.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/shapes_ui/shape_dialogs.h"

#include <QAction>
#include <QSignalBlocker>

namespace quillet {

namespace {

// Shows the error from the text table; callers return straight after it.
void ShowOutOfMemory() {
    services().messages->Show(MessageKind::Error, Text("STRING_CONST.0016"));
}

} // namespace

// Prefers shapeDialogs_ when set. Otherwise the modal set is created on first use and reused after
// that.
IShapeDialogs& TEditorWiring::ShapeDialogs() {
    if (shapeDialogs_) return *shapeDialogs_;
    if (!modalShapeDialogs_) modalShapeDialogs_ = MakeModalShapeDialogs();
    return *modalShapeDialogs_;
}

// The flood-fill and spray presets are copied in, then clamped, so stored values out of range are
// pulled back. A spray type of 0 means airbrush; any non-zero flat value means flat.
void TEditorWiring::ConnectShapeCommands() {
    // The tools start with the stored presets.
    TToolSettings& tools = tools_->Settings();
    const TPresets& presets = form_.Settings().presets;
    tools.fill.style = presets.FloodFillMode;
    tools.fill.dithering = presets.FloodFillDither;
    tools.fill.tolerance = presets.FloodFillTolerance;
    tools.fill.isolated = presets.FloodFillIsolated;
    tools.fill.Clamp();
    tools.spray.radius = presets.BrushSprayRadius;
    tools.spray.pressure = presets.BrushSprayPressure;
    tools.spray.step = presets.BrushSprayStep;
    tools.spray.airbrush = presets.BrushSprayType == 0;
    tools.spray.flat = presets.BrushSprayFlat != 0;
    tools.spray.Clamp();

    // The handler is generic, so lambdas taking the checked flag connect to triggered(bool) as
    // well.
    auto on = [this](const char* name, auto handler) {
        if (QAction* action = form_.Command(name)) connect(action, &QAction::triggered, this, handler);
    };
    on(cmd::LockGrid1, [this] { EditLockGridSettings(); });
    on(cmd::SetSymmetryCenter1, [this] { PlaceSymmetryCentre(); });
    on(cmd::miprPatternDrawSettings, [this] { EditPatternSettings(); });
    // Made checkable so that triggered carries the checked state to the two handlers below.
    for (const char* name : {cmd::miprEnablePatternDrawing, cmd::miprShowPatternBorderGrid})
        if (QAction* action = form_.Command(name)) action->setCheckable(true);
    on(cmd::miprEnablePatternDrawing, [this](bool checked) { EnablePatternDrawing(checked); });
    // Sets the project flag, and the processor's showGrid when a processor exists. LoadProjectAids
    // runs even without a project, so the check mark is reset.
    on(cmd::miprShowPatternBorderGrid, [this](bool checked) {
        if (TProject* project = Current()) {
            project->grids.patternRepeatEnabled = checked;
            if (TPatternDrawProcessor* processor = project->PatternProcessor()) processor->showGrid = checked;
            magnify_->View()->RenderAll();
            animation_->View()->RenderAll();
        }
        LoadProjectAids();
    });
}

// Brings the tool grid and both pattern check marks in line with the current project, or clears
// them when there is none.
void TEditorWiring::LoadProjectAids() {
    TProject* project = Current();
    TToolSettings& tools = tools_->Settings();
    if (project) {
        // A project the editor has not seen yet gets its symmetry here; one never saved takes the
        // preferred grid steps.
        if (!project->lockGrid.symmetry && !project->saved)
            InitLockGridSettings(project->lockGrid, form_.Settings().presets.lockGridX,
                                 form_.Settings().presets.lockGridY);
        // Runs for every project before LockGridFromSettings reads the lock grid; the return value
        // is not used here.
        EnsureSymmetry(project->lockGrid);
        tools.grid = LockGridFromSettings(project->lockGrid, tools.grid);
    } else {
        // No project: nothing to snap for.
        tools.grid.enabled = false;
        tools.grid.symmetryOn = false;
    }
    const TPatternDrawProcessor* processor = project ? project->PatternProcessor() : nullptr;
    if (QAction* action = form_.Command(cmd::miprEnablePatternDrawing)) {
        // Blocks the action's signals while its check mark is set from the project's state.
        const QSignalBlocker quiet(action);
        action->setChecked(processor && processor->Enabled());
    }
    if (QAction* action = form_.Command(cmd::miprShowPatternBorderGrid)) {
        const QSignalBlocker quiet(action);
        action->setChecked(project && project->grids.patternRepeatEnabled);
    }
}

// The dialog edits a copy; the tools take it only when the dialog is accepted.
void TEditorWiring::EditLineSettings() {
    TLineSettings line = tools_->Settings().line;
    if (ShapeDialogs().EditLine(line, &form_.Window())) tools_->Settings().line = line;
}

// An accepted style outside kShapeFillSingleColor..kShapeFillBrushWrap falls back to
// kShapeFillSingleColor.
void TEditorWiring::EditShapeFillStyle() {
    int style = tools_->Settings().shapeFillStyle;
    if (ShapeDialogs().EditShapeFill(style, &form_.Window()))
        tools_->Settings().shapeFillStyle =
            style >= kShapeFillSingleColor && style <= kShapeFillBrushWrap ? style : kShapeFillSingleColor;
}

void TEditorWiring::EditFloodFillSettings() {
    TToolSettings& tools = tools_->Settings();
    TFloodFillDialogValues values{tools.fill, tools.fillRepeat};
    if (!ShapeDialogs().EditFloodFill(values, &form_.Window())) return;
    values.fill.Clamp();
    tools.fill = values.fill;
    // The repeat is held to 0..9998, so 12000 becomes 9998.
    tools.fillRepeat = std::clamp(values.repeat, 0, 9998);
    // The style is read from the store but never written back; the other three are kept.
    TPresets& presets = form_.Settings().presets;
    presets.FloodFillDither = tools.fill.dithering;
    presets.FloodFillTolerance = tools.fill.tolerance;
    presets.FloodFillIsolated = tools.fill.isolated;
}

// Values are clamped before both the tools and the presets take them. The type is stored as 0 for
// airbrush and 1 otherwise.
void TEditorWiring::EditSpraySettings() {
    TToolSettings& tools = tools_->Settings();
    TSpraySettings spray = tools.spray;
    if (!ShapeDialogs().EditSpray(spray, &form_.Window())) return;
    spray.Clamp();
    tools.spray = spray;
    TPresets& presets = form_.Settings().presets;
    presets.BrushSprayRadius = spray.radius;
    presets.BrushSprayPressure = spray.pressure;
    presets.BrushSprayStep = spray.step;
    presets.BrushSprayType = spray.airbrush ? 0 : 1;
    presets.BrushSprayFlat = spray.flat ? 1 : 0;
}

// Refused while busy. Without a project the dialog still edits the tool grid, but symmetry is
// forced off. With a project whose symmetry cannot be made, only the out-of-memory message appears
// and no dialog opens.
void TEditorWiring::EditLockGridSettings() {
    if (Busy()) return;
    tools_->EndPending();
    TProject* project = Current();
    TToolSettings& tools = tools_->Settings();
    TSymmetry* symmetry = project ? EnsureSymmetry(project->lockGrid) : nullptr;
    if (project && !symmetry) return ShowOutOfMemory();

    TLockGridDialogValues values;
    values.grid = tools.grid;
    if (symmetry) {
        values.symmetryKind = symmetry->GetKind();
        values.dots = symmetry->Dots();
        values.centreX = symmetry->CentreX();
        values.centreY = symmetry->CentreY();
    }
    // Each side is at least 1, so an empty 0x0 brush is reported as 1x1.
    values.brushWidth = std::max(brush_->Width(), 1);
    values.brushHeight = std::max(brush_->Height(), 1);
    if (!ShapeDialogs().EditLockGrid(values, &form_.Window())) return;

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
        // The result goes back into the project's lock grid. This happens only when symmetry
        // exists, which means a project is present.
        StoreLockGrid(grid, project->lockGrid);
    } else {
        grid.symmetryOn = false;
    }
    tools.grid = grid;
    // New projects start with the last cell size.
    form_.Settings().presets.lockGridX = grid.cellWidth;
    form_.Settings().presets.lockGridY = grid.cellHeight;
    // Placing after the dialog goes through PlaceSymmetryCentre, which returns early without a
    // project or while busy.
    if (values.place) PlaceSymmetryCentre();
}

// Prepares the symmetry for placing, stores the grid into the project, then hands over to the
// kToolSymmetryCentre tool state. It needs a project and no busy state.
void TEditorWiring::PlaceSymmetryCentre() {
    TProject* project = Current();
    if (!project || Busy()) return;
    tools_->EndPending();
    TSymmetry* symmetry = EnsureSymmetry(project->lockGrid);
    if (!symmetry) return ShowOutOfMemory();
    TLockGrid& grid = tools_->Settings().grid;
    PrepareSymmetryPlace(*symmetry, grid);
    StoreLockGrid(grid, project->lockGrid);
    tools_->SetToolState(kToolSymmetryCentre);
}

// Creates the processor if the project lacks one. The processor's values fill the dialog and are
// written back only on accept. The grid colour keeps its low 24 bits, e.g. 0xFF123456 becomes
// 0x123456.
void TEditorWiring::EditPatternSettings() {
    TProject* project = Current();
    if (!project || Busy()) return;
    tools_->EndPending();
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
    if (!ShapeDialogs().EditPattern(values, &form_.Window())) return;

    processor->repeatX = values.repeatX;
    processor->repeatY = values.repeatY;
    processor->shiftMode = values.shiftMode;
    processor->shift = values.shift;
    processor->relation = values.relation;
    processor->showGrid = values.showGrid;
    processor->gridColour = values.gridColour & 0xFFFFFF;
    processor->Clamp();
    // New repeats give new cells while drawing is on.
    processor->UpdateCellSize(project->Width(), project->Height(), &project->patternRepeat);
    project->grids.patternRepeatEnabled = values.showGrid;
    project->grids.patternRepeatColor = values.gridColour & 0xFFFFFF;
    LoadProjectAids();
    magnify_->View()->RenderAll();
    animation_->View()->RenderAll();
}

// Without a project, or while busy, nothing changes. When memory runs out, the message shows, but
// the tools are still told the frame changed and the views redraw.
void TEditorWiring::EnablePatternDrawing(bool on) {
    TProject* project = Current();
    if (project && !Busy()) {
        tools_->EndPending();
        if (!SetPatternDrawing(*project, on)) ShowOutOfMemory();
        tools_->FrameChangedOutside();
        magnify_->View()->RenderAll();
        animation_->View()->RenderAll();
    }
    // The menu shows what really happened.
    LoadProjectAids();
}

} // namespace quillet
