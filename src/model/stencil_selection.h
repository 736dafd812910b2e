// The selection commands as they meet the stencil: a non-empty stencil decides the mask; an empty one
// leaves the mask to the plain mask operations. The shell calls these, redraws afterwards and shows
// the messages; undo recording stays with the caller (the history library sits above this one).
#pragma once

namespace quillet {

class TProject;
class TStencil;

enum class TSelectionResult {
    Done,
    NoMemory,     // the mask could not be made: "Not enough Memory available!"
    MaskInverted, // every mask bit was inverted: the caller records a mask-invert operation
    NothingToDo,  // the mask is off
};

// "Enable/Disable Mask": switches the mask off when it is on. Otherwise switches it on and builds it
// from the current frame when the stencil has members and the user's stencil option is on, else
// restores the previous mask.
TSelectionResult ToggleMask(TProject& project, bool useStencil);

// Select all: the mask is switched on; a non-empty stencil is emptied and applied (which sets every
// bit), otherwise every bit is set directly.
TSelectionResult SelectAll(TProject& project);

// Invert Selection (only while the mask is on): a non-empty stencil is inverted and applied to the
// current frame; with an empty stencil every mask bit is inverted.
TSelectionResult InvertSelection(TProject& project);

// Select none (only while the mask is on): the caller records the mask first, then this switches it off.
TSelectionResult SelectNone(TProject& project);

// The stencil picking tool: add mode adds the index; toggle mode removes it when it is a member and
// adds it otherwise.
void PickStencilColor(TStencil& stencil, int index, bool toggleMode);

} // namespace quillet
