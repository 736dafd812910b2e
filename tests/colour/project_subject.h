// An undo subject over a real project, for tests that record commands on projects.
#pragma once

#include "history/undo_subject.h"
#include "model/project.h"

namespace quillet::testing {

// Forwards the history's needs to a real project (bit depths included, for the channel command).
class ProjectUndoSubject final : public IUndoSubject {
public:
    explicit ProjectUndoSubject(TProject& project) : p_(project) {}
    int32_t ProjectId() const override { return p_.Id(); }
    int32_t Width() const override { return p_.Width(); }
    int32_t Height() const override { return p_.Height(); }
    int FrameCount() const override { return p_.FrameCount(); }
    int CurrentFrame() const override { return p_.CurrentFrame(); }
    TAnimation* Animation(int layer) override { return p_.Animation(layer); }
    bool AlphaEnabled() const override { return p_.AlphaEnabled(); }
    TFrame* WorkFrame(int layer) override { return p_.WorkFrame(layer); }
    bool EnsureSpareFrames() override { return p_.EnsureSpareFrames(); }
    bool EqualPalettes(int layer) const override { return p_.EqualPalettes(layer); }
    void SetEqualPalettes(int layer, bool value) override { p_.SetEqualPalettes(layer, value); }
    void SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious, bool previousOnly,
                         const TPaletteEntries& entries) override {
        p_.SetFramePalette(frame, layer, thisFrameOnly, alsoAsPrevious, previousOnly, entries);
    }
    uint32_t BitDepths() const override {
        const TChannelDepths& d = p_.depths;
        return uint32_t(d.alphaBits) << 24 | uint32_t(d.blueBits) << 16 | uint32_t(d.greenBits) << 8 |
               uint32_t(d.redBits);
    }
    void SetBitDepths(uint32_t packed) override {
        p_.depths.redBits = int(packed & 0xFF);
        p_.depths.greenBits = int(packed >> 8 & 0xFF);
        p_.depths.blueBits = int(packed >> 16 & 0xFF);
        p_.depths.alphaBits = int(packed >> 24 & 0xFF);
    }
    int FrameTime(int n) const override { return p_.FrameTime(n); }
    void SetFrameTime(int n, int ms) override { p_.SetFrameTime(n, ms); }
    bool InsertFrame(int n) override { return p_.InsertFrame(n); }
    void DeleteFrame(int n) override { p_.DeleteFrame(n); }
    void SwapFrames(int a, int b) override { p_.SwapFrames(a, b); }
    void ScrollLeft(int n) override { p_.ScrollLeft(n); }
    void ScrollRight(int n) override { p_.ScrollRight(n); }
    void ScrollUp(int n) override { p_.ScrollUp(n); }
    void ScrollDown(int n) override { p_.ScrollDown(n); }
    void ReverseFrames(int first, int last) override { p_.ReverseFrames(first, last); }
    void MirrorFrames(int first, int last, bool horizontal) override {
        p_.MirrorFrames(first, last, horizontal);
    }
    bool EnableAlpha(bool on, int bits) override { return p_.EnableAlpha(on, false, bits); }
    bool Resize(int32_t w, int32_t h, bool dither, int mode) override {
        return p_.Resize(w, h, dither, mode);
    }
    TBooleanMap* Mask() override { return p_.GetMask(); }
    const TBooleanMap* MaskSnapshot() const override { return nullptr; }
    bool EnableMask(bool on) override { return p_.EnableMask(on); }
    bool IsModified() const override { return p_.IsModified(); }
    void SetModified(bool value) override { p_.SetModified(value); }

private:
    TProject& p_;
};

} // namespace quillet::testing
