/*
 * Tests the palette model: the 16 x 16 dither matrix, the free colour helpers and TPalette itself.
 * The helpers cover channel quantising, HSB and RGB conversion, brightness, contrast and hex text.
 * The TPalette tests cover the default table, greyscale mode, quantising through a project link,
 * nearest-colour searches with and without dithering, the cached dither spread, paint-mode tables
 * and when they are rebuilt, ramps, edits of selected entries, and reordering. Each reordering
 * fills a TIndexMapping whose entry at a new position is the old index found there, or -1 where
 * nothing moved.
 */
#include "model/dither.h"
#include "model/palette.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace quillet {
namespace {

TPaletteEntries GreyRamp() {
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i)
        e[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    return e;
}

// Marks every index from first to last inclusive as selected.
TPaletteSelection SelectRange(int first, int last) {
    TPaletteSelection s{};
    for (int i = first; i <= last; ++i)
        s[i] = true;
    return s;
}

// 256 distinct values whose smallest is 0 and largest is 255 can only be 0 to 255, once each.
bool IsPermutation(const TIndexMapping& m) {
    std::set<int> s(m.begin(), m.end());
    return s.size() == 256 && *s.begin() == 0 && *s.rbegin() == 255;
}

// A project link whose channel depths and alpha-layer flag a test sets directly.
class FixedLink : public IPaletteProjectLink {
public:
    TChannelDepths depths;
    bool alpha = false;
    TChannelDepths ChannelDepths() const override { return depths; }
    bool EditingAlphaLayer() const override { return alpha; }
};

// ---------------------------------------------------------------------------------------------
// Dither matrix

TEST(DitherMatrix, IsAPermutationBuiltByQuadrantDoubling) {
    std::set<int> seen;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            seen.insert(DitherLevel16(x, y));
    // 256 distinct levels over 256 cells means each level occurs exactly once.
    EXPECT_EQ(seen.size(), 256u);
    // Column x = 1 of the 4 x 4 Bayer matrix is 8, 4, 11, 7; two doublings multiply it by 16.
    EXPECT_EQ(DitherLevel16(1, 0), 8 * 16);
    EXPECT_EQ(DitherLevel16(1, 1), 4 * 16);
    EXPECT_EQ(DitherLevel16(0, 1), 12 * 16);
    // Offsets of the last doubling: +2 right, +3 down, +1 diagonally.
    EXPECT_EQ(DitherLevel16(8, 0), 2);
    EXPECT_EQ(DitherLevel16(0, 8), 3);
    EXPECT_EQ(DitherLevel16(8, 8), 1);
    // Both signed values fit (2L - (n - 1)) / n for level L of n levels, centred on zero: level 0
    // of 256 gives -255/256, and level 10 of 16 gives 5/16.
    EXPECT_DOUBLE_EQ(SignedDither16(0, 0), -255.0 / 256);
    EXPECT_DOUBLE_EQ(SignedDither4(3, 0), (2.0 * 10 - 15) / 16);
}

TEST(DitherMatrix, NegativeCoordinatesWrapIntoTheMatrix) {
    for (int64_t v : {-1, -15, -16, -17, -1000001}) {
        // C++ % keeps the sign of a negative dividend, so adding 16 and taking a second modulo
        // brings every value into 0..15; -17 becomes 15.
        int64_t wrapped = ((v % 16) + 16) % 16;
        EXPECT_EQ(DitherLevel16(v, 3), DitherLevel16(wrapped, 3)) << v;
        EXPECT_EQ(DitherLevel16(5, v), DitherLevel16(5, wrapped)) << v;
    }
}

// ---------------------------------------------------------------------------------------------
// Free helpers

TEST(PaletteHelpers, QuantizeChannel) {
    struct Row {
        int value, bits;
        bool stretch;
        int expected;
    } rows[] = {
        {0xB7, 3, true, 182}, {0xB7, 3, false, 0xA0}, {255, 8, true, 255}, {0x7F, 1, true, 0},
        {0x80, 1, true, 255}, {200, 0, true, 0},      {77, 8, false, 77},  {255, 5, true, 255},
        {200, 9, true, 200}, // out-of-range bit counts are clamped, never read past the mask table
    };
    // With 3 bits, 0xB7 keeps its top bits as 0xA0. Stretching maps that level 5 of 7 over 0..255,
    // and 5 × 255 / 7 ≈ 182.1 gives 182. One bit splits at 0x80, and zero bits give 0.
    for (const auto& r : rows)
        EXPECT_EQ(QuantizeChannel(r.value, r.bits, r.stretch), r.expected) << r.value;
}

// Golden values from /usr/bin/python3: colorsys.hsv_to_rgb(h/360, s/100, v/100) * 255, rounded.
TEST(PaletteHelpers, HSBToRGBMatchesColorsys) {
    struct Row {
        int h, s, v, r, g, b;
    } rows[] = {
        {0, 100, 100, 255, 0, 0},   {360, 100, 100, 255, 0, 0},    {30, 50, 80, 204, 153, 102},
        {75, 100, 60, 115, 153, 0}, {120, 40, 90, 138, 230, 138},  {200, 70, 50, 38, 98, 128},
        {250, 90, 30, 19, 8, 76},   {300, 60, 100, 255, 102, 255}, {359, 100, 100, 255, 0, 4},
        {45, 0, 50, 128, 128, 128}, {180, 100, 100, 0, 255, 255},
    };
    for (const auto& row : rows) {
        int r, g, b;
        HSBToRGB(row.h, row.s, row.v, r, g, b);
        // A difference of one is allowed on each channel for rounding.
        EXPECT_LE(std::abs(r - row.r), 1) << row.h << "," << row.s << "," << row.v;
        EXPECT_LE(std::abs(g - row.g), 1) << row.h << "," << row.s << "," << row.v;
        EXPECT_LE(std::abs(b - row.b), 1) << row.h << "," << row.s << "," << row.v;
    }
    // Saturation 0 is grey whatever the hue.
    for (int hue : {0, 90, 359}) {
        int r, g, b;
        HSBToRGB(hue, 0, 40, r, g, b);
        // 40 % of 255 is 102.
        EXPECT_TRUE(r == g && g == b && r == 102) << hue;
    }
}

// Golden values from /usr/bin/python3: colorsys.rgb_to_hsv(r/255, g/255, b/255), hue * 360, rounded.
TEST(PaletteHelpers, RGBToHSBMatchesColorsys) {
    struct Row {
        int r, g, b, h, s, v;
    } rows[] = {
        {255, 0, 0, 0, 100, 100},    {0, 255, 0, 120, 100, 100},  {0, 0, 255, 240, 100, 100},
        {200, 100, 50, 20, 75, 78},  {12, 34, 56, 210, 79, 22},   {100, 100, 100, 0, 0, 39},
        {255, 255, 0, 60, 100, 100}, {10, 200, 150, 164, 95, 78}, {180, 20, 200, 293, 90, 78},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        int h, s, v;
        RGBToHSB(row.r, row.g, row.b, h, s, v);
        EXPECT_LE(std::abs(h - row.h), 1) << row.r << "," << row.g << "," << row.b;
        EXPECT_LE(std::abs(s - row.s), 1) << row.r << "," << row.g << "," << row.b;
        EXPECT_LE(std::abs(v - row.v), 1) << row.r << "," << row.g << "," << row.b;
    }
}

TEST(PaletteHelpers, BrightnessContrastAndHex) {
    struct Row {
        int value, percent, brightness, contrast;
    } rows[] = {
        {100, 0, 100, 100},   {100, 50, 177, 50}, {100, -50, 50, 114}, {200, 50, 227, 227},
        {200, -50, 100, 164}, {0, 100, 255, 0},   {255, -100, 0, 128}, {128, 10, 140, 140},
    };
    // Brightness values fit v + (255 - v) × p / 100, truncated, for positive p, so 100 at 50 %
    // gives 177; for negative p they fit v × (100 + p) / 100. Negative contrast moves towards 128,
    // so 200 at -50 % gives 164.
    for (const auto& r : rows) {
        EXPECT_EQ(AdjustBrightness(r.value, r.percent), r.brightness) << r.value << " " << r.percent;
        EXPECT_EQ(AdjustContrast(r.value, r.percent), r.contrast) << r.value << " " << r.percent;
    }
    // Two upper-case, zero-padded hex digits per channel, in red, green, blue order.
    EXPECT_EQ(ColorToHex(0xAB, 0x0C, 0x01), "AB0C01");
    EXPECT_EQ(ColorToHex(0, 0, 0), "000000");
}

// ---------------------------------------------------------------------------------------------
// Colours, greyscale mode, project link

// Golden values computed by an independent /usr/bin/python3 script that fills the default table
// step by step with Python's round() (half to even), the same ramp rule.
TEST(TPaletteTest, DefaultPaletteMatchesIndependentComputation) {
    TPalette p;
    p.SetEntries(GreyRamp());
    p.SetColorRGB(9, 1, 2, 3); // SetDefault must not keep earlier edits
    p.SetDefault();
    struct Row {
        int i, r, g, b;
    } rows[] = {
        {0, 0, 0, 0},         {7, 192, 192, 192},  {8, 100, 100, 100},   {9, 9, 9, 9},
        {12, 255, 0, 0},      {17, 225, 225, 225}, {24, 130, 130, 130},  {30, 49, 49, 49},
        {39, 166, 0, 0},      {51, 255, 125, 125}, {60, 197, 115, 39},   {70, 177, 177, 130},
        {84, 144, 197, 39},   {100, 1, 204, 0},    {120, 108, 153, 153}, {131, 53, 147, 211},
        {139, 133, 135, 255}, {150, 0, 0, 179},    {165, 174, 145, 191}, {183, 166, 116, 166},
        {200, 227, 177, 146}, {215, 121, 80, 46},  {227, 146, 109, 0},   {234, 0, 146, 109},
        {241, 109, 0, 146},   {245, 255, 0, 0},    {246, 246, 246, 246}, {247, 247, 247, 247},
        {255, 255, 255, 255},
    };
    for (const auto& row : rows) {
        int r, g, b;
        p.GetRGB(row.i, r, g, b);
        EXPECT_LE(std::abs(r - row.r), 1) << row.i;
        EXPECT_LE(std::abs(g - row.g), 1) << row.i;
        EXPECT_LE(std::abs(b - row.b), 1) << row.i;
    }
    // Every default entry carries flag 1.
    for (const auto& e : p.GetEntries())
        ASSERT_EQ(e.flag, 1);
}

TEST(TPaletteTest, ColourPackings) {
    TPalette p;
    p.SetColorRGB(5, 0x11, 0x22, 0x33);
    // GetColor packs blue highest, as 0xBBGGRR, while GetColorPacked packs red highest.
    EXPECT_EQ(p.GetColor(5), 0x332211u);
    EXPECT_EQ(p.GetColorPacked(5), 0x112233u);
    // SetColor reads the same blue-highest layout, so 0xAA is red and 0xCC is blue.
    p.SetColor(6, 0x00CCBBAA);
    int r, g, b;
    p.GetRGB(6, r, g, b);
    EXPECT_EQ(r, 0xAA);
    EXPECT_EQ(b, 0xCC);
    // NearestColorPacked takes the red-highest layout.
    EXPECT_EQ(p.NearestColorPacked(0x112233), 5);
    p.SetColor(300, 0); // out of range: ignored, no write outside the table
    p.SetColor(-1, 0);
}

TEST(TPaletteTest, GreyscaleModeStoresGreyFromRed) {
    TPalette p;
    p.SetGreyscale(true);
    // In greyscale mode the default table is the grey ramp.
    p.SetDefault();
    EXPECT_EQ(p.GetEntries(), GreyRamp());

    p.SetColorRGB(3, 90, 10, 200);
    // Only red counts: 90 is 0x5A, copied to all three channels.
    EXPECT_EQ(p.GetColorPacked(3), 0x5A5A5Au);
    p.SetColorHSB(4, 0, 100, 50); // brightness only
    // Brightness 50 % of 255 is 127.5, which gives 128.
    EXPECT_EQ(p.GetColorPacked(4), 0x808080u);

    TPaletteEntries coloured = GreyRamp();
    coloured[7] = {70, 1, 2, 9};
    p.SetEntries(coloured);
    // SetEntries greys incoming entries from their red channel and sets their flag to 1.
    EXPECT_EQ(p.GetEntries()[7], (TPaletteEntry{70, 70, 70, 1}));
}

TEST(TPaletteTest, ProjectLinkQuantisesByEditedLayer) {
    FixedLink link;
    // The fields are the red, green, blue and alpha bit counts and the stretch flag. Red 0xB7 with
    // 3 bits stretched gives 182, and 8 green bits keep 0xB7. Two blue bits keep 0x80, level 2 of
    // 3, which gives 170.
    link.depths = {3, 8, 2, 1, true};
    TPalette p;
    p.SetProjectLink(&link);
    p.SetColorRGB(1, 0xB7, 0xB7, 0xB7);
    EXPECT_EQ(p.GetEntries()[1], (TPaletteEntry{182, 0xB7, 170, 1}));
    link.alpha = true; // the alpha bits then apply to all three channels
    p.SetColorRGB(1, 0xB7, 0x70, 0xFF);
    // With 1 alpha bit each channel splits at 0x80: 0xB7 and 0xFF give 255, and 0x70 gives 0.
    EXPECT_EQ(p.GetEntries()[1], (TPaletteEntry{255, 0, 255, 1}));
    link.alpha = false;
    link.depths.stretch = false;
    int r, g, b;
    // Hue 0 at full saturation and brightness is red 255; without stretching, 3 bits keep only its
    // top bits, 0xE0.
    p.ToRGB(0, 100, 100, r, g, b);
    EXPECT_EQ(r, 0xE0);
}

// ---------------------------------------------------------------------------------------------
// Searches

TEST(TPaletteTest, NearestColorPrefersExactThenLowestIndex) {
    TPalette p;
    TPaletteEntries e{}; // all black
    e[10] = {100, 0, 0, 1};
    e[20] = {120, 0, 0, 1};
    e[30] = {120, 0, 0, 1};
    p.SetEntries(e);
    // The exact match exists at both 20 and 30, and the lower index wins.
    EXPECT_EQ(p.NearestColor(120, 0, 0), 20);
    EXPECT_EQ(p.NearestColor(110, 0, 0), 10); // equally near 10 and 20: the lower index
    EXPECT_EQ(p.NearestColor(0, 0, 0), 0);
    // 255 is equally near 20 and 30, both at 120, and the lower index wins again.
    EXPECT_EQ(p.NearestColor(255, 0, 0), 20);
}

TEST(TPaletteTest, NearestInRangeRules) {
    TPalette p;
    TPaletteEntries e = GreyRamp();
    e[40] = {200, 0, 0, 1};
    e[41] = {200, 0, 0, 1};
    e[42] = {100, 0, 0, 1};
    e[43] = {50, 0, 0, 1};
    p.SetEntries(e);
    struct Row {
        int r, g, b, first, last, expected;
    } rows[] = {
        {200, 0, 0, 40, 43, 40}, // the exact colour twice: the first
        {150, 0, 0, 40, 43, 42}, // 40, 41 and 42 equally near: the last of them
        {75, 0, 0, 42, 43, 43},  // tie again, later wins
        {0, 0, 0, 43, 40, 43},   // last < first: only first is examined
        {7, 7, 7, -5, 300, 7},   // arguments cut to the palette
        {255, 255, 255, 40, 40, 40},
    };
    // Unlike NearestColor, a tie between colours that are not exact goes to the later index here.
    for (const auto& r : rows)
        EXPECT_EQ(p.NearestInRange(r.r, r.g, r.b, r.first, r.last), r.expected) << r.r;
}

TEST(TPaletteTest, OrderedDitherMixesTheTwoNeighbours) {
    testing::FakeServices fakes;
    TPalette p;
    TPaletteEntries e{};
    e[0] = {0, 0, 0, 1};
    e[1] = {255, 255, 255, 1};
    for (int i = 2; i < 256; ++i)
        e[i] = {255, 255, 255, 1};
    p.SetEntries(e);
    // The spread is twice the truncated distance between the two colours: black to white is about
    // 441.7, so 882.
    EXPECT_EQ(p.DitherSpread(0, 1), 2 * 441);
    int black = 0;
    for (int y = -8; y < 8; ++y)
        for (int x = -8; x < 8; ++x)
            black += p.NearestInRangeDithered(128, 128, 128, 0, 1, kDitherOrdered, x, y) == 0;
    // Grey 128 lies nearly half-way, so the 256 pixels of one matrix period split roughly evenly;
    // the bounds leave room either way.
    EXPECT_GT(black, 100);
    EXPECT_LT(black, 156);
    // The pattern repeats every 16 pixels, also across negative coordinates.
    EXPECT_EQ(p.NearestInRangeDithered(100, 100, 100, 0, 1, kDitherOrdered, -3, -20),
              p.NearestInRangeDithered(100, 100, 100, 0, 1, kDitherOrdered, 13, 12));
    // Jitter reaches negative coordinates too; any result lies in the range.
    for (int i = 0; i < 64; ++i) {
        int found = p.NearestInRangeDithered(128, 128, 128, 0, 1, kDitherJittered, -i, -2 * i);
        EXPECT_TRUE(found == 0 || found == 1);
        int whole = p.NearestDithered(128, 128, 128, kDitherJittered, -i, -3);
        EXPECT_TRUE(whole == 0 || whole == 1); // whole-palette rule: the lowest white index
    }
    // Without dithering, grey 128 is slightly nearer white than black, so the result is the lowest
    // white index, 1.
    EXPECT_EQ(p.NearestDithered(128, 128, 128, kDitherNone, 0, 0), 1);
}

TEST(TPaletteTest, DitherSpreadIsCachedUntilChanged) {
    TPalette p;
    TPaletteEntries e{};
    e[1] = {20, 0, 0, 1};
    p.SetEntries(e);
    EXPECT_EQ(p.DitherSpread(1, 0), 40); // swapped into order; pairs closer than 10 are ignored
    p.GetEntries()[1].red = 100;         // direct write without Changed: the cache still answers
    EXPECT_EQ(p.DitherSpread(0, 1), 40);
    p.Changed();
    // Changed drops the cached value, and the new red of 100 gives a spread of 200.
    EXPECT_EQ(p.DitherSpread(0, 1), 200);
}

TEST(TPaletteTest, MixColors) {
    TPalette p;
    p.SetEntries(GreyRamp());
    // On the grey ramp an index equals its grey value, so results read as blended values: half-way
    // from 10 to 20 is 15.
    EXPECT_EQ(p.MixColors(10, 20, 0.5), 15);
    EXPECT_EQ(p.MixColors(10, 20, 0.0), 10);
    EXPECT_EQ(p.MixColors(20, 10, 0.25), 18); // 17.5 rounds to even
}

// ---------------------------------------------------------------------------------------------
// Paint-mode tables

TEST(TPaletteTest, TablesOnAGreyRamp) {
    TPalette p;
    p.SetEntries(GreyRamp());
    struct Row {
        const char* name;
        void (*build)(TPalette&);
        int (*expected)(int);
    } rows[] = {
        // Brighten truncates 10 % of 255 to 25; Darken rounds it to 26.
        {"Brighten10", [](TPalette& t) { t.BuildBrightenTable(10); },
         [](int i) { return std::min(i + 25, 255); }},
        {"Darken10", [](TPalette& t) { t.BuildDarkenTable(10); }, [](int i) { return std::max(i - 26, 0); }},
        {"Invert", [](TPalette& t) { t.BuildInvertTable(); }, [](int i) { return 255 - i; }},
        {"Difference100", [](TPalette& t) { t.BuildDifferenceTable(100); },
         [](int i) { return std::abs(i - 100); }},
        {"Gray", [](TPalette& t) { t.BuildGrayTable(); }, [](int i) { return i; }},
        // Half of 3 is 1.5, which rounds to 2 (half to even), and half of 1 rounds to 0.
        {"Translucent0-50", [](TPalette& t) { t.BuildTranslucentTable(0, 50); },
         [](int i) { return int(std::nearbyint(i * 0.5)); }},
    };
    // On the grey ramp every index equals its grey value, so MapColor's result for each index can
    // be checked against arithmetic on the index. The table key must name the operation and its
    // argument.
    for (const auto& r : rows) {
        r.build(p);
        EXPECT_EQ(p.TableKey(), r.name);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(p.MapColor(i), r.expected(i)) << r.name << " " << i;
    }
}

TEST(TPaletteTest, HueTablesOnPrimaries) {
    TPalette p;
    TPaletteEntries e{};
    const uint32_t colours[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                0x0000FF, 0xFF00FF, 0xFFFFFF, 0x800000};
    // Entries 1 to 8 get red, yellow, green, cyan, blue, magenta, white and dark red, and index 0
    // stays black.
    for (int i = 0; i < 8; ++i)
        e[1 + i] = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i]), 1};
    p.SetEntries(e);
    struct Row {
        void (*build)(TPalette&);
        int from, to;
    } rows[] = {
        {[](TPalette& t) { t.BuildHueShiftTable(50); }, 1, 4},     // red + 180 degrees = cyan
        {[](TPalette& t) { t.BuildHueShiftTable(-50); }, 3, 6},    // green - 180 = magenta, via +360
        {[](TPalette& t) { t.BuildHueShiftTable(100); }, 1, 1},    // a full turn lands on 360, read as 0
        {[](TPalette& t) { t.BuildSaturationTable(-100); }, 1, 7}, // no saturation: white
        {[](TPalette& t) { t.BuildSaturationTable(100); }, 7, 1},  // white has hue 0: saturated it is red
        {[](TPalette& t) { t.BuildColorizeTable(1); }, 3, 1},      // green in red's hue
        {[](TPalette& t) { t.BuildColorizeTable(1); }, 0, 0},      // black keeps brightness 0
    };
    // Hue shifts take a percentage of a full turn, so 50 moves the hue by 180 degrees.
    for (const auto& r : rows) {
        r.build(p);
        EXPECT_EQ(p.MapColor(r.from), r.to) << p.TableKey() << " " << r.from;
    }
}

TEST(TPaletteTest, TablesAreBuiltOncePerKeyAndPaletteState) {
    TPalette p;
    p.SetDefault();
    p.BuildBrightenTable(12);
    int64_t builds = p.TableBuilds();
    p.BuildBrightenTable(12);
    // With the same key and an unchanged palette the table is reused, and the build count stays
    // the same.
    EXPECT_EQ(p.TableBuilds(), builds);
    EXPECT_EQ(p.TableKey(), "Brighten12");
    p.SetColorRGB(3, 1, 2, 3);
    p.BuildBrightenTable(12);
    // Editing a colour forces a rebuild under the same key; a new argument or another table kind
    // each add one build too.
    EXPECT_EQ(p.TableBuilds(), builds + 1);
    p.BuildBrightenTable(13);
    EXPECT_EQ(p.TableBuilds(), builds + 2);
    p.BuildDarkenTable(13);
    EXPECT_EQ(p.TableKey(), "Darken13");
    EXPECT_EQ(p.TableBuilds(), builds + 3);
}

// ---------------------------------------------------------------------------------------------
// Ramps and editing

TEST(TPaletteTest, Ramps) {
    TPalette p;
    p.SetEntries(GreyRamp());
    p.SetColorRGB(10, 0, 0, 0);
    p.SetColorRGB(14, 200, 100, 3);
    // The ramp runs from entry 10 to entry 14 (first plus count minus one) and interpolates each
    // channel linearly between those two ends.
    p.MakeRamp(10, 5);
    EXPECT_EQ(p.GetColorPacked(11), 0x321901u); // 50, 25, Round(0.75) = 1
    EXPECT_EQ(p.GetColorPacked(12), 0x643202u); // 100, 50, Round(1.5) = 2
    EXPECT_EQ(p.GetColorPacked(13), 0x964B02u); // 150, 75, Round(2.25) = 2

    p.SetColorRGB(250, 255, 0, 0);
    p.MakeRamp(250, 100); // cut to end at 255
    // Six entries from 250 to 255 ramp from red to the grey 255 at the end, so green at step 1 of
    // 5 is 51, 0x33.
    EXPECT_EQ(p.GetColorPacked(251), 0xFF3333u);

    TPaletteEntries before = p.GetEntries();
    // A ramp of two has no inner entries, and a negative start or a start at the last index
    // changes nothing.
    p.MakeRamp(20, 2);
    p.MakeRamp(-4, 10);
    p.MakeRamp(255, 10);
    EXPECT_EQ(p.GetEntries(), before);

    // Red to blue in hue: the ramp passes through yellow, green and cyan.
    p.SetColorRGB(100, 255, 0, 0);
    p.SetColorRGB(104, 0, 0, 255);
    // Hue goes from 0 to 240 in steps of 60, keeping full saturation and brightness.
    p.MakeHSBRamp(100, 5);
    EXPECT_EQ(p.GetColorPacked(101), 0xFFFF00u);
    EXPECT_EQ(p.GetColorPacked(102), 0x00FF00u);
    EXPECT_EQ(p.GetColorPacked(103), 0x00FFFFu);
}

TEST(TPaletteTest, GrayRamps) {
    struct Row {
        int count;
        std::vector<int> expected; // first entries; the rest are black
    } rows[] = {{4, {0, 85, 170, 255, 0}}, {2, {0, 255, 0}}, {1, {0, 0}}, {0, {0, 0}}, {256, {0, 1, 2}}};
    for (const auto& r : rows) {
        TPalette p;
        // The given number of greys, spread evenly from 0 to 255, fill the first entries: 4 give
        // 0, 85, 170, 255. A count of one or none leaves the entries black, and 256 gives the
        // identity ramp.
        p.SetGrayRamp(r.count);
        for (size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_EQ(p.GetEntries()[i], (TPaletteEntry{uint8_t(r.expected[i]), uint8_t(r.expected[i]),
                                                        uint8_t(r.expected[i]), 1}))
                << r.count << " " << i;
    }
}

TEST(TPaletteTest, SelectedEntryOperations) {
    TPalette p;
    TPaletteEntries e = GreyRamp();
    e[1] = {255, 0, 0, 1};
    e[2] = {10, 20, 30, 1};
    p.SetEntries(e);
    TPaletteSelection sel{};
    sel[1] = sel[2] = true;
    p.GraySelected(sel);
    EXPECT_EQ(p.GetColorPacked(1), 0x4C4C4Cu); // 76.5 -> 76
    EXPECT_EQ(p.GetColorPacked(2), 0x121212u); // 3 + 11.8 + 3.3 = 18.1
    p.InvertSelected(sel);
    // Inverting grey 76 gives 179, 0xB3.
    EXPECT_EQ(p.GetColorPacked(1), 0xB3B3B3u);
    p.FillSelected(sel, 1, 2, 3);
    EXPECT_EQ(p.GetColorPacked(2), 0x010203u);
    // Entry 3 is not selected, so it keeps its grey.
    EXPECT_EQ(p.GetColorPacked(3), 0x030303u);

    TPaletteEntries g{};
    g[0] = {255, 0, 0, 0};
    GrayEntries(g);
    // GrayEntries greys the entries but keeps their flag, here 0.
    EXPECT_EQ(g[0], (TPaletteEntry{76, 76, 76, 0}));
}

TEST(TPaletteTest, ReverseRangeAndRuns) {
    TPalette p;
    p.SetEntries(GreyRamp());
    TIndexMapping m;
    // Entries 10 to 13 reverse in place. The mapping gives the old index at each new position, so
    // position 10 holds old 13, and positions outside the range get -1.
    p.ReverseRange(10, 13, m);
    EXPECT_EQ(p.GetEntries()[10].red, 13);
    EXPECT_EQ(p.GetEntries()[13].red, 10);
    EXPECT_EQ(m[10], 13);
    EXPECT_EQ(m[12], 11);
    EXPECT_EQ(m[9], -1);
    EXPECT_EQ(m[14], -1);
    // A first index of -1 reverses all 256 entries, so position 0 now holds old entry 255.
    p.ReverseRange(-1, 0, m);
    EXPECT_EQ(p.GetEntries()[0].red, 255);
    EXPECT_EQ(m[255], 0);

    p.SetEntries(GreyRamp());
    TPaletteSelection sel{};
    for (int i : {2, 3, 4, 6, 7, 8, 9})
        sel[i] = true;
    p.ReverseSelectedRuns(sel, 8, m); // runs 2-4, 6-7 (block 0..7) and 8-9 (block 8..15)
    std::vector<int> reds;
    for (int i = 0; i < 11; ++i)
        reds.push_back(p.GetEntries()[i].red);
    // Each run reverses within itself: 2-4 becomes 4, 3, 2, while 5 and 10, outside every run,
    // stay.
    EXPECT_EQ(reds, (std::vector<int>{0, 1, 4, 3, 2, 5, 7, 6, 9, 8, 10}));
    EXPECT_EQ(m[2], 4);
    EXPECT_EQ(m[5], -1);
    EXPECT_EQ(m[8], 9);
    // After the first call, entries 6 to 9 hold 7, 6, 9, 8; reversed as one run, position 6 gets
    // 8.
    p.ReverseSelectedRuns(sel, 0, m); // no blocks: one run 6..9 and 2..4
    EXPECT_EQ(p.GetEntries()[6].red, 8);
}

TEST(TPaletteTest, SortRangeKinds) {
    TPaletteEntries e = GreyRamp();
    e[0] = {0, 0, 0, 1};
    e[1] = {30, 30, 30, 1};
    e[2] = {200, 200, 200, 1};
    e[3] = {100, 100, 100, 1};
    e[4] = {250, 250, 250, 1}; // does not take part
    e[5] = {60, 60, 60, 1};
    // Entry 4 is left out of the selection, so every sort keeps it at position 4.
    const TPaletteSelection sel = [] {
        TPaletteSelection s = SelectRange(0, 5);
        s[4] = false;
        return s;
    }();
    // Kind 5 places the selected colours in the order they first appear here, 5, 3 and 1. It
    // ignores the unselected 4 and the 200 that lies outside the range.
    const std::vector<uint8_t> pixels = {5, 5, 3, 4, 1, 200};
    struct Row {
        int kind;
        std::vector<int> order; // old index at positions 0..5
    } rows[] = {
        {0, {2, 3, 5, 1, 4, 0}}, // brightest first; position 4 keeps its entry
        {4, {1, 5, 3, 2, 4, 0}}, // companion values descending
        {3, {2, 3, 5, 1, 4, 0}}, // chain from white: each next is nearest to the one before
        {5, {5, 3, 1, 0, 4, 2}}, // colours of the frame first, the rest in their old order
    };
    for (const auto& r : rows) {
        TPalette p;
        p.SetEntries(e);
        TCompanionValues companion{};
        const uint32_t counts[] = {1, 90, 5, 40, 1000, 60};
        for (int i = 0; i < 6; ++i)
            companion[i] = counts[i];
        TIndexMapping m;
        // SortRange moves the companion values together with their entries.
        p.SortRange(0, 5, m, pixels, companion, sel, r.kind);
        for (int pos = 0; pos < 6; ++pos) {
            EXPECT_EQ(m[pos], r.order[pos]) << "kind " << r.kind << " pos " << pos;
            EXPECT_EQ(p.GetEntries()[pos], e[r.order[pos]]) << "kind " << r.kind << " pos " << pos;
            EXPECT_EQ(companion[pos], counts[r.order[pos]]) << "kind " << r.kind << " pos " << pos;
        }
        // Position 6 lies outside the sorted range and keeps -1.
        EXPECT_EQ(m[6], -1);
    }
}

TEST(TPaletteTest, SortRangeKind5IsAPermutationOfTheWholePalette) {
    TPalette p;
    p.SetDefault();
    const TPaletteEntries before = p.GetEntries();
    std::vector<uint8_t> pixels = {9, 200, 9, 3, 255, 0, 200};
    TCompanionValues companion{};
    TIndexMapping m;
    // With first -1 the whole palette takes part. 9, 200, 3, 255 and 0 come first, in order of
    // first appearance with duplicates counted once, followed by 1, 2 and the rest.
    p.SortRange(-1, 0, m, pixels, companion, SelectRange(0, 255), 5);
    EXPECT_TRUE(IsPermutation(m));
    EXPECT_EQ((std::vector<int>{m[0], m[1], m[2], m[3], m[4], m[5], m[6]}),
              (std::vector<int>{9, 200, 3, 255, 0, 1, 2}));
    for (int pos = 0; pos < 256; ++pos)
        ASSERT_EQ(p.GetEntries()[pos], before[m[pos]]) << pos;
}

TEST(TPaletteTest, ArrangeAll) {
    // Kinds 1, 2 and 3 sort by hue, saturation and grey value, each descending. Every kind must
    // yield a permutation that agrees with the moved entries.
    for (int kind : {0, 1, 2, 3}) {
        TPalette p;
        p.SetDefault();
        const TPaletteEntries before = p.GetEntries();
        TIndexMapping m;
        p.ArrangeAll(kind, &m);
        ASSERT_TRUE(IsPermutation(m)) << kind;
        for (int pos = 0; pos < 256; ++pos)
            ASSERT_EQ(p.GetEntries()[pos], before[m[pos]]) << kind;
        for (int pos = 1; pos < 256; ++pos) {
            int h0, s0, v0, h1, s1, v1;
            p.GetHSB(pos - 1, h0, s0, v0);
            p.GetHSB(pos, h1, s1, v1);
            if (kind == 1) {
                ASSERT_GE(h0, h1);
            } else if (kind == 2) {
                ASSERT_GE(s0, s1);
            } else if (kind == 3) {
                ASSERT_GE(GrayValue(p.GetEntries()[pos - 1]), GrayValue(p.GetEntries()[pos]));
            }
        }
    }
    TPalette chain;
    chain.SetDefault();
    // Kind 0 starts its order with white.
    chain.ArrangeAll(0);
    EXPECT_EQ(chain.GetColorPacked(0), 0xFFFFFFu);
}

} // namespace
} // namespace quillet
