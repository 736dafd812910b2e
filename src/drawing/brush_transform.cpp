// The Brush menu's transformations. Each builds its result in pending frames and commits only when the
// whole result exists; a size outside 1..32767 is refused before anything is allocated.
#include "drawing/brush.h"

#include "base/numeric.h"
#include "base/services.h"
#include "model/gradient.h"
#include "model/palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quillet {

namespace {

double RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

} // namespace

bool TZBrush::Resample(int32_t width, int32_t height) {
    if (!CheckSize(width, height)) return false;
    Pending pending;
    if (!MakePending(width, height, pending)) return false;
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i)
        columns[size_t(i)] = int32_t(int64_t(i) * width_ / width);
    auto scale = [&](const TFrame& from, TFrame& to) {
        for (int32_t d = 0; d < height; ++d) {
            // Rows are picked the same way from the old height.
            const uint8_t* src = from.Row(int32_t(int64_t(d) * height_ / height));
            uint8_t* dst = to.Row(d);
            for (int32_t i = 0; i < width; ++i)
                dst[i] = src[columns[size_t(i)]];
        }
    };
    for (size_t f = 0; f < frames_.size(); ++f) {
        scale(*frames_[f], *pending.colour[f]);
        // Alpha frames are scaled with the same column and row picks, so they stay aligned with
        // the colour frames.
        if (!alphaFrames_.empty()) scale(*alphaFrames_[f], *pending.alpha[f]);
    }
    Commit(pending);
    return true;
}

TPoint TZBrush::RotatedSize(int32_t width, int32_t height, double degrees) {
    // This is the same corner computation Rotate uses, so for the brush's own size it predicts
    // Rotate's result.
    const double a = -degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double xs[4] = {0, double(width) - 1, double(width) - 1, 0};
    const double ys[4] = {0, 0, double(height) - 1, double(height) - 1};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int k = 0; k < 4; ++k) {
        // Corners are rotated and rounded separately, and the size spans the rounded extremes.
        // Example: 3 by 2 at 90 degrees maps the corners to (0,0), (0,-2), (1,-2), (1,0), giving 2
        // by 3.
        const double x = RoundHalfEven(xs[k] * c - ys[k] * s), y = RoundHalfEven(xs[k] * s + ys[k] * c);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double w = maxX - minX + 1, h = maxY - minY + 1;
    // Capping at 1e9 keeps the conversion to int32_t defined for huge inputs.
    return {int32_t(std::min(w, 1e9)), int32_t(std::min(h, 1e9))};
}

bool TZBrush::Rotate(bool antialias, double degrees) {
    // NaN and infinite angles are refused before any size is computed.
    if (!std::isfinite(degrees)) return false;
    const double a = -degrees * std::numbers::pi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double xs[4] = {0, double(width_) - 1, double(width_) - 1, 0};
    const double ys[4] = {0, 0, double(height_) - 1, double(height_) - 1};
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int k = 0; k < 4; ++k) {
        const int64_t x = int64_t(RoundHalfEven(xs[k] * ca - ys[k] * sa));
        const int64_t y = int64_t(RoundHalfEven(xs[k] * sa + ys[k] * ca));
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const int64_t newWidth = maxX - minX + 1, newHeight = maxY - minY + 1;
    // The int64_t bounds let CheckSize refuse oversized results before MakePending allocates.
    if (!CheckSize(newWidth, newHeight)) return false;
    Pending pending;
    if (!MakePending(int32_t(newWidth), int32_t(newHeight), pending)) return false;

    const double rad = degrees * std::numbers::pi / 180.0;
    // Fixed point with 10 fractional bits: the cosine and sine of the positive angle map each
    // destination point back to its source, undoing the negative-angle rotation used for the
    // bounds.
    const int64_t c = int64_t(RoundHalfEven(std::cos(rad) * 1024));
    const int64_t s = int64_t(RoundHalfEven(std::sin(rad) * 1024));
    // Antialiased colour matches are cached under a 5-6-5 bit RGB key whose largest value is 31 +
    // 252·8 + 31·2048 = 65535; -1 marks an empty entry.
    std::vector<int16_t> cache(65537, -1);
    const TPaletteEntries* cachedFor = nullptr;

    auto rotate = [&](const TFrame& from, TFrame& to, int transparent, bool alphaPlane) {
        const TPaletteEntries& pal = from.Palette();
        if (antialias && !alphaPlane) {
            // A match found for one palette is wrong for another: start afresh when the palette changes.
            if (!cachedFor || !SameColours(*cachedFor, pal))
                std::fill(cache.begin(), cache.end(), int16_t(-1));
            cachedFor = &pal;
        }
        // For alpha planes, levels turns an index into its level and toIndex turns an averaged
        // level back into an index; colour planes get empty tables they never read.
        const auto& levels =
            alphaPlane ? const_cast<TFrame&>(from).AlphaLevels() : std::array<uint8_t, 256>{};
        const auto& toIndex =
            alphaPlane ? const_cast<TFrame&>(from).LevelToIndex() : std::array<uint8_t, 256>{};
        for (int32_t row = 0; row < newHeight; ++row) {
            uint8_t* dst = to.Row(row);
            const int64_t v0 = minY + row;
            for (int32_t col = 0; col < newWidth; ++col) {
                const int64_t u0 = minX + col;
                if (!antialias) {
                    // Shifting by 10 divides by 1024 with flooring, so a source just left of or
                    // above the brush lands at -1 and counts as outside.
                    const int64_t sx = (c * u0 - s * v0) >> 10, sy = (s * u0 + c * v0) >> 10;
                    dst[col] = sx >= 0 && sx < width_ && sy >= 0 && sy < height_ ? from.Row(int32_t(sy))[sx]
                                                                                 : uint8_t(transparent);
                    continue;
                }
                int r = 0, g = 0, b = 0, inside = 0;
                for (int k = 0; k < 4; ++k) {
                    // Four subsamples per pixel at half-pixel offsets: the coordinates are
                    // doubled, and a shift of 11 divides by 2·1024.
                    const int64_t u = 2 * u0 + (k & 1), v = 2 * v0 + (k >> 1);
                    const int64_t sx = (c * u - s * v) >> 11, sy = (s * u + c * v) >> 11;
                    if (sx < 0 || sx >= width_ || sy < 0 || sy >= height_) continue;
                    const uint8_t p = from.Row(int32_t(sy))[sx];
                    if (alphaPlane) {
                        r += levels[p];
                    } else {
                        r += pal[p].red;
                        g += pal[p].green;
                        b += pal[p].blue;
                    }
                    ++inside;
                }
                // With no subsample inside the source the pixel is transparent; otherwise the
                // components are averaged over the subsamples that hit.
                if (inside == 0) {
                    dst[col] = uint8_t(transparent);
                    continue;
                }
                r /= inside;
                g /= inside;
                b /= inside;
                if (alphaPlane) {
                    dst[col] = toIndex[size_t(r)];
                    continue;
                }
                // Example: r = 200, g = 100, b = 50 give 25 + 800 + 12288 = 13113.
                const size_t key = size_t((r >> 3) + ((g & 0xFC) << 3) + ((b >> 3) << 11));
                // A cache miss looks up the nearest palette entry once; later pixels with the same
                // key reuse it.
                if (cache[key] < 0) cache[key] = int16_t(NearestEntry(pal, r, g, b));
                dst[col] = uint8_t(cache[key]);
            }
        }
    };

    size_t done = 0;
    for (size_t f = 0; f < frames_.size(); ++f) {
        rotate(*frames_[f], *pending.colour[f], transparentColor_, false);
        if (!alphaFrames_.empty())
            rotate(*alphaFrames_[f], *pending.alpha[f], alphaFrames_[f]->TransparentIndex(), true);
        // done counts the fully rotated frames and is the number kept after a cancel.
        done = f + 1;
        // Progress is shown only for multi-frame brushes, and cancellation is polled only between
        // frames, never after the last one.
        if (frames_.size() > 1) services().progress->SetPercent(int(done * 100 / frames_.size()));
        if (done < frames_.size() && services().progress->Cancelled()) break;
    }
    if (frames_.size() > 1) services().progress->SetPercent(0);
    // Stopped early: the frames not rotated are dropped rather than kept as blank frames.
    pending.colour.resize(done);
    if (!pending.alpha.empty()) pending.alpha.resize(done);
    Commit(pending);
    kind_ = kBrushMultiColour;
    if (frames_.size() == 1) {
        std::array<bool, 256> used{};
        int colours = 0;
        const TFrame& frame = *frames_.front();
        // The transparent colour counts as the first colour, and the scan stops once a third
        // distinct value appears; a frame using only the transparent colour plus one other becomes
        // single-colour.
        used[transparentColor_] = true;
        colours = 1;
        for (int64_t i = 0; i < frame.PixelCount() && colours <= 2; ++i)
            if (!used[frame.Pixels()[i]]) {
                used[frame.Pixels()[i]] = true;
                ++colours;
            }
        if (colours <= 2) kind_ = kBrushSingleColour;
    }
    return true;
}

void TZBrush::Mirror(int direction) {
    for (auto& frame : frames_)
        frame->Mirror(direction == 1);
    for (auto& frame : alphaFrames_)
        frame->Mirror(direction == 1);
}

// Moves row r of every frame sideways by shifts[r] within a brush grown by `grow` columns (direction 0),
// or column r up and down by shifts[r] within a brush grown by `grow` rows (direction 1).
bool TZBrush::ShiftRows(int direction, const std::vector<int32_t>& shifts, int32_t grow) {
    const bool vertical = direction != 0;
    const int64_t newWidth = vertical ? width_ : int64_t(width_) + grow;
    const int64_t newHeight = vertical ? int64_t(height_) + grow : height_;
    // Shear and Bend keep each shift within 0..grow, which keeps every target inside the enlarged
    // frame.
    if (!CheckSize(newWidth, newHeight)) return false;
    Pending pending;
    if (!MakePending(int32_t(newWidth), int32_t(newHeight), pending)) return false;
    auto shift = [&](const TFrame& from, TFrame& to) {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const int32_t tx = vertical ? x : x + shifts[size_t(y)];
                const int32_t ty = vertical ? y + shifts[size_t(x)] : y;
                to.Row(ty)[tx] = from.Row(y)[x];
            }
    };
    for (size_t f = 0; f < frames_.size(); ++f) {
        shift(*frames_[f], *pending.colour[f]);
        if (!alphaFrames_.empty()) shift(*alphaFrames_[f], *pending.alpha[f]);
    }
    Commit(pending);
    // After a shift the brush is multi-colour and is trimmed back to its shape's bounds by
    // Minimize.
    kind_ = kBrushMultiColour;
    Minimize();
    return true;
}

bool TZBrush::Shear(int direction, int32_t offset) {
    // A zero offset changes nothing and succeeds.
    if (offset == 0) return true;
    const int64_t d = std::abs(int64_t(offset));
    // An offset beyond the size limit goes straight to CheckSize with the grown size, building
    // nothing.
    if (d > kMaxSize) return CheckSize(int64_t(width_) + d, int64_t(height_) + d);
    const int32_t lines = direction == 0 ? height_ : width_;
    // Shifts ramp linearly from 0 to d across the lines; a single line gets factor 1 and step 0.
    const double factor = lines > 1 ? double(d) / double(lines - 1) : 1.0;
    std::vector<int32_t> shifts(static_cast<size_t>(lines));
    for (int32_t r = 0; r < lines; ++r) {
        const int32_t step = int32_t(RoundHalfEven(factor * r));
        // Example: 5 rows with offset 4 give factor 1 and shifts 0, 1, 2, 3, 4; offset -4 gives 4,
        // 3, 2, 1, 0, so a negative shear leans the other way.
        shifts[size_t(r)] = offset > 0 ? step : int32_t(d) - step;
    }
    return ShiftRows(direction, shifts, int32_t(d));
}

bool TZBrush::Bend(int direction, int32_t pivot, int32_t amplitude) {
    const int64_t a = std::abs(int64_t(amplitude));
    if (a > kMaxSize) return CheckSize(int64_t(width_) + a, int64_t(height_) + a);
    const int32_t lines = direction == 0 ? height_ : width_;
    const int32_t p = std::clamp(pivot, 0, lines - 1);
    std::vector<int32_t> shifts(static_cast<size_t>(lines));
    const double half = std::numbers::pi / 2;
    // A quarter sine wave rises from 0 at the first line to the amplitude at the pivot, then a
    // quarter cosine falls back to about 0 at the last line; both loops write the pivot line, with
    // the same value.
    for (int32_t r = 0; r <= p; ++r) {
        const double f = p > 0 ? double(r) / p : double(r);
        shifts[size_t(r)] = int32_t(RoundHalfEven(amplitude * std::sin(half * f)));
    }
    for (int32_t k = 0; p + k < lines; ++k) {
        const double f = lines - 1 - p > 0 ? double(k) / (lines - 1 - p) : 0.0;
        // Example: 5 lines with pivot 2 and amplitude 4 give shifts 0, 3, 4, 3, 0.
        shifts[size_t(p + k)] = int32_t(RoundHalfEven(amplitude * std::cos(half * f)));
    }
    // Negative amplitudes shift towards the start: move everything by |A| so offsets stay non-negative.
    if (amplitude < 0)
        for (int32_t& s : shifts)
            s += int32_t(a);
    return ShiftRows(direction, shifts, int32_t(a));
}

bool TZBrush::DoOutline(int colour, bool invert) {
    // The outline needs one extra pixel on every side.
    if (!CheckSize(int64_t(width_) + 2, int64_t(height_) + 2)) return false;
    const int32_t w = width_ + 2, h = height_ + 2;
    Pending pending;
    if (!MakePending(w, h, pending)) return false;
    const bool alpha = HasAlpha();
    // A foreground alpha of 0 or less means fully opaque; larger values are capped at 255.
    const int fgAlpha = colours_.foregroundAlpha <= 0 ? 255 : std::min(colours_.foregroundAlpha, 255);
    std::vector<uint8_t> shape(size_t(w) * h), marked(static_cast<size_t>(w) * h);
    for (size_t f = 0; f < frames_.size(); ++f) {
        TFrame& to = *pending.colour[f];
        std::fill(shape.begin(), shape.end(), 0);
        std::fill(marked.begin(), marked.end(), 0);
        for (int32_t y = 0; y < height_; ++y) {
            std::memcpy(to.Row(y + 1) + 1, frames_[f]->Row(y), size_t(width_));
            if (alpha) std::memcpy(pending.alpha[f]->Row(y + 1) + 1, alphaFrames_[f]->Row(y), size_t(width_));
            for (int32_t x = 0; x < width_; ++x)
                shape[size_t(y + 1) * w + x + 1] = IsShape(int(f), x, y);
        }
        auto in = [&](int32_t x, int32_t y) { return shape[size_t(y) * w + x] != 0; };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (in(x, y)) continue;
                // A non-shape pixel with a 4-neighbour in the shape becomes outline; diagonal
                // neighbours do not count.
                const bool edge = (y + 1 < h && in(x, y + 1)) || (y > 0 && in(x, y - 1)) ||
                                  (x + 1 < w && in(x + 1, y)) || (x > 0 && in(x - 1, y));
                if (!edge) continue;
                marked[size_t(y) * w + x] = 1;
                to.Row(y)[x] = uint8_t(colour);
                if (alpha) {
                    TFrame& a = *pending.alpha[f];
                    a.Row(y)[x] = a.LevelToIndex()[size_t(fgAlpha)];
                }
            }
        // When inverted, every pixel not painted as outline, the original shape included, is
        // cleared to transparent.
        if (invert)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (!marked[size_t(y) * w + x]) {
                        to.Row(y)[x] = transparentColor_;
                        if (alpha)
                            pending.alpha[f]->Row(y)[x] = uint8_t(pending.alpha[f]->TransparentIndex());
                    }
    }
    Commit(pending);
    kind_ = kBrushMultiColour;
    return true;
}

bool TZBrush::Outline(int colour) {
    return DoOutline(colour, false);
}
bool TZBrush::OutlineInvert(int colour) {
    return DoOutline(colour, true);
}

void TZBrush::Inline(int colour, bool invert) {
    const bool alpha = HasAlpha();
    const int fgAlpha = colours_.foregroundAlpha <= 0 ? 255 : std::min(colours_.foregroundAlpha, 255);
    std::vector<uint8_t> shape(size_t(width_) * height_), painted(static_cast<size_t>(width_) * height_);
    for (size_t f = 0; f < frames_.size(); ++f) {
        for (int32_t y = 0; y < height_; ++y)
            ShapeRow(int(f), y, &shape[size_t(y) * width_]);
        auto in = [&](int32_t x, int32_t y) { return shape[size_t(y) * width_ + x] != 0; };
        std::fill(painted.begin(), painted.end(), 0);
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                if (!in(x, y)) continue;
                // The brush-edge tests come first, so neighbour reads happen only for interior
                // pixels, where all four neighbours exist; only shape pixels touching the edge or
                // a non-shape 4-neighbour are painted.
                const bool border = x == 0 || y == 0 || x == width_ - 1 || y == height_ - 1 ||
                                    !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
                if (!border) continue;
                painted[size_t(y) * width_ + x] = 1;
                frames_[f]->Row(y)[x] = uint8_t(colour);
                if (alpha) alphaFrames_[f]->Row(y)[x] = alphaFrames_[f]->LevelToIndex()[size_t(fgAlpha)];
            }
        // When inverted, every pixel off the painted border becomes transparent, the inside of the
        // shape included.
        if (invert)
            for (int32_t y = 0; y < height_; ++y)
                for (int32_t x = 0; x < width_; ++x)
                    if (!painted[size_t(y) * width_ + x]) {
                        frames_[f]->Row(y)[x] = transparentColor_;
                        if (alpha) alphaFrames_[f]->Row(y)[x] = uint8_t(AlphaTransparentIndex(int(f)));
                    }
    }
    kind_ = kBrushMultiColour;
}

bool TZBrush::Shrink() {
    // A brush two pixels or less in either direction is left as it is and counts as success.
    if (width_ <= 2 || height_ <= 2) return true;
    const int32_t w = width_ - 2, h = height_ - 2;
    Pending pending;
    if (!MakePending(w, h, pending)) return false;
    std::vector<uint8_t> shape(size_t(width_) * height_);
    for (size_t f = 0; f < frames_.size(); ++f) {
        for (int32_t y = 0; y < height_; ++y)
            ShapeRow(int(f), y, &shape[size_t(y) * width_]);
        auto in = [&](int32_t x, int32_t y) { return shape[size_t(y) * width_ + x] != 0; };
        for (int32_t y = 1; y < height_ - 1; ++y)
            for (int32_t x = 1; x < width_ - 1; ++x) {
                // Erosion: a pixel survives only when it and its four neighbours are all shape,
                // and it moves one up and one left because the outer ring is dropped.
                if (!(in(x, y) && in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1))) continue;
                pending.colour[f]->Row(y - 1)[x - 1] = frames_[f]->Row(y)[x];
                if (HasAlpha()) pending.alpha[f]->Row(y - 1)[x - 1] = alphaFrames_[f]->Row(y)[x];
            }
    }
    Commit(pending);
    // Rectangle and ellipse kinds become multi-colour; other kinds are kept.
    if (kind_ == kBrushRectangle || kind_ == kBrushEllipse) kind_ = kBrushMultiColour;
    return true;
}

void TZBrush::MakeSingleColor() {
    // Only single- and multi-colour brushes are converted; other kinds return unchanged.
    if (kind_ != kBrushSingleColour && kind_ != kBrushMultiColour) return;
    kind_ = kBrushSingleColour;
    std::vector<uint8_t> shape(static_cast<size_t>(width_));
    for (size_t f = 0; f < frames_.size(); ++f)
        for (int32_t y = 0; y < height_; ++y) {
            ShapeRow(int(f), y, shape.data());
            uint8_t* row = frames_[f]->Row(y);
            for (int32_t x = 0; x < width_; ++x)
                if (shape[size_t(x)]) row[x] = paintColor_;
        }
}

void TZBrush::Minimize() {
    // The bounds start inverted, so a right of -1 afterwards means no frame has a shape pixel and
    // the brush is kept.
    int32_t left = width_, top = height_, right = -1, bottom = -1;
    std::vector<uint8_t> shape(static_cast<size_t>(width_));
    // The box covers the shape of all frames together, so every frame is cropped to the same
    // rectangle.
    for (size_t f = 0; f < frames_.size(); ++f)
        for (int32_t y = 0; y < height_; ++y) {
            ShapeRow(int(f), y, shape.data());
            for (int32_t x = 0; x < width_; ++x)
                if (shape[size_t(x)]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
    if (right < 0) return;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    // Already tight: nothing is allocated.
    if (w == width_ && h == height_) return;
    Pending pending;
    // A refused allocation keeps the untrimmed brush without reporting it.
    if (!MakePending(w, h, pending)) return;
    for (size_t f = 0; f < frames_.size(); ++f)
        for (int32_t y = 0; y < h; ++y) {
            std::memcpy(pending.colour[f]->Row(y), frames_[f]->Row(top + y) + left, size_t(w));
            if (HasAlpha())
                std::memcpy(pending.alpha[f]->Row(y), alphaFrames_[f]->Row(top + y) + left, size_t(w));
        }
    Commit(pending);
}

void TZBrush::RemapToPalette() {
    if (!palette_) return;
    // The transparent colour follows the first frame's remapping, so it keeps pointing at the same
    // colour.
    int transparent = transparentColor_;
    for (auto& frame : frames_) {
        // The frame's own palette is overwritten by SetPalettes: keep it aside as the previous one.
        const TPaletteEntries old = frame->Palette();
        frame->SetPalettes(palette_->GetEntries(), old);
        // ApplyPaletteChange returns where transparentColor_ lands; only the first frame's answer
        // is kept.
        const int mapped = frame->ApplyPaletteChange(false, transparentColor_);
        if (frame.get() == frames_.front().get()) transparent = mapped;
        frame->SetPalette(palette_->GetEntries(), true, false);
    }
    transparentColor_ = uint8_t(transparent);
}

void TZBrush::RemapToGradient(const TGradient& gradient) {
    if (!palette_) return;
    const TPaletteEntries& current = palette_->GetEntries();
    // The walk runs from start to end inclusive in either direction, wrapping indices through &
    // 0xFF: start 10 and end 5 visit 10, 9, 8, 7, 6, 5.
    const int step = gradient.end >= gradient.start ? 1 : -1;
    std::array<uint8_t, 256> assign{};
    for (auto& frame : frames_) {
        const TPaletteEntries& own = frame->Palette();
        for (int i = 0; i < 256; ++i) {
            // Each of the frame's 256 own colours is mapped to the nearest gradient entry by
            // squared RGB distance.
            int64_t best = INT64_MAX;
            int found = gradient.start & 0xFF;
            for (int g = gradient.start;; g += step) {
                const auto& e = current[size_t(g & 0xFF)];
                const int64_t dr = e.red - own[size_t(i)].red, dg = e.green - own[size_t(i)].green,
                              db = e.blue - own[size_t(i)].blue;
                const int64_t d = dr * dr + dg * dg + db * db;
                if (d <= best) { // ties go to the later index of the walk
                    best = d;
                    found = g & 0xFF;
                }
                if (g == gradient.end) break;
            }
            assign[size_t(i)] = uint8_t(found);
        }
        // The frame takes the current palette, then every pixel is rewritten through the table
        // built from its old palette.
        frame->SetPalette(current, true, false);
        uint8_t* p = frame->Pixels();
        for (int64_t i = 0; i < frame->PixelCount(); ++i)
            p[i] = assign[p[i]];
    }
    // The transparent colour is mapped through the table of the last frame processed.
    transparentColor_ = assign[transparentColor_];
}

void TZBrush::SwapColors(uint8_t a, uint8_t b) {
    // Swapping a colour with itself changes nothing.
    if (a == b) return;
    for (auto& frame : frames_) {
        // Only colour frames are touched; alpha frames keep their values.
        uint8_t* p = frame->Pixels();
        for (int64_t i = 0; i < frame->PixelCount(); ++i)
            p[i] = p[i] == a ? b : p[i] == b ? a : p[i];
    }
}

} // namespace quillet
