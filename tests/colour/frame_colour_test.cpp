/*
 * Checks how RGB pictures and palettes become frame content: reduction to a limited palette, an
 * alpha frame filled from image alpha, dithered remapping that a cancel leaves undone, and
 * optimized palettes built over a range of animation frames. Each test first creates FakeServices,
 * whose progress fake can cancel after a set number of polls.
 */
#include "colour/frame_colour.h"

#include "colour/fixtures.h"
#include "model/animation.h"
#include "model/frame.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <set>

namespace quillet {
namespace {

// Rounds each index down to a multiple of step, so step 1 gives 256 distinct reds and step 32 only
// 8 levels; with step 32, index 40 maps to 32.
TPaletteEntries Levels(int step) {
    TPaletteEntries p;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = uint8_t(i / step * step);
        p[i] = {v, uint8_t(255 - v), uint8_t(v / 2), 1};
    }
    return p;
}

// Reducing to 16 colours sets the same palette as current and previous, uses at most 16 entries
// and leaves entry 16 black.
TEST(FrameColour, ReductionGivesTheFrameItsPaletteAsCurrentAndPrevious) {
    testing::FakeServices fakes;
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(40, 30));
    const RgbaImage plasma = testing::MakePlasma(40, 30, 8);
    ASSERT_EQ(ReduceBitmapToFrame(plasma, frame, 16, false, TReductionOption::ErrorDiffusion), "");
    EXPECT_EQ(frame.Palette(), frame.PreviousPalette());
    EXPECT_LE(frame.CountColors(), 16);
    EXPECT_EQ(frame.Palette()[16].red | frame.Palette()[16].green | frame.Palette()[16].blue, 0);

    // An error reaches the caller and leaves both frames alone.
    RgbaImage broken = plasma;
    // Dropping one byte makes the buffer shorter than 40 × 30 × 4, so the conversion must fail
    // with a message.
    broken.bgra.pop_back();
    broken.hasAlpha = true;
    TFrame alpha;
    ASSERT_TRUE(alpha.SetSize(40, 30));
    alpha.Fill(3);
    // A snapshot of palette and pixels, to show the failed call changed neither.
    const TPaletteEntries before = frame.Palette();
    const std::vector<uint8_t> pixels(frame.Pixels(), frame.Pixels() + frame.PixelCount());
    EXPECT_FALSE(BitmapToFrame(broken, frame, &alpha, false, TReductionOption::NearestColor, 256).empty());
    EXPECT_EQ(frame.Palette(), before);
    EXPECT_EQ(std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.PixelCount()), pixels);
    EXPECT_EQ(alpha.GetPixel(5, 5), 3);
}

// Six colours fit a 256-entry palette, so every pixel keeps its exact colour; bgra byte 2 is red
// and byte 0 is blue. Pixel 5, at (2, 1), has alpha 250, which lands as index 250 in the alpha
// frame, whose palette entry is the matching grey.
TEST(FrameColour, BitmapWithAlphaFillsTheAlphaFrame) {
    testing::FakeServices fakes;
    RgbaImage image = testing::MakeDistinctColours(3, 2, 6);
    image.hasAlpha = true;
    for (int i = 0; i < 6; ++i)
        image.bgra[size_t(i) * 4 + 3] = uint8_t(i * 50);
    TFrame frame, alpha;
    ASSERT_TRUE(frame.SetSize(3, 2));
    ASSERT_TRUE(alpha.SetSize(3, 2));
    ASSERT_EQ(BitmapToFrame(image, frame, &alpha, false, TReductionOption::NearestColor, 256), "");
    EXPECT_EQ(alpha.GetPixel(2, 1), 250);
    EXPECT_EQ(alpha.Palette()[250], (TPaletteEntry{250, 250, 250, 1}));
    for (int i = 0; i < 6; ++i) {
        const auto& e = frame.Palette()[frame.GetPixel(i % 3, i / 3)];
        EXPECT_EQ(e.red, image.bgra[size_t(i) * 4 + 2]);
        EXPECT_EQ(e.blue, image.bgra[size_t(i) * 4]);
    }
}

TEST(FrameColour, RemapDitheredReadsThroughTheCurrentPaletteAndCancelKeepsTheFrame) {
    testing::FakeServices fakes;
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(16, 12));
    frame.SetPalette(Levels(1), true, false);
    // Each of the 192 pixels gets its own index, 0 to 191, whose red equals that index.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            frame.SetPixel(x, y, uint8_t(y * 16 + x));
    const std::vector<uint8_t> before(frame.Pixels(), frame.Pixels() + frame.PixelCount());
    const TPaletteEntries coarse = Levels(32);

    // Cancelling on the sixth poll must leave pixels and palette as they were; -1 below turns
    // cancelling off.
    fakes.progress.cancelAfterPolls = 6;
    EXPECT_TRUE(RemapDithered(frame, coarse).cancelled);
    EXPECT_EQ(std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.PixelCount()), before);
    EXPECT_EQ(frame.Palette(), Levels(1));

    fakes.progress.cancelAfterPolls = -1;
    ASSERT_TRUE(RemapDithered(frame, coarse).Ok());
    EXPECT_EQ(frame.Palette(), coarse);
    EXPECT_EQ(frame.PreviousPalette(), coarse);
    // Error diffusion keeps the mean level of the picture.
    double wanted = 0, got = 0;
    for (int64_t i = 0; i < frame.PixelCount(); ++i) {
        wanted += Levels(1)[before[size_t(i)]].red;
        got += coarse[frame.Pixels()[i]].red;
    }
    // The mean red may differ by at most 4 levels.
    EXPECT_NEAR(got / double(frame.PixelCount()), wanted / double(frame.PixelCount()), 4.0);
}

TEST(FrameColour, OptimizedPaletteOverAnAnimationRange) {
    testing::FakeServices fakes;
    TAnimation animation(nullptr, 8, 8);
    ASSERT_TRUE(animation.SetFrameCount(3, false, false));
    for (int n = 1; n <= 3; ++n) {
        TFrame* frame = animation.Frame(n);
        frame->SetPalette(Levels(1), true, false);
        frame->Fill(uint8_t(n * 60)); // one colour per frame
    }
    TPaletteEntries result;
    // Frames 3 … 2 are frames 2 and 3: two colours, taken as they are.
    ASSERT_TRUE(BuildOptimizedPalette(animation, 3, 2, 4, true, true, result).Ok());
    EXPECT_EQ(result[0], Levels(1)[120]);
    EXPECT_EQ(result[1], Levels(1)[180]);
    EXPECT_EQ(result[2], TPaletteEntry{});
    // Median cut over all three.
    ASSERT_TRUE(BuildOptimizedPalette(animation, 1, 3, 8, true, false, result).Ok());
    // The three frames hold 60, 120 and 180, so each of these reds must appear among the first
    // three entries.
    std::set<int> reds = {result[0].red, result[1].red, result[2].red};
    EXPECT_EQ(reds, (std::set<int>{60, 120, 180}));
}

} // namespace
} // namespace quillet
