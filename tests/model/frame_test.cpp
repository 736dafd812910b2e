/*
 * Exercises TFrame, a plane of 8-bit palette indices that also holds a current and a previous
 * palette. The tests cover resizing and what refused sizes leave behind, applying a palette change
 * to the pixels with and without dithering, and counting queries. They also cover shifts, mirrors,
 * fills and copies with and without a mask, scaling, index remapping and replacement, difference
 * rectangles, and the alpha tables derived from the palette. FrameOf and RowsOf convert between
 * frames and rows of base-36 digits, so each case reads as a small picture. FakeServices lets a
 * test lower the reported free memory so that a resize is refused.
 */
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/palette.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// A frame from rows of digits/letters: '0'-'9' and 'a'-'z' give indices 0-35.
std::unique_ptr<TFrame> FrameOf(const std::vector<std::string>& rows) {
    auto f = std::make_unique<TFrame>();
    // Width comes from the first row, so every row is expected to have the same length.
    EXPECT_TRUE(f->SetSize(int32_t(rows[0].size()), int32_t(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            char c = rows[y][x];
            // Digits give 0-9 and lower-case letters continue from 10, so 'f' is 15 and 'g' is 16.
            f->SetPixel(int32_t(x), int32_t(y), uint8_t(c <= '9' ? c - '0' : c - 'a' + 10));
        }
    return f;
}

std::vector<std::string> RowsOf(const TFrame& f) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < f.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < f.Width(); ++x) {
            int v = f.GetPixel(x, y);
            // The inverse of FrameOf's mapping, so RowsOf(*FrameOf(rows)) gives back the same
            // rows.
            row += char(v < 10 ? '0' + v : 'a' + v - 10);
        }
        rows.push_back(row);
    }
    return rows;
}

// Grey entry i has all three channels equal to i and flag 1, so an index and its brightness
// coincide.
TPaletteEntries GreyEntries() {
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i)
        e[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    return e;
}

// The expected errors name the rejected value; a width of 32768 passes and 32769 fails, while a
// height of 70000 still passes.
TEST(TFrameTest, SizeValidation) {
    testing::FakeServices fakes;
    struct Row {
        int32_t width, height;
        bool ok;
        const char* error;
    } rows[] = {
        {32768, 1, true, ""},
        {1, 70000, true, ""},
        {32769, 1, false, "Internal error: Frame width out of bounds ( 32769 )!"},
        {0, 5, false, "Internal error: Frame width out of bounds ( 0 )!"},
        {-3, 5, false, "Internal error: Frame width out of bounds ( -3 )!"},
        {5, 0, false, "Internal error: Frame height out of bounds ( 0 )!"},
    };
    for (const auto& r : rows) {
        auto f = FrameOf({"12", "34"});
        std::string error;
        // Each row starts from a fresh 2 x 2 frame, so a refused call can be checked against the
        // old pixels.
        EXPECT_EQ(f->SetSize(r.width, r.height, &error), r.ok) << r.width << "x" << r.height;
        EXPECT_EQ(error, r.error);
        if (r.ok) {
            EXPECT_EQ(f->PixelCount(), int64_t(r.width) * r.height);
        } else {
            EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"12", "34"}));
        }
    }
}

TEST(TFrameTest, NewSizesAreZeroFilledAndRefusalsKeepTheFrame) {
    testing::FakeServices fakes;
    TFrame fresh;
    EXPECT_EQ(RowsOf(fresh), (std::vector<std::string>{"0000", "0000", "0000", "0000"}));
    auto f = FrameOf({"1234", "5678"});
    // The byte count is unchanged, yet every pixel is expected to be cleared rather than the old
    // bytes being kept in the new shape.
    ASSERT_TRUE(f->SetSize(2, 4)); // same byte count, new shape
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"00", "00", "00", "00"}));
    f->Fill(7);
    // With only 1000 bytes reported free, a 100 x 100 plane of 10000 bytes is refused, and the 2 x
    // 4 frame keeps its size and its fill of 7.
    fakes.memory.freeBytes = 1000;
    EXPECT_FALSE(f->SetSize(100, 100));
    EXPECT_EQ(f->Width(), 2);
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"77", "77", "77", "77"}));
}

TEST(TFrameTest, PaletteChangeReindexes) {
    auto f = FrameOf({"0123", "3210"});
    TPaletteEntries old = GreyEntries();
    // With the second argument true the previous palette is set as well, so the two match,
    // ApplyPaletteChange has nothing to remap, and it returns its index argument.
    f->SetPalette(old, true, false);
    EXPECT_EQ(f->ApplyPaletteChange(false, 2), 2); // equal palettes: nothing happens
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"0123", "3210"}));

    TPaletteEntries moved = old;
    std::swap(moved[1], moved[9]); // colour 1 now lives at 9, colour 9 at 1
    moved[0].flag = 0;
    // The second argument false leaves the previous palette at the grey ramp, as the check on
    // entry 1 shows.
    f->SetPalette(moved, false, false);
    EXPECT_EQ(f->PreviousPalette()[1].red, 1);
    // Entry 0 was passed with flag 0 but reads back with flag 1.
    EXPECT_EQ(f->Palette()[0].flag, 1);
    // The passed index and every pixel move to where their previous colour now sits: grey 1 went
    // from index 1 to index 9, so 1 becomes 9 in the return value and in both rows.
    EXPECT_EQ(f->ApplyPaletteChange(false, 1), 9);
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"0923", "3290"}));
    // After applying, the previous palette equals the current one, and an index of -1 comes back
    // unchanged.
    EXPECT_EQ(f->PreviousPalette(), f->Palette());
    EXPECT_EQ(f->ApplyPaletteChange(false, -1), -1);

    // toGray uses truncated weights: (255, 0, 0) becomes 76.
    TPaletteEntries red{};
    red[0] = {255, 0, 0, 0};
    f->SetPalette(red, false, true);
    EXPECT_EQ(f->Palette()[0], (TPaletteEntry{76, 76, 76, 1}));

    // Greying a grey palette again changes nothing (undo of alpha palettes relies on it).
    TPaletteEntries greys{};
    for (int i = 0; i < 256; ++i) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    f->SetPalette(greys, false, true);
    EXPECT_EQ(f->Palette(), greys);
}

// Every pixel's previous colour is grey 128, which lies between black at index 0 and white at
// index 1 of the new palette, so dithering should split the 256 pixels between the two.
TEST(TFrameTest, DitheredPaletteChangeMixesNeighbours) {
    TFrame f;
    ASSERT_TRUE(f.SetSize(16, 16));
    TPaletteEntries previous{};
    previous[1] = {128, 128, 128, 1};
    TPaletteEntries current{};
    current[1] = {255, 255, 255, 1};
    f.Fill(1);
    // SetPalettes sets current and previous in one call.
    f.SetPalettes(current, previous);
    f.ApplyPaletteChange(true, -1);
    // CountColors runs first so that Histogram reflects the remapped pixels.
    f.CountColors();
    EXPECT_GT(f.Histogram()[0], 100);
    EXPECT_GT(f.Histogram()[1], 100);
    EXPECT_EQ(f.Histogram()[0] + f.Histogram()[1], 256);
}

TEST(TFrameTest, CountingQueries) {
    struct Row {
        std::vector<std::string> rows;
        int bits, maxIndex, border, colours, firstUnusedBelow5;
        bool single;
    } rows[] = {
        {{"000", "000"}, 2, 0, 0, 1, 5, true},
        {{"g00", "000"}, 5, 16, 0, 2, 5, false}, // 16 needs 5 bits
        {{"31", "13"}, 2, 3, 1, 2, 5, false},    // 1 and 3 both twice per side: the lower wins
        {{"444", "454", "444"}, 3, 5, 4, 2, 3, false},
        {{"012345"}, 3, 5, 0, 6, -1, false},
        {{"f"}, 4, 15, 15, 1, 5, true},
    };
    for (const auto& r : rows) {
        auto f = FrameOf(r.rows);
        // BitsNeeded reports at least 2 even when only index 0 occurs.
        EXPECT_EQ(f->BitsNeeded(), r.bits) << r.rows[0];
        EXPECT_EQ(f->MaxIndexUsed(), r.maxIndex) << r.rows[0];
        EXPECT_EQ(f->BorderColor(), r.border) << r.rows[0];
        EXPECT_EQ(f->CountColors(), r.colours) << r.rows[0];
        // The expected values fit a search from 5 downwards: in the 454 picture, 5 and 4 are used,
        // so 3; in 012345, every index from 5 to 0 is used, so -1.
        EXPECT_EQ(f->FirstUnusedIndex(5), r.firstUnusedBelow5) << r.rows[0];
        EXPECT_EQ(f->IsSingleColor(), r.single) << r.rows[0];
    }
}

TEST(TFrameTest, CompactPaletteMergesDuplicateColours) {
    // Indices 3 and 9 hold the same colour, so compacting leaves two distinct colours: 3 and 9
    // become 0, 7 becomes 1, and the freed entries turn black with flag 1.
    auto f = FrameOf({"3799", "3377"});
    TPaletteEntries e{};
    e[3] = {10, 20, 30, 1};
    e[7] = {40, 50, 60, 1};
    e[9] = {10, 20, 30, 1}; // the same colour as 3
    f->SetPalette(e, true, false);
    EXPECT_EQ(f->CompactPalette(), 2);
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"0100", "0011"}));
    EXPECT_EQ(f->Palette()[1], e[7]);
    EXPECT_EQ(f->Palette()[2], (TPaletteEntry{0, 0, 0, 1}));
}

TEST(TFrameTest, PixelRearrangements) {
    using Op = void (*)(TFrame&);
    // Every operation starts from "1234"/"5678". Shifts remove or insert a column or row at the
    // given position, fill the gap with the second argument and drop what falls off the edge;
    // column 4 is outside, so nothing changes. FillArea takes the colour and then two corners in
    // either order, clipped, so (9, -1) and (2, 0) fill columns 2-3 of row 0.
    struct Row {
        const char* name;
        Op op;
        std::vector<std::string> expected;
    } rows[] = {
        {"ShiftColumnsLeft", [](TFrame& f) { f.ShiftColumnsLeft(1, 9); }, {"1349", "5789"}},
        {"ShiftColumnsRight", [](TFrame& f) { f.ShiftColumnsRight(1, 9); }, {"1923", "5967"}},
        {"ShiftColumnsLeftLast", [](TFrame& f) { f.ShiftColumnsLeft(3, 9); }, {"1239", "5679"}},
        {"ShiftColumnsOutside", [](TFrame& f) { f.ShiftColumnsRight(4, 9); }, {"1234", "5678"}},
        {"ShiftRowsUp", [](TFrame& f) { f.ShiftRowsUp(0, 0); }, {"5678", "0000"}},
        {"ShiftRowsDown", [](TFrame& f) { f.ShiftRowsDown(0, 0); }, {"0000", "1234"}},
        {"MirrorHorizontal", [](TFrame& f) { f.Mirror(true); }, {"4321", "8765"}},
        {"MirrorVertical", [](TFrame& f) { f.Mirror(false); }, {"5678", "1234"}},
        {"SwapColors", [](TFrame& f) { f.SwapColors(1, 8, nullptr); }, {"8234", "5671"}},
        {"FillArea", [](TFrame& f) { f.FillArea(0, 9, -1, 2, 0, nullptr); }, {"1200", "5678"}},
        {"CopyWithinFrame", [](TFrame& f) { f.CopyAreaToAt(f, 0, 0, 2, 0, 1, 1); }, {"1234", "5123"}},
        {"CopyOverlappingRight", [](TFrame& f) { f.CopyAreaToAt(f, 0, 0, 3, 1, 1, 0); }, {"1123", "5567"}},
        {"CopyFromLeftOfFrame", [](TFrame& f) { f.CopyAreaToAt(f, -2, 0, 1, 0, 0, 1); }, {"1234", "5612"}},
        {"CopyToNegative", [](TFrame& f) { f.CopyAreaToAt(f, 2, 1, 3, 1, -1, 0); }, {"8234", "5678"}},
        {"Crop", [](TFrame& f) { EXPECT_TRUE(f.Crop(MakeRect(1, 0, 2, 5))); }, {"23", "67"}},
        {"CropOutside", [](TFrame& f) { EXPECT_FALSE(f.Crop(MakeRect(9, 9, 2, 2))); }, {"1234", "5678"}},
    };
    // CopyAreaToAt copies the rectangle between two source corners to a target point. An
    // overlapping copy reads as if done before writing ("1123"). Source columns left of the frame
    // push the target right by the same amount, so -2..1 lands at x 2. Target points left of the
    // frame drop the clipped part, so only 8 reaches x 0. Crop returns false and changes nothing
    // when the rectangle misses the frame.
    for (const auto& r : rows) {
        auto f = FrameOf({"1234", "5678"});
        r.op(*f);
        EXPECT_EQ(RowsOf(*f), r.expected) << r.name;
    }
}

TEST(TFrameTest, MasksLimitFillsAndSwaps) {
    auto f = FrameOf({"1212", "2121"});
    TBooleanMap mask;
    ASSERT_TRUE(mask.SetSize(4, 2));
    mask.SetBit(0, 0);
    mask.SetBit(3, 1);
    mask.SetBit(1, 1);
    // Only masked pixels change: (0,0), (1,1) and (3,1) all hold 1, so SwapColors turns them to 2.
    // The later fill over the whole frame then writes 7 at just those three places.
    f->SwapColors(1, 2, &mask);
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"2212", "2222"}));
    f->FillArea(7, 0, 0, 3, 1, &mask);
    EXPECT_EQ(RowsOf(*f), (std::vector<std::string>{"7212", "2727"}));
}

TEST(TFrameTest, ScaleRemapReplaceAndDiff) {
    auto f = FrameOf({"12", "34"});
    TFrame big;
    ASSERT_TRUE(big.SetSize(4, 3));
    // ScaleTo stretches to the target's size: 2 columns to 4 doubles each column, and 2 rows to 3
    // give source rows 0, 0, 1.
    f->ScaleTo(big);
    EXPECT_EQ(RowsOf(big), (std::vector<std::string>{"1122", "1122", "3344"}));

    std::array<int, 256> mapping;
    mapping.fill(-1);
    mapping[1] = 4; // old 4 now sits at 1
    mapping[4] = 1;
    mapping[7] = 2;
    // Entry n of the mapping names the old index that moves to n, with -1 meaning none. Pixels 1
    // become 4, 4 become 1 and 2 become 7, while 3, named by no entry, stays.
    big.RemapIndices(mapping);
    EXPECT_EQ(RowsOf(big), (std::vector<std::string>{"4477", "4477", "3311"}));

    std::array<int32_t, 4> corners;
    // Returns whether the index occurred, and corners receives its bounding box as left, top,
    // right, bottom: the 7s fill columns 2-3 of rows 0-1.
    EXPECT_TRUE(big.ReplaceIndex(7, 0, corners));
    EXPECT_EQ(corners, (std::array<int32_t, 4>{2, 0, 3, 1}));
    EXPECT_FALSE(big.ReplaceIndex(9, 0, corners));

    auto a = FrameOf({"0000", "0000", "0000"});
    auto b = FrameOf({"0000", "0050", "0000"});
    auto c = FrameOf({"000", "000"});
    const TRectangle all = MakeRect(0, 0, 4, 3);
    // An empty result shows as a width below 1; frames of different sizes give a default
    // rectangle.
    EXPECT_LT(a->DiffRect(*a, all).width, 1);
    EXPECT_EQ(a->DiffRect(*b, all), MakeRect(2, 1, 1, 1));
    EXPECT_LT(a->DiffRect(*b, MakeRect(0, 0, 2, 3)).width, 1); // outside the compared columns
    EXPECT_EQ(a->DiffRect(*c, all), TRectangle{});
    EXPECT_EQ(a->DiffRect(*b, MakeRect(-5, -5, 100, 100)), MakeRect(2, 1, 1, 1)); // clipped to the frame
}

// Big planes are re-indexed two pixels at a time; the tail that does not fill a group of 8 must
// still be mapped.
TEST(TFrameTest, RemapOfABigPlaneReachesTheLastPixel) {
    testing::FakeServices fakes;
    TFrame f;
    ASSERT_TRUE(f.SetSize(300, 301)); // 90300 pixels: past the pair-table threshold, 4 left over
    for (int64_t i = 0; i < f.PixelCount(); ++i)
        f.Pixels()[i] = uint8_t(i * 31 + i / 300);
    std::array<int, 256> reverse;
    for (int p = 0; p < 256; ++p)
        reverse[p] = 255 - p;
    f.RemapIndices(reverse);
    for (int64_t i = 0; i < f.PixelCount(); ++i)
        ASSERT_EQ(f.Pixels()[i], uint8_t(255 - uint8_t(i * 31 + i / 300))) << i;
}

TEST(TFrameTest, AlphaTables) {
    TFrame f;
    TPaletteEntries e{};
    const int reds[] = {0, 85, 170, 255, 10};
    for (int i = 0; i < 5; ++i)
        e[i] = {uint8_t(reds[i]), 0, 0, 1};
    for (int i = 5; i < 256; ++i)
        e[i] = {255, 0, 0, 1};
    f.SetPalette(e, true, false);
    // AlphaLevels takes each entry's red channel.
    EXPECT_EQ(f.AlphaLevels()[2], 170);
    struct Row {
        int level, index;
    } rows[] = {{0, 0}, {5, 0}, {6, 4}, {42, 4}, {47, 4}, {48, 1}, {128, 2}, {127, 1}, {255, 3}, {250, 3}};
    // LevelToIndex gives the entry whose level is nearest, the lower index on a tie. Level 5 is as
    // near to 0 as to 10 and gets 0. Level 47 is nearer 10 than 85, so it gets 4. Level 255 picks
    // 3, although every entry from 5 up is also 255.
    for (const auto& r : rows)
        EXPECT_EQ(f.LevelToIndex()[r.level], r.index) << r.level;
    // The transparent index is the first entry at level 0 and the opaque one the first at 255;
    // once entry 0 becomes red 1, black first appears at 7.
    EXPECT_EQ(f.TransparentIndex(), 0);
    EXPECT_EQ(f.OpaqueIndex(), 3);
    e[7] = {0, 0, 0, 1};
    e[0] = {1, 0, 0, 1};
    f.SetPalette(e, true, false); // tables follow the new palette
    EXPECT_EQ(f.TransparentIndex(), 7);
}

TEST(TFrameTest, CopyAreaGivesPalettes) {
    auto source = FrameOf({"12", "34"});
    TPaletteEntries e = GreyEntries();
    e[5].red = 99;
    source->SetPalette(e, true, false);
    TFrame target;
    // The 2 x 2 source lands at the top-left of a default 4 x 4 target, and the target takes the
    // source palette as both current and previous palette.
    source->CopyAreaTo(target, 1, 1, 0, 0);
    EXPECT_EQ(RowsOf(target), (std::vector<std::string>{"1200", "3400", "0000", "0000"}));
    EXPECT_EQ(target.Palette()[5].red, 99);
    EXPECT_EQ(target.PreviousPalette()[5].red, 99);
}

} // namespace
} // namespace quillet
