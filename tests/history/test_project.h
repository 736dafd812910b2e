// A small stand-in project for the history tests: two layers kept in step, frame times, palettes with
// the equal flags, bit depths, a mask with its snapshot, work frames, and a hash of everything an
// operation may touch.
#pragma once

#include "history/undo_subject.h"
#include "model/animation.h"
#include "model/boolean_map.h"
#include "model/frame.h"

#include <memory>
#include <vector>

namespace quillet {
class TUndo;
}

namespace quillet::testing {

class TestProject final : public IUndoSubject {
public:
    TestProject(int32_t width, int32_t height, int frames, bool alpha = false, int32_t id = 7);

    // Fills every frame with a pattern that differs by frame, layer and seed; palettes likewise.
    void Paint(uint32_t seed);
    // Copies frame n (both layers, with palettes) into the work frames.
    void SaveToWork(int n);
    // Copies the mask into the snapshot (creating it).
    void SnapshotMask();
    uint64_t Hash() const;
    // The switch as the editor makes it: recorded before it happens.
    bool SwitchAlpha(TUndo& undo, bool on);

    TFrame& Colour(int n) { return *colour_->Frame(n); }
    TFrame* Alpha(int n) { return alpha_ ? alpha_->Frame(n) : nullptr; }

    // IUndoSubject
    int32_t ProjectId() const override { return id_; }
    int32_t Width() const override { return colour_->Width(); }
    int32_t Height() const override { return colour_->Height(); }
    int FrameCount() const override { return colour_->Count(); }
    int CurrentFrame() const override { return current; }
    TAnimation* Animation(int layer) override;
    bool AlphaEnabled() const override { return alpha_ != nullptr; }
    TFrame* WorkFrame(int layer) override;
    bool EnsureSpareFrames() override;
    bool EqualPalettes(int layer) const override { return equal_[layer == kAlphaLayer]; }
    void SetEqualPalettes(int layer, bool value) override { equal_[layer == kAlphaLayer] = value; }
    void SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious, bool previousOnly,
                         const TPaletteEntries& entries) override;
    uint32_t BitDepths() const override { return depths; }
    void SetBitDepths(uint32_t packed) override { depths = packed; }
    int FrameTime(int n) const override { return times_[size_t(n)]; }
    void SetFrameTime(int n, int milliseconds) override { times_[size_t(n)] = milliseconds; }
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
    uint32_t Transparency() const override { return transparency; }
    void SetTransparency(uint32_t packed) override { transparency = packed; }
    bool Resize(int32_t width, int32_t height, bool dither, int mode) override;
    TBooleanMap* Mask() override { return mask_.get(); }
    const TBooleanMap* MaskSnapshot() const override { return snapshot_.get(); }
    bool EnableMask(bool on) override;
    bool IsModified() const override { return modified; }
    void SetModified(bool value) override { modified = value; }

    int current = 1;
    bool modified = false;
    uint32_t depths = 0x08080808;
    uint32_t transparency = 0;

private:
    void ForLayers(int n, void (TAnimation::*action)(int));

    int32_t id_;
    std::unique_ptr<TAnimation> colour_;
    std::unique_ptr<TAnimation> alpha_;
    TFrame workColour_;
    TFrame workAlpha_;
    bool equal_[2] = {true, true};
    std::vector<int> times_;
    std::unique_ptr<TBooleanMap> mask_;
    std::unique_ptr<TBooleanMap> snapshot_;
};

} // namespace quillet::testing
