// Connects a project to its undo history: the adapter that lets operations reach the project's
// animations, work frames, palettes and mask, and the helper that gives a project its history.
#pragma once

#include "history/undo_subject.h"

namespace quillet {

class TProject;
class TUndo;

class TProjectUndoSubject : public IUndoSubject {
public:
    explicit TProjectUndoSubject(TProject& project) : project_(project) {}

    TProject& Project() { return project_; }

    int32_t ProjectId() const override;
    int32_t Width() const override;
    int32_t Height() const override;
    int FrameCount() const override;
    int CurrentFrame() const override;
    TAnimation* Animation(int layer) override;
    bool AlphaEnabled() const override;
    TFrame* WorkFrame(int layer) override;
    bool EnsureSpareFrames() override;
    bool EqualPalettes(int layer) const override;
    void SetEqualPalettes(int layer, bool value) override;
    void SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious, bool previousOnly,
                         const TPaletteEntries& entries) override;
    uint32_t BitDepths() const override;
    void SetBitDepths(uint32_t packed) override;
    int FrameTime(int n) const override;
    void SetFrameTime(int n, int milliseconds) override;
    bool InsertFrame(int n) override;
    void DeleteFrame(int n) override;
    void SwapFrames(int a, int b) override;
    void ScrollLeft(int n) override;
    void ScrollRight(int n) override;
    void ScrollUp(int n) override;
    void ScrollDown(int n) override;
    void ReverseFrames(int first, int last) override;
    void MirrorFrames(int first, int last, bool horizontal) override;
    bool EnableAlpha(bool on, int alphaBits) override;
    uint32_t Transparency() const override;
    void SetTransparency(uint32_t packed) override;
    bool Resize(int32_t width, int32_t height, bool dither, int mode) override;
    TBooleanMap* Mask() override;
    const TBooleanMap* MaskSnapshot() const override;
    bool EnableMask(bool on) override;
    bool IsModified() const override;
    void SetModified(bool value) override;

private:
    TProject& project_;
};

// Gives the project its undo history (replacing any earlier one) and returns it. The history and its
// adapter live as long as the project.
TUndo& AttachUndo(TProject& project);

} // namespace quillet
