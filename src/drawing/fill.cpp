/*
 * Flood fill in two phases: a region is first built into a reusable one-bit-per-pixel plane, then
 * painted. The region comes either from a seed fill, which matches by palette index or colour
 * distance and optionally by alpha level, or from scan-line rasterising a polygon. PaintRegion
 * then walks that plane run by run in the chosen style. Gradient styles compute a fraction from 0
 * to 1 per pixel, write gradient indices straight into the frame and may raise an alpha target
 * through UniteAlpha. The other styles go through the painter, and EndShape closes every non-empty
 * paint. FloodFill clamps the settings, keeps one static TFillRegion between calls and resets it
 * before each build.
 */
#include "drawing/fill.h"

#include "base/numeric.h"
#include "base/services.h"
#include "base/texts.h"
#include "model/alpha_tables.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/gradient.h"
#include "model/palette.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

// Looks up one caption per style code by appending each key to a shared text-key prefix; the array
// is sized by kFillStyleCount, so the list has one entry per code, in code order.
std::vector<std::string> FloodFillStyleNames() {
    static const char* const kKeys[kFillStyleCount] = {
        "currentPaintMode",
        "outline",
        "circularGradient",
        "horizontalGradient",
        "verticalGradient",
        "linearGradient",
        "horizontalLineContour",
        "verticalLineContour",
        "contourGradient",
        "radialGradient",
        "brushWrap",
        "brushPattern",
    };
    std::vector<std::string> names;
    for (const char* key : kKeys)
        names.push_back(Text(std::string("STRING_CONST.shapes.fillStyle.") + key));
    return names;
}

// Three captions in the order none, ordered, random.
std::vector<std::string> FillDitheringNames() {
    return {Text("STRING_CONST.shapes.dithering.none"), Text("STRING_CONST.shapes.dithering.ordered"),
            Text("STRING_CONST.shapes.dithering.random")};
}

// An out-of-range style or dithering falls back to its default rather than to the nearest edge,
// while tolerance is clipped: 300 becomes 255 and -4 becomes 0.
void TFloodFillSettings::Clamp() {
    if (style < 0 || style >= kFillStyleCount) style = kFillCurrentPaintMode;
    tolerance = quillet::Clamp(tolerance, 0, 255);
    if (dithering < kDitherNone || dithering > kDitherJittered) dithering = kDitherNone;
}

// ---------------------------------------------------------------------------------------------
// The region plane

bool TFillRegion::Reset(int32_t width, int32_t height) {
    // A zero or negative size is refused before anything changes, so the previous plane, sizes and
    // bounds stay as they were.
    if (width <= 0 || height <= 0) return false;
    // Words per row, rounded up: width 100 gives 2, 128 gives 2, 129 gives 3.
    const int64_t words = (int64_t(width) + 63) / 64;
    // Clearing only minY_..maxY_ is enough because SetRun is the only writer of bits and always
    // widens the bounds to cover what it sets.
    if (width == width_ && height == height_) {
        // Same plane again: only the rows the last region touched need clearing.
        if (!Empty())
            std::memset(Row(minY_), 0, size_t(int64_t(maxY_ - minY_ + 1) * words_) * sizeof(uint64_t));
    } else {
        // Computed in 64 bits before asking the budget, e.g. 1000 x 1000 gives 16 words x 1000
        // rows x 8 bytes = 128000 bytes.
        const uint64_t bytes = uint64_t(words) * uint64_t(height) * sizeof(uint64_t);
        if (!MayAllocate(bytes)) return false;
        try {
            // Swapping with a fresh zeroed vector releases the old storage and leaves the new
            // plane all clear; if allocation throws, the old plane and sizes are kept.
            std::vector<uint64_t>(size_t(words * height), 0).swap(bits_);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Sizes change only after the allocation has succeeded.
        width_ = width;
        height_ = height;
        words_ = words;
    }
    // min above max is the empty marker that Empty() tests.
    minX_ = minY_ = 1;
    maxX_ = maxY_ = 0;
    return true;
}

// Coordinates outside the plane read as clear, which lets IsBoundary probe neighbours past the
// edges without its own checks.
bool TFillRegion::Test(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return (Row(y)[x >> 6] >> (x & 63)) & 1;
}

void TFillRegion::SetRun(int32_t y, int32_t x1, int32_t x2) {
    if (x1 > x2) return;
    uint64_t* row = Row(y);
    const int64_t w1 = x1 >> 6, w2 = x2 >> 6;
    const uint64_t first = ~uint64_t(0) << (x1 & 63);
    // For x2 & 63 = 6 the shift is 57, leaving the low 7 bits set.
    const uint64_t last = ~uint64_t(0) >> (63 - (x2 & 63));
    if (w1 == w2) {
        row[w1] |= first & last;
    } else {
        row[w1] |= first;
        if (w2 > w1 + 1) std::memset(row + w1 + 1, 0xFF, size_t(w2 - w1 - 1) * sizeof(uint64_t));
        row[w2] |= last;
    }
    // The first run sets the box outright; mixing it with the empty-marker values would give a
    // wrong box.
    if (Empty()) {
        minX_ = x1, maxX_ = x2, minY_ = maxY_ = y;
    } else {
        minX_ = std::min(minX_, x1), maxX_ = std::max(maxX_, x2);
        minY_ = std::min(minY_, y), maxY_ = std::max(maxY_, y);
    }
}

// Finds the first set bit at or after from by masking the starting word and skipping zero words up
// to limit's word, then follows the run across words until the first clear bit, which may lie past
// limit.
bool TFillRegion::NextRun(int32_t y, int32_t from, int32_t limit, int32_t& x1, int32_t& x2) const {
    if (y < 0 || y >= height_) return false;
    from = std::max(from, 0);
    limit = std::min(limit, width_ - 1);
    if (from > limit) return false;
    const uint64_t* row = Row(y);
    int64_t w = from >> 6;
    // Drops the bits below from in the first word.
    uint64_t word = row[w] & (~uint64_t(0) << (from & 63));
    while (word == 0) {
        if (++w > (limit >> 6)) return false;
        word = row[w];
    }
    const int64_t start = w * 64 + std::countr_zero(word);
    // A set bit found in limit's word but beyond limit does not count.
    if (start > limit) return false;
    // The run ends before the first clear bit after start.
    const int64_t lastWord = (int64_t(width_) - 1) >> 6;
    int64_t v = start >> 6;
    uint64_t clear = ~row[v] & (~uint64_t(0) << (start & 63));
    // When a run reaches the end of a row whose width is a multiple of 64, no clear bit exists,
    // and end becomes width_: with width 128 and bits 100..127 set, x2 is 127.
    while (clear == 0 && v < lastWord)
        clear = ~row[++v];
    const int64_t end = clear == 0 ? int64_t(width_) : v * 64 + std::countr_zero(clear);
    x1 = int32_t(start);
    x2 = int32_t(std::min<int64_t>(end, width_) - 1);
    return true;
}

// Expects y and from to lie inside the plane, unlike NextRun. It searches the inverted bits the
// way NextRun searches set ones, and caps the result at limit + 1: with from = 5, limit = 10 and
// bits 5..20 set, the clear bit at 21 gives 11.
int32_t TFillRegion::NextClear(int32_t y, int32_t from, int32_t limit) const {
    if (from > limit) return limit + 1;
    const uint64_t* row = Row(y);
    int64_t w = from >> 6;
    uint64_t clear = ~row[w] & (~uint64_t(0) << (from & 63));
    while (clear == 0) {
        if (++w > (int64_t(limit) >> 6)) return limit + 1;
        clear = ~row[w];
    }
    return int32_t(std::min<int64_t>(w * 64 + std::countr_zero(clear), int64_t(limit) + 1));
}

// Inclusive extents: runs covering x 3..7 on rows 2..4 give the rectangle at (3, 2) with width 5
// and height 3.
TRectangle TFillRegion::Bounds() const {
    if (Empty()) return kEmptyRectangle;
    return MakeRect(minX_, minY_, maxX_ - minX_ + 1, maxY_ - minY_ + 1);
}

// Scans every word of the plane, not only the bounds, and relies on the bits past the width
// staying clear.
int64_t TFillRegion::Count() const {
    int64_t n = 0;
    for (uint64_t w : bits_)
        n += std::popcount(w);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Seed fill

namespace {

// Lookup tables by palette index and by alpha index, where 1 means the index matches; At needs the
// colour to match and, when an alpha row is given, the alpha too.
struct Matcher {
    std::array<uint8_t, 256> colour{};
    std::array<uint8_t, 256> alpha{};
    int single = -1; // the one matching index when no alpha takes part and the tolerance is 0
    // Set only when the alpha frame has the frame's size; when set, the fill reads alpha rows.
    const TFrame* alphaFrame = nullptr;

    bool At(const uint8_t* row, const uint8_t* alphaRow, int32_t x) const {
        return colour[row[x]] && (!alphaRow || alpha[alphaRow[x]]);
    }
};

// At tolerance 0 only the seed's own index matches, even if other indices hold the same colour.
// Otherwise the colour limit is the tolerance scaled to the 0..765 range of summed channel
// differences, so tolerance 255 gives 765 and every index matches.
Matcher MakeMatcher(const TFrame& frame, TFrame* alphaFrame, int32_t x, int32_t y, int tolerance) {
    Matcher m;
    const int seed = frame.GetPixel(x, y);
    if (tolerance <= 0) {
        m.colour[size_t(seed)] = 1;
    } else {
        const TPaletteEntries& pal = frame.Palette();
        const int limit = int(Trunc(double(tolerance) / 255.0 * 765.0));
        for (int i = 0; i < 256; ++i) {
            const int d = std::abs(pal[size_t(i)].red - pal[size_t(seed)].red) +
                          std::abs(pal[size_t(i)].green - pal[size_t(seed)].green) +
                          std::abs(pal[size_t(i)].blue - pal[size_t(seed)].blue);
            m.colour[size_t(i)] = d <= limit;
        }
    }
    // Alpha takes part only when its size equals the frame's, and its levels are compared against
    // the tolerance itself rather than the tripled colour limit, so tolerance 0 requires an equal
    // level.
    if (alphaFrame && alphaFrame->Width() == frame.Width() && alphaFrame->Height() == frame.Height()) {
        m.alphaFrame = alphaFrame;
        const auto& levels = alphaFrame->AlphaLevels();
        const int seedLevel = levels[alphaFrame->GetPixel(x, y)];
        for (int i = 0; i < 256; ++i)
            m.alpha[size_t(i)] = std::abs(levels[size_t(i)] - seedLevel) <= std::max(tolerance, 0);
    } else if (tolerance <= 0) {
        // The byte-compare fast path is used only when matching reduces to one index, with no
        // alpha and no tolerance.
        m.single = seed;
    }
    return m;
}

// Scans right from x while pixels match, up to limit; returns the last matching column.
int32_t ScanRight(const Matcher& m, const uint8_t* row, const uint8_t* alphaRow, int32_t x, int32_t limit) {
    // Compares raw bytes with the single index: 32 at a time with SSE2, then 8 at a time by 64-bit
    // XOR, then byte by byte.
    if (m.single >= 0) {
#if defined(__SSE2__)
        const __m128i pattern = _mm_set1_epi8(char(m.single));
        // A block is read only when all 32 bytes lie at or before limit, so reads never pass it.
        while (x + 32 <= limit + 1) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16));
            const uint32_t equal = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, pattern))) |
                                   (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, pattern))) << 16);
            // countr_one counts the matching bytes from x: a mask with bits 0..4 set and bit 5
            // clear returns x + 4.
            if (equal != 0xFFFFFFFFu) return x + std::countr_one(equal) - 1;
            x += 32;
        }
#endif
        const uint64_t pattern64 = 0x0101010101010101ull * uint64_t(m.single);
        while (x + 8 <= limit + 1) {
            uint64_t v;
            std::memcpy(&v, row + x, 8);
            v ^= pattern64;
            // XOR zeroes the matching bytes; counting from the low end, as memcpy lays the bytes
            // out on little-endian targets, the first non-zero byte is the first mismatch, so 3
            // matching bytes return x + 2.
            if (v != 0) return x + std::countr_zero(v) / 8 - 1;
            x += 8;
        }
        while (x <= limit && row[x] == m.single)
            ++x;
        // Gives x - 1 when the start pixel itself does not match.
        return x - 1;
    }
    while (x <= limit && m.At(row, alphaRow, x))
        ++x;
    return x - 1;
}

// Mirror of ScanRight: walks left down to limit and returns the first matching column of the run
// that ends at x.
int32_t ScanLeft(const Matcher& m, const uint8_t* row, const uint8_t* alphaRow, int32_t x, int32_t limit) {
    if (m.single >= 0) {
#if defined(__SSE2__)
        const __m128i pattern = _mm_set1_epi8(char(m.single));
        // The block x - 31..x stays at or after limit.
        while (x - 32 >= limit - 1) {
            // a covers x - 31..x - 16 and b covers x - 15..x, so the mask's high bits are the
            // bytes nearest x and countl_one counts matches leftward from x.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 31));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 15));
            const uint32_t equal = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, pattern))) |
                                   (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, pattern))) << 16);
            if (equal != 0xFFFFFFFFu) return x - std::countl_one(equal) + 1;
            x -= 32;
        }
#endif
        const uint64_t pattern64 = 0x0101010101010101ull * uint64_t(m.single);
        while (x - 8 >= limit - 1) {
            uint64_t v;
            std::memcpy(&v, row + x - 7, 8);
            v ^= pattern64;
            // The highest non-zero byte is the mismatch nearest x: if x and x - 1 match but x - 2
            // does not, countl_zero / 8 is 2 and the result is x - 1.
            if (v != 0) return x - std::countl_zero(v) / 8 + 1;
            x -= 8;
        }
        while (x >= limit && row[x] == m.single)
            --x;
        return x + 1;
    }
    while (x >= limit && m.At(row, alphaRow, x))
        --x;
    return x + 1;
}

// A row with an inclusive column range already set in the region, whose rows above and below still
// wait to be scanned.
struct Span {
    int32_t y, x1, x2;
};

} // namespace

bool BuildSeedRegion(const TFrame& frame, TFrame* alpha, int32_t x, int32_t y, const TRectangle& bounds,
                     int tolerance, bool isolated, TFillRegion& region) {
    // Reset comes first, so even the early returns leave a cleared plane and an empty region.
    if (!region.Reset(frame.Width(), frame.Height())) return false;
    TRectangle area = MakeRect(0, 0, frame.Width(), frame.Height());
    // Bounds without area mean the whole frame.
    if (HasArea(bounds)) area = Intersect(area, bounds);
    if (!HasArea(area)) return true;
    const int32_t left = area.left, right = area.left + area.width - 1;
    const int32_t top = area.top, bottom = area.top + area.height - 1;
    // A seed outside the area still succeeds, with an empty region that FloodFill paints nothing
    // for.
    if (x < left || x > right || y < top || y > bottom) return true;

    // Built only after the seed is known to be inside, since it reads the seed pixel.
    const Matcher m = MakeMatcher(frame, alpha, x, y, tolerance);
    auto alphaRow = [&](int32_t row) -> const uint8_t* {
        return m.alphaFrame ? m.alphaFrame->Row(row) : nullptr;
    };

    // Non-isolated: every matching pixel of the area, row by row.
    if (!isolated) {
        for (int32_t row = top; row <= bottom; ++row) {
            const uint8_t* pixels = frame.Row(row);
            const uint8_t* alphas = alphaRow(row);
            for (int32_t col = left; col <= right;) {
                if (!m.At(pixels, alphas, col)) {
                    ++col;
                    continue;
                }
                const int32_t end = ScanRight(m, pixels, alphas, col, right);
                region.SetRun(row, col, end);
                // end + 1 is either past right or a mismatch, so scanning resumes at end + 2.
                col = end + 2;
            }
        }
        return true;
    }

    // Scan-line fill on a growable stack of spans: each span is extended to its whole run at once, so
    // any run is visited once and the stack never loses work, however twisted the area.
    std::vector<Span> stack;
    // Grows from col both ways to the whole matching run, sets it, queues it and returns its right
    // end.
    auto extend = [&](int32_t row, int32_t col) {
        const uint8_t* pixels = frame.Row(row);
        const uint8_t* alphas = alphaRow(row);
        const int32_t l = ScanLeft(m, pixels, alphas, col, left);
        const int32_t r = ScanRight(m, pixels, alphas, col, right);
        region.SetRun(row, l, r);
        stack.push_back({row, l, r});
        return r;
    };
    // The seed always matches its own matcher (colour distance 0, level difference 0), so an
    // isolated region is never empty.
    extend(y, x);
    while (!stack.empty()) {
        const Span span = stack.back();
        stack.pop_back();
        // Each popped span scans the row above and the row below only across its own columns.
        for (int32_t row : {span.y - 1, span.y + 1}) {
            if (row < top || row > bottom) continue;
            const uint8_t* pixels = frame.Row(row);
            const uint8_t* alphas = alphaRow(row);
            for (int32_t col = span.x1; col <= span.x2;) {
                // Pixels already set are jumped over to the next clear one, so each run is
                // extended only once.
                if (region.Test(col, row)) {
                    col = region.NextClear(row, col, span.x2);
                    continue;
                }
                if (!m.At(pixels, alphas, col)) {
                    ++col;
                    continue;
                }
                // The pixel after the extended run is a mismatch or past right, so scanning
                // resumes two columns on.
                col = extend(row, col) + 2;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Polygon region

bool BuildPolygonRegion(const std::vector<TPoint>& polygon, int32_t frameWidth, int32_t frameHeight,
                        const TBooleanMap* mask, TFillRegion& region) {
    // Fewer than 3 points fail before the plane is reset.
    if (polygon.size() < 3) return false;
    if (!region.Reset(frameWidth, frameHeight)) return false;
    // The vertices' row range is cut to the frame; a polygon wholly above or below leaves minY
    // above maxY, so no rows are scanned and the result is false.
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    for (const TPoint& p : polygon)
        minY = std::min<int64_t>(minY, p.y), maxY = std::max<int64_t>(maxY, p.y);
    minY = std::max<int64_t>(minY, 0);
    maxY = std::min<int64_t>(maxY, int64_t(frameHeight) - 1);
    std::vector<double> crossings;
    std::vector<uint8_t> maskRow(mask ? size_t(frameWidth) : 0);
    for (int64_t y = minY; y <= maxY; ++y) {
        // Samples each row at its pixel centres.
        const double sy = double(y) + 0.5;
        crossings.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const TPoint& a = polygon[i];
            const TPoint& b = polygon[(i + 1) % polygon.size()];
            // Half-open in y, so a vertex on the scan line counts once.
            if ((a.y <= sy) == (b.y <= sy)) continue;
            // Interpolated x with 64-bit differences: a = (0, 2), b = (6, 5) and sy = 3.5 give 0 +
            // 1.5 x 6 / 3 = 3.
            crossings.push_back(a.x + (sy - a.y) * double(int64_t(b.x) - a.x) / double(int64_t(b.y) - a.y));
        }
        // Sorted crossings pair up into inside spans by the even-odd rule.
        std::sort(crossings.begin(), crossings.end());
        if (mask) mask->ReadLine(0, int32_t(y), frameWidth, maskRow.data());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixel centres x + 0.5 inside [from, to).
            const int64_t x1 = std::max<int64_t>(0, int64_t(std::ceil(crossings[i] - 0.5)));
            const int64_t x2 =
                std::min<int64_t>(int64_t(frameWidth) - 1, int64_t(std::ceil(crossings[i + 1] - 0.5)) - 1);
            if (x1 > x2) continue;
            if (!mask) {
                region.SetRun(int32_t(y), int32_t(x1), int32_t(x2));
                continue;
            }
            // With a mask, only the stretches that are on in the mask within x1..x2 are set.
            for (int64_t x = x1; x <= x2;) {
                if (!maskRow[size_t(x)]) {
                    ++x;
                    continue;
                }
                int64_t end = x;
                while (end + 1 <= x2 && maskRow[size_t(end + 1)])
                    ++end;
                region.SetRun(int32_t(y), int32_t(x), int32_t(end));
                x = end + 1;
            }
        }
    }
    // A polygon cut away entirely by the frame or the mask counts as failure.
    return !region.Empty();
}

// ---------------------------------------------------------------------------------------------
// Painting

void UniteAlpha(TFrame& alpha, const TFrame* before, int32_t x, int32_t y, int level, int opacity) {
    // Nothing happens outside the plane or with a zero level or opacity; both are then capped at
    // 255.
    if (x < 0 || y < 0 || x >= alpha.Width() || y >= alpha.Height() || level <= 0 || opacity <= 0) return;
    level = std::min(level, 255);
    opacity = std::min(opacity, 255);
    const TAlphaTables& tables = AlphaTables();
    const auto& levels = alpha.AlphaLevels();
    uint8_t& pixel = alpha.Row(y)[x];
    const int current = levels[pixel];
    // before is used only where it covers (x, y); otherwise the current alpha is the starting
    // point.
    const bool hasBefore = before && x < before->Width() && y < before->Height();
    const int start = hasBefore ? levels[before->Row(y)[x]] : current;
    // If the pixel is already past what one stamp at this opacity gives over the start, it is left
    // alone, so repeated stamps in one stroke never exceed a single stamp.
    const int cap = tables.unite[opacity][start];
    if (current > cap) return;
    // The level is scaled by opacity through the product table, skipped at full opacity.
    const int scaled = opacity == 255 ? level : tables.product[level][opacity];
    // The united level is clipped to the cap and turned back into an alpha index.
    pixel = alpha.LevelToIndex()[size_t(std::min<int>(tables.unite[scaled][current], cap))];
}

namespace {

// Used as the divisor where an extent is zero, so the division stays finite and the fraction is
// clamped afterwards.
constexpr double kAlmostZero = 0.001;

// Calls f for each run of set pixels of each row of box, top to bottom and left to right; x2 + 1
// is clear, so the next search starts at x2 + 2.
template <class F> void ForEachRun(const TFillRegion& region, const TRectangle& box, F&& f) {
    const int32_t right = box.left + box.width - 1;
    for (int32_t y = box.top; y < box.top + box.height; ++y) {
        int32_t x1, x2;
        for (int32_t from = box.left; region.NextRun(y, from, right, x1, x2); from = x2 + 2)
            f(y, x1, x2);
    }
}

// 4-neighbour test; pixels on the plane's edge count as boundary because outside reads as clear.
bool IsBoundary(const TFillRegion& region, int32_t x, int32_t y) {
    return !region.Test(x - 1, y) || !region.Test(x + 1, y) || !region.Test(x, y - 1) ||
           !region.Test(x, y + 1);
}

// Raises the alpha to full level at the request's opacity, only when an alpha target is given.
void RaiseAlpha(const TFloodFillRequest& request, int32_t x, int32_t y) {
    if (request.alphaTarget && request.opacity > 0)
        UniteAlpha(*request.alphaTarget, request.cleanAlpha, x, y, 255, request.opacity);
}

// Writes gradient colours for t(x, y) over the region, through the mask.
template <class T> void PaintGradient(const TFillRegion& region, const TFloodFillRequest& request, T&& t) {
    // Without a gradient, a default-constructed TGradient is used.
    TFrame& frame = *request.frame;
    const TGradient* gradient = request.gradient;
    TGradient fallback;
    if (!gradient) gradient = &fallback;
    // The mask is read per run starting at x1, hence the x - x1 index.
    std::vector<uint8_t> maskRow(request.mask ? size_t(frame.Width()) : 0);
    ForEachRun(region, region.Bounds(), [&](int32_t y, int32_t x1, int32_t x2) {
        uint8_t* row = frame.Row(y);
        if (request.mask) request.mask->ReadLine(x1, y, x2 - x1 + 1, maskRow.data());
        for (int32_t x = x1; x <= x2; ++x) {
            if (request.mask && !maskRow[size_t(x - x1)]) continue;
            // The fraction is clamped to 0..1 before it picks a gradient index with the dithering
            // setting and position.
            const double f = std::clamp(t(x, y, x1, x2), 0.0, 1.0);
            row[x] = uint8_t(gradient->IndexForFraction(f, request.settings.dithering, x, y));
            // Alpha rises only for pixels that were written.
            RaiseAlpha(request, x, y);
        }
    });
}

double Distance(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

// Marks each pixel that ends its run or has a clear 4-neighbour and emits consecutive marks as one
// FillSpan; going to x2 + 1 flushes a trailing stretch. A run 2..9 with set rows above and below
// gives spans 2..2 and 9..9.
void PaintOutline(IShapePainter& painter, const TFillRegion& region) {
    ForEachRun(region, region.Bounds(), [&](int32_t y, int32_t x1, int32_t x2) {
        int32_t start = -1;
        for (int32_t x = x1; x <= x2 + 1; ++x) {
            const bool edge = x <= x2 && (x == x1 || x == x2 || IsBoundary(region, x, y));
            if (edge && start < 0) start = x;
            if (!edge && start >= 0) {
                painter.FillSpan(y, start, x - 1);
                start = -1;
            }
        }
    });
}

// Distance from c.x over the distance from c.x to the box side on the same side: with box columns
// 0..100 and c.x = 25, x = 0 gives 1 and x = 75 gives 50 / 75.
void PaintHorizontalGradient(const TFillRegion& region, const TFloodFillRequest& request, TPoint c) {
    const TRectangle box = region.Bounds();
    const double toLeft = double(c.x) - box.left, toRight = double(box.left + box.width - 1) - c.x;
    PaintGradient(region, request, [&](int32_t x, int32_t, int32_t, int32_t) {
        if (x < c.x) return (double(c.x) - x) / (toLeft == 0 ? kAlmostZero : toLeft);
        if (x > c.x) return (double(x) - c.x) / (toRight == 0 ? kAlmostZero : toRight);
        return 0.0;
    });
}

} // namespace

void PaintRegion(IShapePainter& painter, const TFillRegion& region, const TFloodFillRequest& request) {
    if (region.Empty()) return;
    const TRectangle box = region.Bounds();
    const TPoint c = request.point;
    switch (request.settings.style) {
    case kFillOutline:
        PaintOutline(painter, region);
        break;
    case kFillCircularGradient: {
        // Distance along a row is largest at a run's ends, so only the ends are measured; ends
        // (10, 0) and (0, 0) with c at (0, 0) give radius 10, and pixel (5, 0) then gets 0.5.
        double largest = 0;
        ForEachRun(region, box, [&](int32_t y, int32_t x1, int32_t x2) {
            largest = std::max({largest, Distance(x1 - c.x, y - c.y), Distance(x2 - c.x, y - c.y)});
        });
        double radius = double(Round(largest));
        if (radius == 0) radius = kAlmostZero;
        PaintGradient(region, request, [&](int32_t x, int32_t y, int32_t, int32_t) {
            return Distance(x - c.x, y - c.y) / radius;
        });
        break;
    }
    case kFillHorizontalGradient:
        PaintHorizontalGradient(region, request, c);
        break;
    case kFillVerticalGradient: {
        // The rows' counterpart of the horizontal gradient.
        const double above = double(c.y) - box.top, below = double(box.top + box.height - 1) - c.y;
        PaintGradient(region, request, [&](int32_t, int32_t y, int32_t, int32_t) {
            if (y < c.y) return (double(c.y) - y) / (above == 0 ? kAlmostZero : above);
            if (y > c.y) return (double(y) - c.y) / (below == 0 ? kAlmostZero : below);
            return 0.0;
        });
        break;
    }
    case kFillLinearGradient: {
        const TPoint p = request.second;
        // A shared row would make the slope's denominator zero.
        if (c.y == p.y) {
            // The zero line would be vertical.
            PaintHorizontalGradient(region, request, c);
            break;
        }
        // The zero line runs through P at right angles to the drag.
        const double m = double(int64_t(p.x) - c.x) / double(int64_t(c.y) - p.y);
        const double b = p.y - m * p.x;
        const double norm = std::sqrt(m * m + 1);
        auto signedDistance = [&](int32_t x, int32_t y) { return (m * x - y + b) / norm; };
        // Signed distance is linear, so its extremes over the region lie at run ends; each side of
        // the line is then scaled by its own extreme.
        double largest = -32000, smallest = 32000;
        ForEachRun(region, box, [&](int32_t y, int32_t x1, int32_t x2) {
            const double d1 = signedDistance(x1, y), d2 = signedDistance(x2, y);
            largest = std::max({largest, d1, d2});
            smallest = std::min({smallest, d1, d2});
        });
        PaintGradient(region, request, [&](int32_t x, int32_t y, int32_t, int32_t) {
            const double d = signedDistance(x, y);
            const double extreme = d >= 0 ? largest : smallest;
            // Continuing the example with rows 0..20: y = 5 gives 5 / 10 = 0.5 and y = 15 gives -5
            // / -10 = 0.5.
            return extreme == 0 ? 0.0 : std::fabs(d / extreme);
        });
        break;
    }
    case kFillHorizontalLineContour:
        // Each row run goes from 0 to 1 left to right: for run 10..14, x = 12 gives 0.5; a single
        // pixel gives 0.
        PaintGradient(region, request, [&](int32_t x, int32_t, int32_t x1, int32_t x2) {
            return x2 == x1 ? 0.0 : double(x - x1) / double(x2 - x1);
        });
        break;
    // ForEachRun yields only row runs, so column fractions are precomputed over the box: a column
    // run over rows 4..8 gives row 6 the value 0.5.
    case kFillVerticalLineContour: {
        // Each pixel's place in its column run, worked out column by column first.
        std::vector<double> t(size_t(int64_t(box.width) * box.height), 0.0);
        for (int32_t x = box.left; x < box.left + box.width; ++x) {
            for (int32_t y = box.top; y < box.top + box.height;) {
                if (!region.Test(x, y)) {
                    ++y;
                    continue;
                }
                int32_t end = y;
                while (end + 1 < box.top + box.height && region.Test(x, end + 1))
                    ++end;
                for (int32_t k = y; k <= end; ++k)
                    t[size_t(int64_t(k - box.top) * box.width + (x - box.left))] =
                        end == y ? 0.0 : double(k - y) / double(end - y);
                y = end + 1;
            }
        }
        PaintGradient(region, request, [&](int32_t x, int32_t y, int32_t, int32_t) {
            return t[size_t(int64_t(y - box.top) * box.width + (x - box.left))];
        });
        break;
    }
    case kFillContourGradient: {
        // Angle from c to the pixel with y flipped, rounded to whole degrees 0..359, so a pixel
        // straight above c is 90.
        auto degree = [&](int32_t x, int32_t y) {
            const double a = std::atan2(double(c.y) - y, double(x) - c.x) * 180.0 / std::numbers::pi;
            return int(PositiveMod(Round(a), 360));
        };
        // For each degree, the distance of the farthest run end or boundary pixel from c.
        std::array<double, 360> reach{};
        ForEachRun(region, box, [&](int32_t y, int32_t x1, int32_t x2) {
            for (int32_t x = x1; x <= x2; ++x) {
                if (x != x1 && x != x2 && !IsBoundary(region, x, y)) continue;
                double& r = reach[size_t(degree(x, y))];
                r = std::max(r, Distance(x - c.x, y - c.y));
            }
        });
        // Directions no boundary pixel lies in take the nearest direction that has one.
        std::array<double, 360> filled = reach;
        // Reading from reach rather than filled keeps gaps from spreading; at the first step where
        // either side has a value, the larger is taken, and if no direction has one all stay 0.
        for (int d = 0; d < 360; ++d) {
            for (int step = 1; filled[size_t(d)] == 0 && step <= 180; ++step)
                filled[size_t(d)] =
                    std::max(reach[size_t((d + step) % 360)], reach[size_t((d + 360 - step) % 360)]);
        }
        PaintGradient(region, request, [&](int32_t x, int32_t y, int32_t, int32_t) {
            const double r = filled[size_t(degree(x, y))];
            // Distance over the reach in that direction, so the boundary comes near 1.
            return r == 0 ? 0.0 : Distance(x - c.x, y - c.y) / r;
        });
        break;
    }
    case kFillRadialGradient:
        // side runs from 0 straight above or below c to 0.5 level with it, and is flipped below c:
        // pixel (c.x + 3, c.y + 4) has d = 5, side 0.3 and fraction 0.7. At c, d is set to 1,
        // giving 0.
        PaintGradient(region, request, [&](int32_t x, int32_t y, int32_t, int32_t) {
            double d = Distance(x - c.x, y - c.y);
            if (d == 0) d = 1;
            const double side = std::fabs(double(x) - c.x) / (2 * d);
            return y > c.y ? 1.0 - side : side;
        });
        break;
    case kFillBrushWrap:
        // Each run is passed with the region's box.
        ForEachRun(region, box, [&](int32_t y, int32_t x1, int32_t x2) { painter.WrapSpan(y, x1, x2, box); });
        break;
    case kFillBrushPattern:
        ForEachRun(region, box, [&](int32_t y, int32_t x1, int32_t x2) { painter.TileSpan(y, x1, x2); });
        break;
    default:
        // The current paint mode, and any code not listed, paints each run through FillSpan.
        ForEachRun(region, box, [&](int32_t y, int32_t x1, int32_t x2) { painter.FillSpan(y, x1, x2); });
        break;
    }
    // Reached by every style, including gradients that bypass the painter; the empty-region return
    // above skips it.
    painter.EndShape();
}

bool FloodFill(IShapePainter& painter, const TFloodFillRequest& request, TRectangle* changed) {
    // Cleared first, so every failure reports the empty marker.
    if (changed) *changed = kEmptyRectangle;
    if (!request.frame) return false;
    // One plane kept between fills: no fresh pages to fault in, and only the rows of the last region
    // to clear (fills run on the user-interface thread only).
    static TFillRegion region;
    // Clamps a copy; the clamped copy is also handed to PaintRegion, so style and dithering arrive
    // in range.
    TFloodFillSettings settings = request.settings;
    settings.Clamp();
    // A polygon takes precedence over the seed, and only the polygon path cuts the region to the
    // mask.
    const bool built = request.polygon
                           ? BuildPolygonRegion(*request.polygon, request.frame->Width(),
                                                request.frame->Height(), request.mask, region)
                           : BuildSeedRegion(*request.frame, request.alpha, request.point.x, request.point.y,
                                             request.bounds, settings.tolerance, settings.isolated, region);
    if (!built) return false;
    TFloodFillRequest clamped = request;
    clamped.settings = settings;
    PaintRegion(painter, region, clamped);
    // The empty marker when the region is empty.
    if (changed) *changed = region.Bounds();
    return true;
}

// The text is chosen by which builder ran; a seed fill fails only when the plane cannot be
// allocated.
std::string FloodFillErrorText(const TFloodFillRequest& request) {
    return request.polygon ? Text("STRING_CONST.shapes.error.fillRegion") : Text("STRING_CONST.0016");
}

} // namespace quillet
