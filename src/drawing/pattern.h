// Pattern drawing: the frame is divided into repeated cells (optionally shifted column by column or
// row by row), and whatever a stroke changes in one cell is copied into all of them.
#pragma once

#include "model/rectangle.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TBooleanMap;
class TFrame;
class TUndo;
struct TPatternRepeat;

// One cell's changed part, copied out before it is written everywhere.
struct TPatternAttributes {
    TPoint origin; // the cell's origin
    TPoint cellSize;
    TRectangle part; // the changed part, in frame coordinates
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;    // empty without an alpha frame
    std::vector<uint8_t> maskBits; // one byte per pixel, empty without a mask
};

class TPatternDrawProcessor {
public:
    enum ShiftMode : int32_t { kShiftNone = 0, kShiftHorizontal = 1, kShiftVertical = 2 };
    static constexpr int32_t kMinRepeats = 2;
    static constexpr int32_t kMaxRepeats = 20;

    // The seven stored values. Repeats are 5 x 5 and nothing is shifted until set otherwise.
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t repeatX = 5;
    int32_t repeatY = 5;
    int32_t shiftMode = kShiftNone;
    int32_t shift = 1;    // pixels, at least 1
    int32_t relation = 0; // 0 or 1: shift in pixels; 2..8: 1/relation of the cell
    bool showGrid = false;
    uint32_t gridColour = 0x808080;

    // Brings the values read from outside into their ranges.
    void Clamp();
    bool Enabled() const { return enabled_; }
    // Switching on computes the cell size for the frame; the project's record follows when given.
    void SetEnabled(bool on, int32_t frameWidth, int32_t frameHeight, TPatternRepeat* record = nullptr);
    // While on: the frame divided by the repeats, never below 1 pixel; otherwise the frame.
    TPoint CellSize(int32_t frameWidth, int32_t frameHeight) const;
    void UpdateCellSize(int32_t frameWidth, int32_t frameHeight, TPatternRepeat* record = nullptr);

    // Origin of the cell holding (x, y), for the current cell size and shift.
    TPoint CellOrigin(int32_t x, int32_t y) const;

    // Copies the changed part of every cell the rectangle touches into every cell of the frame (and of
    // the alpha frame; through the copied mask bits when a mask is given). False when memory for the
    // copies is refused; the frame is then unchanged.
    bool Replicate(TFrame& colour, TFrame* alpha, const TBooleanMap* mask, const TRectangle& changed);

    // Replicates on frame `frame` of the undo's project and records the whole frame as one step. The
    // state before the stroke must be in the project's work frames. False (already reported by the
    // history, or memory refused) leaves nothing recorded.
    bool Commit(TUndo& undo, int frame, const TRectangle& changed);

private:
    int32_t ColumnShift(int64_t column) const;
    int32_t RowShift(int64_t row) const;
    bool enabled_ = false;
};

TPatternDrawProcessor* NewPatternDrawProcessor();

} // namespace quillet
