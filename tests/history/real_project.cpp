/*
 * Builds a real TProject for the history tests, fills it with a fixed picture, and hashes the
 * state an undo must restore. The constructor sizes the project, optionally adds an alpha layer
 * and spare frames, sets a palette ramp and paints every frame. SaveToWork and SnapshotMask
 * prepare the work frames and the mask snapshot before an edit. Hash folds everything into one
 * 64-bit value, so a test can compare the state before an edit with the state after its undo.
 */
#include "history/real_project.h"

#include "history/undo.h"

namespace quillet::testing {

RealProject::RealProject(int32_t width, int32_t height, int frames, bool alpha, bool spare)
    : TProjectUndoSubject(project_) {
    project_.SetSize(width, height, frames);
    if (alpha) project_.EnableAlpha(true, false, 8);
    if (spare) project_.EnsureSpareFrames();
    TPaletteEntries palette{};
    // Entry i is {i, 255 - i, i * 7 wrapped to a byte, 0}; for i = 40 that is {40, 215, 24, 0}.
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    project_.SetFramePalette(1, kColourLayer, false, true, false, palette);
    // With spare, slot 0 is painted and timed too, so the spare frame carries a picture an undo
    // must keep.
    for (int n = spare ? 0 : 1; n <= frames; ++n) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Colour values stay in 0..10; for x = 1, y = 2, n = 1 the value is (7 + 26 + 31)
                // % 11 = 9.
                Colour(n).SetPixel(x, y, uint8_t((x * 7 + y * 13 + n * 31) % 11));
                // Alpha(n) is null while alpha is off, so a project without alpha paints only the
                // colour layer.
                if (TFrame* level = Alpha(n)) level->SetPixel(x, y, uint8_t((x + y * 3 + n) % 256));
            }
        // Frame 2 gets 23 ms; every frame gets a different time, so a misplaced time changes the
        // hash.
        project_.SetFrameTime(n, 10 * n + 3);
    }
}

void RealProject::SaveToWork(int n) {
    project_.SaveAreaToWork(n, 0, 0, project_.Width() - 1, project_.Height() - 1, true);
}

void RealProject::SnapshotMask() {
    if (project_.HasMask()) project_.SnapshotMask(MakeRect(0, 0, project_.Width(), project_.Height()));
}

bool RealProject::SwitchAlpha(TUndo&, bool on) { return project_.EnableAlpha(on, true, 8); }

// FNV-1a over 64 bits: each byte is xored in and the hash is then multiplied by the prime. Mixing
// order matters, so two states hash alike only when the same fields are visited in the same order.
uint64_t RealProject::Hash() {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    // Every integer and bool is widened to 8 bytes before mixing, so fields of different widths
    // hash the same way.
    auto mixInt = [&](int64_t value) { mix(&value, sizeof value); };
    mixInt(project_.Width());
    mixInt(project_.Height());
    mixInt(project_.FrameCount());
    mixInt(project_.AlphaEnabled());
    mixInt(project_.EqualPalettes(kColourLayer));
    mixInt(project_.EqualPalettes(kAlphaLayer));
    mixInt(BitDepths());
    mixInt(project_.TransparencyEnabled());
    mixInt(project_.transparentColor);
    for (int layer : {kColourLayer, kAlphaLayer}) {
        // The alpha layer is visited only while alpha is enabled.
        const TAnimation* animation = project_.AlphaEnabled() || layer == kColourLayer ? project_.Animation(layer)
                                                                                      : nullptr;
        if (!animation) continue;
        // Mixes in whether a spare frame exists, so the hash changes when only the spare frame's
        // presence changes.
        mixInt(animation->Frame(0) != nullptr);
        for (int n = 0; n <= animation->Count(); ++n) {
            const TFrame* frame = animation->Frame(n);
            if (!frame) continue;
            mix(frame->Pixels(), size_t(frame->PixelCount()));
            mix(frame->Palette().data(), sizeof(TPaletteEntries));
            mix(frame->PreviousPalette().data(), sizeof(TPaletteEntries));
        }
    }
    // Starts at slot 0 to match the constructor, which sets a time for slot 0 when spare frames
    // are made.
    for (int n = 0; n <= project_.FrameCount(); ++n)
        mixInt(project_.FrameTime(n));
    const TBooleanMap* mask = project_.Mask();
    mixInt(mask != nullptr);
    if (mask)
        for (int32_t y = 0; y < mask->Height(); ++y)
            for (int32_t x = 0; x < mask->Width(); ++x)
                mixInt(mask->GetBit(x, y));
    return hash;
}

} // namespace quillet::testing
