/*
 * Exercises TProject and TProjectManager under fake services: frame indexing and times, canvas and
 * scaling resizes, crops, the alpha layer, masks, work buffers, names and light-table links. Each
 * test installs FakeServices first, so memory, progress and messages go to the fakes. Fill paints
 * recognisable frames, Take records everything an operation may change, and ExpectLayersInStep
 * checks that the colour and alpha animations still match in shape. DeductingBudget makes memory
 * actually run out during a single operation.
 */
#include "model/project.h"
#include "model/project_manager.h"
#include "model/work_buffers.h"

#include "base/tempdir.h"
#include "model/mask_file_host.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Spends what it allows out of the fake's freeBytes, so a run of allocations really runs out.
struct DeductingBudget : IMemoryBudget {
    // The fake whose freeBytes is both read and lowered by each allowed request.
    testing::FakeMemoryBudget& inner;
    // Members initialise in declaration order, so inner is bound before scope installs this object
    // as the memory budget.
    ScopedServices scope;
    explicit DeductingBudget(testing::FakeMemoryBudget& fake) : inner(fake), scope(WithBudget(this)) {}
    // Copies the current services and swaps in only the memory budget, so the other fakes stay
    // active.
    static Services WithBudget(IMemoryBudget* budget) {
        Services s = services();
        s.memory = budget;
        return s;
    }
    uint64_t FreeBytes() override { return inner.freeBytes; }
    // Each allowed request is subtracted, so a sequence of allocations fails at the first one that
    // exceeds what is left. A request equal to the rest is still allowed and leaves zero.
    bool MayAllocate(uint64_t bytes) override {
        if (bytes > inner.freeBytes) return false;
        inner.freeBytes -= bytes;
        return true;
    }
};

// Marks frame n of a layer: pixel (0,0) holds the frame number, the rest a pattern of the position.
void Paint(TFrame& frame, int n, int layerSalt) {
    // Values wrap through uint8_t. A layerSalt of 100 makes alpha pixels differ from colour pixels
    // at the same position.
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x)
            frame.SetPixel(x, y, uint8_t(x * 7 + y * 13 + layerSalt));
    // Written last, so pixel (0,0) holds the frame number whatever the pattern put there.
    frame.SetPixel(0, 0, uint8_t(n));
}

void Fill(TProject& project) {
    // Paints frames 1 to FrameCount only, leaving any spare frame at index 0 untouched.
    for (int n = 1; n <= project.FrameCount(); ++n) {
        Paint(*project.ColorFrame(n), n, 0);
        if (project.AlphaEnabled()) Paint(*project.AlphaFrame(n), n, 100);
    }
}

// Everything a failed operation must leave as it was.
struct Snapshot {
    // count, width and height come from the project. pixels concatenates every frame of both
    // layers, and times holds the frame times.
    int count = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<int> times;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take(TProject& project) {
    Snapshot s{project.FrameCount(), project.Width(), project.Height(), {}, {}};
    // Without alpha, Animation returns null for the alpha layer and only colour pixels are
    // recorded.
    for (int layer : {kLayerColour, kLayerAlpha}) {
        const TAnimation* animation = project.Animation(layer);
        if (!animation) continue;
        // Starts at 0 so a spare frame is included whenever the animation has one. Indices with no
        // frame are skipped.
        for (int n = 0; n <= animation->Count(); ++n) {
            const TFrame* frame = animation->Frame(n);
            if (!frame) continue;
            s.pixels.insert(s.pixels.end(), frame->Pixels(), frame->Pixels() + frame->PixelCount());
        }
    }
    // Reads from 0 to one past the last frame, so entries just outside the visible range must also
    // survive a failed operation.
    for (int n = 0; n <= project.FrameCount() + 1; ++n)
        s.times.push_back(project.FrameTime(n));
    return s;
}

void ExpectLayersInStep(TProject& project) {
    // A project without alpha has only one layer, so there is nothing to keep in step.
    if (!project.AlphaEnabled()) return;
    const TAnimation& colour = *project.Animation(kLayerColour);
    const TAnimation& alpha = *project.Animation(kLayerAlpha);
    EXPECT_EQ(colour.Count(), alpha.Count());
    EXPECT_EQ(colour.Width(), alpha.Width());
    EXPECT_EQ(colour.Height(), alpha.Height());
    EXPECT_EQ(colour.HasSpareFrame(), alpha.HasSpareFrame());
}

// Ids rise with creation order. Frame time 0 and frame time 1 differ. Gradient 17 starts at 0 like
// gradient 1. The light table starts with a single layer that resolves to the project itself.
TEST(Project, NewProjectDefaults) {
    testing::FakeServices fakes;
    TProjectManager manager;
    TProject* a = manager.NewProject();
    TProject* b = manager.NewProject();
    EXPECT_LT(a->Id(), b->Id());
    EXPECT_EQ(a->Width(), 16);
    EXPECT_EQ(a->FrameCount(), 1);
    EXPECT_FALSE(a->AlphaEnabled());
    EXPECT_EQ(a->Animation(kLayerAlpha), nullptr);
    EXPECT_EQ(a->FrameTime(0), 20);
    EXPECT_EQ(a->FrameTime(1), 40);
    EXPECT_EQ(a->GradientOf(kLayerColour, 1).start, 0);
    EXPECT_EQ(a->GradientOf(kLayerColour, 16).end, 255);
    EXPECT_EQ(a->GradientOf(kLayerColour, 17).start, 0);
    EXPECT_EQ(a->GradientOf(kLayerAlpha, 3).end, 255);
    EXPECT_EQ(a->lightTable.layerCount, 1);
    EXPECT_EQ(a->lightTable.layers[0].projectId, a->Id());
    EXPECT_EQ(a->ResolveLayer(0), a);
    EXPECT_EQ(a->grids.count, 10);
    EXPECT_EQ(a->grids.layers[0].patternWidth, 64);
    EXPECT_EQ(a->grids.layers[1].patternHeight, 16);
    EXPECT_EQ(a->grids.layers[2].boxWidth, 64);
    EXPECT_EQ(a->grids.layers[8].boxWidth, 8);
    EXPECT_EQ(a->grids.layers[9].color, 0x808080u);
}

TEST(Project, ColorFrameWrapsAround) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.SetFrameCount(5, false, false));
    Fill(project);
    // Frame numbers wrap modulo the count of 5: 0 gives 5, 6 gives 1, 11 gives 1, -1 gives 4, -6
    // gives 4, and -12 gives -12 + 15 = 3.
    const std::pair<int, int> cases[] = {{1, 1},  {5, 5},  {0, 5},  {6, 1},  {7, 2},  {10, 5},
                                         {11, 1}, {-1, 4}, {-4, 1}, {-5, 5}, {-6, 4}, {-12, 3}};
    for (auto [n, expected] : cases) {
        SCOPED_TRACE(n);
        ASSERT_NE(project.ColorFrame(n), nullptr);
        EXPECT_EQ(project.ColorFrame(n)->GetPixel(0, 0), expected);
        // No alpha layer is enabled yet, so every alpha frame lookup is null.
        EXPECT_EQ(project.AlphaFrame(n), nullptr);
    }
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    Fill(project);
    // Alpha frames wrap the same way: frame 7 of 5 is frame 2.
    EXPECT_EQ(project.AlphaFrame(7)->GetPixel(0, 0), 2);
}

TEST(Project, FrameTimesFollowTheFrames) {
    testing::FakeServices fakes;
    struct Case {
        const char* name;
        void (*operation)(TProject&);
        std::vector<int> times; // frames 1..count afterwards
    };
    const Case cases[] = {
        {"delete frame 3 of 5", [](TProject& p) { p.DeleteFrame(3); }, {10, 20, 40, 50}},
        {"delete the last frame", [](TProject& p) { p.DeleteFrame(5); }, {10, 20, 30, 40}},
        {"delete outside", [](TProject& p) { p.DeleteFrame(6); }, {10, 20, 30, 40, 50}},
        {"insert at 2", [](TProject& p) { p.InsertFrame(2); }, {10, 20, 20, 30, 40, 50}},
        {"grow copies the last time",
         [](TProject& p) { p.SetFrameCount(7, false, false); },
         {10, 20, 30, 40, 50, 50, 50}},
        {"reverse 2..5", [](TProject& p) { p.ReverseFrames(2, 5); }, {10, 50, 40, 30, 20}},
        {"copy 1 to 4", [](TProject& p) { p.CopyFrame(1, 4, 0, 0, 15, 15); }, {10, 20, 30, 10, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProject project;
        ASSERT_TRUE(project.EnableAlpha(true, false, 8));
        ASSERT_TRUE(project.SetFrameCount(5, false, false));
        Fill(project);
        for (int n = 1; n <= 5; ++n)
            project.SetFrameTime(n, n * 10);
        // The current frame is the last one, so deletions check that it is pulled back within the
        // new count.
        project.SetCurrentFrame(5);
        c.operation(project);
        std::vector<int> times;
        for (int n = 1; n <= project.FrameCount(); ++n)
            times.push_back(project.FrameTime(n));
        EXPECT_EQ(times, c.times);
        EXPECT_LE(project.CurrentFrame(), project.FrameCount());
        ExpectLayersInStep(project);
    }
}

// One frame must always remain, so deleting it leaves pixels and times exactly as they were.
TEST(Project, DeletingTheOnlyFrameChangesNothing) {
    testing::FakeServices fakes;
    TProject project;
    Fill(project);
    const Snapshot before = Take(project);
    project.DeleteFrame(1);
    EXPECT_EQ(Take(project), before);
}

TEST(Project, ReverseFramesMovesBothLayers) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    ASSERT_TRUE(project.SetFrameCount(4, false, false));
    Fill(project);
    // The range is given high to low, yet frames 1 to 4 are still reversed on both layers.
    project.ReverseFrames(4, 1);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(project.ColorFrame(n)->GetPixel(0, 0), 5 - n);
        EXPECT_EQ(project.AlphaFrame(n)->GetPixel(0, 0), 5 - n);
    }
}

// 10 x 10 picture whose pixel (x, y) is 1 + x + 10 y, so every source position is recognisable and
// 0 marks the new canvas.
void MakeGrid(TProject& project, int32_t width, int32_t height) {
    ASSERT_TRUE(project.SetSize(width, height, 2));
    for (int n = 1; n <= 2; ++n)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                project.ColorFrame(n)->SetPixel(x, y, uint8_t(1 + x + 10 * y));
                if (project.AlphaEnabled()) project.AlphaFrame(n)->SetPixel(x, y, uint8_t(1 + x + 10 * y));
            }
}

// Modes 3 to 11 anchor the old picture in a 3 by 3 layout: left, centre or right across, and top,
// middle or bottom down. Growing 10 to 14 wide puts centre at dstX 2 and right at 4. Shrinking to
// 6 wide takes source columns from 2 or 4. For mode 7 from 10 to 7 by 13, half of 3 rounds to 1 on
// both axes.
TEST(Project, CanvasResizeModesKeepTheirAnchor) {
    testing::FakeServices fakes;
    struct Case {
        int mode;
        int32_t width, height;
        int32_t srcX, srcY; // source position shown at the first common pixel
        int32_t dstX, dstY; // where that pixel lands
    };
    const Case cases[] = {
        // growing 10 x 10 to 14 x 12: the destination moves
        {3, 14, 12, 0, 0, 0, 0},
        {4, 14, 12, 0, 0, 2, 0},
        {5, 14, 12, 0, 0, 4, 0},
        {6, 14, 12, 0, 0, 0, 1},
        {7, 14, 12, 0, 0, 2, 1},
        {8, 14, 12, 0, 0, 4, 1},
        {9, 14, 12, 0, 0, 0, 2},
        {10, 14, 12, 0, 0, 2, 2},
        {11, 14, 12, 0, 0, 4, 2},
        // shrinking to 6 x 6: the source moves
        {3, 6, 6, 0, 0, 0, 0},
        {4, 6, 6, 2, 0, 0, 0},
        {5, 6, 6, 4, 0, 0, 0},
        {6, 6, 6, 0, 2, 0, 0},
        {7, 6, 6, 2, 2, 0, 0},
        {8, 6, 6, 4, 2, 0, 0},
        {9, 6, 6, 0, 4, 0, 0},
        {10, 6, 6, 2, 4, 0, 0},
        {11, 6, 6, 4, 4, 0, 0},
        // odd differences: half rounds towards zero
        {7, 7, 13, 1, 0, 0, 1},
        // one axis grows while the other shrinks
        {11, 12, 5, 0, 5, 2, 0},
    };
    for (bool alpha : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " to " << c.width << "x" << c.height
                                              << (alpha ? " with alpha" : ""));
            TProject project;
            ASSERT_TRUE(project.EnableAlpha(alpha, false, 8));
            MakeGrid(project, 10, 10);
            ASSERT_TRUE(project.Resize(c.width, c.height, false, c.mode));
            EXPECT_EQ(project.Width(), c.width);
            EXPECT_EQ(project.Height(), c.height);
            EXPECT_EQ(project.FrameCount(), 2);
            ExpectLayersInStep(project);
            // The copied block is as large as the smaller of the old and new sizes on each axis.
            const int32_t common = std::min(10, c.width), commonRows = std::min(10, c.height);
            for (int layer : {kLayerColour, kLayerAlpha}) {
                if (layer == kLayerAlpha && !alpha) continue;
                const TFrame& frame = *project.Animation(layer)->Frame(2);
                for (int32_t y = 0; y < c.height; ++y)
                    for (int32_t x = 0; x < c.width; ++x) {
                        // Maps a destination pixel back to the source position it should show,
                        // using the case's offsets.
                        const int32_t sx = x - c.dstX + c.srcX, sy = y - c.dstY + c.srcY;
                        const bool inside =
                            x >= c.dstX && x < c.dstX + common && y >= c.dstY && y < c.dstY + commonRows;
                        // Pixels outside the copied block belong to the new canvas and must be 0.
                        ASSERT_EQ(frame.GetPixel(x, y), inside ? 1 + sx + 10 * sy : 0) << x << "," << y;
                    }
            }
        }
    }
}

TEST(Project, ScalingResizeModes) {
    testing::FakeServices fakes;
    // Nearest neighbour doubles each pixel.
    TProject nearest;
    // A 2 by 2 picture doubled to 4 by 4: source pixel (1,0) covers x 2..3 and y 0..1, so (3,1)
    // shows 3. Source (1,1) stays 0.
    ASSERT_TRUE(nearest.SetSize(2, 2, 1));
    nearest.ColorFrame(1)->SetPixel(1, 0, 3);
    nearest.ColorFrame(1)->SetPixel(0, 1, 4);
    ASSERT_TRUE(nearest.Resize(4, 4, false, kResizeNearest));
    EXPECT_EQ(nearest.ColorFrame(1)->GetPixel(3, 1), 3);
    EXPECT_EQ(nearest.ColorFrame(1)->GetPixel(1, 3), 4);
    EXPECT_EQ(nearest.ColorFrame(1)->GetPixel(3, 3), 0);

    // Smooth modes map back onto the frame's own palette: a one-colour picture stays that colour and
    // the transparent colour follows the new border.
    for (int mode : {kResizeSmooth, kResizeSmoothNewPalette}) {
        SCOPED_TRACE(mode);
        TProject smooth;
        ASSERT_TRUE(smooth.SetSize(8, 8, 3));
        TPaletteEntries palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        smooth.SetFramePalette(1, kLayerColour, false, true, false, palette);
        for (int n = 1; n <= 3; ++n)
            smooth.ColorFrame(n)->Fill(9);
        smooth.SetTransparency(true);
        smooth.transparentColor = 0;
        // 8 by 8 to 13 by 5 grows one axis and shrinks the other across all three frames.
        ASSERT_TRUE(smooth.Resize(13, 5, false, mode));
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(smooth.ColorFrame(n)->CountColors(), 1);
        EXPECT_EQ(smooth.ColorFrame(2)->GetPixel(12, 4), 9);
        // The transparent colour was 0, but it now follows the border, which is colour 9
        // everywhere.
        EXPECT_EQ(smooth.transparentColor, 9);
        // Without a reducer installed the new-palette mode keeps the palettes, and so their equality.
        EXPECT_TRUE(smooth.EqualPalettes(kLayerColour));
    }
}

// A host whose reducer gives every frame a palette of its own.
struct ReducingHost : IProjectHost {
    int calls = 0;
    // Clears the palette and sets entry 1 from the first pixel's BGRA bytes reordered. Every pixel
    // then becomes index 1. calls counts how often the resize asks for a new palette.
    bool ReduceToNewPalette(const RgbaImage& picture, IndexedImage& frame, bool dither) override {
        ++calls;
        frame.palette.fill({});
        frame.palette[1] = {picture.bgra[2], picture.bgra[1], picture.bgra[0], 0};
        std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(1));
        return true;
    }
};

TEST(Project, NewPaletteResizeUsesTheReducerAndClearsEqualPalettes) {
    testing::FakeServices fakes;
    ReducingHost host;
    IProjectHost* previous = SetProjectHost(&host);
    TProject project;
    ASSERT_TRUE(project.SetSize(4, 4, 2));
    ASSERT_TRUE(project.Resize(8, 8, true, kResizeSmoothNewPalette));
    // One reducer call per frame: the project has 2 frames.
    EXPECT_EQ(host.calls, 2);
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(5, 5), 1);
    EXPECT_FALSE(project.EqualPalettes(kLayerColour));
    // Puts back the host that was installed before the test.
    SetProjectHost(previous);
}

TEST(Project, ResizeAndCropRefusalsChangeNothing) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    MakeGrid(project, 10, 10);
    const Snapshot before = Take(project);
    // The estimate for 2 frames + spare slot, two layers, 20 x 20, smooth (4 extra frames) is 7 * 2 * 400.
    EXPECT_EQ(project.ResizeMemoryNeeded(20, 20, kResizeSmooth), 7u * 2 * 400);
    EXPECT_EQ(project.ResizeMemoryNeeded(32768, 32768, kResizeNearest), 3ull * 2 * 32768 * 32768);
    // A budget exactly equal to the estimate is refused, so Resize needs strictly more than the
    // estimate.
    fakes.memory.freeBytes = 7u * 2 * 400; // not below: refused
    EXPECT_FALSE(project.Resize(20, 20, false, kResizeSmooth));
    fakes.memory.freeBytes = uint64_t(8) << 30;
    // With memory plentiful, refusals come from the arguments: a zero width, a width of 32769, and
    // mode 12 are each rejected.
    EXPECT_FALSE(project.Resize(0, 5, false, kResizeNearest));
    EXPECT_FALSE(project.Resize(32769, 5, false, kResizeNearest));
    EXPECT_FALSE(project.Resize(5, 5, false, 12));
    EXPECT_FALSE(project.Crop(0, 0, 9, 9));     // the whole image
    EXPECT_FALSE(project.Crop(20, 20, 30, 30)); // outside
    // The progress fake cancels at its first poll, so even valid resizes and crops give up and
    // must restore everything.
    fakes.progress.cancelAfterPolls = 1;
    EXPECT_FALSE(project.Resize(5, 5, false, kResizeNearest));
    EXPECT_FALSE(project.Crop(1, 1, 4, 4));
    EXPECT_EQ(Take(project), before);
}

TEST(Project, CropCutsBothLayersAndTheSpareFrame) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    MakeGrid(project, 10, 10);
    ASSERT_TRUE(project.EnsureSpareFrames());
    project.ColorFrame(1)->fileName = "/pics/one.bmp";
    // The corners are normalised and the area clipped, so a 6 by 6 picture starts at source (2,3),
    // whose value is 1 + 2 + 30. Alpha (5,5) of frame 2 is source (7,8).
    ASSERT_TRUE(project.Crop(7, 8, 2, 3)); // corners in any order, clipped: x 2..7, y 3..8
    EXPECT_EQ(project.Width(), 6);
    EXPECT_EQ(project.Height(), 6);
    ExpectLayersInStep(project);
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(0, 0), 1 + 2 + 30);
    EXPECT_EQ(project.AlphaFrame(2)->GetPixel(5, 5), 1 + 7 + 80);
    EXPECT_EQ(project.Animation(kLayerColour)->Frame(0)->Width(), 6);
    EXPECT_EQ(project.ColorFrame(1)->fileName, "/pics/one.bmp");
    // Clipped to x 0..2 and y 0..1 of the 6 by 6 picture, which gives 3 by 2.
    ASSERT_TRUE(project.Crop(-5, -5, 2, 1)); // partly outside
    EXPECT_EQ(project.Width(), 3);
    EXPECT_EQ(project.Height(), 2);
}

// Enabling alpha switches transparency off and builds each alpha pixel from the colour layer. A
// pixel is 0 where transparency was on and the colour equals the transparent colour, and fully
// opaque elsewhere. Switching alpha off restores the earlier transparency and transparent colour,
// even after both were changed in between.
TEST(Project, EnableAlphaOnThenOffRestoresTheTransparentColour) {
    testing::FakeServices fakes;
    struct Case {
        const char* name;
        bool transparency;
        int bits;
        bool transparencyAfterOff;
    };
    const Case cases[] = {
        {"transparent colour 7", true, 8, true},
        {"transparent colour 7, 4 bits", true, 4, true},
        {"no transparency", false, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProject project;
        ASSERT_TRUE(project.SetSize(4, 3, 2));
        project.ColorFrame(2)->SetPixel(1, 1, 7);
        project.ColorFrame(2)->SetPixel(3, 2, 7);
        project.SetTransparency(c.transparency);
        project.transparentColor = 7;
        ASSERT_TRUE(project.EnableAlpha(true, false, c.bits));
        EXPECT_TRUE(project.AlphaEnabled());
        EXPECT_TRUE(project.AlphaActive());
        EXPECT_FALSE(project.TransparencyEnabled());
        // Fully opaque is the top value for the bit depth: 255 for 8 bits, 15 for 4 bits.
        const int opaque = (1 << c.bits) - 1;
        EXPECT_EQ(project.GradientOf(kLayerAlpha, 16).end, opaque);
        EXPECT_EQ(project.AlphaFrame(1)->Palette()[size_t(opaque)].red, 255);
        for (int n = 1; n <= 2; ++n)
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 4; ++x) {
                    const bool clear = c.transparency && project.ColorFrame(n)->GetPixel(x, y) == 7;
                    EXPECT_EQ(project.AlphaFrame(n)->GetPixel(x, y), clear ? 0 : opaque);
                }
        project.transparentColor = 0;
        project.layerSelector = 0;
        ASSERT_TRUE(project.EnableAlpha(false, false, c.bits));
        EXPECT_FALSE(project.AlphaEnabled());
        // The layer selector leaves 0 and becomes 1 once alpha is off.
        EXPECT_EQ(project.layerSelector, 1);
        EXPECT_EQ(project.TransparencyEnabled(), c.transparencyAfterOff);
        if (c.transparencyAfterOff) {
            EXPECT_EQ(project.transparentColor, 7);
        }
    }
}

TEST(Project, EnableAlphaIsRefusedForTileMapsAndOnTooLittleMemory) {
    testing::FakeServices fakes;
    TProject tiles;
    tiles.projectType = kProjectTileMap;
    // Tile-map projects refuse an alpha layer outright.
    EXPECT_FALSE(tiles.EnableAlpha(true, false, 8));
    EXPECT_FALSE(tiles.AlphaEnabled());

    TProject project;
    ASSERT_TRUE(project.SetSize(64, 64, 3));
    Fill(project);
    const Snapshot before = Take(project);
    // 1000 bytes is less than one 64 by 64 frame, so the alpha layer cannot be built and nothing
    // may change.
    fakes.memory.freeBytes = 1000; // less than one frame
    EXPECT_FALSE(project.EnableAlpha(true, false, 8));
    EXPECT_FALSE(project.AlphaEnabled());
    EXPECT_EQ(Take(project), before);
}

// Every operation, run against budgets that run out at every step along the way, either succeeds with
// the layers in step or fails with everything as it was.
TEST(Project, BudgetFailuresLeaveBothLayersAsTheyWere) {
    struct Case {
        const char* name;
        bool (*operation)(TProject&);
    };
    const Case cases[] = {
        {"insert frame", [](TProject& p) { return p.InsertFrame(2); }},
        {"grow frame count", [](TProject& p) { return p.SetFrameCount(6, true, false); }},
        {"spare frames", [](TProject& p) { return p.EnsureSpareFrames(); }},
        {"working copy", [](TProject& p) { return p.TakeWorkingCopy(true); }},
        {"resize nearest", [](TProject& p) { return p.Resize(48, 40, false, kResizeNearest); }},
        {"resize smooth", [](TProject& p) { return p.Resize(40, 48, false, kResizeSmooth); }},
        {"resize canvas", [](TProject& p) { return p.Resize(40, 70, false, 7); }},
        {"crop", [](TProject& p) { return p.Crop(3, 3, 30, 20); }},
    };
    // The cost of one 32 by 32 plane, including its slack.
    constexpr uint64_t kFrame = 32 * 32 + TMemory::kPlaneSlack;
    for (const Case& c : cases) {
        bool sawFailure = false, sawSuccess = false;
        // Budgets of 0 and 1000, then half-frame steps from 4 frames below the reserve to 32
        // frames above it. Each allocation inside an operation is hit by some budget.
        std::vector<uint64_t> budgets = {0, 1000};
        for (uint64_t b = TAnimation::kMemoryReserve - 4 * kFrame;
             b <= TAnimation::kMemoryReserve + 32 * kFrame; b += kFrame / 2)
            budgets.push_back(b);
        for (uint64_t budget : budgets) {
            SCOPED_TRACE(::testing::Message() << c.name << " with " << budget << " bytes");
            testing::FakeServices fakes;
            TProject project;
            ASSERT_TRUE(project.EnableAlpha(true, false, 8));
            ASSERT_TRUE(project.SetSize(32, 32, 3));
            Fill(project);
            const Snapshot before = Take(project);
            fakes.memory.freeBytes = budget;
            // Installed after setup, so only the operation under test spends from the budget.
            DeductingBudget deducting(fakes.memory);
            const bool ok = c.operation(project);
            ExpectLayersInStep(project);
            if (ok) {
                sawSuccess = true;
            } else {
                sawFailure = true;
                EXPECT_EQ(Take(project), before);
                // A failed operation must not leave a working copy behind either.
                EXPECT_FALSE(project.HasWorkingCopy());
            }
        }
        // Both outcomes must occur, which proves the budget range really spans each operation's
        // needs.
        EXPECT_TRUE(sawFailure) << c.name;
        EXPECT_TRUE(sawSuccess) << c.name;
    }
}

TEST(Project, SetSizeFallsBackToOneSmallFrame) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    ASSERT_TRUE(project.SetSize(20, 10, 4));
    EXPECT_EQ(project.FrameCount(), 4);
    ExpectLayersInStep(project);
    // Entry 200 of an 8-bit alpha palette has red 200, that is, the alpha palette runs in step
    // with its index.
    EXPECT_EQ(project.AlphaFrame(3)->Palette()[200].red, 200);
    // Room for each big frame on its own, but not for more frames than there are.
    fakes.memory.freeBytes = TAnimation::kMemoryReserve + 1100;
    // When the large size cannot be built, the project falls back to a single 32 by 32 frame on
    // both layers, and the current frame becomes 1.
    EXPECT_FALSE(project.SetSize(1000, 1000, 8));
    EXPECT_EQ(project.Width(), 32);
    EXPECT_EQ(project.Height(), 32);
    EXPECT_EQ(project.FrameCount(), 1);
    ExpectLayersInStep(project);
    EXPECT_EQ(project.CurrentFrame(), 1);
    // Not even the first big frame fits: the fallback still leaves one small frame on both layers.
    ASSERT_TRUE(project.SetSize(20, 10, 3));
    fakes.memory.freeBytes = TAnimation::kMemoryReserve + 3000;
    EXPECT_FALSE(project.SetSize(2000, 2000, 2));
    EXPECT_EQ(project.Width(), 32);
    EXPECT_EQ(project.FrameCount(), 1);
    ASSERT_NE(project.ColorFrame(1), nullptr);
    ExpectLayersInStep(project);
}

TEST(Project, PreviousMaskRoundTrip) {
    testing::FakeServices fakes;
    // With a mask file host installed, disabling a mask keeps it in a file so it can be restored
    // later.
    testing::MaskFileHost files;
    std::string file;
    {
        TProject project;
        ASSERT_TRUE(project.SetSize(19, 5, 1));
        ASSERT_TRUE(project.EnableMask(true));
        TBooleanMap& mask = *project.GetMask();
        // Opposite corners of a 19 by 5 mask, plus two neighbouring bits in the middle row.
        const std::pair<int, int> bits[] = {{0, 0}, {18, 4}, {7, 2}, {8, 2}};
        for (auto [x, y] : bits)
            mask.SetBit(x, y);
        ASSERT_TRUE(project.EnableMask(false));
        EXPECT_FALSE(project.HasMask());
        file = project.PreviousMaskFile();
        ASSERT_FALSE(file.empty());
        // The kept mask file lives directly in the private temporary folder.
        EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(PrivateTempDir()));
        EXPECT_TRUE(std::filesystem::exists(file));

        ASSERT_TRUE(project.EnableMask(true));
        // Re-enabling starts with an empty mask. Only RestorePreviousMask brings the saved bits
        // back.
        EXPECT_FALSE(project.GetMask()->GetBit(0, 0));
        ASSERT_TRUE(project.RestorePreviousMask());
        int set = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 19; ++x)
                set += project.GetMask()->GetBit(x, y);
        // Exactly the four bits come back, and no others.
        EXPECT_EQ(set, 4);
        for (auto [x, y] : bits)
            EXPECT_TRUE(project.GetMask()->GetBit(x, y));
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << "destroying the project deletes its previous mask";
}

TEST(Project, PreviousMaskOfAnotherSizeIsIgnoredAndDeleted) {
    testing::FakeServices fakes;
    testing::MaskFileHost files;
    TProject project;
    ASSERT_TRUE(project.EnableMask(true));
    project.GetMask()->SetAll();
    ASSERT_TRUE(project.EnableMask(false));
    const std::string file = project.PreviousMaskFile();
    ASSERT_TRUE(project.SetSize(8, 8, 1));
    ASSERT_TRUE(project.EnableMask(true));
    project.GetMask()->SetBit(3, 3);
    // The saved mask is the size of the default 32 by 32 picture, not 8 by 8, so restoring fails.
    // The file is deleted and its name cleared, while the current mask keeps its own bits.
    EXPECT_FALSE(project.RestorePreviousMask());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(project.PreviousMaskFile().empty());
    EXPECT_TRUE(project.GetMask()->GetBit(3, 3));
    EXPECT_FALSE(project.GetMask()->GetBit(2, 2));
}

TEST(Project, TwoProjectsNeverShareAPreviousMaskFile) {
    testing::FakeServices fakes;
    testing::MaskFileHost files;
    TProject a, b;
    for (TProject* p : {&a, &b}) {
        ASSERT_TRUE(p->EnableMask(true));
        ASSERT_TRUE(p->EnableMask(false));
    }
    // Each project gets its own file name, so one project's kept mask cannot overwrite another's.
    EXPECT_NE(a.PreviousMaskFile(), b.PreviousMaskFile());
}

TEST(Project, WithoutAFileHostNoPreviousMaskIsKept) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.EnableMask(true));
    project.GetMask()->SetAll();
    ASSERT_TRUE(project.EnableMask(false));
    // With no file host installed, disabling the mask keeps nothing, and restoring later has
    // nothing to bring back.
    EXPECT_TRUE(project.PreviousMaskFile().empty());
    ASSERT_TRUE(project.EnableMask(true));
    EXPECT_FALSE(project.RestorePreviousMask());
    EXPECT_FALSE(project.GetMask()->GetBit(0, 0));
}

TEST(Project, MaskSnapshotRestoresAreas) {
    testing::FakeServices fakes;
    TProject project;
    // Fails while no mask is enabled.
    EXPECT_FALSE(project.SnapshotMask(MakeRect(0, 0, 4, 4)));
    ASSERT_TRUE(project.EnableMask(true));
    TBooleanMap& mask = *project.GetMask();
    mask.SetBit(1, 1);
    // The first snapshot stores the whole mask, whatever rectangle is given, so bit (1,1) is kept
    // even though it lies outside a 1 by 1 area at the origin.
    ASSERT_TRUE(project.SnapshotMask(MakeRect(0, 0, 1, 1))); // first: the whole mask
    mask.ClearBit(1, 1);
    mask.SetBit(10, 10);
    ASSERT_TRUE(project.SnapshotMask(MakeRect(8, 8, 4, 4))); // later: only the area
    mask.Clear();
    // The rectangle reaches beyond the mask on every side and is clipped. Both the first full
    // snapshot and the later area come back.
    project.RestoreMaskArea(MakeRect(-5, -5, 30, 30));
    EXPECT_TRUE(mask.GetBit(1, 1));
    EXPECT_TRUE(mask.GetBit(10, 10));
    ASSERT_TRUE(project.EnableMask(false));
    // Disabling the mask drops its snapshot.
    EXPECT_FALSE(project.HasMaskSnapshot());
}

TEST(Project, WorkBuffersSaveAndRestoreAnArea) {
    testing::FakeServices fakes;
    TProject project;
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    MakeGrid(project, 10, 10);
    project.SetCurrentFrame(2);
    // The corners are given in reverse order. The work frame still spans the whole 10 pixel width.
    project.SaveAreaToWork(2, 9, 9, 2, 3, false); // corners in any order
    ASSERT_NE(project.WorkFrame(kLayerAlpha), nullptr);
    EXPECT_EQ(project.WorkFrame(kLayerColour)->Width(), 10);
    project.ColorFrame(2)->Fill(0);
    project.AlphaFrame(2)->Fill(0);
    // The restore rectangle is clipped to the frame. Alpha (9,9) returns to 1 + 9 + 90 = 100.
    project.RestoreAreaFromWork(-3, -3, 20, 20);
    EXPECT_EQ(project.ColorFrame(2)->GetPixel(2, 3), 1 + 2 + 30);
    EXPECT_EQ(project.AlphaFrame(2)->GetPixel(9, 9), 100);
    ASSERT_TRUE(project.EnableAlpha(false, false, 8));
    // With alpha disabled, the shared work buffers are allocated without an alpha plane.
    // FreeWorkBuffers then releases them so later tests start without buffers.
    ASSERT_TRUE(EnsureWorkBuffers(10, 10, project));
    EXPECT_EQ(WorkBuffers().alpha, nullptr);
    FreeWorkBuffers();
}

TEST(Project, NamesAndDisplayNames) {
    testing::FakeServices fakes;
    struct Case {
        const char* name;
        std::string fileName, animation, image;
        bool modified;
        std::string stored, display;
    };
    // Going by the cases: a file name ending in the project extension, in either case, is stored
    // in full. Any other name is stored as its base name. Without a file name the display joins
    // the animation name and the first frame's image name with "|". A modified project adds "*".
    const Case cases[] = {
        {"project file", "/home/u/work/walk.qlp", "", "", false, "/home/u/work/walk.qlp", "walk.qlp"},
        {"project file, modified", "/home/u/walk.QLP", "/x/a.flc", "", true, "/home/u/walk.QLP", "walk.QLP*"},
        {"image name", "/pics/tree.png", "", "/pics/tree.png", false, "tree.png", "tree.png"},
        {"animation and image", "", "/a/run.flc", "/b/frame.bmp", false, "", "run.flc|frame.bmp"},
        {"image only", "", "", "/b/frame.bmp", true, "", "frame.bmp*"},
        {"nothing at all", "", "", "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProject project;
        project.SetFileName(c.fileName);
        project.animationFile = c.animation;
        project.ColorFrame(1)->fileName = c.image;
        project.SetModified(c.modified);
        EXPECT_EQ(project.FileName(), c.stored);
        EXPECT_EQ(project.DisplayName(), c.display);
    }
}

TEST(Project, LightTableLayersFollowRenamesAndRemovals) {
    testing::FakeServices fakes;
    TProjectManager manager;
    TProject* a = manager.NewProject();
    TProject* b = manager.NewProject();
    a->lightTable.SetLayerCount(2);
    a->lightTable.layers[1].projectId = b->Id();
    b->lightTable.SetLayerCount(2);
    b->lightTable.layers[1].projectId = a->Id();
    b->SetFileName("/w/b.qlp");
    // Renaming b updates the file name recorded in a's layer that points at b.
    EXPECT_EQ(a->lightTable.layers[1].projectFile, "/w/b.qlp");
    EXPECT_EQ(a->ResolveLayer(1), b);
    // Removing a's link to b also removes b's link back to a, so both drop to one layer.
    EXPECT_TRUE(a->RemoveLightTableLayer(1));
    EXPECT_EQ(a->lightTable.layerCount, 1);
    EXPECT_EQ(b->lightTable.layerCount, 1) << "the back-reference goes too";
    EXPECT_FALSE(a->RemoveLightTableLayer(0)) << "the last layer stays";

    // Counts, names and opacity are clamped: the count to kMaxLayers, names to kMaxNameLength, and
    // opacity to no less than 1.
    a->lightTable.SetLayerCount(1000);
    EXPECT_EQ(a->lightTable.layerCount, TLightTableSettings::kMaxLayers);
    a->lightTable.layers[5].SetName(std::string(100, 'n'));
    EXPECT_EQ(a->lightTable.layers[5].name.size(), TLightTableLayer::kMaxNameLength);
    a->lightTable.layers[5].SetOpacity(-3);
    EXPECT_EQ(a->lightTable.layers[5].opacity, 1);
}

TEST(ProjectManager, ListOperations) {
    testing::FakeServices fakes;
    TProjectManager manager;
    TProject* a = manager.NewProject();
    TProject* b = manager.NewProject();
    TProject* c = manager.NewProject();
    b->SetFileName("/w/b.qlp");
    EXPECT_EQ(manager.FindByFileName("/w/b.qlp"), b);
    // File-name lookup is case-sensitive.
    EXPECT_EQ(manager.FindByFileName("/w/B.qlp"), nullptr);
    EXPECT_EQ(manager.FindById(c->Id()), c);
    // Moving index 0 to 2 turns a, b, c into b, c, a. The next two moves name an index out of
    // range and are ignored.
    manager.Move(0, 2);
    EXPECT_EQ(manager.Get(2), a);
    manager.Move(0, 3); // ignored
    manager.Move(-1, 0);
    EXPECT_EQ(manager.IndexOf(a), 2);
    a->lightTable.SetLayerCount(2);
    a->lightTable.layers[1].projectId = b->Id();
    manager.Remove(b);
    EXPECT_EQ(manager.Count(), 2);
    EXPECT_EQ(manager.IndexOf(b), -1);
    // Removing b clears a's light-table link to it to id 0 rather than removing the layer.
    EXPECT_EQ(a->lightTable.layers[1].projectId, 0);
    // An index past the end returns null.
    EXPECT_EQ(manager.Get(5), nullptr);
}

} // namespace
} // namespace quillet
