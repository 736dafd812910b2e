/*
 * Implements the strip layout file's bytes, the grid checks shared by layout files and dialogs,
 * the grid a save uses, and the copying of single cells out of and into a strip picture. Cutting
 * and placing use the same cell arithmetic, left = (k mod columns) × cellWidth and top = (k div
 * columns) × cellHeight, and both clip each row copy to the strip.
 */
#include "formats/strip_codec.h"

#include "base/services.h"
#include "formats/file_bytes.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {
constexpr int64_t kStripMaxFrames = 9999;
}

bool ParseStripLayout(std::span<const uint8_t> bytes, StripLayout& layout) {
    // Only the tag and length are checked; the counts may be 0 or beyond the limits, so they still
    // need StripGridFits before use.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "ASDE", 4) != 0) return false;
    layout.columns = int(GetU16(bytes, 4));
    layout.rows = int(GetU16(bytes, 6));
    return true;
}

std::vector<uint8_t> EncodeStripLayout(const StripLayout& layout) {
    std::vector<uint8_t> out;
    PutBytes(out, "ASDE", 4);
    PutU16(out, uint32_t(std::clamp(layout.columns, 0, 0xFFFF)));
    PutU16(out, uint32_t(std::clamp(layout.rows, 0, 0xFFFF)));
    return out;
}

bool StripGridFits(int64_t imageWidth, int64_t imageHeight, int64_t columns, int64_t rows) {
    // The 64-bit arguments keep columns × rows from overflowing before the cell cap is compared;
    // e.g. a 640 × 96 image with 10 columns and 2 rows passes with 64 × 48 cells.
    return columns >= 1 && columns <= kStripMaxSide && rows >= 1 && rows <= kStripMaxSide && imageWidth > 0 &&
           imageHeight > 0 && imageWidth % columns == 0 && imageHeight % rows == 0 &&
           columns * rows <= kStripMaxFrames;
}

bool StripRowsFit(int64_t frames, int64_t rows) {
    return rows >= 1 && rows <= kStripMaxSide && frames >= 1 && frames % rows == 0;
}

StripLayout StripLayoutForSaving(int frames, int rows, int32_t frameWidth) {
    frames = std::max(frames, 1);
    rows = std::clamp(rows, 1, frames);
    StripLayout layout;
    layout.rows = rows;
    // Ceiling division: 10 frames in 3 rows gives 4 columns, leaving two cells of the 4 × 3 grid
    // empty.
    layout.columns = (frames + rows - 1) / rows;
    // Example: 10 frames 5000 wide in one row would be 50000 pixels, so columns drop to 32767 ÷
    // 5000 = 6 and rows rise to 2.
    if (int64_t(layout.columns) * std::max(frameWidth, 1) > kStripMaxWidth) {
        // A frame wider than the limit still gets one column.
        layout.columns = int(std::max<int64_t>(1, kStripMaxWidth / std::max(frameWidth, 1)));
        layout.rows = (frames + layout.columns - 1) / layout.columns;
    }
    return layout;
}

bool CutStripCell(const IndexedImage& strip, int columns, int32_t cellWidth, int32_t cellHeight, int k,
                  IndexedImage& cell) {
    const uint64_t area = uint64_t(std::max(cellWidth, 0)) * uint64_t(std::max(cellHeight, 0));
    // The cell is sized before the strip is checked, so an inconsistent strip still yields a full
    // cell of zeros.
    if (!MayAllocate(area)) return false;
    try {
        cell.pixels.assign(area, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cell.width = cellWidth;
    cell.height = cellHeight;
    cell.palette = strip.palette;
    cell.colours = strip.colours;
    if (columns <= 0 || k < 0 || strip.pixels.size() != uint64_t(strip.width) * uint64_t(strip.height))
        return true;
    const int64_t left = int64_t(k % columns) * cellWidth, top = int64_t(k / columns) * cellHeight;
    // With cellWidth 30 and a strip 100 wide, cell k = 3 of 4 columns starts at 90 and copies 10
    // pixels per row; a start past the edge copies none.
    const int64_t width = std::clamp<int64_t>(strip.width - left, 0, cellWidth);
    const int64_t height = std::clamp<int64_t>(strip.height - top, 0, cellHeight);
    for (int64_t y = 0; y < height; ++y)
        std::copy_n(strip.pixels.data() + (top + y) * strip.width + left, width,
                    cell.pixels.data() + y * cellWidth);
    return true;
}

void PlaceStripCell(const IndexedImage& cell, int columns, int32_t cellWidth, int32_t cellHeight, int k,
                    IndexedImage& strip) {
    if (columns <= 0 || k < 0 || cell.pixels.size() != uint64_t(cell.width) * uint64_t(cell.height) ||
        strip.pixels.size() != uint64_t(strip.width) * uint64_t(strip.height))
        return;
    const int64_t left = int64_t(k % columns) * cellWidth, top = int64_t(k / columns) * cellHeight;
    // The cell's own size limits the copy too, so a smaller frame fills only the cell's top-left
    // part and the rest of the strip keeps its pixels.
    const int64_t width = std::clamp<int64_t>(std::min<int64_t>(cell.width, strip.width - left), 0, cellWidth);
    const int64_t height =
        std::clamp<int64_t>(std::min<int64_t>(cell.height, strip.height - top), 0, cellHeight);
    for (int64_t y = 0; y < height; ++y)
        std::copy_n(cell.pixels.data() + y * cell.width, width, strip.pixels.data() + (top + y) * strip.width + left);
}

} // namespace quillet
