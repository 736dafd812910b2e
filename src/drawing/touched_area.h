// What a drag has changed so far: the bounding box, and which 32 x 32 cells of the frame the changes
// fell in, so the commit can record a long or looping stroke by its cells instead of the whole box.
// While capturing, the first touch of a cell also copies that cell of the state before the stroke
// (the tools' clean copy), so the commit finds the undo record's before-state ready instead of
// copying it all at the release.
#pragma once

#include "history/operation.h"
#include "model/rectangle.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TFrame;

class TTouchedArea {
public:
    static constexpr int32_t kCell = 32;

    // The frame the areas lie in; cells are kept only inside it. After a new size the cells count from
    // the next Reset (the box keeps growing meanwhile and stands for the whole area); a capture ends.
    void SetFrameSize(int32_t width, int32_t height);
    // Forgets every area (the cells the box covered are cleared, so this costs what the stroke covered)
    // and what was captured, and ends the capture; its store is kept for the next one.
    void Reset();
    // Areas outside the frame count for the box but mark no cell.
    void Include(const TRectangle& rect);
    bool IsEmpty() const { return box_.IsEmpty(); }
    const TRectangle& Rect() const { return box_.Rect(); }
    // Pieces that do not overlap and together cover every included area inside the frame: each row of
    // cells as runs of touched cells, cut to the frame. Just the box when cells are not kept.
    std::vector<TRectangle> Pieces() const;

    // Starts capturing from source (of the frame's size) into a store of at least width x height bytes:
    // the store given, or the one kept from an earlier capture when none is given. Only right after a
    // Reset (nothing touched yet). False, with the store left to the caller, when it cannot start.
    bool StartCapture(const TFrame* source, TByteBlock& store);
    // Ends capturing; the store is kept for the next one.
    void StopCapture();
    // Every touched cell was captured from source since the last Reset, with cells kept.
    bool Captured(const TFrame* source) const;
    // Hands the store over: the cells (cut to the frame) in the order their bytes lie in it, row by
    // row each. Ends the capture. The caller checks Captured first.
    TByteBlock TakeCapture(std::vector<TRectangle>& cells);

private:
    bool Tracking() const { return cellsValid_ && columns_ > 0 && rows_ > 0; }
    void CaptureCell(int32_t column, int32_t row);
    TGreedyRectangle box_;
    TGreedyRectangle cellBox_; // in cells
    int32_t width_ = 0, height_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<uint8_t> cells_;
    bool cellsValid_ = true;
    const TFrame* captureSource_ = nullptr;
    TByteBlock captureStore_;
    size_t captureUsed_ = 0;
    std::vector<TRectangle> captureCells_;
};

} // namespace quillet
