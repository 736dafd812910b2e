// Quick selection and the quick stencil.
//
// While the quick-selection key is held, the tool chosen draws into the selection mask (a tool without
// a shape to select with hands over to freehand meanwhile). Releasing the key goes back to the tool
// chosen before it, or, when nothing was drawn, on to the quick stencil: a click there puts the colour
// under the pointer into the project's stencil (the secondary button takes it out) and rebuilds the
// mask from the stencil. A key released during a drag ends the quick selection with that drag's
// release, after the stroke went into the mask.
#pragma once

namespace quillet {

class TFrame;
class TProject;

class TQuickSelection {
public:
    bool Active() const { return active_; }
    // The tool chosen before the key went down (freehand when none is remembered).
    bool HasToolBefore() const { return toolBefore_ >= 0; }
    int ToolBefore() const;

    // Starts with `tool` chosen; returns the tool that draws into the mask meanwhile.
    int Enter(int tool);
    // The key came up during a drag.
    void EndWithRelease() { endWithRelease_ = true; }
    bool EndsWithRelease() const { return endWithRelease_; }
    // The drag's release is under way, or nothing waits for it any more.
    void ClearEndWithRelease() { endWithRelease_ = false; }
    // Ends the quick selection; returns the tool taking over: the quick stencil or the tool before.
    int Leave(bool toStencil);
    // Another tool was chosen: the quick selection ends there.
    void Drop() { active_ = endWithRelease_ = false; }

private:
    bool active_ = false;
    bool endWithRelease_ = false;
    int toolBefore_ = -1;
};

// The quick stencil's click on `colour`: the colour joins the project's stencil (remove: leaves it) and
// the mask is rebuilt from the stencil over the whole of `frame`, as one mask step in the history.
// False when the stencil stayed as it was, or when memory failed (said, and everything left as it was).
bool ApplyQuickStencil(TProject& project, const TFrame& frame, int colour, bool remove);

} // namespace quillet
