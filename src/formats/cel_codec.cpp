/*
 * Converts between headerless CEL tile records and indexed pictures. CelLayout chooses a grid of
 * columns × rows from the tile count. DecodeCel copies the first 64 bytes of each record into its
 * tile in row-major tile order, and EncodeCel does the reverse, leaving the other 192 bytes of
 * each record zero.
 */
#include "formats/cel_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/limits.h"

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

constexpr int kTile = 8;
constexpr size_t kRecord = 256;
constexpr int32_t kMaxColumns = int32_t(kMaxPictureSide / kTile);

} // namespace

bool CelLayout(int64_t tiles, int32_t& columns, int32_t& rows) {
    columns = rows = 0;
    if (tiles < 1) return false;
    // Starts near the square root and searches upward for a divisor. 12 tiles give 3 columns and 4
    // rows; 10 tiles try 3 and 4, then settle on 5 × 2; 7 tiles end at 7 × 1.
    int64_t c = std::clamp<int64_t>(std::llround(std::sqrt(double(tiles))), 1, kMaxColumns);
    while (tiles % c != 0 && c < tiles && c < kMaxColumns)
        ++c;
    const int64_t r = tiles / c;
    // When the columns reach kMaxColumns without dividing the count, the rows are rounded down and
    // the remaining tiles are dropped; a count that needs more rows than kMaxColumns fails.
    if (r < 1 || r > kMaxColumns) return false;
    columns = int32_t(c);
    rows = int32_t(r);
    return true;
}

bool DecodeCel(std::span<const uint8_t> file, const std::string& name, IndexedImage& image, std::string& error) {
    error.clear();
    image = IndexedImage{};
    int32_t columns = 0, rows = 0;
    if (!CelLayout(int64_t(file.size() / kRecord), columns, rows)) {
        error = Text("STRING_CONST.cel.error.invalid") + " [" + name + "]";
        return false;
    }
    const int32_t w = columns * kTile, h = rows * kTile;
    if (!MayAllocate(uint64_t(w) * uint64_t(h))) {
        error = Text("STRING_CONST.0016") + " [" + name + "]";
        return false;
    }
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t(w) * size_t(h));
    // Tile t sits at column t % columns and row t / columns. Only whole records are read, so every
    // record lies inside the file.
    for (int64_t t = 0; t < int64_t(columns) * rows; ++t) {
        const uint8_t* record = file.data() + size_t(t) * kRecord;
        const int64_t left = (t % columns) * kTile, top = (t / columns) * kTile;
        // Each tile row is 8 contiguous bytes of the record.
        for (int y = 0; y < kTile; ++y)
            std::copy_n(record + y * kTile, kTile, image.pixels.data() + (top + y) * w + left);
    }
    return true;
}

bool EncodeCel(const IndexedImage& image, std::vector<uint8_t>& out) {
    // Sides are rounded down to whole tiles, so a 20 × 17 picture is written as 2 × 2 tiles.
    const int64_t columns = image.width / kTile, rows = image.height / kTile;
    if (columns < 1 || rows < 1 || image.pixels.size() < size_t(image.width) * size_t(image.height) ||
        !MayAllocate(uint64_t(columns * rows) * kRecord))
        return false;
    // Zero-filled, so bytes 64 to 255 of each record stay 0.
    out.assign(size_t(columns * rows) * kRecord, 0);
    for (int64_t t = 0; t < columns * rows; ++t) {
        uint8_t* record = out.data() + size_t(t) * kRecord;
        const int64_t left = (t % columns) * kTile, top = (t / columns) * kTile;
        for (int y = 0; y < kTile; ++y)
            std::copy_n(image.pixels.data() + (top + y) * image.width + left, kTile, record + y * kTile);
    }
    return true;
}

} // namespace quillet
