// The spray can: bursts of brush stamps scattered around the pointer, or the airbrush, which moves
// the pixels around the pointer towards the spray colour with a weight that falls off from the centre.
#pragma once

#include "drawing/shapes.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TGradient;
struct TPaintTarget;

struct TSpraySettings {
    int radius = 16;       // 0..64
    int pressure = 60;     // percent, 0..100
    int step = 60;         // 1..100: a burst every step-th position along the pointer's path
    bool airbrush = false; // otherwise "Spray using Brush"
    bool flat = false;     // dots spread evenly instead of gathering near the centre
    void Clamp();
};

// Weights of the airbrush: entry [j][i] = Trunc(65535 x 0.001^((i^2 + j^2) / r^2)) for 0 <= i, j < r,
// so the weight falls from 65535 at the centre to about 65 at distance r.
class TSprayTable {
public:
    void Build(int radius);
    int Radius() const { return radius_; }
    uint16_t At(int j, int i) const { return table_[size_t(j) * size_t(radius_) + size_t(i)]; }

private:
    int radius_ = 0;
    std::vector<uint16_t> table_;
};

// Colour cycling of a burst: the paint colour advances after every repetition.
struct TSprayCycle {
    const TGradient* gradient = nullptr; // null: no cycling
    int colour = 0;                      // in: the current colour; out: the colour reached
};

// One burst with the brush around (x, y): m = Trunc((pressure / 100)^2 x radius) + 1 repetitions; with
// Flat Mode m stamps at a random angle and a random distance 0 .. radius - 1, otherwise radius + 1
// stamps per repetition where stamp k lies at a random distance 0 .. k - 1 (the first at the point).
// Each stamp is centred on its position.
void SprayBurst(IShapePainter& painter, int32_t x, int32_t y, const TSpraySettings& settings,
                TSprayCycle* cycle = nullptr);

// The airbrush around (x, y): pixels with -radius < i, j < radius inside the frame and the mask move
// towards `colour` by sprayTable[|j|][|i|] x pressure / 65535 / 100. With record the pixels changed
// enter the stroke map; with a linked alpha layer the alpha rises towards Round(f x 255) at `opacity`.
// Returns the rectangle touched (the empty marker when none).
TRectangle Airbrush(const TPaintTarget& target, const TSprayTable& table, int32_t x, int32_t y, int colour,
                    int pressure, bool record, int opacity = 255);

// Walks from (x1, y1) to (x2, y2) like a line and calls `burst` at the first position and then at
// every step-th one.
template <class Burst>
void SprayPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int step, Burst&& burst) {
    const std::vector<TPoint> path = LinePoints(x1, y1, x2, y2);
    const size_t every = size_t(step < 1 ? 1 : step);
    for (size_t k = 0; k < path.size(); k += every)
        burst(path[k]);
}

} // namespace quillet
