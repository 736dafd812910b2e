// Small fixtures for the brush and paint-mode tests: a grey palette where index i is the colour
// (i, i, i) so that mixed colours have exact, readable indices, frames from row strings, and a brush
// made from rows.
#pragma once

#include "drawing/brush.h"
#include "history/undo_subject.h"
#include "model/palette.h"
#include "model/project.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet::testing {

TPaletteEntries GreyEntries();

// A frame of width x height filled with `value`, with the grey palette.
std::unique_ptr<TFrame> MakeFrame(int32_t width, int32_t height, uint8_t value);

// Row y of a frame as numbers separated by spaces.
std::string RowText(const TFrame& frame, int32_t y);
// All rows joined by '|'.
std::string FrameText(const TFrame& frame);

// Brush frames from rows of values (all rows equally long); alpha rows likewise (empty = no alpha).
void SetBrushPixels(TZBrush& brush, const std::vector<std::vector<uint8_t>>& rows,
                    const std::vector<std::vector<uint8_t>>& alphaRows = {}, uint8_t transparent = 0,
                    uint8_t kind = kBrushMultiColour, int frames = 1);

// Forwards the undo history's needs to a real project.
class ProjectSubject final : public IUndoSubject {
public:
    explicit ProjectSubject(TProject& project) : p_(project) {}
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
    uint32_t BitDepths() const override { return 0x08080808; }
    void SetBitDepths(uint32_t) override {}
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
