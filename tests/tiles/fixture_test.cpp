// One folder per case under fixtures/: input.pgm (palette indices as grey values), settings.txt (tile
// size, mirror permissions), the expected map.txt (cells as index plus X/Y for the mirror flags) and the
// expected library.pgm (the library laid out 8 tiles to a row). fixtures/make_fixtures.py made them.
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::TileWorld;

// Pixel rows of a binary PGM, one byte per pixel, width by height.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Picture ReadPgm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture picture;
    in >> magic >> picture.width >> picture.height >> maxValue;
    // Consumes the single whitespace byte after the maximum value, where the binary pixel data
    // begins.
    in.get();
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    in.read(reinterpret_cast<char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
    EXPECT_EQ(magic, "P5") << path;
    // The stream stays good only if the header parsed and all width * height bytes were read.
    EXPECT_TRUE(in) << path;
    return picture;
}

std::string MapText(const TTileMap& map) {
    std::ostringstream text;
    for (int32_t y = 0; y < map.Height(); ++y) {
        for (int32_t x = 0; x < map.Width(); ++x) {
            const TTileCell cell = map.Cell(x, y);
            // For example, a row holding tile 0, tile 3 mirrored across and tile 2 mirrored both
            // ways reads "0 3X 2XY", and each row ends with a newline as map.txt does.
            text << (x ? " " : "") << cell.tile << (cell.mirrorX ? "X" : "") << (cell.mirrorY ? "Y" : "");
        }
        text << "\n";
    }
    return text.str();
}

TEST(TileFixtureTest, EveryCaseCutsIntoTheExpectedMapAndLibrary) {
    const fs::path root = fs::path(QUILLET_SOURCE_DIR) / "tests/tiles/fixtures";
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (!entry.is_directory()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++cases;
        std::ifstream settings(entry.path() / "settings.txt");
        std::string word;
        int tile = 0, mirrorX = 0, mirrorY = 0;
        // The two labels are read into word and dropped, leaving the tile size and the two mirror
        // flags.
        settings >> word >> tile >> word >> mirrorX >> mirrorY;
        const Picture input = ReadPgm(entry.path() / "input.pgm");
        const Picture expectedLibrary = ReadPgm(entry.path() / "library.pgm");
        std::ifstream mapFile(entry.path() / "map.txt");
        const std::string expectedMap((std::istreambuf_iterator<char>(mapFile)), std::istreambuf_iterator<char>());

        TileWorld world;
        // One frame the size of the picture, into which the grey values are copied as palette
        // indices.
        TProject& project = world.Make(input.width, input.height, 1, tile, mirrorX != 0, mirrorY != 0);
        std::copy(input.pixels.begin(), input.pixels.end(), project.ColorFrame(1)->Pixels());
        TTileMapEngine& engine = *project.TileMapEngine();
        ASSERT_TRUE(engine.BuildMap(1));
        EXPECT_EQ(MapText(*engine.Map(1)), expectedMap);
        EXPECT_TRUE(engine.CheckIntegrity());

        TFrame library;
        std::array<uint8_t, 256> levels{};
        // Lays the library out 8 tiles to a row, as library.pgm is.
        ASSERT_TRUE(engine.Library().ToImage(TPaletteEntries{}, levels, 8, library, nullptr));
        ASSERT_EQ(library.Width(), expectedLibrary.width);
        ASSERT_EQ(library.Height(), expectedLibrary.height);
        EXPECT_TRUE(std::equal(expectedLibrary.pixels.begin(), expectedLibrary.pixels.end(), library.Pixels()));

        // The library image read back gives the same library.
        TTileLibrary again;
        // Reset to the fixture's tile size without alpha before the image is loaded back.
        again.Reset(tile, tile, false, 512);
        again.FromImage(&library, nullptr);
        // EqualTo is checked both ways because one direction also holds when one library is a
        // prefix of the other, as the checksum test in the library tests shows.
        EXPECT_TRUE(again.EqualTo(engine.Library()) && engine.Library().EqualTo(again));
    }
    // At least 3 cases must run, so an empty fixtures folder cannot pass.
    EXPECT_GE(cases, 3);
}

} // namespace
} // namespace quillet
