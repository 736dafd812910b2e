/*
 * Checks EllipseExtents by drawing the pixels its extents describe into a character grid and
 * comparing that grid with expected pictures of small and thin boxes. For each column offset up to
 * a, Render paints a vertical run of that column's half-height on both sides of the centre. It
 * then adds the four mirrored edge points of each row's half-width. Before returning the grid, it
 * checks that every row forms one run matching SpanHalfWidth.
 */
#include "model/ellipse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// Renders the pixels the extents describe (columns and points) into a grid covering the box.
std::vector<std::string> Render(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const TEllipseExtents e = EllipseExtents(x1, y1, x2, y2);
    // The grid starts at the smaller coordinates, so boxes given with swapped corners, such as "2
    // wide" running from x 5 to x 4, land in the same grid.
    const int32_t left = std::min(x1, x2), top = std::min(y1, y2);
    std::vector<std::string> grid(size_t(std::abs(y2 - y1) + 1),
                                  std::string(size_t(std::abs(x2 - x1) + 1), '.'));
    // at() turns any point outside the box into a thrown exception instead of a write past the
    // grid.
    auto put = [&](int64_t x, int64_t y) { grid.at(size_t(y - top)).at(size_t(x - left)) = '#'; };
    for (int32_t i = 0; i <= e.a; ++i)
        for (int32_t dy = -e.columnHalfHeights[size_t(i)]; dy <= e.columnHalfHeights[size_t(i)]; ++dy) {
            put(e.centreX + i, e.centreY + dy);
            put(e.centreX - i, e.centreY + dy);
        }
    for (int32_t j = 0; j <= e.b; ++j)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                put(e.centreX + sx * e.rowHalfWidths[size_t(j)], e.centreY + sy * j);
    // The union per row is one run of the advertised half-width.
    for (int32_t dy = -e.b; dy <= e.b; ++dy) {
        const std::string& row = grid[size_t(e.centreY + dy - top)];
        const int32_t half = e.SpanHalfWidth(dy);
        EXPECT_EQ(row.find('#'), size_t(e.centreX - half - left)) << dy;
        EXPECT_EQ(row.rfind('#'), size_t(e.centreX + half - left)) << dy;
    }
    return grid;
}

TEST(Ellipse, ThinBoxesDrawLines) {
    using Grid = std::vector<std::string>;
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        Grid expected;
    };
    // The even-sized cases ("2 wide", "2 high", "2 x 2") expect an empty last column or row.
    const Case cases[] = {
        {"one pixel", 3, 3, 3, 3, {"#"}},
        {"1 wide", 0, 0, 0, 4, {"#", "#", "#", "#", "#"}},
        {"2 wide", 5, 0, 4, 2, {"#.", "#.", "#."}},
        {"1 high", 0, 0, 4, 0, {"#####"}},
        {"2 high", 0, 1, 2, 0, {"###", "..."}},
        {"2 x 2", 0, 0, 1, 1, {"#.", ".."}},
        {"5 x 3", 0, 0, 4, 2, {".###.", "#####", ".###."}},
        {"7 x 7", 0, 0, 6, 6, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Render(c.x1, c.y1, c.x2, c.y2), c.expected) << c.name;
}

} // namespace
} // namespace quillet
