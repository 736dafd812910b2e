/*
 * Keeps the state for switching tools during a quick selection, and turns a quick-stencil click
 * into a change of the project's stencil and mask that the history records as one mask step.
 */
#include "drawing/quick_selection.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/tool_state.h"
#include "history/bitmap_operations.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/stencil.h"

#include <memory>

namespace quillet {

int TQuickSelection::ToolBefore() const {
    return toolBefore_ >= 0 ? toolBefore_ : kToolFreehand;
}

int TQuickSelection::Enter(int tool) {
    toolBefore_ = tool;
    active_ = true;
    endWithRelease_ = false;
    // A tool whose base state draws no quick selection is replaced by freehand while the key is
    // held, but the chosen tool is still remembered for Leave.
    return ToolTraits(ToolBaseState(tool)).drawsQuickSelection ? tool : kToolFreehand;
}

int TQuickSelection::Leave(bool toStencil) {
    active_ = endWithRelease_ = false;
    // Going on to the stencil keeps the remembered tool, so a later Leave can still return to it.
    if (toStencil) return kToolQuickStencil;
    const int tool = ToolBefore();
    toolBefore_ = -1;
    return tool;
}

bool ApplyQuickStencil(TProject& project, const TFrame& frame, int colour, bool remove) {
    TStencil& stencil = project.Stencil();
    TStencil::TTable before;
    stencil.GetTable(before);
    if (remove)
        stencil.Remove(colour);
    else
        stencil.Add(colour);
    TStencil::TTable after;
    stencil.GetTable(after);
    // A click that leaves the stencil table as it was records nothing and leaves the mask alone.
    if (after == before) return false;
    const TRectangle all = MakeRect(0, 0, project.Width(), project.Height());
    const bool created = !project.HasMask();
    // The snapshot is the mask before, which the record compares with; a failure leaves all as it was.
    if ((created && !project.EnableMask(true)) || !project.SnapshotMask(all)) {
        // Only a mask this call created is switched off again; a mask that existed before is kept.
        if (created && project.HasMask()) project.EnableMask(false);
        stencil.SetTable(before);
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.history.warning.noMemoryForUndo"));
        return false;
    }
    stencil.ApplyToMask(*project.GetMask(), frame);
    TUndo* undo = project.Undo();
    if (undo && created) {
        undo->RecordOperation(std::make_unique<TMaskCreatedOperation>(&undo->History()));
    } else if (undo && !undo->RecordMask(all)) {
        // Puts the whole mask back from the snapshot taken before the stencil was applied.
        project.RestoreMaskArea(all);
        stencil.SetTable(before);
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.history.warning.noMemoryForUndo"));
        return false;
    }
    // A new snapshot of the rebuilt mask, so the next mask record compares against this state.
    project.SnapshotMask(all);
    project.SetModified(true);
    return true;
}

} // namespace quillet
