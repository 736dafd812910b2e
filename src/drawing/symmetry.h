// Symmetry: every stamp is repeated at points rotated (cyclic) or mirrored and rotated about a centre.
#pragma once

#include "model/rectangle.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TSymmetry {
public:
    enum Kind : int { kOff = 0, kMirror = 1, kCyclic = 2 };
    static constexpr int kMaxDots = 40;
    static constexpr int32_t kMinCentre = -8192;
    static constexpr int32_t kMaxCentre = 16384;

    int32_t CentreX() const { return centreX_; }
    int32_t CentreY() const { return centreY_; }
    int Dots() const { return dots_; }
    int GetKind() const { return kind_; }

    // Cut into -8192..16384.
    void SetCentre(int32_t x, int32_t y);
    // Cut into 1..40 (values below 1 become 1).
    void SetDots(int64_t n);
    // Unknown kinds count as off.
    void SetKind(int kind);

    // Fills the point list for pointer p: p alone when off, Dots() points when cyclic, 2 x Dots() when
    // mirrored (at most 80). Point 0 is p itself.
    const std::vector<TPoint>& Compute(TPoint p);
    const std::vector<TPoint>& Points() const { return points_; }

private:
    int32_t centreX_ = 160;
    int32_t centreY_ = 100;
    int dots_ = 6;
    int kind_ = kOff;
    std::vector<TPoint> points_;
};

struct TLockGrid;

// The "Lockgrid / Symmetry Settings" rules that keep the grid and symmetry apart: choosing a
// symmetry switches the grid off, enabling the grid switches symmetry off.
void ChooseSymmetryKind(TSymmetry& symmetry, TLockGrid& grid, int kind);
void EnableLockGrid(TLockGrid& grid, TSymmetry& symmetry, bool on);
// "Place": the next click sets the centre; with symmetry off, Mirror is chosen first.
void PrepareSymmetryPlace(TSymmetry& symmetry, TLockGrid& grid);

// Allocation helper for the project's attached slot.
TSymmetry* NewSymmetry();

} // namespace quillet
