// BMP and PCX files made by ImageMagick and netpbm (fixtures/make_fixtures.sh): detection keys, and our
// decoding against what PIL and netpbm make of the same files.
#include "formats/bmp_codec.h"
#include "formats/detect.h"
#include "formats/image_tools.h"
#include "formats/pcx_codec.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace quillet::testing;

// One fixture row: the file under the fixtures folder, the key its content must be detected as,
// the netpbm converter used as a second reference, and the per-byte tolerance handed to Near.
struct ToolFixture {
    const char* file;
    const char* key;
    const char* netpbm; // bmptopnm / pcxtoppm, "" where netpbm cannot judge (it refuses RLE rows that
                        // encode their padding, and drops alpha)
    int tolerance;      // 16-bit files: the tools widen 5- and 6-bit fields differently
};

// A "bmp" key means the decoder must give an indexed picture and "bmp24" a direct-colour one, as
// checked in DecodesLikePilAndNetpbm. The last three rows carry an extension that disagrees with
// their content, so detection must go by bytes. The gif and jpg rows are left out of decoding,
// while bmp_named.pcx is decoded with the BMP reader. Only the 555 and 565 rows allow a difference
// of 4.
const ToolFixture kFixtures[] = {
    {"im3_1.bmp", "bmp", "bmptopnm", 0},     {"im3_4.bmp", "bmp", "bmptopnm", 0},
    {"im3_8.bmp", "bmp", "bmptopnm", 0},     {"im3_8rle.bmp", "bmp", "", 0},
    {"im3_24.bmp", "bmp24", "bmptopnm", 0},  {"im5_1.bmp", "bmp", "bmptopnm", 0},
    {"im5_4.bmp", "bmp", "bmptopnm", 0},     {"im5_8.bmp", "bmp", "bmptopnm", 0},
    {"im5_8rle.bmp", "bmp", "", 0},          {"im5_555.bmp", "bmp24", "bmptopnm", 4},
    {"im5_565.bmp", "bmp24", "bmptopnm", 4}, {"im5_24.bmp", "bmp24", "bmptopnm", 0},
    {"im5_32.bmp", "bmp24", "", 0},          {"os2_1.bmp", "bmp", "bmptopnm", 0},
    {"os2_4.bmp", "bmp", "bmptopnm", 0},     {"os2_8.bmp", "bmp", "bmptopnm", 0},
    {"os2_24.bmp", "bmp24", "bmptopnm", 0},  {"np13.pcx", "pcx", "pcxtoppm", 0},
    {"np1.pcx", "pcx", "pcxtoppm", 0},       {"im13.pcx", "pcx", "pcxtoppm", 0},
    {"im15.pcx", "pcx", "pcxtoppm", 0},      {"bmp_named.pcx", "bmp", "", 0},
    {"picture.bmp", "gif", "", 0},           {"photo.bmp", "jpg", "", 0},
};

// The path is built from the source directory, so the test does not depend on the working
// directory.
std::string Fixture(const char* file) {
    return std::string(QUILLET_SOURCE_DIR) + "/tests/formats/fixtures/" + file;
}

// Any difference in width, height or byte count fails at once. Otherwise every byte must lie
// within tolerance, so tolerance 4 accepts 200 against 204 but rejects 205, and 0 demands exact
// equality.
bool Near(const Rgba& a, const Rgba& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size()) return false;
    for (size_t i = 0; i < a.bytes.size(); ++i)
        if (std::abs(int(a.bytes[i]) - int(b.bytes[i])) > tolerance) return false;
    return true;
}

// ASSERT stops at the first file that cannot be detected; a wrong key is only reported, so the
// remaining files are still checked.
TEST(ToolFixtures, DetectionByContent) {
    for (const auto& f : kFixtures) {
        std::string key, error;
        ASSERT_TRUE(DetectFileType(Fixture(f.file), true, key, error)) << f.file << ": " << error;
        EXPECT_EQ(key, f.key) << f.file;
    }
}

// images, paths, the PIL results and the pnm<i> files all share the index i, so they must be
// filled in the same order and skipped rows must be left out of all of them together.
TEST(ToolFixtures, DecodesLikePilAndNetpbm) {
    std::vector<const ToolFixture*> images;
    std::vector<std::string> paths;
    for (const auto& f : kFixtures) {
        const std::string key = f.key;
        if (key == "bmp" || key == "bmp24" || key == "pcx") {
            images.push_back(&f);
            paths.push_back(Fixture(f.file));
        }
    }
    TempFolder dir;
    const bool pil = PilConvertAll(paths, dir / "pil");
    // All netpbm conversions in one shell.
    std::string script;
    // Each fixture with a converter gets one line. Its PPM goes to pnm<i>, where i is the position
    // in images, not in kFixtures, and stderr is discarded, so a failed conversion shows up only
    // later, when ParsePpm fails.
    for (size_t i = 0; i < images.size(); ++i)
        if (*images[i]->netpbm)
            script += "/usr/bin/" + std::string(images[i]->netpbm) + " " + Q(paths[i]) +
                      " 2>/dev/null | /usr/bin/ppmtoppm > " + Q(dir / ("pnm" + std::to_string(i))) +
                      " 2>/dev/null\n";
    StoreBytes(dir / "netpbm.sh", std::vector<uint8_t>(script.begin(), script.end()));
    const bool netpbm = HaveTool("/usr/bin/bmptopnm") && HaveTool("/usr/bin/ppmtoppm") &&
                        testing::Run("/bin/sh " + Q(dir / "netpbm.sh"));
    // Either reference alone is enough to run the comparisons.
    if (!pil && !netpbm) GTEST_SKIP() << "neither PIL nor netpbm here";

    for (size_t i = 0; i < images.size(); ++i) {
        const ToolFixture& f = *images[i];
        SCOPED_TRACE(f.file);
        Rgba ours;
        std::string error;
        if (std::string(f.key) == "pcx") {
            IndexedImage image;
            ASSERT_TRUE(ReadPcxFile(paths[i], image, error)) << error;
            ours = ToRgba(image);
        } else {
            BmpPicture picture;
            ASSERT_TRUE(ReadBmpFile(paths[i], picture, error)) << error;
            // Checks the key convention described at kFixtures against what the decoder chose.
            EXPECT_EQ(picture.isIndexed, std::string(f.key) == "bmp");
            ours = picture.isIndexed ? ToRgba(picture.indexed) : ToRgba(picture.rgba);
        }
        Rgba reference;
        if (pil) {
            ASSERT_TRUE(PilResult(dir / "pil", i, reference));
            EXPECT_TRUE(Near(ours, reference, f.tolerance)) << "PIL";
        }
        // Rows with an empty netpbm field are compared with PIL only.
        if (netpbm && *f.netpbm) {
            ASSERT_TRUE(ParsePpm(LoadBytes(dir / ("pnm" + std::to_string(i))), reference)) << f.netpbm;
            EXPECT_TRUE(Near(ours, reference, f.tolerance)) << f.netpbm;
        }
    }
}

// The 4-bit file may use at most 16 colours, and every palette slot from the used count up to 255
// must be left default-constructed.
TEST(ToolFixtures, SixteenColourFileKeepsItsPalette) {
    BmpPicture picture;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(Fixture("im3_4.bmp"), picture, error)) << error;
    EXPECT_EQ(picture.info.bitCount, 4);
    EXPECT_LE(picture.indexed.colours, 16);
    for (size_t i = size_t(picture.indexed.colours); i < 256; ++i)
        EXPECT_EQ(picture.indexed.palette[i], TPaletteEntry{}) << i;
}

// The header reports 24 bits per pixel together with an alpha flag. Alpha is the fourth byte of
// each pixel: it is 0 at the first pixel and above 200 at the thirteenth pixel in buffer order.
TEST(ToolFixtures, AlphaOfA32BitFile) {
    BmpPicture picture;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(Fixture("im5_32.bmp"), picture, error)) << error;
    EXPECT_TRUE(picture.info.hasAlpha);
    EXPECT_EQ(picture.info.bitsPerPixel, 24);
    EXPECT_TRUE(picture.rgba.hasAlpha);
    EXPECT_EQ(picture.rgba.bgra[3], 0); // alpha = x / width
    EXPECT_GT(picture.rgba.bgra[12 * 4 + 3], 200);
}

} // namespace
} // namespace quillet
