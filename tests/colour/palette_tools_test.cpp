/*
 * Checks palette tools that work on buffers of 8-bit palette indices: counting used indices,
 * compacting with remap tables, blanking unused or duplicate entries, swapping indices, clearing
 * pixels under zero alpha, quantizing channels and importing brush colours, plus the messages
 * shown to the user.
 */
#include "colour/palette_tools.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quillet {
namespace {

// If the tool reports the count as failed, the test fails.
TColourCounts CountsOf(const std::vector<uint8_t>& pixels) {
    TColourCounts counts{};
    EXPECT_TRUE(CountIndices(pixels.data(), int64_t(pixels.size()), counts));
    return counts;
}

// Red equals the index, so entries are distinct; green wraps from i = 86 on.
TPaletteEntries Ramp() {
    TPaletteEntries p;
    for (int i = 0; i < 256; ++i)
        p[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 1};
    return p;
}

TEST(CountIndices, CountsAndStopsWhenCancelled) {
    testing::FakeServices fakes;
    const std::vector<uint8_t> pixels = {3, 3, 7, 0, 3};
    const TColourCounts counts = CountsOf(pixels);
    EXPECT_EQ(counts[3], 3u);
    EXPECT_EQ(UsedIndexCount(counts), 3);
    EXPECT_EQ(UsedIndexesMessage(3), "There are 3 used Palette indexes in this Image/Layer!");

    // 9 MiB of pixels. With cancelAfterPolls at 0 the first poll cancels, so the call given the
    // extra true argument returns false.
    std::vector<uint8_t> big(size_t(9) << 20, 1);
    TColourCounts partial{};
    fakes.progress.cancelAfterPolls = 0;
    EXPECT_FALSE(CountIndices(big.data(), int64_t(big.size()), partial, true));
}

// Six distinct indices occur, with 9 listed twice. New positions follow ascending old order, so
// mapping[3] is 42, after 0, 9 and 17, and mapping[6] is -1. Entry 200 equals entry 9 but stays
// separate, which keeps the count at 6.
TEST(CompactColors, KeepsTheRenderingOfEveryPixel) {
    std::mt19937 rng(5);
    const uint8_t usedSet[] = {0, 9, 9, 17, 200, 255, 42};
    std::vector<uint8_t> pixels(300);
    for (auto& p : pixels)
        p = usedSet[rng() % std::size(usedSet)];
    TPaletteEntries palette = Ramp();
    palette[200] = palette[9]; // duplicates are kept, not merged
    const TPaletteRemap remap = CompactColors(palette, CountsOf(pixels));
    EXPECT_EQ(remap.count, 6);
    EXPECT_EQ(remap.mapping[0], 0);
    EXPECT_EQ(remap.mapping[3], 42);
    EXPECT_EQ(remap.mapping[6], -1);
    for (int i = remap.count; i < 256; ++i)
        EXPECT_EQ(remap.palette[i], TPaletteEntry{});

    std::vector<uint8_t> moved = pixels;
    // PixelTableOf turns the new-to-old mapping into an old-to-new pixel table. Every moved pixel
    // must then show the same colour as before.
    ApplyPixelTable(moved.data(), int64_t(moved.size()), PixelTableOf(remap.mapping));
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_LT(moved[i], remap.count);
        ASSERT_EQ(remap.palette[moved[i]], palette[pixels[i]]) << i;
    }
}

// Positions 0 and 1 both name 5, and the first wins. Index 1, named by no position, keeps its own
// value.
TEST(PixelTableOf, IndicesNotNamedStayAndTheFirstPositionWins) {
    TIndexMapping mapping;
    mapping.fill(-1);
    mapping[0] = 5;
    mapping[1] = 5;
    mapping[2] = 0;
    const auto table = PixelTableOf(mapping);
    EXPECT_EQ(table[5], 0);
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(table[1], 1);
    EXPECT_EQ(table[255], 255);
}

TEST(RemoveUnusedColors, BlanksEntriesOfIndicesThatDoNotOccur) {
    testing::FakeServices fakes;
    // Indices 1, 4 and 250 occur, so 3 are used and 253 removed. Each removed entry becomes black
    // with flag 1.
    const TRemoveUnusedResult result = RemoveUnusedColors(Ramp(), CountsOf({1, 1, 4, 250}));
    EXPECT_EQ(result.used, 3);
    EXPECT_EQ(result.removed, 253);
    EXPECT_EQ(result.palette[4], Ramp()[4]);
    EXPECT_EQ(result.palette[5], (TPaletteEntry{0, 0, 0, 1}));
    EXPECT_EQ(UnusedRemovedMessage(result.removed, result.used),
              "253 Colors deleted.\nImage contains 3 Colors now.");
}

TEST(RemoveDuplicateColors, LaterEqualEntriesBecomeBlack) {
    TPaletteEntries palette = Ramp();
    palette[7] = palette[3];
    // Entries 3 and 8 show that kept entries come back with flag 0.
    palette[7].flag = 9; // flags do not make entries different
    palette[20] = {0, 0, 0, 1};
    const TPaletteEntries result = RemoveDuplicateColors(palette);
    EXPECT_EQ(result[3], (TPaletteEntry{3, 9, 252, 0}));
    EXPECT_EQ(result[7], TPaletteEntry{});
    EXPECT_EQ(result[8], (TPaletteEntry{8, 24, 247, 0}));
    EXPECT_EQ(result[20], TPaletteEntry{});
}

TEST(SwapIndices, ExchangesTwoIndices) {
    std::vector<uint8_t> pixels = {1, 2, 3, 2, 1};
    // Four pixels hold 1 or 2, so 4 change; swapping an index with itself changes nothing.
    EXPECT_EQ(SwapIndices(pixels.data(), 5, 1, 2), 4);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{2, 1, 3, 1, 2}));
    EXPECT_EQ(SwapIndices(pixels.data(), 5, 3, 3), 0);
}

TEST(ClearZeroAlphaPixels, SetsPixelsUnderTransparentAlpha) {
    std::vector<uint8_t> colour = {5, 6, 7, 8}, alpha = {0, 255, 0, 10};
    // Alpha is 0 at pixels 0 and 2, but pixel 2 already holds 7, so only one pixel changes and the
    // count is 1.
    EXPECT_EQ(ClearZeroAlphaPixels(colour.data(), alpha.data(), 4, 0, 7), 1);
    EXPECT_EQ(colour, (std::vector<uint8_t>{7, 6, 7, 8}));
}

// 0xB7 keeps its top three bits, 101, giving 0xA0 plain and 5 × 255 / 7 ≈ 182 stretched. One bit
// counts as two, so 0x7F keeps 01, giving 0x40. Green and blue keep 8 bits and stay unchanged.
TEST(QuantizeChannels, KeepsTopBitsAndStretches) {
    const TPaletteEntries ramp = Ramp();
    EXPECT_EQ(QuantizeChannels(ramp, 8, 8, 8, true), ramp);
    struct Case {
        int bits;
        bool stretch;
        uint8_t in, out;
    };
    for (const Case c :
         {Case{3, true, 0xB7, 182}, Case{3, false, 0xB7, 0xA0}, Case{2, true, 0xFF, 255},
          Case{1, true, 0xFF, 255} /* fewer than 2 bits count as 2 */, Case{1, false, 0x7F, 0x40}}) {
        TPaletteEntries p{};
        p[0] = {c.in, c.in, c.in, 1};
        const TPaletteEntries q = QuantizeChannels(p, c.bits, 8, 8, c.stretch);
        EXPECT_EQ(q[0], (TPaletteEntry{c.out, c.in, c.in, 1})) << c.bits << " bits of " << int(c.in);
    }
}

// Brush colour 2 already exists at target entry 40 and needs no slot, yet it counts as imported.
// The others fill the unused target entries 0, 2 and 4, most used first, 9 uses before 5. So three
// slots import 3, one slot imports 2 and none imports 1, and a slot left over keeps its entry.
TEST(ImportColorsFromBrush, FillsUnusedEntriesMostUsedFirst) {
    testing::FakeServices fakes;
    TPaletteEntries brush{};
    brush[1] = {10, 20, 30, 1};
    brush[2] = {200, 0, 0, 1}; // the target already has it
    brush[3] = {0, 99, 0, 1};
    TColourCounts brushCounts{};
    brushCounts[1] = 5;
    brushCounts[2] = 50;
    brushCounts[3] = 9;

    TPaletteEntries target = Ramp();
    target[40] = {200, 0, 0, 1};
    struct Case {
        const char* name;
        int freeSlots; // the first unused target entries
        int imported;
        std::vector<TPaletteEntry> expectAtFreeSlots;
    };
    const Case cases[] = {
        {"room for all", 3, 3, {{0, 99, 0, 1}, {10, 20, 30, 1}, Ramp()[4]}},
        {"one slot", 1, 2, {{0, 99, 0, 1}}},
        {"no slot", 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every target index is used except the chosen free slots.
        TColourCounts targetCounts;
        targetCounts.fill(1);
        for (int i = 0; i < c.freeSlots; ++i)
            targetCounts[size_t(i) * 2] = 0; // unused: 0, 2, 4
        const TImportResult result = ImportColorsFromBrush(brush, brushCounts, target, targetCounts, false);
        EXPECT_EQ(result.imported, c.imported);
        EXPECT_EQ(result.used, 3);
        for (size_t i = 0; i < c.expectAtFreeSlots.size(); ++i)
            EXPECT_EQ(result.palette[i * 2], c.expectAtFreeSlots[i]) << i;
        EXPECT_EQ(result.palette[1], target[1]); // used entries never change
    }
    TColourCounts none{};
    // With no target index used and the last argument true, the most used brush colour, (200, 0,
    // 0), lands in entry 0 as a grey.
    const TImportResult grey = ImportColorsFromBrush(brush, brushCounts, target, none, true);
    EXPECT_EQ(grey.palette[0], (TPaletteEntry{60, 60, 60, 1})); // Round(0.3*200) for the most used
    EXPECT_EQ(RemapBrushColoursQuestion(2, 3),
              "2 out of 3 Colors successfully imported.\nRemap Brush Colors?");
}

} // namespace
} // namespace quillet
