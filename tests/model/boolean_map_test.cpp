/*
 * Checks TBooleanMap, a one-bit-per-pixel map whose rows are padded (10 pixels use a 16-bit
 * stride) and packed with the leftmost pixel in the high bit of each byte. RowText turns a row
 * into '#' and '.' so rows compare as strings, while other cases inspect the raw bytes through
 * Bits and ByteCount. The cases cover addressing, whole-map operations, clipped runs and columns,
 * rectangle copy and paste, a refused resize under the fake memory limit, and addresses beyond
 * 2^31 bits.
 */
#include "model/boolean_map.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// A row of the map as '#' (set) and '.' (clear).
std::string RowText(const TBooleanMap& map, int32_t y) {
    // Reads only Width() pixels, so padding bits never show.
    std::string text;
    for (int32_t x = 0; x < map.Width(); ++x)
        text += map.GetBit(x, y) ? '#' : '.';
    return text;
}

TEST(BooleanMap, NewMapAndBitAddressing) {
    TBooleanMap map;
    // A new map is 4 x 4 and clear.
    EXPECT_EQ(map.Width(), 4);
    EXPECT_EQ(map.Height(), 4);
    EXPECT_EQ(RowText(map, 0), "....");

    ASSERT_TRUE(map.SetSize(10, 3));
    // Ten pixels round up to a 16-bit row, so three rows take 6 bytes.
    EXPECT_EQ(map.Stride(), 16);
    map.SetBit(9, 1); // bit 25: byte 3, mask 0x40
    const std::vector<uint8_t> bytes(map.Bits(), map.Bits() + map.ByteCount());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0x40, 0, 0}));
    EXPECT_TRUE(map.GetBit(9, 1));
    map.ClearBit(9, 1);
    EXPECT_FALSE(map.GetBit(9, 1));

    for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 3}}) {
        EXPECT_TRUE(map.IsOutside(x, y));
        map.SetBit(x, y); // ignored
        EXPECT_FALSE(map.GetBit(x, y));
    }
    EXPECT_EQ(std::vector<uint8_t>(map.Bits(), map.Bits() + map.ByteCount()), std::vector<uint8_t>(6, 0));
}

TEST(BooleanMap, InvertSetAllClearCoverPadding) {
    TBooleanMap map;
    ASSERT_TRUE(map.SetSize(10, 1));
    map.SetBit(0, 0);
    // Invert flips whole bytes: the set high bit gives 0x7F, and the six padding bits in byte 1
    // turn on along with columns 8 and 9.
    map.Invert();
    EXPECT_EQ(map.Bits()[0], 0x7F);
    EXPECT_EQ(map.Bits()[1], 0xFF); // padding bits too
    map.Clear();
    EXPECT_EQ(RowText(map, 0), "..........");
    map.SetAll();
    EXPECT_EQ(RowText(map, 0), "##########");
}

TEST(BooleanMap, RunsPairPixelsWithTheirOwnBytes) {
    const std::vector<uint8_t> input = {1, 0, 1, 1, 0, 1, 1, 1};
    struct Case {
        const char* name;
        int32_t x, y, count;
        std::string row0;
    };
    const Case cases[] = {
        {"inside", 1, 0, 4, ".#.##."},         {"left overhang skips bytes", -2, 0, 5, "##...."},
        {"right edge cut", 3, 0, 8, "...#.#"}, {"row outside", 0, 2, 6, "......"},
        {"wholly left", -8, 0, 8, "......"},   {"zero count", 0, 0, 0, "......"},
    };
    for (const auto& c : cases) {
        TBooleanMap map;
        ASSERT_TRUE(map.SetSize(6, 2));
        // Element i goes to pixel x + i, so the run from -2 sets pixels 0 and 1 from elements 2
        // and 3.
        map.WriteLine(c.x, c.y, c.count, input.data());
        EXPECT_EQ(RowText(map, 0), c.row0) << c.name;
        EXPECT_EQ(RowText(map, 1), "......") << c.name;

        // Reading the same run back yields the same pairing: byte i is pixel x + i.
        if (c.count <= 0) continue;
        std::vector<uint8_t> back(size_t(c.count), 0xEE);
        map.ReadLine(c.x, 0, c.count, back.data());
        for (int32_t i = 0; i < c.count; ++i) {
            const int32_t x = c.x + i;
            EXPECT_EQ(back[size_t(i)] != 0, map.GetBit(x, 0)) << c.name << " i=" << i;
            if (map.GetBit(x, 0)) {
                EXPECT_EQ(back[size_t(i)], 0x80 >> (x % 8)) << c.name; // the bit's mask value
            }
        }
    }
}

TEST(BooleanMap, ColumnsClipLikeRows) {
    TBooleanMap map;
    ASSERT_TRUE(map.SetSize(3, 5));
    map.SetBit(2, 0);
    map.SetBit(2, 3);
    std::vector<uint8_t> column(7, 0xEE);
    // Row -1 and rows 5 and 6 fall outside and read 0; set bits read as their mask, 0x20 for
    // column 2.
    map.ReadColumn(2, -1, 7, column.data());
    EXPECT_EQ(column, (std::vector<uint8_t>{0, 0x20, 0, 0, 0x20, 0, 0}));
    map.ReadColumn(3, 0, 7, column.data());
    EXPECT_EQ(column, std::vector<uint8_t>(7, 0));
}

TEST(BooleanMap, CopyRectAndPaste) {
    TBooleanMap map;
    ASSERT_TRUE(map.SetSize(5, 3));
    map.SetBit(1, 0);
    map.SetBit(2, 1);
    map.SetBit(3, 2);
    auto copy = map.CopyRect({0, 1, 3, 3}); // top 0, left 1, 3 x 3
    ASSERT_TRUE(copy);
    EXPECT_EQ(RowText(*copy, 0), "#..");
    EXPECT_EQ(RowText(*copy, 1), ".#.");
    EXPECT_EQ(RowText(*copy, 2), "..#");

    auto partly = map.CopyRect({1, 3, 4, 4}); // reaches past the map: clear there
    ASSERT_TRUE(partly);
    EXPECT_EQ(RowText(*partly, 0), "....");
    EXPECT_EQ(RowText(*partly, 1), "#...");

    TBooleanMap target;
    ASSERT_TRUE(target.SetSize(4, 3));
    // Copy rows 0 to 2 land on rows -1 to 1; row 0 gets copy row 1 with its bit in column 3, and
    // copy row 2's bit at column 4 is cut off.
    target.Paste(2, -1, *copy, {0, 0, 3, 3}); // clipped on the top and the right
    EXPECT_EQ(RowText(target, 0), "...#");
    EXPECT_EQ(RowText(target, 1), "....");

    // Pasting a map onto itself lower down reads each row before it is overwritten.
    map.Paste(0, 1, map, {0, 0, 5, 2});
    EXPECT_EQ(RowText(map, 0), ".#...");
    EXPECT_EQ(RowText(map, 1), ".#...");
    EXPECT_EQ(RowText(map, 2), "..#..");
}

TEST(BooleanMap, RefusedResizeKeepsTheMap) {
    testing::FakeServices fakes;
    TBooleanMap map;
    ASSERT_TRUE(map.SetSize(16, 16));
    map.SetBit(3, 3);
    fakes.memory.freeBytes = 100;
    // 1000 x 1000 bits need about 125000 bytes, above the 100 the fake reports free, so the map
    // keeps its size and bits.
    EXPECT_FALSE(map.SetSize(1000, 1000));
    EXPECT_EQ(map.Width(), 16);
    EXPECT_TRUE(map.GetBit(3, 3));
    // With too little memory, CopyRect returns null rather than a partial map.
    EXPECT_EQ(map.CopyRect({0, 0, 1000, 1000}), nullptr);
}

TEST(BooleanMap, WideAndTallMapAddressesPastTwoGigabits) {
    TBooleanMap map;
    ASSERT_TRUE(map.SetSize(32768, 70000));
    // 32768 x 70000 bits exceed 2^31, so a bit's address does not fit in 31 bits.
    EXPECT_EQ(map.ByteCount(), int64_t(4096) * 70000);
    map.SetBit(32767, 69999);
    EXPECT_TRUE(map.GetBit(32767, 69999));
    // 65536 rows of 32768 bits make 2^31 bits, so an address cut to 31 bits would land 65536 rows
    // higher.
    EXPECT_FALSE(map.GetBit(32767, 69999 - 65536)); // where a wrapped address would land
    // Column 32767 is the last bit of its byte, mask 0x01, in the map's last byte.
    EXPECT_EQ(map.Bits()[map.ByteCount() - 1], 0x01);
    std::vector<uint8_t> ones(40, 1), back(40, 0);
    // Only the first 20 elements fall inside the last 20 columns; the rest are dropped on write
    // and read back as clear.
    map.WriteLine(32768 - 20, 69998, 40, ones.data());
    map.ReadLine(32768 - 20, 69998, 40, back.data());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(back[size_t(i)] != 0, i < 20) << i;
}

} // namespace
} // namespace quillet
