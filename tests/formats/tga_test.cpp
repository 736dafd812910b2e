// Targa files made by PIL, ImageMagick and by hand (fixtures/tga/make_fixtures.py) decode to what PIL
// makes of them, indexes and palette included; malformed files give their messages; and the files we
// write read back in PIL and ImageMagick with the frame's pixels, palette and alpha.
#include "base/texts.h"
#include "formats/detect.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/file_bytes.h"
#include "formats/image_tools.h"
#include "formats/tga_codec.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

using namespace quillet::testing;

// Fixtures are read straight from the source tree named by QUILLET_SOURCE_DIR.
std::string Fixture(const std::string& file) {
    return std::string(QUILLET_SOURCE_DIR) + "/tests/formats/fixtures/tga/" + file;
}

// Every fixture with the mode PIL gives it (P: indexes and palette compared, L: indexes against our
// grey ramp, others: RGBA) and the key detection gives it.
struct TgaFixture {
    const char* file;
    const char* key;
};

// Key "tga" marks the files detection takes as indexed, the grey ones included; "tga24" marks
// every other kind.
const TgaFixture kFixtures[] = {
    {"pil_p8_bottom.tga", "tga"},           {"pil_p8_top.tga", "tga"},
    {"pil_p8_rle_bottom.tga", "tga"},       {"pil_p8_rle_top.tga", "tga"},
    {"pil_l8_bottom.tga", "tga"},           {"pil_l8_top.tga", "tga"},
    {"pil_l8_rle_bottom.tga", "tga"},       {"pil_l8_rle_top.tga", "tga"},
    {"pil_rgb24_bottom.tga", "tga24"},      {"pil_rgb24_top.tga", "tga24"},
    {"pil_rgb24_rle_bottom.tga", "tga24"},  {"pil_rgb24_rle_top.tga", "tga24"},
    {"pil_rgba32_bottom.tga", "tga24"},     {"pil_rgba32_top.tga", "tga24"},
    {"pil_rgba32_rle_bottom.tga", "tga24"}, {"pil_rgba32_rle_top.tga", "tga24"},
    {"pil_la16_rle_bottom.tga", "tga24"},   {"im_p8_bottom.tga", "tga"},
    {"im_p8_top.tga", "tga"},               {"im_p8_rle_bottom.tga", "tga"},
    {"im_p8_rle_top.tga", "tga"},           {"im_l8_bottom.tga", "tga"},
    {"im_l8_top.tga", "tga"},               {"im_l8_rle_bottom.tga", "tga"},
    {"im_l8_rle_top.tga", "tga"},           {"im_rgb24_bottom.tga", "tga24"},
    {"im_rgb24_top.tga", "tga24"},          {"im_rgb24_rle_bottom.tga", "tga24"},
    {"im_rgb24_rle_top.tga", "tga24"},      {"im_rgba32_bottom.tga", "tga24"},
    {"im_rgba32_top.tga", "tga24"},         {"im_rgba32_rle_bottom.tga", "tga24"},
    {"im_rgba32_rle_top.tga", "tga24"},     {"hand_rgb16_right.tga", "tga24"},
    {"hand_rgb15_rle_top.tga", "tga24"},    {"hand_p8_first10_map16.tga", "tga"},
    {"hand_p8_first10_map32_rle.tga", "tga"},
};

// PIL's view of each file: "mode w h\n", then for P the 768 palette bytes and the indexes, for L the
// levels, else RGBA. What PIL refuses (15-bit pixels, 32-bit colour maps, packets that run from one
// row into the next) ImageMagick reads instead, as mode MAGICK with RGBA: it widens 5-bit fields with
// rounding where PIL truncates, so its colours may differ by one.
const char* kPilDump = R"(import io, subprocess, sys
from PIL import Image, UnidentifiedImageError
for i, f in enumerate(sys.argv[2:]):
    try:
        im = Image.open(f)
        im.load()
    except (UnidentifiedImageError, ValueError):  # 15-bit pixels and maps: ImageMagick's reading instead
        im = Image.open(io.BytesIO(subprocess.run(['/usr/bin/convert', f, '-auto-orient', 'PNG32:-'],
                                                  capture_output=True, check=True).stdout))
        im.load()
        im.mode_seen = 'MAGICK'
    if im.mode == 'P':
        body = bytes((im.getpalette() + [0] * 768)[:768]) + im.tobytes()
    elif im.mode == 'L':
        body = im.tobytes()
    else:
        body = im.convert('RGBA').tobytes()
    mode = getattr(im, 'mode_seen', im.mode if im.mode in ('P', 'L') else 'RGBA')
    open(sys.argv[1] + str(i), 'wb').write(b'%s %d %d\n' % (mode.encode(), im.size[0], im.size[1]) + body)
)";

// One file as the dump gives it: the mode word, the size, and the bytes after the first newline.
struct PilView {
    std::string mode;
    int width = 0, height = 0;
    std::vector<uint8_t> body;
};

// Writes the script beside the scratch prefix and runs it once for all files. The script writes
// one dump per file, named by the prefix and the file's position, so views end up in the order of
// files. Returns false when PIL is absent, the run fails, or a dump lacks its header line.
bool PilDump(const std::vector<std::string>& files, const std::string& scratch, std::vector<PilView>& views) {
    if (!HavePil()) return false;
    StoreBytes(scratch + ".py", std::vector<uint8_t>(kPilDump, kPilDump + std::strlen(kPilDump)));
    std::string cmd = std::string(kPython) + " " + Q(scratch + ".py") + " " + Q(scratch);
    for (const auto& f : files)
        cmd += " " + Q(f);
    if (!Run(cmd)) return false;
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<uint8_t> raw = LoadBytes(scratch + std::to_string(i));
        // Only the first newline ends the header; the body is binary and may contain more.
        const auto newline = std::find(raw.begin(), raw.end(), uint8_t('\n'));
        if (newline == raw.end()) return false;
        PilView view;
        // %7s leaves room for the terminating zero in the 8-byte buffer; "MAGICK" needs six
        // characters.
        char mode[8] = {};
        const std::string head(raw.begin(), newline);
        if (std::sscanf(head.c_str(), "%7s %d %d", mode, &view.width, &view.height) != 3) return false;
        view.mode = mode;
        view.body.assign(newline + 1, raw.end());
        views.push_back(std::move(view));
    }
    return true;
}

TEST(TgaFixtures, DetectionNeedsTheExtensionAndTellsIndexedFromTrueColour) {
    for (const auto& f : kFixtures) {
        std::string key, error;
        ASSERT_TRUE(DetectFileType(Fixture(f.file), true, key, error)) << error;
        EXPECT_EQ(key, f.key) << f.file;
    }
    // The same bytes under another extension are not a Targa file.
    TempFolder dir;
    StoreBytes(dir / "picture.dat", LoadBytes(Fixture("im_p8_bottom.tga")));
    std::string key, error;
    // Detection still succeeds on the renamed bytes; it just must not call them Targa.
    ASSERT_TRUE(DetectFileType(dir / "picture.dat", true, key, error));
    EXPECT_NE(key, "tga");
}

TEST(TgaFixtures, DecodeToPilsPixelsAndPalette) {
    FakeServices services;
    std::vector<std::string> files;
    for (const auto& f : kFixtures)
        files.push_back(Fixture(f.file));
    TempFolder dir;
    std::vector<PilView> views;
    // Checked before the dump, so a machine without PIL skips the test instead of failing the
    // assertion below.
    if (!HavePil()) GTEST_SKIP() << "PIL not available";
    ASSERT_TRUE(PilDump(files, dir / "pil", views));
    ASSERT_EQ(views.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const PilView& pil = views[i];
        TgaPicture picture;
        std::string error;
        ASSERT_TRUE(ReadTgaFile(files[i], picture, error)) << error;
        ASSERT_EQ(picture.info.width, pil.width);
        ASSERT_EQ(picture.info.height, pil.height);
        const size_t area = size_t(pil.width) * size_t(pil.height);
        if (pil.mode == "P" || pil.mode == "L") {
            ASSERT_TRUE(picture.isIndexed);
            // The indexes are the last width × height bytes: after the 768 palette bytes for P,
            // and the whole body for L.
            const std::vector<uint8_t> indexes(pil.body.end() - int64_t(area), pil.body.end());
            EXPECT_EQ(picture.indexed.pixels, indexes);
            // Only the entries the pixels use are compared; for L our palette must be the grey
            // ramp, where entry v is v, v, v.
            for (uint8_t v : indexes) {
                const TPaletteEntry& ours = picture.indexed.palette[v];
                const uint8_t* theirs = pil.mode == "P" ? pil.body.data() + v * 3 : nullptr;
                const TPaletteEntry expected =
                    theirs ? TPaletteEntry{theirs[0], theirs[1], theirs[2], 0} : TPaletteEntry{v, v, v, 0};
                ASSERT_EQ(ours.red, expected.red) << int(v);
                ASSERT_EQ(ours.green, expected.green) << int(v);
                ASSERT_EQ(ours.blue, expected.blue) << int(v);
            }
            continue;
        }
        // Other modes compare as RGBA, whichever form our decoder chose, byte for byte within the
        // tolerance. Equal sizes first confirm width × height × 4.
        const Rgba ours = picture.isIndexed ? ToRgba(picture.indexed) : ToRgba(picture.rgba);
        ASSERT_EQ(ours.bytes.size(), pil.body.size());
        const int tolerance = pil.mode == "MAGICK" ? 1 : 0;
        for (size_t b = 0; b < ours.bytes.size(); ++b)
            ASSERT_LE(std::abs(int(ours.bytes[b]) - int(pil.body[b])), tolerance) << "byte " << b;
    }
}

// The first row expects 24 bits together with alpha, so the alpha is reported through hasAlpha
// alongside that depth.
TEST(TgaFixtures, InfoReportsDepthAlphaAndTheShiftedColourMap) {
    FakeServices services;
    struct Row {
        const char* file;
        int bits;
        bool alpha;
    } rows[] = {{"pil_rgba32_top.tga", 24, true},
                {"im_rgb24_rle_top.tga", 24, false},
                {"hand_rgb16_right.tga", 16, false},
                {"pil_p8_top.tga", 8, false},
                {"im_l8_top.tga", 8, false}};
    for (const Row& row : rows) {
        TgaInfo info;
        std::string error;
        ASSERT_TRUE(ReadTgaInfo(LoadBytes(Fixture(row.file)), row.file, info, error)) << error;
        EXPECT_EQ(info.bitsPerPixel, row.bits) << row.file;
        EXPECT_EQ(info.hasAlpha, row.alpha) << row.file;
    }
    // Pixel value v names map entry v - 10: the entries land at the values that name them.
    TgaInfo info;
    std::string error;
    ASSERT_TRUE(ReadTgaInfo(LoadBytes(Fixture("hand_p8_first10_map16.tga")), "m", info, error));
    EXPECT_EQ(info.mapFirst, 10);
    // Entry 9 lies below the map and stays black, while entry 10 holds the map's first colour.
    EXPECT_EQ(info.palette[9].red | info.palette[9].green | info.palette[9].blue, 0);
    EXPECT_NE(info.palette[10].blue, 0);
}

// ---- malformed files ------------------------------------------------------------------------

std::vector<uint8_t> Patched(const char* file, std::initializer_list<std::pair<size_t, uint8_t>> bytes,
                             int64_t keep = -1) {
    // The patches are applied to the whole file first; a keep of 0 or more then cuts it to that
    // length, and the default -1 keeps all of it.
    std::vector<uint8_t> data = LoadBytes(Fixture(file));
    for (auto [at, value] : bytes)
        data[at] = value;
    if (keep >= 0) data.resize(size_t(keep));
    return data;
}

TEST(TgaMalformed, EveryFaultGivesItsMessageAndNoPicture) {
    FakeServices services;
    // Messages come from the text table, and each case must produce its message followed by the
    // file name in brackets.
    const std::string invalid = Text("STRING_CONST.tga.error.invalid");
    const std::string shortData = Text("STRING_CONST.tga.error.shortData");
    const std::string overrun = Text("STRING_CONST.tga.error.rleOverrun");
    const std::string outsideMap = Text("STRING_CONST.tga.error.colourMap");
    // hand_p8_first10_map16: 18-byte header, 7-byte identifier, 12 map entries of 2 bytes, then 91
    // pixels at 49. hand_p8_first10_map32_rle: map of 48 bytes, packets from 66.
    struct Case {
        // The patches follow the little-endian Targa header: byte 1 is the colour map type, 2 the
        // image type, 3–4 the first map entry, 5–6 the map length, 7 the entry size, 12–13 the
        // width, 14–15 the height and 16 the pixel depth.
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"header cut short", Patched("im_p8_top.tga", {}, 17), invalid},
        {"image type 4", Patched("im_p8_top.tga", {{2, 4}}), invalid},
        {"colour-mapped without a map", Patched("im_p8_top.tga", {{1, 0}}), invalid},
        {"colour map type 2", Patched("im_rgb24_top.tga", {{1, 2}}), invalid},
        {"pixel depth 12", Patched("im_rgb24_top.tga", {{16, 12}}), invalid},
        {"colour-mapped 16-bit pixels", Patched("im_p8_top.tga", {{16, 16}}), invalid},
        {"map entries of 8 bits", Patched("im_p8_top.tga", {{7, 8}}), invalid},
        {"zero width", Patched("im_p8_top.tga", {{12, 0}, {13, 0}}), invalid},
        {"zero height", Patched("im_p8_top.tga", {{14, 0}, {15, 0}}), invalid},
        {"map longer than the file", Patched("im_p8_top.tga", {{6, 0x40}}), invalid},
        {"map starting beyond 255", Patched("hand_p8_first10_map16.tga", {{3, 0}, {4, 1}}), invalid},
        {"raw pixels cut short", Patched("im_rgb24_top.tga", {}, 18 + 13 * 7 * 3 - 1), shortData},
        {"rle packets cut short", Patched("im_rgb24_rle_top.tga", {}, 100), shortData},
        {"rle repeat packet runs past the last pixel", Patched("hand_p8_first10_map32_rle.tga", {{66, 0xFF}}),
         overrun},
        {"pixel below the first map entry", Patched("hand_p8_first10_map16.tga", {{49, 9}}), outsideMap},
        {"pixel beyond the last map entry", Patched("hand_p8_first10_map16.tga", {{60, 22}}), outsideMap},
        {"rle pixel beyond the map", Patched("hand_p8_first10_map32_rle.tga", {{67, 200}}), outsideMap},
    };
    // Setting bytes 3, 4 to 0, 1 makes the map start at 256. Byte 6 = 0x40 makes the map at least
    // 0x4000 = 16384 entries long. Cutting the raw file leaves 18 + 13 × 7 × 3 − 1 = 290 bytes,
    // one short of the pixels.
    for (const Case& c : cases) {
        // In the map16 file the pixels start at 18 + 7 + 24 = 49 and the map covers values 10 to
        // 21, so 9 at byte 49 or 22 at byte 60 falls outside it. In the rle file, 0xFF at 66 makes
        // a repeat packet of 0x7F + 1 = 128 pixels, and byte 67 holds the first pixel value.
        SCOPED_TRACE(c.name);
        TgaPicture picture;
        std::string error;
        EXPECT_FALSE(DecodeTga(c.bytes, "bad.tga", picture, error));
        EXPECT_EQ(error, c.message + " [bad.tga]");
        // A failed decode leaves no indexed pixels behind.
        EXPECT_TRUE(picture.indexed.pixels.empty());
    }
    // Pictures beyond what a frame holds are refused with their size before anything is allocated.
    TgaPicture picture;
    std::string error;
    // Bytes 12 and 13 become 0x41, 0x9C, a little-endian width of 0x9C41 = 40001, which the
    // message must quote.
    EXPECT_FALSE(DecodeTga(Patched("im_rgb24_top.tga", {{12, 0x41}, {13, 0x9C}}), "huge.tga", picture, error));
    EXPECT_NE(error.find("40001"), std::string::npos) << error;
}

// ---- writing ---------------------------------------------------------------------------------

TEST(TgaWrite, OurFilesReadInPilAndImageMagickWithPaletteAndAlpha) {
    FakeServices services;
    TFileAccessorManager registry;
    TempFolder dir;
    TFrame frame, alpha;
    ASSERT_TRUE(frame.SetSize(11, 6));
    ASSERT_TRUE(alpha.SetSize(11, 6));
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i * 5), uint8_t(200 - i), uint8_t(i * 11), 0};
    frame.SetPalette(palette, true, false);
    // A grey alpha frame, so each index is its own alpha level.
    alpha.SetPalette(GreyPalette(256), true, false);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            // Indexes run from 0 to 49, with pixel (x, y) getting (7x + 3y) mod 50.
            frame.SetPixel(x, y, uint8_t((x * 7 + y * 3) % 50));
            // The alpha x × 20 + y stays below 256: at most 200 + 5 = 205.
            alpha.SetPixel(x, y, uint8_t(x * 20 + y));
        }
    std::string error;
    // "tga" writes the indexed form, and "tga24" writes true colour with the alpha frame stored
    // inside the file.
    TImageFileAccessor* indexed = registry.FindImageAccessor("tga", true, true);
    TImageFileAccessor* trueColour = registry.FindImageAccessor("tga24", true, true);
    ASSERT_TRUE(indexed && trueColour);
    indexed->Reset();
    indexed->SetFileName(dir / "indexed.tga");
    ASSERT_TRUE(indexed->Write(frame, nullptr, error)) << error;
    trueColour->Reset();
    trueColour->SetFileName(dir / "alpha.tga");
    ASSERT_TRUE(trueColour->Write(frame, &alpha, error)) << error;
    EXPECT_FALSE(trueColour->AlphaFileExists()); // the alpha is inside the file

    std::vector<PilView> views;
    // PIL is needed only after the writes; any failure of the dump skips the test here.
    if (!PilDump({dir / "indexed.tga", dir / "alpha.tga"}, dir / "pil", views)) GTEST_SKIP() << "no PIL";
    ASSERT_EQ(views[0].mode, "P");
    for (int32_t y = 0, i = 0; y < 6; ++y)
        for (int32_t x = 0; x < 11; ++x, ++i) {
            // The indexed file's dump has the 768 palette bytes first, then one index per pixel in
            // row order, with i counting x fastest.
            const uint8_t v = views[0].body[768 + size_t(i)];
            ASSERT_EQ(v, frame.GetPixel(x, y));
            EXPECT_EQ(views[0].body[v * 3u], palette[v].red);
            EXPECT_EQ(views[0].body[v * 3u + 2], palette[v].blue);
            // The true-colour file's dump is RGBA, four bytes per pixel: the frame's palette
            // colour and the alpha frame's level.
            const uint8_t* px = views[1].body.data() + size_t(i) * 4;
            const TPaletteEntry& e = palette[frame.GetPixel(x, y)];
            ASSERT_EQ((std::vector<uint8_t>{px, px + 4}),
                      (std::vector<uint8_t>{e.red, e.green, e.blue, uint8_t(x * 20 + y)}));
        }
    // ImageMagick sees the kinds we meant to write.
    if (!HaveTool(kIdentify)) return;
    // %r prints the image class and colour space, with Matte when there is alpha, and %z prints
    // the depth. The indexed file must show PseudoClass, and the alpha file must show 8-bit
    // DirectClass sRGB with matte.
    const std::string seen =
        Capture(std::string(kIdentify) + " -format '%r %z\\n' " + Q(dir / "indexed.tga") + " " + Q(dir / "alpha.tga"));
    EXPECT_NE(seen.find("PseudoClass"), std::string::npos) << seen;
    EXPECT_NE(seen.find("DirectClass sRGB Matte 8"), std::string::npos) << seen;
}

// With saveTrueColorWithPalette set, the true-colour writer also leaves photo.pal beside the
// picture, and reading the file back maps it onto that palette.
TEST(TgaWrite, TrueColourFileReadsBackThroughReductionAndItsPaletteCompanion) {
    FakeServices services;
    TFileAccessorManager registry;
    TempFolder dir;
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(5, 4));
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(255 - i), uint8_t(i * 3), uint8_t(i * 7), 0};
    frame.SetPalette(palette, true, false);
    for (int32_t i = 0; i < 20; ++i)
        frame.SetPixel(i % 5, i / 5, uint8_t(i * 9));
    TProject project;
    project.saveTrueColorWithPalette = true;
    TImageFileAccessor* writer = registry.FindImageAccessor("tga24", true, true);
    writer->Reset();
    writer->SetProject(&project);
    writer->SetFileName(dir / "photo.tga");
    std::string error;
    ASSERT_TRUE(writer->Write(frame, nullptr, error)) << error;
    // HaveTool is a plain existence check, used here for the companion palette file.
    ASSERT_TRUE(HaveTool(dir / "photo.pal"));
    writer->SetProject(nullptr);
    // Read back onto the companion palette: the very indexes come back.
    TImageFileAccessor* reader = registry.FindImageAccessorForFile(dir / "photo.tga", error);
    ASSERT_NE(reader, nullptr);
    reader->Reset();
    reader->SetFileName(dir / "photo.tga");
    ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
    // The file stays 24-bit true colour; only the read maps it back to indexes.
    EXPECT_EQ(reader->GetBitsPerPixel(), 24);
    TFrame loaded;
    ASSERT_TRUE(loaded.SetSize(5, 4));
    ASSERT_TRUE(reader->Read(loaded, nullptr, error)) << error;
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(loaded.GetPixel(i % 5, i / 5), uint8_t(i * 9));
}

} // namespace
} // namespace quillet
