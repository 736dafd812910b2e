/*
 * Adapts the plane-level reduction, remapping and counting functions to frames and animations.
 * Each wraps a frame's width, height and pixels in a TIndexedPlane and runs the plane function on
 * it. Only when that succeeds does it install the resulting palette with SetPalette(..., true,
 * false).
 */
#include "colour/frame_colour.h"

#include "base/texts.h"
#include "model/animation.h"
#include "model/frame.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

TIndexedPlane PlaneOf(TFrame& frame) {
    return {frame.Width(), frame.Height(), frame.Pixels()};
}

// Index i maps to grey level i, so an alpha frame's pixel value equals the alpha it came from.
TPaletteEntries GreyRamp() {
    TPaletteEntries ramp;
    for (int i = 0; i < 256; ++i)
        ramp[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    return ramp;
}

} // namespace

std::string ReduceBitmapToFrame(const RgbaImage& bitmap, TFrame& frame, int colours, bool useFramePalette,
                                TReductionOption option) {
    // A copy: the reduction may rewrite it, and the frame receives it only when there is no error
    // and a new palette was asked for.
    TPaletteEntries palette = frame.Palette();
    std::string error =
        ReduceBitmapToFrame(bitmap, PlaneOf(frame), palette, colours, useFramePalette, option);
    if (error.empty() && !useFramePalette) frame.SetPalette(palette, true, false);
    return error;
}

void MapBitmapNearest(const RgbaImage& bitmap, TFrame& frame) {
    MapBitmapNearest(bitmap, PlaneOf(frame), frame.Palette());
}

std::string BitmapToFrame(const RgbaImage& bitmap, TFrame& frame, TFrame* alphaFrame, bool useTargetPalette,
                          TReductionOption option, int colours) {
    std::string error = ReduceBitmapToFrame(bitmap, frame, colours, useTargetPalette, option);
    if (!error.empty() || !alphaFrame || !bitmap.hasAlpha) return error;
    bool anyAlpha = false;
    // Alpha bytes sit at offset 3 of each BGRA pixel. A bitmap whose alpha is all zero is taken as
    // fully opaque (255) rather than invisible.
    for (size_t i = 3; i < bitmap.bgra.size() && !anyAlpha; i += 4)
        anyAlpha = bitmap.bgra[i] != 0;
    // Only the area both images cover is written; each source row is bitmap.width * 4 bytes.
    const int32_t width = std::min(bitmap.width, alphaFrame->Width());
    const int32_t height = std::min(bitmap.height, alphaFrame->Height());
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = bitmap.bgra.data() + int64_t(y) * bitmap.width * 4;
        uint8_t* dst = alphaFrame->Row(y);
        for (int32_t x = 0; x < width; ++x)
            dst[x] = anyAlpha ? src[x * 4 + 3] : 255;
    }
    alphaFrame->SetPalette(GreyRamp(), true, false);
    return error;
}

void BitmapToFrame(const IndexedImage& bitmap, TFrame& frame) {
    TPaletteEntries palette{};
    // Palette entries past the defined count stay zero.
    const int defined = std::clamp(bitmap.colours, 0, 256);
    std::copy(bitmap.palette.begin(), bitmap.palette.begin() + defined, palette.begin());
    frame.SetPalette(palette, true, false);
    // The palette is set even when the pixel data is rejected; a pixel count other than width ×
    // height leaves the pixels untouched.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != uint64_t(bitmap.width) * uint64_t(bitmap.height))
        return;
    const int32_t width = std::min(bitmap.width, frame.Width());
    const int32_t height = std::min(bitmap.height, frame.Height());
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(bitmap.pixels.data() + int64_t(y) * bitmap.width, width, frame.Row(y));
}

TColourResult BuildOptimizedPalette(const TAnimation& frames, int first, int last, int colours, bool merge,
                                    bool exact, TPaletteEntries& result) {
    if (last < first) std::swap(first, last);
    std::vector<TIndexedPicture> pictures;
    // The first picture stands for frame `first`, whose palette is searched for exact colours.
    for (int n = first; n <= last; ++n) {
        const TFrame* frame = frames.Frame(n);
        if (!frame) continue;
        pictures.push_back({frame->Pixels(), frame->PixelCount(), &frame->Palette()});
    }
    return BuildOptimizedPalette(pictures, colours, merge, exact, result);
}

TColourResult RemapDithered(TFrame& frame, const TPaletteEntries& target) {
    // Copied before the call so the plane function reads the frame's old palette, while target is
    // applied only on success.
    const TPaletteEntries current = frame.Palette();
    TColourResult outcome = RemapDithered(PlaneOf(frame), current, target);
    if (outcome.Ok()) frame.SetPalette(target, true, false);
    return outcome;
}

void CountFrameIndices(const TFrame& frame, TColourCounts& counts) {
    CountIndices(frame.Pixels(), frame.PixelCount(), counts);
}

} // namespace quillet
