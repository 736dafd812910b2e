// The program's rectangle record and the small geometric helpers built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet {

// Row first, then column, then sizes (not the far corner).
struct TRectangle {
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const TRectangle&, const TRectangle&) = default;
};

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// top = left = kEmptyCoordinate marks an empty rectangle everywhere in the program.
inline constexpr int32_t kEmptyCoordinate = -1000000;

inline constexpr TRectangle kEmptyRectangle{kEmptyCoordinate, kEmptyCoordinate, 0, 0};

inline bool IsEmptyRect(const TRectangle& rect) {
    return rect.top == kEmptyCoordinate && rect.left == kEmptyCoordinate;
}

// True when the rectangle covers at least one pixel (not the empty marker, positive sizes).
inline bool HasArea(const TRectangle& rect) {
    return !IsEmptyRect(rect) && rect.width > 0 && rect.height > 0;
}

TRectangle MakeRect(int32_t x, int32_t y, int32_t width, int32_t height);

// The inclusive rectangle spanned by two corners given in any order.
TRectangle RectFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Clips `destination` to `bounds` and moves/shrinks `source` by the same amounts, so that the two stay
// paired pixel for pixel. Sizes that would turn negative become 0 in both.
void ClipBlit(TRectangle& destination, TRectangle& source, const TRectangle& bounds);

// The intersection of two rectangles; sizes below 0 become 0.
TRectangle Intersect(const TRectangle& a, const TRectangle& b);

// Accumulates the bounding rectangle of everything included (the changed area of a stroke, say).
class TGreedyRectangle {
public:
    TGreedyRectangle() { Reset(); }
    explicit TGreedyRectangle(const TRectangle& start) : rect_(start) {}

    void Reset() { rect_ = kEmptyRectangle; }
    // Grows to the union with `rect`; an empty accumulator becomes `rect`. Including the empty marker
    // changes nothing.
    void Include(const TRectangle& rect);
    // Cuts to the intersection with `rect` (nothing when already inside; an empty accumulator stays empty).
    void Restrict(const TRectangle& rect);

    bool IsEmpty() const { return IsEmptyRect(rect_); }
    const TRectangle& Rect() const { return rect_; }

private:
    TRectangle rect_;
};

// An owned list of rectangles (the tools' preview areas).
class TRectangleList {
public:
    int Add(const TRectangle& rect);
    int Count() const { return static_cast<int>(rects_.size()); }
    // Leaves `rect` untouched and returns false when index is out of range.
    bool Get(int index, TRectangle& rect) const;
    void Delete(int index);
    void Clear() { rects_.clear(); }

private:
    std::vector<TRectangle> rects_;
};

} // namespace quillet
