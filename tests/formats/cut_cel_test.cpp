// Dr Halo CUT pictures with their palette files and Game Boy CEL tiles: the bytes we write, ImageMagick
// reading our CUT with its palette, the layout of tile files from their size alone, and malformed files.
#include "base/texts.h"
#include "formats/cel_codec.h"
#include "formats/cut_codec.h"
#include "formats/detect.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/file_bytes.h"
#include "formats/image_tools.h"
#include "model/frame.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace quillet::testing;

// Fills all 256 entries with components that vary by index, with the fourth field 0; for example,
// index 2 gives red 17, green 253 and blue 58.
TPaletteEntries Colours() {
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 29), 0};
    return palette;
}

// Runs along the first row, a diagonal pattern below: both kinds of packet.
void Picture(TFrame& frame, int32_t w, int32_t h, int colours) {
    ASSERT_TRUE(frame.SetSize(w, h));
    frame.SetPalette(Colours(), true, false);
    // Row 0 takes x / 5, so pixels 0..4 are 0 and 5..9 are 1, giving runs of five; the other rows
    // mix x and y modulo colours, so every value stays below colours.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            frame.SetPixel(x, y, uint8_t(y == 0 ? x / 5 : (x * 3 + y * 5 + x * y) % colours));
}

std::vector<uint8_t> PixelsOf(const TFrame& frame) {
    return {frame.Pixels(), frame.Pixels() + frame.PixelCount()};
}

// Looks up each index in the frame's own palette and appends opaque RGBA, the form MagickRgba
// fills, so the two compare directly.
Rgba RgbaOf(const TFrame& frame) {
    Rgba out{frame.Width(), frame.Height(), {}};
    for (uint8_t v : PixelsOf(frame)) {
        const TPaletteEntry& e = frame.Palette()[v];
        out.bytes.insert(out.bytes.end(), {e.red, e.green, e.blue, 255});
    }
    return out;
}

class CutCelTest : public ::testing::Test {
protected:
    FakeServices services;
    // Each test writes into its own TempFolder, and dir / name gives a path inside it.
    TempFolder dir;
    TFileAccessorManager registry;

    // The file through the registry, as the open command does: detection, info, pixels.
    TImageFileAccessor* Load(const std::string& file, TFrame& frame, std::string& error) {
        // Reset and SetFileName must come before ReadOwnInfo, whose size is given to the frame
        // before Read. It returns nullptr at the first failing step, so callers compare the result
        // with the expected accessor and check detection as well.
        TImageFileAccessor* reader = registry.FindImageAccessorForFile(file, error);
        if (!reader) return nullptr;
        reader->Reset();
        reader->SetFileName(file);
        if (!reader->ReadOwnInfo(error) || !frame.SetSize(reader->GetWidth(), reader->GetHeight()) ||
            !reader->Read(frame, nullptr, error))
            return nullptr;
        return reader;
    }
};

// ---- CUT -------------------------------------------------------------------------------------

TEST(CutCodec, RowsArePacketsOfRunsAndLiteralsWithTheirByteCounts) {
    IndexedImage image;
    image.width = 9;
    image.height = 1;
    image.pixels = {5, 5, 5, 1, 2, 3, 3, 9, 4};
    std::vector<uint8_t> out;
    ASSERT_TRUE(EncodeCut(image, out));
    // A packet byte with the high bit set is a repeat. Here 0x83 repeats 5 three times, literal 2
    // copies 1 and 2, 0x82 repeats 3 twice, and literal 2 copies 9 and 4.
    EXPECT_EQ(out, (std::vector<uint8_t>{9, 0, 1, 0, 0, 0, // width, height, 0
                                         11, 0,            // bytes of the row, the final 0 included
                                         0x83, 5, 2, 1, 2, 0x82, 3, 2, 9, 4, 0}));
    // A row of 300 equal bytes: runs of at most 127.
    image.width = 300;
    image.pixels.assign(300, 7);
    ASSERT_TRUE(EncodeCut(image, out));
    // 300 = 127 + 127 + 46, giving two 0xFF repeats and one 0x80 + 46 repeat, each followed by 7;
    // the leading 7 is the row's byte count.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6, out.end()),
              (std::vector<uint8_t>{7, 0, 0xFF, 7, 0xFF, 7, 0x80 + 46, 7, 0}));
}

TEST(CutCodec, PaletteFileKeepsEveryEntryInsideItsBlock) {
    const std::vector<uint8_t> file = EncodeHaloPalette(Colours());
    ASSERT_EQ(file.size(), 2048u); // 78 entries after the header, then 85, 85 and 8
    EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "AH");
    EXPECT_EQ(GetU16(file, 2), 227u);
    EXPECT_EQ(GetU16(file, 12), 255u); // highest index
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 20), "Dr. Halo");
    const TPaletteEntries colours = Colours();
    // Each component is read as a 16-bit value at its offset, six bytes per entry.
    auto entryAt = [&](size_t at, int index) {
        EXPECT_EQ(GetU16(file, at), colours[size_t(index)].red) << index;
        EXPECT_EQ(GetU16(file, at + 2), colours[size_t(index)].green) << index;
        EXPECT_EQ(GetU16(file, at + 4), colours[size_t(index)].blue) << index;
    };
    // Entries fill 512-byte blocks without crossing them. The 40 header bytes leave room for 78
    // entries in block one (40 + 78 × 6 = 508), so entry 78 starts at 512, entry 163 at 1024 and
    // entry 248 at 1536, each later block holding 85 entries.
    entryAt(40, 0);
    entryAt(40 + 77 * 6, 77);
    entryAt(512, 78);
    entryAt(1024, 163);
    entryAt(1536, 248);
    entryAt(1536 + 7 * 6, 255);
    // Entry 255's six bytes end at 1536 + 48, and the rest of that last block is zero padding.
    EXPECT_TRUE(std::all_of(file.begin() + 1536 + 48, file.end(), [](uint8_t b) { return b == 0; }));
    TPaletteEntries back{};
    std::string error;
    ASSERT_TRUE(DecodeHaloPalette(file, "p.pal", back, error));
    EXPECT_TRUE(SameColours(back, colours));
}

TEST_F(CutCelTest, CutWithItsPaletteRoundTripsAndImageMagickReadsIt) {
    TFrame frame;
    Picture(frame, 23, 9, 40);
    TImageFileAccessor* cut = registry.FindImageAccessor("cut", true, true);
    ASSERT_NE(cut, nullptr);
    cut->Reset();
    cut->SetFileName(dir / "pic.cut");
    std::string error;
    ASSERT_TRUE(cut->Write(frame, nullptr, error)) << error;
    // The writer leaves pic.pal beside pic.cut, and the palette comparison below shows the reader
    // takes its colours from it.
    ASSERT_TRUE(HaveTool(dir / "pic.pal"));
    TFrame back;
    // Load must find the same accessor that wrote the file, so detection recognises a CUT.
    ASSERT_EQ(Load(dir / "pic.cut", back, error), cut) << error;
    EXPECT_EQ(PixelsOf(back), PixelsOf(frame));
    EXPECT_TRUE(SameColours(back.Palette(), frame.Palette()));
    Rgba magick;
    // A false result from MagickRgba is taken as ImageMagick being absent, so the test is skipped
    // rather than failed.
    if (!MagickRgba(dir / "pic.cut", dir / "magick", magick, 23, 9)) GTEST_SKIP() << "no ImageMagick";
    EXPECT_EQ(magick, RgbaOf(frame));
}

TEST_F(CutCelTest, CutWithoutPaletteStretchesItsValuesOverTheGreyRampUnlessUniform) {
    struct Case {
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{10, 10, 10, 10}, {10, 10, 10, 10}},    // one value: kept
        {{10, 20, 30, 15}, {0, 127, 255, 63}},   // (v - 10) * 255 / 20
        {{0, 255, 0, 255}, {0, 255, 0, 255}},    // already the whole ramp
    };
    for (const Case& c : cases) {
        IndexedImage image;
        image.width = 4;
        image.height = 1;
        image.pixels = c.pixels;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeCut(image, bytes));
        // No palette file is stored beside grey.cut, so the reader falls back to the grey ramp.
        StoreBytes(dir / "grey.cut", bytes);
        TFrame frame;
        std::string error;
        ASSERT_NE(Load(dir / "grey.cut", frame, error), nullptr) << error;
        // With truncating division, 20 gives 10 × 255 / 20 = 127 and 15 gives 5 × 255 / 20 = 63.
        EXPECT_EQ(PixelsOf(frame), c.expected);
        EXPECT_EQ(frame.Palette()[200].red, 200); // grey ramp
    }
}

TEST(CutCodec, MalformedFilesGiveTheirMessages) {
    FakeServices services;
    const std::string invalid = Text("STRING_CONST.cut.error.invalid"), reading = Text("STRING_CONST.0037");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
        std::vector<uint8_t> pixels = {};
    } cases[] = {
        {"header cut short", {4, 0, 1, 0, 0}, invalid},
        {"zero width", {0, 0, 1, 0, 0, 0, 1, 0, 0}, invalid},
        {"zero height", {4, 0, 0, 0, 0, 0}, invalid},
        {"no rows", {4, 0, 1, 0, 0, 0}, reading},
        {"row count beyond the file", {4, 0, 1, 0, 0, 0, 9, 0, 0x84, 1, 0}, reading},
        {"literal beyond the row bytes", {4, 0, 1, 0, 0, 0, 3, 0, 4, 1, 2, 3, 4, 0}, reading},
        {"repeat without its value", {4, 0, 1, 0, 0, 0, 1, 0, 0x84}, reading},
        {"rows promised but not there", {200, 0, 200, 0, 0, 0, 3, 0, 0x84, 1, 0}, reading},
        {"packets beyond the width are dropped", {3, 0, 1, 0, 0, 0, 6, 0, 0x82, 1, 2, 7, 8, 0}, "", {1, 1, 7}},
        {"a short row leaves the rest 0", {3, 0, 1, 0, 0, 0, 3, 0, 0x81, 5, 0}, "", {5, 0, 0}},
    };
    // A case with an empty message must decode and give the listed pixels; every other case must
    // fail with its message followed by the file name in brackets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedImage image;
        std::string error;
        const bool ok = DecodeCut(c.bytes, "bad.cut", image, error);
        // For example, width 3 with 0x82 1 and then literal 7, 8 gives 1, 1, 7, 8, and the 8 past
        // the width is dropped; a row holding only 0x81 5 leaves the last two pixels 0.
        if (c.message.empty()) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(image.pixels, c.pixels);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message + " [bad.cut]");
    }
}

// ---- CEL -------------------------------------------------------------------------------------

TEST(CelCodec, LayoutComesFromTheTileCountAlone) {
    struct Case {
        int64_t tiles;
        int32_t columns, rows;
    } cases[] = {{16, 4, 4}, {3, 3, 1}, {1, 1, 1}, {6, 2, 3}, {7, 7, 1}, {12, 3, 4},
                 // a prime beyond what one row may hold: 4096 columns, the rest left out
                 {4099, 4096, 1}};
    // The columns times the rows always equal the tile count (12 gives 3 × 4). Primes give a
    // single row, capped at 4096 columns, so 4099 loses three tiles.
    for (const Case& c : cases) {
        int32_t columns = 0, rows = 0;
        ASSERT_TRUE(CelLayout(c.tiles, columns, rows)) << c.tiles;
        EXPECT_EQ(columns, c.columns) << c.tiles;
        EXPECT_EQ(rows, c.rows) << c.tiles;
    }
    int32_t columns = 0, rows = 0;
    // Zero tiles has no layout, and CelLayout refuses it.
    EXPECT_FALSE(CelLayout(0, columns, rows));
}

TEST_F(CutCelTest, CelTilesRoundTripWithTheirRgb555PaletteAndEmptyFilesAreNoPicture) {
    TFrame frame;
    Picture(frame, 16, 24, 60); // 2 x 3 tiles
    TImageFileAccessor* cel = registry.FindImageAccessor("gbcel", true, true);
    ASSERT_NE(cel, nullptr);
    cel->Reset();
    cel->SetFileName(dir / "tiles.cel");
    std::string error;
    ASSERT_TRUE(cel->Write(frame, nullptr, error)) << error;
    const std::vector<uint8_t> bytes = LoadBytes(dir / "tiles.cel");
    ASSERT_EQ(bytes.size(), 6u * 256);
    // Tile 1 is the second tile of the top row: its first row is pixels 8..15 of row 0.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(bytes[256 + size_t(x)], frame.GetPixel(8 + x, 0));
    EXPECT_TRUE(std::all_of(bytes.begin() + 64, bytes.begin() + 256, [](uint8_t b) { return b == 0; }));
    // 512 bytes is 256 entries of two bytes each, which is why only five bits per component come
    // back.
    EXPECT_EQ(LoadBytes(dir / "tiles.pal").size(), 512u);

    TFrame back;
    ASSERT_EQ(Load(dir / "tiles.cel", back, error), cel) << error;
    EXPECT_EQ(back.Width(), 16); // 6 tiles: 2 columns of 3
    EXPECT_EQ(back.Height(), 24);
    EXPECT_EQ(PixelsOf(back), PixelsOf(frame));
    for (int i = 0; i < 256; ++i) // five bits per component survive
        EXPECT_EQ(back.Palette()[size_t(i)].green >> 3, frame.Palette()[size_t(i)].green >> 3) << i;

    // Too small to hold one tile: refused, nothing written.
    TFrame small;
    // 7 columns can't fill one 8-pixel-wide tile, even though 20 rows would be enough for two rows
    // of tiles.
    ASSERT_TRUE(small.SetSize(7, 20));
    cel->SetFileName(dir / "small.cel");
    EXPECT_FALSE(cel->Write(small, nullptr, error));
    EXPECT_FALSE(HaveTool(dir / "small.cel"));
    // An empty file or one of less than a tile is no picture (and no division by zero).
    for (size_t size : {size_t(0), size_t(255)}) {
        StoreBytes(dir / "empty.cel", std::vector<uint8_t>(size, 1));
        cel->Reset();
        cel->SetFileName(dir / "empty.cel");
        // Both sizes are below one 256-byte tile, so they give zero tiles; the message carries the
        // file name in brackets.
        EXPECT_FALSE(cel->ReadOwnInfo(error));
        EXPECT_EQ(error, Text("STRING_CONST.cel.error.invalid") + " [" + dir / "empty.cel" + "]");
        IndexedImage image;
        // The byte-level decoder refuses the same sizes without going through an accessor.
        EXPECT_FALSE(DecodeCel(std::vector<uint8_t>(size, 1), "e.cel", image, error));
    }
}

} // namespace
} // namespace quillet
