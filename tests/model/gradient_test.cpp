/*
 * Tests TGradient, a run of palette indices from start to end in either direction. It checks the
 * defaults and Reverse, wrapped lookup by step count, and stepping with FirstIndex and NextIndex.
 * It also checks mapping a fraction to an index with no, ordered or jittered dithering, one step
 * of colour cycling on a TPalette, and the striped preview DrawPreview paints from palette
 * colours.
 */
#include "model/gradient.h"
#include "model/palette.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

TGradient Range(int start, int end) {
    TGradient g;
    g.SetRange(start, end);
    return g;
}

TEST(TGradientTest, NewGradientAndRange) {
    TGradient g;
    EXPECT_EQ(g.start, 0);
    EXPECT_EQ(g.end, 15);
    EXPECT_EQ(g.Length(), 16);
    EXPECT_FALSE(g.enabled);
    g.position = 5;
    // Reverse swaps the ends and resets position to 0.
    g.Reverse();
    EXPECT_EQ(g.start, 15);
    EXPECT_EQ(g.end, 0);
    EXPECT_EQ(g.position, 0);
    EXPECT_TRUE(g.Descending());
}

TEST(TGradientTest, IndexAtWrapsBothWays) {
    struct Row {
        int start, end;
        int64_t k;
        int expected;
    } rows[] = {
        {10, 13, 0, 10}, {10, 13, 5, 11}, {13, 10, 1, 12}, {13, 10, 4, 13}, {10, 13, -1, 13}, {7, 7, 99, 7},
    };
    // Steps wrap modulo the length in both directions: 10..13 has length 4, so step 5 gives 11 and
    // step -1 gives 13; a descending run such as 13..10 counts down.
    for (const auto& r : rows)
        EXPECT_EQ(Range(r.start, r.end).IndexAt(r.k), r.expected) << r.k;
}

TEST(TGradientTest, FirstAndNextIndex) {
    TGradient g = Range(20, 17);
    std::vector<int> seen = {g.FirstIndex()};
    for (int i = 0; i < 5; ++i)
        seen.push_back(g.NextIndex());
    // After FirstIndex returns the start, NextIndex steps towards the end and wraps from 17 back
    // to 20.
    EXPECT_EQ(seen, (std::vector<int>{20, 19, 18, 17, 20, 19}));

    TGradient single = Range(9, 9);
    EXPECT_EQ(single.Length(), 1);
    single.FirstIndex();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(single.NextIndex(), 9);
}

TEST(TGradientTest, IndexForFraction) {
    testing::FakeServices fakes;
    struct Row {
        int start, end;
        double f;
        int expected;
    } rows[] = {
        {31, 16, 1.0, 16}, {31, 16, 0.0, 31}, {0, 15, 0.5, 8}, // 7.5 rounds to even
        {0, 15, 0.3, 4},   {5, 5, 0.7, 5},    {0, 15, 1.7, 15}, {0, 15, -0.4, 0},
    };
    // Fractions outside 0..1 are clamped, so 1.7 gives 15 and -0.4 gives 0, and 1.0 on 31..16
    // reaches the end, 16.
    for (const auto& r : rows)
        EXPECT_EQ(Range(r.start, r.end).IndexForFraction(r.f, kDitherNone, 0, 0), r.expected) << r.f;

    // Ordered: a position half-way between two indices takes the upper one on about half the pixels.
    TGradient g = Range(0, 1);
    int upper = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            upper += g.IndexForFraction(0.5, kDitherOrdered, x, y);
    // Exactly half of the 256 cells of the 16 x 16 matrix take the upper index.
    EXPECT_EQ(upper, 128);
    EXPECT_EQ(g.IndexForFraction(1.0, kDitherOrdered, 3, 3), 1);
    EXPECT_EQ(g.IndexForFraction(0.0, kDitherOrdered, 3, 3), 0);
    // Jittered lookups move y upwards; negative coordinates must still index the matrix.
    for (int i = 0; i < 32; ++i) {
        // 0.55 along 40..30 is 34.5, so only the two neighbours 35 and 34 are acceptable.
        int v = Range(40, 30).IndexForFraction(0.55, kDitherJittered, -i, -i);
        EXPECT_TRUE(v == 35 || v == 34) << v;
    }
}

TEST(TGradientTest, CycleStepMovesColoursTowardsTheEnd) {
    struct Row {
        int start, end;
        std::vector<int> reds; // entries 10..13 after one step
    } rows[] = {{10, 13, {13, 10, 11, 12}}, {13, 10, {11, 12, 13, 10}}, {11, 12, {10, 12, 11, 13}}};
    // One step moves every colour one place towards the end, and the end colour wraps to the
    // start. For 11..12 the two entries simply swap, while 10 and 13 stay.
    for (const auto& r : rows) {
        TPalette p;
        TGradient g = Range(r.start, r.end);
        g.enabled = true;
        g.speed = 3;
        EXPECT_TRUE(g.CycleStep(p));
        std::vector<int> reds;
        for (int i = 10; i < 14; ++i)
            reds.push_back(p.GetEntries()[i].red);
        EXPECT_EQ(reds, r.reds) << r.start << "-" << r.end;
    }
    TPalette p;
    TGradient idle = Range(10, 13);
    idle.enabled = true; // speed 0: no cycling
    EXPECT_FALSE(idle.CycleStep(p));
    EXPECT_EQ(p.GetEntries()[10].red, 10);
}

TEST(TGradientTest, DrawPreviewPaintsEqualStripes) {
    TPalette p;
    p.SetColorRGB(4, 255, 0, 0);
    p.SetColorRGB(3, 0, 0, 255);
    TGradient g = Range(4, 3);
    std::vector<uint32_t> image(6 * 2, 0);
    // Six columns over two entries give stripes three pixels wide, starting with the start colour.
    // Pixels are 0xAARRGGBB with full alpha, and the second row repeats the first.
    g.DrawPreview(image.data(), 6, 2, p);
    EXPECT_EQ(image[0], 0xFFFF0000u);
    EXPECT_EQ(image[2], 0xFFFF0000u);
    EXPECT_EQ(image[3], 0xFF0000FFu);
    EXPECT_EQ(image[6 + 5], 0xFF0000FFu);
}

} // namespace
} // namespace quillet
