/*
 * Exercises TAnimation. It covers frame-count limits, inserting, deleting and swapping frames,
 * resizing with and without memory, and cloning. It also covers clipped and masked line writes and
 * reads, clearing, scrolling, palette comparison, drawing primitives, area copies, and frames at
 * extreme sizes. Each test starts a testing::FakeServices whose memory budget and message log it
 * adjusts and inspects, and DeductingBudget makes allocations use up that budget. Frames are
 * compared as text through RowsOf, palettes are told apart by entry 200, and FakeOwner plays the
 * owner where a mask, background, working-copy state or palette matters.
 */
#include "model/animation.h"
#include "model/bitmap.h"
#include "model/boolean_map.h"
#include "model/palette.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// The animation asks its owner for a mask, whether a working copy is held, the background index
// and the current palette. Each test sets the public fields it needs; the rest stay null or zero.
class FakeOwner : public IAnimationOwner {
public:
    TBooleanMap* mask = nullptr;
    bool workingCopy = false;
    int background = 0;
    TPalette* palette = nullptr;
    const TBooleanMap* Mask() const override { return mask; }
    bool HoldsWorkingCopy() const override { return workingCopy; }
    int BackgroundIndex() const override { return background; }
    TPalette* CurrentPalette() const override { return palette; }
};

// Renders a frame as one string per row: '.' for 0, '#' for 255, digits for 1..9, and letters from
// 'a' for 10 upward, so 12 shows as 'c'.
std::vector<std::string> RowsOf(const TFrame& f) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < f.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < f.Width(); ++x) {
            int v = f.GetPixel(x, y);
            row += v == 0 ? '.' : v == 255 ? '#' : char(v < 10 ? '0' + v : 'a' + v - 10);
        }
        rows.push_back(row);
    }
    return rows;
}

// Spends what it allows, so that a run of allocations really runs out.
struct DeductingBudget : IMemoryBudget {
    testing::FakeMemoryBudget& inner;
    ScopedServices scope;
    // For its own lifetime it installs itself as the services' memory budget through scope,
    // copying the other services unchanged.
    explicit DeductingBudget(testing::FakeMemoryBudget& fake) : inner(fake), scope(WithBudget(this)) {}
    static Services WithBudget(IMemoryBudget* budget) {
        Services s = services();
        s.memory = budget;
        return s;
    }
    uint64_t FreeBytes() override { return inner.freeBytes; }
    // Each granted request is subtracted from the fake's freeBytes. With 25000 free, two
    // 10000-byte requests pass and a third fails.
    bool MayAllocate(uint64_t bytes) override {
        if (bytes > inner.freeBytes) return false;
        inner.freeBytes -= bytes;
        return true;
    }
};

// A grey ramp with flag 1 whose entry 200 is red of the given strength, so tests tell palettes
// apart by Palette()[200].red.
TPaletteEntries PaletteWithRed(uint8_t red) {
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i)
        e[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    e[200] = {red, 0, 0, 1};
    return e;
}

TEST(TAnimationTest, FrameCountLimitsAndCopies) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 3, 2);
    ASSERT_EQ(anim.Count(), 1);
    anim.Frame(1)->Fill(5);
    anim.Frame(1)->SetPalette(PaletteWithRed(77), true, false);

    // Growing with the first flag true copies frame 1's pixels and palette into each new frame.
    EXPECT_TRUE(anim.SetFrameCount(3, true, true));
    EXPECT_EQ(RowsOf(*anim.Frame(3)), (std::vector<std::string>{"555", "555"}));
    EXPECT_EQ(anim.Frame(3)->Palette()[200].red, 77);

    EXPECT_TRUE(anim.SetFrameCount(4, false, true)); // cleared to black, palette of the frame before
    EXPECT_EQ(RowsOf(*anim.Frame(4)), (std::vector<std::string>{"...", "..."}));
    EXPECT_EQ(anim.Frame(4)->Palette()[200].red, 77);
    EXPECT_EQ(anim.Frame(4)->PreviousPalette(), anim.Frame(4)->Palette());

    EXPECT_TRUE(anim.SetFrameCount(2, false, true));
    EXPECT_EQ(anim.Count(), 2);
    EXPECT_EQ(anim.Frame(3), nullptr);
    // Zero frames is refused and the count stays at 2.
    EXPECT_FALSE(anim.SetFrameCount(0, false, true));
    EXPECT_EQ(anim.Count(), 2);

    TAnimation tiny(nullptr, 1, 1);
    // A request above the limit is clamped to 9999 frames, counts as success and shows no message.
    EXPECT_TRUE(tiny.SetFrameCount(12000, false, false));
    EXPECT_EQ(tiny.Count(), 9999);
    EXPECT_TRUE(fakes.messages.shown.empty());
}

TEST(TAnimationTest, ShortGrowthIsReportedAsFailure) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 100, 100);
    // Room for two more frames above the reserve, not three.
    fakes.memory.freeBytes = TAnimation::kMemoryReserve + 2 * 10000 + 5000;
    DeductingBudget budget(fakes.memory);
    EXPECT_FALSE(anim.SetFrameCount(10, false, true));
    EXPECT_EQ(anim.Count(), 3);
    for (int n = 1; n <= anim.Count(); ++n)
        ASSERT_NE(anim.Frame(n), nullptr);
    ASSERT_EQ(fakes.messages.shown.size(), 1u);
    EXPECT_EQ(fakes.messages.shown[0].text, "Not enough Memory available!\nSetting Number of frames to 3");
    EXPECT_EQ(fakes.messages.shown[0].title, "Error");
    // Called again with the last argument false, the failure shows no second message.
    EXPECT_FALSE(anim.SetFrameCount(10, false, false));
    EXPECT_EQ(fakes.messages.shown.size(), 1u);
}

TEST(TAnimationTest, InsertAndDeleteFrames) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 2, 1);
    anim.Frame(1)->Fill(1);
    anim.Frame(1)->SetPalette(PaletteWithRed(11), true, false);
    ASSERT_TRUE(anim.InsertFrame(2)); // a copy of frame 1
    anim.Frame(2)->Fill(2);
    // Frames now read "..", "11", "22".
    ASSERT_TRUE(anim.InsertFrame(1)); // no spare frame: zero pixels, palette of the frame after it
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{".."}));
    EXPECT_EQ(anim.Frame(1)->Palette()[200].red, 11);
    EXPECT_EQ(RowsOf(*anim.Frame(3)), (std::vector<std::string>{"22"}));

    ASSERT_TRUE(anim.EnsureSpareFrame());
    anim.Frame(0)->Fill(9);
    // Frames are now "99", "..", "11", "22".
    ASSERT_TRUE(anim.InsertFrame(1)); // copies the spare frame
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{"99"}));
    EXPECT_EQ(anim.Count(), 4);

    EXPECT_FALSE(anim.InsertFrame(0));
    // With 4 frames the last legal position is 5.
    EXPECT_FALSE(anim.InsertFrame(6)); // no holes
    fakes.memory.freeBytes = 4;        // the new frame cannot be made: nothing moves
    EXPECT_FALSE(anim.InsertFrame(2));
    EXPECT_EQ(anim.Count(), 4);
    EXPECT_EQ(RowsOf(*anim.Frame(2)), (std::vector<std::string>{".."}));
    EXPECT_EQ(RowsOf(*anim.Frame(4)), (std::vector<std::string>{"22"}));
    fakes.memory.freeBytes = uint64_t(1) << 30;

    // Removing the spare-frame copy leaves "..", "11", "22".
    anim.DeleteFrame(1);
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{".."}));
    for (int n : {0, -1, 4})
        anim.DeleteFrame(n);
    EXPECT_EQ(anim.Count(), 3);
    // Swapping 1 and 3 gives "22", "11", "..".
    anim.SwapFrames(1, 3);
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{"22"}));
    anim.SwapFrames(1, 7); // beyond the count: nothing
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{"22"}));

    TAnimation single(nullptr, 2, 2);
    // The only frame is never deleted.
    single.DeleteFrame(1);
    EXPECT_EQ(single.Count(), 1);

    TAnimation full(nullptr, 1, 1);
    ASSERT_TRUE(full.SetFrameCount(9999, false, false));
    // At the 9999-frame limit no insert is accepted.
    EXPECT_FALSE(full.InsertFrame(5));
    EXPECT_EQ(full.Count(), 9999);
}

// Slot 0 is empty without a spare frame: a swap with it must not move a null frame into the animation.
TEST(TAnimationTest, SwapWithAMissingSpareFrameChangesNothing) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 2, 1);
    ASSERT_TRUE(anim.SetFrameCount(3, false, false));
    anim.Frame(3)->Fill(3);
    // Both argument orders are tried; frame 3 must keep its picture either way.
    for (auto [a, b] : {std::pair{0, 3}, std::pair{3, 0}}) {
        anim.SwapFrames(a, b);
        ASSERT_NE(anim.Frame(3), nullptr) << a << "," << b;
        EXPECT_EQ(RowsOf(*anim.Frame(3)), (std::vector<std::string>{"33"}));
    }
    ASSERT_TRUE(anim.EnsureSpareFrame());
    anim.Frame(0)->Fill(9);
    // Once a spare frame exists, a swap with slot 0 does exchange the pictures.
    anim.SwapFrames(0, 3);
    EXPECT_EQ(RowsOf(*anim.Frame(3)), (std::vector<std::string>{"99"}));
    EXPECT_EQ(RowsOf(*anim.Frame(0)), (std::vector<std::string>{"33"}));
}

TEST(TAnimationTest, SetSizeKeepsTheSpareFramePicture) {
    testing::FakeServices fakes;
    FakeOwner owner;
    owner.background = 4;
    TAnimation anim(&owner, 3, 2);
    anim.SetFrameCount(2, false, false);
    anim.Frame(1)->Fill(7);
    ASSERT_TRUE(anim.EnsureSpareFrame());
    anim.Frame(0)->Fill(6);
    anim.Frame(0)->SetPixel(2, 1, 1);

    // Going from 3x2 to 2x3 crops the spare frame's right column, including the pixel at (2, 1),
    // and fills the new bottom row with the owner's background index 4. Frame 1, filled with 7,
    // comes back all zero.
    ASSERT_TRUE(anim.SetSize(2, 3));
    EXPECT_EQ(anim.Width(), 2);
    EXPECT_EQ(RowsOf(*anim.Frame(0)), (std::vector<std::string>{"66", "66", "44"}));
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{"..", "..", ".."}));
    EXPECT_EQ(anim.Frame(2)->Height(), 3);

    // Impossible sizes are refused before anything changes.
    for (auto [w, h] : {std::pair{32769, 2}, std::pair{0, 2}, std::pair{2, 0}}) {
        EXPECT_FALSE(anim.SetSize(w, h));
        EXPECT_EQ(anim.Count(), 2);
        EXPECT_EQ(anim.Width(), 2);
    }
    // Each refused size shows one error, three in all.
    ASSERT_EQ(fakes.messages.Errors().size(), 3u);
    EXPECT_EQ(fakes.messages.Errors()[0], "Internal error: Frame width out of bounds ( 32769 )!");

    // Running out of memory part-way keeps the frames that were resized.
    DeductingBudget budget(fakes.memory);
    // With 150 bytes and the spare frame freed, one 10x10 frame of 100 bytes fits and the second
    // does not. SetSize fails with only frame 1 left, already at the new width.
    fakes.memory.freeBytes = 150;
    anim.FreeSpareFrame();
    EXPECT_FALSE(anim.SetSize(10, 10));
    EXPECT_EQ(anim.Count(), 1);
    EXPECT_EQ(anim.Frame(1)->Width(), 10);
}

TEST(TAnimationTest, CloneCopiesEverything) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 2, 2);
    anim.SetFrameCount(2, false, false);
    anim.Frame(2)->SetPixel(1, 1, 3);
    // Set without the alsoAsPrevious flag, so the previous palette is left as it was and is
    // checked on its own below.
    anim.Frame(2)->SetPalette(PaletteWithRed(99), false, false);
    anim.EnsureSpareFrame();
    anim.Frame(0)->SetPixel(0, 0, 8);
    auto copy = anim.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count(), 2);
    ASSERT_TRUE(copy->HasSpareFrame());
    EXPECT_EQ(RowsOf(*copy->Frame(0)), RowsOf(*anim.Frame(0)));
    EXPECT_EQ(RowsOf(*copy->Frame(2)), RowsOf(*anim.Frame(2)));
    EXPECT_EQ(copy->Frame(2)->Palette(), anim.Frame(2)->Palette());
    EXPECT_EQ(copy->Frame(2)->PreviousPalette(), anim.Frame(2)->PreviousPalette());
    // With only 10 bytes free, the clone cannot be made and null comes back.
    fakes.memory.freeBytes = 10;
    EXPECT_EQ(anim.Clone(), nullptr);
}

TEST(TAnimationTest, RunsAreClippedAndMasked) {
    testing::FakeServices fakes;
    FakeOwner owner;
    TBooleanMap mask;
    // Mask bits are set only at columns 1 and 4 of row 0; unmasked writes ignore the mask.
    ASSERT_TRUE(mask.SetSize(5, 2));
    mask.SetBit(1, 0);
    mask.SetBit(4, 0);
    owner.mask = &mask;
    const uint8_t run[] = {1, 2, 3, 4, 5, 6, 7};
    const uint8_t keys[] = {0, 9, 0, 9, 0, 9, 0};
    using Op = void (*)(TAnimation&, const uint8_t*, const uint8_t*);
    struct Row {
        const char* name;
        Op op;
        std::string row0;
    } rows[] = {
        {"plain", [](TAnimation& a, const uint8_t* r, const uint8_t*) { a.PutLine(1, 1, 0, r, 3, false); },
         ".123."},
        {"negative x",
         [](TAnimation& a, const uint8_t* r, const uint8_t*) { a.PutLine(1, -2, 0, r, 4, false); }, "34..."},
        {"cut right",
         [](TAnimation& a, const uint8_t* r, const uint8_t*) { a.PutLine(1, 3, 0, r, 7, false); }, "...12"},
        {"outside", [](TAnimation& a, const uint8_t* r, const uint8_t*) { a.PutLine(1, 0, 2, r, 7, false); },
         "....."},
        {"masked", [](TAnimation& a, const uint8_t* r, const uint8_t*) { a.PutLine(1, 0, 0, r, 7, true); },
         ".2..5"},
        {"transparent",
         [](TAnimation& a, const uint8_t* r, const uint8_t*) {
             // x = -1 drops run[0], and x 0..4 receive 2..6. The value 3 is skipped as
             // transparent, giving "2.456".
             a.PutLineTransparent(1, -1, 0, r, 7, 3, false, nullptr);
         },
         "2.456"},
        {"key pixels",
         [](TAnimation& a, const uint8_t* r, const uint8_t* k) {
             // Here the skip test reads keys, not pixels. x 0..4 take run[1..5] with keys
             // 9,0,9,0,9, so only 3 and 5 land.
             a.PutLineTransparent(1, -1, 0, r, 7, 9, false, k);
         },
         ".3.5."},
    };
    // Each case gets a fresh 5x2 animation with the masked owner, and row 1 must stay untouched.
    for (const auto& r : rows) {
        TAnimation anim(&owner, 5, 2);
        r.op(anim, run, keys);
        EXPECT_EQ(RowsOf(*anim.Frame(1))[0], r.row0) << r.name;
        EXPECT_EQ(RowsOf(*anim.Frame(1))[1], ".....") << r.name;
    }

    TAnimation anim(nullptr, 4, 2);
    const uint8_t line[] = {1, 2, 3, 4};
    // Row 1 now reads 1 2 3 4, and row 0 stays zero.
    anim.PutLine(1, 0, 1, line, 4, false);
    struct Read {
        int32_t x, y, count;
        std::vector<uint8_t> expected;
    } reads[] = {
        {0, 1, 4, {1, 2, 3, 4, 0xEE}}, {-1, 1, 3, {1, 2, 0xEE}}, {9, 1, 3, {4, 0xEE}},
        {2, 5, 9, {3, 4, 0xEE}},       {1, -4, 1, {0, 0xEE}},
    };
    for (const auto& r : reads) {
        // The buffer is one byte longer than the expected data and prefilled with 0xEE, so the
        // trailing 0xEE shows where GetLine stopped writing.
        std::vector<uint8_t> buffer(r.expected.size(), 0xEE);
        // Out-of-frame starts are clamped. x = 9 reads only the last column (4), y = 5 reads row 1
        // from x = 2, y = -4 reads row 0, and x = -1 with count 3 yields just 1 and 2.
        anim.GetLine(1, r.x, r.y, buffer.data(), r.count);
        EXPECT_EQ(buffer, r.expected) << r.x << "," << r.y;
    }
}

TEST(TAnimationTest, ClearFrame) {
    testing::FakeServices fakes;
    FakeOwner owner;
    TAnimation anim(&owner, 3, 1);
    anim.Frame(1)->SetPalette(PaletteWithRed(255), true, false);
    anim.ClearFrame(1, 0xFF0000, false); // packed RGB: pure red is entry 200
    EXPECT_EQ(anim.Frame(1)->GetPixel(0, 0), 200);
    // -256 + 7 = -249, whose low byte is 7.
    anim.ClearFrame(1, -256 + 7, false); // negative: the low byte is the index
    EXPECT_EQ(anim.Frame(1)->GetPixel(2, 0), 7);
    owner.workingCopy = true;
    // While the owner holds a working copy, this clear leaves the pixels at 7.
    anim.ClearFrame(1, -1, false);
    EXPECT_EQ(anim.Frame(1)->GetPixel(1, 0), 7);
}

TEST(TAnimationTest, ScrollingWrapsAround) {
    testing::FakeServices fakes;
    struct Row {
        void (TAnimation::*scroll)(int);
        std::vector<std::string> expected;
    } rows[] = {
        {&TAnimation::ScrollLeft, {"231", "564"}},
        {&TAnimation::ScrollRight, {"312", "645"}},
        {&TAnimation::ScrollUp, {"456", "123"}},
        {&TAnimation::ScrollDown, {"456", "123"}},
    };
    for (const auto& r : rows) {
        TAnimation anim(nullptr, 3, 2);
        const uint8_t a[] = {1, 2, 3}, b[] = {4, 5, 6};
        anim.PutLine(1, 0, 0, a, 3, false);
        anim.PutLine(1, 0, 1, b, 3, false);
        (anim.*r.scroll)(1);
        EXPECT_EQ(RowsOf(*anim.Frame(1)), r.expected);
    }
}

TEST(TAnimationTest, PalettesEqualIgnoresFlags) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 2, 2);
    anim.SetFrameCount(3, false, false);
    TPaletteEntries p = anim.Frame(1)->Palette();
    p[3].flag = 0;
    anim.Frame(2)->SetPalettes(p, p);
    // Frame 2 differs from frame 1 only in entry 3's flag, and frame 3 is not yet changed, so
    // frames 1 and 3 compare equal.
    EXPECT_TRUE(anim.PalettesEqual(1, 3));
    p[3].green = 1;
    anim.Frame(3)->SetPalettes(p, p);
    // Changing entry 3's green in frame 3 breaks its equality with frame 1.
    EXPECT_FALSE(anim.PalettesEqual(1, 3));
    EXPECT_TRUE(anim.PalettesEqual(1, 2));
    // Frames beyond the count of 3 compare equal.
    EXPECT_TRUE(anim.PalettesEqual(5, 9));
}

TEST(TAnimationTest, LinesRectanglesAndEllipses) {
    testing::FakeServices fakes;
    using Op = void (*)(TAnimation&);
    struct Row {
        const char* name;
        Op op;
        std::vector<std::string> expected;
    } rows[] = {
        {"line shallow",
         [](TAnimation& a) { a.DrawLine(1, 0, 0, 4, 2, 1, 0); },
         {"11...", "..1..", "...11", ".....", "....."}}, // 0.5 and 1.5 round to even
        {"line steep reversed",
         [](TAnimation& a) { a.DrawLine(1, 1, 4, 0, 0, 2, 0); },
         {"2....", "2....", ".2...", ".2...", ".2..."}},
        {"diagonal",
         [](TAnimation& a) { a.DrawLine(1, 4, 0, 0, 4, 3, 0); },
         {"....3", "...3.", "..3..", ".3...", "3...."}},
        {"point",
         [](TAnimation& a) { a.DrawLine(1, 2, 2, 2, 2, 4, 0); },
         {".....", ".....", "..4..", ".....", "....."}},
        {"far outside",
         [](TAnimation& a) { a.DrawLine(1, -2000000000, 2, 2000000000, 2, 5, 0); },
         {".....", ".....", "55555", ".....", "....."}},
        {"complement rectangle",
         [](TAnimation& a) { a.DrawRectangle(1, 3, 3, 1, 1, 0, 2); },
         {".....", ".###.", ".#.#.", ".###.", "....."}}, // every pixel inverted exactly once
        {"ellipse",
         [](TAnimation& a) { a.DrawEllipse(1, 0, 0, 4, 4, 6); },
         {".666.", "66666", "66666", "66666", ".666."}},
        {"ellipse even box",
         [](TAnimation& a) { a.DrawEllipse(1, 0, 1, 3, 2, 7); },
         {".....", "777..", ".....", ".....", "....."}},
        {"ellipse one pixel wide",
         [](TAnimation& a) { a.DrawEllipse(1, 2, 0, 2, 4, 8); },
         {"..8..", "..8..", "..8..", "..8..", "..8.."}},
        {"fill rectangle",
         [](TAnimation& a) { a.FillRectangle(1, 3, -1, 9, 1, 9); },
         {"...99", "...99", ".....", ".....", "....."}},
    };
    // Each case draws on a fresh 5x5 frame of zeros. Corners given in reverse order, as in the
    // rectangle (3,3)-(1,1), are accepted. Coordinates outside the frame are clipped, so the
    // far-outside line fills just row 2 and FillRectangle covers columns 3..4 of rows 0..1.
    for (const auto& r : rows) {
        TAnimation anim(nullptr, 5, 5);
        r.op(anim);
        EXPECT_EQ(RowsOf(*anim.Frame(1)), r.expected) << r.name;
    }
}

TEST(TAnimationTest, InvertedLinesUseTheCurrentPalette) {
    testing::FakeServices fakes;
    FakeOwner owner;
    TPalette palette; // grey ramp: the inverse of index i is 255 - i
    owner.palette = &palette;
    TAnimation anim(&owner, 3, 1);
    anim.Frame(1)->Fill(10);
    // A line from (0,0) to (1,0) with last argument 1 turns index 10 into 245, its inverse under
    // the owner's grey ramp. Column 2 is off the line and keeps 10.
    anim.DrawLine(1, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(anim.Frame(1)->GetPixel(0, 0), 245);
    EXPECT_EQ(anim.Frame(1)->GetPixel(2, 0), 10);

    TAnimation own(nullptr, 1, 1); // no owner: the frame's own palette (all black) decides
    own.Frame(1)->SetPalette(PaletteWithRed(0), true, false);
    // With the frame's own palette, pixel 0 inverts to 255.
    own.DrawLine(1, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(own.Frame(1)->GetPixel(0, 0), 255);
}

TEST(TAnimationTest, CopyColumnsAndRows) {
    testing::FakeServices fakes;
    TAnimation anim(nullptr, 4, 3);
    TFrame source;
    ASSERT_TRUE(source.SetSize(4, 3));
    source.Fill(1);
    // Only column 2 and row 1 come from the source; every other pixel stays 0.
    anim.CopyColumnsAndRows(source, 1, 2, 1, 1, 1);
    EXPECT_EQ(RowsOf(*anim.Frame(1)), (std::vector<std::string>{"..1.", "1111", "..1."}));
    anim.CopyFrameArea(1, 1, 0, 0, 1, 1);
    anim.CopyFrameArea(1, 5, 0, 0, 1, 1); // beyond the count: nothing
}

// Frames at the extremes of the legal sizes, end to end under the sanitizers: create, draw, compose.
TEST(TAnimationTest, ExtremeFrameSizesWorkEndToEnd) {
    testing::FakeServices fakes;
    struct Row {
        int32_t width, height;
    } rows[] = {{32768, 1}, {1, 70000}};
    for (const auto& r : rows) {
        TAnimation anim(nullptr, r.width, r.height);
        ASSERT_EQ(anim.Count(), 1);
        TPalette palette;
        palette.SetDefault();
        anim.Frame(1)->SetPalette(palette.GetEntries(), true, false);
        ASSERT_TRUE(anim.SetFrameCount(2, false, false));
        ASSERT_TRUE(anim.EnsureSpareFrame());
        anim.DrawLine(1, 0, 0, r.width - 1, r.height - 1, 12, 0);
        anim.DrawEllipse(1, -5, -5, r.width + 5, r.height + 5, 13);
        anim.FillRectangle(2, 0, 0, r.width, r.height, 14);
        // After inserting at 2, the frame filled with 14 moves to slot 3, which the adapter reads
        // below.
        ASSERT_TRUE(anim.InsertFrame(2));
        anim.ScrollDown(1);
        anim.ScrollRight(1);
        anim.Frame(1)->Mirror(false);
        anim.Frame(1)->ShiftRowsUp(0, 3);
        anim.Frame(1)->ShiftColumnsRight(0, 3);
        EXPECT_GT(anim.Frame(1)->CountColors(), 0);

        // The adapter reads frame 3's indices through its palette as 32-bit colours.
        TBitmapAdapter adapter(anim.Frame(3)->Pixels(), anim.Width(), anim.Height(),
                               anim.Frame(3)->Palette().data());
        std::vector<uint32_t> line(size_t(r.width));
        adapter.ReadLine(0, r.height - 1, r.width, line.data());
        EXPECT_EQ(line[size_t(r.width) - 1], 0xFFFF00FFu); // entry 14 of the default palette, opaque
        EXPECT_EQ(adapter.GetPixel(0, 0), 0xFFFF00FFu);

        // Each frame grows its short side to 2: 32768x1 becomes 32768x2 and 1x70000 becomes
        // 2x70000. The count of 3 must survive the resize.
        ASSERT_TRUE(anim.SetSize(r.height > 1 ? 2 : r.width, r.height > 1 ? r.height : 2));
        EXPECT_EQ(anim.Count(), 3);
    }
}

} // namespace
} // namespace quillet
