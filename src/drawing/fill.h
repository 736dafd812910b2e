// Flood fill: the region (a seed fill by colour with a tolerance, or the inside of a polygon) is found
// first and kept in its own bit plane, then painted in one of twelve styles. Keeping the region apart
// from the stroke map lets the once-per-stroke paint modes, which own the stroke map, change it.
#pragma once

#include "drawing/shapes.h"
#include "model/rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TBooleanMap;
class TFrame;
class TGradient;

enum : int {
    kFillCurrentPaintMode = 0,
    kFillOutline,
    kFillCircularGradient,
    kFillHorizontalGradient,
    kFillVerticalGradient,
    kFillLinearGradient,
    kFillHorizontalLineContour,
    kFillVerticalLineContour,
    kFillContourGradient,
    kFillRadialGradient,
    kFillBrushWrap,
    kFillBrushPattern,
    kFillStyleCount,
};

// Captions of the style list (codes 0..11 in order) and of the gradient dithering choices, for the
// settings window.
std::vector<std::string> FloodFillStyleNames();
std::vector<std::string> FillDitheringNames();

// "Fill Style" settings of the fill tool.
struct TFloodFillSettings {
    int style = kFillCurrentPaintMode;
    int tolerance = 0;    // 0..255
    int dithering = 0;    // kDitherNone, kDitherOrdered, kDitherJittered (random)
    bool isolated = true; // only the connected area of the seed
    void Clamp();
};

// One bit per pixel of a frame-sized plane; rows are runs of 64-bit words, bit (x mod 64) of word
// x / 64 is pixel x. Tracks the bounding box of what was set.
class TFillRegion {
public:
    // All clear at the new size; false (nothing kept) when the memory budget refuses it.
    bool Reset(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Test(int32_t x, int32_t y) const;
    // Sets x1..x2 (inclusive, inside the plane) of row y.
    void SetRun(int32_t y, int32_t x1, int32_t x2);
    // The first run of set pixels of row y that starts at or after `from` and at or before `limit`;
    // its end is not cut to `limit`. False when there is none.
    bool NextRun(int32_t y, int32_t from, int32_t limit, int32_t& x1, int32_t& x2) const;
    // The first clear pixel of row y in from..limit, or limit + 1.
    int32_t NextClear(int32_t y, int32_t from, int32_t limit) const;
    TRectangle Bounds() const;
    bool Empty() const { return maxX_ < minX_; }
    int64_t Count() const;

private:
    const uint64_t* Row(int32_t y) const { return bits_.data() + int64_t(y) * words_; }
    uint64_t* Row(int32_t y) { return bits_.data() + int64_t(y) * words_; }
    std::vector<uint64_t> bits_;
    int32_t width_ = 0, height_ = 0;
    int64_t words_ = 0;
    int32_t minX_ = 1, minY_ = 1, maxX_ = 0, maxY_ = 0;
};

// The region of a seed fill from (x, y) inside `bounds` (cut to the frame). A pixel matches by the
// seed's index (tolerance 0) or by |dr| + |dg| + |db| <= 3 x tolerance against the seed's palette
// colour; with `alpha`, its alpha level must also be equal (differ by at most the tolerance).
// Isolated: the 4-connected area of the seed; otherwise every matching pixel of the bounds.
// False only when the region plane cannot be allocated; a seed outside gives an empty region.
bool BuildSeedRegion(const TFrame& frame, TFrame* alpha, int32_t x, int32_t y, const TRectangle& bounds,
                     int tolerance, bool isolated, TFillRegion& region);

// The pixels whose centres lie inside the polygon (even-odd rule; vertices in pixel-corner
// coordinates, so vertex (x, y) is the top-left corner of pixel (x, y)), cut to the frame and, when
// given, to the mask. False when no region can be made (fewer than 3 points, nothing inside, memory).
bool BuildPolygonRegion(const std::vector<TPoint>& polygon, int32_t frameWidth, int32_t frameHeight,
                        const TBooleanMap* mask, TFillRegion& region);

struct TFloodFillRequest {
    TFrame* frame = nullptr;                      // the frame of the layer being drawn
    TFrame* alpha = nullptr;                      // alpha plane that takes part in matching; null = none
    const TBooleanMap* mask = nullptr;            // gradient styles write only inside it
    const TGradient* gradient = nullptr;          // the current gradient (gradient styles)
    TPoint point;                                 // the fill point
    TPoint second;                                // where the drag ended (Linear Gradient)
    TRectangle bounds = kEmptyRectangle;          // the fill rectangle; empty = the whole frame
    const std::vector<TPoint>* polygon = nullptr; // filled polygons: the region instead of a seed fill
    TFloodFillSettings settings;
    // Gradient styles also raise the alpha layer here (colour layer drawn, alpha linked); null = not.
    TFrame* alphaTarget = nullptr;
    const TFrame* cleanAlpha = nullptr; // the alpha before the stroke
    int opacity = 255;
};

// Raises the alpha at (x, y) towards `level` at `opacity` as one stamp would, never beyond what one
// stamp of that opacity gives over the alpha before the stroke (`before`, or the current alpha).
void UniteAlpha(TFrame& alpha, const TFrame* before, int32_t x, int32_t y, int level, int opacity);

// Builds the region and paints it: paint-mode styles through painter.FillSpan, the brush styles
// through WrapSpan and TileSpan, gradient styles straight into the frame. `changed` receives the
// region's bounding box (the empty marker when nothing was filled). False when the region could not
// be built; FloodFillErrorText then says why.
bool FloodFill(IShapePainter& painter, const TFloodFillRequest& request, TRectangle* changed = nullptr);
std::string FloodFillErrorText(const TFloodFillRequest& request);

// Paints a ready region in a style (the second half of FloodFill).
void PaintRegion(IShapePainter& painter, const TFillRegion& region, const TFloodFillRequest& request);

} // namespace quillet
