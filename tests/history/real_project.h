// A real TProject driven through the same edits as the stand-in (history/edits.h): its own alpha
// switch (recorded by the project), its own resize, swaps and spare frame, and a hash of everything
// an undo must bring back — every frame of both layers with the spare frame, palettes, frame times,
// bit depths, transparency and the mask (the modified flag is checked on its own).
#pragma once

#include "history/project_subject.h"
#include "model/project.h"

#include <cstdint>

namespace quillet::testing {

class TUndoOwner;

class RealProject final : public TProjectUndoSubject {
public:
    // Frames get a pattern that differs by frame and layer, the colour palettes a coloured ramp; with
    // spare, both layers have spare frames.
    RealProject(int32_t width, int32_t height, int frames, bool alpha, bool spare);

    TProject& Get() { return project_; }
    TFrame& Colour(int n) { return *project_.Animation(kColourLayer)->Frame(n); }
    TFrame* Alpha(int n) { return project_.AlphaEnabled() ? project_.Animation(kAlphaLayer)->Frame(n) : nullptr; }
    void SaveToWork(int n);
    void SnapshotMask();
    // The switch as the editor makes it: the project records it itself.
    bool SwitchAlpha(TUndo& undo, bool on);
    uint64_t Hash();

private:
    TProject project_;
};

} // namespace quillet::testing
