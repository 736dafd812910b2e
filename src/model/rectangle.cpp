/*
 * Geometry helpers on TRectangle (top, left, width, height): building rectangles from a point and
 * size or from two corners, clipping a paired destination and source blit, intersecting, plus a
 * bounding-rectangle accumulator and an index-addressed list. Every step that adds an offset to a
 * size is done in 64 bits and brought back through ToInt32, so edges near the int32 limits
 * saturate instead of wrapping. Of these, only the accumulator tests the empty marker.
 */
#include "model/rectangle.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quillet {
namespace {

// Saturates rather than truncates: 3000000000 becomes 2147483647 and -3000000000 becomes
// -2147483648.
int32_t ToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

TRectangle MakeRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The arguments come as x, y, but the record stores top (the row) first, so y goes into top
    // and x into left.
    return {y, x, width, height};
}

TRectangle RectFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Corners are inclusive, hence the +1: corners (5, 2) and (3, 7) are swapped to x 3..5 and y
    // 2..7, giving top 2, left 3, width 3, height 6. The difference is taken in 64 bits, so
    // INT32_MIN..INT32_MAX saturates instead of wrapping.
    return {y1, x1, ToInt32(int64_t(x2) - x1 + 1), ToInt32(int64_t(y2) - y1 + 1)};
}

void ClipBlit(TRectangle& destination, TRectangle& source, const TRectangle& bounds) {
    // 64-bit throughout: far edges of rectangles near the int32 limits must not wrap.
    int64_t dTop = destination.top, dLeft = destination.left;
    int64_t dWidth = destination.width, dHeight = destination.height;
    int64_t sTop = source.top, sLeft = source.left;
    int64_t sWidth = source.width, sHeight = source.height;
    const int64_t bRight = int64_t(bounds.left) + bounds.width;
    const int64_t bBottom = int64_t(bounds.top) + bounds.height;

    // Each near edge outside bounds is cut by d, and source gets the same offset and shrink.
    // Example: destination top -3 height 10 in bounds top 0 height 100 gives d = 3, so destination
    // becomes top 0 height 7 and source moves down 3 rows with height 7.
    if (dTop < bounds.top) {
        int64_t d = bounds.top - dTop;
        dTop += d, sTop += d, dHeight -= d, sHeight -= d;
    }
    if (dLeft < bounds.left) {
        int64_t d = bounds.left - dLeft;
        dLeft += d, sLeft += d, dWidth -= d, sWidth -= d;
    }
    // A far edge past bounds only shrinks the sizes; top and left stay.
    if (dTop + dHeight > bBottom) {
        int64_t d = dTop + dHeight - bBottom;
        dHeight -= d, sHeight -= d;
    }
    if (dLeft + dWidth > bRight) {
        int64_t d = dLeft + dWidth - bRight;
        dWidth -= d, sWidth -= d;
    }
    // A destination wholly outside bounds ends with a negative size, and both sizes of that axis
    // are zeroed together so the pair stays equal.
    if (dWidth < 0 || sWidth < 0) dWidth = sWidth = 0;
    if (dHeight < 0 || sHeight < 0) dHeight = sHeight = 0;
    destination = {ToInt32(dTop), ToInt32(dLeft), ToInt32(dWidth), ToInt32(dHeight)};
    source = {ToInt32(sTop), ToInt32(sLeft), ToInt32(sWidth), ToInt32(sHeight)};
}

TRectangle Intersect(const TRectangle& a, const TRectangle& b) {
    // The overlap runs from the larger near edge to the smaller far edge. Disjoint rectangles give
    // a negative span, which is lifted to 0.
    int64_t top = std::max(a.top, b.top), left = std::max(a.left, b.left);
    int64_t bottom = std::min(int64_t(a.top) + a.height, int64_t(b.top) + b.height);
    int64_t right = std::min(int64_t(a.left) + a.width, int64_t(b.left) + b.width);
    return {ToInt32(top), ToInt32(left), ToInt32(std::max<int64_t>(0, right - left)),
            ToInt32(std::max<int64_t>(0, bottom - top))};
}

void TGreedyRectangle::Include(const TRectangle& rect) {
    if (IsEmptyRect(rect)) return;
    // An empty accumulator takes rect as it is; a union with the marker's coordinates would
    // stretch the box out to -1000000.
    if (IsEmpty()) {
        rect_ = rect;
        return;
    }
    // The union keeps the smallest near edges and the largest far edges. For example, {0,0,10,10}
    // and {5,20,5,5} give {0,0,25,10}.
    int64_t top = std::min(rect_.top, rect.top), left = std::min(rect_.left, rect.left);
    int64_t bottom = std::max(int64_t(rect_.top) + rect_.height, int64_t(rect.top) + rect.height);
    int64_t right = std::max(int64_t(rect_.left) + rect_.width, int64_t(rect.left) + rect.width);
    rect_ = {ToInt32(top), ToInt32(left), ToInt32(right - left), ToInt32(bottom - top)};
}

void TGreedyRectangle::Restrict(const TRectangle& rect) {
    if (IsEmpty()) return;
    // Far edges are compared in 64 bits. When rect_ already lies inside, it is kept unchanged.
    const bool inside = rect_.top >= rect.top && rect_.left >= rect.left &&
                        int64_t(rect_.top) + rect_.height <= int64_t(rect.top) + rect.height &&
                        int64_t(rect_.left) + rect_.width <= int64_t(rect.left) + rect.width;
    if (!inside) rect_ = Intersect(rect_, rect);
}

int TRectangleList::Add(const TRectangle& rect) {
    rects_.push_back(rect);
    // The returned index stays valid for Get and Delete until an earlier entry is deleted.
    return Count() - 1;
}

bool TRectangleList::Get(int index, TRectangle& rect) const {
    if (index < 0 || index >= Count()) return false;
    rect = rects_[static_cast<size_t>(index)];
    return true;
}

void TRectangleList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    // Erasing shifts every later rectangle down by one index.
    rects_.erase(rects_.begin() + index);
}

} // namespace quillet
