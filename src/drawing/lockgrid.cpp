/*
 * Snaps coordinates to the lock grid and finds the grid cross point nearest a position. SnapX and
 * SnapY round each axis on its own through SnapAxis, only when the grid is on and that axis has a
 * cell size. NearestCrossPoint asks CellLines for the grid lines on each side of each coordinate
 * and scores the four corners they make.
 */
#include "drawing/lockgrid.h"

#include "base/numeric.h"

#include <cstdlib>

namespace quillet {

namespace {

// Rounds to the nearest line, with halves going away from the origin: origin 0, cell 16 gives 7 →
// 0, 8 → 16 and -8 → -16. The work is in 64 bits and the result is clamped, so a far coordinate
// cannot wrap. Callers pass only a cell greater than 0.
int32_t SnapAxis(int32_t v, int32_t origin, int32_t cell) {
    const int64_t d = int64_t(v) - origin;
    const int64_t steps = (std::llabs(d) + cell / 2) / cell;
    const int64_t snapped = origin + (d < 0 ? -1 : 1) * int64_t(cell) * steps;
    return int32_t(Clamp<int64_t>(snapped, INT32_MIN, INT32_MAX));
}

// The two grid lines around v (equal when v lies on one).
void CellLines(int32_t v, int32_t origin, int32_t cell, int64_t& low, int64_t& high) {
    if (cell <= 0) {
        low = high = v;
        return;
    }
    low = origin + FloorDiv(int64_t(v) - origin, cell) * cell;
    high = low == v ? low : low + cell;
}

} // namespace

void TLockGrid::Clamp() {
    cellWidth = quillet::Clamp(cellWidth, 0, 1024);
    cellHeight = quillet::Clamp(cellHeight, 0, 768);
}

int32_t TLockGrid::SnapX(int32_t x) const {
    return enabled && cellWidth > 0 ? SnapAxis(x, alignLeft, cellWidth) : x;
}

int32_t TLockGrid::SnapY(int32_t y) const {
    return enabled && cellHeight > 0 ? SnapAxis(y, alignTop, cellHeight) : y;
}

TPoint TLockGrid::NearestCrossPoint(TPoint p, const TRectangle* within) const {
    int64_t x0, x1, y0, y1;
    CellLines(p.x, alignLeft, cellWidth, x0, x1);
    CellLines(p.y, alignTop, cellHeight, y0, y1);
    const int64_t xs[4] = {x0, x1, x0, x1};
    const int64_t ys[4] = {y0, y0, y1, y1};
    bool found = false;
    int64_t best = 0;
    TPoint result = p;
    for (int i = 0; i < 4; ++i) {
        // The rectangle is half-open, so a corner at left + width is outside it.
        if (within && (xs[i] < within->left || xs[i] >= int64_t(within->left) + within->width ||
                       ys[i] < within->top || ys[i] >= int64_t(within->top) + within->height))
            continue;
        const int64_t distance = std::llabs(xs[i] - p.x) + std::llabs(ys[i] - p.y);
        // The strict "<" keeps the earlier corner on ties, in the order set by xs and ys.
        if (!found || distance < best) {
            found = true;
            best = distance;
            result = {int32_t(xs[i]), int32_t(ys[i])};
        }
    }
    return result;
}

} // namespace quillet
