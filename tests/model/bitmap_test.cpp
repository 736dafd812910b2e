/*
 * Exercises the 32-bit pixel bitmaps through two helpers: Fill writes a row-major pixel list into
 * a TBaseBitmap row by row, and All reads one back the same way, so most cases compare whole
 * images as flat vectors. The cases cover sizing under a fake memory limit and clipped line,
 * column and rectangle operations. They also cover zoom and stretch copies, checkerboard phases,
 * alpha blending checked against a double-precision reference, tinting, palette-backed adapters
 * and the screen bitmap's checker compositing. Each test builds its own bitmaps, so no pixel state
 * passes between tests.
 */
#include "model/bitmap.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace quillet {
namespace {

using Pixels = std::vector<uint32_t>;

// A bitmap filled from a row-major list of pixels.
void Fill(TBaseBitmap& bitmap, int32_t width, int32_t height, const Pixels& pixels) {
    // Stops this helper, not the whole test, if the size is refused; pixels must hold at least
    // width * height values, one row after another.
    ASSERT_TRUE(bitmap.SetSize(width, height));
    for (int32_t y = 0; y < height; ++y)
        bitmap.WriteLine(0, y, width, pixels.data() + size_t(y) * width);
}

// Reads every row into one flat row-major vector, so two bitmaps compare with a single EXPECT_EQ;
// a 0 x 0 bitmap gives an empty vector.
Pixels All(const TBaseBitmap& bitmap) {
    Pixels out(size_t(bitmap.GetWidth()) * bitmap.GetHeight());
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        bitmap.ReadLine(0, y, bitmap.GetWidth(), out.data() + size_t(y) * bitmap.GetWidth());
    return out;
}

TEST(BaseBitmap, SizeClearAndRefusedResize) {
    testing::FakeServices fakes;
    TBaseBitmap bitmap;
    EXPECT_EQ(bitmap.GetWidth(), 0);
    ASSERT_TRUE(bitmap.SetSize(3, 2));
    // Three 4-byte pixels make 12 bytes per line, and a freshly sized bitmap reads back as all
    // zero.
    EXPECT_EQ(bitmap.GetBytesPerLine(), 12);
    EXPECT_EQ(All(bitmap), Pixels(6, 0));
    bitmap.FillRect({0, 0, 3, 2}, 0xFF123456);

    // A 100 x 100 bitmap needs 40000 bytes, far above the 1000 the fake reports free, so the
    // resize is refused and the size and pixels stay as they were.
    fakes.memory.freeBytes = 1000;
    EXPECT_FALSE(bitmap.SetSize(100, 100));
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(All(bitmap), Pixels(6, 0xFF123456)); // the old pixels survive
    EXPECT_TRUE(bitmap.SetSize(3, 2));             // same size: nothing to allocate
    EXPECT_EQ(bitmap.GetPixel(2, 1), 0xFF123456u);

    // After Clear the size is 0 x 0, and reading a pixel outside the bitmap gives 0 rather than
    // failing.
    bitmap.Clear();
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
}

TEST(BaseBitmap, RowAndColumnRunsClipPerRow) {
    // Element i always pairs with column x + i, so the run starting at -2 drops its first two
    // elements and columns 0 and 1 of row 1 take 3 and 4, while a run from column 2 writes only
    // its first element.
    const Pixels in = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        int32_t x, y, count;
        Pixels expected; // 3 x 2 bitmap after the write
    };
    const Case cases[] = {
        {"inside", 1, 0, 2, {0, 1, 2, 0, 0, 0}},
        {"left overhang skips input", -2, 1, 4, {0, 0, 0, 3, 4, 0}},
        {"right overhang stays in its row", 2, 0, 5, {0, 0, 1, 0, 0, 0}},
        {"row outside", 0, 2, 3, {0, 0, 0, 0, 0, 0}},
        {"negative row", 0, -1, 3, {0, 0, 0, 0, 0, 0}},
        {"beyond the right", 3, 0, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TBaseBitmap bitmap;
        ASSERT_TRUE(bitmap.SetSize(3, 2));
        bitmap.WriteLine(c.x, c.y, c.count, in.data());
        EXPECT_EQ(All(bitmap), c.expected) << c.name;
        // Reading the same run pairs the same pixels with the same elements, zero outside.
        Pixels back(size_t(c.count), 0xEEEEEEEE);
        // back starts filled with a marker, so the check catches ReadLine leaving outside elements
        // untouched instead of zeroing them.
        bitmap.ReadLine(c.x, c.y, c.count, back.data());
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(back[size_t(i)], bitmap.GetPixel(c.x + i, c.y)) << c.name;
    }

    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.SetSize(2, 3));
    // Starting at row -1 drops element 0, so rows 0 and 1 of column 1 take 2 and 3; reading four
    // rows from -1 gives 0 for rows -1 and 2.
    bitmap.WriteColumn(1, -1, 3, in.data());
    EXPECT_EQ(All(bitmap), (Pixels{0, 2, 0, 3, 0, 0}));
    Pixels column(4, 0xEE);
    bitmap.ReadColumn(1, -1, 4, column.data());
    EXPECT_EQ(column, (Pixels{0, 2, 3, 0}));
}

TEST(BaseBitmap, FillReplaceAndCopy) {
    TBaseBitmap bitmap;
    // Pixels 0, 1, 3 and 5 share the low 24 bits 0x000001 with different alphas; pixels 2 and 4
    // differ in colour.
    Fill(bitmap, 3, 2, {0xFF000001, 0x00000001, 0xFF000002, 0x7F000001, 0xFF000003, 0xFF000001});
    TBaseBitmap replaced;
    // A separate copy, so bitmap keeps the original pixels for the CopyRect cases below.
    Fill(replaced, 3, 2, All(bitmap));
    replaced.ReplaceColor({0, 0, 3, 2}, 0xAA000001, 0xFFFFFFFF); // alpha ignored in the match
    EXPECT_EQ(All(replaced),
              (Pixels{0xFFFFFFFF, 0xFFFFFFFF, 0xFF000002, 0xFFFFFFFF, 0xFF000003, 0xFFFFFFFF}));
    // Every pixel inside the clipped area that is not white becomes 0, which here changes only the
    // two non-white pixels.
    replaced.ReplaceOtherColors({0, 1, 5, 5}, 0xFFFFFFFF, 0); // clipped rect
    EXPECT_EQ(All(replaced), (Pixels{0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF}));
    // The empty rectangle fills nothing, and FillLine from x = -1 over three pixels sets only
    // columns 0 and 1 of row 1.
    replaced.FillRect(kEmptyRectangle, 5);
    replaced.FillLine(-1, 1, 3, 7);
    EXPECT_EQ(All(replaced), (Pixels{0xFFFFFFFF, 0xFFFFFFFF, 0, 7, 7, 0xFFFFFFFF}));

    TBaseBitmap target;
    ASSERT_TRUE(target.SetSize(4, 3));
    // Destination rows -1 and 0 take source rows 0 and 1; row -1 is dropped along with its source
    // row, so row 0 gets source row 1, and column 4 is cut off.
    target.CopyRect(2, -1, 3, 2, bitmap, 0, 0); // clipped at the top and right
    EXPECT_EQ(All(target), (Pixels{0, 0, 0x7F000001, 0xFF000003, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Destination row 2 takes source row 1 from column 1; column 2 would read source column 3,
    // past the width of 3, so it keeps its 0, and rows 3 and 4 lie outside the target.
    target.CopyRect(0, 2, 3, 3, bitmap, 1, 1); // source reaches past its bitmap: those pixels stay
    EXPECT_EQ(All(target), (Pixels{0, 0, 0x7F000001, 0xFF000003, 0, 0, 0, 0, 0xFF000003, 0xFF000001, 0, 0}));

    // Copying a bitmap onto itself one row lower reads every row before overwriting it.
    TBaseBitmap self;
    Fill(self, 1, 3, {1, 2, 3});
    // A top-down copy would read row 1 after it had already become 1 and give {1, 1, 1}.
    self.CopyRect(0, 1, 1, 2, self, 0, 0);
    EXPECT_EQ(All(self), (Pixels{1, 1, 2}));
}

TEST(BaseBitmap, ZoomCopyRepeatsPixelsWithClipping) {
    TBaseBitmap source;
    Fill(source, 2, 2, {1, 2, 3, 4});
    struct Case {
        const char* name;
        // Each source pixel of the count x rows run becomes a zoomX x zoomY block at destX + i *
        // zoomX, destY + j * zoomY; blocks are clipped to the destination.
        int32_t destX, destY, zoomX, zoomY, srcX, srcY, count, rows;
        Pixels expected; // 5 x 4
    };
    const Case cases[] = {
        {"2 x 1", 0, 0, 2, 1, 0, 0, 2, 2, {1, 1, 2, 2, 0, 3, 3, 4, 4, 0}},
        {"3 x 2 cut at both far edges", 1, 1, 3, 2, 0, 0, 2, 2, {0, 0, 0, 0, 0, 0, 1, 1, 1, 2,
                                                                 0, 1, 1, 1, 2, 0, 3, 3, 3, 4}},
        {"starts left of and above the bitmap", -1, -1, 2, 2, 0, 0, 2, 2, {1, 2, 2, 0, 0, 3, 4, 4, 0, 0,
                                                                           3, 4, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"source run past its bitmap", 0, 0, 1, 1, 1, 1, 3, 3, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"zero zoom", 0, 0, 0, 2, 0, 0, 2, 2, Pixels(20, 0)},
    };
    for (const auto& c : cases) {
        TBaseBitmap dest;
        ASSERT_TRUE(dest.SetSize(5, 4));
        dest.ZoomCopy(c.destX, c.destY, c.zoomX, c.zoomY, source, c.srcX, c.srcY, c.count, c.rows);
        Pixels expected = c.expected;
        // Cases list only the rows they need; the remaining pixels of the 20 are padded with 0.
        expected.resize(20, 0);
        EXPECT_EQ(All(dest), expected) << c.name;
    }
}

TEST(BaseBitmap, CheckerboardPatternAndPhases) {
    constexpr uint32_t W = 0xFFFFFFFF, G = 0xFFCCCCCC;
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.SetSize(20, 17));
    // Squares are 8 pixels wide, so (0,0) to (7,7) is white, the next square across or down is
    // grey, and the pattern repeats every 16 pixels.
    bitmap.DrawCheckerboard({0, 0, 20, 17}, 0, 0);
    EXPECT_EQ(bitmap.GetPixel(0, 0), W);
    EXPECT_EQ(bitmap.GetPixel(7, 7), W);
    EXPECT_EQ(bitmap.GetPixel(8, 0), G);
    EXPECT_EQ(bitmap.GetPixel(0, 8), G);
    EXPECT_EQ(bitmap.GetPixel(8, 8), W);
    EXPECT_EQ(bitmap.GetPixel(16, 16), W);

    bitmap.DrawCheckerboard({0, 0, 20, 17}, 3, -2); // a negative phase still repeats every 16
    // With phase (3, -2), pixel (4,2) maps to (7,0) in the first white square, (5,2) maps to
    // (8,0), which is grey, and (5,1) maps to (8,-1), where an odd square across and an odd square
    // down give white again.
    EXPECT_EQ(bitmap.GetPixel(4, 2), W);
    EXPECT_EQ(bitmap.GetPixel(5, 2), G);
    EXPECT_EQ(bitmap.GetPixel(5, 1), W);
    // Phase -13 moves x = 5 to -8, the odd square just left of zero, so it is grey.
    bitmap.DrawCheckerboard({0, 0, 20, 17}, -13, 0);
    EXPECT_EQ(bitmap.GetPixel(5, 0), G);

    bitmap.FillRect({0, 0, 20, 17}, 1);
    // The empty rectangle draws nothing over the filled bitmap.
    bitmap.DrawCheckerboard(kEmptyRectangle, 0, 0);
    EXPECT_EQ(All(bitmap), Pixels(20 * 17, 1));
}

TEST(BaseBitmap, CheckerRowsReachTheWidestFrame) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.SetSize(32768, 2));
    // Phase 15 reads the pattern 15 pixels past the last column.
    bitmap.DrawCheckerboard({0, 0, 32768, 2}, 15, 0);
    EXPECT_EQ(bitmap.GetPixel(32767, 0), 0xFFCCCCCCu); // (32767 + 15) / 8 is odd
    // (32760 + 15) / 8 = 4096 is even and row 1 lies in the first square row, so the pixel is
    // white.
    EXPECT_EQ(bitmap.GetPixel(32760, 1), 0xFFFFFFFFu);
    TScreenBitmap screen;
    ASSERT_TRUE(screen.SetSize(32768, 1));
    // The screen's pixels are all zero, so the fully transparent last pixel shows the second
    // checker colour exactly.
    screen.ComposeOverCheckerboard({0, 0, 32768, 1}, 15, 0);
    EXPECT_EQ(screen.GetPixel(32767, 0), TScreenBitmap::kDefaultCheckerB);
}

// Compositing against the exact real formulas: result alpha = a + b - ab/255, colours weighted by
// each layer's share of it. The tables round the result alpha before taking shares and truncate the
// 10-bit sums, so a channel may be up to two off.
struct Composite {
    // Result alpha, rounded into 0..255.
    uint32_t alpha;
    // Unrounded channel values for the bytes at bits 0, 8 and 16.
    double channel[3];
};

// Puts front over back: with both alphas about 0.5 the result alpha is about 0.75, and each
// channel is (front * 0.5 + back * 0.25) / 0.75; a result alpha of 0 gives channels of 0 so
// nothing divides by zero.
Composite Over(uint32_t front, uint32_t back) {
    const double af = (front >> 24) / 255.0, ab = (back >> 24) / 255.0;
    const double out = af + ab * (1 - af);
    Composite c{uint32_t(std::lround(out * 255)), {}};
    for (int k = 0; k < 3; ++k) {
        const double cf = (front >> (8 * k)) & 0xFF, cb = (back >> (8 * k)) & 0xFF;
        c.channel[k] = out == 0 ? 0 : (cf * af + cb * ab * (1 - af)) / out;
    }
    return c;
}

// Alpha may differ by one and each channel by two; a failure names the case and the channel.
void ExpectNear(uint32_t got, const Composite& want, const char* name) {
    EXPECT_NEAR(double(got >> 24), double(want.alpha), 1.0) << name;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(double((got >> (8 * k)) & 0xFF), want.channel[k], 2.0) << name << " ch" << k;
}

TEST(BaseBitmap, BlendUnderAndOver) {
    struct Case {
        const char* name;
        uint32_t existing, added;
    };
    const Case cases[] = {
        {"half over half", 0x80FF0000, 0x800000FF},    {"faint over strong", 0xE0204060, 0x20F0E0D0},
        {"strong over faint", 0x10FFFFFF, 0xF0102030}, {"opaque added", 0x40123456, 0xFF654321},
        {"opaque existing", 0xFF123456, 0x80654321},   {"transparent existing", 0x00123456, 0x80654321},
        {"transparent added", 0x80123456, 0x00654321},
    };
    // BlendLineUnder puts the added pixel behind the existing one, so the reference is
    // Over(existing, added); BlendLineOver at full opacity puts it in front.
    for (const auto& c : cases) {
        TBaseBitmap under;
        Fill(under, 1, 1, {c.existing});
        under.BlendLineUnder(0, 0, 1, &c.added);
        ExpectNear(under.GetPixel(0, 0), Over(c.existing, c.added), c.name);

        TBaseBitmap over;
        Fill(over, 1, 1, {c.existing});
        over.BlendLineOver(0, 0, 1, &c.added, 255);
        ExpectNear(over.GetPixel(0, 0), Over(c.added, c.existing), c.name);
    }

    // Exact cases: an opaque existing pixel stays behind anything; a transparent one becomes the new pixel.
    const uint32_t added[] = {0x80654321, 0xFF000000, 0x01FFFFFF, 0x00ABCDEF};
    // The added pixels span half, full, nearly zero and zero alpha.
    for (uint32_t a : added) {
        TBaseBitmap bitmap;
        Fill(bitmap, 2, 1, {0xFF123456, 0x00777777});
        const uint32_t run[] = {a, a};
        bitmap.BlendLineUnder(0, 0, 2, run);
        EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF123456u);
        // A zero-alpha added pixel turns the transparent existing pixel into 0, not into the added
        // colour bits.
        EXPECT_EQ(bitmap.GetPixel(1, 0), (a >> 24) ? a : 0u);

        Fill(bitmap, 2, 1, {0xFF123456, 0x80777777});
        bitmap.BlendLineOver(0, 0, 2, run, 0); // opacity 0 changes nothing
        EXPECT_EQ(All(bitmap), (Pixels{0xFF123456, 0x80777777}));
    }

    // Opacity scales the new pixel's alpha.
    TBaseBitmap bitmap;
    Fill(bitmap, 1, 1, {0x00000000});
    const uint32_t red = 0xFFFF0000;
    // Opacity 51 of 255 scales alpha 255 down to 0x33; over a transparent pixel the colour comes
    // through unchanged.
    bitmap.BlendLineOver(0, 0, 1, &red, 51);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0x33FF0000u);
}

TEST(BaseBitmap, RectBlendsAndRunsOutsideDoNoHarm) {
    TBaseBitmap source;
    Fill(source, 2, 1, {0xFF0000FF, 0x800000FF});
    TBaseBitmap dest;
    Fill(dest, 3, 2, Pixels(6, 0x40FF0000));
    // Destination (1,1) takes the opaque source pixel exactly and (2,1) the half-alpha one over
    // the existing red; column 0 of that row lies outside the rectangle.
    dest.BlendRectOver(1, 1, 2, 1, source, 0, 0, 255);
    EXPECT_EQ(dest.GetPixel(1, 1), 0xFF0000FFu);
    ExpectNear(dest.GetPixel(2, 1), Over(0x800000FF, 0x40FF0000), "rect over");
    EXPECT_EQ(dest.GetPixel(0, 1), 0x40FF0000u);
    // Column -1 is clipped together with source column 0, so destination column 0 pairs with
    // source column 1 and column 1 is left alone.
    dest.BlendRectUnder(-1, 0, 2, 1, source, 0, 0);
    ExpectNear(dest.GetPixel(0, 0), Over(0x40FF0000, 0x800000FF), "rect under");
    EXPECT_EQ(dest.GetPixel(1, 0), 0x40FF0000u);

    const Pixels before = All(dest);
    const Pixels run(8, 0xFFFFFFFF);
    // Each run lies wholly outside: ending at x = -1, starting at the width, in a row above or
    // below, or below with overlapping columns, so none of the four operations may change a pixel.
    for (auto [x, y] : {std::pair{-8, 0}, {3, 0}, {0, 2}, {0, -1}, {-4, 5}}) {
        dest.BlendLineOver(x, y, 8, run.data(), 255);
        dest.BlendLineUnder(x, y, 8, run.data());
        dest.TintLine(x, y, 8, run.data(), 0);
        dest.FillLine(x, y, 8, 0);
    }
    EXPECT_EQ(All(dest), before);
    dest.BlendLineOver(2, 0, 8, run.data(), 255); // would wrap into row 1 if not clipped per row
    EXPECT_EQ(dest.GetPixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dest.GetPixel(0, 1), before[3]);
}

TEST(BaseBitmap, TintMixesByMaskAlpha) {
    TBaseBitmap bitmap;
    Fill(bitmap, 3, 1, {0xFF000000, 0xFF000000, 0x7F204060});
    const uint32_t mask[] = {0x00FFFFFF, 0x80000000, 0xFF000000};
    // The mask's alpha is the weight f: 0 leaves pixel 0 as it is, 0x80 gives red (0xFF * 128) >>
    // 8 = 0x7F over black, and 0xFF gives red (0xFF * 255 + 0x20 * 1) >> 8 = 0xFE on the third
    // pixel.
    bitmap.TintLine(0, 0, 3, mask, 0x00FF8040);
    // (colour * f + existing * (256 - f)) >> 8, alpha kept
    EXPECT_EQ(All(bitmap), (Pixels{0xFF000000, 0xFF7F4020, 0x7FFE7F40}));

    TBaseBitmap column;
    Fill(column, 1, 2, {0xFF000000, 0xFFFFFFFF});
    const uint32_t tints[] = {0x80FF0000, 0x00000000};
    // Each element is its own colour and weight: alpha 0x80 moves black halfway to red, and an
    // element with zero alpha leaves the white pixel alone.
    column.TintColumn(0, 0, 2, tints);
    EXPECT_EQ(All(column), (Pixels{0xFF7F0000, 0xFFFFFFFF}));

    TBaseBitmap maskBitmap;
    Fill(maskBitmap, 1, 1, {0xFF000000});
    // The other bitmap's pixels act as masks: full alpha with tint colour 0 gives (255 * 1) >> 8 =
    // 0 in each channel, so white becomes black with its alpha kept.
    column.TintRect(0, 1, 1, 1, maskBitmap, 0, 0, 0x00000000);
    EXPECT_EQ(column.GetPixel(0, 1), 0xFF000000u);
}

TEST(BaseBitmap, BicubicKeepsUniformAreasAndCopiesAtEqualSize) {
    const uint32_t colour = 0x80C86432;
    struct Case {
        int32_t srcW, srcH, destW, destH;
    };
    // Sizes include enlarging, shrinking, 1 x 1 on either side, and growing in one direction while
    // shrinking in the other.
    const Case sizes[] = {{5, 4, 13, 9}, {7, 7, 3, 2}, {1, 1, 4, 4},
                          {6, 3, 1, 1},  {4, 4, 1, 5}, {1, 6, 6, 1}};
    for (const auto& s : sizes) {
        TBaseBitmap source, dest;
        Fill(source, s.srcW, s.srcH, Pixels(size_t(s.srcW) * s.srcH, colour));
        ASSERT_TRUE(dest.SetSize(s.destW, s.destH));
        dest.StretchBicubic(0, 0, s.destW, s.destH, source, 0, 0, s.srcW, s.srcH);
        // Every output pixel must equal the uniform colour exactly, alpha included.
        EXPECT_EQ(All(dest), Pixels(size_t(s.destW) * s.destH, colour))
            << s.srcW << "x" << s.srcH << " -> " << s.destW << "x" << s.destH;
    }

    TBaseBitmap source, dest;
    Pixels ramp;
    // Every pixel differs: the byte at bit 16 steps by 13 and the low byte by -7 per index.
    for (uint32_t i = 0; i < 20; ++i)
        ramp.push_back(0xFF000000 | (i * 13) << 16 | (255 - i * 7));
    Fill(source, 5, 4, ramp);
    ASSERT_TRUE(dest.SetSize(5, 4));
    // Equal source and destination sizes must give a pixel-for-pixel copy.
    dest.StretchBicubic(0, 0, 5, 4, source, 0, 0, 5, 4);
    EXPECT_EQ(All(dest), ramp);
    // A region of the source: the corners of the destination take the region's corners.
    ASSERT_TRUE(dest.SetSize(7, 5));
    // The 3 x 2 source region at (1,1) is spread over 7 x 5.
    dest.StretchBicubic(0, 0, 7, 5, source, 1, 1, 3, 2);
    EXPECT_EQ(dest.GetPixel(0, 0), source.GetPixel(1, 1));
    EXPECT_EQ(dest.GetPixel(6, 4), source.GetPixel(3, 2));
}

TEST(BaseBitmap, BilinearZoomKeepsUniformAreasAndInterpolates) {
    TBaseBitmap uniform, dest;
    Fill(uniform, 3, 3, Pixels(9, 0xFFFFFFFF));
    ASSERT_TRUE(dest.SetSize(10, 10));
    // A uniform source stays exact both under a fractional zoom of 3.3 and under separate x and y
    // scales.
    dest.ZoomBilinear({0, 0, 10, 10}, {0, 0}, uniform, {0, 0}, 3.3);
    EXPECT_EQ(All(dest), Pixels(100, 0xFFFFFFFF));
    dest.StretchRect({0, 0, 10, 10}, {0, 0}, uniform, {0, 0}, 0.7, 2.5, 1);
    EXPECT_EQ(All(dest), Pixels(100, 0xFFFFFFFF));

    // Zoom 2 of a two-pixel ramp: every other destination pixel falls halfway.
    TBaseBitmap ramp;
    Fill(ramp, 2, 1, {0x00000000, 0xC8C8C8C8});
    ASSERT_TRUE(dest.SetSize(4, 1));
    // Destination x samples source x / 2: column 1 falls at 0.5, halfway between 0 and 0xC8 in
    // every byte, giving 0x64, and column 3 falls at 1.5, past the last pixel, and keeps the edge
    // value.
    dest.ZoomBilinear({0, 0, 4, 1}, {0, 0}, ramp, {0, 0}, 2.0);
    EXPECT_EQ(All(dest), (Pixels{0x00000000, 0x64646464, 0xC8C8C8C8, 0xC8C8C8C8}));

    // Origins: destination column 2 shows source column 1.
    Fill(ramp, 3, 1, {1, 2, 3});
    dest.FillRect({0, 0, 4, 1}, 0);
    // Destination column 0 would map left of the source, so it keeps the 0 from FillRect.
    dest.StretchRect({0, 0, 4, 1}, {1, 0}, ramp, {2, 0}, 1.0, 1.0, 1);
    EXPECT_EQ(All(dest), (Pixels{0, 1, 2, 3}));
    dest.StretchRect({0, 0, 4, 1}, {1, 0}, ramp, {2, 0}, 2.0, 2.0, 7); // unknown mode
    // Mode 7 writes nothing, so the row keeps the previous result.
    EXPECT_EQ(All(dest), (Pixels{0, 1, 2, 3}));
}

TEST(BitmapAdapter, ConvertsIndicesWithoutTouchingThePalette) {
    TPaletteEntries palette{};
    // The fourth field (i % 3) is never read as alpha, as the expected pixels show.
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(i % 3)};
    const TPaletteEntries before = palette;
    const uint8_t plane[] = {0, 5, 200, 5, 255, 1};
    // The last argument makes index 5 read with alpha 0 and its colour kept, while every other
    // index reads opaque.
    TBitmapAdapter adapter(plane, 3, 2, palette.data(), 5);
    EXPECT_EQ(adapter.GetWidth(), 3);
    EXPECT_EQ(adapter.GetHeight(), 2);
    // An entry's first three fields become the colour bytes from high to low, so index 200 gives
    // 0xFFC83764.
    const Pixels expected = {0xFF00FF00, 0x0005FA02, 0xFFC83764, 0x0005FA02, 0xFFFF007F, 0xFF01FE00};
    EXPECT_EQ(All(adapter), expected);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(adapter.GetPixel(x, y), expected[size_t(y * 3 + x)]);
    EXPECT_EQ(palette, before);

    // Palette edits show on the next read.
    palette[200].red = 0;
    // Setting entry 200's red to 0 changes the pixel read, so the adapter reads the palette at
    // each read rather than from a copy taken at construction.
    EXPECT_EQ(adapter.GetPixel(2, 0), 0xFF003764u);

    // Writes through the base operations go nowhere.
    adapter.FillRect({0, 0, 3, 2}, 0);
    // Neither FillRect nor WriteLine changes what the adapter reads.
    adapter.WriteLine(0, 0, 1, expected.data());
    EXPECT_EQ(adapter.GetPixel(0, 0), 0xFF00FF00u);

    Pixels run(5, 0xEEEEEEEE);
    // Columns -1 and 3 are outside the 3-wide plane and read as 0.
    adapter.ReadLine(-1, 1, 5, run.data());
    EXPECT_EQ(run, (Pixels{0, 0x0005FA02, 0xFFFF007F, 0xFF01FE00, 0}));

    // With -1, no index reads as transparent, so index 5 reads opaque.
    TBitmapAdapter none(plane, 3, 2, palette.data(), -1);
    EXPECT_EQ(none.GetPixel(1, 0), 0xFF05FA02u);
}

TEST(BitmapAdapter, AlphaPlaneGivesAlphaThroughItsTable) {
    TPaletteEntries palette{};
    palette[1] = {10, 20, 30, 0};
    palette[2] = {40, 50, 60, 0};
    uint8_t levels[256];
    for (int i = 0; i < 256; ++i)
        levels[i] = uint8_t(255 - i);
    const uint8_t colour[] = {1, 2, 2, 1};
    const uint8_t alpha[] = {0, 255, 55, 100};
    // Alpha comes from the alpha plane through levels, not from the palette: plane values 0, 255,
    // 55 and 100 give 255, 0, 200 and 155.
    TBitmapAdapterAlpha adapter(colour, 2, 2, alpha, palette.data(), levels);
    const Pixels expected = {0xFF0A141E, 0x0028323C, 0xC828323C, 0x9B0A141E};
    EXPECT_EQ(All(adapter), expected);
    EXPECT_EQ(adapter.GetPixel(1, 1), expected[3]);
    // Column 2 is outside the 2-wide adapter and reads 0.
    EXPECT_EQ(adapter.GetPixel(2, 1), 0u);
}

TEST(ScreenBitmap, ComposesOverItsOwnCheckerColours) {
    TScreenBitmap screen;
    Fill(screen, 10, 1, {0x00123456, 0xFF123456, 0x80FFFFFF, 0, 0, 0, 0, 0, 0x00000000, 0x40000000});
    screen.ComposeOverCheckerboard({0, 0, 10, 1}, 0, 0);
    EXPECT_EQ(screen.GetPixel(0, 0),
              TScreenBitmap::kDefaultCheckerA);    // transparent shows the checker exactly
    EXPECT_EQ(screen.GetPixel(1, 0), 0xFF123456u); // opaque stays
    EXPECT_EQ(screen.GetPixel(2, 0), 0xFFE6E6E6u); // (204 * 127 + 255 * 128) / 255
    EXPECT_EQ(screen.GetPixel(8, 0), TScreenBitmap::kDefaultCheckerB);
    EXPECT_EQ(screen.GetPixel(9, 0), 0xFFBFBFBFu); // (255 * 191) / 255 -> 191

    // This replaces both checker colours; with the pixels cleared, the composed result is just the
    // checker.
    screen.SetCheckerColors(0xFF000000, 0xFF0000FF);
    screen.FillRect({0, 0, 10, 1}, 0);
    screen.ComposeOverCheckerboard({0, 0, 10, 1}, 0, 8); // phase 8 starts with the second row
    EXPECT_EQ(screen.GetPixel(0, 0), 0xFF0000FFu);
    // Column 9 lies in the second square across, which on that row is the first colour again.
    EXPECT_EQ(screen.GetPixel(9, 0), 0xFF000000u);
}

// Frames reach 32768 pixels across and any height; views, copies and zooms of them must stay in bounds.
TEST(BitmapAdapter, WidestAndTallestFrames) {
    TPaletteEntries palette{};
    palette[7] = {1, 2, 3, 0};
    palette[9] = {4, 5, 6, 0};
    {
        std::vector<uint8_t> wide(32768, 7);
        wide.back() = 9;
        // This four-argument form makes every index read opaque, including 9.
        TBitmapAdapter adapter(wide.data(), 32768, 1, palette.data());
        TBaseBitmap copy;
        ASSERT_TRUE(copy.SetSize(32768, 1));
        copy.CopyRect(0, 0, 32768, 1, adapter, 0, 0);
        EXPECT_EQ(copy.GetPixel(32767, 0), 0xFF040506u);
        EXPECT_EQ(copy.GetPixel(0, 0), 0xFF010203u);
        TBaseBitmap zoomed;
        ASSERT_TRUE(zoomed.SetSize(32768, 3));
        zoomed.ZoomCopy(-32768 * 7, 0, 8, 3, adapter, 0, 0, 32768, 1); // only the last 4096 pixels land
        // Source pixel x covers eight columns from -229376 + 8x, so only x >= 28672 lands; column
        // 32767 shows source pixel 32767 and column 32759 shows source pixel 32766.
        EXPECT_EQ(zoomed.GetPixel(32767, 2), 0xFF040506u);
        EXPECT_EQ(zoomed.GetPixel(32759, 2), 0xFF010203u);
        TScreenBitmap screen;
        ASSERT_TRUE(screen.SetSize(32768, 2));
        screen.DrawCheckerboard({0, 0, 32768, 2}, 15, 15);
        // The adapter's pixels are opaque, so blending at full opacity replaces the checker.
        screen.BlendRectOver(0, 0, 32768, 1, adapter, 0, 0, 255);
        EXPECT_EQ(screen.GetPixel(32767, 0), 0xFF040506u);
    }
    {
        std::vector<uint8_t> tall(70000, 7);
        tall.back() = 9;
        // Index 9 is transparent here, so the last row reads with alpha 0.
        TBitmapAdapter adapter(tall.data(), 1, 70000, palette.data(), 9);
        EXPECT_EQ(adapter.GetPixel(0, 69999), 0x00040506u);
        TBaseBitmap copy;
        ASSERT_TRUE(copy.SetSize(2, 70000));
        // Each source pixel becomes two columns and one row, so column 1 of row 69999 repeats the
        // last source pixel.
        copy.ZoomCopy(0, 0, 2, 1, adapter, 0, 0, 1, 70000);
        EXPECT_EQ(copy.GetPixel(1, 69999), 0x00040506u);
        EXPECT_EQ(copy.GetPixel(1, 69998), 0xFF010203u);
        Pixels column(70000);
        adapter.ReadColumn(0, 0, 70000, column.data());
        EXPECT_EQ(column.back(), 0x00040506u);
        TBaseBitmap halved;
        ASSERT_TRUE(halved.SetSize(1, 35000));
        // A y scale of 0.5 maps 70000 rows onto 35000; the last destination row reads an opaque
        // index 7 pixel.
        halved.StretchRect({0, 0, 1, 35000}, {0, 0}, adapter, {0, 0}, 1.0, 0.5, 1);
        EXPECT_EQ(halved.GetPixel(0, 34999), 0xFF010203u);
    }
}

} // namespace
} // namespace quillet
