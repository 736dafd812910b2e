/*
 * Implements an in-memory project for the history tests on two TAnimation layers, with a
 * frame-time table, work frames and an optional mask with its snapshot. Each structural edit
 * (insert, delete, swap, scroll, reverse, mirror, resize) is applied to the colour layer, to the
 * alpha layer when present and to the time table. This keeps the layers the same length and frame
 * numbers lined up. Paint gives each frame and layer its own pixels and palettes, so a misplaced
 * frame shows up in Hash. Hash folds the state an operation may touch into one value for
 * before/after comparison.
 */
#include "history/test_project.h"

#include "history/undo.h"

#include <algorithm>

namespace quillet::testing {

TestProject::TestProject(int32_t width, int32_t height, int frames, bool alpha, int32_t id)
    : id_(id), colour_(std::make_unique<TAnimation>(nullptr, width, height)), times_(10000, 40) {
    colour_->SetFrameCount(frames, false, false);
    // Alpha is enabled before Paint so that both layers receive the pattern.
    if (alpha) EnableAlpha(true, 8);
    Paint(1);
}

// Pixels differ by seed; the palette depends on the layer seed only, as the layers start with shared
// palettes.
static void PaintFrame(TFrame& frame, uint32_t seed, uint32_t paletteSeed) {
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x)
            frame.SetPixel(x, y, uint8_t((x * 7 + y * 13 + seed * 31) % 11));
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i + paletteSeed), uint8_t(i * 3), uint8_t(paletteSeed), 0};
    // The true is the same argument that SetFramePalette fills from alsoAsPrevious, so the
    // previous palette gets these entries too.
    frame.SetPalette(palette, true, false);
}

void TestProject::Paint(uint32_t seed) {
    for (int n = 1; n <= FrameCount(); ++n) {
        // Colour palettes use seed and alpha palettes use seed * 5. Frames of one layer therefore
        // share a palette, matching equal_ starting true, while the two layers differ. Pixels add
        // n so that every frame differs.
        PaintFrame(Colour(n), seed + uint32_t(n), seed);
        if (TFrame* alpha = Alpha(n)) PaintFrame(*alpha, seed * 5 + uint32_t(n), seed * 5);
        // With seed 1, frame 3 gets 31 ms. Slot 0 is never set here.
        times_[size_t(n)] = 10 * n + int(seed);
    }
}

TAnimation* TestProject::Animation(int layer) { return layer == kAlphaLayer ? alpha_.get() : colour_.get(); }

TFrame* TestProject::WorkFrame(int layer) {
    // No alpha work frame is offered while the alpha layer is absent, even though workAlpha_
    // exists.
    if (layer == kAlphaLayer) return alpha_ ? &workAlpha_ : nullptr;
    return &workColour_;
}

void TestProject::SaveToWork(int n) {
    workColour_.CopyFrom(Colour(n));
    // Without alpha, workAlpha_ keeps whatever it held before.
    if (TFrame* alpha = Alpha(n)) workAlpha_.CopyFrom(*alpha);
}

void TestProject::SnapshotMask() {
    // Without a mask, any earlier snapshot is left in place.
    if (!mask_) return;
    snapshot_ = mask_->CopyRect(MakeRect(0, 0, mask_->Width(), mask_->Height()));
}

bool TestProject::EnsureSpareFrames() {
    // Short-circuits: if the colour layer fails, the alpha layer is not tried. If alpha fails, the
    // colour layer keeps its spare frame.
    return colour_->EnsureSpareFrame() && (!alpha_ || alpha_->EnsureSpareFrame());
}

void TestProject::SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious, bool previousOnly,
                                  const TPaletteEntries& entries) {
    TAnimation* animation = Animation(layer);
    if (!animation) return;
    auto give = [&](TFrame* target) {
        if (!target) return;
        // previousOnly takes precedence over alsoAsPrevious.
        if (previousOnly)
            target->SetPreviousPalette(entries, false);
        else
            target->SetPalette(entries, alsoAsPrevious, false);
    };
    // With shared palettes the entries go to every slot 0..Count, the spare frame included; give
    // skips a null slot 0. With per-frame palettes a negative frame changes nothing.
    if (EqualPalettes(layer) && !thisFrameOnly) {
        for (int n = 0; n <= animation->Count(); ++n)
            give(animation->Frame(n));
    } else if (frame >= 0) {
        give(animation->Frame(frame));
    }
}

bool TestProject::InsertFrame(int n) {
    if (!colour_->InsertFrame(n)) return false;
    // Undoes the colour insert when the alpha layer cannot follow, so the layers never differ in
    // length.
    if (alpha_ && !alpha_->InsertFrame(n)) {
        colour_->DeleteFrame(n);
        return false;
    }
    // Shifts times n..end-2 up one slot and drops the last. Slot n keeps its old time, so times
    // t2, t3 with n = 2 become t2, t2, t3.
    std::copy_backward(times_.begin() + n, times_.end() - 1, times_.end());
    return true;
}

void TestProject::DeleteFrame(int n) {
    // The layers' own limits are checked first, so times_ is not shifted when no frame would be
    // removed; the single frame of a one-frame project stays.
    if (n < 1 || n > FrameCount() || FrameCount() <= 1) return;
    colour_->DeleteFrame(n);
    if (alpha_) alpha_->DeleteFrame(n);
    // After the shift down, the last slot keeps its value.
    std::copy(times_.begin() + n + 1, times_.end(), times_.begin() + n);
}

void TestProject::SwapFrames(int a, int b) {
    colour_->SwapFrames(a, b);
    if (alpha_) alpha_->SwapFrames(a, b);
    std::swap(times_[size_t(a)], times_[size_t(b)]);
}

void TestProject::ForLayers(int n, void (TAnimation::*action)(int)) {
    (colour_.get()->*action)(n);
    if (alpha_) (alpha_.get()->*action)(n);
}

void TestProject::ScrollLeft(int n) { ForLayers(n, &TAnimation::ScrollLeft); }
void TestProject::ScrollRight(int n) { ForLayers(n, &TAnimation::ScrollRight); }
void TestProject::ScrollUp(int n) { ForLayers(n, &TAnimation::ScrollUp); }
void TestProject::ScrollDown(int n) { ForLayers(n, &TAnimation::ScrollDown); }

void TestProject::ReverseFrames(int first, int last) {
    // Swaps pairs from the ends inward: 1..4 swaps 1-4 and 2-3; 1..5 swaps 1-5, 2-4, then 3 with
    // itself.
    for (int i = 0; i <= (last - first) / 2; ++i)
        SwapFrames(first + i, last - i);
}

void TestProject::MirrorFrames(int first, int last, bool horizontal) {
    for (int n = first; n <= last; ++n) {
        Colour(n).Mirror(horizontal);
        if (TFrame* alpha = Alpha(n)) alpha->Mirror(horizontal);
    }
}

bool TestProject::EnableAlpha(bool on, int alphaBits) {
    if (on == AlphaEnabled()) return true;
    if (!on) {
        alpha_.reset();
        return true;
    }
    // The new layer is built aside and installed only on success, so a failed SetFrameCount leaves
    // alpha off.
    auto alpha = std::make_unique<TAnimation>(nullptr, Width(), Height());
    if (!alpha->SetFrameCount(FrameCount(), false, false)) return false;
    TPaletteEntries grey{};
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    for (int n = 1; n <= FrameCount(); ++n) {
        // Opaque fill: with 8 bits, (1 << 8) - 1 = 255. Only frames 1..FrameCount are made, so the
        // new layer has no spare frame.
        alpha->Frame(n)->Fill(uint8_t((1 << alphaBits) - 1));
        alpha->Frame(n)->SetPalette(grey, true, false);
    }
    alpha_ = std::move(alpha);
    return true;
}

bool TestProject::SwitchAlpha(TUndo& undo, bool on) {
    // The undo is told before the switch so it can record the state as it was. If it refuses,
    // nothing changes; EndAlphaSwitch learns whether the switch happened.
    if (!undo.BeginAlphaSwitch(on, 8)) return false;
    const bool switched = EnableAlpha(on, 8);
    undo.EndAlphaSwitch(switched);
    return switched;
}

bool TestProject::Resize(int32_t width, int32_t height, bool, int mode) {
    // Only mode 3 is handled; other modes return false with nothing changed. The dither flag is
    // ignored.
    if (mode != 3) return false;
    auto resize = [&](std::unique_ptr<TAnimation>& layer) {
        if (!layer) return;
        auto resized = std::make_unique<TAnimation>(nullptr, width, height);
        resized->SetFrameCount(layer->Count(), false, false);
        for (int n = 1; n <= layer->Count(); ++n) {
            const TFrame& old = *layer->Frame(n);
            TFrame& frame = *resized->Frame(n);
            frame.SetPalettes(old.Palette(), old.PreviousPalette());
            // Copies the top-left area both sizes share: going from 4x3 to 2x5 copies x 0..1 and y
            // 0..2. Slot 0 is not carried over, so a spare frame is dropped.
            old.CopyAreaTo(frame, 0, 0, std::min(width, old.Width()) - 1, std::min(height, old.Height()) - 1);
        }
        layer = std::move(resized);
    };
    resize(colour_);
    resize(alpha_);
    // The mask and its snapshot no longer fit the new size, so both are dropped.
    mask_.reset();
    snapshot_.reset();
    return true;
}

bool TestProject::EnableMask(bool on) {
    if (!on) {
        mask_.reset();
        // Turning the mask off drops its snapshot too.
        snapshot_.reset();
        return true;
    }
    // An existing mask is kept as it is; only a missing one is created, sized to the project and
    // cleared.
    if (!mask_) {
        mask_ = std::make_unique<TBooleanMap>();
        mask_->SetSize(Width(), Height());
        mask_->Clear();
    }
    return true;
}

uint64_t TestProject::Hash() const {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    auto mixInt = [&](int64_t value) { mix(&value, sizeof value); };
    mixInt(Width());
    mixInt(Height());
    mixInt(FrameCount());
    mixInt(alpha_ != nullptr);
    mixInt(equal_[0]);
    mixInt(equal_[1]);
    mixInt(depths);
    mixInt(transparency);
    for (const TAnimation* layer : {colour_.get(), alpha_.get()}) {
        if (!layer) continue;
        // Starts at 0 only when a spare frame exists, so slot 0 is hashed exactly when present.
        for (int n = layer->Frame(0) ? 0 : 1; n <= layer->Count(); ++n) {
            const TFrame& frame = *layer->Frame(n);
            mix(frame.Pixels(), size_t(frame.PixelCount()));
            mix(frame.Palette().data(), sizeof(TPaletteEntries));
            mix(frame.PreviousPalette().data(), sizeof(TPaletteEntries));
        }
    }
    // Only the times of existing frames count. Slot 0 and slots past the end are left out, and so
    // are current and modified.
    for (int n = 1; n <= FrameCount(); ++n)
        mixInt(times_[size_t(n)]);
    mixInt(mask_ != nullptr);
    if (mask_) {
        for (int32_t y = 0; y < mask_->Height(); ++y)
            for (int32_t x = 0; x < mask_->Width(); ++x)
                mixInt(mask_->GetBit(x, y));
    }
    return hash;
}

} // namespace quillet::testing
