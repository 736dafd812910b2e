// The positions already stamped while one outline is drawn, so that no position gets two stamps.
#pragma once

#include "model/rectangle.h"

#include <cstdint>
#include <unordered_set>

namespace quillet {

struct TLockGrid;

class TDotRecorder {
public:
    // With a grid whose Dot Lines are active, positions are first moved to the nearest cross point
    // (only cross points inside `within`, when given).
    explicit TDotRecorder(const TLockGrid* grid = nullptr, const TRectangle* within = nullptr);

    // The position to stamp for p (snapped when a grid is set).
    TPoint Place(TPoint p) const;
    // Places p and records it; false when that position was recorded before (do not stamp).
    bool Take(TPoint p, TPoint& placed);
    bool Contains(TPoint p) const { return keys_.count(Key(p)) != 0; }
    void Clear() { keys_.clear(); }
    size_t Count() const { return keys_.size(); }

private:
    // x shl 16 + y, widened so that negative and large coordinates stay distinct.
    static int64_t Key(TPoint p) { return (int64_t(p.x) << 32) + int64_t(uint32_t(p.y)); }
    const TLockGrid* grid_;
    bool hasWithin_;
    TRectangle within_;
    std::unordered_set<int64_t> keys_;
};

} // namespace quillet
