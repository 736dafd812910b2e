// Animation strips: the grid rules (layout files held to the dialogs' rules), the layout of a save, the
// cells judged by ImageMagick crops, the dialogs asked when the grid is unknown, and merges clipped.
#include "formats/strip_accessor.h"
#include "formats/strip_codec.h"

#include "formats/file_accessor_manager.h"
#include "formats/format_dialogs.h"
#include "formats/image_tools.h"
#include "formats/temp_folder.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::Q;
using testing::TempFolder;

// StripGridFits(width, height, columns, rows) accepts a grid only when both counts are positive
// and divide the picture evenly. The cases refuse 10000 cells or more while 9999 fit. For example,
// 96 × 32 in 3 × 1 gives 32 × 32 cells, 5 columns leave 96 undivided, and one column of 20000 × 1
// cells over two rows is accepted.
TEST(StripGrid, LayoutFilesAndDialogInputKeepTheSameRules) {
    struct Case {
        int64_t width, height, columns, rows;
        bool fits;
    };
    const Case cases[] = {
        {96, 32, 3, 1, true},      {96, 32, 5, 1, false},       {96, 32, 0, 1, false},
        {96, 32, 3, 0, false},     {32768, 1, 32768, 1, false}, {16384, 1, 16384, 1, false}, // > 9999 frames
        {9999, 1, 9999, 1, true},  {100, 100, 100, 100, false}, {20000, 2, 1, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripGridFits(c.width, c.height, c.columns, c.rows), c.fits)
            << c.width << "x" << c.height << " in " << c.columns << "x" << c.rows;
    // StripRowsFit(frames, rows) applies the same rules to a frame count: rows must be positive
    // and divide the frames (2 divides 10, 3 does not). 20000 frames are refused even though 20000
    // rows divide them.
    EXPECT_TRUE(StripRowsFit(10, 2));
    EXPECT_FALSE(StripRowsFit(10, 3));
    EXPECT_FALSE(StripRowsFit(10, 0));
    EXPECT_FALSE(StripRowsFit(20000, 20000));
}

// StripLayoutForSaving(frames, rows, frameWidth) picks the grid written to disk. The cases show
// the columns held so the strip stays below 32768 pixels, with rows grown to hold the remaining
// frames.
TEST(StripGrid, SavedLayoutKeepsTheStripNarrowerThan32768) {
    struct Case {
        int frames, rows;
        int32_t frameWidth;
        int columns, rowsOut;
    };
    // Tracing the second case: 20 frames of 2000 pixels in one row would be 40000 wide, so columns
    // drop to 16 (32000 wide; 17 would be 34000) and rows become ceil(20 / 16) = 2, giving 32
    // cells. Asking 7 rows for 3 frames gives one column of 3, and a 32768-wide frame still gets
    // one column.
    const Case cases[] = {
        {10, 2, 16, 5, 2},   {20, 1, 2000, 16, 2},  // the last 12 cells stay empty
        {3, 7, 8, 1, 3},     {5, 1, 32768, 1, 5},   // a frame as wide as the model allows: one column
        {1, 1, 32767, 1, 1}, {9999, 1, 1, 9999, 1},
    };
    for (const Case& c : cases) {
        const StripLayout layout = StripLayoutForSaving(c.frames, c.rows, c.frameWidth);
        EXPECT_EQ(layout.columns, c.columns) << c.frames << " frames, " << c.frameWidth << " wide";
        EXPECT_EQ(layout.rows, c.rowsOut) << c.frames << " frames, " << c.frameWidth << " wide";
    }
}

// The layout file holds the four tag bytes, then columns and rows as 16-bit little-endian values.
// So 258 columns encode as 2, 1 (258 = 1 × 256 + 2) and 1 row as 1, 0. A file one byte short, or
// with another fourth tag letter, is refused.
TEST(StripGrid, LayoutFileBytes) {
    StripLayout layout;
    // Encoding and then parsing must give back the same grid.
    EXPECT_TRUE(ParseStripLayout(EncodeStripLayout({3, 2}), layout));
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rows, 2);
    EXPECT_EQ(EncodeStripLayout({258, 1}), (std::vector<uint8_t>{'A', 'S', 'D', 'E', 2, 1, 1, 0}));
    const std::vector<uint8_t> shortFile = {'A', 'S', 'D', 'E', 1, 0, 1};
    const std::vector<uint8_t> wrongTag = {'A', 'S', 'D', 'F', 1, 0, 1, 0};
    EXPECT_FALSE(ParseStripLayout(shortFile, layout));
    EXPECT_FALSE(ParseStripLayout(wrongTag, layout));
}

// Scripted answers of the two strip dialogs; records what they were shown.
class ScriptedDialogs final : public IFormatDialogs {
public:
    // Returned by both dialog calls; false makes the strip code stop with its read or write error,
    // as the cases below expect.
    bool answer = true;
    // Written into the query as the answer; the layout dialog takes only rows.
    int columns = 1, rows = 1;
    // Counters that the tests reset before each case and check for how often each dialog came up.
    int sizeAsked = 0, layoutAsked = 0;
    TStripSizeQuery shownSize;
    TStripLayoutQuery shownLayout;
    bool AskStripSize(TStripSizeQuery& query) override {
        ++sizeAsked;
        // The copy is taken before the answers are written, so it holds what the strip code
        // showed, such as the picture size or the frame count.
        shownSize = query;
        query.columns = columns;
        query.rows = rows;
        return answer;
    }
    bool AskStripLayout(TStripLayoutQuery& query) override {
        ++layoutAsked;
        shownLayout = query;
        query.rows = rows;
        return answer;
    }
    // Leaves the AVI options as given and accepts them.
    bool AskAviCompressor(TAviCompressorOptions&) override { return true; }
};

// Fills all 256 entries from the index and the salt, wrapping in uint8_t: for i = 100 and salt 2,
// red is 300 + 100 = 400, stored as 144. Each salt step shifts red by 50 and blue by 1, so frames
// salted with their own number get palettes that differ.
TPaletteEntries Palette(int salt) {
    TPaletteEntries p{};
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {uint8_t(i * 3 + salt * 50), uint8_t(255 - i), uint8_t(i * 7 + salt), 0};
    return p;
}

// Sizes the project to frames of width × height and paints frame n with index n × 20 + x + y ×
// width, truncated to a byte. In a 5 × 4 frame 2, the pixel at (1, 1) is 40 + 1 + 5 = 46. With
// onePalette set each frame gets palette 0, otherwise its own palette n.
void Fill(TProject& project, int32_t width, int32_t height, int frames, bool onePalette) {
    // An ASSERT in a void helper only returns from the helper; the calling test records the
    // failure but carries on.
    ASSERT_TRUE(project.SetSize(width, height, frames));
    for (int n = 1; n <= frames; ++n) {
        // Frames are numbered from 1.
        TFrame& frame = *project.ColorFrame(n);
        frame.SetPalette(Palette(onePalette ? 0 : n), true, false);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.Row(y)[x] = uint8_t(n * 20 + x + y * width);
    }
}

// Expands a frame through its own palette into opaque RGBA rows, the form ImageMagick's raw crops
// take. This lets frames be compared by colour whatever indexes or palettes they use.
testing::Rgba RgbaOf(const TFrame& frame) {
    testing::Rgba out{frame.Width(), frame.Height(), {}};
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const TPaletteEntry& e = frame.Palette()[frame.Row(y)[x]];
            out.bytes.insert(out.bytes.end(), {e.red, e.green, e.blue, 255});
        }
    return out;
}

// Members are built in declaration order and destroyed in reverse, so scope is built after dialogs
// and is gone before dialogs is. Each test gets a fresh folder, registry and dialogs.
class StripTest : public ::testing::Test {
protected:
    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
    ScriptedDialogs dialogs;
    ScopedFormatDialogs scope{dialogs};

    // Looks the accessor up by type key; a key with no accessor fails the test, with the key in
    // the message.
    TAnimationFileAccessor& Strip(const std::string& key) {
        TAnimationFileAccessor* accessor = registry.FindAnimationAccessor(key, true, true);
        EXPECT_NE(accessor, nullptr) << key;
        return *accessor;
    }

    // Gives the accessor the project, resets it, names the file, and then writes the project's
    // colour-layer animation. The result and the error are Write's own.
    bool Save(const std::string& key, TProject& project, const std::string& file, std::string& error) {
        TAnimationFileAccessor& accessor = Strip(key);
        accessor.SetProject(&project);
        accessor.Reset();
        accessor.SetFileName(file);
        return accessor.Write(*project.Animation(kLayerColour), nullptr, error);
    }
};

TEST_F(StripTest, StripsAreCutByImageMagickIntoTheFramesAndReadBack) {
    if (!testing::HaveTool(testing::kConvert)) GTEST_SKIP() << "ImageMagick not available";
    struct Case {
        const char* key;
        bool onePalette;
    };
    // One palette: an indexed picture; several (bitmap only): true colour through each frame's palette.
    for (const Case c : {Case{"sbmp", true}, Case{"sbmp", false}, Case{"spng", true}}) {
        SCOPED_TRACE(std::string(c.key) + (c.onePalette ? " one palette" : " own palettes"));
        TProject project;
        // Six 5 × 4 frames in 2 rows make a 3 × 2 grid, a 15 × 8 picture. The png case is run only
        // with one palette, since the last test shows mixed palettes refused for png.
        Fill(project, 5, 4, 6, c.onePalette);
        project.animationStripRows = 2;
        // key[1] is 'b' for "sbmp", which picks the .bmp extension.
        const std::string file = folder / (std::string("walk.") + (c.key[1] == 'b' ? "bmp" : "png"));
        std::string error;
        ASSERT_TRUE(Save(c.key, project, file, error)) << error;
        EXPECT_EQ(dialogs.layoutAsked, 0); // 2 rows divide 6 frames
        // The layout file sits beside the picture under the same stem, with the .asd extension.
        EXPECT_EQ(testing::LoadBytes(folder / "walk.asd"), EncodeStripLayout({3, 2}));
        // ImageMagick's crops of the 15 × 8 picture, cell by cell.
        ASSERT_TRUE(testing::Run(std::string(testing::kConvert) + " " + Q(file) +
                                 " -crop 5x4 +repage -depth 8 " + Q(folder / "cell-%d.rgba") + " 2>/dev/null"));
        // -crop 5x4 cuts tiles row by row from the top left, +repage drops their offsets, and the
        // .rgba target with -depth 8 writes raw 8-bit RGBA numbered from 0 by %d. So cell k
        // matches frame k + 1.
        for (int k = 0; k < 6; ++k) {
            const std::vector<uint8_t> cell = testing::LoadBytes(folder / ("cell-" + std::to_string(k) + ".rgba"));
            EXPECT_EQ(cell, RgbaOf(*project.ColorFrame(k + 1)).bytes) << "cell " << k;
        }
        // Back through detection: the layout file makes the picture a strip for animation commands.
        TAnimationFileAccessor* reader = registry.FindAnimationAccessorForFile(file, false, error);
        ASSERT_NE(reader, nullptr) << error;
        // Detection was called with false, unlike the forced read in a later test, so only the
        // layout file makes it pick the strip type.
        EXPECT_EQ(reader->GetTypeKey(), c.key);
        TProject loaded;
        reader->SetProject(&loaded);
        reader->Reset();
        reader->SetFileName(file);
        // ReadOwnInfo takes the grid from the layout file, giving the frame count and cell size
        // before any pixels are read.
        ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
        EXPECT_EQ(reader->GetFrameCount(), 6);
        EXPECT_EQ(reader->GetWidth(), 5);
        EXPECT_EQ(reader->GetHeight(), 4);
        // The target project is sized to the reported frames before Read fills them.
        ASSERT_TRUE(loaded.SetSize(5, 4, 6));
        ASSERT_TRUE(reader->Read(*loaded.Animation(kLayerColour), nullptr, error)) << error;
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(RgbaOf(*loaded.ColorFrame(n)), RgbaOf(*project.ColorFrame(n))) << n;
        // Reading hands the layout's row count back to the project.
        EXPECT_EQ(loaded.animationStripRows, 2);
        EXPECT_EQ(dialogs.sizeAsked, 0);
        // Removed so the next case's layout file can only come from its own save.
        std::filesystem::remove(folder / "walk.asd");
    }
}

// When the project's rows do not divide the 10 frames, or there are none, the layout dialog is
// asked once and its rows are used and kept. Rows that still do not divide are refused, and a
// cancelled dialog ends as a write error.
TEST_F(StripTest, LayoutDialogIsAskedWhenTheRowsDoNotDivideTheFrames) {
    struct Case {
        int projectRows;
        bool answer;
        int answeredRows;
        bool saved;
        const char* message;
        int columns, rows;
    };
    const Case cases[] = {
        {3, true, 2, true, "", 5, 2},    // 3 does not divide 10: asked, 2 taken and kept by the project
        {0, true, 1, true, "", 10, 1},   // no rows yet
        {3, true, 3, false, "The Number of Animation frames must be a multiple of the selcted Number of rows!", 0, 0},
        {3, false, 1, false, "Error writing File!", 0, 0},
        {5, true, 1, true, "", 2, 5},    // 5 divides 10: not asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectRows);
        // Leftovers are removed so a failing case can be checked to have written neither file.
        std::filesystem::remove(folder / "run.bmp");
        std::filesystem::remove(folder / "run.asd");
        TProject project;
        Fill(project, 4, 3, 10, true);
        project.animationStripRows = c.projectRows;
        dialogs.answer = c.answer;
        dialogs.rows = c.answeredRows;
        dialogs.layoutAsked = 0;
        std::string error;
        EXPECT_EQ(Save("sbmp", project, folder / "run.bmp", error), c.saved) << error;
        // Only 5 rows divide 10 here; every other case, including 0 rows, brings the dialog up
        // once.
        EXPECT_EQ(dialogs.layoutAsked, c.projectRows == 5 ? 0 : 1);
        if (dialogs.layoutAsked) {
            EXPECT_EQ(dialogs.shownLayout.frames, 10);
        }
        if (!c.saved) {
            // Compared by prefix, since messages can carry more text after them, such as the file
            // name in brackets.
            EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message);
            EXPECT_FALSE(std::filesystem::exists(folder / "run.bmp"));
            EXPECT_FALSE(std::filesystem::exists(folder / "run.asd"));
            continue;
        }
        // For 2 answered rows the grid is 10 / 2 = 5 columns, so 5 and 2 are written and the
        // project now holds 2 rows.
        EXPECT_EQ(testing::LoadBytes(folder / "run.asd"), EncodeStripLayout({c.columns, c.rows}));
        EXPECT_EQ(project.animationStripRows, c.rows);
    }
}

TEST_F(StripTest, WithoutALayoutFileTheGridIsAskedAndChecked) {
    // A 96 × 32 picture: 3 columns and 1 row make 3 frames of 32 × 32.
    TProject source;
    // Saved with one row, then its layout file is removed, so the reader has no grid to go by and
    // must ask.
    Fill(source, 32, 32, 3, true);
    source.animationStripRows = 1;
    std::string error;
    ASSERT_TRUE(Save("spng", source, folder / "cells.png", error)) << error;
    std::filesystem::remove(folder / "cells.asd");
    struct Case {
        bool answer;
        int columns, rows;
        const char* message; // empty: read
    };
    const Case cases[] = {
        {true, 3, 1, ""},
        {true, 5, 1, "The AnimStrip Sizes (Width, Height) must be multiples of the Frame colums and rows."},
        {false, 3, 1, "Error reading File!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        dialogs.answer = c.answer;
        dialogs.columns = c.columns;
        dialogs.rows = c.rows;
        dialogs.sizeAsked = 0;
        TAnimationFileAccessor* reader = registry.FindAnimationAccessorForFile(folder / "cells.png", true, error);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->GetTypeKey(), "spng"); // forced strip mode
        TProject loaded;
        reader->SetProject(&loaded);
        reader->Reset();
        reader->SetFileName(folder / "cells.png");
        const bool ok = reader->ReadOwnInfo(error);
        // ReadOwnInfo brings up the size dialog once, showing the whole picture's 96 × 32, and
        // then checks the answer. 5 columns do not divide 96, and a cancel gives the read error.
        EXPECT_EQ(dialogs.sizeAsked, 1);
        EXPECT_EQ(dialogs.shownSize.imageWidth, 96);
        EXPECT_EQ(dialogs.shownSize.imageHeight, 32);
        EXPECT_EQ(ok, std::string(c.message).empty()) << error;
        if (!ok) {
            EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message);
            continue;
        }
        EXPECT_EQ(reader->GetFrameCount(), 3);
        ASSERT_TRUE(loaded.SetSize(32, 32, 3));
        ASSERT_TRUE(reader->Read(*loaded.Animation(kLayerColour), nullptr, error)) << error;
        EXPECT_EQ(dialogs.sizeAsked, 1); // asked once for the header and the pixels
        // The third frame is the rightmost cell, x from 64 to 95, so a match shows the read walked
        // the whole row of cells.
        EXPECT_EQ(RgbaOf(*loaded.ColorFrame(3)), RgbaOf(*source.ColorFrame(3)));
    }
}

// The saved picture is 16 × 16: four 8 × 8 frames in 2 columns and 2 rows. Each layout file below
// replaces the real one and is judged by the same rules as dialog answers.
TEST_F(StripTest, BadLayoutFilesAreRefusedLikeBadDialogInput) {
    TProject source;
    Fill(source, 8, 8, 4, true);
    source.animationStripRows = 2;
    std::string error;
    ASSERT_TRUE(Save("sbmp", source, folder / "grid.bmp", error)) << error;
    const std::vector<std::vector<uint8_t>> layouts = {
        {'A', 'S', 'D', 'X', 2, 0, 2, 0}, // wrong tag
        {'A', 'S', 'D', 'E', 2, 0},       // short
        {'A', 'S', 'D', 'E', 0, 0, 2, 0}, // no columns
        {'A', 'S', 'D', 'E', 3, 0, 2, 0}, // 16 is no multiple of 3
        {'A', 'S', 'D', 'E', 16, 0, 16, 0}, // cells of 1 × 1 are fine
    };
    for (size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE(i);
        // Overwritten on each pass, so every case reads its own layout bytes.
        testing::StoreBytes(folder / "grid.asd", layouts[i]);
        TAnimationFileAccessor& reader = Strip("sbmp");
        reader.Reset();
        reader.SetFileName(folder / "grid.bmp");
        const bool ok = reader.ReadOwnInfo(error);
        // Only the last layout, 16 × 16 cells of 1 × 1, divides the picture.
        EXPECT_EQ(ok, i == 4) << error;
        if (!ok) {
            // The message names the layout file, not the picture.
            EXPECT_EQ(error, "Invalid AnimStrip details File! [" + folder / "grid.asd" + "]");
        }
        // A bad layout file is refused outright; the size dialog is not shown instead.
        EXPECT_EQ(dialogs.sizeAsked, 0);
    }
}

// A png strip needs one palette for all frames, so two frames with their own palettes are refused
// before any layout file is written.
TEST_F(StripTest, OnePaletteForPngStripsAndMergesAreClipped) {
    TProject mixed;
    Fill(mixed, 4, 4, 2, false);
    mixed.animationStripRows = 1;
    std::string error;
    EXPECT_FALSE(Save("spng", mixed, folder / "mixed.png", error));
    EXPECT_EQ(error, "Only Animations using a single Color Palette can be saved as AnimStrip. [" + folder / "mixed.png" + "]");
    EXPECT_FALSE(std::filesystem::exists(folder / "mixed.asd"));

    // 6 × 5 cells read into frames of 4 × 7: the columns that do not fit are dropped, the rows below stay.
    TProject wide;
    // Two 6 × 5 frames in one row make a 12 × 5 picture.
    Fill(wide, 6, 5, 2, true);
    wide.animationStripRows = 1;
    ASSERT_TRUE(Save("spng", wide, folder / "wide.png", error)) << error;
    TProject small;
    ASSERT_TRUE(small.SetSize(4, 7, 3));
    // Frame 2 is painted 99 so the rows the strip does not reach can be told apart: the strip's
    // first frame holds 20 + x + 6y, at most 49. With frameOffset 1 below, that first frame lands
    // in project frame 2.
    small.ColorFrame(2)->Fill(99);
    TAnimationFileAccessor& reader = Strip("spng");
    reader.SetProject(&small);
    reader.Reset();
    reader.SetFileName(folder / "wide.png");
    ASSERT_TRUE(reader.ReadOwnInfo(error)) << error;
    reader.frameOffset = 1; // merged after the first frame
    ASSERT_TRUE(reader.Read(*small.Animation(kLayerColour), nullptr, error)) << error;
    // Only columns 0 to 3 of each 6-wide cell fit the 4-wide frame; rows 5 and 6 lie below the
    // 5-high cell and keep 99.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(small.ColorFrame(2)->Row(y)[x], y < 5 ? wide.ColorFrame(1)->Row(y)[x] : 99) << x << "," << y;
}

} // namespace
} // namespace quillet
