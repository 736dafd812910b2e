/*
 * Implements a 32-bit pixel bitmap and the adapters that let 8-bit planes act as pixel sources.
 * Each pixel packs four 8-bit channels, and the byte at shift 24 is the alpha. Operations include
 * clipped line and column access, copying, integer zooming, bilinear and bicubic stretching, alpha
 * blending, tinting, colour replacement and checkerboard drawing. Most operations first clip with
 * ClipRun, Intersect or ClipPair, and reads fill every buffer slot outside the clipped run with
 * zero. Several methods share one scratch line and two cached bilinear axis tables, which SetSize
 * and Clear invalidate. TScreenBitmap adds checker rows in colours the caller picks, and the
 * adapters give indexed or index-plus-alpha planes the GetPixel, ReadLine and ReadColumn calls
 * that the copy and blend code expects of a source.
 */
#include "model/bitmap.h"

#include "base/numeric.h"
#include "model/alpha_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quillet {
namespace {

constexpr uint32_t kCheckerWhite = 0xFFFFFFFF;
constexpr uint32_t kCheckerGrey = 0xFFCCCCCC;

// A run [x, x + count) cut to [0, width): first pixel inside, how many buffer elements precede it, length.
struct Run {
    int64_t start = 0;
    int64_t skip = 0;
    int64_t count = 0;
};

// Returns false and leaves run untouched when count or width is not positive or nothing overlaps.
// Example: x = -3, count = 10, width = 5 gives start 0, end min(7, 5) = 5, skip 3, count 5.
bool ClipRun(int64_t x, int64_t count, int64_t width, Run& run) {
    if (count <= 0 || width <= 0) return false;
    const int64_t start = std::max<int64_t>(x, 0);
    const int64_t end = std::min<int64_t>(x + count, width);
    if (end <= start) return false;
    run = {start, start - x, end - start};
    return true;
}

// Clears the pieces of a read buffer that fall outside the clipped run.
void ZeroOutside(uint32_t* buffer, int64_t count, const Run& run) {
    // run must come from ClipRun with this same count. With skip 3 and run count 5 out of count
    // 10, elements 0..2 and 8..9 are zeroed, and the caller fills 3..7.
    std::fill_n(buffer, run.skip, 0u);
    const int64_t tail = run.skip + run.count;
    std::fill_n(buffer + tail, count - tail, 0u);
}

// Shifts 0, 8 and 16 pick the three colour bytes and shift 24 picks alpha.
inline uint32_t Channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

// Rows of dest are visited bottom-up when a bitmap copies onto itself lower down, so every source row
// is read before it is overwritten.
inline int32_t RowOrder(bool upwards, int32_t i, int32_t rows) {
    // Example with rows = 3: upwards gives 2, 1, 0 and otherwise 0, 1, 2.
    return upwards ? rows - 1 - i : i;
}

// The weight is 1 at t = 0, 0 at every other integer and 0 from |t| = 2 on, and it goes negative
// between 1 and 2. For a sample halfway between pixels, distances 1.5, 0.5, 0.5 and 1.5 give
// weights -0.125, 0.625, 0.625 and -0.125, which add up to 1.
double CubicKernel(double t) {
    const double u = std::fabs(t);
    if (u < 1) return 1 - 2 * u * u + u * u * u;
    if (u < 2) return 4 - 8 * u + 5 * u * u - u * u * u;
    return 0;
}

// Where destination index i of n samples a source span of `size` starting at `start`; the two ends meet
// the two ends, and a single sample takes the middle.
double SamplePosition(int64_t i, int64_t n, int64_t start, int64_t size) {
    // Example with n = 4, start = 10, size = 2: i = 0 maps to 10.0, i = 1 to 10.333 and i = 3 to
    // 11.0. With n = 1 and size 4 the single sample sits at start + 1.5.
    if (n <= 1) return start + (size - 1) / 2.0;
    return double(i) * double(size - 1) / double(n - 1) + double(start);
}

struct CubicTaps {
    int32_t index[4];
    double weight[4];
};

// The four taps are floor(position) - 1 through floor(position) + 2. Weights use the true
// distance, but indices are clamped to [low, high], so near an edge the edge pixel is repeated.
// Example: position 10.5 gives taps 9, 10, 11, 12 at distances 1.5, 0.5, -0.5, -1.5.
CubicTaps MakeTaps(double position, int64_t low, int64_t high) {
    CubicTaps taps{};
    const int64_t base = static_cast<int64_t>(std::floor(position)) - 1;
    for (int k = 0; k < 4; ++k) {
        const int64_t at = base + k;
        taps.weight[k] = CubicKernel(position - double(at));
        taps.index[k] = static_cast<int32_t>(std::clamp(at, low, high));
    }
    return taps;
}

} // namespace

// ---- TBaseBitmap ---------------------------------------------------------------------------------

TBaseBitmap::TBaseBitmap() {
    // A new bitmap has no pixels yet, so its checker rows only need the slack length.
    FillCheckerRows(checkerA_, checkerB_, kCheckerSlack, kCheckerWhite, kCheckerGrey);
}

TBaseBitmap::~TBaseBitmap() = default;

// Bit 3 of i switches colour every 8 pixels: entries 0..7 of rowA are first and 8..15 are second.
// rowB is the opposite, so alternating rowA and rowB every 8 rows gives 8 x 8 squares.
void TBaseBitmap::FillCheckerRows(std::vector<uint32_t>& rowA, std::vector<uint32_t>& rowB, int64_t length,
                                  uint32_t first, uint32_t second) {
    rowA.resize(static_cast<size_t>(length));
    rowB.resize(static_cast<size_t>(length));
    for (int64_t i = 0; i < length; ++i) {
        const bool firstRun = (i & 8) == 0;
        rowA[i] = firstRun ? first : second;
        rowB[i] = firstRun ? second : first;
    }
}

// Resetting the cached zooms to 0 forces the next Bilinear to rebuild its axis tables. Bilinear
// never runs with zoom 0, so a stale table cannot match. The checker rows are kept.
void TBaseBitmap::Clear() {
    block_.Free();
    width_ = height_ = 0;
    columns_.zoom = rows_.zoom = 0;
}

// The same size returns true and keeps the pixels. Otherwise the new block and the new checker
// rows are both made before anything is replaced, so a failed allocation leaves the old bitmap as
// it was. Old pixels are not carried into the new block. The byte count is computed in 64 bits, so
// large sizes do not wrap.
bool TBaseBitmap::SetSize(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return false;
    if (width == width_ && height == height_) return true;
    TMemory fresh;
    if (!fresh.SetExactSize(int64_t(width) * height * 4)) return false;
    std::vector<uint32_t> rowA, rowB;
    try {
        FillCheckerRows(rowA, rowB, int64_t(width) + kCheckerSlack, kCheckerWhite, kCheckerGrey);
    } catch (const std::bad_alloc&) {
        return false;
    }
    block_ = std::move(fresh);
    checkerA_.swap(rowA);
    checkerB_.swap(rowB);
    width_ = width;
    height_ = height;
    columns_.zoom = rows_.zoom = 0;
    return true;
}

// Rows are stored one after another at 4 bytes per pixel. Returns null for a row outside
// 0..height-1 or when the width is 0, and callers use that null to skip the row.
uint32_t* TBaseBitmap::Row(int32_t y) {
    if (y < 0 || y >= height_ || width_ <= 0) return nullptr;
    return reinterpret_cast<uint32_t*>(block_.Address(int64_t(y) * width_ * 4));
}

const uint32_t* TBaseBitmap::Row(int32_t y) const {
    if (y < 0 || y >= height_ || width_ <= 0) return nullptr;
    return reinterpret_cast<const uint32_t*>(block_.Address(int64_t(y) * width_ * 4));
}

// The buffer only grows, so it may be longer than asked for. Growing can reallocate it, which
// invalidates data pointers taken from an earlier call. All users share one buffer, so one must
// finish with it before another method that calls Scratch runs.
std::vector<uint32_t>& TBaseBitmap::Scratch(size_t pixels) {
    if (scratch_.size() < pixels) scratch_.resize(pixels);
    return scratch_;
}

// Each ClipBlit call receives both rectangles, first bounding dest by this bitmap and then src by
// the source. Returns true only when a non-empty area is left.
bool TBaseBitmap::ClipPair(TRectangle& dest, TRectangle& src, const TBaseBitmap& source) const {
    ClipBlit(dest, src, MakeRect(0, 0, width_, height_));
    ClipBlit(src, dest, MakeRect(0, 0, source.GetWidth(), source.GetHeight()));
    return dest.width > 0 && dest.height > 0;
}

// Any coordinate outside the bitmap reads as 0.
uint32_t TBaseBitmap::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_) return 0;
    const uint32_t* row = Row(y);
    return row ? row[x] : 0;
}

// A non-positive count leaves the buffer untouched. Otherwise all count entries are written:
// pixels outside the bitmap, or a whole row outside it, come back as 0.
void TBaseBitmap::ReadLine(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const {
    if (count <= 0) return;
    Run run;
    const uint32_t* row = Row(y);
    if (!row || !ClipRun(x, count, width_, run)) {
        std::fill_n(buffer, count, 0u);
        return;
    }
    ZeroOutside(buffer, count, run);
    std::memcpy(buffer + run.skip, row + run.start, static_cast<size_t>(run.count) * 4);
}

// pixels[0] stands for column x, so clipping skips run.skip entries of the input. memmove
// tolerates input that overlaps this bitmap's own row.
void TBaseBitmap::WriteLine(int32_t x, int32_t y, int32_t count, const uint32_t* pixels) {
    Run run;
    uint32_t* row = Row(y);
    if (!row || !ClipRun(x, count, width_, run)) return;
    std::memmove(row + run.start, pixels + run.skip, static_cast<size_t>(run.count) * 4);
}

// Same contract as ReadLine but down column x. After clipping, every Row call is for a row inside
// the bitmap, so none returns null.
void TBaseBitmap::ReadColumn(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const {
    if (count <= 0) return;
    Run run;
    if (x < 0 || x >= width_ || !ClipRun(y, count, height_, run)) {
        std::fill_n(buffer, count, 0u);
        return;
    }
    ZeroOutside(buffer, count, run);
    for (int64_t i = 0; i < run.count; ++i)
        buffer[run.skip + i] = Row(int32_t(run.start + i))[x];
}

// Parts of the column outside the bitmap are dropped. pixels[0] stands for row y.
void TBaseBitmap::WriteColumn(int32_t x, int32_t y, int32_t count, const uint32_t* pixels) {
    Run run;
    if (x < 0 || x >= width_ || !ClipRun(y, count, height_, run)) return;
    for (int64_t i = 0; i < run.count; ++i)
        Row(int32_t(run.start + i))[x] = pixels[run.skip + i];
}

// Copies a count x rows block; the parts that fall outside either bitmap are dropped by ClipPair.
void TBaseBitmap::CopyRect(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                           const TBaseBitmap& source, int32_t srcX, int32_t srcY) {
    TRectangle dest = MakeRect(destX, destY, count, rows), src = MakeRect(srcX, srcY, count, rows);
    if (!ClipPair(dest, src, source)) return;
    if (&source != this) {
        // Straight into our rows: ReadLine fills exactly the clipped run.
        for (int32_t i = 0; i < dest.height; ++i)
            source.ReadLine(src.left, src.top + i, src.width, Row(dest.top + i) + dest.left);
        return;
    }
    // Copying within one bitmap goes through the scratch line, so a source row that overlaps its
    // destination row sideways is read in full before being written.
    auto& line = Scratch(size_t(dest.width));
    // When the block moves down, rows are handled bottom-up so that no source row is overwritten
    // before it is read.
    const bool upwards = dest.top > src.top;
    for (int32_t i = 0; i < dest.height; ++i) {
        const int32_t r = RowOrder(upwards, i, dest.height);
        ReadLine(src.left, src.top + r, src.width, line.data());
        WriteLine(dest.left, dest.top + r, dest.width, line.data());
    }
}

// Each source pixel becomes a zoomX x zoomY block whose top-left corner is at destX + k * zoomX,
// destY + r * zoomY. Copying a bitmap onto itself is refused.
void TBaseBitmap::ZoomCopy(int32_t destX, int32_t destY, int32_t zoomX, int32_t zoomY,
                           const TBaseBitmap& source, int32_t srcX, int32_t srcY, int32_t count,
                           int32_t rows) {
    if (zoomX <= 0 || zoomY <= 0 || count <= 0 || rows <= 0 || &source == this) return;
    // Source pixels that exist, then the destination columns they cover inside this bitmap.
    const int64_t k0 = std::max<int64_t>(0, -int64_t(srcX));
    const int64_t k1 = std::min<int64_t>(count, int64_t(source.GetWidth()) - srcX);
    const int64_t r0 = std::max<int64_t>(0, -int64_t(srcY));
    const int64_t r1 = std::min<int64_t>(rows, int64_t(source.GetHeight()) - srcY);
    if (k1 <= k0 || r1 <= r0) return;
    // c0 and c1 bound the destination columns that are both inside this bitmap and covered by
    // existing source pixels. s0 and s1 are the source columns that cover them. Because c0 >=
    // destX, every division below is on a non-negative value.
    const int64_t c0 = std::max<int64_t>(destX + k0 * zoomX, 0);
    const int64_t c1 = std::min<int64_t>(destX + k1 * zoomX, width_);
    if (c1 <= c0) return;
    // Example: destX = -5, zoomX = 4, 10 source columns, width 20. Then c0 = 0, c1 = 20, s0 = (0 +
    // 5) / 4 = 1 and s1 = (19 + 5) / 4 + 1 = 7, so source columns 1..6 are read.
    const int64_t s0 = (c0 - destX) / zoomX, s1 = (c1 - 1 - destX) / zoomX + 1;
    auto& line = Scratch(size_t(s1 - s0));
    const size_t rowBytes = size_t(c1 - c0) * 4;
    for (int64_t r = r0; r < r1; ++r) {
        // top only grows with r, so once a block starts below the bitmap none of the later ones
        // can show.
        const int64_t top = destY + r * zoomY;
        if (top >= height_) break;
        const int64_t d0 = std::max<int64_t>(top, 0), d1 = std::min<int64_t>(top + zoomY, height_);
        if (d1 <= d0) continue;
        source.ReadLine(int32_t(srcX + s0), int32_t(srcY + r), int32_t(s1 - s0), line.data());
        uint32_t* out = Row(int32_t(d0));
        // Offsetting by s0 lets in[j] be indexed by the source column j relative to srcX.
        const uint32_t* in = line.data() - s0;
        int64_t c = c0;
        // A partial block at the left edge, then whole blocks, then a partial one at the right.
        const int64_t lead = (c0 - destX) % zoomX;
        if (lead != 0) {
            const int64_t n = std::min<int64_t>(zoomX - lead, c1 - c);
            std::fill_n(out + c, n, in[(c - destX) / zoomX]);
            c += n;
        }
        // The 8-wide unrolled loop writes the same values as the generic loop below.
        if (zoomX == 8) {
            for (; c + 8 <= c1; c += 8) {
                const uint32_t v = in[(c - destX) >> 3];
                uint32_t* o = out + c;
                o[0] = v, o[1] = v, o[2] = v, o[3] = v, o[4] = v, o[5] = v, o[6] = v, o[7] = v;
            }
        } else {
            for (; c + zoomX <= c1; c += zoomX)
                std::fill_n(out + c, zoomX, in[(c - destX) / zoomX]);
        }
        if (c < c1) std::fill_n(out + c, c1 - c, in[(c - destX) / zoomX]);
        // Only the first row of each block is computed. The rest of the block copies it.
        for (int64_t d = d0 + 1; d < d1; ++d)
            std::memcpy(Row(int32_t(d)) + c0, out + c0, rowBytes);
    }
}

// Maps destination index i to source position i / zoom in fixed point with 12 fraction bits: index
// holds the whole part and fraction holds 0..4095. Example: zoom 2.5, i = 3 gives 3 / 2.5 * 4096 =
// 4915.2. Trunc turns this into t, and for t = 4915 that is index 1 and fraction 819. A table
// built for the same zoom and at least this length is reused as it is.
void TBaseBitmap::BuildAxis(AxisTable& table, size_t length, double zoom) {
    if (table.zoom == zoom && table.index.size() >= length) return;
    table.index.resize(length);
    table.fraction.resize(length);
    for (size_t i = 0; i < length; ++i) {
        if (zoom == 1) {
            table.index[i] = static_cast<int32_t>(i);
            table.fraction[i] = 0;
            continue;
        }
        const int64_t t = Trunc(double(i) / zoom * 4096.0);
        // An arithmetic shift floors, so a negative t such as -2048 gives index -1 and fraction
        // 2048, a position of -0.5.
        table.index[i] = static_cast<int32_t>(std::clamp<int64_t>(t >> 12, INT32_MIN, INT32_MAX));
        table.fraction[i] = static_cast<int32_t>(t & 4095);
    }
    table.zoom = zoom;
}

void TBaseBitmap::Bilinear(const TRectangle& destRect, TPoint destOrigin, const TBaseBitmap& source,
                           TPoint srcOrigin, double zoomX, double zoomY) {
    // NaN, infinite, zero or negative zooms are rejected, and so is a source that is this bitmap.
    if (!(zoomX > 0) || !(zoomY > 0) || !std::isfinite(zoomX) || !std::isfinite(zoomY)) return;
    if (IsEmptyRect(destRect) || &source == this) return;
    const TRectangle area = Intersect(destRect, MakeRect(0, 0, width_, height_));
    const int64_t srcW = source.GetWidth(), srcH = source.GetHeight();
    if (!HasArea(area) || srcW <= 0 || srcH <= 0) return;
    // The tables cover this bitmap's full width and height. Destination offsets that fall outside
    // them are computed by the lambda below.
    BuildAxis(columns_, size_t(width_), zoomX);
    BuildAxis(rows_, size_t(height_), zoomY);

    struct Sample {
        int64_t index;
        int32_t fraction;
    };
    // Table lookups for indices the cache covers, the same formula on the spot for the rest.
    auto sample = [](const AxisTable& table, int64_t i, double zoom) -> Sample {
        if (i >= 0 && i < int64_t(table.index.size()))
            return {table.index[size_t(i)], table.fraction[size_t(i)]};
        if (zoom == 1) return {i, 0};
        const int64_t t = Trunc(double(i) / zoom * 4096.0);
        return {t >> 12, static_cast<int32_t>(t & 4095)};
    };

    struct Column {
        int64_t a, b;
        int32_t fraction;
    };
    // For each destination column, a and b are the two neighbouring source columns, clamped into
    // the source, and fraction is the weight toward b. This is worked out once and reused for
    // every row.
    std::vector<Column> cols(size_t(area.width));
    // Only the source columns from minCol to maxCol are read per row. Since the area is non-empty,
    // both bounds get updated and span is at least 1.
    int64_t minCol = srcW, maxCol = 0;
    for (int32_t k = 0; k < area.width; ++k) {
        const Sample s = sample(columns_, int64_t(area.left) + k - destOrigin.x, zoomX);
        const int64_t a = std::clamp<int64_t>(srcOrigin.x + s.index, 0, srcW - 1);
        const int64_t b = std::clamp<int64_t>(srcOrigin.x + s.index + 1, 0, srcW - 1);
        cols[size_t(k)] = {a, b, s.fraction};
        minCol = std::min({minCol, a, b});
        maxCol = std::max({maxCol, a, b});
    }
    const int64_t span = maxCol - minCol + 1;
    std::vector<uint32_t> upper(static_cast<size_t>(span)), lower(static_cast<size_t>(span));
    // upper and lower cache the two source rows that the current destination row blends. -1 marks
    // an empty cache.
    int64_t upperRow = -1, lowerRow = -1;

    for (int32_t dy = area.top; dy < area.top + area.height; ++dy) {
        const Sample s = sample(rows_, int64_t(dy) - destOrigin.y, zoomY);
        const int64_t ra = std::clamp<int64_t>(srcOrigin.y + s.index, 0, srcH - 1);
        const int64_t rb = std::clamp<int64_t>(srcOrigin.y + s.index + 1, 0, srcH - 1);
        // When the sampled row moves down by one, the new upper row is the old lower row, so the
        // buffers are swapped instead of read again. Example: at zoom 4, four destination rows
        // share ra, and then ra steps onto the cached lower row.
        if (ra != upperRow) {
            if (ra == lowerRow) {
                upper.swap(lower);
                std::swap(upperRow, lowerRow);
            } else {
                source.ReadLine(int32_t(minCol), int32_t(ra), int32_t(span), upper.data());
                upperRow = ra;
            }
        }
        if (rb != lowerRow) {
            source.ReadLine(int32_t(minCol), int32_t(rb), int32_t(span), lower.data());
            lowerRow = rb;
        }
        const uint32_t fy = uint32_t(s.fraction);
        // Row(dy) cannot be null here, since dy lies inside the area clipped to this bitmap.
        uint32_t* out = Row(dy) + area.left;
        for (int32_t k = 0; k < area.width; ++k) {
            const Column& c = cols[size_t(k)];
            const uint32_t fx = uint32_t(c.fraction);
            // The four weights always add up to 4096, so a uniform area stays uniform.
            const uint32_t w11 = (fx * fy) >> 12;
            const uint32_t w10 = (fx * (4096 - fy)) >> 12;
            const uint32_t w01 = ((4096 - fx) * fy) >> 12;
            const uint32_t w00 = 4096 - w11 - w10 - w01;
            const uint32_t p00 = upper[size_t(c.a - minCol)], p10 = upper[size_t(c.b - minCol)];
            const uint32_t p01 = lower[size_t(c.a - minCol)], p11 = lower[size_t(c.b - minCol)];
            uint32_t result = 0;
            // All four bytes, alpha included, are interpolated the same way. The min against 255
            // keeps each result inside its byte.
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t v = (Channel(p00, shift) * w00 + Channel(p10, shift) * w10 +
                                    Channel(p01, shift) * w01 + Channel(p11, shift) * w11) >>
                                   12;
                result |= std::min<uint32_t>(v, 255) << shift;
            }
            out[k] = result;
        }
    }
}

void TBaseBitmap::ZoomBilinear(const TRectangle& destRect, TPoint destOrigin, const TBaseBitmap& source,
                               TPoint srcOrigin, double zoom) {
    // The same zoom is used on both axes.
    Bilinear(destRect, destOrigin, source, srcOrigin, zoom, zoom);
}

// destOrigin in destination space lines up with srcOrigin in source space, and each axis is scaled
// by its own zoom. Mode 1 is bilinear and mode 2 is bicubic. Any other mode draws nothing unless
// both zooms are 1.
void TBaseBitmap::StretchRect(const TRectangle& destRect, TPoint srcOrigin, const TBaseBitmap& source,
                              TPoint destOrigin, double zoomX, double zoomY, int mode) {
    if (!(zoomX > 0) || !(zoomY > 0) || !std::isfinite(zoomX) || !std::isfinite(zoomY)) return;
    if (IsEmptyRect(destRect)) return;
    // At zoom 1 this is a plain copy: destination column destRect.left reads source column
    // srcOrigin.x + (destRect.left - destOrigin.x).
    if (zoomX == 1 && zoomY == 1) {
        CopyRect(destRect.left, destRect.top, destRect.width, destRect.height, source,
                 srcOrigin.x + (destRect.left - destOrigin.x), srcOrigin.y + (destRect.top - destOrigin.y));
        return;
    }
    if (mode == 1) {
        Bilinear(destRect, destOrigin, source, srcOrigin, zoomX, zoomY);
    } else if (mode == 2) {
        // The bicubic call needs an explicit source rectangle. Example: destRect.left 10, width
        // 40, destOrigin.x 0, srcOrigin.x 0, zoomX 4 gives srcX = floor(10 / 4) = 2 and srcW = 40
        // / 4 = 10. A size is never less than 1.
        const int64_t srcX = srcOrigin.x + int64_t(std::floor((destRect.left - destOrigin.x) / zoomX));
        const int64_t srcY = srcOrigin.y + int64_t(std::floor((destRect.top - destOrigin.y) / zoomY));
        const int64_t srcW = std::max<int64_t>(1, Round(destRect.width / zoomX));
        const int64_t srcH = std::max<int64_t>(1, Round(destRect.height / zoomY));
        StretchBicubic(destRect.left, destRect.top, destRect.width, destRect.height, source,
                       int32_t(std::clamp<int64_t>(srcX, INT32_MIN, INT32_MAX)),
                       int32_t(std::clamp<int64_t>(srcY, INT32_MIN, INT32_MAX)),
                       int32_t(std::min<int64_t>(srcW, INT32_MAX)),
                       int32_t(std::min<int64_t>(srcH, INT32_MAX)));
    }
}

// Stretches the source rectangle so that its first and last pixels line up with the first and last
// destination pixels, using 4 x 4 cubic taps. Copying onto itself is refused.
void TBaseBitmap::StretchBicubic(int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                                 const TBaseBitmap& source, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                 int32_t srcHeight) {
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || &source == this) return;
    // Samples clamp into the portion of the source region that exists.
    const TRectangle region = Intersect(MakeRect(srcX, srcY, srcWidth, srcHeight),
                                        MakeRect(0, 0, source.GetWidth(), source.GetHeight()));
    if (!HasArea(region)) return;
    const TRectangle area =
        Intersect(MakeRect(destX, destY, destWidth, destHeight), MakeRect(0, 0, width_, height_));
    if (!HasArea(area)) return;

    // Taps are clamped into the part of the source rectangle that exists, so every index below
    // lands inside the row buffers.
    const int64_t colLow = region.left, colHigh = int64_t(region.left) + region.width - 1;
    const int64_t rowLow = region.top, rowHigh = int64_t(region.top) + region.height - 1;
    std::vector<CubicTaps> colTaps(size_t(area.width));
    for (int32_t k = 0; k < area.width; ++k)
        colTaps[size_t(k)] = MakeTaps(
            SamplePosition(int64_t(area.left) + k - destX, destWidth, srcX, srcWidth), colLow, colHigh);

    const int64_t span = region.width;
    // Four row buffers, one per row tap. loaded[m] records which source row buffer m holds, and a
    // buffer is read again only when its tap's row index changes.
    std::vector<uint32_t> rows[4];
    int32_t loaded[4] = {-1, -1, -1, -1};
    for (auto& r : rows)
        r.resize(size_t(span));
    // Results are collected in the scratch line and written once per row, after every source read
    // for that row.
    auto& out = Scratch(size_t(area.width));

    for (int32_t dy = area.top; dy < area.top + area.height; ++dy) {
        const CubicTaps rowTaps =
            MakeTaps(SamplePosition(int64_t(dy) - destY, destHeight, srcY, srcHeight), rowLow, rowHigh);
        for (int m = 0; m < 4; ++m) {
            if (loaded[m] != rowTaps.index[m]) {
                source.ReadLine(region.left, rowTaps.index[m], region.width, rows[m].data());
                loaded[m] = rowTaps.index[m];
            }
        }
        for (int32_t k = 0; k < area.width; ++k) {
            const CubicTaps& ct = colTaps[size_t(k)];
            double acc[4] = {0, 0, 0, 0};
            double sum = 0;
            for (int m = 0; m < 4; ++m) {
                const uint32_t* line = rows[m].data();
                for (int n = 0; n < 4; ++n) {
                    const double w = rowTaps.weight[m] * ct.weight[n];
                    // ct.index[n] lies between colLow and colHigh, so subtracting region.left
                    // gives 0..span-1.
                    const uint32_t p = line[ct.index[n] - region.left];
                    acc[0] += w * Channel(p, 0);
                    acc[1] += w * Channel(p, 8);
                    acc[2] += w * Channel(p, 16);
                    acc[3] += w * Channel(p, 24);
                    sum += w;
                }
            }
            // Dividing by the weight sum keeps the output at unit gain. The guard stops a zero sum
            // from dividing by zero.
            if (sum == 0) sum = 1;
            uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                // Negative kernel lobes can overshoot near sharp edges. For example, weights
                // -0.125 and 0.625 across a black-to-white edge go past 0 and 255, so each channel
                // is clamped.
                const double v = std::clamp(acc[c] / sum, 0.0, 255.0);
                result |= uint32_t(Round(v)) << (8 * c);
            }
            out[size_t(k)] = result;
        }
        WriteLine(area.left, dy, area.width, out.data());
    }
}

// Blends the given pixels beneath the existing ones. Where this bitmap is fully transparent, the
// input is taken, with a transparent input stored as 0. A transparent input or a fully opaque
// existing pixel leaves the existing pixel as it is.
void TBaseBitmap::BlendLineUnder(int32_t x, int32_t y, int32_t count, const uint32_t* pixels) {
    Run run;
    uint32_t* row = Row(y);
    if (!row || !ClipRun(x, count, width_, run)) return;
    const TAlphaTables& t = AlphaTables();
    uint32_t* out = row + run.start;
    const uint32_t* in = pixels + run.skip;
    for (int64_t i = 0; i < run.count; ++i) {
        const uint32_t d = out[i], s = in[i];
        const uint32_t ad = d >> 24, as = s >> 24;
        if (ad == 0) {
            out[i] = as == 0 ? 0 : s;
            continue;
        }
        if (as == 0 || ad == 255) continue;
        // For the mixed case, the output alpha comes from t.unite of the two alphas, and the
        // weights come from t.share and t.complement at that output alpha. Each existing channel
        // goes through fadeOut plus fadeIn at the input alpha and is mixed with the input channel,
        // then the sum is shifted down 10 bits and clamped to a byte.
        const uint32_t aout = t.unite[as][ad];
        const int32_t w1 = t.share[aout][ad], w2 = t.complement[aout][ad];
        uint32_t result = aout << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t cd = Channel(d, shift), cs = Channel(s, shift);
            const int32_t v = ((t.fadeOut[cd][as] + t.fadeIn[cd][as]) * w1 + w2 * int32_t(cs)) >> 10;
            result |= uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        out[i] = result;
    }
}

// Blends the given pixels over the existing ones, with opacity (clamped to 0..255) scaling each
// input alpha.
void TBaseBitmap::BlendLineOver(int32_t x, int32_t y, int32_t count, const uint32_t* pixels, int opacity) {
    Run run;
    uint32_t* row = Row(y);
    if (!row || !ClipRun(x, count, width_, run)) return;
    const uint32_t scale = uint32_t(std::clamp(opacity, 0, 255));
    const TAlphaTables& t = AlphaTables();
    uint32_t* out = row + run.start;
    const uint32_t* in = pixels + run.skip;
    for (int64_t i = 0; i < run.count; ++i) {
        const uint32_t d = out[i], s = in[i];
        // Example: opacity 128 with input alpha 255 gives a = 128 * 255 / 255 = 128, and input
        // alpha 100 gives 128 * 100 / 255 = 50.
        const uint32_t ad = d >> 24, a = scale * (s >> 24) / 255;
        // An invisible input leaves the pixel as it is, except that a fully transparent existing
        // pixel is normalised to 0.
        if (a == 0) {
            if (ad == 0) out[i] = 0;
            continue;
        }
        // Over a transparent pixel, or with a fully opaque input, the input colour simply replaces
        // the pixel, carrying the scaled alpha.
        if (ad == 0 || a == 255) {
            out[i] = (s & 0x00FFFFFF) | a << 24;
            continue;
        }
        // This mirrors BlendLineUnder with the roles swapped: the fade tables act on the input
        // channel at the existing alpha, and the existing channel takes the w2 weight.
        const uint32_t aout = t.unite[ad][a];
        const int32_t w1 = t.share[aout][a], w2 = t.complement[aout][a];
        uint32_t result = aout << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t cd = Channel(d, shift), cs = Channel(s, shift);
            const int32_t v = ((t.fadeOut[cs][ad] + t.fadeIn[cs][ad]) * w1 + w2 * int32_t(cd)) >> 10;
            result |= uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        out[i] = result;
    }
}

// Reads each source row into the scratch line before blending it, so overlapping rows of one
// bitmap work. When source is this bitmap and the block moves down, rows go bottom-up.
void TBaseBitmap::BlendRectUnder(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                                 const TBaseBitmap& source, int32_t srcX, int32_t srcY) {
    TRectangle dest = MakeRect(destX, destY, count, rows), src = MakeRect(srcX, srcY, count, rows);
    if (!ClipPair(dest, src, source)) return;
    auto& line = Scratch(size_t(dest.width));
    const bool upwards = &source == this && dest.top > src.top;
    for (int32_t i = 0; i < dest.height; ++i) {
        const int32_t r = RowOrder(upwards, i, dest.height);
        source.ReadLine(src.left, src.top + r, src.width, line.data());
        BlendLineUnder(dest.left, dest.top + r, dest.width, line.data());
    }
}

// Same row handling as BlendRectUnder, with opacity passed through to every line.
void TBaseBitmap::BlendRectOver(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                                const TBaseBitmap& source, int32_t srcX, int32_t srcY, int opacity) {
    TRectangle dest = MakeRect(destX, destY, count, rows), src = MakeRect(srcX, srcY, count, rows);
    if (!ClipPair(dest, src, source)) return;
    auto& line = Scratch(size_t(dest.width));
    const bool upwards = &source == this && dest.top > src.top;
    for (int32_t i = 0; i < dest.height; ++i) {
        const int32_t r = RowOrder(upwards, i, dest.height);
        source.ReadLine(src.left, src.top + r, src.width, line.data());
        BlendLineOver(dest.left, dest.top + r, dest.width, line.data(), opacity);
    }
}

namespace {

// (colour * f + existing * (256 - f)) >> 8 per channel. The alpha byte is kept: canvas pixels stay as
// opaque as they were.
inline uint32_t Tint(uint32_t existing, uint32_t colour, uint32_t f) {
    // Example: f = 128, colour channel 200, existing 100 gives (25600 + 12800) >> 8 = 150. f is at
    // most 255, so the result never quite reaches the colour: f = 255 gives 199 here.
    uint32_t result = existing & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((Channel(colour, shift) * f + Channel(existing, shift) * (256 - f)) >> 8) << shift;
    return result;
}

} // namespace

// The alpha byte of each mask pixel gives how strongly that pixel is pulled toward colour. A mask
// alpha of 0 leaves the pixel untouched, and the RGB bytes of the mask are ignored.
void TBaseBitmap::TintLine(int32_t x, int32_t y, int32_t count, const uint32_t* maskPixels, uint32_t colour) {
    Run run;
    uint32_t* row = Row(y);
    if (!row || !ClipRun(x, count, width_, run)) return;
    for (int64_t i = 0; i < run.count; ++i) {
        const uint32_t f = maskPixels[run.skip + i] >> 24;
        if (f != 0) row[run.start + i] = Tint(row[run.start + i], colour, f);
    }
}

// Unlike TintLine, each input pixel supplies both the tint colour (its own RGB) and the strength
// (its alpha).
void TBaseBitmap::TintColumn(int32_t x, int32_t y, int32_t count, const uint32_t* pixels) {
    Run run;
    if (x < 0 || x >= width_ || !ClipRun(y, count, height_, run)) return;
    for (int64_t i = 0; i < run.count; ++i) {
        const uint32_t p = pixels[run.skip + i], f = p >> 24;
        uint32_t& out = Row(int32_t(run.start + i))[x];
        if (f != 0) out = Tint(out, p, f);
    }
}

// Tints the block with colour, using the alpha of the matching maskSource pixels as strength. When
// the mask is this bitmap and the block moves down, rows go bottom-up.
void TBaseBitmap::TintRect(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                           const TBaseBitmap& maskSource, int32_t srcX, int32_t srcY, uint32_t colour) {
    TRectangle dest = MakeRect(destX, destY, count, rows), src = MakeRect(srcX, srcY, count, rows);
    if (!ClipPair(dest, src, maskSource)) return;
    auto& line = Scratch(size_t(dest.width));
    const bool upwards = &maskSource == this && dest.top > src.top;
    for (int32_t i = 0; i < dest.height; ++i) {
        const int32_t r = RowOrder(upwards, i, dest.height);
        maskSource.ReadLine(src.left, src.top + r, src.width, line.data());
        TintLine(dest.left, dest.top + r, dest.width, line.data(), colour);
    }
}

void TBaseBitmap::ReplaceColor(const TRectangle& rect, uint32_t colour, uint32_t replacement) {
    if (IsEmptyRect(rect)) return;
    const TRectangle area = Intersect(rect, MakeRect(0, 0, width_, height_));
    if (!HasArea(area)) return;
    // Only the RGB bytes are compared, so a pixel matches whatever its alpha. A match gets
    // replacement as a whole, alpha included.
    const uint32_t key = colour & 0x00FFFFFF;
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        uint32_t* row = Row(y) + area.left;
        for (int32_t i = 0; i < area.width; ++i)
            if ((row[i] & 0x00FFFFFF) == key) row[i] = replacement;
    }
}

void TBaseBitmap::ReplaceOtherColors(const TRectangle& rect, uint32_t colour, uint32_t replacement) {
    if (IsEmptyRect(rect)) return;
    const TRectangle area = Intersect(rect, MakeRect(0, 0, width_, height_));
    if (!HasArea(area)) return;
    // The complement of ReplaceColor: every pixel whose RGB differs from colour becomes
    // replacement.
    const uint32_t key = colour & 0x00FFFFFF;
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        uint32_t* row = Row(y) + area.left;
        for (int32_t i = 0; i < area.width; ++i)
            if ((row[i] & 0x00FFFFFF) != key) row[i] = replacement;
    }
}

// Parts of the run outside the bitmap are dropped.
void TBaseBitmap::FillLine(int32_t x, int32_t y, int32_t count, uint32_t colour) {
    Run run;
    uint32_t* row = Row(y);
    if (!row || !ClipRun(x, count, width_, run)) return;
    std::fill_n(row + run.start, run.count, colour);
}

void TBaseBitmap::FillRect(const TRectangle& rect, uint32_t colour) {
    if (IsEmptyRect(rect)) return;
    // Clipping to the bitmap first means FillLine never has to clip again.
    const TRectangle area = Intersect(rect, MakeRect(0, 0, width_, height_));
    if (!HasArea(area)) return;
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        FillLine(area.left, y, area.width, colour);
}

void TBaseBitmap::DrawCheckerboard(const TRectangle& rect, int32_t phaseX, int32_t phaseY) {
    if (IsEmptyRect(rect)) return;
    const TRectangle area = Intersect(rect, MakeRect(0, 0, width_, height_));
    if (!HasArea(area)) return;
    // The rows hold width + 16 pixels, so the phase offset (0..15) never reads past their end.
    const int64_t phase = PositiveMod(phaseX, 16);
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        // Bit 3 of y + phaseY switches between the two rows every 8 lines. The source offset
        // area.left + phase makes the square edges fall at x + phase multiples of 8.
        const auto& pattern = ((int64_t(y) + phaseY) & 8) ? checkerB_ : checkerA_;
        std::memcpy(Row(y) + area.left, pattern.data() + area.left + phase, size_t(area.width) * 4);
    }
}

// ---- TScreenBitmap -------------------------------------------------------------------------------

TScreenBitmap::TScreenBitmap() {
    RebuildCheckerRows();
}

// The screen rows use the caller's two colours and are as long as the width plus the slack. The
// base class keeps its own rows in the fixed white and grey.
void TScreenBitmap::RebuildCheckerRows() {
    FillCheckerRows(screenCheckerA_, screenCheckerB_, int64_t(width_) + kCheckerSlack, colourA_, colourB_);
}

bool TScreenBitmap::SetSize(int32_t width, int32_t height) {
    // changed has to be computed before the base call, because that call updates width_ and
    // height_. The base call returns true without doing anything when the size is the same, so the
    // rows are rebuilt only when they need to grow.
    const bool changed = width != width_ || height != height_;
    if (!TBaseBitmap::SetSize(width, height)) return false;
    if (changed) RebuildCheckerRows();
    return true;
}

// The rows are rebuilt at once, and only later ComposeOverCheckerboard calls see the new colours.
void TScreenBitmap::SetCheckerColors(uint32_t colourA, uint32_t colourB) {
    colourA_ = colourA;
    colourB_ = colourB;
    RebuildCheckerRows();
}

// Flattens partly transparent pixels onto the screen checker pattern, which is positioned like
// DrawCheckerboard's. Every pixel it touches ends up opaque, and opaque pixels are skipped.
void TScreenBitmap::ComposeOverCheckerboard(const TRectangle& rect, int32_t phaseX, int32_t phaseY) {
    if (IsEmptyRect(rect)) return;
    const TRectangle area = Intersect(rect, MakeRect(0, 0, width_, height_));
    if (!HasArea(area)) return;
    const int64_t phase = PositiveMod(phaseX, 16);
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const auto& pattern = ((int64_t(y) + phaseY) & 8) ? screenCheckerB_ : screenCheckerA_;
        uint32_t* row = Row(y);
        for (int32_t x = area.left; x < area.left + area.width; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            if (a == 255) continue;
            const uint32_t k = pattern[size_t(x + phase)];
            // Divided by 255 so that a fully transparent pixel shows the checker colour exactly.
            uint32_t result = 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8)
                result |= ((Channel(k, shift) * (255 - a) + Channel(p, shift) * a + 127) / 255) << shift;
            row[x] = result;
        }
    }
}

// ---- TBitmapAdapter ------------------------------------------------------------------------------

TBitmapAdapter::TBitmapAdapter(const uint8_t* plane, int32_t width, int32_t height,
                               const TPaletteEntry* palette, int transparentIndex) {
    // Every argument is checked by Init.
    Init(plane, width, height, palette, transparentIndex);
}

void TBitmapAdapter::Init(const uint8_t* plane, int32_t width, int32_t height, const TPaletteEntry* palette,
                          int transparentIndex) {
    // A null pointer or a non-positive size leaves an empty view: both sizes are 0, so every read
    // returns zeros and neither pointer is used. Only the pointers are stored, not the data. Rows
    // are read as width bytes each with no padding. A transparent index outside 0..255 becomes -1,
    // meaning none.
    const bool usable = plane && palette && width > 0 && height > 0;
    plane_ = usable ? plane : nullptr;
    palette_ = usable ? palette : nullptr;
    viewWidth_ = usable ? width : 0;
    viewHeight_ = usable ? height : 0;
    transparent_ = transparentIndex >= 0 && transparentIndex <= 255 ? transparentIndex : -1;
}

// Fills all 256 entries, so the palette must hold 256 entries. Each entry becomes a pixel with
// alpha 255, and the transparent index then has its alpha byte cleared.
void TBitmapAdapter::BuildLookup(uint32_t* lookup) const {
    for (int i = 0; i < 256; ++i)
        lookup[i] = EntryToPixel(palette_[i], 255);
    if (transparent_ >= 0) lookup[transparent_] &= 0x00FFFFFF;
}

uint32_t TBitmapAdapter::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= viewWidth_ || y >= viewHeight_) return 0;
    // The transparent index gives alpha 0, and every other index gives alpha 255.
    const uint8_t index = plane_[int64_t(y) * viewWidth_ + x];
    return EntryToPixel(palette_[index], index == transparent_ ? 0 : 255);
}

// Same clipping and zeroing contract as TBaseBitmap::ReadLine. The lookup table is built on each
// call, so each pixel costs one table read.
void TBitmapAdapter::ReadLine(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const {
    if (count <= 0) return;
    Run run;
    if (y < 0 || y >= viewHeight_ || !ClipRun(x, count, viewWidth_, run)) {
        std::fill_n(buffer, count, 0u);
        return;
    }
    ZeroOutside(buffer, count, run);
    uint32_t lookup[256];
    BuildLookup(lookup);
    const uint8_t* in = plane_ + int64_t(y) * viewWidth_ + run.start;
    uint32_t* out = buffer + run.skip;
    int64_t i = 0;
    for (; i < run.count; ++i)
        out[i] = lookup[in[i]];
}

// Reads pixel by pixel through GetPixel, so entries outside the view come back as 0. A
// non-positive count writes nothing.
void TBitmapAdapter::ReadColumn(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const {
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = GetPixel(x, int32_t(int64_t(y) + i));
}

// ---- TBitmapAdapterAlpha -------------------------------------------------------------------------

TBitmapAdapterAlpha::TBitmapAdapterAlpha(const uint8_t* colourPlane, int32_t width, int32_t height,
                                         const uint8_t* alphaPlane, const TPaletteEntry* palette,
                                         const uint8_t* alphaTable) {
    // Every argument is checked by Init.
    Init(colourPlane, width, height, alphaPlane, palette, alphaTable);
}

void TBitmapAdapterAlpha::Init(const uint8_t* colourPlane, int32_t width, int32_t height,
                               const uint8_t* alphaPlane, const TPaletteEntry* palette,
                               const uint8_t* alphaTable) {
    // Two byte planes of the same size are read: one indexes the palette for colour, and the other
    // indexes alphaTable for alpha. Any null pointer or a non-positive size leaves an empty view
    // that reads as zeros.
    const bool usable = colourPlane && alphaPlane && palette && alphaTable && width > 0 && height > 0;
    colour_ = usable ? colourPlane : nullptr;
    alpha_ = usable ? alphaPlane : nullptr;
    palette_ = usable ? palette : nullptr;
    alphaTable_ = usable ? alphaTable : nullptr;
    viewWidth_ = usable ? width : 0;
    viewHeight_ = usable ? height : 0;
}

uint32_t TBitmapAdapterAlpha::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= viewWidth_ || y >= viewHeight_) return 0;
    const int64_t at = int64_t(y) * viewWidth_ + x;
    return EntryToPixel(palette_[colour_[at]], alphaTable_[alpha_[at]]);
}

void TBitmapAdapterAlpha::ReadLine(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const {
    if (count <= 0) return;
    Run run;
    if (y < 0 || y >= viewHeight_ || !ClipRun(x, count, viewWidth_, run)) {
        std::fill_n(buffer, count, 0u);
        return;
    }
    ZeroOutside(buffer, count, run);
    uint32_t colours[256], alphas[256];
    // Colours are converted with alpha 0 and the alpha table is pre-shifted into the top byte, so
    // each pixel is a single OR of two table reads.
    for (int i = 0; i < 256; ++i) {
        colours[i] = EntryToPixel(palette_[i], 0);
        alphas[i] = uint32_t(alphaTable_[i]) << 24;
    }
    const int64_t at = int64_t(y) * viewWidth_ + run.start;
    const uint8_t* c = colour_ + at;
    const uint8_t* a = alpha_ + at;
    uint32_t* out = buffer + run.skip;
    for (int64_t i = 0; i < run.count; ++i)
        out[i] = colours[c[i]] | alphas[a[i]];
}

// Same pixel-by-pixel path through GetPixel as TBitmapAdapter::ReadColumn.
void TBitmapAdapterAlpha::ReadColumn(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const {
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = GetPixel(x, int32_t(int64_t(y) + i));
}

} // namespace quillet
