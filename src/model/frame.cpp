/*
 * Holds one frame as a plane of 8-bit palette indices, width_ bytes per row, together with a
 * current palette, a previous palette and lazily built alpha tables. Palette setters move the old
 * palette into previous_. ApplyPaletteChange then re-indexes the pixels from their previous
 * colours to the nearest current entries and makes both palettes equal, which marks the change as
 * done. Area operations take inclusive corners in any order and clip them to the frame, and
 * DiffRect bounds the pixels that differ between two frames of equal size. Every method that
 * replaces palette_ clears alphaValid_, so the alpha tables, which depend only on palette_, are
 * rebuilt on next use.
 */
#include "model/frame.h"

#include "base/numeric.h"
#include "base/texts.h"
#include "model/boolean_map.h"
#include "model/palette.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// An inclusive area given by two corners in any order, clipped to width x height.
struct Area {
    // The defaults right = -1 and bottom = -1 make a default Area empty.
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    bool Empty() const { return right < left || bottom < top; }
    int64_t Width() const { return int64_t(right) - left + 1; }
};

Area ClipArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height) {
    Area a;
    // Example: x corners 5 and -3 in a frame 4 wide give left 0 and right 3. A range wholly
    // outside the frame ends with right < left, so Empty() is true.
    a.left = std::max(std::min(x1, x2), 0);
    a.right = std::min(std::max(x1, x2), width - 1);
    a.top = std::max(std::min(y1, y2), 0);
    a.bottom = std::min(std::max(y1, y2), height - 1);
    return a;
}

void ForceFlags(TPaletteEntries& entries, bool toGray) {
    for (auto& e : entries) {
        e.flag = 1;
        if (toGray) {
            // Integer weights: the same truncated grey as 0.3 R + 0.59 G + 0.11 B in exact arithmetic, but
            // a grey entry stays itself (the floating sum of a grey v can fall just below v).
            auto v = uint8_t((30 * e.red + 59 * e.green + 11 * e.blue) / 100);
            e.red = e.green = e.blue = v;
        }
    }
}

// Re-indexes a whole plane through table. Big planes go two pixels per lookup through a table of
// pixel pairs, which roughly doubles the throughput of the byte-by-byte loop.
void RemapPlane(uint8_t* pixels, int64_t count, const std::array<uint8_t, 256>& table) {
    // Small planes skip building the 65536-entry pair table and map byte by byte.
    if (count < (int64_t(1) << 16)) {
        for (int64_t i = 0; i < count; ++i)
            pixels[i] = table[pixels[i]];
        return;
    }
    std::vector<uint16_t> pairs(65536);
    for (int hi = 0; hi < 256; ++hi)
        for (int lo = 0; lo < 256; ++lo)
            pairs[size_t(hi << 8 | lo)] = uint16_t(table[hi] << 8 | table[lo]);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint16_t w[4];
        std::memcpy(w, pixels + i, 8);
        for (auto& v : w)
            v = pairs[v];
        std::memcpy(pixels + i, w, 8);
    }
    // Up to seven trailing pixels go through the plain table.
    for (; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

} // namespace

bool SameColours(const TPaletteEntries& a, const TPaletteEntries& b) {
    // Only red, green and blue are compared; the flags are ignored.
    for (int i = 0; i < 256; ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

TFrame::TFrame() {
    pixels_.SetSize(int64_t(width_) * height_);
}

bool TFrame::SetSize(int32_t width, int32_t height, std::string* error) {
    if (width < 1 || width > kMaxWidth) {
        if (error) *error = Text("STRING_CONST.model.error.frameWidthOutOfBounds", {std::to_string(width)});
        return false;
    }
    if (height < 1) {
        if (error) *error = Text("STRING_CONST.model.error.frameHeightOutOfBounds", {std::to_string(height)});
        return false;
    }
    // Same size with an allocated block keeps the pixels as they are.
    if (width == width_ && height == height_ && pixels_.Address()) return true;
    const int64_t bytes = int64_t(width) * height;
    // Example: going from 4 x 6 to 6 x 4 keeps the byte count at 24, so the block is reused and
    // must be cleared below.
    const bool sameBlock = pixels_.Size() == bytes + TMemory::kPlaneSlack;
    // A refused allocation returns false without error text, and width_ and height_ are unchanged.
    if (!pixels_.SetSize(bytes)) return false;
    // A fresh block comes zeroed; a block of the same byte count is kept by TMemory, so clear it here.
    if (sameBlock) std::memset(pixels_.Address(), 0, size_t(bytes));
    width_ = width;
    height_ = height;
    return true;
}

bool TFrame::CopyFrom(const TFrame& source) {
    if (&source == this) return true;
    TMemory fresh;
    // The copy is built in a fresh block first, so a failed allocation leaves this frame
    // unchanged.
    if (!fresh.SetSize(source.PixelCount())) return false;
    fresh.Write(source.Pixels(), 0, source.PixelCount());
    pixels_ = std::move(fresh);
    width_ = source.width_;
    height_ = source.height_;
    palette_ = source.palette_;
    previous_ = source.previous_;
    alphaValid_ = false;
    return true;
}

uint8_t TFrame::GetPixel(int32_t x, int32_t y) const {
    // Pixels outside the frame read as index 0.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Row(y)[x];
}

void TFrame::SetPixel(int32_t x, int32_t y, uint8_t index) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Row(y)[x] = index;
}

// ---------------------------------------------------------------------------------------------
// Palettes

void TFrame::SetPalette(const TPaletteEntries& entries, bool alsoAsPrevious, bool toGray) {
    // The palette being replaced becomes previous_, so a later ApplyPaletteChange can still find
    // each pixel's old colour.
    previous_ = palette_;
    palette_ = entries;
    ForceFlags(previous_, false);
    ForceFlags(palette_, toGray);
    // With alsoAsPrevious both palettes match, and ApplyPaletteChange has nothing to do.
    if (alsoAsPrevious) previous_ = palette_;
    alphaValid_ = false;
}

void TFrame::SetPreviousPalette(const TPaletteEntries& entries, bool toGray) {
    previous_ = entries;
    // alphaValid_ is left as it is, because the alpha tables read only palette_.
    ForceFlags(previous_, toGray);
}

void TFrame::GetPalettes(TPaletteEntries& current, TPaletteEntries& previous) const {
    current = palette_;
    previous = previous_;
}

void TFrame::SetPalettes(const TPaletteEntries& current, const TPaletteEntries& previous) {
    palette_ = current;
    previous_ = previous;
    alphaValid_ = false;
}

int TFrame::NearestIndex(int red, int green, int blue) const {
    return NearestEntry(palette_, red, green, blue);
}

int TFrame::ApplyPaletteChange(bool dither, int index) {
    // Equal colours need no pixel changes, and the index comes back as given.
    if (SameColours(palette_, previous_)) return index;
    uint8_t* pixels = Pixels();
    const int64_t count = PixelCount();
    if (!dither) {
        std::array<uint8_t, 256> table;
        for (int i = 0; i < 256; ++i)
            table[i] =
                uint8_t(NearestEntry(palette_, previous_[i].red, previous_[i].green, previous_[i].blue));
        RemapPlane(pixels, count, table);
        // The caller's index follows the same mapping; values outside 0..255, such as -1, pass
        // through unchanged.
        int result = index >= 0 && index <= 255 ? table[index] : index;
        // Storing palette_ again copies it into previous_, so both palettes now match.
        SetPalette(palette_, false, false);
        return result;
    }
    // Floyd-Steinberg over the colours the pixels had in the previous palette. Two rows of errors per
    // channel, one pixel of padding on either side.
    const int64_t w = width_;
    // Entry 3 * (x + 1) + c holds channel c of pixel x. Entries 0..2 and the last three are
    // padding columns, so the neighbours x - 1 and x + 1 never leave the buffer.
    std::vector<int32_t> errors(size_t(2 * 3 * (w + 2)), 0);
    int32_t* current = errors.data();
    int32_t* next = errors.data() + 3 * (w + 2);
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* row = Row(y);
        // Each row's "next" errors start from zero; after the swap below, this buffer is the one
        // that held the old current row.
        std::fill(next, next + 3 * (w + 2), 0);
        for (int64_t x = 0; x < w; ++x) {
            const auto& old = previous_[row[x]];
            const int wanted[3] = {old.red, old.green, old.blue};
            int value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = ClampByte(wanted[c] + current[3 * (x + 1) + c] / 16);
            int found = NearestEntry(palette_, value[0], value[1], value[2]);
            row[x] = uint8_t(found);
            const int got[3] = {palette_[found].red, palette_[found].green, palette_[found].blue};
            for (int c = 0; c < 3; ++c) {
                int32_t e = value[c] - got[c];
                // Weights of 7, 3, 5 and 1 sixteenths go right, below left, below and below right.
                current[3 * (x + 2) + c] += e * 7;
                next[3 * x + c] += e * 3;
                next[3 * (x + 1) + c] += e * 5;
                next[3 * (x + 2) + c] += e;
            }
        }
        std::swap(current, next);
    }
    SetPalette(palette_, false, false);
    // Dithering has no single old-to-new mapping, so the index is returned unchanged.
    return index;
}

// ---------------------------------------------------------------------------------------------
// Whole-frame and area operations

void TFrame::Fill(uint8_t index) {
    // Skipped when there is no pixel block.
    if (Pixels()) std::memset(Pixels(), index, size_t(PixelCount()));
}

void TFrame::CopyAreaTo(TFrame& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // The destination is the smaller corner, so the area stays in place.
    CopyAreaToAt(target, x1, y1, x2, y2, std::min(x1, x2), std::min(y1, y2));
}

void TFrame::CopyAreaToAt(TFrame& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t destX,
                          int32_t destY) const {
    // Work in 64 bits: corners and destinations may be anywhere.
    int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    int64_t dx = destX, dy = destY;
    // Shifts lo and dest together until both are non-negative, then caps hi at the source edge and
    // at the last pixel that fits in the target. Example: source 10 wide, target 6 wide, columns
    // 2..9 to x = 3 gives hi = min(9, 9, 2 + 2) = 4, so columns 2..4 go to 3..5.
    auto clip = [](int64_t& lo, int64_t& hi, int64_t& dest, int64_t srcSize, int64_t destSize) {
        if (lo < 0) dest -= lo, lo = 0;
        if (dest < 0) lo -= dest, dest = 0;
        hi = std::min({hi, srcSize - 1, lo + (destSize - 1 - dest)});
    };
    clip(left, right, dx, width_, target.width_);
    clip(top, bottom, dy, height_, target.height_);
    if (&target != this) {
        if (right >= left && bottom >= top) {
            for (int64_t y = top; y <= bottom; ++y)
                std::memmove(target.Row(int32_t(dy + y - top)) + dx, Row(int32_t(y)) + left,
                             size_t(right - left + 1));
        }
        // The palettes go to the target even when no part of the area lands inside it.
        target.previous_ = previous_;
        target.palette_ = palette_;
        target.alphaValid_ = false;
        return;
    }
    if (right < left || bottom < top) return;
    // Same frame: copy rows in the direction that does not overwrite unread source rows.
    const size_t run = size_t(right - left + 1);
    // Within a row memmove already handles overlap, so only the order of the rows depends on the
    // direction.
    if (dy <= top) {
        for (int64_t y = top; y <= bottom; ++y)
            std::memmove(target.Row(int32_t(dy + y - top)) + dx, Row(int32_t(y)) + left, run);
    } else {
        for (int64_t y = bottom; y >= top; --y)
            std::memmove(target.Row(int32_t(dy + y - top)) + dx, Row(int32_t(y)) + left, run);
    }
}

void TFrame::FillArea(uint8_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TBooleanMap* mask) {
    Area a = ClipArea(x1, y1, x2, y2, width_, height_);
    if (a.Empty()) return;
    std::vector<uint8_t> bits(mask ? size_t(a.Width()) : 0);
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        uint8_t* row = Row(y) + a.left;
        if (!mask) {
            std::memset(row, index, size_t(a.Width()));
            continue;
        }
        // Mask and frame share coordinates. Mask pixels outside the map read 0, so those frame
        // pixels are left alone.
        mask->ReadLine(a.left, y, int32_t(a.Width()), bits.data());
        for (int64_t i = 0; i < a.Width(); ++i)
            if (bits[i]) row[i] = index;
    }
}

bool TFrame::IsSingleColor() const {
    const uint8_t* p = Pixels();
    const int64_t n = PixelCount();
    // Starting at 1 means a plane of zero or one pixel counts as one colour, and p[0] is not read
    // when the plane is empty.
    for (int64_t i = 1; i < n; ++i)
        if (p[i] != p[0]) return false;
    return true;
}

int TFrame::CountColors() {
    // histogram_ stays filled after this call; CompactPalette and FirstUnusedIndex read it.
    histogram_.fill(0);
    const uint8_t* p = Pixels();
    const int64_t n = PixelCount();
    for (int64_t i = 0; i < n; ++i)
        ++histogram_[p[i]];
    return int(std::count_if(histogram_.begin(), histogram_.end(), [](int64_t c) { return c != 0; }));
}

void TFrame::ScaleTo(TFrame& target) const {
    if (&target == this) return;
    const int64_t tw = target.width_, th = target.height_;
    std::vector<int64_t> columns(static_cast<size_t>(tw));
    for (int64_t x = 0; x < tw; ++x)
        columns[size_t(x)] = x * width_ / tw;
    for (int64_t y = 0; y < th; ++y) {
        const uint8_t* src = Row(int32_t(y * height_ / th));
        uint8_t* dst = target.Row(int32_t(y));
        for (int64_t x = 0; x < tw; ++x)
            dst[x] = src[columns[size_t(x)]];
    }
}

void TFrame::SwapColors(uint8_t a, uint8_t b, const TBooleanMap* mask) {
    std::vector<uint8_t> bits(mask ? size_t(width_) : 0);
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* row = Row(y);
        if (mask) mask->ReadLine(0, y, width_, bits.data());
        for (int32_t x = 0; x < width_; ++x) {
            // With a mask, only pixels whose mask bit is set are swapped; a and b trade places in
            // one pass.
            if (mask && !bits[x]) continue;
            if (row[x] == a)
                row[x] = b;
            else if (row[x] == b)
                row[x] = a;
        }
    }
}

int TFrame::MaxIndexUsed() const {
    const uint8_t* p = Pixels();
    const int64_t n = PixelCount();
    uint8_t best = 0;
    for (int64_t i = 0; i < n; ++i)
        best = std::max(best, p[i]);
    return best;
}

int TFrame::BitsNeeded() const {
    const int colours = MaxIndexUsed() + 1;
    int bits = 0;
    // Example: a highest index of 5 gives 6 colours and 3 bits. A plane using only indices 0 and 1
    // still reports the minimum of 2.
    while ((1 << bits) < colours)
        ++bits;
    return std::max(bits, 2);
}

int TFrame::CompactPalette() {
    CountColors();
    TPaletteEntries compact{};
    int collected = 0;
    for (int i = 0; i < 256; ++i) {
        if (histogram_[i] == 0) continue;
        const auto& e = palette_[i];
        // Each colour is taken once, in index order, even when several used indices share it; the
        // unused slots stay zero.
        bool seen = std::find(compact.begin(), compact.begin() + collected, e) != compact.begin() + collected;
        if (!seen) compact[collected++] = e;
    }
    SetPalette(compact, false, false);
    // The old palette is now previous_, so the pixels are re-indexed to the compact entries; -1
    // asks for no index to be mapped.
    ApplyPaletteChange(false, -1);
    return collected;
}

int TFrame::BorderColor() const {
    std::array<int64_t, 256> counts{};
    const uint8_t* top = Row(0);
    const uint8_t* bottom = Row(height_ - 1);
    for (int32_t x = 0; x < width_; ++x)
        ++counts[top[x]], ++counts[bottom[x]];
    for (int32_t y = 0; y < height_; ++y)
        ++counts[Row(y)[0]], ++counts[Row(y)[width_ - 1]];
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin()); // first maximum
}

int TFrame::FirstUnusedIndex(int from) {
    CountColors();
    // Searches downwards from from, capped at 255; a negative from finds nothing and gives -1.
    for (int i = std::min(from, 255); i >= 0; --i)
        if (histogram_[i] == 0) return i;
    return -1;
}

bool TFrame::Crop(const TRectangle& rect) {
    Area a = ClipArea(rect.left, rect.top, int32_t(int64_t(rect.left) + rect.width - 1),
                      int32_t(int64_t(rect.top) + rect.height - 1), width_, height_);
    // An empty rect, or one wholly outside the frame, leaves the frame unchanged. The palettes are
    // never touched.
    if (rect.width < 1 || rect.height < 1 || a.Empty()) return false;
    const int32_t w = int32_t(a.Width()), h = a.bottom - a.top + 1;
    TMemory fresh;
    // The cropped rows go into a fresh block, so a failed allocation keeps the old pixels.
    if (!fresh.SetSize(int64_t(w) * h)) return false;
    for (int32_t y = 0; y < h; ++y)
        fresh.Write(Row(a.top + y) + a.left, int64_t(y) * w, w);
    pixels_ = std::move(fresh);
    width_ = w;
    height_ = h;
    return true;
}

bool TFrame::ReplaceIndex(uint8_t from, uint8_t to, std::array<int32_t, 4>& corners) {
    // corners holds {left, top, right, bottom} of the replaced pixels, and stays {INT32_MAX,
    // INT32_MAX, -1, -1} when nothing changed.
    corners = {INT32_MAX, INT32_MAX, -1, -1};
    if (from == to) return false;
    bool changed = false;
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* row = Row(y);
        for (int32_t x = 0; x < width_; ++x) {
            if (row[x] != from) continue;
            row[x] = to;
            changed = true;
            corners[0] = std::min(corners[0], x);
            corners[1] = std::min(corners[1], y);
            corners[2] = std::max(corners[2], x);
            corners[3] = std::max(corners[3], y);
        }
    }
    return changed;
}

namespace {

// Commits compare rectangles of a million pixels or more, so the scans go eight bytes at a time.
uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    // memcpy allows p to have any alignment.
    std::memcpy(&v, p, 8);
    return v;
}

// The first x in [from, to] where p and q differ, or to + 1.
int32_t FirstDifference(const uint8_t* p, const uint8_t* q, int32_t from, int32_t to) {
    int64_t x = from;
    for (; x + 8 <= int64_t(to) + 1; x += 8) {
        const uint64_t d = Load8(p + x) ^ Load8(q + x);
        if (d == 0) continue;
        // On little-endian the lowest address is the least significant byte, so trailing zero bits
        // divided by 8 give the offset of the first differing byte. Example: d = 0xFF00 gives x +
        // 1.
        if constexpr (std::endian::native == std::endian::little) return int32_t(x + std::countr_zero(d) / 8);
        return int32_t(x + std::countl_zero(d) / 8);
    }
    while (x <= to && p[x] == q[x])
        ++x;
    return int32_t(x);
}

// The last x in [from, to] where p and q differ; they must differ at from.
int32_t LastDifference(const uint8_t* p, const uint8_t* q, int32_t from, int32_t to) {
    int64_t end = int64_t(to) + 1; // bytes before end are still unchecked
    for (; end - 8 >= from; end -= 8) {
        const uint64_t d = Load8(p + end - 8) ^ Load8(q + end - 8);
        if (d == 0) continue;
        if constexpr (std::endian::native == std::endian::little)
            return int32_t(end - 1 - std::countl_zero(d) / 8);
        return int32_t(end - 1 - std::countr_zero(d) / 8);
    }
    int64_t last = end - 1;
    // The precondition that p[from] and q[from] differ stops this loop.
    while (p[last] == q[last])
        --last;
    return int32_t(last);
}

} // namespace

TRectangle TFrame::DiffRect(const TFrame& other, const TRectangle& rect) const {
    // Frames of different size give an empty rectangle.
    if (other.width_ != width_ || other.height_ != height_) return {};
    Area a = ClipArea(rect.left, rect.top, int32_t(int64_t(rect.left) + rect.width - 1),
                      int32_t(int64_t(rect.top) + rect.height - 1), width_, height_);
    if (rect.width < 1 || rect.height < 1 || a.Empty()) return {};
    // The first and last rows that differ, found from the outside in; between them only bytes
    // beyond the widest difference found so far can widen the rectangle, so a stroke's record does
    // not read the inside of the area it changed.
    auto rowFirst = [&](int32_t y, int32_t from, int32_t to) {
        return FirstDifference(Row(y), other.Row(y), from, to);
    };
    int32_t minX = INT32_MAX, maxX = -1;
    auto take = [&](int32_t y) {
        const int32_t x = rowFirst(y, a.left, a.right);
        // take records a row's first and last differing columns and reports whether the row
        // differs at all.
        if (x > a.right) return false;
        minX = std::min(minX, x);
        maxX = std::max(maxX, LastDifference(Row(y), other.Row(y), x, a.right));
        return true;
    };
    int32_t minY = a.top;
    while (minY <= a.bottom && !take(minY))
        ++minY;
    if (minY > a.bottom) return {}; // nothing differs: width and height 0
    int32_t maxY = a.bottom;
    // maxY stops at minY, whose row is already counted, so a single differing row is not scanned
    // twice.
    while (maxY > minY && !take(maxY))
        --maxY;
    auto widen = [&](int32_t y) {
        // widen scans only the columns left of minX and right of maxX, because everything between
        // them is already inside the rectangle.
        if (minX > a.left) minX = std::min(minX, rowFirst(y, a.left, minX - 1));
        if (maxX < a.right) {
            const int32_t x = rowFirst(y, maxX + 1, a.right);
            if (x <= a.right) maxX = LastDifference(Row(y), other.Row(y), x, a.right);
        }
    };
    // The middle row first: around a centre a stroke is usually widest there.
    const int32_t middle = minY + (maxY - minY) / 2;
    if (middle > minY && middle < maxY) widen(middle);
    // Each row is entered at both ends of both frames, four short reads a whole stride apart: asking
    // for the rows a few ahead hides the cache misses that otherwise dominate the scan.
    constexpr int32_t kAhead = 4;
    for (int32_t y = minY + 1; y < maxY; ++y) {
        if (y + kAhead < maxY) {
            const uint8_t* pa = Row(y + kAhead);
            const uint8_t* qa = other.Row(y + kAhead);
            __builtin_prefetch(pa + a.left);
            __builtin_prefetch(qa + a.left);
            __builtin_prefetch(pa + a.right);
            __builtin_prefetch(qa + a.right);
        }
        // Once the rectangle spans the whole clipped width, no further row can widen it.
        if (minX == a.left && maxX == a.right) break;
        widen(y);
    }
    return MakeRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// ---------------------------------------------------------------------------------------------
// Alpha tables

void TFrame::BuildAlphaTables() {
    for (int i = 0; i < 256; ++i)
        alphaLevels_[i] = palette_[i].red;
    for (int v = 0; v < 256; ++v) {
        int best = 0, bestDiff = INT_MAX;
        for (int j = 0; j < 256; ++j) {
            int diff = std::abs(v - palette_[j].red);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = j;
                // Strict < keeps the lowest index among equally near levels, and an exact match
                // ends the search.
                if (diff == 0) break;
            }
        }
        levelToIndex_[v] = uint8_t(best);
    }
    alphaValid_ = true;
}

const std::array<uint8_t, 256>& TFrame::AlphaLevels() {
    // Rebuilt only after a palette change has cleared alphaValid_.
    if (!alphaValid_) BuildAlphaTables();
    return alphaLevels_;
}

const std::array<uint8_t, 256>& TFrame::LevelToIndex() {
    if (!alphaValid_) BuildAlphaTables();
    return levelToIndex_;
}

// ---------------------------------------------------------------------------------------------
// Shifting, remapping, mirroring

void TFrame::ShiftColumnsLeft(int32_t x, uint8_t fill) {
    if (x < 0 || x >= width_) return;
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* row = Row(y);
        // Column x is dropped, the columns to its right move one left, and the last column takes
        // fill. At x = width_ - 1 nothing moves.
        std::memmove(row + x, row + x + 1, size_t(width_ - x - 1));
        row[width_ - 1] = fill;
    }
}

void TFrame::ShiftColumnsRight(int32_t x, uint8_t fill) {
    if (x < 0 || x >= width_) return;
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* row = Row(y);
        // The last column is dropped, columns x onwards move one right, and column x takes fill.
        std::memmove(row + x + 1, row + x, size_t(width_ - x - 1));
        row[x] = fill;
    }
}

void TFrame::ShiftRowsUp(int32_t y, uint8_t fill) {
    if (y < 0 || y >= height_) return;
    uint8_t* start = Row(y);
    // Rows are contiguous, so one memmove moves all rows below y up by one; the last row then
    // takes fill.
    std::memmove(start, start + width_, size_t(int64_t(height_ - y - 1) * width_));
    std::memset(Row(height_ - 1), fill, size_t(width_));
}

void TFrame::ShiftRowsDown(int32_t y, uint8_t fill) {
    if (y < 0 || y >= height_) return;
    uint8_t* start = Row(y);
    // Rows y through height_ - 2 move down one, the last row is dropped, and row y takes fill.
    std::memmove(start + width_, start, size_t(int64_t(height_ - y - 1) * width_));
    std::memset(start, fill, size_t(width_));
}

void TFrame::RemapIndices(TIndexMappingRef mapping) {
    std::array<uint8_t, 256> table;
    std::array<bool, 256> mapped{};
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
    for (int p = 0; p < 256; ++p) {
        int q = mapping[p];
        if (q < 0 || q > 255 || mapped[q]) continue;
        // mapping[p] = q makes pixels of index q become p. The first p to claim a given q wins,
        // out-of-range targets are skipped, and unclaimed indices keep their value.
        table[q] = uint8_t(p);
        mapped[q] = true;
    }
    RemapPlane(Pixels(), PixelCount(), table);
}

void TFrame::Mirror(bool horizontal) {
    if (horizontal) {
        for (int32_t y = 0; y < height_; ++y)
            std::reverse(Row(y), Row(y) + width_);
        return;
    }
    // Rows are swapped in pairs from the outside in; the middle row of an odd height stays where
    // it is.
    for (int32_t top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(Row(top), Row(top) + width_, Row(bottom));
}

} // namespace quillet
