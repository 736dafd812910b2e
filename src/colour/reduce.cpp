/*
 * Turns true-colour BGRA bitmaps into indexed frames, and builds or applies palettes for indexed
 * frames. ReduceBitmapToFrame chooses a colour map, either the frame's palette, the bitmap's exact
 * colours when they fit, or a median-cut selection from TColorQuantizer, then maps pixels through
 * TNearestColour or, row by row, TDitherMapper. BitmapToFrame adds an alpha frame on a grey ramp,
 * BuildOptimizedPalette derives one palette from several frames' index counts, and RemapDithered
 * re-dithers an indexed plane onto another palette. The IndexedImage overloads of
 * ReduceBitmapToFrame and RemapDithered check the frame first and write its palette and colour
 * count back only on success.
 */
#include "colour/reduce.h"

#include "base/services.h"
#include "base/texts.h"
#include "colour/progress.h"
#include "colour/quantizer.h"
#include "model/palette.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillet {

using colour_detail::ProgressScope;

namespace {

// The byte count must match exactly; the product is taken in 64 bits so large sizes cannot
// overflow.
bool ValidBitmap(const RgbaImage& bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.bgra.size() == uint64_t(bitmap.width) * uint64_t(bitmap.height) * 4;
}

bool ValidFrame(const IndexedImage& frame) {
    return frame.width > 0 && frame.height > 0 &&
           frame.pixels.size() == uint64_t(frame.width) * uint64_t(frame.height);
}

// The plane borrows the frame's pixel buffer, so it stays valid only while `frame.pixels` is not
// resized.
TIndexedPlane PlaneOf(IndexedImage& frame) {
    return {frame.width, frame.height, frame.pixels.data()};
}

std::string NotTrueColour() {
    return Text("STRING_CONST.colour.error.not24Bit");
}
std::string BadColourCount() {
    return Text("STRING_CONST.colour.error.colourCount");
}
std::string OutOfMemory() {
    return Text("STRING_CONST.0016");
}

// The brightness the palette sorts by.
int Brightness(const TPaletteEntry& e) {
    return GrayValue(e);
}

// Rows are packed at width × 4 bytes with no padding, as ValidBitmap requires.
const uint8_t* BitmapRow(const RgbaImage& bitmap, int64_t y) {
    return bitmap.bgra.data() + y * int64_t(bitmap.width) * 4;
}

// Each pixel of the common area becomes the nearest of the first `count` entries of `map`.
void MapNearest(const RgbaImage& bitmap, TIndexedPlane plane, const TPaletteEntries& map, int count) {
    // Only the area both images share is written; plane pixels outside it keep their indices.
    const int32_t width = std::min(bitmap.width, plane.width);
    const int32_t height = std::min(bitmap.height, plane.height);
    TNearestColour nearest(map.data(), std::max(count, 1));
    ProgressScope progress;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = BitmapRow(bitmap, y);
        uint8_t* dst = plane.pixels + int64_t(y) * plane.width;
        for (int32_t x = 0; x < width; ++x, src += 4)
            dst[x] = nearest.Find(src[2], src[1], src[0]);
        progress.Report(y, height);
    }
}

} // namespace

// Returns nothing for an invalid bitmap or one with more than 256 distinct colours; otherwise the
// distinct colours, brightest first, each with flag 0.
std::optional<TExactColours> ExactColors(const RgbaImage& bitmap) {
    if (!ValidBitmap(bitmap)) return std::nullopt;
    // Open addressing over 1024 slots: at most 257 colours ever go in.
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::array<uint32_t, 1024> slots;
    slots.fill(kEmpty);
    std::vector<TPaletteEntry> found;
    found.reserve(256);
    const int64_t pixels = int64_t(bitmap.width) * bitmap.height;
    const uint8_t* p = bitmap.bgra.data();
    // kEmpty cannot equal a 24-bit colour, so the first pixel is never skipped; after it, each
    // pixel in a run of one colour costs a single comparison.
    uint32_t lastColour = kEmpty;
    for (int64_t i = 0; i < pixels; ++i, p += 4) {
        const uint32_t colour = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        if (colour == lastColour) continue;
        lastColour = colour;
        // The hash's top 10 bits pick one of the 1024 slots; collisions probe forward with
        // wrap-around, and since at most 256 slots ever fill, an empty one is always found.
        uint32_t slot = (colour * 2654435761u) >> 22;
        while (slots[slot] != kEmpty && slots[slot] != colour)
            slot = (slot + 1) & 1023;
        if (slots[slot] == colour) continue;
        if (found.size() == 256) return std::nullopt; // the 257th colour
        slots[slot] = colour;
        found.push_back({p[2], p[1], p[0], 0});
    }
    // stable_sort keeps colours of equal brightness in the order they first appear in the bitmap.
    std::stable_sort(found.begin(), found.end(), [](const TPaletteEntry& a, const TPaletteEntry& b) {
        return Brightness(a) > Brightness(b);
    });
    TExactColours result;
    std::copy(found.begin(), found.end(), result.palette.begin());
    result.count = int(found.size());
    return result;
}

void MapBitmapNearest(const RgbaImage& bitmap, TIndexedPlane plane, const TPaletteEntries& palette) {
    if (!ValidBitmap(bitmap) || !plane.pixels) return;
    MapNearest(bitmap, plane, palette, 256);
}

void MapBitmapNearest(const RgbaImage& bitmap, IndexedImage& frame) {
    if (!ValidFrame(frame)) return;
    MapBitmapNearest(bitmap, PlaneOf(frame), frame.palette);
}

// Returns an empty string on success, otherwise the message of the first failed check. `palette`
// and `*paletteColours` change only when the picture gets its own palette, and only after every
// pixel is mapped.
std::string ReduceBitmapToFrame(const RgbaImage& bitmap, TIndexedPlane plane, TPaletteEntries& palette,
                                int colours, bool useFramePalette, TReductionOption option,
                                int* paletteColours) {
    if (!ValidBitmap(bitmap)) return NotTrueColour();
    if (!plane.pixels || plane.width <= 0 || plane.height <= 0)
        return Text("STRING_CONST.colour.error.invalidFrame");
    if (colours < 1 || colours > 256) return BadColourCount();

    // With the frame's palette the map is this copy and `mapColours` stays at `colours`.
    TPaletteEntries map = palette;
    int mapColours = colours;
    if (!useFramePalette) {
        // The picture's own colours serve only when all of them fit; a picture with more colours
        // than asked for is reduced like any other.
        std::optional<TExactColours> exact = ExactColors(bitmap);
        // For example, with 64 asked, a bitmap of 40 distinct colours keeps exactly those and
        // mapColours becomes 40; one of 300 has no exact result and is quantized to at most 64.
        if (exact && exact->count <= colours) {
            map = exact->palette;
            mapColours = exact->count;
        } else {
            TColorQuantizer quantizer;
            // Nothing has been written yet when the memory budget refuses the histogram.
            if (!quantizer.StartHistogram()) return OutOfMemory();
            for (int32_t y = 0; y < bitmap.height; ++y)
                quantizer.CountBgra(BitmapRow(bitmap, y), bitmap.width);
            std::vector<TPaletteEntry> selected = quantizer.SelectColours(colours);
            // Cleared first so entries past the selected colours are default rather than left over
            // from the frame's palette.
            map = TPaletteEntries{};
            std::copy(selected.begin(), selected.end(), map.begin());
            mapColours = int(selected.size());
        }
        for (auto& e : map)
            e.flag = 0;
    }

    const int32_t width = std::min(bitmap.width, plane.width);
    const int32_t height = std::min(bitmap.height, plane.height);
    if (option == TReductionOption::NearestColor) {
        // A palette of the picture's own offers only the colours chosen for it: the black
        // entries after them would add a colour the caller did not ask for.
        MapNearest(bitmap, plane, map, useFramePalette ? 256 : mapColours);
    } else {
        // With the frame's palette the colour map is its first `colours` entries; an own
        // palette is mapped onto the colours it defines.
        const int candidates = useFramePalette ? colours : std::max(mapColours, 1);
        TDitherMapper mapper(map.data(), candidates, width);
        std::vector<uint8_t> rgb(size_t(width) * 3);
        ProgressScope progress;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* src = BitmapRow(bitmap, y);
            for (int32_t x = 0; x < width; ++x) {
                rgb[size_t(x) * 3] = src[x * 4 + 2];
                rgb[size_t(x) * 3 + 1] = src[x * 4 + 1];
                rgb[size_t(x) * 3 + 2] = src[x * 4];
            }
            // Rows must reach the mapper top to bottom, one call each, since it carries error into
            // the next row and alternates direction.
            mapper.MapRow(rgb.data(), plane.pixels + int64_t(y) * plane.width);
            progress.Report(y, height);
        }
    }
    if (!useFramePalette) {
        palette = map;
        if (paletteColours) *paletteColours = mapColours;
    }
    return {};
}

// `defined` starts at the frame's own count, which the inner call leaves untouched when the
// frame's palette is used; it is stored only on success.
std::string ReduceBitmapToFrame(const RgbaImage& bitmap, IndexedImage& frame, int colours,
                                bool useFramePalette, TReductionOption option) {
    if (!ValidFrame(frame)) return Text("STRING_CONST.colour.error.invalidFrame");
    int defined = frame.colours;
    std::string error = ReduceBitmapToFrame(bitmap, PlaneOf(frame), frame.palette, colours, useFramePalette,
                                            option, &defined);
    if (error.empty()) frame.colours = defined;
    return error;
}

// The alpha frame is written only after the colour frame succeeds, and only when an alpha frame is
// given, the bitmap has alpha and the alpha frame is valid; otherwise it stays untouched.
std::string BitmapToFrame(const RgbaImage& bitmap, IndexedImage& frame, IndexedImage* alphaFrame,
                          bool useTargetPalette, TReductionOption option, int colours) {
    std::string error = ReduceBitmapToFrame(bitmap, frame, colours, useTargetPalette, option);
    if (!error.empty() || !alphaFrame || !bitmap.hasAlpha || !ValidFrame(*alphaFrame)) return error;
    const int32_t width = std::min(bitmap.width, alphaFrame->width);
    const int32_t height = std::min(bitmap.height, alphaFrame->height);
    bool anyAlpha = false;
    // Scans every alpha byte of the bitmap, not only the common area; when all are zero, the alpha
    // frame is filled with 255 instead.
    for (size_t i = 3; i < bitmap.bgra.size() && !anyAlpha; i += 4)
        anyAlpha = bitmap.bgra[i] != 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = BitmapRow(bitmap, y);
        uint8_t* dst = alphaFrame->pixels.data() + int64_t(y) * alphaFrame->width;
        for (int32_t x = 0; x < width; ++x)
            dst[x] = anyAlpha ? src[x * 4 + 3] : 255;
    }
    // Index i is grey i, so each alpha byte stored as an index shows as that grey level.
    for (int i = 0; i < 256; ++i)
        alphaFrame->palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    alphaFrame->colours = 256;
    return error;
}

// The first `colours` entries, clamped to 0..256, are copied and the rest reset; the palette is
// replaced even when the source's pixel buffer does not match its size and no pixels are copied.
void BitmapToFrame(const IndexedImage& bitmap, IndexedImage& frame) {
    if (!ValidFrame(frame)) return;
    const int defined = std::clamp(bitmap.colours, 0, 256);
    frame.palette = TPaletteEntries{};
    std::copy(bitmap.palette.begin(), bitmap.palette.begin() + defined, frame.palette.begin());
    frame.colours = defined;
    if (bitmap.pixels.size() != uint64_t(std::max(bitmap.width, 0)) * uint64_t(std::max(bitmap.height, 0)))
        return;
    const int32_t width = std::min(bitmap.width, frame.width);
    const int32_t height = std::min(bitmap.height, frame.height);
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(bitmap.pixels.data() + int64_t(y) * bitmap.width, width,
                    frame.pixels.data() + int64_t(y) * frame.width);
}

// Out-of-range `colours` gives an error with `result` untouched; no frames gives an all-default
// palette.
TColourResult BuildOptimizedPalette(std::span<const TIndexedPicture> frames, int colours, bool merge,
                                    bool exact, TPaletteEntries& result) {
    TColourResult outcome;
    if (colours < 1 || colours > 256) {
        outcome.error = BadColourCount();
        return outcome;
    }
    TPaletteEntries palette{};
    if (frames.empty()) {
        result = palette;
        return outcome;
    }

    // Counts stay per frame because the quantizer pass weights each frame's own palette colours by
    // that frame's counts.
    std::vector<std::array<uint64_t, 256>> counts(frames.size());
    std::array<uint64_t, 256> total{};
    for (size_t f = 0; f < frames.size(); ++f) {
        auto& c = counts[f];
        c.fill(0);
        const uint8_t* p = frames[f].pixels;
        if (p)
            for (int64_t i = 0; i < frames[f].pixelCount; ++i)
                ++c[p[i]];
        for (int i = 0; i < 256; ++i)
            total[i] += c[i];
    }

    // The exact path looks every used index up in the first frame's palette, whatever the other
    // frames' palettes hold, and is skipped when the first frame has none.
    if (exact && frames.front().palette) {
        const TPaletteEntries& first = *frames.front().palette;
        std::vector<TPaletteEntry> collected;
        // Collecting stops once colours + 1 entries are in, enough to know they do not fit. With 4
        // colours and five used indices of which two entries are equal, `merge` keeps four and
        // succeeds; without it, the five go to the quantizer.
        for (int i = 0; i < 256 && int(collected.size()) <= colours; ++i) {
            if (total[i] == 0) continue;
            if (merge && std::find(collected.begin(), collected.end(), first[i]) != collected.end()) continue;
            collected.push_back(first[i]);
        }
        if (int(collected.size()) <= colours) {
            std::copy(collected.begin(), collected.end(), palette.begin());
            result = palette;
            return outcome;
        }
    }

    TColorQuantizer quantizer;
    if (!quantizer.StartHistogram()) {
        outcome.error = OutOfMemory();
        return outcome;
    }
    ProgressScope progress;
    for (size_t f = 0; f < frames.size(); ++f) {
        // Cancel is polled between frames, never before the first; a cancelled build leaves
        // `result` untouched.
        if (f > 0 && progress.Cancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        if (frames[f].palette) {
            const TPaletteEntries& own = *frames[f].palette;
            // Each index adds its entry's colour as often as the frame's pixels use it, so the
            // histogram follows the pixels without reading them again.
            for (int i = 0; i < 256; ++i)
                quantizer.CountColour(own[i].red, own[i].green, own[i].blue, counts[f][i]);
        }
        progress.Report(int64_t(f), int64_t(frames.size()));
    }
    std::vector<TPaletteEntry> selected = quantizer.SelectColours(colours);
    std::copy(selected.begin(), selected.end(), palette.begin());
    result = palette;
    return outcome;
}

TColourResult BuildOptimizedPalette(std::span<const IndexedImage* const> frames, int colours, bool merge,
                                    bool exact, TPaletteEntries& result) {
    std::vector<TIndexedPicture> pictures;
    pictures.reserve(frames.size());
    for (const IndexedImage* frame : frames)
        if (frame) pictures.push_back({frame->pixels.data(), int64_t(frame->pixels.size()), &frame->palette});
    return BuildOptimizedPalette(pictures, colours, merge, exact, result);
}

// Each index is turned back into its colour through `current`, and the colours are dithered onto
// all 256 `target` entries. An invalid plane returns a default outcome without an error.
TColourResult RemapDithered(TIndexedPlane plane, const TPaletteEntries& current,
                            const TPaletteEntries& target) {
    TColourResult outcome;
    if (!plane.pixels || plane.width <= 0 || plane.height <= 0) return outcome;
    const uint64_t bytes = uint64_t(plane.width) * uint64_t(plane.height);
    if (!MayAllocate(bytes)) {
        outcome.error = OutOfMemory();
        return outcome;
    }
    // The new indices collect here and replace the plane only once every row is mapped.
    std::vector<uint8_t> mapped(bytes);
    TDitherMapper mapper(target.data(), 256, plane.width);
    std::vector<uint8_t> rgb(size_t(plane.width) * 3);
    ProgressScope progress;
    for (int32_t y = 0; y < plane.height; ++y) {
        // Polled before every row, the first included.
        if (progress.Cancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        const uint8_t* src = plane.pixels + int64_t(y) * plane.width;
        for (int32_t x = 0; x < plane.width; ++x) {
            const TPaletteEntry& e = current[src[x]];
            rgb[size_t(x) * 3] = e.red;
            rgb[size_t(x) * 3 + 1] = e.green;
            rgb[size_t(x) * 3 + 2] = e.blue;
        }
        mapper.MapRow(rgb.data(), mapped.data() + int64_t(y) * plane.width);
        progress.Report(y, plane.height);
    }
    std::copy(mapped.begin(), mapped.end(), plane.pixels);
    return outcome;
}

TColourResult RemapDithered(IndexedImage& frame, const TPaletteEntries& target) {
    // On success the frame takes `target` with all 256 entries counted as defined; on failure or
    // cancel it keeps its palette.
    if (!ValidFrame(frame)) return {Text("STRING_CONST.colour.error.invalidFrame"), false};
    TColourResult outcome = RemapDithered(PlaneOf(frame), frame.palette, target);
    if (outcome.Ok()) {
        frame.palette = target;
        frame.colours = 256;
    }
    return outcome;
}

} // namespace quillet
