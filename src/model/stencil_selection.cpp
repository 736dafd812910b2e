/*
 * Implements the selection commands on the project's mask and stencil. Each command first checks
 * or switches the mask. When the stencil has members, ApplyStencil rebuilds the mask from the
 * current colour frame; otherwise the mask bits are set, inverted or restored directly.
 */
#include "model/stencil_selection.h"

#include "model/project.h"

namespace quillet {

namespace {

bool ApplyStencil(TProject& project) {
    TFrame* frame = project.ColorFrame(project.CurrentFrame());
    // Nothing is applied without a colour frame for the current frame or without a mask, and the
    // false result is the only sign of it.
    if (!frame || !project.GetMask()) return false;
    project.Stencil().ApplyToMask(*project.GetMask(), *frame);
    return true;
}

} // namespace

TSelectionResult ToggleMask(TProject& project, bool useStencil) {
    if (project.HasMask()) {
        project.EnableMask(false);
        return TSelectionResult::Done;
    }
    if (!project.EnableMask(true)) return TSelectionResult::NoMemory;
    // Both the user's option and a non-empty stencil are needed; otherwise the previous mask comes
    // back.
    if (useStencil && project.Stencil().HasMembers())
        ApplyStencil(project);
    else
        project.RestorePreviousMask();
    return TSelectionResult::Done;
}

TSelectionResult SelectAll(TProject& project) {
    if (!project.EnableMask(true)) return TSelectionResult::NoMemory;
    if (project.Stencil().HasMembers()) {
        // Emptying the stencil first makes the applied mask come out with every bit set.
        project.Stencil().Clear();
        ApplyStencil(project);
    } else {
        project.GetMask()->SetAll();
    }
    return TSelectionResult::Done;
}

TSelectionResult InvertSelection(TProject& project) {
    if (!project.HasMask()) return TSelectionResult::NothingToDo;
    if (project.Stencil().HasMembers()) {
        project.Stencil().Invert();
        ApplyStencil(project);
        return TSelectionResult::Done;
    }
    project.GetMask()->Invert();
    // Only this direct inversion reports MaskInverted, so the caller records an invert operation
    // for this path alone.
    return TSelectionResult::MaskInverted;
}

TSelectionResult SelectNone(TProject& project) {
    if (!project.HasMask()) return TSelectionResult::NothingToDo;
    project.EnableMask(false);
    return TSelectionResult::Done;
}

void PickStencilColor(TStencil& stencil, int index, bool toggleMode) {
    // Toggling asks about the picked index itself: asking whether the stencil has any member at all
    // would make a second colour impossible to add.
    if (toggleMode && stencil.Contains(index))
        stencil.Remove(index);
    else
        stencil.Add(index);
}

} // namespace quillet
