#include "shell/core/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

int32_t TruncTo32(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (value > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value); // truncates toward zero
}

int32_t RoundTo32(double value) {
    return TruncTo32(std::nearbyint(value));
}

// Frame pixels that fit `pixels` screen pixels at `scale` screen pixels per frame pixel.
int32_t FramePixelsIn(int32_t pixels, double scale) {
    return std::max(0, TruncTo32(double(std::max(0, pixels)) / scale));
}

} // namespace

float ZoomFromPosition(int position, bool allowBelowOne) {
    int p = std::clamp(position, 0, kZoomSliderMax);
    if (!allowBelowOne) p = std::max(p, kZoomSliderMiddle);
    constexpr double m = kZoomSliderMiddle;
    double zoom =
        p > kZoomSliderMiddle ? double(p - kZoomSliderMiddle + 1) : 1.0 / ((m - p) * (m - p) / m + 1.0);
    zoom = std::min(zoom, double(kMaxZoom));
    if (!allowBelowOne) zoom = std::max(zoom, 1.0);
    return float(zoom);
}

int PositionFromZoom(double zoom, bool allowBelowOne) {
    if (!(zoom > 0)) zoom = 1; // 0, negatives and NaN
    constexpr double m = kZoomSliderMiddle;
    double exact = zoom >= 1 ? m + zoom - 1 : m - std::sqrt(m * (1 - zoom) / zoom);
    int position = int(std::clamp(std::trunc(exact), 0.0, double(kZoomSliderMax)));
    // The float zoom of a slider position can come back a hair under that position through the square
    // root, and truncation would then give the position below: zooming out and back in would creep one
    // step each time. Take the next position whenever its zoom is not above the factor.
    if (position < kZoomSliderMax && ZoomFromPosition(position + 1, true) <= zoom * (1 + 1e-6)) ++position;
    if (!allowBelowOne) position = std::max(position, kZoomSliderMiddle);
    return position;
}

std::string ZoomLabel(float zoom) {
    if (zoom >= 1) return std::to_string(int64_t(zoom)) + "x";
    return std::to_string(int64_t(std::nearbyint(double(zoom) * 100))) + "%";
}

int32_t TViewGeometry::AreaWidth() const {
    return std::max(0, boxWidth - (verticalBar ? kScrollBarSize : 0));
}

int32_t TViewGeometry::AreaHeight() const {
    return std::max(0, boxHeight - (horizontalBar ? kScrollBarSize : 0));
}

void TViewGeometry::Layout(std::optional<TPoint> centre, bool keepCentre) {
    ratioX = std::clamp(ratioX, 1, 5);
    ratioY = std::clamp(ratioY, 1, 5);
    if (!(zoom > 0)) zoom = 1;
    frameWidth = std::max(1, frameWidth);
    frameHeight = std::max(1, frameHeight);
    const int32_t oldVisibleWidth = visibleWidth, oldVisibleHeight = visibleHeight;
    const double sx = ScaleX(), sy = ScaleY();

    // Each bar takes room from the other direction, so one bar can call for the other. Bars are only
    // ever added here, so this settles within three rounds.
    horizontalBar = verticalBar = false;
    for (int round = 0; round < 3; ++round) {
        const bool needH = FramePixelsIn(AreaWidth(), sx) < frameWidth;
        const bool needV = FramePixelsIn(AreaHeight(), sy) < frameHeight;
        if (needH == horizontalBar && needV == verticalBar) break;
        horizontalBar = horizontalBar || needH;
        verticalBar = verticalBar || needV;
    }
    const int32_t areaWidth = AreaWidth(), areaHeight = AreaHeight();
    visibleWidth = std::min(FramePixelsIn(areaWidth, sx), frameWidth);
    visibleHeight = std::min(FramePixelsIn(areaHeight, sy), frameHeight);
    imageWidth = TruncTo32(visibleWidth * sx);
    imageHeight = TruncTo32(visibleHeight * sy);

    if (centre) {
        scrollX = centre->x - visibleWidth / 2;
        scrollY = centre->y - visibleHeight / 2;
    } else if (keepCentre) {
        scrollX = (oldVisibleWidth / 2 + scrollX) - visibleWidth / 2;
        scrollY = (oldVisibleHeight / 2 + scrollY) - visibleHeight / 2;
    }
    scrollX = std::max(0, std::min(scrollX, frameWidth - visibleWidth));
    scrollY = std::max(0, std::min(scrollY, frameHeight - visibleHeight));

    // A one-pixel margin is kept for the frame line only where the image leaves room for it; an image
    // that fills the area starts at 0 so that its last column is not cut off.
    imageLeft = (areaWidth - imageWidth) / 2;
    if (imageLeft < 1 && imageWidth < areaWidth) imageLeft = 1;
    imageTop = (areaHeight - imageHeight) / 2;
    if (imageTop < 1 && imageHeight < areaHeight) imageTop = 1;
}

void TViewGeometry::SetZoomPosition(int position, std::optional<TPoint> centre) {
    zoomPosition = std::clamp(position, allowBelowOne ? 0 : kZoomSliderMiddle, kZoomSliderMax);
    zoom = ZoomFromPosition(zoomPosition, allowBelowOne);
    Layout(centre, !centre);
}

void TViewGeometry::SetZoom(double factor, std::optional<TPoint> centre) {
    SetZoomPosition(PositionFromZoom(factor, allowBelowOne), centre);
}

void TViewGeometry::ZoomToRect(const TRectangle& rect) {
    TRectangle area = Intersect(rect, MakeRect(0, 0, frameWidth, frameHeight));
    if (!HasArea(area)) area = MakeRect(0, 0, frameWidth, frameHeight);
    const double factor = std::min(double(boxWidth) / area.width, double(boxHeight) / area.height);
    SetZoom(factor, TPoint{area.left + area.width / 2, area.top + area.height / 2});
}

void TViewGeometry::FitCanvas(int32_t clientWidth, int32_t clientHeight) {
    // The pixel ratio widens the frame on screen, so it counts in the fit.
    const double needW = double(frameWidth) * ratioX, needH = double(frameHeight) * ratioY;
    const double roomW = clientWidth - kScrollBarSize, roomH = clientHeight - kScrollBarSize;
    if (roomW >= needW && roomH >= needH)
        SetZoom(1, std::nullopt);
    else
        SetZoom(std::min(roomW / needW, roomH / needH), std::nullopt);
}

bool TViewGeometry::ScrollTo(int32_t x, int32_t y) {
    x = std::max(0, std::min(x, frameWidth - visibleWidth));
    y = std::max(0, std::min(y, frameHeight - visibleHeight));
    if (x == scrollX && y == scrollY) return false;
    scrollX = x;
    scrollY = y;
    return true;
}

TPoint TViewGeometry::Centre() const {
    return {scrollX + visibleWidth / 2, scrollY + visibleHeight / 2};
}

TPoint TViewGeometry::ScreenToImage(double x, double y) const {
    return {TruncTo32((x - imageLeft) / zoom / ratioX + scrollX),
            TruncTo32((y - imageTop) / zoom / ratioY + scrollY)};
}

TPoint TViewGeometry::ImageToScreenCentre(int32_t x, int32_t y) const {
    const double sx = ScaleX(), sy = ScaleY();
    return {TruncTo32((double(x) - scrollX) * sx + sx / 2) + imageLeft,
            TruncTo32((double(y) - scrollY) * sy + sy / 2) + imageTop};
}

TRectangle TViewGeometry::FrameToScreen(const TRectangle& area) const {
    const double sx = ScaleX(), sy = ScaleY();
    return MakeRect(RoundTo32((double(area.left) - scrollX) * sx) + imageLeft,
                    RoundTo32((double(area.top) - scrollY) * sy) + imageTop, RoundTo32(area.width * sx),
                    RoundTo32(area.height * sy));
}

TPoint TViewGeometry::NeededContentSize(int32_t bottomPanelHeight) const {
    return {RoundTo32(frameWidth * ScaleX()) + kScrollBarSize,
            RoundTo32(frameHeight * ScaleY()) + bottomPanelHeight + kScrollBarSize};
}

std::optional<TPoint> TViewGeometry::AutoScrollTarget(int32_t pointerX, int32_t pointerY) const {
    TPoint target{scrollX, scrollY};
    if (pointerX >= scrollX + visibleWidth)
        target.x = std::min(pointerX - visibleWidth, frameWidth - visibleWidth);
    else if (pointerX < scrollX)
        target.x = std::max(pointerX, 0);
    if (pointerY >= scrollY + visibleHeight)
        target.y = std::min(pointerY - visibleHeight, frameHeight - visibleHeight);
    else if (pointerY < scrollY)
        target.y = std::max(pointerY, 0);
    target.x = std::max(0, target.x);
    target.y = std::max(0, target.y);
    if (target == TPoint{scrollX, scrollY}) return std::nullopt;
    return target;
}

bool ToolStateAutoScrolls(int toolState) {
    if (toolState <= 2 || toolState == 7 || toolState == 18 || toolState == 34 || toolState >= 37)
        return false;
    return !(toolState >= 23 && toolState <= 32);
}

} // namespace quillet
