/*
 * Pins down the reduction of true-colour or indexed pictures into indexed frames with 256-entry
 * palettes. ExactColors lists a picture's colours when at most 256 occur. ReduceBitmapToFrame and
 * BitmapToFrame use that list or a quantised palette and write only the area that frame and
 * picture share. They return an empty string on success, or an error text that leaves the frame
 * untouched. RemapDithered moves a frame onto a new palette, and BuildOptimizedPalette builds one
 * palette from several frames; both report cancel or failure in a result and then leave their
 * targets alone. Blank gives frames a distinct, non-black palette so that overwritten and cleared
 * entries show up.
 */
#include "colour/reduce.h"

#include "base/texts.h"
#include "colour/fixtures.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace quillet {
namespace {

using testing::MakeDistinctColours;
using testing::MakePlasma;

// Every default entry is distinct and none is black (entry 0 has green 255, entry 255 red 255), so
// entries found zero were cleared by the code under test.
IndexedImage Blank(int32_t width, int32_t height, uint8_t fill = 0) {
    IndexedImage frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(size_t(width) * size_t(height), fill);
    for (int i = 0; i < 256; ++i)
        frame.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 1};
    return frame;
}

// Packs a BGRA pixel as 0xRRGGBB, ignoring alpha; the overload below likewise ignores the fourth
// palette field, so pixels and entries compare directly.
uint32_t Rgb(const uint8_t* bgra) {
    return uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
}
uint32_t Rgb(const TPaletteEntry& e) {
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

std::set<uint32_t> ColoursOf(const RgbaImage& image) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i < image.bgra.size(); i += 4)
        colours.insert(Rgb(&image.bgra[i]));
    return colours;
}

int Brightness(const TPaletteEntry& e) {
    // Weighted luma, rounded; e.g. (200, 100, 40) gives 60 + 59 + 4.4 = 123.4, so 123.
    return int(std::nearbyint(0.3 * e.red + 0.59 * e.green + 0.11 * e.blue));
}

TEST(ExactColors, CountsUpTo256DistinctColoursSortedByBrightness) {
    struct Case {
        int colours;
        bool found;
    };
    // 256 is the largest count that still fits; 257 must give no result at all.
    for (const Case c : {Case{1, true}, Case{200, true}, Case{256, true}, Case{257, false}}) {
        SCOPED_TRACE(c.colours);
        const RgbaImage image = MakeDistinctColours(37, 23, c.colours);
        const auto exact = ExactColors(image);
        ASSERT_EQ(exact.has_value(), c.found);
        if (!c.found) continue;
        EXPECT_EQ(exact->count, c.colours);
        std::set<uint32_t> listed;
        for (int i = 0; i < exact->count; ++i)
            listed.insert(Rgb(exact->palette[i]));
        EXPECT_EQ(listed, ColoursOf(image));
        // Entries must run from brightest to darkest, equal brightness allowed.
        for (int i = 1; i < exact->count; ++i)
            EXPECT_GE(Brightness(exact->palette[i - 1]), Brightness(exact->palette[i])) << i;
        for (int i = exact->count; i < 256; ++i)
            EXPECT_EQ(exact->palette[i], TPaletteEntry{}) << i;
    }
}

TEST(ReduceBitmapToFrame, UsesAtMostTheRequestedColours) {
    testing::FakeServices fakes;
    const RgbaImage plasma = MakePlasma(96, 64, 3);
    // More than 256 colours rules out the exact-palette path, so a real reduction happens.
    ASSERT_GT(ColoursOf(plasma).size(), 256u);
    for (int n : {1, 2, 16, 256})
        for (auto option : {TReductionOption::NearestColor, TReductionOption::ErrorDiffusion}) {
            SCOPED_TRACE(::testing::Message() << n << " colours, option " << int(option));
            IndexedImage frame = Blank(96, 64);
            ASSERT_EQ(ReduceBitmapToFrame(plasma, frame, n, false, option), "");
            std::set<int> used(frame.pixels.begin(), frame.pixels.end());
            EXPECT_LE(int(used.size()), n);
            // The largest index used must lie below n, so only the first n entries are used.
            EXPECT_LT(*used.rbegin(), n);
            EXPECT_LE(frame.colours, n);
            // Blank's palette has no black entry, so zeros here show that the reduction cleared
            // the unused tail.
            for (int i = frame.colours; i < 256; ++i)
                EXPECT_EQ(Rgb(frame.palette[i]), 0u) << i;
        }
}

TEST(ReduceBitmapToFrame, KeepsEveryColourOfAPictureWithFewColours) {
    testing::FakeServices fakes;
    const RgbaImage image = MakeDistinctColours(40, 30, 200);
    for (auto option : {TReductionOption::NearestColor, TReductionOption::ErrorDiffusion}) {
        IndexedImage frame = Blank(40, 30);
        ASSERT_EQ(ReduceBitmapToFrame(image, frame, 256, false, option), "");
        // 99.0 is what these tests expect from Psnr for a picture reproduced exactly.
        EXPECT_EQ(testing::Psnr(image, frame), 99.0);
        EXPECT_EQ(frame.colours, 200);
        // A picture that fits gets exactly the ExactColors palette, in the same order, whichever
        // option is chosen.
        EXPECT_EQ(frame.palette, ExactColors(image)->palette);
    }
}

// With fewer colours requested than the picture has, the exact palette must not be used.
TEST(ReduceBitmapToFrame, PictureWithMoreColoursThanRequestedIsReduced) {
    testing::FakeServices fakes;
    const RgbaImage image = MakeDistinctColours(40, 30, 200);
    IndexedImage frame = Blank(40, 30);
    ASSERT_EQ(ReduceBitmapToFrame(image, frame, 100, false, TReductionOption::NearestColor), "");
    EXPECT_LE(std::set<uint8_t>(frame.pixels.begin(), frame.pixels.end()).size(), 100u);
    EXPECT_LE(frame.colours, 100);
}

TEST(ReduceBitmapToFrame, WithFramePaletteMapsOntoItAndKeepsIt) {
    testing::FakeServices fakes;
    const RgbaImage plasma = MakePlasma(50, 40, 1);
    for (auto option : {TReductionOption::NearestColor, TReductionOption::ErrorDiffusion}) {
        IndexedImage frame = Blank(50, 40);
        const TPaletteEntries before = frame.palette;
        // With true the frame's own palette is used and must stay as it was.
        ASSERT_EQ(ReduceBitmapToFrame(plasma, frame, 64, true, option), "");
        EXPECT_EQ(frame.palette, before);
        if (option == TReductionOption::ErrorDiffusion) {
            for (uint8_t p : frame.pixels)
                ASSERT_LT(p, 64); // the colour map is the first 64 entries
        }
    }
}

TEST(ReduceBitmapToFrame, WritesOnlyTheCommonArea) {
    testing::FakeServices fakes;
    const RgbaImage image = MakeDistinctColours(6, 3, 4);
    // A 6 by 3 picture over a 4 by 5 frame filled with 77: only the 4 by 3 corner is shared.
    IndexedImage frame = Blank(4, 5, 77);
    ASSERT_EQ(ReduceBitmapToFrame(image, frame, 256, false, TReductionOption::NearestColor), "");
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t p = frame.pixels[size_t(y) * 4 + size_t(x)];
            if (y < 3)
                EXPECT_EQ(Rgb(frame.palette[p]), Rgb(&image.bgra[(size_t(y) * 6 + size_t(x)) * 4]))
                    << x << "," << y;
            else
                EXPECT_EQ(p, 77) << x << "," << y;
        }
}

TEST(ReduceBitmapToFrame, ErrorsLeaveTheFrameUnchanged) {
    testing::FakeServices fakes;
    const RgbaImage plasma = MakePlasma(20, 20, 2);
    RgbaImage truncated = plasma;
    // One byte short of width * height * 4 must be rejected with the not-24-bit key.
    truncated.bgra.resize(truncated.bgra.size() - 1);
    struct Case {
        const char* name;
        const RgbaImage* bitmap;
        int colours;
        uint64_t freeBytes;
        const char* key;
    };
    const Case cases[] = {
        {"truncated pixels", &truncated, 16, uint64_t(1) << 30, "STRING_CONST.colour.error.not24Bit"},
        {"no colours", &plasma, 0, uint64_t(1) << 30, "STRING_CONST.colour.error.colourCount"},
        {"257 colours", &plasma, 257, uint64_t(1) << 30, "STRING_CONST.colour.error.colourCount"},
        {"no memory", &plasma, 16, 1024, "STRING_CONST.0016"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every case; the last case's 1024 bytes stay in effect after the loop.
        fakes.memory.freeBytes = c.freeBytes;
        IndexedImage frame = Blank(20, 20, 5);
        const IndexedImage before = frame;
        EXPECT_EQ(ReduceBitmapToFrame(*c.bitmap, frame, c.colours, false, TReductionOption::ErrorDiffusion),
                  Text(c.key));
        EXPECT_EQ(frame.pixels, before.pixels);
        EXPECT_EQ(frame.palette, before.palette);

        // The conversion behind file import passes the error on and leaves the alpha frame too.
        RgbaImage withAlpha = *c.bitmap;
        withAlpha.hasAlpha = true;
        IndexedImage alpha = Blank(20, 20, 9);
        // This overload takes the alpha frame by pointer and the colour count last; on error the
        // alpha frame keeps its 20 * 20 = 400 bytes of 9.
        EXPECT_EQ(BitmapToFrame(withAlpha, frame, &alpha, false, TReductionOption::NearestColor, c.colours),
                  Text(c.key));
        EXPECT_EQ(frame.pixels, before.pixels);
        EXPECT_EQ(alpha.pixels, std::vector<uint8_t>(400, 9));
    }
    // Free memory is still 1024 from the last case, so the expected key shows that a frame of no
    // size is reported ahead of the memory error.
    IndexedImage empty;
    EXPECT_EQ(ReduceBitmapToFrame(plasma, empty, 16, false, TReductionOption::NearestColor),
              Text("STRING_CONST.colour.error.invalidFrame"));
}

TEST(BitmapToFrame, CopiesAlphaIntoAGreyAlphaFrame) {
    testing::FakeServices fakes;
    struct Case {
        const char* name;
        uint8_t alpha[4];
        bool hasAlpha;
        uint8_t expected[4];
    };
    // An alpha channel that is zero everywhere becomes fully opaque; with hasAlpha false the alpha
    // frame keeps its fill of 7.
    const Case cases[] = {
        {"alpha kept", {0, 80, 255, 3}, true, {0, 80, 255, 3}},
        {"all zero becomes opaque", {0, 0, 0, 0}, true, {255, 255, 255, 255}},
        {"no alpha leaves the alpha frame", {10, 20, 30, 40}, false, {7, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage image = MakeDistinctColours(2, 2, 3);
        image.hasAlpha = c.hasAlpha;
        for (int i = 0; i < 4; ++i)
            image.bgra[size_t(i) * 4 + 3] = c.alpha[i];
        IndexedImage frame = Blank(2, 2), alpha = Blank(2, 2, 7);
        ASSERT_EQ(BitmapToFrame(image, frame, &alpha, false, TReductionOption::NearestColor, 256), "");
        EXPECT_EQ(alpha.pixels, std::vector<uint8_t>(c.expected, c.expected + 4));
        if (c.hasAlpha) {
            // With alpha, the alpha frame gets a grey ramp, entry i = (i, i, i), so each index
            // stands for its own opacity level.
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(alpha.palette[i], (TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
        }
        EXPECT_EQ(testing::Psnr(image, frame), 99.0);
    }
}

TEST(BitmapToFrame, IndexedPictureGivesItsPaletteAndIndices) {
    IndexedImage source;
    source.width = 3;
    source.height = 2;
    source.pixels = {0, 1, 2, 2, 1, 0};
    source.colours = 3;
    for (int i = 0; i < 256; ++i)
        source.palette[i] = {9, 9, 9, 0}; // beyond `colours`: must not leak
    source.palette[0] = {1, 2, 3, 0};
    source.palette[1] = {4, 5, 6, 0};
    source.palette[2] = {7, 8, 9, 0};
    IndexedImage frame = Blank(2, 3, 200);
    // A 3 by 2 source into a 2 by 3 frame: row 0 takes source 0, 1; row 1 takes 2, 1 from the
    // source's second row; row 2 keeps 200.
    BitmapToFrame(source, frame);
    EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{0, 1, 2, 1, 200, 200}));
    EXPECT_EQ(frame.palette[2], (TPaletteEntry{7, 8, 9, 0}));
    // Entries past the source's three colours become zero instead of copying the source's 9s.
    EXPECT_EQ(frame.palette[3], TPaletteEntry{});
}

TEST(RemapDithered, PaletteHoldingEveryColourChangesNoPixel) {
    testing::FakeServices fakes;
    IndexedImage frame = Blank(33, 17);
    // Indices i * 7 mod 256 spread the pixels over all 256 entries.
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = uint8_t(i * 7 % 256);
    const IndexedImage before = frame;
    // The same colours, and the same colours in reverse order.
    TPaletteEntries reversed;
    for (int i = 0; i < 256; ++i)
        reversed[i] = frame.palette[255 - i];
    // Every colour exists in each target, so each pixel must keep its exact colour; the indices
    // must also stay the same only when the target is the frame's own palette.
    const TPaletteEntries* targets[] = {&before.palette, &reversed};
    for (const TPaletteEntries* target : targets) {
        IndexedImage remapped = before;
        ASSERT_TRUE(RemapDithered(remapped, *target).Ok());
        EXPECT_EQ(remapped.palette, *target);
        for (size_t i = 0; i < remapped.pixels.size(); ++i)
            ASSERT_EQ(Rgb(remapped.palette[remapped.pixels[i]]), Rgb(before.palette[before.pixels[i]])) << i;
        if (target == &before.palette) {
            EXPECT_EQ(remapped.pixels, before.pixels);
        }
    }
}

TEST(RemapDithered, CancelOrFailureLeavesTheFrameAsItWas) {
    testing::FakeServices fakes;
    IndexedImage frame = Blank(16, 40);
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = uint8_t(i % 251);
    const IndexedImage before = frame;
    TPaletteEntries grey;
    for (int i = 0; i < 256; ++i)
        grey[i] = {uint8_t(i & 0xF0), uint8_t(i & 0xF0), uint8_t(i & 0xF0), 0};

    fakes.progress.cancelAfterPolls = 20; // half-way through the rows
    TColourResult cancelled = RemapDithered(frame, grey);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(frame.pixels, before.pixels);
    EXPECT_EQ(frame.palette, before.palette);

    // -1 lets the remaining runs go on without a cancel.
    fakes.progress.cancelAfterPolls = -1;
    fakes.memory.freeBytes = 100;
    TColourResult failed = RemapDithered(frame, grey);
    EXPECT_EQ(failed.error, Text("STRING_CONST.0016"));
    EXPECT_EQ(frame.pixels, before.pixels);
    EXPECT_EQ(frame.palette, before.palette);

    fakes.memory.freeBytes = uint64_t(1) << 30;
    EXPECT_TRUE(RemapDithered(frame, grey).Ok());
    EXPECT_EQ(frame.palette, grey);
    EXPECT_EQ(fakes.progress.percents.back(), 0); // the gauge is hidden at the end
}

TEST(BuildOptimizedPalette, ExactEntriesWhenTheyFitElseMedianCut) {
    testing::FakeServices fakes;
    IndexedImage a = Blank(8, 8), b = Blank(8, 8);
    for (size_t i = 0; i < 64; ++i) {
        a.pixels[i] = uint8_t(i % 4);      // 0..3
        b.pixels[i] = uint8_t(10 + i % 3); // 10..12, read through the first picture's palette
    }
    for (int i = 0; i < 256; ++i)
        a.palette[i] = {uint8_t(i * 40), uint8_t(255 - i * 20), uint8_t(i * 60), 1};
    // Entry 2 copies entry 1, so merging drops one of the seven used indices; b's indices 10..12
    // read through the same palette add three more colours.
    a.palette[2] = a.palette[1]; // a duplicate entry
    b.palette = a.palette;
    const IndexedImage* both[] = {&a, &b};

    struct Case {
        const char* name;
        int colours;
        bool merge;
        bool exact;
        int expectEntries; // leading entries that are not all-zero
    };
    // Merged, the seven used indices give six colours; unmerged they stay seven, which fit a count
    // of 7 but not of 6, where median cut must fill exactly 6 entries.
    const Case cases[] = {
        {"exact, merged", 6, true, true, 6},    // 0,1,3,10,11,12
        {"exact, unmerged", 7, false, true, 7}, // 0,1,2,3,10,11,12
        {"unmerged does not fit", 6, false, true, 6},
        {"median cut", 3, true, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPaletteEntries result;
        // Prefilled with non-zero entries so the test sees the unused tail being zeroed.
        result.fill({1, 1, 1, 1});
        ASSERT_TRUE(BuildOptimizedPalette(both, c.colours, c.merge, c.exact, result).Ok());
        int entries = 0;
        // Counting stops at the first all-zero entry; no used colour is all zero, so this counts
        // the filled slots.
        while (entries < 256 && !(result[entries] == TPaletteEntry{}))
            ++entries;
        EXPECT_EQ(entries, c.expectEntries);
        for (int i = entries; i < 256; ++i)
            ASSERT_EQ(result[i], TPaletteEntry{}) << i;
    }
    TPaletteEntries exact;
    ASSERT_TRUE(BuildOptimizedPalette(both, 6, true, true, exact).Ok());
    // Exact entries keep index order and drop the duplicate: slot 1 is a's entry 1, slot 2 its
    // entry 3, slots 3 to 5 its entries 10 to 12.
    EXPECT_EQ(exact[0], a.palette[0]);
    EXPECT_EQ(exact[2], a.palette[3]);
    EXPECT_EQ(exact[5], a.palette[12]);
}

TEST(BuildOptimizedPalette, CancelAndBadCountsLeaveTheResult) {
    testing::FakeServices fakes;
    IndexedImage a = Blank(4, 4), b = Blank(4, 4);
    // 32 distinct indices across both frames, more than the 4 asked for, so median cut is needed.
    for (size_t i = 0; i < 16; ++i)
        a.pixels[i] = uint8_t(i * 16), b.pixels[i] = uint8_t(i * 16 + 1);
    const IndexedImage* both[] = {&a, &b};
    TPaletteEntries result;
    result.fill({1, 2, 3, 4});
    const TPaletteEntries before = result;
    // 0 cancels at the first poll; the result must be left exactly as it was.
    fakes.progress.cancelAfterPolls = 0;
    EXPECT_TRUE(BuildOptimizedPalette(both, 4, true, false, result).cancelled);
    EXPECT_EQ(result, before);
    fakes.progress.cancelAfterPolls = -1;
    // Counts outside 1..256 are rejected with the same key as ReduceBitmapToFrame uses.
    for (int bad : {0, 257}) {
        EXPECT_EQ(BuildOptimizedPalette(both, bad, true, false, result).error,
                  Text("STRING_CONST.colour.error.colourCount"));
        EXPECT_EQ(result, before);
    }
}

} // namespace
} // namespace quillet
