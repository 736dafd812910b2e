/*
 * Checks how rectangles are built from a corner and size or from two inclusive corners, and how
 * blit clipping trims the destination to bounds while shifting the source by the same amounts. It
 * also covers a greedy rectangle that grows by union and shrinks by intersection, the rectangle
 * list's handling of bad indices, and the integer FIFO queue with its empty marker and growth.
 * Every test builds its own objects, so no state is shared between tests.
 */
#include "model/rectangle.h"
#include "model/zlist.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Rectangle, MakeRectAndCorners) {
    // TRectangle holds top, left, width, height, so MakeRect puts its second argument first: (1,
    // 2, 3, 4) gives top 2 and left 1.
    EXPECT_EQ(MakeRect(1, 2, 3, 4), (TRectangle{2, 1, 3, 4}));
    struct Case {
        int32_t x1, y1, x2, y2;
        TRectangle expected;
    };
    // Corners are inclusive and may come in any order: (1, 2) to (4, 6) gives width 4 - 1 + 1 = 4
    // and height 6 - 2 + 1 = 5.
    const Case cases[] = {
        {1, 2, 4, 6, {2, 1, 4, 5}},      {4, 6, 1, 2, {2, 1, 4, 5}}, // corners in reverse
        {4, 2, 1, 6, {2, 1, 4, 5}},                                  // mixed order
        {3, 3, 3, 3, {3, 3, 1, 1}},                                  // one pixel
        {-5, -1, -2, 0, {-1, -5, 4, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectFromCorners(c.x1, c.y1, c.x2, c.y2), c.expected) << c.x1 << "," << c.y1;
}

TEST(Rectangle, ClipBlitMovesSourceWithDestination) {
    const TRectangle bounds{0, 0, 8, 8};
    struct Case {
        const char* name;
        TRectangle dest, src, wantDest, wantSrc;
    };
    // In the top-left overhang the destination loses 2 rows and 3 columns, so the source top 5
    // becomes 7, its left 5 becomes 8, and both shrink to 7 by 8. A destination wholly outside
    // keeps its position and gets zero width or height. In the last case left plus width exceeds
    // the int32 maximum, and the width must still come out 0.
    const Case cases[] = {
        {"inside", {1, 1, 3, 3}, {5, 5, 3, 3}, {1, 1, 3, 3}, {5, 5, 3, 3}},
        {"top-left overhang", {-2, -3, 10, 10}, {5, 5, 10, 10}, {0, 0, 7, 8}, {7, 8, 7, 8}},
        {"bottom-right overhang", {6, 5, 4, 4}, {0, 0, 4, 4}, {6, 5, 3, 2}, {0, 0, 3, 2}},
        {"wholly left", {0, -20, 5, 5}, {0, 0, 5, 5}, {0, 0, 0, 5}, {0, 20, 0, 5}},
        {"wholly below", {30, 0, 5, 5}, {0, 0, 5, 5}, {30, 0, 5, 0}, {0, 0, 5, 0}},
        {"far edge near int32 limit",
         {0, 2147483000, 1000, 1},
         {0, 0, 1000, 1},
         {0, 2147483000, 0, 1},
         {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        TRectangle dest = c.dest, src = c.src;
        ClipBlit(dest, src, bounds);
        EXPECT_EQ(dest, c.wantDest) << c.name;
        EXPECT_EQ(src, c.wantSrc) << c.name;
    }
}

TEST(Rectangle, GreedyRectangleIncludeAndRestrict) {
    TGreedyRectangle greedy;
    EXPECT_TRUE(greedy.IsEmpty());
    greedy.Include(kEmptyRectangle);
    EXPECT_TRUE(greedy.IsEmpty());
    greedy.Include({5, 5, 2, 2});
    EXPECT_EQ(greedy.Rect(), (TRectangle{5, 5, 2, 2})); // first include replaces the empty marker
    // The union runs from top 1 to bottom 7 and from left 5 to right 9: {5,5,2,2} ends at 7 on
    // both axes, while {1,8,1,3} ends at row 4 and column 9.
    greedy.Include({1, 8, 1, 3});
    EXPECT_EQ(greedy.Rect(), (TRectangle{1, 5, 4, 6}));
    greedy.Include(kEmptyRectangle);
    EXPECT_EQ(greedy.Rect(), (TRectangle{1, 5, 4, 6}));

    greedy.Restrict({0, 0, 100, 100}); // already inside
    EXPECT_EQ(greedy.Rect(), (TRectangle{1, 5, 4, 6}));
    // The intersection takes top 3 from the bounds, right 8 and bottom 5, giving width 8 - 5 = 3
    // and height 5 - 3 = 2.
    greedy.Restrict({3, 0, 8, 2}); // cut on three sides
    EXPECT_EQ(greedy.Rect(), (TRectangle{3, 5, 3, 2}));

    TGreedyRectangle empty;
    empty.Restrict({0, 0, 4, 4});
    EXPECT_TRUE(empty.IsEmpty());
    TGreedyRectangle started({0, 0, 1, 1});
    EXPECT_EQ(started.Rect(), (TRectangle{0, 0, 1, 1}));
}

TEST(Rectangle, ListKeepsCopiesAndIgnoresBadIndices) {
    TRectangleList list;
    EXPECT_EQ(list.Add({1, 2, 3, 4}), 0);
    EXPECT_EQ(list.Add({5, 6, 7, 8}), 1);
    TRectangle out{9, 9, 9, 9};
    // Out-of-range reads return false and leave the output untouched.
    EXPECT_FALSE(list.Get(2, out));
    EXPECT_FALSE(list.Get(-1, out));
    EXPECT_EQ(out, (TRectangle{9, 9, 9, 9}));
    // Deleting a missing index does nothing, and deleting 0 moves the second rectangle down to
    // index 0.
    list.Delete(5);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Get(0, out));
    EXPECT_EQ(out, (TRectangle{5, 6, 7, 8}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ZList, FirstInFirstOutAndEmptyMarker) {
    TZList queue;
    EXPECT_EQ(queue.Pop(), TZList::kEmpty);
    queue.Push(7);
    queue.Push(-3);
    EXPECT_EQ(queue.Pop(), 7);
    EXPECT_EQ(queue.Pop(), -3);
    // The third Pop hits the empty queue, and this line pins kEmpty at -32768.
    EXPECT_EQ(queue.Pop(), -32768);
    queue.Push(1);
    queue.Reset();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(ZList, GrowsPastInitialSlotsKeepingOrderAcrossWrap) {
    TZList queue;
    // Move the head into the middle first, so growth has to unwrap the ring.
    for (int i = 0; i < 10000; ++i)
        queue.Push(i);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(queue.Pop(), i);
    // Three times the initial slot count forces growth, and each Push must report success.
    const int pending = 3 * int(TZList::kInitialSlots);
    for (int i = 0; i < pending; ++i)
        ASSERT_TRUE(queue.Push(i));
    EXPECT_EQ(queue.Pending(), size_t(pending));
    for (int i = 0; i < pending; ++i)
        ASSERT_EQ(queue.Pop(), i);
    EXPECT_EQ(queue.Pop(), TZList::kEmpty);
}

} // namespace
} // namespace quillet
