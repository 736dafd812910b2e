/*
 * Checks `TViewRenderer` pixel by pixel as it draws an indexed frame into a `TScreenBitmap`
 * through a `TViewGeometry` layout. `Picture` holds a plane, a palette and an adapter bound to
 * them. `Geometry` lays out a view at a given zoom and pixel ratio, scrolled to the top-left.
 * `Render` sizes a screen to the paint box, fills it with a sentinel so that undrawn pixels stand
 * out, and renders the whole view once; some tests then change the screen or the options and call
 * `RenderArea` again. The cases cover scaling, checker and alpha blending, grids, the selection
 * outline, indicators, the surround, the indexed fast path and `TFrameSource`.
 */
#include "shell/core/view_render.h"

#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Any pixel still holding this value after rendering was never drawn.
constexpr uint32_t kSentinel = 0xFF123456;
// The screen form of palette entry 1, {0x10, 0x20, 0x30}, at full alpha; a plane filled with 1
// shows as this colour.
constexpr uint32_t kFrameColour = 0xFF102030;
constexpr uint32_t kGridColour = 0xFFFF0000; // colour reference 0x0000FF

// A tiny indexed picture: its plane, its palette (index i is grey-ish, 1 is kFrameColour) and the view.
struct Picture {
    int32_t width, height;
    std::vector<uint8_t> plane;
    TPaletteEntries palette{};
    TBitmapAdapter adapter;

    // Entry i is (i, 255 - i, i / 2), so neighbouring indices differ in every channel; for
    // example, index 10 is (10, 245, 5). Entry 1 is then replaced by the frame colour. The plane
    // starts filled with `fill`.
    Picture(int32_t w, int32_t h, uint8_t fill = 1) : width(w), height(h), plane(size_t(w * h), fill) {
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        palette[1] = {0x10, 0x20, 0x30, 0};
        Bind();
    }
    // Rebinds the adapter to the plane and palette. Going by how the tests call it, -1 means no
    // transparent index and 0 makes index 0 transparent.
    void Bind(int transparent = -1) {
        adapter.Init(plane.data(), width, height, palette.data(), transparent);
    }
    // A palette entry as the screen shows it, with alpha 255, so it can be compared directly with
    // `GetPixel`.
    uint32_t Colour(int index) const { return EntryToPixel(palette[size_t(index)], 255); }
};

// The zoom is set directly rather than through a slider position, and the layout is scrolled to
// (0, 0).
TViewGeometry Geometry(const Picture& picture, int32_t boxW, int32_t boxH, float zoom, int rx = 1,
                       int ry = 1) {
    TViewGeometry g;
    g.frameWidth = picture.width;
    g.frameHeight = picture.height;
    g.boxWidth = boxW;
    g.boxHeight = boxH;
    g.allowBelowOne = true;
    g.zoom = zoom;
    g.ratioX = rx;
    g.ratioY = ry;
    g.Layout(TPoint{0, 0}, false);
    return g;
}

// `drawn` keeps the rectangle that `RenderArea` reports for the first, full-view render.
struct Render {
    TScreenBitmap screen;
    TViewRenderer renderer;
    TRectangle drawn;

    Render(const Picture& picture, const TViewGeometry& g, const TRenderOptions& options = {}) {
        screen.SetSize(g.boxWidth, g.boxHeight);
        screen.FillRect(MakeRect(0, 0, g.boxWidth, g.boxHeight), kSentinel);
        drawn = renderer.RenderArea(screen, g, g.ViewRect(), picture.adapter, 1, options);
    }
    // The image rectangle as characters through a legend (unknown colours are '?').
    std::vector<std::string> Map(const TViewGeometry& g, const std::map<uint32_t, char>& legend) const {
        std::vector<std::string> rows;
        for (int32_t y = g.imageTop; y < g.imageTop + g.imageHeight; ++y) {
            std::string row;
            for (int32_t x = g.imageLeft; x < g.imageLeft + g.imageWidth; ++x) {
                const auto it = legend.find(screen.GetPixel(x, y));
                row += it == legend.end() ? '?' : it->second;
            }
            rows.push_back(row);
        }
        return rows;
    }
};

using Rows = std::vector<std::string>;

// Plane indices run 10 to 15 in rows of three, and each image pixel becomes a block of zoom *
// ratio screen pixels. For example, at zoom 2 and ratio 1:3 the block is 2 x 6, so a point 3 right
// and 7 down from the image origin is column 1, row 1, index 10 + 3 + 1 = 14.
TEST(ViewRender, ScalesEveryPixelToItsBlockAndStaysInsideTheImage) {
    Picture picture(3, 2);
    for (size_t i = 0; i < picture.plane.size(); ++i)
        picture.plane[i] = uint8_t(10 + i);
    const struct {
        float zoom;
        int rx, ry;
    } cases[] = {{1, 1, 1}, {3, 1, 1}, {1, 2, 1}, {2, 1, 3}, {5, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " ratio " << c.rx << ":" << c.ry);
        const TViewGeometry g = Geometry(picture, 90, 70, c.zoom, c.rx, c.ry);
        Render r(picture, g);
        EXPECT_EQ(r.drawn, g.ImageRect());
        const int32_t bw = int32_t(c.zoom) * c.rx, bh = int32_t(c.zoom) * c.ry;
        for (int32_t y = 0; y < g.boxHeight; ++y)
            for (int32_t x = 0; x < g.boxWidth; ++x) {
                const bool inside = x >= g.imageLeft && x < g.imageLeft + g.imageWidth && y >= g.imageTop &&
                                    y < g.imageTop + g.imageHeight;
                const uint32_t want =
                    inside ? picture.Colour(10 + ((y - g.imageTop) / bh) * 3 + (x - g.imageLeft) / bw)
                           : kSentinel;
                ASSERT_EQ(r.screen.GetPixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(ViewRender, IndexedPlaneMatchesTheAdapterAtEveryIntegralScale) {
    // The fast path from the plane must show exactly what the adapter path shows: scrolled, partly drawn
    // areas, transparent pixels over the checker (blocks that straddle a checker band included), frames
    // drawn opaque while the checker is off, and grids on top.
    Picture picture(50, 40);
    // Indices 0 to 4 in a repeating run; index 0 is made transparent just below.
    for (size_t i = 0; i < picture.plane.size(); ++i)
        picture.plane[i] = uint8_t(i * 7 % 5);
    picture.Bind(0);
    // The same plane and palette, offered as the indexed fast path, with 0 as the transparent
    // index.
    TViewIndexedPicture indexed{picture.plane.data(), 50, 40, picture.palette.data(), 0};
    TDisplayGrids grids;
    grids.count = 1;
    grids.layers[0] = TGridLayer{};
    grids.layers[0].enabled = true;
    grids.layers[0].SetBox(4, 4);
    // A pattern layer under the box grid: its border lines reach one pixel into the next block row.
    grids.count = 2;
    grids.layers[1] = TGridLayer{};
    grids.layers[1].enabled = true;
    grids.layers[1].color = 0x00FF00;
    grids.layers[1].mode = 1;
    const uint8_t cells[] = {0, 1, 1, 2, 2, 1};
    ASSERT_TRUE(grids.layers[1].SetPattern(3, 2, cells));
    TBooleanMap mask;
    ASSERT_TRUE(mask.SetSize(50, 40));
    mask.Clear();
    // Mask rows 12 to 29, each starting at column 14 + y % 3, so the left edge is ragged.
    for (int32_t y = 12; y < 30; ++y)
        for (int32_t x = 14 + y % 3; x < 33; ++x)
            mask.SetBit(x, y);
    const struct {
        float zoom;
        int rx, ry;
    } scales[] = {{1, 1, 1}, {3, 1, 1}, {1, 2, 1}, {2, 1, 3}, {5, 1, 1}, {12, 1, 1}};
    for (const auto& scale : scales) {
        for (const int32_t scrollY : {9, 10}) {
            TViewGeometry g = Geometry(picture, 97, 83, scale.zoom, scale.rx, scale.ry);
            g.ScrollTo(13, scrollY);
            // The whole view, a small area inside it, and an area reaching past every edge.
            for (const TRectangle area : {g.ViewRect(), MakeRect(15, 10, 5, 7), MakeRect(-3, -3, 100, 100)})
                for (const bool hasTransparency : {true, false})
                    for (const bool showTransparency : {true, false}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "zoom " << scale.zoom << " ratio " << scale.rx << ":" << scale.ry
                                     << " scroll y " << scrollY << " area " << area.left << "," << area.top
                                     << " transparency " << hasTransparency << showTransparency);
                        TRenderOptions options;
                        options.frameHasTransparency = hasTransparency;
                        options.showTransparency = showTransparency;
                        options.grids = &grids;
                        options.mask = &mask;
                        options.outlinePhase = 5;
                        // Each screen is rendered twice: the full view in the constructor, then
                        // `area`. Only the second pair differs in path, because `indexed` is set
                        // in between.
                        Render plain(picture, g, options);
                        plain.renderer.RenderArea(plain.screen, g, area, picture.adapter, 1, options);
                        options.indexed = &indexed;
                        Render fast(picture, g, options);
                        fast.renderer.RenderArea(fast.screen, g, area, picture.adapter, 1, options);
                        for (int32_t y = 0; y < g.boxHeight; ++y)
                            for (int32_t x = 0; x < g.boxWidth; ++x)
                                ASSERT_EQ(fast.screen.GetPixel(x, y), plain.screen.GetPixel(x, y))
                                    << x << "," << y;
                    }
        }
    }
}

// The row lookup takes a wide path on processors that have one; every length, start offset and index
// (both halves of the table, all four bytes of a pixel) must come out as the plain table lookup.
TEST(ViewRender, RowLookupEqualsThePlainTableAtEveryLengthAndOffset) {
    // A pseudo-random table; the `i << 24` term puts the index into the top byte as well, so a
    // wrong byte in any lane shows.
    uint32_t lookup[256];
    for (uint32_t i = 0; i < 256; ++i)
        lookup[i] = (i * 0x9E3779B1u) ^ (i << 24) ^ 0x5A;
    TLookupPlanes planes;
    SplitLookup(lookup, planes);
    std::vector<uint8_t> src(400);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 37 + (i >> 3));
    for (int64_t offset : {0, 1, 3}) {
        for (int64_t count : {0, 1, 63, 64, 65, 127, 128, 200, 256, 390}) {
            // Writes start at dst[1], leaving a guard word in front and one just past the row to
            // catch stray writes. Offsets 0, 1 and 3 give unaligned sources, and the lengths
            // straddle 64 and 128.
            std::vector<uint32_t> dst(size_t(count) + 8, 0xDEADBEEF);
            LookupIndexedRow(src.data() + offset, dst.data() + 1, count, lookup, planes);
            EXPECT_EQ(dst[0], 0xDEADBEEFu);
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(dst[size_t(i + 1)], lookup[src[size_t(offset + i)]]) << count << " at " << i;
            EXPECT_EQ(dst[size_t(count) + 1], 0xDEADBEEFu) << "nothing written past the row";
        }
    }
}

TEST(ViewRender, RatioTwoToOneGolden) {
    Picture picture(2, 2);
    picture.plane = {1, 2, 3, 4};
    // At ratio 2:1 each pixel is two columns wide and one row high, so the 2 x 2 picture shows as
    // two rows of four.
    const TViewGeometry g = Geometry(picture, 8, 5, 1, 2, 1);
    Render r(picture, g);
    const std::map<uint32_t, char> legend{{picture.Colour(1), 'a'},
                                          {picture.Colour(2), 'b'},
                                          {picture.Colour(3), 'c'},
                                          {picture.Colour(4), 'd'}};
    EXPECT_EQ(r.Map(g, legend), (Rows{"aabb", "ccdd"}));
}

TEST(ViewRender, ReductionBelowOneStaysInsideTheImage) {
    Picture picture(100, 60);
    // At 0.5, the 100-wide frame takes 50 screen columns, and nothing may be drawn outside that
    // rectangle.
    const TViewGeometry g = Geometry(picture, 80, 60, 0.5f);
    Render r(picture, g);
    ASSERT_EQ(g.imageWidth, 50);
    for (int32_t y = 0; y < g.boxHeight; ++y)
        for (int32_t x = 0; x < g.boxWidth; ++x) {
            const bool inside = x >= g.imageLeft && x < g.imageLeft + g.imageWidth && y >= g.imageTop &&
                                y < g.imageTop + g.imageHeight;
            ASSERT_EQ(r.screen.GetPixel(x, y), inside ? kFrameColour : kSentinel) << x << "," << y;
        }
}

// The first render, in the constructor, uses the default checker. The colours are then changed and
// the area redrawn, which means the checker is shown without `showTransparency` being set here.
TEST(ViewRender, TransparentPixelsShowTheCheckerboardOnlyWhenAsked) {
    Picture picture(16, 1, 0);
    picture.plane[0] = 1; // one opaque pixel, the rest the transparent index 0
    picture.Bind(0);
    const TViewGeometry g = Geometry(picture, 20, 3, 1);
    TRenderOptions options;
    options.frameHasTransparency = true;
    Render shown(picture, g, options);
    shown.screen.SetCheckerColors(0xFFAA0000, 0xFF00BB00);
    shown.renderer.RenderArea(shown.screen, g, g.ViewRect(), picture.adapter, 1, options);
    const int32_t y = g.imageTop;
    EXPECT_EQ(shown.screen.GetPixel(g.imageLeft, y), kFrameColour);
    // The checker is tied to the screen: 8-pixel squares, whatever the image position.
    for (int32_t x = g.imageLeft + 1; x < g.imageLeft + 16; ++x)
        EXPECT_EQ(shown.screen.GetPixel(x, y), (x & 8) ? 0xFF00BB00u : 0xFFAA0000u) << x;

    options.showTransparency = false;
    Render hidden(picture, g, options);
    // Without the checker the transparent index shows its own colour.
    EXPECT_EQ(hidden.screen.GetPixel(g.imageLeft + 3, y), picture.Colour(0));
}

TEST(ViewRender, AlphaLevelsBlendOverTheChecker) {
    Picture picture(2, 1);
    // Full alpha on the first pixel and none on the second; the identity level table passes the
    // alpha unchanged.
    const std::vector<uint8_t> alpha = {255, 0};
    std::array<uint8_t, 256> levels{};
    for (int i = 0; i < 256; ++i)
        levels[size_t(i)] = uint8_t(i);
    TBitmapAdapterAlpha source(picture.plane.data(), 2, 1, alpha.data(), picture.palette.data(),
                               levels.data());
    TViewGeometry g = Geometry(picture, 6, 3, 1);
    TScreenBitmap screen;
    screen.SetSize(6, 3);
    // Both checker colours are the same, so the fully transparent pixel must come out as exactly
    // that colour.
    screen.SetCheckerColors(0xFF0000FF, 0xFF0000FF);
    TRenderOptions options;
    options.frameHasTransparency = true;
    TViewRenderer().RenderArea(screen, g, g.ViewRect(), source, 1, options);
    EXPECT_EQ(screen.GetPixel(g.imageLeft, g.imageTop), kFrameColour);
    EXPECT_EQ(screen.GetPixel(g.imageLeft + 1, g.imageTop), 0xFF0000FFu);
}

TEST(ViewRender, BoxGridGolden) {
    Picture picture(4, 4);
    // The 4 x 4 frame at zoom 3 takes 12 x 12 of the 14 x 14 box. With a 2 x 2 box, lines fall on
    // the first row and column of every second block: screen offsets 0 and 6.
    const TViewGeometry g = Geometry(picture, 14, 14, 3);
    TDisplayGrids grids;
    grids.count = 1;
    grids.layers[0] = TGridLayer{};
    grids.layers[0].enabled = true;
    grids.layers[0].color = 0x0000FF;
    grids.layers[0].SetBox(2, 2);
    TRenderOptions options;
    options.grids = &grids;
    Render r(picture, g, options);
    const std::map<uint32_t, char> legend{{kFrameColour, '.'}, {kGridColour, '#'}};
    EXPECT_EQ(r.Map(g, legend), (Rows{"############", "#.....#.....", "#.....#.....", "#.....#.....",
                                      "#.....#.....", "#.....#.....", "############", "#.....#.....",
                                      "#.....#.....", "#.....#.....", "#.....#.....", "#.....#....."}));
    // Disabled layers and a vertical-only rule.
    grids.layers[0].horizontalRule = false;
    Render vertical(picture, g, options);
    EXPECT_EQ(vertical.Map(g, legend)[0], "#.....#.....");
    grids.layers[0].enabled = false;
    Render none(picture, g, options);
    EXPECT_EQ(none.Map(g, legend)[0], "............");
}

// Worked cases: an 8-pixel box at 0.25 spans 2 screen pixels and is not drawn, while at 0.5 it
// spans 4 and is. A 1-pixel box is dropped at zoom 2 and drawn at zoom 3. `box` is unused for
// pattern mode 1.
TEST(ViewRender, GridsNeedRoomOnScreen) {
    // Box lines need more than 2 screen pixels between them; patterns need a zoom above 2.
    Picture picture(32, 32);
    TDisplayGrids grids;
    grids.count = 1;
    TGridLayer& layer = grids.layers[0];
    layer = TGridLayer{};
    layer.enabled = true;
    layer.color = 0x0000FF;
    const uint8_t cells[] = {0, 1};
    ASSERT_TRUE(layer.SetPattern(2, 1, cells));
    const struct {
        uint8_t mode;
        int32_t box;
        float zoom;
        bool drawn;
    } cases[] = {{0, 8, 1, true}, {0, 8, 0.25f, false}, {0, 8, 0.5f, true}, {0, 1, 2, false},
                 {0, 1, 3, true}, {1, 0, 2, false},     {1, 0, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << int(c.mode) << " box " << c.box << " zoom " << c.zoom);
        layer.mode = c.mode;
        if (c.mode == 0) layer.SetBox(c.box, c.box);
        const TViewGeometry g = Geometry(picture, 200, 200, c.zoom);
        TRenderOptions options;
        options.grids = &grids;
        Render r(picture, g, options);
        bool any = false;
        for (int32_t y = g.imageTop; y < g.imageTop + g.imageHeight; ++y)
            for (int32_t x = g.imageLeft; x < g.imageLeft + g.imageWidth; ++x)
                any = any || r.screen.GetPixel(x, y) == kGridColour;
        EXPECT_EQ(any, c.drawn);
    }
}

// At zoom 3, with cells alternating along a row, a border falls on the first screen column of
// every block.
TEST(ViewRender, PatternGridGolden) {
    // Cells alternate across a row and agree down a column: borders between columns only, and a
    // 2 x 2 pattern of distinct cells borders every pixel on both sides.
    Picture picture(4, 2);
    const TViewGeometry g = Geometry(picture, 14, 8, 3);
    TDisplayGrids grids;
    grids.count = 1;
    grids.layers[0] = TGridLayer{};
    grids.layers[0].enabled = true;
    grids.layers[0].color = 0x0000FF;
    grids.layers[0].mode = 1;
    const uint8_t stripes[] = {0, 1};
    ASSERT_TRUE(grids.layers[0].SetPattern(2, 1, stripes));
    TRenderOptions options;
    options.grids = &grids;
    const std::map<uint32_t, char> legend{{kFrameColour, '.'}, {kGridColour, '#'}};
    Render r(picture, g, options);
    EXPECT_EQ(r.Map(g, legend), (Rows{"#..#..#..#..", "#..#..#..#..", "#..#..#..#..", "#..#..#..#..",
                                      "#..#..#..#..", "#..#..#..#.."}));
    // Only cell (1, 1) of the 2 x 2 pattern differs, so borders appear only around the pixels in
    // odd columns and odd rows.
    const uint8_t blocks[] = {0, 0, 0, 1};
    ASSERT_TRUE(grids.layers[0].SetPattern(2, 2, blocks));
    Render b(picture, g, options);
    EXPECT_EQ(b.Map(g, legend), (Rows{"...###...###", "............", "............", "#..####..###",
                                      "#..#..#..#..", "#..#..#..#.."}));
}

TEST(ViewRender, SelectionOutlineFollowsThePhase) {
    Picture picture(3, 3);
    TBooleanMap mask;
    ASSERT_TRUE(mask.SetSize(3, 3));
    mask.Clear();
    mask.SetBit(1, 1);
    // The map starts at the image's top-left corner, so the outline around the marked pixel fills
    // map rows and columns 3 to 5.
    const TViewGeometry g = Geometry(picture, 11, 11, 3); // image at (1, 1): the block of (1, 1) is 4..6
    ASSERT_EQ(g.imageLeft, 1);
    const std::map<uint32_t, char> legend{{kFrameColour, '.'}, {kOutlineWhite, 'W'}, {kOutlineBlack, 'B'}};
    // The phase moves the white dashes around the same ring of outline pixels.
    const struct {
        int phase;
        Rows rows;
    } cases[] = {
        {0,
         {".........", ".........", ".........", "...BBB...", "...B.B...", "...BBW...", ".........",
          ".........", "........."}},
        {3,
         {".........", ".........", ".........", "...BWW...", "...W.W...", "...WWW...", ".........",
          ".........", "........."}},
        {7,
         {".........", ".........", ".........", "...WBB...", "...B.B...", "...BBB...", ".........",
          ".........", "........."}},
    };
    for (const auto& c : cases) {
        TRenderOptions options;
        options.mask = &mask;
        options.outlinePhase = c.phase;
        Render r(picture, g, options);
        EXPECT_EQ(r.Map(g, legend), c.rows) << "phase " << c.phase;
    }
    // Inner pixels of a filled mask carry no ants; at 1:1 only the border ring does.
    mask.SetAll();
    const TViewGeometry one = Geometry(picture, 5, 5, 1);
    TRenderOptions options;
    options.mask = &mask;
    options.outlinePhase = 0;
    Render r(picture, one, options);
    EXPECT_EQ(r.Map(one, legend)[1][1], '.');
    EXPECT_NE(r.Map(one, legend)[0][0], '.');
}

TEST(ViewRender, IndicatorIsBlendedOverTheFrame) {
    Picture picture(2, 1);
    // Filled with index 2; after pixel 1 is set to 0 and 0 is bound as transparent, only the first
    // pixel covers the frame.
    Picture indicator(2, 1, 2);
    indicator.Bind(-1);
    indicator.plane[1] = 0;
    indicator.Bind(0); // index 0 transparent: only the first pixel is covered
    const TViewGeometry g = Geometry(picture, 6, 3, 1);
    TRenderOptions options;
    options.indicator = &indicator.adapter;
    Render r(picture, g, options);
    EXPECT_EQ(r.screen.GetPixel(g.imageLeft, g.imageTop), picture.Colour(2));
    EXPECT_EQ(r.screen.GetPixel(g.imageLeft + 1, g.imageTop), kFrameColour);
}

// `RenderAll` also draws the surround. With a 2 x 2 image at (2, 2), the ring just above and left
// is shadow, the ring just right and below is light, and the rest of the box is face colour.
TEST(ViewRender, SurroundFramesTheImage) {
    Picture picture(2, 2);
    const TViewGeometry g = Geometry(picture, 6, 6, 1);
    TScreenBitmap screen;
    screen.SetSize(6, 6);
    TViewRenderer().RenderAll(screen, g, picture.adapter, 1, {});
    ASSERT_EQ(g.imageLeft, 2);
    EXPECT_EQ(screen.GetPixel(0, 0), kViewFaceColour);
    EXPECT_EQ(screen.GetPixel(1, 1), kViewShadowColour);
    EXPECT_EQ(screen.GetPixel(2, 1), kViewShadowColour);
    EXPECT_EQ(screen.GetPixel(4, 2), kViewLightColour);
    EXPECT_EQ(screen.GetPixel(2, 4), kViewLightColour);
    EXPECT_EQ(screen.GetPixel(2, 2), kFrameColour);
}

TEST(FrameSource, PicksTheAdapterTheProjectCallsFor) {
    TProject project;
    ASSERT_TRUE(project.SetSize(2, 1, 2));
    // The project has two frames, numbered from 1, and `Select` returns nullptr for frame 3.
    TFrame* frame = project.ColorFrame(2);
    TPaletteEntries palette{};
    palette[0] = {1, 2, 3, 0};
    palette[7] = {200, 100, 50, 0};
    frame->SetPalette(palette, true, false);
    frame->SetPixel(1, 0, 7);

    TFrameSource source;
    EXPECT_EQ(source.Select(project, 3), nullptr);
    const TBaseBitmap* shown = source.Select(project, 2);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(source.HasTransparency());
    EXPECT_EQ(shown->GetPixel(0, 0), 0xFF010203u);
    EXPECT_EQ(shown->GetPixel(1, 0), 0xFFC86432u);

    // Once transparency is on with colour 0, that index shows with alpha 0 and the source reports
    // transparency.
    project.SetTransparency(true);
    project.transparentColor = 0;
    shown = source.Select(project, 2);
    EXPECT_TRUE(source.HasTransparency());
    EXPECT_EQ(shown->GetPixel(0, 0) >> 24, 0u);

    // A replacement palette (colour cycling) is shown instead of the frame's.
    TPaletteEntries cycled = palette;
    cycled[7] = {9, 9, 9, 0};
    // The palette passed in replaces the frame's own for this selection.
    EXPECT_EQ(source.Select(project, 2, true, &cycled)->GetPixel(1, 0), 0xFF090909u);
}

} // namespace
} // namespace quillet
