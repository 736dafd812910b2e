// The tile map of one frame: a grid of cells, one per tile-sized block, each naming a library tile and
// the orientation it is drawn in.
//
// Cell layout (4 bytes, as stored in files and undo records): tile index as unsigned 16-bit, low byte
// first; mirrored horizontally (0/1); mirrored vertically (0/1). An all-zero cell is tile 0.
//
// Every rectangle given in cells is clipped to the map before use; callers may pass any rectangle.
// Cells may name indices the library does not have (files, trims): readers of cells that index
// arrays check the index first (Remap, CountUsage), and the engine treats such cells as tile 0.
#pragma once

#include "model/rectangle.h"
#include "tiles/tile_library.h"

#include <cstdint>
#include <vector>

namespace quillet {

struct TTileCell {
    uint16_t tile = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    friend bool operator==(const TTileCell&, const TTileCell&) = default;
};

class TTileMap {
public:
    static constexpr int kCellBytes = 4;

    TTileMap() { SetSize(16, 16); }
    TTileMap(const TTileMap&) = delete;
    TTileMap& operator=(const TTileMap&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Nothing when the size is unchanged; otherwise all cells become 0. False (size kept) without memory.
    bool SetSize(int32_t width, int32_t height);
    // Callers stay inside the map.
    TTileCell Cell(int32_t x, int32_t y) const;
    void SetCell(int32_t x, int32_t y, int32_t tile, bool mirrorX, bool mirrorY);
    // Raw bytes of row y (Width() cells).
    uint8_t* RowBytes(int32_t y) { return &cells_[size_t(y) * size_t(width_) * kCellBytes]; }
    const uint8_t* RowBytes(int32_t y) const { return &cells_[size_t(y) * size_t(width_) * kCellBytes]; }
    void Clear();
    bool Assign(const TTileMap& other);
    // Copies the cells of rect into the same place of target (of the same size).
    void CopyCells(TTileMap& target, const TRectangle& rect) const;
    // Bounding rectangle of the cells within rect (clipped to the map) whose bytes differ from other's.
    // No difference: width 1 - clipped width, height 1 - clipped height (not positive). Maps of
    // different sizes: the all-zero rectangle.
    TRectangle DiffRect(const TTileMap& other, const TRectangle& rect) const;
    // counts[index] += 1 per cell; cells naming indices beyond counts are not counted.
    void CountUsage(std::vector<int64_t>& counts) const;
    // Cells whose index the map covers take the mapped index (each cell once).
    void Remap(const TTileIndexMap& map);
    bool Uses(int32_t tile) const;
    // Cells naming tileCount or more become tile 0, not mirrored; returns how many.
    int64_t RepairCells(int32_t tileCount);

private:
    TRectangle Clip(const TRectangle& rect) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint8_t> cells_;
};

} // namespace quillet
