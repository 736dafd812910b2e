// The row kernels every stamp and every commit runs through (stroke-map rows, the changed-area scan)
// take whole bytes and words at a time; they must agree with a plain pixel-by-pixel reading at every
// alignment, clipping edge and word boundary.
#include "model/boolean_map.h"
#include "model/frame.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quillet {
namespace {

// Widths around byte and word boundaries; runs start before, inside and past the map.
constexpr int32_t kWidths[] = {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 70};

std::vector<uint8_t> Bytes(const TBooleanMap& map) { return {map.Bits(), map.Bits() + map.ByteCount()}; }

TEST(StrokeKernels, RowReadsAndWritesMatchBitByBit) {
    testing::FakeServices services;
    std::mt19937 random(7);
    for (const int32_t width : kWidths) {
        TBooleanMap map, expected;
        ASSERT_TRUE(map.SetSize(width, 3));
        ASSERT_TRUE(expected.SetSize(width, 3));
        for (int trial = 0; trial < 300; ++trial) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " trial " << trial);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (random() % 2) {
                        map.SetBit(x, y);
                        expected.SetBit(x, y);
                    } else {
                        map.ClearBit(x, y);
                        expected.ClearBit(x, y);
                    }
            const int32_t x = int32_t(random() % uint32_t(width + 24)) - 12;
            const int32_t count = int32_t(random() % uint32_t(width + 24));
            const int32_t y = int32_t(random() % 5) - 1; // rows -1 and 3 are outside
            // Canary bytes past the run catch writes beyond count.
            std::vector<uint8_t> run(size_t(count) + 4, 0xEE);

            map.ReadLine(x, y, count, run.data());
            for (int32_t i = 0; i < count; ++i) {
                const int32_t px = x + i;
                const uint8_t bit = expected.GetBit(px, y) ? uint8_t(0x80 >> (px & 7)) : 0;
                ASSERT_EQ(run[size_t(i)], bit) << "read pixel " << px;
            }
            for (size_t i = size_t(count); i < run.size(); ++i)
                ASSERT_EQ(run[i], 0xEE) << "read wrote past the run";

            for (int32_t i = 0; i < count; ++i)
                run[size_t(i)] = random() % 3 == 0 ? 0 : uint8_t(1 + random() % 255);
            const bool setOnly = trial % 2 == 1;
            if (setOnly)
                map.SetBits(x, y, count, run.data());
            else
                map.WriteLine(x, y, count, run.data());
            for (int32_t i = 0; i < count; ++i) {
                if (run[size_t(i)])
                    expected.SetBit(x + i, y);
                else if (!setOnly)
                    expected.ClearBit(x + i, y);
            }
            ASSERT_EQ(Bytes(map), Bytes(expected)) << (setOnly ? "SetBits" : "WriteLine");
        }
    }
}

// The changed area by comparing every pixel.
TRectangle ReferenceDiff(const TFrame& a, const TFrame& b, const TRectangle& rect) {
    TGreedyRectangle box;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) box.Include(MakeRect(x, y, 1, 1));
    return box.IsEmpty() ? TRectangle{} : box.Rect();
}

TEST(StrokeKernels, ChangedAreaMatchesPixelComparison) {
    testing::FakeServices services;
    std::mt19937 random(3);
    for (const int32_t width : kWidths) {
        TFrame before, after;
        ASSERT_TRUE(before.SetSize(width, 4));
        ASSERT_TRUE(after.SetSize(width, 4));
        for (int trial = 0; trial < 200; ++trial) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " trial " << trial);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const auto v = uint8_t(random() % 4);
                    before.SetPixel(x, y, v);
                    after.SetPixel(x, y, v);
                }
            // One to three changed pixels, so the first and last difference fall anywhere in a word.
            for (int k = 0, n = 1 + int(random() % 3); k < n; ++k) {
                const int32_t x = int32_t(random() % uint32_t(width)), y = int32_t(random() % 4);
                after.SetPixel(x, y, uint8_t(before.GetPixel(x, y) ^ (1 + random() % 255)));
            }
            const int32_t left = int32_t(random() % uint32_t(width));
            const TRectangle rect = MakeRect(left, 0, 1 + int32_t(random() % uint32_t(width - left)), 4);
            ASSERT_EQ(after.DiffRect(before, rect), ReferenceDiff(after, before, rect));
        }
    }
}

// Taller areas with changes scattered over many rows: the scan finds the first and last changed rows
// from the outside and widens between them only beyond what it found, the middle row first.
TEST(StrokeKernels, ChangedAreaOverManyRowsMatchesPixelComparison) {
    testing::FakeServices services;
    std::mt19937 random(5);
    constexpr int32_t kHeight = 11;
    for (const int32_t width : kWidths) {
        TFrame before, after;
        ASSERT_TRUE(before.SetSize(width, kHeight));
        ASSERT_TRUE(after.SetSize(width, kHeight));
        for (int trial = 0; trial < 100; ++trial) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " trial " << trial);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const auto v = uint8_t(random() % 4);
                    before.SetPixel(x, y, v);
                    after.SetPixel(x, y, v);
                }
            for (int k = 0, n = int(random() % 8); k < n; ++k) {
                const int32_t x = int32_t(random() % uint32_t(width)), y = int32_t(random() % kHeight);
                after.SetPixel(x, y, uint8_t(before.GetPixel(x, y) ^ (1 + random() % 255)));
            }
            const int32_t left = int32_t(random() % uint32_t(width)), top = int32_t(random() % kHeight);
            const TRectangle rect = MakeRect(left, top, 1 + int32_t(random() % uint32_t(width - left)),
                                             1 + int32_t(random() % uint32_t(kHeight - top)));
            ASSERT_EQ(after.DiffRect(before, rect), ReferenceDiff(after, before, rect));
        }
    }
}

} // namespace
} // namespace quillet
