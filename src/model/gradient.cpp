/*
 * Maps positions and fractions onto a run of consecutive palette indices that may run up or down
 * from start to end. FirstIndex and NextIndex walk the run with `position` as a wrapping cursor,
 * which SetRange and Reverse reset. IndexForFraction picks an index for a fraction, optionally
 * dithered. CycleStep rotates the palette entries inside the run.
 */
#include "model/gradient.h"

#include "base/numeric.h"
#include "base/services.h"
#include "model/dither.h"
#include "model/palette.h"

#include <cstdlib>
#include <utility>

namespace quillet {

void TGradient::SetRange(int startIndex, int endIndex) {
    start = Clamp(startIndex, 0, 255);
    end = Clamp(endIndex, 0, 255);
    position = 0;
}

void TGradient::Reverse() {
    std::swap(start, end);
    position = 0;
}

// Inclusive count that ignores direction: start 3, end 7 and start 7, end 3 both give 5.
int TGradient::Length() const {
    return std::abs(end - start) + 1;
}

// Example: start 10, end 6 (descending, length 5), k = 7 gives offset 2 and index 8.
int TGradient::IndexAt(int64_t k) const {
    int offset = int(PositiveMod(k, Length()));
    return Descending() ? start - offset : start + offset;
}

// Example with length 5 and f = 0.6: e = 2.4. Without dithering this rounds to step 2. With
// ordered or jittered dithering it truncates to 2 and takes step 3 only when 0.4 exceeds the
// threshold at the (possibly shifted) pixel. The clamp keeps an f outside 0..1 inside the run.
int TGradient::IndexForFraction(double f, int ditherKind, int64_t x, int64_t y) const {
    int64_t last = Length() - 1;
    int64_t d;
    if (ditherKind != kDitherOrdered && ditherKind != kDitherJittered) {
        d = Round(f * double(last));
    } else {
        double e = f * double(last);
        d = Trunc(e);
        int64_t gx = x, gy = y;
        if (ditherKind == kDitherJittered) {
            gx = x + services().random->Next(4);
            gy = y - services().random->Next(4); // may go negative: the matrix lookup wraps it
        }
        if (e - double(d) > DitherThreshold(gx, gy)) ++d;
    }
    d = Clamp<int64_t>(d, 0, last);
    return int(Descending() ? start - d : start + d);
}

int TGradient::FirstIndex() {
    position = 0;
    return start;
}

// Start 5, end 7: the walk after FirstIndex gives 6, 7, 5, 6, …
int TGradient::NextIndex() {
    position = position + 1 >= Length() ? 0 : position + 1;
    return Descending() ? start - position : start + position;
}

void TGradient::DrawPreview(uint32_t* pixels, int width, int height, const TPalette& palette) const {
    if (!pixels || width <= 0 || height <= 0) return;
    const auto& entries = palette.GetEntries();
    int length = Length();
    for (int x = 0; x < width; ++x) {
        // Column x gets step x * length / width; with width 100 and length 4, columns 0..24 show
        // the first colour.
        const auto& e = entries[IndexAt(int64_t(x) * length / width)];
        uint32_t colour = 0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
        for (int64_t y = 0; y < height; ++y)
            pixels[y * width + x] = colour;
    }
}

// Example: s = 2, e = 4 holding A, B, C becomes C, A, B. Speed only gates the step here. Changed()
// makes cached palette tables be rebuilt.
bool TGradient::CycleStep(TPalette& palette) const {
    if (!enabled || speed <= 0 || start == end) return false;
    auto& entries = palette.GetEntries();
    int s = Clamp(start, 0, 255), e = Clamp(end, 0, 255);
    TPaletteEntry saved = entries[e];
    if (s < e) {
        for (int i = e; i > s; --i)
            entries[i] = entries[i - 1];
    } else {
        for (int i = e; i < s; ++i)
            entries[i] = entries[i + 1];
    }
    entries[s] = saved;
    palette.Changed();
    return true;
}

} // namespace quillet
