/*
 * Implements the spray can's two styles. SprayBurst places scattered brush stamps through an
 * IShapePainter and stops once the painter reports cancellation. Airbrush blends target pixels
 * towards a colour directly, weighted by a TSprayTable. That table must already be built for the
 * radius in use, since Airbrush reads it by absolute offsets.
 */
#include "drawing/spray.h"

#include "base/numeric.h"
#include "base/services.h"
#include "drawing/brush.h"
#include "drawing/fill.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/gradient.h"
#include "model/palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

void TSpraySettings::Clamp() {
    radius = quillet::Clamp(radius, 0, 64);
    pressure = quillet::Clamp(pressure, 0, 100);
    step = quillet::Clamp(step, 1, 100);
}

// Only one quadrant is stored, radius x radius entries, and Airbrush mirrors it through absolute
// offsets. A radius of 0 or less gives an empty table. For radius 4, entry (i, j) = (2, 0) is
// Trunc(65535 x 0.001^(4/16)) = Trunc(65535 x 0.1778) = 11654.
void TSprayTable::Build(int radius) {
    radius_ = std::max(radius, 0);
    table_.assign(size_t(radius_) * size_t(radius_), 0);
    const double r2 = double(radius_) * radius_;
    for (int j = 0; j < radius_; ++j)
        for (int i = 0; i < radius_; ++i)
            table_[size_t(j) * size_t(radius_) + size_t(i)] =
                uint16_t(Trunc(65535.0 * std::pow(0.001, double(i * i + j * j) / r2)));
}

namespace {

// A random point at `distance` pixels in a uniformly chosen direction.
TPoint Scatter(int32_t x, int32_t y, int64_t distance) {
    // Each coordinate is rounded on its own, so a stamp can land up to about half a pixel off the
    // exact distance.
    const double angle = services().random->NextReal() * 2 * std::numbers::pi;
    return {int32_t(x + Round(double(distance) * std::cos(angle))),
            int32_t(y + Round(double(distance) * std::sin(angle)))};
}

} // namespace

void SprayBurst(IShapePainter& painter, int32_t x, int32_t y, const TSpraySettings& input,
                TSprayCycle* cycle) {
    TSpraySettings settings = input;
    settings.Clamp();
    const double p = settings.pressure / 100.0;
    // For pressure 60 and radius 16: 0.36 x 16 = 5.76, which gives 6 repetitions. Pressure 0 still
    // gives one.
    const int64_t repetitions = Trunc(p * p * settings.radius) + 1;
    // Stamp takes the top-left corner, so subtracting half the brush size centres each stamp on
    // its scattered point.
    const int32_t halfW = painter.BrushWidth() / 2, halfH = painter.BrushHeight() / 2;
    IRandom& random = *services().random;
    bool stopped = false;
    auto stampAt = [&](TPoint at) {
        painter.Stamp(at.x - halfW, at.y - halfH);
        painter.AfterStamp();
        // Polled after every stamp; a true result ends both loops before the next stamp.
        stopped = painter.Cancelled();
    };
    for (int64_t m = 0; m < repetitions && !stopped; ++m) {
        if (settings.flat) {
            // Next(0) would be 0 anyway; the radius-0 burst stamps at the point itself.
            stampAt(Scatter(x, y, settings.radius > 0 ? random.Next(settings.radius) : 0));
        } else {
            for (int64_t k = 0; k <= settings.radius && !stopped; ++k)
                stampAt(Scatter(x, y, k > 0 ? random.Next(k) : 0));
        }
        // Steps one colour along the gradient in its direction after each repetition, wrapping to
        // g.start past either end. With start 10 and end 12 ascending, colour 12 goes to 13, which
        // is out of range, so it becomes 10.
        if (cycle && cycle->gradient) {
            const TGradient& g = *cycle->gradient;
            const int lo = std::min(g.start, g.end), hi = std::max(g.start, g.end);
            int next = cycle->colour + (g.Descending() ? -1 : 1);
            if (next < lo || next > hi) next = g.start;
            cycle->colour = next;
            painter.SetPaintColour(next);
        }
    }
    // Runs even after a cancel, so what colour cycling changed is still restored.
    painter.EndShape();
}

TRectangle Airbrush(const TPaintTarget& target, const TSprayTable& table, int32_t x, int32_t y, int colour,
                    int pressure, bool record, int opacity) {
    TGreedyRectangle touched;
    // A missing frame or palette, an empty table or zero pressure leaves the image alone and
    // returns the empty rectangle.
    if (!target.frame || !target.palette || table.Radius() <= 0 || pressure <= 0) return touched.Rect();
    TFrame& frame = *target.frame;
    const int r = table.Radius();
    // Pressure above 100 is capped, and f = weight x pressure / 6553500. At the centre with
    // pressure 100 this gives 65535 x 100 / 6553500 = 1, the full colour.
    const double scale = double(std::min(pressure, 100)) / 65535.0 / 100.0;
    // Offsets run from -(r - 1) to r - 1, a square whose corners carry the smallest weights.
    for (int j = -r + 1; j < r; ++j) {
        const int64_t py = int64_t(y) + j;
        if (py < 0 || py >= frame.Height()) continue;
        uint8_t* row = frame.Row(int32_t(py));
        for (int i = -r + 1; i < r; ++i) {
            const int64_t px = int64_t(x) + i;
            if (px < 0 || px >= frame.Width()) continue;
            if (target.mask && !target.mask->GetBit(int32_t(px), int32_t(py))) continue;
            const double f = table.At(std::abs(j), std::abs(i)) * scale;
            if (f <= 0) continue;
            row[px] = uint8_t(target.palette->MixColors(row[px], colour, f));
            if (target.alpha && !target.alphaLayer && target.alphaLinked)
                UniteAlpha(*target.alpha, target.cleanAlpha, int32_t(px), int32_t(py), int(Round(f * 255)),
                           opacity);
            if (record && target.strokeMap) target.strokeMap->SetBit(int32_t(px), int32_t(py));
            // Only pixels that pass every check widen the returned rectangle.
            touched.Include(MakeRect(int32_t(px), int32_t(py), 1, 1));
        }
    }
    return touched.Rect();
}

} // namespace quillet
