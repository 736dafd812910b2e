/*
 * Tests TMemory, a byte block with clipped access, together with the free byte helpers. SetSize
 * allocates 8 bytes beyond the request, while SetExactSize allocates exactly that size; a refused
 * resize keeps the old block and its bytes. Every read and write is clipped to the block and
 * returns how much it handled, so an empty block takes nothing wherever a write aims. Strided
 * walks stop at the first position past the end, and the conditional writes choose positions by
 * key, allow table or mask.
 */
#include "model/memory.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace quillet {
namespace {

TEST(Memory, PlaneBlockCarriesSlackAndClipsWrites) {
    TMemory block;
    EXPECT_EQ(block.Address(), nullptr);
    EXPECT_TRUE(block.SetSize(100));
    // 100 bytes requested plus 8 bytes of slack.
    EXPECT_EQ(block.Size(), 108);
    const std::vector<uint8_t> ten(10, 0xAB);
    // Only offsets 105 to 107 lie inside 108 bytes, so 3 of the 10 bytes are written.
    EXPECT_EQ(block.Write(ten.data(), 105, 10), 3);
    EXPECT_EQ(*block.Address(107), 0xAB);
    EXPECT_EQ(*block.Address(104), 0); // fresh blocks are zeroed

    struct Case {
        int64_t offset, count, expected;
    };
    // A negative offset or a start at 108 moves nothing rather than a clipped part. Counts of zero
    // or below also move nothing, and offset 100 with 20 reaches only the last 8 bytes.
    const Case cases[] = {{-1, 5, 0}, {108, 1, 0}, {0, 0, 0}, {0, -3, 0}, {100, 20, 8}, {0, 10, 10}};
    std::vector<uint8_t> buffer(20);
    for (const auto& c : cases) {
        // The source holds 10 bytes, so writes are capped at 10, while reads use the full count.
        EXPECT_EQ(block.Write(ten.data(), c.offset, std::min<int64_t>(c.count, 10)),
                  std::min<int64_t>(c.expected, 10))
            << c.offset;
        EXPECT_EQ(block.Read(buffer.data(), c.offset, c.count), c.expected) << c.offset;
    }
    // Address at the size itself, one past the last byte, gives null.
    EXPECT_EQ(block.Address(108), nullptr);
    TMemory none;
    EXPECT_EQ(none.Write(ten.data(), 0, 4), 0);
    EXPECT_EQ(none.Read(buffer.data(), 0, 4), 0);
}

TEST(Memory, ExactBlockAndSameSizeKeepsContents) {
    TMemory block;
    EXPECT_TRUE(block.SetExactSize(16));
    EXPECT_EQ(block.Size(), 16);
    block.Address()[3] = 9;
    EXPECT_TRUE(block.SetExactSize(16));
    EXPECT_EQ(block.Address()[3], 9);
    // Size 0 releases the block, and a negative size is refused.
    EXPECT_TRUE(block.SetExactSize(0));
    EXPECT_EQ(block.Address(), nullptr);
    EXPECT_FALSE(block.SetSize(-1));
}

TEST(Memory, RefusedResizeKeepsOldBlockAndContents) {
    testing::FakeServices fakes;
    for (bool plane : {true, false}) {
        TMemory block;
        // Both allocation paths must keep the old block when a resize fails.
        ASSERT_TRUE(plane ? block.SetSize(32) : block.SetExactSize(32));
        const int64_t size = block.Size();
        std::memset(block.Address(), 0x5A, size_t(size));
        fakes.memory.freeBytes = 1000;
        EXPECT_FALSE(plane ? block.SetSize(5000) : block.SetExactSize(5000));
        // Free memory is restored before the checks so that the next pass can allocate its 32
        // bytes.
        fakes.memory.freeBytes = uint64_t(8) << 30;
        ASSERT_EQ(block.Size(), size) << plane;
        for (int64_t i = 0; i < size; ++i)
            ASSERT_EQ(block.Address()[i], 0x5A) << plane;
    }
}

TEST(Memory, StridedWalkStopsAtEndOfBlock) {
    TMemory block;
    ASSERT_TRUE(block.SetExactSize(10));
    for (int i = 0; i < 10; ++i)
        block.Address()[i] = uint8_t(i);
    struct Case {
        int64_t offset, step, count, moved;
        std::vector<uint8_t> bytes;
    };
    // A walk from 1 by 3 reads 1, 4 and 7 and stops at 10. A step of 0 or below, or a start at the
    // size, reads nothing.
    const Case cases[] = {
        {1, 3, 10, 3, {1, 4, 7}}, {0, 5, 5, 2, {0, 5}}, // position 10 is past the end
        {9, 4, 3, 1, {9}},        {2, 2, 2, 2, {2, 4}}, {0, 0, 3, 0, {}},
        {0, -1, 3, 0, {}},        {10, 1, 3, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(16, 0xEE);
        EXPECT_EQ(block.ReadStrided(out.data(), c.offset, c.step, c.count), c.moved)
            << c.offset << "/" << c.step;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.moved), c.bytes);
    }
    const uint8_t column[] = {100, 101, 102, 103};
    // Offsets 3 and 7 fit and 11 lies past the 10 bytes, so 2 of the 4 bytes are written.
    EXPECT_EQ(block.WriteStrided(column, 3, 4, 4), 2);
    EXPECT_EQ(block.Address()[3], 100);
    EXPECT_EQ(block.Address()[7], 101);
}

TEST(Memory, ConditionalWrites) {
    const std::array<uint8_t, 6> source = {1, 2, 0, 4, 0, 6};
    const std::array<uint8_t, 6> mask = {1, 0, 1, 1, 0, 1};
    std::array<uint8_t, 256> allow{};
    allow[2] = allow[4] = 1;
    using Op = int64_t (*)(TMemory&, const uint8_t*, const uint8_t*, const uint8_t*);
    struct Case {
        const char* name;
        Op op;
        std::array<uint8_t, 6> expected; // block starts as 9s
    };
    // Skipping leaves positions where the source equals the key 0. Where-allowed writes only
    // source values whose allow entry is set (2 and 4). Where-mask writes wherever the mask is
    // nonzero, even a source 0. Where-not-mask takes the other positions. Mask-or-colour writes 7
    // where the mask is zero. Mask-skipping needs both a set mask and a source other than 0.
    const Case cases[] = {
        {"skipping",
         [](TMemory& m, const uint8_t* s, const uint8_t*, const uint8_t*) {
             return m.WriteSkipping(s, 0, 0, 6);
         },
         {1, 2, 9, 4, 9, 6}},
        {"where allowed",
         [](TMemory& m, const uint8_t* s, const uint8_t*, const uint8_t* a) {
             return m.WriteWhereAllowed(s, 0, a, 6);
         },
         {9, 2, 9, 4, 9, 9}},
        {"where mask",
         [](TMemory& m, const uint8_t* s, const uint8_t* k, const uint8_t*) {
             return m.WriteWhereMask(0, s, 6, k);
         },
         {1, 9, 0, 4, 9, 6}},
        {"where not mask",
         [](TMemory& m, const uint8_t* s, const uint8_t* k, const uint8_t*) {
             return m.WriteWhereNotMask(0, s, 6, k);
         },
         {9, 2, 9, 9, 0, 9}},
        {"mask or colour",
         [](TMemory& m, const uint8_t* s, const uint8_t* k, const uint8_t*) {
             return m.WriteMaskOrColor(0, s, 7, 6, k);
         },
         {1, 7, 0, 4, 7, 6}},
        {"mask skipping",
         [](TMemory& m, const uint8_t* s, const uint8_t* k, const uint8_t*) {
             return m.WriteWhereMaskSkipping(0, s, 0, 6, k);
         },
         {1, 9, 9, 4, 9, 6}},
    };
    for (const auto& c : cases) {
        TMemory block;
        ASSERT_TRUE(block.SetExactSize(6));
        std::memset(block.Address(), 9, 6);
        // Every variant returns 6, the number of positions examined, although fewer bytes change.
        EXPECT_EQ(c.op(block, source.data(), mask.data(), allow.data()), 6) << c.name;
        std::array<uint8_t, 6> got;
        std::memcpy(got.data(), block.Address(), 6);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// An empty block takes nothing, wherever a write aims: no pointer may be formed off a missing block.
TEST(Memory, EmptyBlockTakesNoWrite) {
    TMemory empty;
    const std::array<uint8_t, 4> source = {1, 2, 3, 4};
    const std::array<uint8_t, 4> mask = {1, 1, 1, 1};
    std::array<uint8_t, 256> allow{};
    allow.fill(1);
    // An offset at the start and one beyond it must both return 0.
    for (const int64_t offset : {0, 5}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(empty.WriteSkipping(source.data(), offset, 0, 4), 0);
        EXPECT_EQ(empty.WriteWhereAllowed(source.data(), offset, allow.data(), 4), 0);
        EXPECT_EQ(empty.WriteWhereMask(offset, source.data(), 4, mask.data()), 0);
        EXPECT_EQ(empty.WriteWhereNotMask(offset, source.data(), 4, mask.data()), 0);
        EXPECT_EQ(empty.WriteMaskOrColor(offset, source.data(), 7, 4, mask.data()), 0);
        EXPECT_EQ(empty.WriteWhereMaskSkipping(offset, source.data(), 0, 4, mask.data()), 0);
    }
}

TEST(Memory, ByteHelpers) {
    std::vector<uint8_t> bytes = {3, 1, 3, 2};
    // Bytes equal to 3 become 255 and all others become 0.
    MapBytes(bytes.data(), 4, 0, 255, 3);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 0, 255, 0}));

    const std::vector<uint8_t> source = {5, 6, 5, 7};
    std::vector<uint8_t> target(4, 0);
    // Only bytes where the source equals 5 receive 1; the others keep their old value.
    SetWhere(source.data(), target.data(), 1, 5, 4);
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 0, 1, 0}));
    // Now the positions where the source differs from 5 receive 2.
    SetWhereNot(source.data(), target.data(), 2, 5, 4);
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 2, 1, 2}));

    std::vector<uint8_t> words(13, 0);
    // Three 32-bit words from byte offset 1 fill bytes 1 to 12 and leave byte 0; the expected
    // bytes give each word lowest byte first.
    FillWords(words.data(), 1, 3, 0x11223344); // unaligned start
    EXPECT_EQ(words, (std::vector<uint8_t>{0, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33,
                                           0x22, 0x11}));

    std::vector<uint8_t> run = {1, 2, 3, 4, 5};
    ReverseBytes(run.data(), 5);
    EXPECT_EQ(run, (std::vector<uint8_t>{5, 4, 3, 2, 1}));
}

} // namespace
} // namespace quillet
