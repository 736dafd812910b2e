/*
 * Tracks what a stroke has changed as a bounding box plus one byte per 32 x 32 cell of the frame,
 * and while a capture is running copies each cell's earlier pixels on its first touch. Include
 * feeds the box, the cells and the capture together. Pieces turns the marked cells into runs per
 * row. Reset clears only the rows and columns inside cellBox_, so it costs what the stroke
 * covered. A capture can only start right after a Reset, with cells valid. Its bytes build up in
 * captureStore_ in touch order, each cell row by row, matching captureCells_ entry for entry.
 */
#include "drawing/touched_area.h"

#include "model/frame.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {

void TTouchedArea::SetFrameSize(int32_t width, int32_t height) {
    // An unchanged size keeps the cells and any capture running.
    if (width == width_ && height == height_) return;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Rounds up, so a partial cell at the edge still counts: width 100 gives (100 + 31) / 32 = 4
    // columns.
    columns_ = int32_t((int64_t(width_) + kCell - 1) / kCell);
    rows_ = int32_t((int64_t(height_) + kCell - 1) / kCell);
    cells_.assign(size_t(columns_) * size_t(rows_), 0);
    cellBox_.Reset();
    // A box that already holds areas was never recorded in the new grid, so cells stay off until
    // the next Reset and Pieces falls back to the box.
    cellsValid_ = box_.IsEmpty();
    StopCapture();
    captureStore_ = {};
    captureUsed_ = 0;
    captureCells_.clear();
}

void TTouchedArea::Reset() {
    // When cells are invalid their contents were freshly zeroed by SetFrameSize, so only a valid
    // grid needs clearing.
    if (cellsValid_ && !cellBox_.IsEmpty()) {
        const TRectangle& c = cellBox_.Rect();
        for (int32_t row = c.top; row < c.top + c.height; ++row)
            std::memset(&cells_[size_t(row) * size_t(columns_) + size_t(c.left)], 0, size_t(c.width));
    }
    box_.Reset();
    cellBox_.Reset();
    cellsValid_ = true;
    StopCapture();
    captureUsed_ = 0;
    captureCells_.clear();
}

void TTouchedArea::CaptureCell(int32_t column, int32_t row) {
    const int32_t x = column * kCell, y = row * kCell;
    // Cells on the right and bottom edges are cut to the frame: width 100, column 3 gives x = 96,
    // w = 4.
    const int32_t w = std::min(kCell, width_ - x), h = std::min(kCell, height_ - y);
    // Bytes are packed with no gaps, w per row, at the current fill level; StartCapture checked
    // that the store holds the whole frame, which bounds the sum of all cells.
    uint8_t* to = captureStore_.data.get() + captureUsed_;
    for (int32_t r = 0; r < h; ++r, to += w)
        std::memcpy(to, captureSource_->Row(y + r) + x, size_t(w));
    captureUsed_ += size_t(w) * size_t(h);
    captureCells_.push_back(MakeRect(x, y, w, h));
}

void TTouchedArea::Include(const TRectangle& rect) {
    // An empty rectangle changes neither the box nor the cells.
    if (!HasArea(rect)) return;
    box_.Include(rect);
    // The box grows even when cells are off, so Rect still covers everything.
    if (!Tracking()) return;
    const TRectangle inside = Intersect(rect, MakeRect(0, 0, width_, height_));
    if (!HasArea(inside)) return;
    // Inclusive cell range: left 30, width 5 covers pixels 30 to 34, so columns 0 to 1.
    const int32_t left = inside.left / kCell, right = (inside.left + inside.width - 1) / kCell;
    const int32_t top = inside.top / kCell, bottom = (inside.top + inside.height - 1) / kCell;
    for (int32_t row = top; row <= bottom; ++row) {
        uint8_t* cells = &cells_[size_t(row) * size_t(columns_)];
        // Only a cell's first touch captures it, so its bytes are the state before the stroke
        // reached it.
        if (captureSource_) {
            for (int32_t column = left; column <= right; ++column)
                if (!cells[column]) {
                    cells[column] = 1;
                    CaptureCell(column, row);
                }
        } else {
            std::memset(cells + left, 1, size_t(right - left + 1));
        }
    }
    // cellBox_ is kept in cell units, bounding every marked cell for Reset and Pieces.
    cellBox_.Include(RectFromCorners(left, top, right, bottom));
}

std::vector<TRectangle> TTouchedArea::Pieces() const {
    std::vector<TRectangle> pieces;
    if (box_.IsEmpty()) return pieces;
    // Without cells, the box is the only record and is returned whole, even beyond the frame.
    if (!Tracking()) {
        pieces.push_back(box_.Rect());
        return pieces;
    }
    if (cellBox_.IsEmpty()) return pieces;
    const TRectangle& c = cellBox_.Rect();
    for (int32_t row = c.top; row < c.top + c.height; ++row) {
        const uint8_t* cells = &cells_[size_t(row) * size_t(columns_)];
        const int32_t y = row * kCell, h = std::min(kCell, height_ - y);
        for (int32_t col = c.left; col < c.left + c.width;) {
            if (!cells[col]) {
                ++col;
                continue;
            }
            const int32_t first = col;
            while (col < c.left + c.width && cells[col])
                ++col;
            // The run's right end is cut to the frame width; h was cut the same way for the last
            // row.
            const int32_t x = first * kCell, w = std::min(col * kCell, width_) - x;
            pieces.push_back(MakeRect(x, y, w, h));
        }
    }
    return pieces;
}

bool TTouchedArea::StartCapture(const TFrame* source, TByteBlock& store) {
    const size_t frameBytes = size_t(width_) * size_t(height_);
    // Capturing after something was touched would miss those cells' earlier pixels, so the box
    // must be empty.
    if (!source || !box_.IsEmpty() || !cellsValid_ || frameBytes == 0 || source->Width() != width_ ||
        source->Height() != height_)
        return false;
    // A given store is swapped in, so the caller gets back the previously kept store (or an empty
    // one).
    if (store.data) {
        if (store.capacity < frameBytes) return false;
        std::swap(captureStore_, store);
    } else if (!captureStore_.data || captureStore_.capacity < frameBytes) {
        return false;
    }
    captureSource_ = source;
    captureUsed_ = 0;
    captureCells_.clear();
    return true;
}

void TTouchedArea::StopCapture() {
    captureSource_ = nullptr;
}

bool TTouchedArea::Captured(const TFrame* source) const {
    return source && captureSource_ == source && Tracking() && !captureCells_.empty();
}

TByteBlock TTouchedArea::TakeCapture(std::vector<TRectangle>& cells) {
    // The cells move out with the store, so each rectangle matches the next w x h bytes in it.
    cells = std::move(captureCells_);
    captureCells_.clear();
    captureUsed_ = 0;
    captureSource_ = nullptr;
    // The accessor keeps no store afterwards; a later StartCapture needs one passed in.
    return std::exchange(captureStore_, {});
}

} // namespace quillet
