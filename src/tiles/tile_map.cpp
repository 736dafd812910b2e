/*
 * Keeps a tile map as one flat buffer of 4-byte cells in row order. SetSize and Assign replace the
 * buffer. The other methods read or rewrite cells in place without range checks of their own, so
 * callers keep coordinates inside the map, and the rectangle methods clip first.
 */
#include "tiles/tile_map.h"

#include "base/services.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillet {

namespace {

// Bytes 0 and 1 are the index, low byte first: 0x05, 0x01 give 261.
inline int32_t TileOf(const uint8_t* cell) { return int32_t(cell[0]) | (int32_t(cell[1]) << 8); }

} // namespace

bool TTileMap::SetSize(int32_t width, int32_t height) {
    width = std::max(0, width);
    height = std::max(0, height);
    // An unchanged size keeps the cells, unless the buffer is still empty, as for SetSize(0, 0) on
    // a fresh map.
    if (width == width_ && height == height_ && !cells_.empty()) return true;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * kCellBytes;
    // Requests above 1 MiB need MayAllocate's consent.
    if (bytes > (uint64_t(1) << 20) && !MayAllocate(bytes)) return false;
    std::vector<uint8_t> cells;
    try {
        // Built locally so that a failure keeps the old cells and size. At least one byte is
        // allocated, and the whole-cell scans below skip that lone byte of a 0-by-0 map.
        cells.assign(size_t(std::max<uint64_t>(bytes, 1)), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cells_ = std::move(cells);
    width_ = width;
    height_ = height;
    return true;
}

TTileCell TTileMap::Cell(int32_t x, int32_t y) const {
    const uint8_t* cell = &cells_[(size_t(y) * size_t(width_) + size_t(x)) * kCellBytes];
    return {uint16_t(TileOf(cell)), cell[2] != 0, cell[3] != 0};
}

void TTileMap::SetCell(int32_t x, int32_t y, int32_t tile, bool mirrorX, bool mirrorY) {
    uint8_t* cell = &cells_[(size_t(y) * size_t(width_) + size_t(x)) * kCellBytes];
    cell[0] = uint8_t(tile & 0xFF);
    cell[1] = uint8_t((tile >> 8) & 0xFF);
    cell[2] = mirrorX ? 1 : 0;
    cell[3] = mirrorY ? 1 : 0;
}

void TTileMap::Clear() { std::fill(cells_.begin(), cells_.end(), 0); }

bool TTileMap::Assign(const TTileMap& other) {
    if (&other == this) return true;
    if (!SetSize(other.width_, other.height_)) return false;
    cells_ = other.cells_;
    return true;
}

TRectangle TTileMap::Clip(const TRectangle& rect) const { return Intersect(rect, MakeRect(0, 0, width_, height_)); }

void TTileMap::CopyCells(TTileMap& target, const TRectangle& rect) const {
    if (target.width_ != width_ || target.height_ != height_) return;
    const TRectangle r = Clip(rect);
    if (!HasArea(r)) return;
    for (int32_t y = r.top; y < r.top + r.height; ++y)
        std::memcpy(target.RowBytes(y) + size_t(r.left) * kCellBytes, RowBytes(y) + size_t(r.left) * kCellBytes,
                    size_t(r.width) * kCellBytes);
}

TRectangle TTileMap::DiffRect(const TTileMap& other, const TRectangle& rect) const {
    if (other.width_ != width_ || other.height_ != height_) return {0, 0, 0, 0};
    TRectangle r = Clip(rect);
    if (IsEmptyRect(r)) r = {std::clamp(rect.top, 0, height_), std::clamp(rect.left, 0, width_), 0, 0};
    // With no difference the result is 1 - r.width by 1 - r.height, so an r of 5 by 3 gives -4 by
    // -2.
    int32_t minX = r.width, minY = r.height, maxX = 0, maxY = 0;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t* mine = RowBytes(r.top + y) + size_t(r.left) * kCellBytes;
        const uint8_t* theirs = other.RowBytes(r.top + y) + size_t(r.left) * kCellBytes;
        if (std::memcmp(mine, theirs, size_t(r.width) * kCellBytes) == 0) continue;
        for (int32_t x = 0; x < r.width; ++x)
            if (std::memcmp(mine + size_t(x) * kCellBytes, theirs + size_t(x) * kCellBytes, kCellBytes) != 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    }
    // Offsets are relative to r: one differing cell at x 2, y 1 of an r at left 10, top 4 yields
    // top 5, left 12, 1 by 1.
    return {r.top + minY, r.left + minX, maxX - minX + 1, maxY - minY + 1};
}

void TTileMap::CountUsage(std::vector<int64_t>& counts) const {
    for (size_t i = 0; i + kCellBytes <= cells_.size(); i += kCellBytes) {
        const int32_t tile = TileOf(&cells_[i]);
        if (size_t(tile) < counts.size()) ++counts[size_t(tile)];
    }
}

void TTileMap::Remap(const TTileIndexMap& map) {
    for (size_t i = 0; i + kCellBytes <= cells_.size(); i += kCellBytes) {
        const int32_t tile = TileOf(&cells_[i]);
        if (size_t(tile) >= map.size()) continue;
        // Clamped to 16 bits and the mirror bytes are kept. Each cell is read once, so a map of 1
        // to 2 and 2 to 3 sends tile 1 to 2, not to 3.
        const int32_t mapped = std::clamp(map[size_t(tile)], 0, 0xFFFF);
        cells_[i] = uint8_t(mapped & 0xFF);
        cells_[i + 1] = uint8_t(mapped >> 8);
    }
}

bool TTileMap::Uses(int32_t tile) const {
    for (size_t i = 0; i + kCellBytes <= cells_.size(); i += kCellBytes)
        if (TileOf(&cells_[i]) == tile) return true;
    return false;
}

int64_t TTileMap::RepairCells(int32_t tileCount) {
    int64_t repaired = 0;
    for (size_t i = 0; i + kCellBytes <= cells_.size(); i += kCellBytes)
        if (TileOf(&cells_[i]) >= tileCount) {
            // Zeroing the whole cell clears the mirror flags too.
            std::memset(&cells_[i], 0, kCellBytes);
            ++repaired;
        }
    return repaired;
}

} // namespace quillet
