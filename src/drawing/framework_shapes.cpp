// The drawing framework's previews and shapes: brush stamps with their symmetry copies, rubber bands
// and outlines, boxes, ellipses, lines, curves and the polygon's copies, and Color Cycle's colours.
#include "drawing/framework.h"

#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/clean_copy.h"
#include "drawing/paint_mode.h"
#include "drawing/shapes.h"
#include "drawing/symmetry.h"
#include "model/frame.h"
#include "model/gradient.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillet {

namespace {

// The drag's end point, moved so that the drag spans a square when asked.
TPoint SquaredEnd(TPoint a, TPoint b, bool square) {
    if (!square) return b;
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    const int64_t m = std::max(std::llabs(dx), std::llabs(dy));
    dx = dx < 0 ? -m : m;
    dy = dy < 0 ? -m : m;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000 + 1, 1000000)); };
    return {clamp(a.x + dx), clamp(a.y + dy)};
}

} // namespace

void TDrawingFramework::StampWithSymmetry(IShapePainter& painter, TPoint stamp) {
    TSymmetry* symmetry = project_->lockGrid.symmetry.get();
    if (!symmetry || symmetry->GetKind() == TSymmetry::kOff) {
        painter.Stamp(stamp.x, stamp.y);
        return;
    }
    // Copies turn about the brush's centre, not its top-left corner.
    const int32_t hw = brush_.Width() / 2, hh = brush_.Height() / 2;
    const std::vector<TPoint> copies = symmetry->Compute({stamp.x + hw, stamp.y + hh});
    for (const TPoint& c : copies)
        painter.Stamp(c.x - hw, c.y - hh);
}

void TDrawingFramework::DrawPixelLine(TPoint a, TPoint b, uint8_t colour) {
    TFrame* frame = brush_.Target().frame;
    if (!frame) return;
    for (const TPoint& p : LinePoints(a.x, a.y, b.x, b.y)) {
        if (p.x < 0 || p.y < 0 || p.x >= frame->Width() || p.y >= frame->Height()) continue;
        frame->SetPixel(p.x, p.y, colour);
        clean_.Track(MakeRect(p.x, p.y, 1, 1));
    }
}

void TDrawingFramework::DrawRubberBand(const TRectangle& rect) {
    if (!HasArea(rect)) return;
    const uint8_t fg = uint8_t(brush_.DrawingColours().foreground);
    const int32_t r = rect.left + rect.width - 1, b = rect.top + rect.height - 1;
    DrawPixelLine({rect.left, rect.top}, {r, rect.top}, fg);
    DrawPixelLine({r, rect.top}, {r, b}, fg);
    DrawPixelLine({r, b}, {rect.left, b}, fg);
    DrawPixelLine({rect.left, b}, {rect.left, rect.top}, fg);
}

void TDrawingFramework::DrawPolygonOutline() {
    const uint8_t fg = uint8_t(brush_.DrawingColours().foreground);
    for (size_t k = 1; k < points_.size(); ++k)
        DrawPixelLine(points_[k - 1], points_[k], fg);
    if (points_.size() == 1) DrawPixelLine(points_[0], points_[0], fg);
}

TRectangle TDrawingFramework::ShapeBox(TPoint a, TPoint b, bool square, bool centred) const {
    const TPoint end = SquaredEnd(a, b, square);
    const int64_t dx = int64_t(end.x) - a.x, dy = int64_t(end.y) - a.y;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000 + 1, 1000000)); };
    if (centred) return RectFromCorners(clamp(a.x - dx), clamp(a.y - dy), clamp(a.x + dx), clamp(a.y + dy));
    return RectFromCorners(a.x, a.y, clamp(a.x + dx), clamp(a.y + dy));
}

void TDrawingFramework::DrawShape(TPoint a, TPoint b, bool right, bool square) {
    const int base = ToolBaseState(state_);
    const bool circle = base == kToolCircle || base == kToolFilledCircle || base == kToolRotatedEllipse ||
                        base == kToolFilledRotatedEllipse;
    const bool centred = circle && settings_.centredCircles;
    const TRectangle box = ShapeBox(a, b, square, centred);
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
    const TOutlineOptions options = Outline();
    // Symmetry repeats the shape between the copies of its two defining pointer positions; copy 0 is
    // the shape itself. The square is settled on the user's own drag first.
    const std::vector<TPoint> from = Copies(a), to = Copies(SquaredEnd(a, b, square));
    for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
        const TRectangle copy = k == 0 ? box : ShapeBox(from[k], to[k], false, centred);
        const int32_t x2 = copy.left + copy.width - 1, y2 = copy.top + copy.height - 1;
        // Outlines place the brush: the box corners are pointer positions, the stamps go through the grip.
        const TPoint s1 = StampPosition(copy.left, copy.top), s2 = StampPosition(x2, y2);
        switch (base) {
        case kToolBox:
            DrawBox(painter, s1.x, s1.y, s2.x, s2.y, options);
            break;
        case kToolFilledBox:
            FillBox(painter, copy.left, copy.top, x2, y2, settings_.shapeFillStyle);
            break;
        case kToolCircle:
        case kToolRotatedEllipse:
            DrawEllipse(painter, s1.x, s1.y, s2.x, s2.y, options);
            break;
        case kToolFilledCircle:
        case kToolFilledRotatedEllipse:
            FillEllipse(painter, copy.left, copy.top, x2, y2, settings_.shapeFillStyle);
            break;
        default:
            break;
        }
    }
    painter.EndShape();
    host_->ShowStatus(
        Text("STRING_CONST.tools.status.shape", {std::to_string(box.left), std::to_string(box.top),
                                                 std::to_string(box.width), std::to_string(box.height)}));
}

void TDrawingFramework::DrawRotated(bool right) {
    const TRectangle& box = rotatedBox_;
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
    // Each symmetry copy is the same ellipse about the copy of its centre, turned with the copy: cyclic
    // copies by k steps, mirrored ones reflected first (an ellipse at angle a mirrors to -a).
    const TPoint centre{box.left + box.width / 2, box.top + box.height / 2};
    const std::vector<TPoint> centres = Copies(centre);
    const TSymmetry* symmetry = project_->lockGrid.symmetry.get();
    const size_t dots = centres.size() > 1 && symmetry ? size_t(std::max(1, symmetry->Dots())) : 1;
    const double step = 360.0 / double(dots);
    for (size_t k = 0; k < centres.size(); ++k) {
        const double angle =
            k < dots ? rotatedAngle_ + double(k) * step : -rotatedAngle_ + double(k - dots) * step;
        const int32_t left = centres[k].x - (centre.x - box.left), top = centres[k].y - (centre.y - box.top);
        const int32_t x2 = left + box.width - 1, y2 = top + box.height - 1;
        if (ToolBaseState(state_) == kToolFilledRotatedEllipse) {
            FillRotatedEllipse(painter, left, top, x2, y2, angle, settings_.shapeFillStyle);
        } else {
            const TPoint s1 = StampPosition(left, top), s2 = StampPosition(x2, y2);
            DrawRotatedEllipse(painter, s1.x, s1.y, s2.x, s2.y, angle, Outline());
        }
    }
    painter.EndShape();
}

void TDrawingFramework::SetStatusLine(TPoint a, TPoint b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    char length[32], angle[32];
    std::snprintf(length, sizeof length, "%.1f", std::sqrt(dx * dx + dy * dy));
    std::snprintf(angle, sizeof angle, "%.1f", (a == b) ? 0.0 : AngleDegrees(a, b));
    host_->ShowStatus(Text("STRING_CONST.tools.status.line", {length, angle}));
}

// ---------------------------------------------------------------------------------------------
// Symmetry copies and Color Cycle

std::vector<TPoint> TDrawingFramework::Copies(TPoint p) {
    TSymmetry* symmetry = project_ ? project_->lockGrid.symmetry.get() : nullptr;
    if (!symmetry || symmetry->GetKind() == TSymmetry::kOff) return {p};
    return symmetry->Compute(p);
}

void TDrawingFramework::DrawLines(IShapePainter& painter, TPoint from, TPoint to) {
    const std::vector<TPoint> starts = Copies(from), ends = Copies(to);
    const TOutlineOptions options = Outline();
    for (size_t k = 0; k < starts.size() && k < ends.size(); ++k) {
        const TPoint a = StampPosition(starts[k].x, starts[k].y), b = StampPosition(ends[k].x, ends[k].y);
        DrawLine(painter, a.x, a.y, b.x, b.y, options);
    }
}

// A curve through three pointer positions and its symmetry copies, all into the same stroke so
// that they are committed as one step. Copy 0 is the curve itself.
void TDrawingFramework::DrawCurves(IShapePainter& painter, TPoint from, TPoint through, TPoint to) {
    const std::vector<TPoint> starts = Copies(from), bends = Copies(through), ends = Copies(to);
    const TOutlineOptions options = Outline();
    for (size_t k = 0; k < starts.size() && k < bends.size() && k < ends.size(); ++k) {
        const TPoint a = StampPosition(starts[k].x, starts[k].y), c = StampPosition(bends[k].x, bends[k].y),
                     b = StampPosition(ends[k].x, ends[k].y);
        DrawCurve(painter, a, c, b, options);
    }
}

// The polygon's own edges were committed one by one; when it ends, every symmetry copy of all of
// them is drawn and committed as one step.
void TDrawingFramework::DrawPolygonCopies(bool right) {
    if (polygonPointers_.size() < 2) return;
    const TSymmetry* symmetry = project_->lockGrid.symmetry.get();
    if (!symmetry || symmetry->GetKind() == TSymmetry::kOff) return;
    std::vector<std::vector<TPoint>> copies;
    copies.reserve(polygonPointers_.size());
    for (const TPoint& p : polygonPointers_)
        copies.push_back(Copies(p));
    if (!clean_.Ensure()) return;
    PrepareTarget();
    changed_.Reset();
    brush_.BeginStroke(Mode(), right);
    brush_.ResetStroke();
    {
        TTrackingPainter painter(brush_, clean_, notes_, Mode(), right, true);
        const TOutlineOptions options = Outline();
        for (size_t k = 1; k < copies[0].size(); ++k)
            for (size_t i = 1; i < copies.size(); ++i) {
                if (k >= copies[i].size() || k >= copies[i - 1].size()) continue;
                const TPoint a = StampPosition(copies[i - 1][k].x, copies[i - 1][k].y),
                             b = StampPosition(copies[i][k].x, copies[i][k].y);
                DrawLine(painter, a.x, a.y, b.x, b.y, options);
            }
        painter.EndShape();
    }
    CommitChanged();
}

TOutlineOptions TDrawingFramework::Outline() const {
    TOutlineOptions options{&settings_.line, &settings_.grid};
    // Outlines in Color Cycle run through the current gradient along their length.
    if (Mode() == kModeColorCycle)
        if (const TGradient* gradient = brush_.Target().gradient) {
            options.colourCycle = true;
            options.cycleStart = gradient->start;
            options.cycleEnd = gradient->end;
        }
    return options;
}

void TDrawingFramework::AdvanceCycleColour(bool right) {
    // The right button paints the background colour, which never cycles.
    if (right || !project_ || Mode() != kModeColorCycle) return;
    const int layer = brush_.Target().alphaLayer ? kLayerAlpha : kLayerColour;
    TGradient& gradient = project_->Gradient(project_->CurrentGradient(layer));
    const int colour = gradient.NextIndex();
    brush_.SetColors(colour, brush_.TransparentColor(), false);
    host_->PaintColourChanged(colour);
}

} // namespace quillet
