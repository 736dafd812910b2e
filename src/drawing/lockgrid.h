// The lock grid: stamp positions snap to a grid of cells, and with Dot Lines the outlines of lines,
// curves and ellipses are stamped only on the grid's cross points.
#pragma once

#include "model/rectangle.h"

#include <cstdint>

namespace quillet {

// The settings of the "Lock Grid" tab. A cell size of 0 leaves that axis free.
struct TLockGrid {
    int32_t cellWidth = 16;  // 0..1024
    int32_t cellHeight = 16; // 0..768
    int32_t alignLeft = 0;   // a vertical grid line passes through this column
    int32_t alignTop = 0;    // a horizontal grid line passes through this row
    bool enabled = false;
    bool dotLines = false;
    bool symmetryOn = false;

    // Ranges of the settings window (values read from outside are brought into them).
    void Clamp();

    // Nearest grid line, halves away from the alignment line; unchanged when the grid is off or the
    // cell size is 0.
    int32_t SnapX(int32_t x) const;
    int32_t SnapY(int32_t y) const;
    TPoint Snap(TPoint p) const { return {SnapX(p.x), SnapY(p.y)}; }

    // Outlines go through cross points only: grid enabled, Dot Lines on and symmetry off.
    bool DotLinesActive() const { return enabled && dotLines && !symmetryOn; }

    // The nearest of the four corners of the cell holding p (distance |dx| + |dy|, the first corner in
    // the order top-left, top-right, bottom-left, bottom-right wins ties). With `within`, only corners
    // inside that rectangle count; when none is inside, p itself is returned. An axis with cell size 0
    // keeps p's coordinate.
    TPoint NearestCrossPoint(TPoint p, const TRectangle* within = nullptr) const;
};

} // namespace quillet
