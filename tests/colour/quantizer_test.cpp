/*
 * Checks the colour search and quantisation pieces against plain expectations. TNearestColour is
 * compared, probe by probe, with a brute-force squared-distance search over several fixed
 * palettes, and for a 256-entry palette also with the model's NearestEntry. TColorQuantizer is
 * given counts after StartHistogram and asked for palettes of various sizes. Its tests pin down
 * few colours, the mean of a single colour, empty histograms, refused memory and the weighting of
 * red over blue. TDitherMapper is run row by row to see that exact colours map to themselves and
 * that grey is mixed from black and white.
 */
#include "colour/quantizer.h"

#include "model/palette.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace quillet {
namespace {

// Reference search: squared RGB distance with a strict less-than, so among equally near entries
// the lowest index wins. The start value 1 << 30 lies above the largest possible distance, 3 * 255
// * 255 = 195075.
int BruteNearest(const std::vector<TPaletteEntry>& map, int r, int g, int b) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < int(map.size()); ++i) {
        const int dr = map[i].red - r, dg = map[i].green - g, db = map[i].blue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

struct NearestCase {
    const char* name;
    std::vector<TPaletteEntry> map;
};

std::vector<NearestCase> NearestCases() {
    // Fixed seeds keep every palette and every probe the same from run to run.
    std::mt19937 rng(7);
    std::vector<TPaletteEntry> random256(256);
    for (auto& e : random256)
        e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    // Duplicates and equidistant entries: ties must go to the lowest index.
    std::vector<TPaletteEntry> ties = {{10, 10, 10, 0}, {30, 10, 10, 0}, {10, 10, 10, 0},   {20, 20, 20, 0},
                                       {20, 0, 10, 0},  {20, 20, 0, 0},  {255, 255, 255, 0}};
    // A dense cluster inside one region next to far entries.
    std::vector<TPaletteEntry> cluster;
    // Red steps through 100..105 with i and green with i / 6, so only 36 colours appear among the
    // 200 entries and most are repeated; e.g. i = 7 gives (101, 101, 100).
    for (int i = 0; i < 200; ++i)
        cluster.push_back({uint8_t(100 + i % 6), uint8_t(100 + i / 6 % 6), 100, 0});
    cluster.push_back({0, 0, 0, 0});
    cluster.push_back({255, 0, 255, 0});
    return {{"random256", random256}, {"ties", ties}, {"cluster", cluster}, {"single", {{90, 80, 70, 0}}}};
}

TEST(NearestColour, AgreesWithFullSearchOnEveryCase) {
    std::mt19937 rng(11);
    for (const auto& c : NearestCases()) {
        SCOPED_TRACE(c.name);
        TNearestColour nearest(c.map.data(), int(c.map.size()));
        for (int i = 0; i < 20000; ++i) {
            // Half the probes are palette colours and their close neighbours.
            int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
            // Odd probes lie within 5 of a random entry on each channel, clamped to 0..255, where
            // exact hits and near ties are most common.
            if (i % 2) {
                const auto& e = c.map[rng() % c.map.size()];
                r = std::clamp(e.red + int(rng() % 11) - 5, 0, 255);
                g = std::clamp(e.green + int(rng() % 11) - 5, 0, 255);
                b = std::clamp(e.blue + int(rng() % 11) - 5, 0, 255);
            }
            const int found = nearest.Find(uint8_t(r), uint8_t(g), uint8_t(b));
            ASSERT_EQ(found, BruteNearest(c.map, r, g, b)) << r << "," << g << "," << b;
            if (c.map.size() == 256) { // the whole-palette search of the model follows the same rule
                // Of the cases, only random256 fills a whole TPaletteEntries, so only it is also
                // checked against NearestEntry.
                TPaletteEntries whole;
                std::copy(c.map.begin(), c.map.end(), whole.begin());
                ASSERT_EQ(found, NearestEntry(whole, r, g, b)) << r << "," << g << "," << b;
            }
        }
    }
}

TEST(ColorQuantizer, SelectsAtMostTheWantedColoursAndKeepsFewDistinctOnesExact) {
    testing::FakeServices fakes;
    TColorQuantizer q;
    ASSERT_TRUE(q.StartHistogram());
    const std::vector<TPaletteEntry> colours = {
        {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {17, 99, 201, 0}};
    for (size_t i = 0; i < colours.size(); ++i)
        q.CountColour(colours[i].red, colours[i].green, colours[i].blue, 10 + i);
    for (int wanted : {4, 8, 256}) {
        auto selected = q.SelectColours(wanted);
        // Missing colours are packed as 0xRRGGBB into a set, so a failure prints which ones were
        // dropped instead of a bare mismatch.
        EXPECT_EQ(std::set<uint32_t>(),
                  [&] {
                      std::set<uint32_t> missing;
                      for (const auto& c : colours)
                          if (std::find(selected.begin(), selected.end(), c) == selected.end())
                              missing.insert(uint32_t(c.red) << 16 | c.green << 8 | c.blue);
                      return missing;
                  }())
            << "wanted " << wanted;
        EXPECT_EQ(selected.size(), colours.size());
    }
    // Asking for fewer than the four distinct colours forces a real merge, down to exactly the
    // wanted count.
    EXPECT_EQ(q.SelectColours(2).size(), 2u);
    EXPECT_EQ(q.SelectColours(0).size(), 1u); // counts below 1 mean one colour
}

TEST(ColorQuantizer, OneColourIsThePixelMean) {
    testing::FakeServices fakes;
    TColorQuantizer q;
    ASSERT_TRUE(q.StartHistogram());
    q.CountColour(0, 0, 0, 3);
    q.CountColour(200, 100, 40, 1);
    auto selected = q.SelectColours(1);
    ASSERT_EQ(selected.size(), 1u);
    // Weighted by count: (0 * 3 + 200) / 4 = 50, 100 / 4 = 25, 40 / 4 = 10.
    EXPECT_EQ(selected[0], (TPaletteEntry{50, 25, 10, 0}));
}

TEST(ColorQuantizer, NothingCountedSelectsNothing) {
    testing::FakeServices fakes;
    TColorQuantizer q;
    EXPECT_TRUE(q.SelectColours(16).empty()); // no histogram at all
    ASSERT_TRUE(q.StartHistogram());
    EXPECT_TRUE(q.SelectColours(16).empty());
}

TEST(ColorQuantizer, RefusedHistogramMemoryIsReported) {
    testing::FakeServices fakes;
    // Too little free memory for the histogram: StartHistogram must fail, and the fake must record
    // exactly one refused request.
    fakes.memory.freeBytes = 1000;
    TColorQuantizer q;
    EXPECT_FALSE(q.StartHistogram());
    EXPECT_EQ(fakes.memory.refusals, 1);
}

// Four equally common colours at the corners of a red/blue square; asked for two, the cut must
// separate the channel the eye weighs more, red, whichever way the pixels arrive.
TEST(ColorQuantizer, RedOutweighsBlueForBgraPixelsAndSingleColours) {
    testing::FakeServices fakes;
    const uint8_t corners[4][3] = {{0, 0, 0}, {160, 0, 0}, {0, 0, 160}, {160, 0, 160}}; // r, g, b
    for (bool bgra : {true, false}) {
        SCOPED_TRACE(bgra ? "bgra" : "single colours");
        TColorQuantizer q;
        ASSERT_TRUE(q.StartHistogram());
        for (const auto& c : corners) {
            if (bgra) {
                // CountBgra takes bytes in blue, green, red, alpha order, hence the reversed
                // channels.
                const uint8_t pixel[4] = {c[2], c[1], c[0], 255};
                q.CountBgra(pixel, 1);
            } else {
                q.CountColour(c[0], c[1], c[2], 1);
            }
        }
        auto selected = q.SelectColours(2);
        ASSERT_EQ(selected.size(), 2u);
        std::set<int> reds = {selected[0].red, selected[1].red};
        EXPECT_EQ(reds, (std::set<int>{0, 160}));
        // Each half keeps one red value and averages the two blues, 0 and 160, to 80.
        EXPECT_EQ(selected[0].blue, 80);
        EXPECT_EQ(selected[1].blue, 80);
    }
}

TEST(DitherMapper, ColoursOfTheMapPassUnchangedAndGreyMixesBlackAndWhite) {
    testing::FakeServices fakes;
    std::vector<TPaletteEntry> map = {{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 30, 90, 0}};
    const int32_t width = 64;
    TDitherMapper exact(map.data(), 3, width);
    std::vector<uint8_t> rgb(width * 3), out(width);
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < width; ++x) {
            // Shifting the pattern by row puts every entry in every column across rows; exact
            // colours leave no error to carry to neighbours.
            const auto& e = map[(x + row) % 3];
            rgb[x * 3] = e.red;
            rgb[x * 3 + 1] = e.green;
            rgb[x * 3 + 2] = e.blue;
        }
        exact.MapRow(rgb.data(), out.data());
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(out[x], (x + row) % 3) << "row " << row << " x " << x;
    }

    // Mid grey over black and white only: about half of the pixels each, on every row.
    TDitherMapper grey(map.data(), 2, width);
    std::fill(rgb.begin(), rgb.end(), uint8_t(128));
    for (int row = 0; row < 8; ++row) {
        grey.MapRow(rgb.data(), out.data());
        const int white = int(std::count(out.begin(), out.end(), 1));
        // Mid grey lies between black and white, so about half of the 64 pixels should turn white
        // on each row; 4 is the allowed spread.
        EXPECT_NEAR(white, width / 2, 4) << "row " << row;
        EXPECT_EQ(std::count(out.begin(), out.end(), 2), 0); // only the first two entries are candidates
    }
}

} // namespace
} // namespace quillet
