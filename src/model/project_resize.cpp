// Size changes of a project: SetSize, Resize in its twelve modes and Crop. Resize and Crop build the
// new animations completely before they replace the old ones, so a refusal, a failure or a cancel at
// any frame leaves the project as it was.
#include "model/project.h"

#include "base/services.h"
#include "model/bitmap.h"
#include "model/work_buffers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>

namespace quillet {

namespace {

bool ValidSize(int32_t width, int32_t height) {
    return width >= 1 && width <= TFrame::kMaxWidth && height >= 1 && height <= TFrame::kMaxWidth;
}

// Maps true-colour pixels back onto a palette. Neighbouring pixels of a smooth resize repeat their
// colours a lot, so results are remembered in a small direct-mapped cache.
class TNearestCache {
public:
    // keys_ start at kNoKey, which no masked 24-bit colour can equal, so every slot begins empty.
    explicit TNearestCache(const TPaletteEntries& palette) : palette_(palette) { keys_.fill(kNoKey); }
    uint8_t Index(uint32_t pixel) {
        // The top byte is dropped, so pixels that differ only there share one entry.
        const uint32_t rgb = pixel & 0xFFFFFF;
        // The product is taken modulo 2^32 and its top kBits bits select one of 16384 slots.
        const size_t slot = (rgb * 2654435761u) >> (32 - kBits);
        // A collision simply overwrites the slot; each slot remembers one colour.
        if (keys_[slot] != rgb) {
            keys_[slot] = rgb;
            // Bits 16–23 are passed as the first channel, 8–15 as the second and 0–7 as the third.
            values_[slot] =
                uint8_t(NearestEntry(palette_, int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)));
        }
        return values_[slot];
    }

private:
    static constexpr int kBits = 14;
    static constexpr uint32_t kNoKey = 0xFFFFFFFF;
    const TPaletteEntries& palette_;
    std::array<uint32_t, size_t(1) << kBits> keys_;
    std::array<uint8_t, size_t(1) << kBits> values_{};
};

// Bicubic resampling of the frame's colours into `scaled` (sized to target's size).
bool SmoothScale(const TFrame& source, TBaseBitmap& scaled, int32_t width, int32_t height) {
    // Only the scaled bitmap's size is set here; it is sized to the target, not the source.
    if (!scaled.SetSize(width, height)) return false;
    // The adapter views the indexed source together with its palette, so the bicubic stretch reads
    // colours rather than indexes.
    TBitmapAdapter view(source.Pixels(), source.Width(), source.Height(), source.Palette().data());
    scaled.StretchBicubic(0, 0, width, height, view, 0, 0, source.Width(), source.Height());
    return true;
}

// target must already have the size of scaled; every target pixel is overwritten with a palette
// index.
void MapOntoPalette(const TBaseBitmap& scaled, TFrame& target) {
    TNearestCache cache(target.Palette());
    for (int32_t y = 0; y < target.Height(); ++y) {
        const uint32_t* in = scaled.Row(y);
        uint8_t* out = target.Row(y);
        for (int32_t x = 0; x < target.Width(); ++x)
            out[x] = cache.Index(in[x]);
    }
}

// Offset along one axis of a canvas change: anchor 0 start, 1 centre, 2 end.
int32_t AnchorOffset(int anchor, int32_t difference) {
    // Example: difference 10 gives 0, 5 or 10; for centre an odd difference rounds down, 7 → 3.
    return anchor == 0 ? 0 : anchor == 1 ? difference / 2 : difference;
}

// mode minus kResizeCanvasTopLeft gives anchors 0..8 row by row: column = anchor % 3, row = anchor
// / 3. On each axis a shrinking canvas shifts the source origin and a growing one shifts the
// destination. Example, anchor 8 from 100x80 to 60x120: srcX 40, srcY 0, dstX 0, dstY 40, copying
// 60x80.
void CanvasCopy(const TFrame& source, TFrame& target, int mode) {
    const int anchor = mode - kResizeCanvasTopLeft;
    const int column = anchor % 3, row = anchor / 3;
    const int32_t oldW = source.Width(), oldH = source.Height();
    const int32_t newW = target.Width(), newH = target.Height();
    const int32_t srcX = newW < oldW ? AnchorOffset(column, oldW - newW) : 0;
    const int32_t srcY = newH < oldH ? AnchorOffset(row, oldH - newH) : 0;
    const int32_t dstX = newW > oldW ? AnchorOffset(column, newW - oldW) : 0;
    const int32_t dstY = newH > oldH ? AnchorOffset(row, newH - oldH) : 0;
    const int32_t w = std::min(oldW, newW), h = std::min(oldH, newH);
    // CopyAreaToAt takes inclusive corners, hence the -1.
    source.CopyAreaToAt(target, srcX, srcY, srcX + w - 1, srcY + h - 1, dstX, dstY);
}

using TConvert = std::function<bool(const TFrame& source, TFrame& target)>;

// A new animation of the size with the frames (and spare frame) of `source`, each made by convert from
// a zero-filled frame with the old palettes. Null on failure or cancel. `done`/`total` drive the gauge.
std::unique_ptr<TAnimation> Rebuild(IAnimationOwner* owner, const TAnimation& source, int32_t width,
                                    int32_t height, const TConvert& convert, int64_t& done, int64_t total) {
    // A fresh animation must come with exactly one frame of the requested size; anything else
    // counts as failure.
    std::unique_ptr<TAnimation> result(new (std::nothrow) TAnimation(owner, width, height));
    if (!result || result->Count() != 1 || result->Width() != width || result->Height() != height)
        return nullptr;
    // The frame count may be capped, so a result shorter than the source is treated as failure.
    if (!result->SetFrameCount(source.Count(), false, false) || result->Count() != source.Count())
        return nullptr;
    if (source.HasSpareFrame() && !result->EnsureSpareFrame()) return nullptr;
    IProgress& progress = *services().progress;
    // Frame 0 is the spare frame and is converted only when the source has one; frames 1..Count
    // follow.
    for (int n = source.HasSpareFrame() ? 0 : 1; n <= source.Count(); ++n) {
        const TFrame& from = *source.Frame(n);
        TFrame& to = *result->Frame(n);
        to.SetPalettes(from.Palette(), from.PreviousPalette());
        // Zero fill gives convert a defined background where it writes nothing, as when a canvas
        // grows.
        to.Fill(0);
        if (!convert(from, to)) return nullptr;
        to.fileName = from.fileName;
        to.fileType = from.fileType;
        // done is shared by the colour and alpha passes, so total covers both; the percentage is
        // capped at 99 until the caller resets it. Example: 4 frames with alpha gives total 8, and
        // after the second frame 25%.
        progress.SetPercent(int(std::min<int64_t>(99, ++done * 100 / std::max<int64_t>(1, total))));
        // Cancelling drops the partly built animation; the project itself is untouched.
        if (progress.Cancelled()) return nullptr;
    }
    return result;
}

} // namespace

// A null alpha, as when alpha is off, keeps the current alpha animation.
void TProject::ReplaceAnimations(std::unique_ptr<TAnimation> colour, std::unique_ptr<TAnimation> alpha) {
    colour_ = std::move(colour);
    if (alpha) alpha_ = std::move(alpha);
    ClampCurrentFrame();
}

bool TProject::SetSize(int32_t width, int32_t height, int count) {
    // Counts above kMaxFrames are accepted as kMaxFrames, so only a count other than the capped
    // one counts as failure.
    auto size = [&](TAnimation& animation) {
        return animation.SetSize(width, height) && animation.SetFrameCount(count, false, false) &&
               animation.Count() == std::min(count, TAnimation::kMaxFrames);
    };
    bool ok = count >= 1 && size(*colour_) && (!alphaEnabled_ || size(*alpha_));
    // On any failure both animations fall back to one 32x32 frame and false is returned, so the
    // project is never left half resized.
    if (!ok) {
        // Shrink first: a frame added at the refused size may not fit either.
        for (TAnimation* animation : {colour_.get(), alpha_.get()}) {
            animation->SetSize(32, 32);
            animation->SetFrameCount(1, false, false);
        }
    }
    if (alphaEnabled_) GiveAlphaGreyPalettes(256);
    // A mask of another size is dropped, which stores it as the previous mask first.
    if (mask_ && (mask_->Width() != Width() || mask_->Height() != Height())) DropMask();
    DropWorkingCopies();
    ClampCurrentFrame();
    if (IsTileMap()) ProjectHost().TileMapResized(*this);
    return ok;
}

// The result is compared with free bytes: pixels of every frame plus one, plus four more for
// smooth modes, doubled with alpha. Example: 10 frames, smooth, alpha on, 100x50 gives
// (10+4+1)*2*5000 = 150000; negative sizes count as 0.
uint64_t TProject::ResizeMemoryNeeded(int32_t width, int32_t height, int mode) const {
    uint64_t frames = uint64_t(FrameCount());
    if (mode == kResizeSmooth || mode == kResizeSmoothNewPalette) frames += 4;
    return (frames + 1) * (alphaEnabled_ ? 2u : 1u) * uint64_t(std::max(width, 0)) *
           uint64_t(std::max(height, 0));
}

bool TProject::Resize(int32_t width, int32_t height, bool dither, int mode) {
    if (!ValidSize(width, height) || mode < kResizeNearest || mode > kResizeCanvasBottomRight) return false;
    // Refused when the estimate reaches free memory, before anything is built.
    if (ResizeMemoryNeeded(width, height, mode) >= services().memory->FreeBytes()) return false;

    // One scratch bitmap is shared by every smooth frame of both passes.
    TBaseBitmap scaled;
    IProjectHost& host = ProjectHost();
    bool newPalettes = false;
    // The returned converter captures scaled, host, newPalettes and the sizes by reference, so it
    // must not outlive this call.
    auto convertWith = [&](int frameMode) -> TConvert {
        return [&, frameMode](const TFrame& source, TFrame& target) {
            if (frameMode == kResizeNearest) {
                source.ScaleTo(target);
                return true;
            }
            if (frameMode >= kResizeCanvasTopLeft) {
                CanvasCopy(source, target, frameMode);
                return true;
            }
            if (!SmoothScale(source, scaled, width, height)) return false;
            // When the host cannot reduce to a new palette, control falls through to mapping onto
            // the frame's existing palette.
            if (frameMode == kResizeSmoothNewPalette) {
                RgbaImage picture{width, height, {}, false};
                const size_t bytes = size_t(int64_t(width) * height * 4);
                if (!MayAllocate(bytes)) return false;
                picture.bgra.resize(bytes);
                // The scaled rows are copied as one block of width*height*4 bytes starting at row
                // 0.
                std::memcpy(picture.bgra.data(), scaled.Row(0), bytes);
                IndexedImage reduced{width, height, std::vector<uint8_t>(size_t(int64_t(width) * height)),
                                     target.Palette(), 256};
                if (host.ReduceToNewPalette(picture, reduced, dither)) {
                    std::memcpy(target.Pixels(), reduced.pixels.data(), reduced.pixels.size());
                    target.SetPalette(reduced.palette, true, false);
                    newPalettes = true;
                    return true;
                }
            }
            MapOntoPalette(scaled, target);
            return true;
        };
    };

    const int64_t perLayer = FrameCount() + (colour_->HasSpareFrame() ? 1 : 0);
    const int64_t total = perLayer * (alphaEnabled_ ? 2 : 1);
    int64_t done = 0;
    auto colour = Rebuild(this, *colour_, width, height, convertWith(mode), done, total);
    std::unique_ptr<TAnimation> alpha;
    // Alpha is built only after colour succeeded, and never gets a new palette: new-palette mode
    // becomes plain smooth for it.
    if (colour && alphaEnabled_)
        alpha = Rebuild(this, *alpha_, width, height,
                        convertWith(mode == kResizeSmoothNewPalette ? kResizeSmooth : mode), done, total);
    // The gauge is reset whether or not building worked.
    services().progress->SetPercent(0);
    if (!colour || (alphaEnabled_ && !alpha)) return false;

    // Nothing in the project changes until both new animations exist.
    DropWorkingCopies();
    DropMask();
    ReplaceAnimations(std::move(colour), std::move(alpha));
    // Frames that received their own palettes no longer share one palette.
    if (newPalettes && FrameCount() > 1) equalPalettesColour_ = false;
    if (transparencyEnabled_ && (mode == kResizeSmooth || mode == kResizeSmoothNewPalette))
        transparentColor = uint8_t(colour_->Frame(currentFrame_)->BorderColor());
    if (IsTileMap()) ProjectHost().TileMapResized(*this);
    return true;
}

bool TProject::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The corners may come in any order; the rectangle is clipped to the image.
    TRectangle rect = Intersect(RectFromCorners(x1, y1, x2, y2), MakeRect(0, 0, Width(), Height()));
    if (IsTileMap()) {
        const TPoint tile = ProjectHost().TileSize(*this);
        // For tile maps left and top snap down to a tile boundary and width and height to whole
        // tiles: tile 16, left 20, width 50 gives left 16, width 48.
        if (tile.x > 0 && tile.y > 0) {
            rect.left -= rect.left % tile.x;
            rect.top -= rect.top % tile.y;
            rect.width -= rect.width % tile.x;
            rect.height -= rect.height % tile.y;
        }
    }
    // An empty rectangle, or one covering the whole image, changes nothing and returns false.
    if (!HasArea(rect) || rect == MakeRect(0, 0, Width(), Height())) return false;

    // cut captures rect by reference and is used only within this call.
    const TConvert cut = [&rect](const TFrame& source, TFrame& target) {
        source.CopyAreaToAt(target, rect.left, rect.top, rect.left + rect.width - 1,
                            rect.top + rect.height - 1, 0, 0);
        return true;
    };
    const int64_t perLayer = FrameCount() + (colour_->HasSpareFrame() ? 1 : 0);
    const int64_t total = perLayer * (alphaEnabled_ ? 2 : 1);
    int64_t done = 0;
    auto colour = Rebuild(this, *colour_, rect.width, rect.height, cut, done, total);
    std::unique_ptr<TAnimation> alpha;
    if (colour && alphaEnabled_) alpha = Rebuild(this, *alpha_, rect.width, rect.height, cut, done, total);
    services().progress->SetPercent(0);
    if (!colour || (alphaEnabled_ && !alpha)) return false;

    DropWorkingCopies();
    DropMask();
    ReplaceAnimations(std::move(colour), std::move(alpha));
    if (IsTileMap()) ProjectHost().TileMapCropped(*this, rect);
    return true;
}

} // namespace quillet
