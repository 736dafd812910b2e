/*
 * Tests region building and painting for flood fills. Seed regions grow from one pixel, either
 * 4-connected or taking every matching pixel, within a colour tolerance and limited by a fill
 * rectangle or an alpha frame. Polygon regions cover the pixels whose centres lie inside an
 * outline. FloodFill then paints a region in one of the gradient or painter-driven styles. Regions
 * are checked by drawing them as rows of '#' and '.' with RegionRows. One test compares a seed
 * region pixel by pixel with ImageMagick's flood fill through PPM files written and read here, and
 * it is skipped when convert is not installed. Every test first creates testing::FakeServices,
 * whose memory and message parts some tests use.
 */
#include "drawing/fill.h"
#include "drawing/recording_painter.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/gradient.h"
#include "model/palette.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace quillet {
namespace {

using testing::RecordingPainter;

// A frame whose palette gives index i the grey-free colour (i * 40, 255 - i * 40, i * 13).
std::unique_ptr<TFrame> MakeFrame(int32_t w, int32_t h, uint8_t fill = 0) {
    auto frame = std::make_unique<TFrame>();
    // SetSize reports whether the frame could be sized, so a failure shows up here and not as a
    // bad pixel later.
    EXPECT_TRUE(frame->SetSize(w, h));
    TPaletteEntries pal{};
    for (int i = 0; i < 256; ++i)
        pal[size_t(i)] = {uint8_t(i * 40), uint8_t(255 - i * 40), uint8_t(i * 13), 0};
    frame->SetPalette(pal, true, false);
    frame->Fill(fill);
    return frame;
}

// Rows of characters, one digit per pixel.
std::unique_ptr<TFrame> FrameFromRows(const std::vector<std::string>& rows) {
    // The size comes from the first row, so rows must be non-empty and equally long. Each
    // character minus '0' is the index, so "0" to "9" give 0 to 9.
    auto frame = MakeFrame(int32_t(rows[0].size()), int32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            frame->SetPixel(int32_t(x), int32_t(y), uint8_t(rows[y][x] - '0'));
    return frame;
}

std::vector<std::string> RegionRows(const TFillRegion& region) {
    // The grid takes the region's own width and height. The outside-seed case shows these stay the
    // frame's size even when the region is empty.
    std::vector<std::string> rows(size_t(region.Height()), std::string(size_t(region.Width()), '.'));
    for (int32_t y = 0; y < region.Height(); ++y)
        for (int32_t x = 0; x < region.Width(); ++x)
            if (region.Test(x, y)) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

TEST(SeedRegion, IsolatedGlobalAndTolerance) {
    testing::FakeServices services;
    const auto frame = FrameFromRows({
        "00100",
        "01100",
        "10010",
        "00100",
    });
    // In the first case the seed (0,0) is index 0. Its 4-connected neighbours (1,0) and (0,1)
    // match, but (1,1) is index 1, so the region is "##..." over "#....". The global case instead
    // marks every index-0 pixel in the frame.
    struct Case {
        const char* name;
        int32_t x, y;
        int tolerance;
        bool isolated;
        std::vector<std::string> expected;
    } cases[] = {
        {"4-connected only", 0, 0, 0, true, {"##...", "#....", ".....", "....."}},
        {"global takes every seed colour", 0, 0, 0, false, {"##.##", "#..##", ".##.#", "##.##"}},
        {"isolated from the other side", 4, 3, 0, true, {"...##", "...##", "....#", "...##"}},
        // Palette step of index 1 from 0: |40| + |40| + |13| = 93, within 3 x 32 but not 3 x 30.
        {"tolerance reaches the neighbour colour", 0, 0, 32, true, {"#####", "#####", "#####", "#####"}},
        {"tolerance just short", 0, 0, 30, true, {"##...", "#....", ".....", "....."}},
        {"seed outside the frame", 9, 9, 0, true, {".....", ".....", ".....", "....."}},
    };
    for (const auto& c : cases) {
        TFillRegion region;
        // kEmptyRectangle sets no limit here, since the tolerance case fills the whole frame.
        // nullptr means no alpha frame. The build returns true even for a seed outside the frame
        // and leaves an empty region.
        ASSERT_TRUE(
            BuildSeedRegion(*frame, nullptr, c.x, c.y, kEmptyRectangle, c.tolerance, c.isolated, region));
        EXPECT_EQ(RegionRows(region), c.expected) << c.name;
    }
}

// Runs ending anywhere in a row: the seed scans work on whole blocks of pixels first, so the ends
// must come out right at every offset within and across those blocks.
TEST(SeedRegion, RunEndsAtEveryOffset) {
    testing::FakeServices services;
    const int32_t width = 100;
    // The frame is one row of 100 pixels of index 1 with a run of 0 from `from` to `to`. The end
    // lies 0, 1, 7, 8, 31, 32 or 33 pixels past the start, or at 70 or 99.
    for (int32_t from = 0; from < 40; from += 3)
        for (int32_t to : {from, from + 1, from + 7, from + 8, from + 31, from + 32, from + 33, 70, 99}) {
            if (to >= width) continue;
            auto frame = MakeFrame(width, 1, 1);
            for (int32_t x = from; x <= to; ++x)
                frame->SetPixel(x, 0, 0);
            // The seed is at each end and in the middle: a run 3..10 is seeded at 3, 10 and 6.
            // Bounds and count must match the run exactly, so the scan stops at to + 1 where index
            // 1 starts.
            for (int32_t seed : {from, to, (from + to) / 2}) {
                TFillRegion region;
                ASSERT_TRUE(BuildSeedRegion(*frame, nullptr, seed, 0, kEmptyRectangle, 0, true, region));
                EXPECT_EQ(region.Bounds(), MakeRect(from, 0, to - from + 1, 1))
                    << from << ".." << to << " from " << seed;
                EXPECT_EQ(region.Count(), to - from + 1);
            }
        }
}

TEST(SeedRegion, FillRectangleAndAlphaLimitTheRegion) {
    testing::FakeServices services;
    const auto frame = MakeFrame(6, 3);
    TFillRegion region;
    // In a uniform 6x3 frame the seed (2,1) would take every pixel. The rectangle (1,0,3,2) cuts
    // it to columns 1 to 3 of rows 0 and 1, and the bounds equal that rectangle.
    ASSERT_TRUE(BuildSeedRegion(*frame, nullptr, 2, 1, MakeRect(1, 0, 3, 2), 0, true, region));
    EXPECT_EQ(RegionRows(region), (std::vector<std::string>{".###..", ".###..", "......"}));
    EXPECT_EQ(region.Bounds(), MakeRect(1, 0, 3, 2));

    auto alpha = MakeFrame(6, 3, 0);
    TPaletteEntries grey{};
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    alpha->SetPalette(grey, true, false);
    alpha->SetPixel(3, 0, 255);
    alpha->SetPixel(3, 1, 255);
    alpha->SetPixel(3, 2, 255);
    // Alpha 255 down column 3 stops the region there, while alpha 0 elsewhere does not. The region
    // object is reused, and column 3 from the first result is gone, so a build replaces earlier
    // contents.
    ASSERT_TRUE(BuildSeedRegion(*frame, alpha.get(), 0, 0, kEmptyRectangle, 0, true, region));
    EXPECT_EQ(RegionRows(region), (std::vector<std::string>{"###...", "###...", "###..."}));
}

TEST(SeedRegion, RefusedMemoryFailsCleanly) {
    testing::FakeServices services;
    // A size no other fill here uses: the fill keeps its plane between calls and would not ask again.
    const auto frame = MakeFrame(61, 59);
    // With the fake memory reporting only 16 free bytes, both the region build and a full
    // FloodFill must return false. The painter must also receive no spans.
    services.memory.freeBytes = 16;
    TFillRegion region;
    EXPECT_FALSE(BuildSeedRegion(*frame, nullptr, 0, 0, kEmptyRectangle, 0, true, region));
    RecordingPainter painter;
    TFloodFillRequest request;
    request.frame = frame.get();
    EXPECT_FALSE(FloodFill(painter, request));
    EXPECT_TRUE(painter.spans.empty());
}

// A comb: one-pixel teeth hanging from a spine, every tooth a separate run on each row below the
// spine. The fill from the tip of the last tooth must reach every tooth.
TEST(SeedRegion, CombOf4096IsFilledCompletely) {
    testing::FakeServices services;
    const int32_t size = 4096;
    auto frame = MakeFrame(size, size, 1);
    int64_t open = 0;
    // Row 0 is fully open and every other row opens its even columns only. So open = 4096 + 4095 x
    // 2048 = 8,390,656 pixels.
    for (int32_t y = 0; y < size; ++y) {
        uint8_t* row = frame->Row(y);
        for (int32_t x = 0; x < size; ++x)
            if (y == 0 || x % 2 == 0) row[x] = 0, ++open;
    }
    TFillRegion region;
    // The seed (4094, 4095) is the bottom tip of the last even tooth. The bounds still span all
    // 4096 columns because row 0 is open across the full width, although column 4095 is closed
    // below it.
    ASSERT_TRUE(BuildSeedRegion(*frame, nullptr, size - 2, size - 1, kEmptyRectangle, 0, true, region));
    EXPECT_EQ(region.Count(), open);
    EXPECT_EQ(region.Bounds(), MakeRect(0, 0, size, size));
}

// ---- judged by ImageMagick's flood fill

const char* kConvert = "/usr/bin/convert";

void WritePpm(const TFrame& frame, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    // P6 holds raw RGB, so each pixel is written as its palette colour and not as its index.
    // Distinct palette colours keep index areas apart for ImageMagick.
    out << "P6\n" << frame.Width() << " " << frame.Height() << "\n255\n";
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const auto& e = frame.Palette()[frame.GetPixel(x, y)];
            out.put(char(e.red)).put(char(e.green)).put(char(e.blue));
        }
}

bool ReadPpm(const std::string& path, int32_t& w, int32_t& h, std::vector<uint8_t>& rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    // This consumes the single whitespace byte after maxval; without it the first pixel byte would
    // be read one place late.
    in.get();
    // Only 8-bit binary PPM is accepted. A short read of the pixel data makes the stream false and
    // the result false.
    if (magic != "P6" || maxval != 255) return false;
    rgb.resize(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(in);
}

TEST(SeedRegion, MatchesImageMagickFloodfill) {
    // access checks that convert exists and is executable; otherwise the test is skipped, not
    // failed.
    if (access(kConvert, X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
    testing::FakeServices services;
    // The process id in the folder name gives each test process its own scratch folder.
    const auto dir = std::filesystem::temp_directory_path() / ("quillet_fill_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Random pixels near the percolation threshold: index 0 forms large, twisted areas.
    struct Case {
        const char* name;
        int colours;
        double share; // of index 0
        int32_t x, y; // the fill starts at the first index-0 pixel from here on
    } cases[] = {
        {"two colours, 66 percent", 2, 0.66, 30, 20},
        {"three colours, 70 percent", 3, 0.70, 0, 0},
        {"four colours, 60 percent", 4, 0.60, 59, 39},
        {"two colours, 80 percent", 2, 0.80, 5, 35},
    };
    for (const auto& c : cases) {
        auto frame = MakeFrame(60, 40);
        // Seeding from the case makes the pixels the same on every run: the first case seeds 2 x
        // 1000 + 30 = 2030.
        std::mt19937 random(unsigned(c.colours * 1000 + c.x));
        std::uniform_real_distribution<double> share(0.0, 1.0);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                frame->SetPixel(
                    x, y, share(random) < c.share ? 0 : uint8_t(1 + random() % unsigned(c.colours - 1)));
        int64_t seed = int64_t(c.y) * 60 + c.x;
        // The scan runs forward from row y, column x and wraps at 60 x 40 = 2400. So the third
        // case starts at 39 x 60 + 59 = 2399, the last pixel, and wraps to 0 if that pixel is not
        // index 0.
        while (frame->Pixels()[seed % 2400] != 0)
            ++seed;
        const int32_t sx = int32_t(seed % 2400 % 60), sy = int32_t(seed % 2400 / 60);
        const std::string in = (dir / "in.ppm").string(), out = (dir / "out.ppm").string();
        WritePpm(*frame, in);
        // -fuzz 0 makes the flood take only exactly equal colours. Magenta (255, 0, 255) is not
        // among indices 0 to 3, so every magenta pixel in the output was filled.
        const std::string command = std::string(kConvert) + " " + in +
                                    " -fuzz 0 -fill 'rgb(255,0,255)' -draw 'color " + std::to_string(sx) +
                                    "," + std::to_string(sy) + " floodfill' " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        int32_t w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPpm(out, w, h, rgb));
        ASSERT_EQ(w, 60);
        ASSERT_EQ(h, 40);

        TFillRegion region;
        ASSERT_TRUE(BuildSeedRegion(*frame, nullptr, sx, sy, kEmptyRectangle, 0, true, region));
        int64_t differences = 0, filled = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                const bool magic = p[0] == 255 && p[1] == 0 && p[2] == 255;
                filled += magic;
                // A pixel counts as a difference when exactly one of ImageMagick and the region
                // has it. The area must also exceed 100 pixels so a match means something.
                differences += magic != region.Test(x, y);
            }
        EXPECT_EQ(differences, 0) << c.name;
        EXPECT_GT(filled, 100) << c.name << ": the area should be big enough to tell";
    }
    std::filesystem::remove_all(dir);
}

// ---- polygon regions

TEST(PolygonRegion, PixelCentresInsideTheOutline) {
    testing::FakeServices services;
    TFillRegion region;
    // A pixel is inside when its centre (x + 0.5, y + 0.5) is inside the outline. The square from
    // (1,1) to (5,4) therefore takes columns 1 to 4 and rows 1 to 3; column 5 and row 4 have
    // centres 5.5 and 4.5, outside.
    ASSERT_TRUE(BuildPolygonRegion({{1, 1}, {5, 1}, {5, 4}, {1, 4}}, 7, 6, nullptr, region));
    EXPECT_EQ(RegionRows(region),
              (std::vector<std::string>{".......", ".####..", ".####..", ".####..", ".......", "......."}));
    // For the triangle, row 0 has centre y 0.5 and needs x + 0.5 < 5.5, which gives 5 pixels. Row
    // 4 needs x + 0.5 < 1.5, which gives 1 pixel, and row 5 gets none.
    ASSERT_TRUE(BuildPolygonRegion({{0, 0}, {6, 0}, {0, 6}}, 7, 6, nullptr, region));
    EXPECT_EQ(RegionRows(region),
              (std::vector<std::string>{"#####..", "####...", "###....", "##.....", "#......", "......."}));

    TBooleanMap mask;
    ASSERT_TRUE(mask.SetSize(7, 6));
    mask.SetBit(2, 2);
    mask.SetBit(3, 2);
    // The mask keeps only its set bits inside the polygon, here (2,2) and (3,2), so the count is
    // 2.
    ASSERT_TRUE(BuildPolygonRegion({{1, 1}, {5, 1}, {5, 4}, {1, 4}}, 7, 6, &mask, region));
    EXPECT_EQ(region.Count(), 2);
}

TEST(PolygonRegion, UnusablePolygonsReportFailure) {
    testing::FakeServices services;
    TFillRegion region;
    // Two points enclose no area, and neither do three points on one row, so both builds fail.
    EXPECT_FALSE(BuildPolygonRegion({{1, 1}, {5, 5}}, 8, 8, nullptr, region));
    EXPECT_FALSE(BuildPolygonRegion({{1, 1}, {5, 1}, {9, 1}}, 8, 8, nullptr, region)) << "no area";
    EXPECT_FALSE(BuildPolygonRegion({{20, 20}, {30, 20}, {30, 30}}, 8, 8, nullptr, region))
        << "off the frame";

    auto frame = MakeFrame(8, 8);
    const std::vector<TPoint> line{{1, 1}, {5, 5}};
    TFloodFillRequest request;
    request.frame = frame.get();
    request.polygon = &line;
    RecordingPainter painter;
    // A request whose polygon cannot form a region makes FloodFill fail, and the error text gives
    // the user-facing message.
    EXPECT_FALSE(FloodFill(painter, request));
    EXPECT_EQ(FloodFillErrorText(request), "Could not fill the selected region!");
}

// ---- painting styles

struct StyleCase {
    const char* name;
    int style;
    // point is where the fill starts; second is the other end of a drag, which the linear cases
    // set.
    TPoint point, second;
    // Each pair is a pixel to sample and the index the style must give it. Pixels at the range
    // ends expect 20 or 28 and middle ones expect 24.
    std::vector<std::pair<TPoint, int>> expected; // pixel and its gradient colour
};

TEST(FloodFillStyles, GradientsMapPositionsToColours) {
    testing::FakeServices services;
    TGradient gradient;
    gradient.SetRange(20, 28); // nine colours
    const StyleCase cases[] = {
        {"circular", kFillCircularGradient, {4, 4}, {}, {{{4, 4}, 20}, {{0, 4}, 25}, {{0, 0}, 28}}},
        {"horizontal",
         kFillHorizontalGradient,
         {2, 4},
         {},
         {{{2, 0}, 20}, {{0, 3}, 28}, {{8, 3}, 28}, {{5, 3}, 24}}},
        {"vertical", kFillVerticalGradient, {0, 8}, {}, {{{3, 8}, 20}, {{3, 0}, 28}, {{3, 4}, 24}}},
        {"linear, vertical drag",
         kFillLinearGradient,
         {4, 0},
         {4, 8},
         {{{0, 8}, 20}, {{0, 0}, 28}, {{7, 4}, 24}}},
        {"linear, drag along a row", kFillLinearGradient, {0, 3}, {8, 3}, {{{0, 7}, 20}, {{8, 0}, 28}}},
        {"row runs", kFillHorizontalLineContour, {0, 0}, {}, {{{0, 5}, 20}, {{8, 5}, 28}, {{4, 1}, 24}}},
        {"column runs", kFillVerticalLineContour, {0, 0}, {}, {{{5, 0}, 20}, {{5, 8}, 28}, {{1, 4}, 24}}},
        {"radial", kFillRadialGradient, {4, 4}, {}, {{{4, 0}, 20}, {{4, 8}, 28}, {{0, 4}, 24}, {{4, 4}, 20}}},
        {"contour",
         kFillContourGradient,
         {4, 4},
         {},
         {{{4, 4}, 20}, {{0, 4}, 28}, {{8, 8}, 28}, {{2, 4}, 24}}},
    };
    for (const auto& c : cases) {
        // The frame is uniform index 0, so the region from any point is the whole 9x9 frame, and
        // the changed rectangle must cover all of it.
        auto frame = MakeFrame(9, 9);
        TFloodFillRequest request;
        request.frame = frame.get();
        request.gradient = &gradient;
        request.point = c.point;
        request.second = c.second;
        request.settings.style = c.style;
        RecordingPainter painter;
        TRectangle changed;
        ASSERT_TRUE(FloodFill(painter, request, &changed)) << c.name;
        EXPECT_EQ(changed, MakeRect(0, 0, 9, 9));
        for (const auto& [p, colour] : c.expected)
            EXPECT_EQ(frame->GetPixel(p.x, p.y), colour) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(FloodFillStyles, SinglePixelsTakeTheGradientStart) {
    testing::FakeServices services;
    TGradient gradient;
    // A descending range makes the start colour 30 distinct from the smallest index. That shows a
    // one-pixel region takes the start and not the minimum.
    gradient.SetRange(30, 20); // descending
    for (int style = kFillCircularGradient; style <= kFillRadialGradient; ++style) {
        // Only the centre is index 0, so the region is that one pixel, and the surrounding 1s must
        // stay untouched.
        auto frame = FrameFromRows({"111", "101", "111"});
        TFloodFillRequest request;
        request.frame = frame.get();
        request.gradient = &gradient;
        request.point = {1, 1};
        request.second = {1, 1};
        request.settings.style = style;
        RecordingPainter painter;
        ASSERT_TRUE(FloodFill(painter, request)) << style;
        EXPECT_EQ(frame->GetPixel(1, 1), 30) << "style " << style;
        EXPECT_EQ(frame->GetPixel(0, 0), 1) << "style " << style;
    }
}

TEST(FloodFillStyles, GradientsKeepToTheMaskAndDitherBetweenNeighbours) {
    testing::FakeServices services;
    TGradient gradient;
    gradient.SetRange(0, 1);
    // The range 0..1 has two colours. Ordered dithering must mix them along the 31 masked pixels,
    // so both appear (more than 5 ones and fewer than 26). Pixel 31 lies outside the mask and
    // keeps 5.
    auto frame = MakeFrame(32, 1, 5);
    TBooleanMap mask;
    ASSERT_TRUE(mask.SetSize(32, 1));
    for (int32_t x = 0; x < 31; ++x)
        mask.SetBit(x, 0);
    TFloodFillRequest request;
    request.frame = frame.get();
    request.mask = &mask;
    request.gradient = &gradient;
    request.settings.style = kFillHorizontalLineContour;
    request.settings.dithering = kDitherOrdered;
    RecordingPainter painter;
    ASSERT_TRUE(FloodFill(painter, request));
    EXPECT_EQ(frame->GetPixel(31, 0), 5) << "outside the mask";
    int ones = 0;
    for (int32_t x = 0; x < 31; ++x) {
        ASSERT_LE(frame->GetPixel(x, 0), 1);
        ones += frame->GetPixel(x, 0);
    }
    EXPECT_GT(ones, 5);
    EXPECT_LT(ones, 26);
}

TEST(FloodFillStyles, GradientsRaiseALinkedAlphaLayerAtTheOpacity) {
    testing::FakeServices services;
    TGradient gradient;
    gradient.SetRange(0, 3);
    // Alpha after the fill on a clear pixel and on one at 200 (union of coverages: 200 + o - 200 o / 255).
    struct Case {
        int opacity, clear, raised;
    } cases[] = {{255, 255, 255}, {128, 128, 228}, {0, 0, 200}};
    for (const auto& [opacity, clear, raised] : cases) {
        auto frame = FrameFromRows({"0001", "0001"});
        auto alpha = MakeFrame(4, 2, 0);
        TPaletteEntries grey{};
        for (int i = 0; i < 256; ++i)
            grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        alpha->SetPalette(grey, true, false);
        alpha->SetPixel(1, 1, 200);
        TFloodFillRequest request;
        request.frame = frame.get();
        request.gradient = &gradient;
        request.settings.style = kFillHorizontalLineContour;
        request.alphaTarget = alpha.get();
        request.opacity = opacity;
        RecordingPainter painter;
        ASSERT_TRUE(FloodFill(painter, request));
        EXPECT_EQ(alpha->GetPixel(0, 0), clear) << opacity;
        EXPECT_EQ(alpha->GetPixel(1, 1), raised) << opacity;
        // Column 3 is index 1, outside the region of 0s, so its alpha keeps 0.
        EXPECT_EQ(alpha->GetPixel(3, 0), 0) << opacity << ": outside the region";
    }
}

TEST(FloodFillStyles, PaintModeStylesGoThroughThePainter) {
    testing::FakeServices services;
    auto frame = FrameFromRows({
        "11111",
        "10001",
        "10001",
        "10001",
        "11111",
    });
    TFloodFillRequest request;
    request.frame = frame.get();
    request.point = {2, 2};
    RecordingPainter current;
    // The region is the 3x3 block of 0 inside the ring. The default style sends all 9 pixels to
    // the painter as spans.
    ASSERT_TRUE(FloodFill(current, request));
    EXPECT_EQ(current.SpanPixels(), 9);

    request.settings.style = kFillOutline;
    RecordingPainter outline;
    // The first painter has no frame attached, and (2,2) still reads 0 afterwards. With this
    // painter's frame set, its spans reach the frame: border pixel (1,1) ends at 200 while the
    // centre keeps 0.
    outline.frame = frame.get();
    ASSERT_TRUE(FloodFill(outline, request));
    EXPECT_EQ(outline.SpanPixels(), 8) << "all but the middle pixel";
    EXPECT_EQ(frame->GetPixel(2, 2), 0);
    EXPECT_EQ(frame->GetPixel(1, 1), 200);
}

TEST(FillTexts, EveryListEntryHasItsText) {
    testing::FakeServices services;
    const std::vector<std::string> styles = FloodFillStyleNames();
    // There is one style name for each style constant, so a list shown to the user lines up with
    // the style numbers.
    ASSERT_EQ(styles.size(), size_t(kFillStyleCount));
    EXPECT_EQ(styles[kFillRadialGradient], "Radial Gradient");
    EXPECT_EQ(FillDitheringNames().size(), 3u);
    EXPECT_EQ(LineTypeNames()[kLineTotalN], "N total Dots");
    EXPECT_EQ(ShapeFillStyleNames()[kShapeFillBrushWrap], "Brush Wrap");
    // No text lookup raised a message, so every name came from its text key.
    EXPECT_TRUE(services.messages.shown.empty()) << "no key is missing";
}

} // namespace
} // namespace quillet
