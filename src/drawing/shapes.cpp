/*
 * Turns shape geometry into pixel positions for an IShapePainter: lines, curves, boxes and plain
 * or rotated ellipses become outline points, and boxes and ellipses become horizontal spans for
 * filling. Outlines go through the private Outliner, which applies the line type (continuous,
 * every Nth, N in total) and colour cycling, and skips repeated positions or snaps to Dot Lines.
 * It also stops at a cancel. Fills go through FillSpans, which plain-fills, wraps or tiles the
 * brush per span. Every Draw and Fill function ends with the painter's EndShape, also after a
 * cancel.
 */
#include "drawing/shapes.h"

#include "base/numeric.h"
#include "base/services.h"
#include "base/texts.h"
#include "drawing/dot_recorder.h"
#include "drawing/lockgrid.h"
#include "model/ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unordered_set>

namespace quillet {

// True when the painter's status left Done or the shared progress reports a cancel; outline and
// fill loops poll this after each stamp or span.
bool IShapePainter::Cancelled() {
    return Status() != TDrawStatus::Done || services().progress->Cancelled();
}

std::vector<std::string> LineTypeNames() {
    return {Text("STRING_CONST.shapes.lineType.continuous"), Text("STRING_CONST.shapes.lineType.everyNth"),
            Text("STRING_CONST.shapes.lineType.totalN")};
}

std::vector<std::string> ShapeFillStyleNames() {
    return {Text("STRING_CONST.shapes.shapeFill.singleColor"),
            Text("STRING_CONST.shapes.shapeFill.brushPattern"),
            Text("STRING_CONST.shapes.shapeFill.brushWrap")};
}

// An out-of-range type falls back to continuous; spacing 1 becomes 2 and 5000 becomes 1024.
void TLineSettings::Clamp() {
    if (type < kLineContinuous || type > kLineTotalN) type = kLineContinuous;
    spacing = quillet::Clamp(spacing, 2, 1024);
}

namespace {

// Upper bound on the segments of one curve, whatever its length or N-total count.
constexpr int kMaxCurveSegments = 500;

int LineType(const TLineSettings* type) {
    return type ? type->type : kLineContinuous;
}
// Null settings give spacing 8; stored spacing is clamped again here, so settings that skipped
// Clamp still give 2..1024, which LineStampPoints needs to divide by n - 1.
int Spacing(const TLineSettings* type) {
    return type ? std::clamp(type->spacing, 2, 1024) : 8;
}

// Saturates instead of wrapping, so 64-bit coordinates outside the int32 range pin to its ends.
int32_t Narrow(int64_t v) {
    return int32_t(Clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Colour k of `count` evenly along start..end (count 1 gives start).
int CycleColour(const TOutlineOptions& o, int64_t k, int64_t count) {
    // Linear from cycleStart at k = 0 to cycleEnd at k = count - 1, truncated; start 10, end 20,
    // count 6 and k 3 give 10 + 3 * 10 / 5 = 16.
    if (count <= 1) return o.cycleStart;
    return int(Trunc(double(k) * double(o.cycleEnd - o.cycleStart) / double(count - 1) + o.cycleStart));
}

// Stamps outline positions: each placed position once per shape, colour cycling, cancel.
class Outliner {
public:
    // Snapping is decided once per shape from the grid's Dot Lines state; the recorder gets the
    // grid and the optional `within` box.
    Outliner(IShapePainter& painter, const TOutlineOptions& options, const TRectangle* within = nullptr)
        : painter_(painter), options_(options), recorder_(options.grid, within),
          snapping_(options.grid && options.grid->DotLinesActive()) {}

    bool Stopped() const { return stopped_; }
    void Colour(int colour) {
        // Without colour cycling the painter keeps its colour, so fixed colours are ignored as
        // well.
        if (options_.colourCycle) painter_.SetPaintColour(colour);
    }
    // Next gradient colour for each stamped dot, wrapping (every-Nth lines).
    void NextCycleColour() {
        if (!options_.colourCycle) return;
        // Start 5 and end 7 give length 3 and the sequence 5, 6, 7, 5, 6, ...; start 7 and end 5
        // step down 7, 6, 5, 7, ...
        const int length = std::abs(options_.cycleEnd - options_.cycleStart) + 1;
        const int step = options_.cycleEnd < options_.cycleStart ? -1 : 1;
        painter_.SetPaintColour(options_.cycleStart + step * (cycle_ % length));
        ++cycle_;
    }
    // Stamps p unless that would repeat the position just stamped (curve joints, box corners); on
    // Dot Lines no cross point is stamped twice in the whole shape.
    // repeat: stamp even where the last stamp was (an N-total line stamps exactly N times).
    void Put(TPoint p, bool repeat = false) {
        if (stopped_) return;
        TPoint placed = p;
        if (snapping_) {
            // The recorder gives the placed cross point or refuses one already used; while
            // snapping, the last-position check is not used at all.
            if (!recorder_.Take(p, placed)) return;
        } else if (hasLast_ && placed == last_ && !repeat) {
            return;
        }
        hasLast_ = true;
        last_ = placed;
        painter_.Stamp(placed.x, placed.y);
        painter_.AfterStamp();
        // Stopped stays set, so every later Put and every loop that checks Stopped does nothing
        // more.
        if (painter_.Cancelled()) stopped_ = true;
    }
    // A line of the options' type; with a fixed colour when `colour` >= 0, else cycling along it.
    void Line(TPoint a, TPoint b, const TLineSettings* type, int colour) {
        const int kind = LineType(type);
        const std::vector<TPoint> points = LineStampPoints(a.x, a.y, b.x, b.y, type);
        // Continuous lines cycle over major + 1 colours, the number of points LinePoints returns,
        // so the last point gets cycleEnd.
        const int64_t major = std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
        for (size_t k = 0; k < points.size() && !stopped_; ++k) {
            // A fixed colour wins; every-Nth lines keep one running cycle across the whole shape;
            // N-total lines spread the gradient over their N stamps.
            if (colour >= 0)
                Colour(colour);
            else if (kind == kLineEveryNth)
                NextCycleColour();
            else if (kind == kLineTotalN)
                Colour(CycleColour(options_, int64_t(k), int64_t(points.size())));
            else
                Colour(CycleColour(options_, int64_t(k), major + 1));
            // Only the first point may meet the previous line's end (a box corner).
            Put(points[k], kind == kLineTotalN && k > 0);
        }
    }

private:
    IShapePainter& painter_;
    const TOutlineOptions& options_;
    TDotRecorder recorder_;
    bool snapping_;
    bool hasLast_ = false;
    TPoint last_;
    int cycle_ = 0;
    bool stopped_ = false;
};

// Appends the points of the line a..b to `chain`, leaving out a (already there).
void AppendLink(std::vector<TPoint>& chain, TPoint a, TPoint b) {
    // Equal ends add nothing; otherwise the chain must already end at a, because the link's first
    // point is dropped.
    if (a == b) return;
    std::vector<TPoint> link = LinePoints(a.x, a.y, b.x, b.y);
    chain.insert(chain.end(), link.begin() + 1, link.end());
}

void OrderedBox(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Lines and curves

double AngleDegrees(TPoint from, TPoint to) {
    // Screen y grows downward, so it is negated: (0,0) to (10,-10) gives 45 degrees, counted
    // counter-clockwise from the positive x axis, in 0..360.
    double angle = std::atan2(double(from.y) - to.y, double(to.x) - from.x) * 180.0 / std::numbers::pi;
    if (angle < 0) angle += 360.0;
    return angle;
}

std::vector<TPoint> LinePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // One point per step along the longer axis with both ends included, so a single point when the
    // ends coincide.
    const int64_t major = std::max(adx, ady);
    std::vector<TPoint> points;
    points.reserve(size_t(major) + 1);
    for (int64_t k = 0; k <= major; ++k) {
        int64_t x, y;
        if (adx > ady) {
            x = x1 + k * sx;
            // The minor coordinate is rounded from the exact slope; (0,0) to (3,1) gives (0,0),
            // (1,0), (2,1), (3,1).
            y = Round(double(y1) + double(k * dy) / double(adx));
        } else if (ady > adx) {
            y = y1 + k * sy;
            x = Round(double(x1) + double(k * dx) / double(ady));
        } else {
            // Exact diagonals step both axes by one.
            x = x1 + k * sx;
            y = y1 + k * sy;
        }
        points.push_back({Narrow(x), Narrow(y)});
    }
    return points;
}

std::vector<TPoint> LineStampPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const TLineSettings* type) {
    const int kind = LineType(type);
    const int n = Spacing(type);
    // Exactly n points from start to end inclusive, at k / (n - 1) of the way; (0,0) to (10,0)
    // with n 3 gives x 0, 5, 10. Short lines repeat positions, and the Outliner's repeat flag
    // keeps them as separate stamps.
    if (kind == kLineTotalN) {
        const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
        std::vector<TPoint> points;
        points.reserve(size_t(n));
        for (int k = 0; k < n; ++k) {
            // The start joins the sum before rounding: rounding the offset alone would round half
            // steps the same way from every start, not to the nearest even position.
            auto along = [&](int32_t start, int64_t d) {
                return Round(double(start) + double(k) * double(std::llabs(d)) / double(n - 1) * (d < 0 ? -1.0 : 1.0));
            };
            const int64_t x = along(x1, dx);
            const int64_t y = along(y1, dy);
            points.push_back({Narrow(x), Narrow(y)});
        }
        return points;
    }
    std::vector<TPoint> points = LinePoints(x1, y1, x2, y2);
    if (kind == kLineEveryNth) {
        size_t kept = 0;
        // Keeps indices 0, n, 2n, ...; 11 points with n 4 keep 0, 4 and 8, so the end is stamped
        // only when the length is a multiple of n.
        for (size_t k = 0; k < points.size(); k += size_t(n))
            points[kept++] = points[k];
        points.resize(kept);
    }
    return points;
}

bool CurveIsStraight(TPoint start, TPoint control, TPoint end) {
    const int64_t ax = int64_t(end.x) - start.x, ay = int64_t(end.y) - start.y;
    const int64_t bx = int64_t(control.x) - start.x, by = int64_t(control.y) - start.y;
    // A nonzero cross product puts the control off the chord's line.
    if (ax * by - ay * bx != 0) return false;
    // On the chord's line; it must also lie between the ends, or the curve overshoots and returns.
    const int64_t along = ax * bx + ay * by;
    // Projection of the control onto the chord, compared with the chord's squared length; from
    // (0,0) to (10,0), control (5,0) gives 50 <= 100 (straight) and control (15,0) gives 150 (not
    // straight).
    return along >= 0 && along <= ax * ax + ay * ay;
}

std::vector<TPoint> CurvePoints(TPoint start, TPoint control, TPoint end, const TLineSettings* type) {
    // The length estimate is the mean of the two control legs; (0,0), (30,40), (60,0) give legs of
    // 50 and 50, so 50.
    const double length = (std::hypot(double(start.x) - control.x, double(start.y) - control.y) +
                           std::hypot(double(end.x) - control.x, double(end.y) - control.y)) /
                          2.0;
    int64_t n;
    switch (LineType(type)) {
    case kLineEveryNth:
        // Every Nth divides the length by the spacing (50 / 8 = 6 segments), N total uses N
        // segments, and continuous uses one per pixel plus one (51).
        n = Trunc(length) / Spacing(type);
        break;
    case kLineTotalN:
        n = Spacing(type);
        break;
    default:
        n = Trunc(length) + 1;
        break;
    }
    // At least one segment so t never divides by zero, at most kMaxCurveSegments.
    n = std::clamp<int64_t>(n, 1, kMaxCurveSegments);
    std::vector<TPoint> points;
    points.reserve(size_t(n) + 1);
    for (int64_t i = 0; i <= n; ++i) {
        const double t = double(i) / double(n), u = 1.0 - t;
        // Cubic Bernstein weights with the end doubling as the second inner control point. They
        // sum to 1: t = 0 gives exactly start and t = 1 exactly end, so the samples always begin
        // and end on the given points.
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t + t * t * t;
        points.push_back({Narrow(Round(w0 * start.x + w1 * control.x + w2 * end.x)),
                          Narrow(Round(w0 * start.y + w1 * control.y + w2 * end.y))});
    }
    return points;
}

void DrawLine(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const TOutlineOptions& options) {
    Outliner outliner(painter, options);
    outliner.Line({x1, y1}, {x2, y2}, options.lineType, -1);
    painter.EndShape();
}

void DrawCurve(IShapePainter& painter, TPoint start, TPoint control, TPoint end,
               const TOutlineOptions& options) {
    // A straight curve is drawn as a line, so its stamps follow the line type's rules for lines.
    if (CurveIsStraight(start, control, end)) {
        DrawLine(painter, start.x, start.y, end.x, end.y, options);
        return;
    }
    Outliner outliner(painter, options);
    const std::vector<TPoint> points = CurvePoints(start, control, end, options.lineType);
    const int64_t segments = int64_t(points.size()) - 1;
    if (LineType(options.lineType) == kLineTotalN) {
        // N-total stamps the N samples after the start (the start itself is not stamped), which
        // gives N stamps, each with its own gradient step.
        for (int64_t i = 1; i <= segments && !outliner.Stopped(); ++i) {
            outliner.Colour(CycleColour(options, i - 1, segments));
            outliner.Put(points[size_t(i)]);
        }
    } else {
        // Other types join consecutive samples with lines of the same type. Each link gets one
        // colour from its index, and the Outliner's last-position check drops the joint the links
        // share.
        for (int64_t j = 0; j < segments && !outliner.Stopped(); ++j)
            outliner.Line(points[size_t(j)], points[size_t(j + 1)], options.lineType,
                          options.colourCycle ? CycleColour(options, j, segments) : 0);
    }
    painter.EndShape();
}

void DrawBox(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             const TOutlineOptions& options) {
    // Normalised so the edges run clockwise on screen from the top-left corner, whichever corners
    // were dragged.
    OrderedBox(x1, y1, x2, y2);
    Outliner outliner(painter, options);
    // Each edge starts on the previous edge's end, and that corner is stamped only once when it
    // repeats the last stamp.
    outliner.Line({x1, y1}, {x2, y1}, options.lineType, -1);
    if (!outliner.Stopped()) outliner.Line({x2, y1}, {x2, y2}, options.lineType, -1);
    if (!outliner.Stopped()) outliner.Line({x2, y2}, {x1, y2}, options.lineType, -1);
    if (!outliner.Stopped()) outliner.Line({x1, y2}, {x1, y1}, options.lineType, -1);
    painter.EndShape();
}

// ---------------------------------------------------------------------------------------------
// Ellipses

std::vector<TPoint> EllipseOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    OrderedBox(x1, y1, x2, y2);
    // a and b are half the box's pixel width and height, rounded down; a box 7 wide has a = 3, and
    // its centre is on the fourth column.
    const int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    const int64_t a = w / 2, b = h / 2;
    const int64_t cx = x1 + a, cy = y1 + b;
    std::vector<TPoint> points;
    // A width or height of one pixel (a or b zero) becomes the straight line through the centre.
    if (a == 0 || b == 0) {
        // A box one pixel thin: the ellipse is the straight line across it.
        return LinePoints(Narrow(cx - a), Narrow(cy - b), Narrow(cx + a), Narrow(cy + b));
    }
    // One quadrant from the top (0, b) to the side (a, 0), midpoint algorithm on values times 4.
    std::vector<TPoint> quadrant;
    const int64_t a2 = a * a, b2 = b * b;
    // Region one starts at the top and steps x each pixel while the slope stays below 1 (dx < dy);
    // d1 is the midpoint decision value scaled by 4 so the half-pixel terms stay integral.
    int64_t x = 0, y = b;
    int64_t dx = 2 * b2 * x, dy = 2 * a2 * y;
    int64_t d1 = 4 * b2 - 4 * a2 * b + a2;
    while (dx < dy) {
        quadrant.push_back({int32_t(x), int32_t(y)});
        ++x;
        dx += 2 * b2;
        if (d1 < 0) {
            d1 += 4 * (dx + b2);
        } else {
            --y;
            dy -= 2 * a2;
            d1 += 4 * (dx - dy + b2);
        }
    }
    // Region two steps y down to the horizontal axis and chooses x from the next midpoint, at the
    // same scale of 4.
    int64_t d2 = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
    while (y >= 0) {
        quadrant.push_back({int32_t(x), int32_t(y)});
        --y;
        dy -= 2 * a2;
        if (d2 > 0) {
            d2 += 4 * (a2 - dy);
        } else {
            ++x;
            dx += 2 * b2;
            d2 += 4 * (dx - dy + a2);
        }
    }
    // Clockwise on screen from the top: upper right, lower right, lower left, upper left.
    std::unordered_set<int64_t> seen;
    points.reserve(quadrant.size() * 4);
    auto add = [&](int64_t px, int64_t py) {
        // The key holds x in the high half and y's 32 bits in the low half; axis points shared by
        // mirrored quadrants are added only at their first visit, so each pixel appears once, in
        // drawing order.
        if (seen.insert((px << 32) + int64_t(uint32_t(py))).second)
            points.push_back({Narrow(px), Narrow(py)});
    };
    const size_t q = quadrant.size();
    for (size_t i = 0; i < q; ++i)
        add(cx + quadrant[i].x, cy - quadrant[i].y);
    for (size_t i = q; i-- > 0;)
        add(cx + quadrant[i].x, cy + quadrant[i].y);
    for (size_t i = 0; i < q; ++i)
        add(cx - quadrant[i].x, cy + quadrant[i].y);
    for (size_t i = q; i-- > 0;)
        add(cx - quadrant[i].x, cy - quadrant[i].y);
    return points;
}

void RotatedEllipseExtent(int32_t a, int32_t b, double degrees, double& halfWidth, double& halfHeight) {
    // Half extents of an a by b ellipse turned by `degrees`: sqrt(a² cos² + b² sin²) written with
    // the double angle, so 90 degrees swaps them to b and a. max(0, ...) keeps rounding from
    // taking the root of a tiny negative.
    const double a2 = double(a) * a, b2 = double(b) * b;
    const double c2 = std::cos(2 * degrees * std::numbers::pi / 180.0);
    halfWidth = std::sqrt(std::max(0.0, (a2 + b2) / 2 + (a2 - b2) / 2 * c2));
    halfHeight = std::sqrt(std::max(0.0, (a2 + b2) / 2 - (a2 - b2) / 2 * c2));
}

std::vector<TPoint> RotatedEllipseOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double degrees) {
    OrderedBox(x1, y1, x2, y2);
    // Same centre and semi axes as EllipseOutline computes for the unturned box.
    const int64_t a = (int64_t(x2) - x1 + 1) / 2, b = (int64_t(y2) - y1 + 1) / 2;
    const double cx = double(x1 + a), cy = double(y1 + b);
    const double phi = degrees * std::numbers::pi / 180.0;
    const double cp = std::cos(phi), sp = std::sin(phi);
    // Enough samples that neighbours are at most about a pixel apart; the links fill any gap.
    const int64_t samples =
        std::max<int64_t>(8, int64_t(std::ceil(2 * std::numbers::pi * double(std::max(a, b)))));
    auto at = [&](int64_t i) {
        const double t = 2 * std::numbers::pi * double(i) / double(samples);
        const double u = double(a) * std::cos(t), v = double(b) * std::sin(t);
        // y is subtracted, so positive angles and growing t turn counter-clockwise on screen.
        return TPoint{Narrow(Round(cx + u * cp - v * sp)), Narrow(Round(cy - (u * sp + v * cp)))};
    };
    std::vector<TPoint> chain{at(0)};
    // The last link returns to at(0) and closes the loop; each link adds the pixels between
    // samples, so neighbours in the chain always touch.
    for (int64_t i = 1; i <= samples; ++i)
        AppendLink(chain, chain.back(), at(i % samples));
    std::vector<TPoint> points;
    points.reserve(chain.size());
    std::unordered_set<int64_t> seen;
    for (const TPoint& p : chain)
        if (seen.insert((int64_t(p.x) << 32) + int64_t(uint32_t(p.y))).second) points.push_back(p);
    return points;
}

void DrawEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 const TOutlineOptions& options) {
    const std::vector<TPoint> points = EllipseOutline(x1, y1, x2, y2);
    Outliner outliner(painter, options);
    for (size_t k = 0; k < points.size() && !outliner.Stopped(); ++k) {
        // The gradient runs once along the outline in its point order.
        outliner.Colour(CycleColour(options, int64_t(k), int64_t(points.size())));
        outliner.Put(points[k]);
    }
    painter.EndShape();
}

void DrawRotatedEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        double degrees, const TOutlineOptions& options) {
    const std::vector<TPoint> points = RotatedEllipseOutline(x1, y1, x2, y2, degrees);
    OrderedBox(x1, y1, x2, y2);
    double hw, hh;
    const int32_t a = int32_t((int64_t(x2) - x1 + 1) / 2), b = int32_t((int64_t(y2) - y1 + 1) / 2);
    RotatedEllipseExtent(a, b, degrees, hw, hh);
    const int64_t cx = x1 + int64_t(a), cy = y1 + int64_t(b);
    // Bounding box of the turned ellipse, given to the Outliner for its dot recorder; hw 3.2 gives
    // a width of 2 * 4 + 1 = 9.
    const int64_t left = cx - int64_t(std::ceil(hw)), top = cy - int64_t(std::ceil(hh));
    const TRectangle box = MakeRect(Narrow(left), Narrow(top), Narrow(2 * int64_t(std::ceil(hw)) + 1),
                                    Narrow(2 * int64_t(std::ceil(hh)) + 1));
    Outliner outliner(painter, options, &box);
    size_t every = 1;
    const int kind = LineType(options.lineType);
    const size_t n = size_t(Spacing(options.lineType));
    if (kind == kLineEveryNth) every = n;
    // N-total stamps every ceil(size / N)-th point, which gives at most N stamps; 100 points with
    // N 8 give every 13 and 8 stamps.
    if (kind == kLineTotalN) every = std::max<size_t>(1, (points.size() + n - 1) / n);
    // The number of points the loop visits, so the gradient ends on the last stamp.
    const int64_t stamped = int64_t((points.size() + every - 1) / every);
    for (size_t k = 0, i = 0; k < points.size() && !outliner.Stopped(); k += every, ++i) {
        outliner.Colour(CycleColour(options, int64_t(i), stamped));
        outliner.Put(points[k]);
    }
    painter.EndShape();
}

// ---------------------------------------------------------------------------------------------
// Filled shapes

std::vector<TSpan> BoxSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    OrderedBox(x1, y1, x2, y2);
    std::vector<TSpan> spans;
    spans.reserve(size_t(int64_t(y2) - y1 + 1));
    // One full-width span per row, top to bottom.
    for (int64_t y = y1; y <= y2; ++y)
        spans.push_back({int32_t(y), x1, x2});
    return spans;
}

std::vector<TSpan> EllipseSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const TEllipseExtents e = EllipseExtents(x1, y1, x2, y2);
    // Half-width of row b + j: the row rule's value, widened where a column's rounded height ends on it.
    std::vector<int32_t> half(e.rowHalfWidths.begin(), e.rowHalfWidths.end());
    // If column 5's rounded height ends on row 2 but row 2's rule gives 4, row 2 widens to 5, so
    // no column's end falls outside the fill.
    for (int32_t i = 0; i <= e.a; ++i) {
        const int32_t j = e.columnHalfHeights[size_t(i)];
        if (j >= 0 && j <= e.b) half[size_t(j)] = std::max(half[size_t(j)], i);
    }
    std::vector<TSpan> spans;
    spans.reserve(size_t(2 * int64_t(e.b) + 1));
    // Rows above and below the centre mirror each other: 2b + 1 spans, each centred on centreX.
    for (int64_t dy = -int64_t(e.b); dy <= e.b; ++dy) {
        const int32_t w = half[size_t(std::llabs(dy))];
        spans.push_back(
            {Narrow(e.centreY + dy), Narrow(int64_t(e.centreX) - w), Narrow(int64_t(e.centreX) + w)});
    }
    return spans;
}

std::vector<TSpan> RotatedEllipseSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double degrees) {
    OrderedBox(x1, y1, x2, y2);
    const int64_t ia = (int64_t(x2) - x1 + 1) / 2, ib = (int64_t(y2) - y1 + 1) / 2;
    const int64_t cx = x1 + ia, cy = y1 + ib;
    // Half a pixel more on each axis so that the centre row and column always belong to the shape and
    // a one-pixel-thin box still fills (no zero axis to divide by).
    const double a = double(ia) + 0.5, b = double(ib) + 0.5;
    const double phi = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(phi), s = std::sin(phi);
    // Points (dx, up) with (u/a)^2 + (v/b)^2 <= 1, u = dx c + up s, v = -dx s + up c.
    const double qa = c * c / (a * a) + s * s / (b * b);
    const double qb = 2 * s * c * (1 / (a * a) - 1 / (b * b));
    const double qc = s * s / (a * a) + c * c / (b * b);
    double hw, hh;
    RotatedEllipseExtent(int32_t(ia), int32_t(ib), degrees, hw, hh);
    // Rows reach the turned extent plus one, which also covers the half pixel added to each axis.
    const int64_t reach = int64_t(std::ceil(hh)) + 1;
    std::vector<TSpan> spans;
    for (int64_t dy = -reach; dy <= reach; ++dy) {
        const double up = -double(dy);
        const double B = qb * up, C = qc * up * up - 1;
        const double disc = B * B - 4 * qa * C;
        // No real root: the row misses the ellipse.
        if (disc < 0) continue;
        const double root = std::sqrt(disc);
        // The inclusive column range inside the ellipse; the 1e-9 keeps positions that lie exactly
        // on the edge despite floating error.
        const int64_t from = int64_t(std::ceil((-B - root) / (2 * qa) - 1e-9));
        const int64_t to = int64_t(std::floor((-B + root) / (2 * qa) + 1e-9));
        if (from > to) continue;
        spans.push_back({Narrow(cy + dy), Narrow(cx + from), Narrow(cx + to)});
    }
    return spans;
}

void FillSpans(IShapePainter& painter, const std::vector<TSpan>& spans, const TRectangle& shape, int style) {
    if (style == kShapeFillBrushPattern) {
        // Brushes tile the shape from its top-left corner; each row of the shape is cut out of the
        // brushes covering it, so the tiling keeps the shape's outline in every paint mode.
        const int64_t bw = std::max(1, painter.BrushWidth()), bh = std::max(1, painter.BrushHeight());
        for (const TSpan& span : spans) {
            painter.SetClip(MakeRect(span.x1, span.y, int32_t(int64_t(span.x2) - span.x1 + 1), 1));
            // The tile row at or above the span, aligned to shape.top by brush height. The first
            // tile column is found the same way: left 10, width 4 and x1 17 give FloorDiv(7, 4) =
            // 1, so stamps start at 14 and step 18, 22, ... while x <= x2.
            const int64_t top = shape.top + FloorDiv(int64_t(span.y) - shape.top, bh) * bh;
            const int64_t first = shape.left + FloorDiv(int64_t(span.x1) - shape.left, bw) * bw;
            for (int64_t x = first; x <= span.x2; x += bw)
                painter.Stamp(Narrow(x), Narrow(top));
            // Cancel is checked once per row, not once per stamp.
            if (painter.Cancelled()) break;
        }
        // Also reached after a cancel, so the clip never stays set to a single row.
        painter.ResetClip();
    } else {
        for (const TSpan& span : spans) {
            if (style == kShapeFillBrushWrap)
                painter.WrapSpan(span.y, span.x1, span.x2, shape);
            else
                painter.FillSpan(span.y, span.x1, span.x2);
            if (painter.Cancelled()) break;
        }
    }
    // EndShape runs whether the fill finished or was cancelled.
    painter.EndShape();
}

namespace {
TRectangle SpanBounds(const std::vector<TSpan>& spans) {
    // The union of all rows: the shape rectangle that brush tiling and wrapping are measured
    // against.
    TGreedyRectangle bounds;
    for (const TSpan& s : spans)
        bounds.Include(MakeRect(s.x1, s.y, int32_t(int64_t(s.x2) - s.x1 + 1), 1));
    return bounds.Rect();
}
} // namespace

void FillBox(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int style) {
    // The box's own corners give the shape rectangle, which its spans fill exactly.
    FillSpans(painter, BoxSpans(x1, y1, x2, y2), RectFromCorners(x1, y1, x2, y2), style);
}

void FillEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int style) {
    const std::vector<TSpan> spans = EllipseSpans(x1, y1, x2, y2);
    // The shape rectangle comes from the spans, not from the dragged corners.
    FillSpans(painter, spans, SpanBounds(spans), style);
}

void FillRotatedEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        double degrees, int style) {
    const std::vector<TSpan> spans = RotatedEllipseSpans(x1, y1, x2, y2, degrees);
    FillSpans(painter, spans, SpanBounds(spans), style);
}

} // namespace quillet
