/*
 * Snaps positions to the lock grid's cross points when its Dot Lines are active, and records each
 * placed position in a hash set so Take reports repeats.
 */
#include "drawing/dot_recorder.h"

#include "drawing/lockgrid.h"

namespace quillet {

TDotRecorder::TDotRecorder(const TLockGrid* grid, const TRectangle* within)
    : grid_(grid && grid->DotLinesActive() ? grid : nullptr), hasWithin_(within != nullptr),
      within_(within ? *within : TRectangle{}) {}

TPoint TDotRecorder::Place(TPoint p) const {
    return grid_ ? grid_->NearestCrossPoint(p, hasWithin_ ? &within_ : nullptr) : p;
}

bool TDotRecorder::Take(TPoint p, TPoint& placed) {
    placed = Place(p);
    return keys_.insert(Key(placed)).second;
}

} // namespace quillet
