#include "shell/core/view_render.h"

#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_settings.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUILLET_BYTE_PERMUTE 1
#else
#define QUILLET_BYTE_PERMUTE 0
#endif

namespace quillet {
namespace {

int64_t Right(const TRectangle& r) {
    return int64_t(r.left) + r.width;
}
int64_t Bottom(const TRectangle& r) {
    return int64_t(r.top) + r.height;
}

// A run of one colour, clipped to `clip`.
void HLine(TBaseBitmap& screen, const TRectangle& clip, int64_t x, int64_t y, int64_t length,
           uint32_t colour) {
    if (y < clip.top || y >= Bottom(clip)) return;
    const int64_t x0 = std::max<int64_t>(x, clip.left), x1 = std::min(x + length, Right(clip));
    if (x1 > x0) std::fill(screen.Row(int32_t(y)) + x0, screen.Row(int32_t(y)) + x1, colour);
}

void VLine(TBaseBitmap& screen, const TRectangle& clip, int64_t x, int64_t y, int64_t length,
           uint32_t colour) {
    if (x < clip.left || x >= Right(clip)) return;
    const int64_t y0 = std::max<int64_t>(y, clip.top), y1 = std::min(y + length, Bottom(clip));
    for (int64_t row = y0; row < y1; ++row)
        screen.Row(int32_t(row))[x] = colour;
}

// Puts only the runs that are not opaque over the checkerboard: a frame is mostly opaque, and scanning is
// far cheaper than blending. At zooms of 1 and more the rows of one pixel block are equal, so each block
// row is scanned once and its runs composed over the whole block height.
void ComposeTransparentRunsInRow(TScreenBitmap& screen, const TRectangle& rows);

void ComposeTransparentRuns(TScreenBitmap& screen, const TViewGeometry& view, const TRectangle& target) {
    const int64_t blockHeight = view.zoom >= 1 ? std::max<int64_t>(1, int64_t(view.ScaleY())) : 1;
    const int64_t bottom = Bottom(target);
    for (int64_t y = target.top; y < bottom;) {
        const int64_t offset = ((y - view.imageTop) % blockHeight + blockHeight) % blockHeight;
        const int64_t end = std::min(bottom, y + blockHeight - offset);
        ComposeTransparentRunsInRow(screen,
                                    MakeRect(target.left, int32_t(y), target.width, int32_t(end - y)));
        y = end;
    }
}

// The runs of row `rows.top` that are not opaque, composed over all of rows (equal rows of one block).
void ComposeTransparentRunsInRow(TScreenBitmap& screen, const TRectangle& rows) {
    const int64_t right = Right(rows);
    const uint32_t* row = screen.Row(rows.top);
    for (int64_t x = rows.left; x < right;) {
        // Eight at a time: all opaque when the AND of them still has every alpha bit.
        while (x + 8 <= right && (row[x] & row[x + 1] & row[x + 2] & row[x + 3] & row[x + 4] & row[x + 5] &
                                  row[x + 6] & row[x + 7]) >= 0xFF000000u)
            x += 8;
        while (x < right && row[x] >= 0xFF000000u)
            ++x;
        const int64_t start = x;
        while (x < right && row[x] < 0xFF000000u)
            ++x;
        if (x > start)
            screen.ComposeOverCheckerboard(
                MakeRect(int32_t(start), rows.top, int32_t(x - start), rows.height), 0, 0);
    }
}

void MakeOpaque(TBaseBitmap& screen, const TRectangle& rect) {
    for (int64_t y = rect.top; y < Bottom(rect); ++y) {
        uint32_t* row = screen.Row(int32_t(y));
        for (int64_t x = rect.left; x < Right(rect); ++x)
            row[x] |= 0xFF000000u;
    }
}

int64_t PositiveMod(int64_t value, int64_t modulus) {
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

int64_t ScreenX(const TViewGeometry& view, int64_t column) {
    return int64_t(std::nearbyint(double(column - view.scrollX) * view.ScaleX())) + view.imageLeft;
}
int64_t ScreenY(const TViewGeometry& view, int64_t row) {
    return int64_t(std::nearbyint(double(row - view.scrollY) * view.ScaleY())) + view.imageTop;
}

// Lines at every multiple of `step` inside [from, to), where step is wide enough on screen.
template <class Draw> void EveryMultiple(int64_t from, int64_t to, int64_t step, Draw draw) {
    if (step <= 0) return;
    for (int64_t k = ((from + step - 1) / step) * step; k < to; k += step)
        draw(k);
}

// Whether mask pixel (x, y) is set and touches a clear pixel (outside the map counts as clear).
bool OnOutline(const TBooleanMap& mask, int32_t x, int32_t y) {
    if (mask.IsOutside(x, y) || !mask.GetBit(x, y)) return false;
    auto clear = [&](int32_t cx, int32_t cy) { return mask.IsOutside(cx, cy) || !mask.GetBit(cx, cy); };
    return clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1);
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

void DrawGridLayer(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                   const TRectangle& clip, const TGridLayer& layer) {
    const uint32_t colour = ColourRefToPixel(layer.color);
    const double sx = view.ScaleX(), sy = view.ScaleY();
    if (layer.mode == 0) {
        if (layer.verticalRule && layer.boxWidth * sx > 2) {
            // Row by row over the list of line columns, so each screen row is visited once.
            std::vector<int64_t> columns;
            EveryMultiple(area.left, Right(area), layer.boxWidth, [&](int64_t column) {
                const int64_t x = ScreenX(view, column);
                if (x >= clip.left && x < Right(clip)) columns.push_back(x);
            });
            for (int64_t y = clip.top; y < Bottom(clip) && !columns.empty(); ++y) {
                uint32_t* row = screen.Row(int32_t(y));
                for (const int64_t x : columns)
                    row[x] = colour;
            }
        }
        if (layer.horizontalRule && layer.boxHeight * sy > 2)
            EveryMultiple(area.top, Bottom(area), layer.boxHeight, [&](int64_t row) {
                HLine(screen, clip, clip.left, ScreenY(view, row), clip.width, colour);
            });
        return;
    }
    if (layer.mode != 1 || view.zoom <= 2) return;
    const int64_t pw = layer.patternWidth, ph = layer.patternHeight;
    if (pw <= 0 || ph <= 0 || int64_t(layer.patternCells.size()) < pw * ph) return;
    // Borders between a cell and its upper and left neighbours; the pattern repeats, so the first row
    // and column compare with the last.
    std::vector<uint8_t> up(size_t(pw * ph)), left(size_t(pw * ph));
    const auto cell = [&](int64_t x, int64_t y) { return layer.patternCells[size_t(y * pw + x)]; };
    for (int64_t y = 0; y < ph; ++y)
        for (int64_t x = 0; x < pw; ++x) {
            up[size_t(y * pw + x)] = cell(x, y) != cell(x, (y + ph - 1) % ph);
            left[size_t(y * pw + x)] = cell(x, y) != cell((x + pw - 1) % pw, y);
        }
    const int64_t across = int64_t(view.zoom) * view.ratioX, down = int64_t(view.zoom) * view.ratioY + 1;
    for (int64_t y = area.top; y < Bottom(area); ++y) {
        const int64_t py = PositiveMod(y, ph), top = ScreenY(view, y);
        for (int64_t x = area.left; x < Right(area); ++x) {
            const size_t k = size_t(py * pw + PositiveMod(x, pw));
            if (up[k]) HLine(screen, clip, ScreenX(view, x), top, across, colour);
            if (left[k]) VLine(screen, clip, ScreenX(view, x), top, down, colour);
        }
    }
}

void DrawDisplayGrids(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                      const TRectangle& clip, const TDisplayGrids& grids, const TPatternRepeat* repeat) {
    const int count = std::clamp(grids.count, 0, TDisplayGrids::kMaxLayers);
    for (int i = count - 1; i >= 0; --i)
        if (grids.layers[size_t(i)].enabled) DrawGridLayer(screen, view, area, clip, grids.layers[size_t(i)]);
    if (repeat && repeat->active && grids.patternRepeatEnabled && repeat->cellWidth > 0 &&
        repeat->cellHeight > 0) {
        TGridLayer border;
        border.color = grids.patternRepeatColor;
        border.SetBox(repeat->cellWidth, repeat->cellHeight);
        DrawGridLayer(screen, view, area, clip, border);
    }
}

void DrawSelectionOutline(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                          const TRectangle& clip, const TBooleanMap& mask, int phase) {
    phase = int(PositiveMod(phase, 8));
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= clip.left && x < Right(clip) && y >= clip.top && y < Bottom(clip))
            screen.Row(int32_t(y))[x] = OutlinePixel(int32_t(x), int32_t(y), phase);
    };
    if (view.zoom < 1) {
        // Several frame pixels share a screen pixel: sample the pixel each screen pixel shows.
        for (int64_t y = clip.top; y < Bottom(clip); ++y)
            for (int64_t x = clip.left; x < Right(clip); ++x) {
                const TPoint p = view.ScreenToImage(double(x), double(y));
                if (OnOutline(mask, p.x, p.y)) plot(x, y);
            }
        return;
    }
    // Each outer edge of a mask pixel becomes the matching edge row or column of its screen block.
    const int64_t zx = int64_t(view.ScaleX()), zy = int64_t(view.ScaleY());
    auto clear = [&](int32_t x, int32_t y) { return mask.IsOutside(x, y) || !mask.GetBit(x, y); };
    for (int32_t y = area.top; y < Bottom(area); ++y)
        for (int32_t x = area.left; x < Right(area); ++x) {
            if (clear(x, y)) continue;
            const int64_t bx = (int64_t(x) - view.scrollX) * zx + view.imageLeft;
            const int64_t by = (int64_t(y) - view.scrollY) * zy + view.imageTop;
            if (clear(x, y - 1))
                for (int64_t i = 0; i < zx; ++i)
                    plot(bx + i, by);
            if (clear(x, y + 1))
                for (int64_t i = 0; i < zx; ++i)
                    plot(bx + i, by + zy - 1);
            if (clear(x - 1, y))
                for (int64_t j = 0; j < zy; ++j)
                    plot(bx, by + j);
            if (clear(x + 1, y))
                for (int64_t j = 0; j < zy; ++j)
                    plot(bx + zx - 1, by + j);
        }
}

// One row through the colour table. Four pixels per source load and plain 32-bit stores: vectorisers
// turn this gather into lane shuffles that run at half the speed, so they are kept out of it.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
static void
LookupRow(const uint8_t* src, uint32_t* dst, int64_t count, const uint32_t* lookup) {
    int64_t i = 0;
    for (; std::endian::native == std::endian::little && i + 4 <= count; i += 4) {
        uint32_t bytes;
        std::memcpy(&bytes, src + i, 4);
        dst[i] = lookup[bytes & 0xFF];
        dst[i + 1] = lookup[(bytes >> 8) & 0xFF];
        dst[i + 2] = lookup[(bytes >> 16) & 0xFF];
        dst[i + 3] = lookup[bytes >> 24];
    }
    for (; i < count; ++i)
        dst[i] = lookup[src[i]];
}

#if QUILLET_BYTE_PERMUTE
// GCC 12's own intrinsic header starts some of these from an "undefined" register and then warns about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// 64 pixels per step: each byte plane of the table sits in four registers, two two-table byte permutes
// cover indices 0-127 and 128-255 and the index's top bit picks between them; the four planes are then
// interleaved back into 32-bit pixels. Returns how many pixels it did (a multiple of 64).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) static int64_t
LookupRowBytePermute(const uint8_t* src, uint32_t* dst, int64_t count, const TLookupPlanes& planes) {
    __m512i table[4][4];
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q)
            table[p][q] = _mm512_load_si512(planes.bytes[p] + 64 * q);
    int64_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i index = _mm512_loadu_si512(src + i);
        const __mmask64 high = _mm512_movepi8_mask(index);
        __m512i plane[4];
        for (int p = 0; p < 4; ++p) {
            const __m512i low = _mm512_permutex2var_epi8(table[p][0], index, table[p][1]);
            const __m512i upper = _mm512_permutex2var_epi8(table[p][2], index, table[p][3]);
            plane[p] = _mm512_mask_blend_epi8(high, low, upper);
        }
        // Within each 128-bit lane L: d0 = pixels 16L+0..3, d1 = 16L+4..7, d2 = 16L+8..11, d3 = 16L+12..15.
        const __m512i t0 = _mm512_unpacklo_epi8(plane[0], plane[1]), t1 = _mm512_unpackhi_epi8(plane[0], plane[1]);
        const __m512i t2 = _mm512_unpacklo_epi8(plane[2], plane[3]), t3 = _mm512_unpackhi_epi8(plane[2], plane[3]);
        const __m512i d0 = _mm512_unpacklo_epi16(t0, t2), d1 = _mm512_unpackhi_epi16(t0, t2);
        const __m512i d2 = _mm512_unpacklo_epi16(t1, t3), d3 = _mm512_unpackhi_epi16(t1, t3);
        // Gather lane L of d0..d3 into output register L.
        const __m512i e0 = _mm512_shuffle_i32x4(d0, d1, 0x44), e1 = _mm512_shuffle_i32x4(d2, d3, 0x44);
        const __m512i e2 = _mm512_shuffle_i32x4(d0, d1, 0xEE), e3 = _mm512_shuffle_i32x4(d2, d3, 0xEE);
        _mm512_storeu_si512(dst + i, _mm512_shuffle_i32x4(e0, e1, 0x88));
        _mm512_storeu_si512(dst + i + 16, _mm512_shuffle_i32x4(e0, e1, 0xDD));
        _mm512_storeu_si512(dst + i + 32, _mm512_shuffle_i32x4(e2, e3, 0x88));
        _mm512_storeu_si512(dst + i + 48, _mm512_shuffle_i32x4(e2, e3, 0xDD));
    }
    return i;
}
#pragma GCC diagnostic pop

static bool HasBytePermute() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

void SplitLookup(const uint32_t* lookup, TLookupPlanes& planes) {
    for (int i = 0; i < 256; ++i)
        for (int p = 0; p < 4; ++p)
            planes.bytes[p][i] = uint8_t(lookup[i] >> (8 * p));
}

void LookupIndexedRow(const uint8_t* src, uint32_t* dst, int64_t count, const uint32_t* lookup,
                      const TLookupPlanes& planes) {
    int64_t done = 0;
#if QUILLET_BYTE_PERMUTE
    if (count >= 64 && HasBytePermute()) done = LookupRowBytePermute(src, dst, count, planes);
#else
    (void)planes;
#endif
    LookupRow(src + done, dst + done, count - done, lookup);
}

// Grids and the selection outline over the screen rectangle `clip` that frame area `area` covers.
static void DrawOverlays(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                         const TRectangle& clip, const TRenderOptions& options) {
    if (options.grids) DrawDisplayGrids(screen, view, area, clip, *options.grids, options.patternRepeat);
    if (options.mask) DrawSelectionOutline(screen, view, area, clip, *options.mask, options.outlinePhase);
}

// Integral scales (1:1 included) straight from an indexed plane: one 32-bit table per render, each
// frame row looked up once into the first screen row of its block and copied to the others. Transparent
// pixels are rare in a frame, so they are found by a byte search and patched afterwards; a fully
// transparent pixel over the checkerboard is the checker colour itself (phase 0, 8-pixel squares).
void TViewRenderer::RenderIndexed(TScreenBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                                  const TRectangle& target, const TViewIndexedPicture& picture,
                                  const uint32_t* lookup, bool checker) {
    const int64_t zx = int64_t(view.ScaleX()), zy = int64_t(view.ScaleY());
    if (zx < 1 || zy < 1 || !picture.plane || !picture.palette) return;
    const int transparent =
        checker && picture.transparent >= 0 && picture.transparent <= 255 ? picture.transparent : -1;
    const uint32_t checkerA = screen.CheckerColorA(), checkerB = screen.CheckerColorB();
    // Screen position of frame column and row 0.
    const int64_t originX = int64_t(view.imageLeft) - int64_t(view.scrollX) * zx;
    const int64_t originY = int64_t(view.imageTop) - int64_t(view.scrollY) * zy;
    // Frame columns that cover the target, kept inside the area and the plane.
    const int64_t c0 =
        std::max({FloorDiv(int64_t(target.left) - originX, zx), int64_t(area.left), int64_t(0)});
    const int64_t c1 =
        std::min({FloorDiv(Right(target) - 1 - originX, zx) + 1, Right(area), int64_t(picture.width)});
    if (c1 <= c0) return;
    const int64_t left = std::max<int64_t>(target.left, originX + c0 * zx);
    const int64_t right = std::min<int64_t>(Right(target), originX + c1 * zx);
    const size_t rowBytes = size_t(right - left) * 4;
    const auto patch = [&](uint32_t* out, int64_t y) {
        for (const int64_t c : transparentColumns_) {
            const int64_t a = std::max(left, originX + c * zx), b = std::min(right, originX + (c + 1) * zx);
            for (int64_t x = a; x < b; ++x)
                out[x] = ((x ^ y) & 8) ? checkerB : checkerA;
        }
    };
    for (int64_t y = target.top; y < Bottom(target);) {
        const int64_t row = FloorDiv(y - originY, zy);
        const int64_t blockEnd = std::min(Bottom(target), originY + (row + 1) * zy);
        if (row < area.top || row >= Bottom(area) || row >= picture.height || row < 0) {
            y = blockEnd;
            continue;
        }
        const uint8_t* in = picture.plane + row * int64_t(picture.width);
        uint32_t* out = screen.Row(int32_t(y));
        if (zx == 1) {
            uint32_t* dst = out + left;
            const uint8_t* src = in + c0;
            const int64_t n = right - left;
            LookupIndexedRow(src, dst, n, lookup, planes_);
        } else {
            for (int64_t c = c0; c < c1; ++c) {
                const int64_t a = std::max(left, originX + c * zx),
                              b = std::min(right, originX + (c + 1) * zx);
                std::fill(out + a, out + b, lookup[in[c]]);
            }
        }
        transparentColumns_.clear();
        if (transparent >= 0) {
            const uint8_t* end = in + c1;
            for (const uint8_t* p = in + c0;
                 (p = static_cast<const uint8_t*>(std::memchr(p, transparent, size_t(end - p)))) != nullptr;
                 ++p)
                transparentColumns_.push_back(p - in);
            patch(out, y);
        }
        for (int64_t next = y + 1; next < blockEnd; ++next) {
            uint32_t* copy = screen.Row(int32_t(next));
            std::memcpy(copy + left, out + left, rowBytes);
            if (!transparentColumns_.empty() && ((next ^ y) & 8)) patch(copy, next);
        }
        y = blockEnd;
    }
}

void TViewRenderer::DrawSurround(TScreenBitmap& screen, const TViewGeometry& view) {
    const TRectangle all = MakeRect(0, 0, screen.GetWidth(), screen.GetHeight());
    const TRectangle image = view.ImageRect();
    const int64_t l = image.left, t = image.top, r = Right(image), b = Bottom(image);
    for (int64_t y = 0; y < all.height; ++y) {
        if (y >= t && y < b) {
            HLine(screen, all, 0, y, l, kViewFaceColour);
            HLine(screen, all, r, y, all.width - r, kViewFaceColour);
        } else {
            HLine(screen, all, 0, y, all.width, kViewFaceColour);
        }
    }
    HLine(screen, all, l - 1, t - 1, image.width + 1, kViewShadowColour);
    VLine(screen, all, l - 1, t - 1, image.height + 1, kViewShadowColour);
    HLine(screen, all, l - 1, b, image.width + 2, kViewLightColour);
    VLine(screen, all, r, t - 1, image.height + 1, kViewLightColour);
}

TRectangle TViewRenderer::RenderArea(TScreenBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                                     const TBaseBitmap& source, int frame, const TRenderOptions& options) {
    if (!HasArea(area)) return kEmptyRectangle;
    TRectangle wanted = area;
    if (view.zoom < 1) {
        // The reduction filter reads neighbours beyond the area.
        const int32_t dx = int32_t(std::nearbyint(3.0 * view.ratioX / view.zoom));
        const int32_t dy = int32_t(std::nearbyint(3.0 * view.ratioY / view.zoom));
        wanted = MakeRect(area.left - dx, area.top - dy, area.width + 2 * dx, area.height + 2 * dy);
    }
    const TRectangle clipped = Intersect(wanted, view.ViewRect());
    if (!HasArea(clipped)) return kEmptyRectangle;
    TRectangle target = Intersect(view.FrameToScreen(clipped), view.ImageRect());
    target = Intersect(target, MakeRect(0, 0, screen.GetWidth(), screen.GetHeight()));
    if (!HasArea(target)) return kEmptyRectangle;

    // The picture to scale: the frame itself, or the overlay holding layers and the indicator. The
    // overlay covers the view rectangle; originX/Y is the frame pixel at its (0, 0).
    const TBaseBitmap* picture = &source;
    int32_t originX = 0, originY = 0;
    const bool layered = options.layers != nullptr;
    const bool indicated = options.indicator != nullptr;
    if (layered || indicated) {
        const TRectangle viewRect = view.ViewRect();
        if (overlay_.SetSize(viewRect.width, viewRect.height)) {
            originX = viewRect.left;
            originY = viewRect.top;
            const int32_t lx = clipped.left - originX, ly = clipped.top - originY;
            bool composed = layered && options.layers->Compose(overlay_, originX, originY, clipped, frame);
            if (!composed)
                overlay_.CopyRect(lx, ly, clipped.width, clipped.height, source, clipped.left, clipped.top);
            if (indicated)
                overlay_.BlendRectOver(lx, ly, clipped.width, clipped.height, *options.indicator,
                                       clipped.left, clipped.top, 255);
            picture = &overlay_;
        }
    }

    const double sx = view.ScaleX(), sy = view.ScaleY();
    const int32_t srcX = clipped.left - originX, srcY = clipped.top - originY;
    const bool layersShowChecker = layered && !options.layers->HidesCheckerboard();
    const bool checker = layersShowChecker || (options.showTransparency && options.frameHasTransparency);
    const bool opaque = !checker && (options.frameHasTransparency || layered);
    if (options.indexed && options.indexed->plane && options.indexed->palette && picture == &source &&
        view.zoom >= 1 && sx == std::floor(sx) && sy == std::floor(sy)) {
        // In bands of rows, each finished with its grids and outline while it is still in the cache.
        const int64_t zy = int64_t(sy);
        const int64_t originY = int64_t(view.imageTop) - int64_t(view.scrollY) * zy;
        constexpr int32_t kBand = 16;
        uint32_t lookup[256];
        for (int i = 0; i < 256; ++i)
            lookup[i] = EntryToPixel(options.indexed->palette[i],
                                     i == options.indexed->transparent && !opaque ? 0 : 255);
        SplitLookup(lookup, planes_);
        for (int32_t top = target.top; top < Bottom(target); top += kBand) {
            const TRectangle band = MakeRect(target.left, top, target.width,
                                             int32_t(std::min<int64_t>(kBand, Bottom(target) - top)));
            RenderIndexed(screen, view, clipped, band, *options.indexed, lookup, checker);
            // The frame rows behind the band, and the one above: a pattern border line reaches one
            // pixel into the next row of blocks.
            const int64_t first = FloorDiv(band.top - originY, zy) - 1;
            const int64_t last = FloorDiv(Bottom(band) - 1 - originY, zy);
            const TRectangle rows = Intersect(
                clipped, MakeRect(clipped.left, int32_t(std::max<int64_t>(first, INT32_MIN)), clipped.width,
                                  int32_t(std::min<int64_t>(last - first + 1, INT32_MAX))));
            if (HasArea(rows)) DrawOverlays(screen, view, rows, band, options);
        }
        return target;
    }
    if (view.zoom < 1 || sx != 1 || sy != 1) {
        if (view.zoom < 1) {
            screen.StretchRect(target, TPoint{view.scrollX - originX, view.scrollY - originY}, *picture,
                               TPoint{view.imageLeft, view.imageTop}, sx, sy, 1);
        } else {
            const TRectangle full = view.FrameToScreen(clipped);
            screen.ZoomCopy(full.left, full.top, int32_t(sx), int32_t(sy), *picture, srcX, srcY,
                            clipped.width, clipped.height);
        }
        if (checker) ComposeTransparentRuns(screen, view, target);
        if (opaque)
            MakeOpaque(screen, target); // shown as their own colours, as a display without alpha would
    } else {
        // 1:1: each row is finished while it is still in the cache.
        const TRectangle area =
            Intersect(target, MakeRect(target.left, target.top, clipped.width, clipped.height));
        for (int32_t i = 0; i < area.height; ++i) {
            const int32_t y = area.top + i;
            picture->ReadLine(srcX, srcY + i, area.width, screen.Row(y) + area.left);
            const TRectangle row = MakeRect(area.left, y, area.width, 1);
            if (checker) ComposeTransparentRuns(screen, view, row);
            if (opaque) MakeOpaque(screen, row);
        }
    }
    DrawOverlays(screen, view, clipped, target, options);
    return target;
}

TRectangle TViewRenderer::RenderAll(TScreenBitmap& screen, const TViewGeometry& view,
                                    const TBaseBitmap& source, int frame, const TRenderOptions& options) {
    DrawSurround(screen, view);
    return RenderArea(screen, view, view.ViewRect(), source, frame, options);
}

const TBaseBitmap* TFrameSource::Select(TProject& project, int frame, bool colourDisplay,
                                        const TPaletteEntries* palette) {
    if (frame == -1) frame = project.CurrentFrame();
    if (frame < 1 || frame > project.FrameCount()) return nullptr;
    TFrame* colour = project.ColorFrame(frame);
    if (!colour) return nullptr;
    const TPaletteEntry* entries = (palette ? *palette : colour->Palette()).data();
    TFrame* alpha = project.AlphaEnabled() ? project.AlphaFrame(frame) : nullptr;
    indexedValid_ = false;
    if (alpha && project.AlphaActive()) {
        transparency_ = colourDisplay;
        if (colourDisplay) {
            withAlpha_.Init(colour->Pixels(), colour->Width(), colour->Height(), alpha->Pixels(), entries,
                            alpha->AlphaLevels().data());
            return &withAlpha_;
        }
        plain_.Init(alpha->Pixels(), alpha->Width(), alpha->Height(), alpha->Palette().data(), -1);
        return &plain_;
    }
    const bool keyed = !alpha && project.TransparencyEnabled();
    transparency_ = keyed;
    plain_.Init(colour->Pixels(), colour->Width(), colour->Height(), entries,
                keyed ? int(project.transparentColor) : -1);
    indexed_ = {colour->Pixels(), colour->Width(), colour->Height(), entries,
                keyed ? int(project.transparentColor) : -1};
    indexedValid_ = true;
    return &plain_;
}

} // namespace quillet
