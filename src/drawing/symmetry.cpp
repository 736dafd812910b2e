#include "drawing/symmetry.h"

#include "base/numeric.h"
#include "drawing/lockgrid.h"

#include <cmath>
#include <numbers>

namespace quillet {

void TSymmetry::SetCentre(int32_t x, int32_t y) {
    centreX_ = Clamp(x, kMinCentre, kMaxCentre);
    centreY_ = Clamp(y, kMinCentre, kMaxCentre);
}

void TSymmetry::SetDots(int64_t n) {
    dots_ = int(Clamp<int64_t>(n, 1, kMaxDots));
}

void TSymmetry::SetKind(int kind) {
    kind_ = (kind == kMirror || kind == kCyclic) ? kind : kOff;
}

const std::vector<TPoint>& TSymmetry::Compute(TPoint p) {
    points_.clear();
    points_.push_back(p);
    if (kind_ == kOff) return points_;

    const double dx = double(p.x) - centreX_;
    const double dy = double(p.y) - centreY_;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // Angle of p seen from the centre, counter-clockwise on screen (y grows downwards).
    double theta = dx == 0 ? 90.0 : std::atan(std::fabs(dy) / std::fabs(dx)) * 180.0 / std::numbers::pi;
    if (p.x < centreX_) theta = 180.0 - theta;
    if (p.y > centreY_) theta = 360.0 - theta;
    const double step = 360.0 / dots_;

    auto at = [&](double degrees) {
        const double phi = degrees * std::numbers::pi / 180.0;
        const int64_t x = Round(centreX_ + distance * std::cos(phi));
        const int64_t y = Round(centreY_ - distance * std::sin(phi));
        return TPoint{int32_t(x), int32_t(y)};
    };
    // Point 0 is p itself rather than its round trip through the angle, which could be a pixel off.
    for (int k = 1; k < dots_; ++k)
        points_.push_back(at(theta + k * step));
    if (kind_ == kMirror)
        for (int k = 0; k < dots_; ++k)
            points_.push_back(at(180.0 - theta + k * step));
    return points_;
}

void ChooseSymmetryKind(TSymmetry& symmetry, TLockGrid& grid, int kind) {
    symmetry.SetKind(kind);
    grid.symmetryOn = symmetry.GetKind() != TSymmetry::kOff;
    // Snapped stamps and their symmetric copies would disagree, so the two are never on together.
    if (grid.symmetryOn) grid.enabled = false;
}

void EnableLockGrid(TLockGrid& grid, TSymmetry& symmetry, bool on) {
    grid.enabled = on;
    if (on) {
        symmetry.SetKind(TSymmetry::kOff);
        grid.symmetryOn = false;
    }
}

void PrepareSymmetryPlace(TSymmetry& symmetry, TLockGrid& grid) {
    if (symmetry.GetKind() == TSymmetry::kOff) ChooseSymmetryKind(symmetry, grid, TSymmetry::kMirror);
}

TSymmetry* NewSymmetry() {
    return new TSymmetry();
}

} // namespace quillet
