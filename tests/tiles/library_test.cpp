/*
 * Checks TTileLibrary on 4 x 4 tiles: the four orientation hashes against CRC-32 from Python's
 * zlib, matching under the mirror permissions, the tile limit, image layout, merging, the
 * checksum, Assign and EqualTo. LibraryWorld paints blocks into a 64 x 4 frame, with slot 15 at x
 * = 60 kept as the scratch block that FindBlock searches for. Each search there goes through the
 * hashed index, a frame scan and a tile scan, and all three must agree.
 */
#include "model/frame.h"
#include "support/fakes.h"
#include "tiles/tile_library.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace quillet {
namespace {

using testing::FakeServices;

// A 4 x 4 frame area holding the given 16 indices at (x, y).
void Paint(TFrame& frame, int32_t x, int32_t y, const std::array<uint8_t, 16>& block) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            frame.SetPixel(x + c, y + r, block[size_t(r * 4 + c)]);
}

std::array<uint8_t, 16> MirrorX(std::array<uint8_t, 16> b) {
    for (int r = 0; r < 4; ++r)
        std::swap(b[size_t(r * 4)], b[size_t(r * 4 + 3)]), std::swap(b[size_t(r * 4 + 1)], b[size_t(r * 4 + 2)]);
    return b;
}
std::array<uint8_t, 16> MirrorY(std::array<uint8_t, 16> b) {
    for (int c = 0; c < 4; ++c)
        std::swap(b[size_t(c)], b[size_t(12 + c)]), std::swap(b[size_t(4 + c)], b[size_t(8 + c)]);
    return b;
}

// All 16 values differ, so each mirror gives a different block.
constexpr std::array<uint8_t, 16> kAsym{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct LibraryWorld {
    FakeServices services;
    TTileLibrary library;
    TFrame frame;
    LibraryWorld(bool mirrorX, bool mirrorY, bool alpha = false) {
        library.Reset(4, 4, alpha, 512);
        library.SetAllowMirrorX(mirrorX);
        library.SetAllowMirrorY(mirrorY);
        frame.SetSize(64, 4);
        frame.Fill(0);
    }
    // A library tile made of block at cell position x (in tiles).
    void Add(const std::array<uint8_t, 16>& block, int32_t cell) {
        Paint(frame, cell * 4, 0, block);
        ASSERT_TRUE(library.AddFromFrames(&frame, nullptr, cell * 4, 0));
    }
    TTileMatch FindBlock(const std::array<uint8_t, 16>& block) {
        Paint(frame, 60, 0, block);
        auto tile = library.NewTile();
        tile->LoadFromFrames(&frame, nullptr, 60, 0);
        const TTileMatch hashed = library.FindTileHashed(*tile, false, false);
        // Every search agrees on the result.
        EXPECT_EQ(hashed, library.FindInFrames(&frame, nullptr, 60, 0));
        if (!tile->IsEmpty()) {
            EXPECT_EQ(hashed, library.FindTile(*tile, -1, false));
        }
        return hashed;
    }
};

TEST(TileLibraryTest, OrientationHashesAgreeWithPythonZlib) {
    LibraryWorld w(true, true, true);
    TFrame alpha;
    alpha.SetSize(64, 4);
    alpha.Fill(0);
    Paint(w.frame, 0, 0, kAsym);
    Paint(alpha, 0, 0, {200, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 1});
    auto tile = w.library.NewTile();
    tile->LoadFromFrames(&w.frame, &alpha, 0, 0);

    // Python flips the plain planes itself and hashes colour row then alpha row, row by row.
    const std::string path = ::testing::TempDir() + "tile_planes.bin";
    {
        std::ofstream out(path, std::ios::binary);
        // Colour plane, then alpha plane, 16 bytes each, stored row by row.
        out.write(reinterpret_cast<const char*>(tile->Colour().data()), 16);
        out.write(reinterpret_cast<const char*>(tile->Alpha().data()), 16);
    }
    const std::string script =
        "import zlib,sys\n"
        "d=open(sys.argv[1],'rb').read();c=[d[r*4:r*4+4] for r in range(4)];a=[d[16+r*4:16+r*4+4] for r in range(4)]\n"
        "for mx,my in ((0,0),(1,0),(0,1),(1,1)):\n"
        "  rows=range(3,-1,-1) if my else range(4)\n"
        "  f=lambda b:b[::-1] if mx else b\n"
        "  print(zlib.crc32(b''.join(f(c[r])+f(a[r]) for r in rows)))\n";
    const std::string scriptPath = ::testing::TempDir() + "tile_hash.py";
    std::ofstream(scriptPath) << script;
    // Needs python3 on the PATH; pclose returns 0 only when the script exited normally with status
    // 0.
    FILE* pipe = popen(("python3 " + scriptPath + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 256> buffer{};
    std::string output;
    while (fgets(buffer.data(), int(buffer.size()), pipe))
        output += buffer.data();
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream lines(output);
    // o runs 0..3 in the same order as the Python loop: bit 0 is the horizontal mirror and bit 1
    // the vertical, so o = 3 is both.
    for (int o = 0; o < 4; ++o) {
        uint64_t expected = 0;
        ASSERT_TRUE(lines >> expected);
        // Python prints the CRC-32 unsigned, so it is read as 64 bits and cut to 32 for the
        // comparison.
        EXPECT_EQ(tile->Hash(o & 1, o & 2), uint32_t(expected)) << "orientation " << o;
    }
}

TEST(TileLibraryTest, SearchesFollowMirrorPermissionsAndOrientationOrder) {
    struct Case {
        const char* name;
        bool mirrorX, mirrorY;
        std::array<uint8_t, 16> query;
        TTileMatch expected;
    };
    // Each row reads the same backwards, so this block equals its own horizontal mirror. Its top
    // and bottom rows differ, so it is no vertical mirror of itself.
    const std::array<uint8_t, 16> symmetric{1, 2, 2, 1, 1, 2, 2, 1, 3, 4, 4, 3, 3, 4, 4, 3};
    // Tile 1 is kAsym and tile 2 the symmetric block, and {} is the default TTileMatch expected
    // for a miss. The last case shows that the plain orientation is tried before any mirror.
    const Case cases[] = {
        {"empty block is tile 0", false, false, {}, {0, false, false}},
        {"plain hit", false, false, kAsym, {1, false, false}},
        {"horizontal mirror allowed", true, false, MirrorX(kAsym), {1, true, false}},
        {"horizontal mirror refused", false, true, MirrorX(kAsym), {}},
        {"vertical mirror allowed", false, true, MirrorY(kAsym), {1, false, true}},
        {"both ways needs both", true, false, MirrorX(MirrorY(kAsym)), {}},
        {"both ways", true, true, MirrorX(MirrorY(kAsym)), {1, true, true}},
        {"equal as it is and mirrored: no flags", true, true, symmetric, {2, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryWorld w(c.mirrorX, c.mirrorY);
        w.Add(kAsym, 1);
        w.Add(symmetric, 2);
        EXPECT_EQ(w.FindBlock(c.query), c.expected);
        // Asked again, the answer comes from the index just the same.
        EXPECT_EQ(w.FindBlock(c.query), c.expected);
    }
}

TEST(TileLibraryTest, LimitsDeleteAndImageLayout) {
    LibraryWorld w(false, false);
    // Tile 0 stays, since the count is still 1 afterwards.
    w.library.Delete(0);
    EXPECT_EQ(w.library.Count(), 1);
    for (int i = 1; i < TTileLibrary::kMaxTiles; ++i)
        ASSERT_TRUE(w.library.Append(w.library.NewTile()));
    // A full library refuses AddFromFrames and keeps its count.
    EXPECT_FALSE(w.library.AddFromFrames(&w.frame, nullptr, 0, 0));
    EXPECT_EQ(w.library.Count(), TTileLibrary::kMaxTiles);

    // 20 tiles, 8 per line: 3 rows, the last holding 4 tiles and 4 cells of index 0.
    LibraryWorld small(false, false);
    // Tiles 1..19 are flat blocks of value i. i % 15 keeps each slot inside the 64-pixel frame and
    // clear of slot 15, and each Add repaints its slot before copying it.
    for (int i = 1; i < 20; ++i) {
        std::array<uint8_t, 16> block{};
        block.fill(uint8_t(i));
        small.Add(block, i % 15);
    }
    TFrame image;
    std::array<uint8_t, 256> levels{};
    ASSERT_TRUE(small.library.ToImage(TPaletteEntries{}, levels, 8, image, nullptr));
    EXPECT_EQ(image.Width(), 32);
    EXPECT_EQ(image.Height(), 12);
    // Tile 19 sits in row 2 (y 8..11), column 3 (x 12..15), since 19 = 2 * 8 + 3. Index 20 at
    // column 4 does not exist and reads 0.
    EXPECT_EQ(image.GetPixel(3 * 4, 8), 19);
    EXPECT_EQ(image.GetPixel(4 * 4, 8), 0);
    EXPECT_EQ(image.GetPixel(31, 11), 0);
}

TEST(TileLibraryTest, MergeMapsOnlyExactTilesSoPicturesNeverComeBackMirrored) {
    LibraryWorld target(true, true), source(true, true);
    target.Add(kAsym, 1);
    // The source holds the mirrored picture: the target has it only mirrored, so it must be appended.
    source.Add(MirrorX(kAsym), 1);
    source.Add(kAsym, 2);
    // map[i] is the target index for source tile i, one entry each for tiles 0..2. Source tile 2
    // equals target tile 1 exactly, while source tile 1, only a mirror of it, is appended as 2.
    const TTileIndexMap map = target.library.Merge(source.library);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[1], 2);
    EXPECT_EQ(map[2], 1);
    ASSERT_EQ(target.library.Count(), 3);
    EXPECT_TRUE(target.library.Get(2)->Equals(*source.library.Get(1), false, false));
}

TEST(TileLibraryTest, ChecksumAssignAndEqualTo) {
    LibraryWorld a(false, false), b(false, false);
    a.Add(kAsym, 1);
    // Vertical mirroring is off, so the mirrored block becomes a tile of its own.
    a.Add(MirrorY(kAsym), 2);
    const uint32_t before = a.library.Checksum();
    // The checksum is 0xFFFFFFFF plus, for each tile i, i XOR its plain hash, all modulo 2^32.
    EXPECT_EQ(before, uint32_t(0xFFFFFFFFu + (0 ^ a.library.Get(0)->Hash(false, false)) +
                               (1 ^ a.library.Get(1)->Hash(false, false)) + (2 ^ a.library.Get(2)->Hash(false, false))));
    // b holds only tile 0 at this point.
    EXPECT_FALSE(a.library.EqualTo(b.library) && b.library.EqualTo(a.library));
    b.library.Assign(a.library);
    EXPECT_TRUE(b.library.EqualTo(a.library));
    EXPECT_EQ(b.library.Checksum(), before);
    a.library.Delete(2);
    // Deleting tile 2 drops its term from the sum.
    EXPECT_NE(a.library.Checksum(), before);
    EXPECT_TRUE(b.library.EqualTo(a.library)); // a is an equal prefix of b
    EXPECT_FALSE(a.library.EqualTo(b.library));
}

} // namespace
} // namespace quillet
