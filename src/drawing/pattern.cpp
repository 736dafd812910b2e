/*
 * Turns a frame into a tiling of equal cells and copies each change made in one cell to the same
 * spot in every other cell. The cell size is the frame size divided by the repeat counts, or the
 * whole frame while disabled. SetEnabled and UpdateCellSize store that size in cellWidth and
 * cellHeight, and optionally in a TPatternRepeat record. CellOrigin and Replicate read those
 * stored fields, so they must match the frame being edited. Columns or rows can be offset, either
 * by a fixed shift or by a fraction of the cell set by relation. Commit finds the colour frame,
 * the alpha frame and the mask, replicates the changed rectangle, then records the whole frame in
 * the undo history.
 */
#include "drawing/pattern.h"

#include "base/numeric.h"
#include "base/services.h"
#include "history/undo.h"
#include "history/undo_subject.h"
#include "model/animation.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/project_settings.h"

#include <algorithm>
#include <cstring>

namespace quillet {

// An unknown shift mode falls back to none. Shift and cell sizes are kept at 1 or more. Relation
// stays in 0..8, where values below 2 select the fixed shift.
void TPatternDrawProcessor::Clamp() {
    repeatX = quillet::Clamp(repeatX, kMinRepeats, kMaxRepeats);
    repeatY = quillet::Clamp(repeatY, kMinRepeats, kMaxRepeats);
    if (shiftMode < kShiftNone || shiftMode > kShiftVertical) shiftMode = kShiftNone;
    shift = std::max(shift, 1);
    relation = quillet::Clamp(relation, 0, 8);
    cellWidth = std::max(cellWidth, 1);
    cellHeight = std::max(cellHeight, 1);
}

// Integer division drops the remainder. For example, width 100 with repeatX 3 gives 33-pixel cells
// and leaves one column past the last full cell.
TPoint TPatternDrawProcessor::CellSize(int32_t frameWidth, int32_t frameHeight) const {
    if (!enabled_) return {std::max(frameWidth, 1), std::max(frameHeight, 1)};
    // A frame narrower than the repeat count still gets cells of one pixel, never of zero.
    return {std::max(frameWidth / std::max(repeatX, 1), 1), std::max(frameHeight / std::max(repeatY, 1), 1)};
}

// The record may be null; when given, it mirrors the enabled flag and the new size.
void TPatternDrawProcessor::UpdateCellSize(int32_t frameWidth, int32_t frameHeight, TPatternRepeat* record) {
    const TPoint size = CellSize(frameWidth, frameHeight);
    cellWidth = size.x;
    cellHeight = size.y;
    if (record) {
        record->active = enabled_;
        record->cellWidth = cellWidth;
        record->cellHeight = cellHeight;
    }
}

void TPatternDrawProcessor::SetEnabled(bool on, int32_t frameWidth, int32_t frameHeight,
                                       TPatternRepeat* record) {
    enabled_ = on;
    UpdateCellSize(frameWidth, frameHeight, record);
}

// With relation below 2, column i moves down by i*shift, wrapped into the cell height. Otherwise
// it moves by i*h/relation. For example, h 30 and relation 3 give columns 0..3 shifts of 0, 10, 20
// and 0.
int32_t TPatternDrawProcessor::ColumnShift(int64_t column) const {
    const int64_t h = std::max(cellHeight, 1);
    if (relation < 2) return int32_t(PositiveMod(column * std::max(shift, 1), h));
    return int32_t(PositiveMod(column * h / relation, h));
}

// Mirrors ColumnShift for rows: row j moves right by an amount wrapped into the cell width.
int32_t TPatternDrawProcessor::RowShift(int64_t row) const {
    const int64_t w = std::max(cellWidth, 1);
    if (relation < 2) return int32_t(PositiveMod(row * std::max(shift, 1), w));
    return int32_t(PositiveMod(row * w / relation, w));
}

// Returns the top-left corner of the cell holding (x, y), which can lie outside the frame. For
// example, with w = h = 10, shift 3 and horizontal mode, x 15 falls in column 1 with d = 3. Then y
// 15 gives origin (10, 13).
TPoint TPatternDrawProcessor::CellOrigin(int32_t x, int32_t y) const {
    const int64_t w = std::max(cellWidth, 1), h = std::max(cellHeight, 1);
    if (shiftMode == kShiftHorizontal) {
        const int64_t column = FloorDiv(x, w);
        const int64_t d = ColumnShift(column);
        return {int32_t(column * w), int32_t(d + h * FloorDiv(y - d, h))};
    }
    if (shiftMode == kShiftVertical) {
        const int64_t row = FloorDiv(y, h);
        const int64_t f = RowShift(row);
        return {int32_t(f + w * FloorDiv(x - f, w)), int32_t(row * h)};
    }
    return {int32_t(w * FloorDiv(x, w)), int32_t(h * FloorDiv(y, h))};
}

// Returns false only when the copy budget is refused. A rectangle that misses the frame returns
// true with nothing done. An alpha frame or mask whose size differs from the colour frame is
// ignored.
bool TPatternDrawProcessor::Replicate(TFrame& colour, TFrame* alpha, const TBooleanMap* mask,
                                      const TRectangle& changed) {
    const int32_t fw = colour.Width(), fh = colour.Height();
    const TRectangle frameRect = MakeRect(0, 0, fw, fh);
    const TRectangle area = Intersect(changed, frameRect);
    if (!HasArea(area)) return true;
    if (alpha && (alpha->Width() != fw || alpha->Height() != fh)) alpha = nullptr;
    if (mask && (mask->Width() != fw || mask->Height() != fh)) mask = nullptr;
    const int64_t w = std::max(cellWidth, 1), h = std::max(cellHeight, 1);

    // 1. The changed part of every cell the rectangle touches. Shifted cells are found by walking the
    // rectangle cell by cell from its top-left corner.
    std::vector<TPatternAttributes> parts;
    // Counts one byte per pixel for each copied plane. For example, a 100 x 50 area with alpha and
    // mask needs 15000.
    const uint64_t budget =
        uint64_t(area.width) * uint64_t(area.height) * (1 + (alpha ? 1 : 0) + (mask ? 1 : 0));
    if (!MayAllocate(budget)) return false;
    const int32_t right = area.left + area.width, bottom = area.top + area.height;
    for (int32_t y = area.top; y < bottom;) {
        int32_t nextY = bottom;
        for (int32_t x = area.left; x < right;) {
            const TPoint origin = CellOrigin(x, y);
            const TRectangle cell = MakeRect(origin.x, origin.y, int32_t(w), int32_t(h));
            // The cell's piece of the current band of rows.
            TRectangle part = Intersect(cell, MakeRect(x, y, right - x, bottom - y));
            if (!HasArea(part)) break; // cannot happen with positive cell sizes
            // Rows of this band end where the first cell ends, so bands line up with cell rows in
            // the unshifted and the row-shifted layouts; column shifts give narrower bands.
            nextY = std::min(nextY, part.top + part.height);
            // Trims this part to the lowest band end seen so far. After the row of cells, y jumps
            // to that end.
            part.height = std::min(part.height, nextY - part.top);
            TPatternAttributes a;
            a.origin = origin;
            a.cellSize = {int32_t(w), int32_t(h)};
            a.part = part;
            const size_t n = size_t(part.width) * size_t(part.height);
            a.colour.resize(n);
            if (alpha) a.alpha.resize(n);
            if (mask) a.maskBits.resize(n);
            for (int32_t r = 0; r < part.height; ++r) {
                const size_t at = size_t(r) * size_t(part.width);
                std::memcpy(a.colour.data() + at, colour.Row(part.top + r) + part.left, size_t(part.width));
                if (alpha)
                    std::memcpy(a.alpha.data() + at, alpha->Row(part.top + r) + part.left,
                                size_t(part.width));
                if (mask) mask->ReadLine(part.left, part.top + r, part.width, a.maskBits.data() + at);
            }
            parts.push_back(std::move(a));
            // The next part starts at this cell's right edge within the band.
            x = part.left + part.width;
        }
        y = nextY;
    }

    // 2. Each part again at the same place of every cell of the frame.
    const int64_t columns = fw / w + 2, rows = fh / h + 2;
    for (const TPatternAttributes& a : parts) {
        // The part's offset inside its own cell; it is written at that same offset in every target
        // cell.
        const int64_t dx = int64_t(a.part.left) - a.origin.x, dy = int64_t(a.part.top) - a.origin.y;
        for (int64_t j = -1; j <= rows; ++j) {
            for (int64_t i = -1; i <= columns; ++i) {
                int64_t ox = i * w, oy = j * h;
                if (shiftMode == kShiftHorizontal) oy += ColumnShift(i);
                if (shiftMode == kShiftVertical) ox += RowShift(j);
                const int64_t tx = ox + dx, ty = oy + dy;
                for (int32_t r = 0; r < a.part.height; ++r) {
                    const int64_t y = ty + r;
                    if (y < 0 || y >= fh) continue;
                    // Clips the row to the frame. For example, tx -5 with a part 10 wide gives
                    // from 5 and to 10.
                    const int64_t from = std::max<int64_t>(0, -tx),
                                  to = std::min<int64_t>(a.part.width, fw - tx);
                    if (from >= to) continue;
                    const size_t at = size_t(r) * size_t(a.part.width);
                    uint8_t* target = colour.Row(int32_t(y)) + tx;
                    uint8_t* targetAlpha = alpha ? alpha->Row(int32_t(y)) + tx : nullptr;
                    // Without a mask, the whole clipped row is copied. With a mask, only pixels
                    // whose mask bit was set at the source position are written.
                    if (a.maskBits.empty()) {
                        std::memcpy(target + from, a.colour.data() + at + from, size_t(to - from));
                        if (targetAlpha)
                            std::memcpy(targetAlpha + from, a.alpha.data() + at + from, size_t(to - from));
                        continue;
                    }
                    for (int64_t k = from; k < to; ++k) {
                        if (!a.maskBits[at + size_t(k)]) continue;
                        target[k] = a.colour[at + size_t(k)];
                        if (targetAlpha) targetAlpha[k] = a.alpha[at + size_t(k)];
                    }
                }
            }
        }
    }
    return true;
}

// Returns false without a project, without a colour frame, or when replication is refused. The
// undo record spans the whole frame because copies can land anywhere in it. Alpha is recorded only
// when an alpha frame was found.
bool TPatternDrawProcessor::Commit(TUndo& undo, int frame, const TRectangle& changed) {
    IUndoSubject* project = undo.Project();
    if (!project) return false;
    TAnimation* colours = project->Animation(kColourLayer);
    TFrame* target = colours ? colours->Frame(frame) : nullptr;
    if (!target) return false;
    TAnimation* alphas = project->AlphaEnabled() ? project->Animation(kAlphaLayer) : nullptr;
    TFrame* alpha = alphas ? alphas->Frame(frame) : nullptr;
    if (!Replicate(*target, alpha, project->Mask(), changed)) return false;
    return undo.RecordBitmap(frame, 0, 0, target->Width() - 1, target->Height() - 1, true, alpha != nullptr);
}

// Returns a heap object allocated with new, handed to the caller.
TPatternDrawProcessor* NewPatternDrawProcessor() {
    return new TPatternDrawProcessor();
}

} // namespace quillet
