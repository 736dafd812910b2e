#include "model/ellipse.h"

#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillet {
namespace {

// Rounded length of the other half-axis at offset `step` along an axis of half-length `along`.
// A zero axis (a box one or two pixels thin) has the full other half-axis at its only step, rather
// than dividing 0 by 0.
int32_t HalfChord(int64_t along, int64_t across, int64_t step) {
    if (along == 0) return static_cast<int32_t>(across);
    const double ratio = double(step) / double(along);
    return static_cast<int32_t>(Round(double(across) * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))));
}

} // namespace

TEllipseExtents EllipseExtents(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    if (w % 2 == 0) --w;
    if (h % 2 == 0) --h;
    TEllipseExtents e;
    e.a = static_cast<int32_t>(w / 2);
    e.b = static_cast<int32_t>(h / 2);
    e.centreX = static_cast<int32_t>(x1 + int64_t(e.a));
    e.centreY = static_cast<int32_t>(y1 + int64_t(e.b));
    e.columnHalfHeights.resize(size_t(e.a) + 1);
    e.rowHalfWidths.resize(size_t(e.b) + 1);
    for (int64_t i = 0; i <= e.a; ++i)
        e.columnHalfHeights[size_t(i)] = HalfChord(e.a, e.b, i);
    for (int64_t j = 0; j <= e.b; ++j)
        e.rowHalfWidths[size_t(j)] = HalfChord(e.b, e.a, j);
    return e;
}

int32_t TEllipseExtents::SpanHalfWidth(int32_t dy) const {
    const int64_t j = std::abs(int64_t(dy));
    if (j > b) return -1;
    int32_t half = rowHalfWidths[size_t(j)];
    // Column heights shrink outwards, so the columns reaching row j form one run from the centre.
    for (int64_t i = 0; i <= a && columnHalfHeights[size_t(i)] >= j; ++i)
        half = std::max(half, int32_t(i));
    return half;
}

} // namespace quillet
