// Where a frame sits inside a canvas view: the zoom slider's scale, the portion of the frame that is
// visible, where it lands in the paint box, the scroll bars, and the mappings between paint-box and
// frame pixels. Plain arithmetic, so tests and the benchmark drive it without a window.
#pragma once

#include "model/rectangle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillet {

// The zoom slider runs 0..98; its middle (49) is 1:1, above it whole factors 2..50, below it
// reductions down to 1/50.
inline constexpr int kZoomSliderMax = 98;
inline constexpr int kZoomSliderMiddle = kZoomSliderMax / 2;
inline constexpr float kMaxZoom = 50.0f;
// Width of a scroll bar, and the room the view keeps around a fitted frame.
inline constexpr int32_t kScrollBarSize = 19;

// The zoom of a slider position; positions under the middle count as the middle unless reductions are
// allowed.
float ZoomFromPosition(int position, bool allowBelowOne);
// The slider position whose zoom is the largest one not above `zoom` (0 counts as 1). The result of
// ZoomFromPosition always maps back to its own position.
int PositionFromZoom(double zoom, bool allowBelowOne);
// "4x" at 1:1 and above, "2%" below.
std::string ZoomLabel(float zoom);

class TViewGeometry {
public:
    // ---- what the view is given
    int32_t frameWidth = 1;
    int32_t frameHeight = 1;
    // The paint box, scroll bars included (they lie over its right and bottom edges).
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int zoomPosition = kZoomSliderMiddle;
    float zoom = 1.0f;
    int ratioX = 1;
    int ratioY = 1;
    bool allowBelowOne = false;

    // ---- what Layout works out
    // The view rectangle in frame pixels.
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t visibleWidth = 0;
    int32_t visibleHeight = 0;
    // The screen rectangle in paint-box pixels.
    int32_t imageLeft = 0;
    int32_t imageTop = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    bool horizontalBar = false;
    bool verticalBar = false;

    // Recomputes the view and screen rectangles around `centre` (frame pixels), or keeping the present
    // centre, or (neither) keeping the scroll position as far as it still fits.
    void Layout(std::optional<TPoint> centre, bool keepCentre);
    // Sets the slider position (clamped) and the zoom from it, then lays out around the centre.
    void SetZoomPosition(int position, std::optional<TPoint> centre);
    void SetZoom(double factor, std::optional<TPoint> centre);
    // Shows the rectangle (clipped to the frame; the whole frame when nothing remains) as large as fits.
    void ZoomToRect(const TRectangle& rect);
    // Zoom 1 when the frame fits the client area with room for the scroll bars, else the reduction that
    // makes it fit (below 1:1 only where allowed).
    void FitCanvas(int32_t clientWidth, int32_t clientHeight);
    // Moves the scroll position, clamped to the frame; false when nothing changed.
    bool ScrollTo(int32_t x, int32_t y);
    // The frame pixel at the view's centre.
    TPoint Centre() const;

    // Paint-box x, y (fractions allowed) to frame pixels: truncated toward zero, so a point half a screen
    // pixel left of the image is still column 0 while a whole zoomed pixel left is column -1.
    TPoint ScreenToImage(double x, double y) const;
    // The paint-box point at the centre of frame pixel (x, y).
    TPoint ImageToScreenCentre(int32_t x, int32_t y) const;
    // The paint-box rectangle that frame area covers (rounded, not clipped).
    TRectangle FrameToScreen(const TRectangle& area) const;
    // The view rectangle and the screen rectangle.
    TRectangle ViewRect() const { return MakeRect(scrollX, scrollY, visibleWidth, visibleHeight); }
    TRectangle ImageRect() const { return MakeRect(imageLeft, imageTop, imageWidth, imageHeight); }
    // The paint area left beside the visible scroll bars.
    int32_t AreaWidth() const;
    int32_t AreaHeight() const;
    // The content size a window needs to show the whole frame (chrome not included).
    TPoint NeededContentSize(int32_t bottomPanelHeight) const;

    // Where a drag that left the view rectangle scrolls to; nullopt while the pointer is inside it.
    std::optional<TPoint> AutoScrollTarget(int32_t pointerX, int32_t pointerY) const;

    double ScaleX() const { return double(zoom) * ratioX; }
    double ScaleY() const { return double(zoom) * ratioY; }
};

// Tool states in which dragging beyond the view does not scroll it.
bool ToolStateAutoScrolls(int toolState);

} // namespace quillet
