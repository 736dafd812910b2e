// The drag's touched cells: the pieces the commit records must cover every area included inside the
// frame without overlapping, and what is captured of a cell must be the source's bytes there.
#include "drawing/touched_area.h"

#include "model/frame.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quillet {
namespace {

// Frame sizes on and off the cell size.
struct Size {
    int32_t width, height;
};
// The capture test places cell (2, 1) at (64, 32), which gives 32-pixel cells: 1 x 1 is smaller
// than one cell, 31 x 33 cuts cells on both axes, 64 x 64 is whole cells, and 100 x 70 is partly
// both.
constexpr Size kSizes[] = {{1, 1}, {31, 33}, {64, 64}, {100, 70}};

TEST(TouchedArea, PiecesCoverWhatWasIncludedWithoutOverlap) {
    // A fixed seed gives the same rectangles on every run, so a failure repeats.
    std::mt19937 random(5);
    for (const Size size : kSizes) {
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " trial " << trial);
            TTouchedArea area;
            area.SetFrameSize(size.width, size.height);
            std::vector<uint8_t> included(size_t(size.width) * size_t(size.height));
            const int count = 1 + int(random() % 6);
            for (int k = 0; k < count; ++k) {
                // Rectangles that reach past every edge as well.
                const int32_t x = int32_t(random() % uint32_t(size.width + 20)) - 10;
                const int32_t y = int32_t(random() % uint32_t(size.height + 20)) - 10;
                const TRectangle r = MakeRect(x, y, 1 + int32_t(random() % 40), 1 + int32_t(random() % 40));
                area.Include(r);
                // The reference mask is clipped to the frame, because only the inside must be
                // covered.
                for (int32_t py = std::max(r.top, 0); py < std::min(r.top + r.height, size.height); ++py)
                    for (int32_t px = std::max(r.left, 0); px < std::min(r.left + r.width, size.width); ++px)
                        included[size_t(py) * size_t(size.width) + size_t(px)] = 1;
            }
            // Per-pixel count of pieces: above 1 is an overlap, and 0 on an included pixel is a
            // gap.
            std::vector<int> covered(included.size());
            for (const TRectangle& piece : area.Pieces()) {
                ASSERT_TRUE(HasArea(piece));
                ASSERT_TRUE(piece.left >= 0 && piece.top >= 0 && piece.left + piece.width <= size.width &&
                            piece.top + piece.height <= size.height);
                for (int32_t py = piece.top; py < piece.top + piece.height; ++py)
                    for (int32_t px = piece.left; px < piece.left + piece.width; ++px)
                        ++covered[size_t(py) * size_t(size.width) + size_t(px)];
            }
            for (size_t i = 0; i < included.size(); ++i) {
                ASSERT_LE(covered[i], 1) << "overlap at " << i;
                if (included[i]) ASSERT_EQ(covered[i], 1) << "uncovered at " << i;
            }
            // Reset must leave nothing behind for the next trial, which reuses nothing else.
            area.Reset();
            EXPECT_TRUE(area.IsEmpty());
            EXPECT_TRUE(area.Pieces().empty());
        }
    }
}

TEST(TouchedArea, CaptureKeepsEachCellAsTheSourceHadItWhenFirstTouched) {
    TFrame source;
    // 70 x 40 fits neither axis to 32, so the last column and row of cells are cut to 6 and 8
    // pixels.
    ASSERT_TRUE(source.SetSize(70, 40));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x)
            source.SetPixel(x, y, uint8_t(x * 3 + y * 7));
    TTouchedArea area;
    area.SetFrameSize(70, 40);
    TByteBlock store{std::make_unique<uint8_t[]>(70 * 40), 70 * 40};
    ASSERT_TRUE(area.StartCapture(&source, store));
    EXPECT_EQ(store.data, nullptr) << "the store was taken";
    area.Include(MakeRect(30, 30, 5, 5));   // cells (0, 0), (1, 0), (0, 1), (1, 1)
    // Columns 60..79 and rows 35..54 touch cells (1, 1) and (2, 1); (1, 1) is already captured, so
    // only (2, 1) is new, clipped to 64..69 x 32..39.
    area.Include(MakeRect(60, 35, 20, 20)); // cell (2, 1), cut at the frame's corner
    area.Include(MakeRect(33, 33, 2, 2));   // already captured
    ASSERT_TRUE(area.Captured(&source));
    // The capture answers only for the source it was started with.
    EXPECT_FALSE(area.Captured(nullptr));
    std::vector<TRectangle> cells;
    TByteBlock captured = area.TakeCapture(cells);
    // Four cells from the first rectangle plus one from the second.
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells.back(), MakeRect(64, 32, 6, 8));
    // The captured bytes are read cell after cell in the order of `cells`, row by row inside each
    // cell.
    const uint8_t* bytes = captured.data.get();
    for (const TRectangle& cell : cells)
        for (int32_t y = cell.top; y < cell.top + cell.height; ++y)
            for (int32_t x = cell.left; x < cell.left + cell.width; ++x)
                ASSERT_EQ(*bytes++, source.GetPixel(x, y)) << x << "," << y;
    EXPECT_FALSE(area.Captured(&source)) << "the capture ended with the hand-over";
}

TEST(TouchedArea, CaptureStartsOnlyOnANewStrokeAndEndsWithTheFramesSize) {
    TFrame source;
    ASSERT_TRUE(source.SetSize(64, 64));
    TTouchedArea area;
    area.SetFrameSize(64, 64);
    TByteBlock small{std::make_unique<uint8_t[]>(100), 100};
    EXPECT_FALSE(area.StartCapture(&source, small)) << "a store smaller than the frame";
    EXPECT_NE(small.data, nullptr);

    area.Include(MakeRect(0, 0, 4, 4));
    TByteBlock store{std::make_unique<uint8_t[]>(64 * 64), 64 * 64};
    // A capture starts only while the stroke has touched nothing.
    EXPECT_FALSE(area.StartCapture(&source, store)) << "something was touched before the capture";
    area.Reset();
    ASSERT_TRUE(area.StartCapture(&source, store));
    area.Include(MakeRect(0, 0, 4, 4));
    EXPECT_TRUE(area.Captured(&source));
    // The next stroke reuses the kept store when none is given.
    area.Reset();
    // Reset ends the capture as well as the area.
    EXPECT_FALSE(area.Captured(&source));
    TByteBlock none;
    // An empty block makes StartCapture reuse the store kept from the earlier stroke.
    ASSERT_TRUE(area.StartCapture(&source, none));
    area.Include(MakeRect(40, 40, 4, 4));
    // A new frame size mid-stroke: the cells no longer count and the box stands for the area.
    area.SetFrameSize(32, 32);
    EXPECT_FALSE(area.Captured(&source));
    area.Include(MakeRect(2, 2, 1, 1));
    // The area holds (40, 40, 4, 4) and (2, 2, 1, 1), so its box runs from corner (2, 2) to (43,
    // 43) and is the only piece.
    ASSERT_EQ(area.Pieces().size(), 1u);
    EXPECT_EQ(area.Pieces().front(), area.Rect());
    EXPECT_EQ(area.Rect(), RectFromCorners(2, 2, 43, 43));
}

} // namespace
} // namespace quillet
