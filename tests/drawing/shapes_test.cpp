/*
 * Tests line and curve point generation, line types, colour cycling, boxes, upright and rotated
 * ellipses, fill styles and grid-snapped Dot Lines. Drawing calls are driven through
 * RecordingPainter, and the test compares the stamps, colours, spans and clip rectangles it
 * records. Pure generators such as LinePoints, EllipseOutline and EllipseSpans are checked
 * directly against expected points, sets or areas.
 */
#include "drawing/lockgrid.h"
#include "drawing/recording_painter.h"
#include "drawing/shapes.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace quillet {
namespace {

using testing::RecordingPainter;
using Points = std::vector<TPoint>;

// Turns points into a set so outlines compare without regard to order; a size smaller than the
// vector reveals duplicates.
std::set<std::pair<int, int>> AsSet(const Points& points) {
    std::set<std::pair<int, int>> s;
    for (const TPoint& p : points)
        s.insert({p.x, p.y});
    return s;
}

struct LineCase {
    const char* name;
    int32_t x1, y1, x2, y2;
    Points expected;
};

TEST(LinePoints, FollowTheMajorAxisAndRoundHalfToEven) {
    // From (0, 0) to (4, 2), x 1 gives y 0.5, which rounds to 0, and x 3 gives y 1.5, which rounds
    // to 2. Both go to the even neighbour. The steep case steps along y instead: y 1 gives x 1/3,
    // which becomes 0.
    const LineCase cases[] = {
        {"shallow, halves to even", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {"zero length", 3, 3, 3, 3, {{3, 3}}},
        {"vertical upwards", 0, 0, 0, -3, {{0, 0}, {0, -1}, {0, -2}, {0, -3}}},
        {"diagonal steps both axes", 0, 0, -3, 3, {{0, 0}, {-1, 1}, {-2, 2}, {-3, 3}}},
        {"leftwards with a half at 0.5", 5, 1, 1, 0, {{5, 1}, {4, 1}, {3, 0}, {2, 0}, {1, 0}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinePoints(c.x1, c.y1, c.x2, c.y2), c.expected) << c.name;
}

TEST(DrawLine, LineTypesStampTheirPositions) {
    testing::FakeServices services;
    // Every 3rd stamps every third pixel counted from the start; total 8 spreads eight stamps over
    // the line.
    TLineSettings everyThird{kLineEveryNth, 3};
    TLineSettings eightDots{kLineTotalN, 8};
    struct Case {
        const char* name;
        TLineSettings* type;
        int32_t x2, y2;
        Points expected;
    } cases[] = {
        {"every 3rd from the start", &everyThird, 7, 0, {{0, 0}, {3, 0}, {6, 0}}},
        {"8 in total, both ends",
         &eightDots,
         21,
         7,
         {{0, 0}, {3, 1}, {6, 2}, {9, 3}, {12, 4}, {15, 5}, {18, 6}, {21, 7}}},
        {"continuous", nullptr, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"zero length in total dots: still 8 stamps", &eightDots, 0, 0, Points(8, TPoint{0, 0})},
        {"8 in total on a line shorter than 8: repeats stamped",
         &eightDots,
         2,
         0,
         {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        TOutlineOptions options;
        options.lineType = c.type;
        DrawLine(painter, 0, 0, c.x2, c.y2, options);
        EXPECT_EQ(painter.stamps, c.expected) << c.name;
        // Each line call ends its shape exactly once, whatever its line type.
        EXPECT_EQ(painter.ends, 1) << c.name;
    }
}

// N total: Round(start + k * |d| / (N - 1) * sign), rounded half to even with the start included.
// Expected rows computed with python3: [round(s + k * abs(d) / (n - 1) * (1 if d >= 0 else -1)) for k in range(n)]
TEST(DrawLine, TotalNPositionsRoundWithTheStart) {
    // Case {1, 6, 4} gives 1 + k x 5 / 3: 1, 2.67 rounds to 3, 4.33 rounds to 4, then 6. Case {3,
    // 4, 3} hits 3.5 at its midpoint, which goes to the even value 4.
    struct Case {
        int32_t x1, x2, n;
        std::vector<int32_t> xs;
    } cases[] = {
        {3, 4, 3, {3, 4, 4}},
        {5, 4, 3, {5, 4, 4}},
        {1, 6, 4, {1, 3, 4, 6}},
        {-3, -10, 5, {-3, -5, -6, -8, -10}},
    };
    for (const Case& c : cases) {
        TLineSettings type{kLineTotalN, c.n};
        std::vector<int32_t> xs;
        for (const TPoint& p : LineStampPoints(c.x1, 0, c.x2, 0, &type))
            xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs) << c.x1 << " to " << c.x2;
    }
}

TEST(DrawLine, ColourCyclesAlongTheLineWithoutDividingByZero) {
    testing::FakeServices services;
    TOutlineOptions options;
    options.colourCycle = true;
    options.cycleStart = 10;
    options.cycleEnd = 14;
    RecordingPainter painter;
    DrawLine(painter, 0, 0, 8, 0, options);
    // The colour is 10 + i x 4 / 8 with the fraction dropped, so point 1 gets 10 and point 3
    // (11.5) gets 11.
    EXPECT_EQ(painter.colours, (std::vector<int>{10, 10, 11, 11, 12, 12, 13, 13, 14}));

    RecordingPainter dot;
    // A single point would divide by zero when spreading the colours, so it takes the start
    // colour.
    DrawLine(dot, 5, 5, 5, 5, options);
    EXPECT_EQ(dot.colours, std::vector<int>{10});

    TLineSettings everySecond{kLineEveryNth, 2};
    options.lineType = &everySecond;
    options.cycleEnd = 11; // two colours, wrapping per stamped dot
    RecordingPainter dots;
    DrawLine(dots, 0, 0, 8, 0, options);
    // With every 2nd pixel stamped, the five dots at x 0, 2, 4, 6 and 8 alternate between the two
    // colours, one step per stamp.
    EXPECT_EQ(dots.colours, (std::vector<int>{10, 11, 10, 11, 10}));
}

TEST(DrawCurve, ControlPointOnTheChordGivesTheLine) {
    testing::FakeServices services;
    struct Case {
        TPoint start, control, end;
    } cases[] = {
        {{0, 0}, {5, 2}, {10, 4}},  {{0, 0}, {1, 7}, {3, 21}}, {{40, 3}, {20, 3}, {0, 3}},
        {{7, 7}, {7, 7}, {30, 19}}, {{2, 2}, {9, 9}, {9, 9}},
    };
    for (const auto& c : cases) {
        RecordingPainter curve, line;
        DrawCurve(curve, c.start, c.control, c.end, {});
        DrawLine(line, c.start.x, c.start.y, c.end.x, c.end.y, {});
        EXPECT_EQ(curve.stamps, line.stamps) << c.control.x << "," << c.control.y;
    }
}

TEST(DrawCurve, BendsThroughTheControlSideAndCapsSegments) {
    testing::FakeServices services;
    RecordingPainter painter;
    DrawCurve(painter, {0, 0}, {10, 20}, {20, 0}, {});
    ASSERT_FALSE(painter.stamps.empty());
    EXPECT_EQ(painter.stamps.front(), (TPoint{0, 0}));
    EXPECT_EQ(painter.stamps.back(), (TPoint{20, 0}));
    const int maxY = std::max_element(painter.stamps.begin(), painter.stamps.end(), [](TPoint a, TPoint b) {
                         return a.y < b.y;
                     })->y;
    EXPECT_EQ(maxY, 9); // the curve's peak, 60 x 4/27 at t = 1/3, since P2 = P3
    // Consecutive stamps differ by at most one pixel on each axis and never repeat, so segment
    // joints are not stamped twice.
    for (size_t i = 1; i < painter.stamps.size(); ++i) {
        EXPECT_NE(painter.stamps[i], painter.stamps[i - 1]) << "joints are stamped once";
        EXPECT_LE(std::abs(painter.stamps[i].x - painter.stamps[i - 1].x), 1);
        EXPECT_LE(std::abs(painter.stamps[i].y - painter.stamps[i - 1].y), 1);
    }
    // A curve 10000 pixels wide gives only 501 points, so the number of points is limited rather
    // than one per pixel.
    EXPECT_EQ(CurvePoints({0, 0}, {5000, 9000}, {10000, 0}, nullptr).size(), 501u);
    TLineSettings five{kLineTotalN, 5};
    // With total 5, CurvePoints returns 6 points, numbered 0 to 5. DrawCurve stamps points 1 to 5,
    // ending on the end point.
    EXPECT_EQ(CurvePoints({0, 0}, {10, 20}, {20, 0}, &five).size(), 6u);
    RecordingPainter total;
    TOutlineOptions options;
    options.lineType = &five;
    DrawCurve(total, {0, 0}, {10, 20}, {20, 0}, options);
    EXPECT_EQ(total.stamps.size(), 5u) << "points 1..n";
    EXPECT_EQ(total.stamps.back(), (TPoint{20, 0}));
}

TEST(DrawBox, FourEdgesClockwiseCornersOnce) {
    testing::FakeServices services;
    RecordingPainter painter;
    // The corners are given in reverse order and normalised to (0, 1)-(2, 3). The drawing starts
    // top-left, goes clockwise, and stamps (0, 1) again at the close.
    DrawBox(painter, 2, 3, 0, 1, {});
    EXPECT_EQ(painter.stamps,
              (Points{{0, 1}, {1, 1}, {2, 1}, {2, 2}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}}));
    RecordingPainter dot;
    DrawBox(dot, 4, 4, 4, 4, {});
    EXPECT_EQ(dot.stamps, (Points{{4, 4}}));
}

struct DegenerateCase {
    // An empty outline in a case means the outline is not checked, only the filled area.
    const char* name;
    int32_t x1, y1, x2, y2;
    Points outline;     // expected ellipse outline as a set
    int64_t filledArea; // pixels of FillEllipse
};

TEST(Ellipses, DegenerateBoxesDrawTheObviousGeometry) {
    const DegenerateCase cases[] = {
        {"one pixel", 5, 5, 5, 5, {{5, 5}}, 1},
        {"one pixel thin, wide", 0, 2, 4, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, 5},
        {"one pixel thin, tall", 1, 0, 1, 2, {{1, 0}, {1, 1}, {1, 2}}, 3},
        {"two by two: the filled form loses a pixel per axis", 0, 0, 1, 1, {}, 1},
    };
    for (const auto& c : cases) {
        const Points outline = EllipseOutline(c.x1, c.y1, c.x2, c.y2);
        if (!c.outline.empty()) {
            EXPECT_EQ(AsSet(outline), AsSet(c.outline)) << c.name;
        }
        int64_t area = 0;
        for (const TSpan& s : EllipseSpans(c.x1, c.y1, c.x2, c.y2))
            area += s.x2 - s.x1 + 1;
        EXPECT_EQ(area, c.filledArea) << c.name;
        // Even boxes one pixel high or wide must give a rotated outline and rotated spans.
        EXPECT_FALSE(RotatedEllipseOutline(c.x1, c.y1, c.x2, c.y2, 30).empty()) << c.name;
        EXPECT_FALSE(RotatedEllipseSpans(c.x1, c.y1, c.x2, c.y2, 30).empty()) << c.name;
    }
}

TEST(Ellipses, OutlineOfASmallCircleIsClosedAndSymmetric) {
    const Points outline = EllipseOutline(0, 0, 10, 10); // a = b = 5, centre (5, 5)
    const auto set = AsSet(outline);
    EXPECT_EQ(set.size(), outline.size()) << "each point once";
    for (const TPoint& p : outline) {
        // Each point has mirror images across x 5 and y 5.
        EXPECT_TRUE(set.count({10 - p.x, p.y}) && set.count({p.x, 10 - p.y})) << p.x << "," << p.y;
        const double r = std::hypot(p.x - 5.0, p.y - 5.0);
        EXPECT_NEAR(r, 5.0, 0.75);
    }
    for (TPoint extreme : Points{{5, 0}, {10, 5}, {5, 10}, {0, 5}})
        EXPECT_TRUE(set.count({extreme.x, extreme.y}));
}

TEST(Ellipses, HugeCircleWorks) {
    // Radius 16000: far more outline points than a fixed array would hold.
    const Points outline = EllipseOutline(0, 0, 32000, 32000);
    EXPECT_GT(outline.size(), 65536u);
    const Points rotated = RotatedEllipseOutline(0, 0, 32000, 20000, 45);
    EXPECT_GT(rotated.size(), 65536u);
    const std::vector<TSpan> spans = EllipseSpans(0, 0, 32000, 32000);
    // There is one span per row from 0 to 32000; the middle row covers the full width.
    ASSERT_EQ(spans.size(), 32001u);
    EXPECT_EQ(spans[16000].x1, 0);
    EXPECT_EQ(spans[16000].x2, 32000);
}

TEST(Ellipses, RotatedByZeroOrAQuarterTurnFillsTheUprightShape) {
    auto area = [](const std::vector<TSpan>& spans) {
        int64_t n = 0;
        for (const TSpan& s : spans)
            n += s.x2 - s.x1 + 1;
        return n;
    };
    const auto upright = RotatedEllipseSpans(0, 0, 40, 20, 0);
    const auto turned = RotatedEllipseSpans(0, 0, 40, 20, 90);
    // A quarter turn swaps width and height, so the filled area stays the same while the height
    // becomes 40.
    EXPECT_EQ(area(upright), area(turned));
    EXPECT_EQ(upright.front().y, 0);
    EXPECT_EQ(upright.back().y, 20);
    EXPECT_EQ(turned.back().y - turned.front().y, 40);
    double hw, hh;
    // At 90 degrees the half-width and half-height swap, so 20 and 10 come back as 10 and 20.
    RotatedEllipseExtent(20, 10, 90, hw, hh);
    EXPECT_NEAR(hw, 10, 1e-9);
    EXPECT_NEAR(hh, 20, 1e-9);
}

TEST(Ellipses, OutlinesCycleColoursAndHonourLineTypes) {
    testing::FakeServices services;
    TOutlineOptions options;
    options.colourCycle = true;
    options.cycleStart = 40;
    options.cycleEnd = 47;
    RecordingPainter circle;
    DrawEllipse(circle, 0, 0, 20, 20, options);
    ASSERT_GT(circle.colours.size(), 8u);
    EXPECT_EQ(circle.colours.front(), 40);
    EXPECT_EQ(circle.colours.back(), 47);
    // The colours climb without going back along the outline, from 40 at the first stamp to 47 at
    // the last.
    EXPECT_TRUE(std::is_sorted(circle.colours.begin(), circle.colours.end()));

    TLineSettings six{kLineTotalN, 6};
    options.lineType = &six;
    options.colourCycle = false;
    RecordingPainter rotated;
    DrawRotatedEllipse(rotated, 0, 0, 40, 20, 30, options);
    const size_t count = RotatedEllipseOutline(0, 0, 40, 20, 30).size();
    // The expected count is count divided by step, rounded up, where step = count / 6 rounded up.
    // For example, 100 points give step 17 and 6 stamps, and 13 points would give step 3 and 5
    // stamps.
    EXPECT_EQ(rotated.stamps.size(), (count + (count + 5) / 6 - 1) / ((count + 5) / 6));

    // Dot Lines keep a rotated outline on cross points inside its bounding box, each once.
    TLockGrid grid;
    grid.enabled = grid.dotLines = true;
    grid.cellWidth = grid.cellHeight = 8;
    TOutlineOptions snapped;
    snapped.grid = &grid;
    RecordingPainter dots;
    DrawRotatedEllipse(dots, 0, 0, 40, 20, 30, snapped);
    ASSERT_FALSE(dots.stamps.empty());
    // Every Dot Lines stamp sits on a multiple of the 8-pixel cell, and no cross point is stamped
    // twice.
    for (const TPoint& p : dots.stamps)
        EXPECT_TRUE(p.x % 8 == 0 && p.y % 8 == 0) << p.x << "," << p.y;
    EXPECT_EQ(AsSet(dots.stamps).size(), dots.stamps.size());
}

TEST(FilledShapes, StylesPaintEveryRowOfTheShape) {
    testing::FakeServices services;
    RecordingPainter single;
    // The corners are normalised to x 1 to 3 and y 2 to 4: 3 rows of 3 pixels.
    FillBox(single, 3, 4, 1, 2, kShapeFillSingleColor);
    EXPECT_EQ(single.spans.size(), 3u);
    EXPECT_EQ(single.SpanPixels(), 9);

    // Pattern: 2 x 2 brushes from the shape's corner, every row cut to its span.
    RecordingPainter pattern;
    pattern.brushWidth = pattern.brushHeight = 2;
    FillBox(pattern, 1, 1, 3, 2, kShapeFillBrushPattern);
    // The brush stamps from the box corner at y 1 for each row, at x 1 and x 3. Each row's clip
    // cuts a stamp to that row, so row 2's clip is (1, 2, 3, 1).
    EXPECT_EQ(pattern.stamps, (Points{{1, 1}, {3, 1}, {1, 1}, {3, 1}}));
    ASSERT_EQ(pattern.clips.size(), 2u);
    EXPECT_EQ(pattern.clips[1], MakeRect(1, 2, 3, 1));
}

TEST(DotLines, StampOnceOnTheNearestCrossPoints) {
    testing::FakeServices services;
    TLockGrid grid;
    grid.enabled = grid.dotLines = true;
    grid.cellWidth = grid.cellHeight = 4;
    TOutlineOptions options;
    options.grid = &grid;
    RecordingPainter painter;
    DrawLine(painter, 0, 0, 9, 0, options);
    // Along x 0 to 9 with 4-pixel cells, the nearest cross points are 0, 4 and 8, each stamped
    // once.
    EXPECT_EQ(painter.stamps, (Points{{0, 0}, {4, 0}, {8, 0}}));
    grid.symmetryOn = true; // symmetry switches Dot Lines off
    RecordingPainter plain;
    DrawLine(plain, 0, 0, 9, 0, options);
    EXPECT_EQ(plain.stamps.size(), 10u);
}

} // namespace
} // namespace quillet
