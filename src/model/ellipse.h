// The pixel geometry of a filled ellipse inscribed in a box, for the frame drawing helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet {

// The box's width and height are each made odd (an even size loses one pixel), giving half-axes a and
// b around (centreX, centreY). The ellipse is drawn as the columns centreX +- i, i = 0..a, each from
// centreY - columnHalfHeights[i] to centreY + columnHalfHeights[i], plus the points
// (centreX +- rowHalfWidths[j], centreY +- j), j = 0..b. A box one or two pixels thin has a zero
// half-axis and comes out as a straight line along the other axis.
struct TEllipseExtents {
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t a = 0;
    int32_t b = 0;
    std::vector<int32_t> columnHalfHeights;
    std::vector<int32_t> rowHalfWidths;

    // Half-width of the union of columns and points on row centreY + dy (-1 when the row is empty).
    int32_t SpanHalfWidth(int32_t dy) const;
};

// Corners in any order. The box is expected to be of drawable size (both sides up to a few times the
// largest frame); the result holds a + b + 2 numbers.
TEllipseExtents EllipseExtents(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

} // namespace quillet
