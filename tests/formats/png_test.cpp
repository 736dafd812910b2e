/*
 * Checks the PNG reader and writer against outside judges. Fixtures are made by PIL or
 * ImageMagick, PIL writes each file's pixels as raw RGBA, and our decode, flattened to RGBA in
 * file order, must match byte for byte while its header fields must match the fixture table. The
 * PngSuite corpus goes through the same comparison, and its x-named files must fail to decode.
 * Written files are checked with pngcheck and read back, and the encoder and decoder are fed
 * impossible images, a memory shortage and damaged bytes. A missing tool or corpus skips a test
 * instead of failing it.
 */
#include "formats/png_codec.h"

#include "base/texts.h"
#include "formats/codec_tools.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::ScratchDir;

// Writes <folder>/<file name>.rgba for every file named after the folder: the RGBA pixels PIL reports.
// Two PIL quirks are evened out so that PIL can judge them: 16-bit grey arrives as 32-bit integers (its
// high byte is the 8-bit level), and the tRNS grey of a 1, 2 or 4-bit file is compared by PIL with the
// level before scaling.
const char* const kPilJudge = R"(
import os, sys
from PIL import Image
folder = sys.argv[1]
for path in sys.argv[2:]:
    im = Image.open(path)
    depth = open(path, 'rb').read(25)[24]
    t = im.info.get('transparency')
    if im.mode in ('I', 'I;16', 'I;16B'):
        data = list(im.getdata())
        im = Image.frombytes('L', im.size, bytes(v >> 8 for v in data)).convert('RGBA')
        if t is not None:
            im.putalpha(Image.frombytes('L', im.size, bytes(0 if v == t else 255 for v in data)))
    elif im.mode == 'L' and t is not None and depth < 8:
        im.info['transparency'] = t * 255 // ((1 << depth) - 1)
    open(os.path.join(folder, os.path.basename(path) + '.rgba'), 'wb').write(im.convert('RGBA').tobytes())
)";

// The output folder goes to the script as its first argument and the PNG paths follow; true only
// when Python exits with 0, with RunPython's output left in log for the failure message.
bool JudgeWithPil(const std::string& folder, const std::vector<std::string>& files, std::string& log) {
    std::vector<std::string> args{folder};
    args.insert(args.end(), files.begin(), files.end());
    return testing::RunPython(kPilJudge, args, &log) == 0;
}

// Looks the result up by base name only, matching os.path.basename in the judge script.
std::vector<uint8_t> Judged(const std::string& folder, const std::string& file) {
    return testing::ReadBytes(folder + "/" + std::filesystem::path(file).filename().string() + ".rgba");
}

// Our decode as RGBA bytes in file order.
std::vector<uint8_t> OurRgba(const PngPicture& p) {
    // Indexed pictures are expanded through the palette, with alpha taken per palette index from
    // p.alpha rather than from the palette entry.
    std::vector<uint8_t> rgba;
    if (p.indexed) {
        for (uint8_t i : p.image.pixels) {
            const TPaletteEntry& e = p.image.palette[i];
            rgba.insert(rgba.end(), {e.red, e.green, e.blue, p.alpha[i]});
        }
    } else {
        // True-colour storage is BGRA, so each group is reordered: stored 10, 20, 30, 255 becomes
        // R 30, G 20, B 10, A 255. The i + 3 < size test stops before a trailing group of fewer
        // than four bytes.
        for (size_t i = 0; i + 3 < p.rgba.bgra.size(); i += 4)
            rgba.insert(rgba.end(),
                        {p.rgba.bgra[i + 2], p.rgba.bgra[i + 1], p.rgba.bgra[i], p.rgba.bgra[i + 3]});
    }
    return rgba;
}

// One generated fixture and the header fields the reader must report for it.
struct Fixture {
    const char* name;
    // For PIL rows this is a short kind handed to PilCode; for ImageMagick rows it is
    // "<group>|<options>|<output>". CheckFixtures tells them apart by whether the second character
    // is a bar.
    const char* command; // makes $F
    // PNG colour type as stored in IHDR: 0 grey, 2 RGB, 3 palette, 6 RGB with alpha.
    int colourType;
    int bitDepth;
    bool interlaced;
    // Whether the reader should hand back palette indices; per the table, 8-bit grey comes back
    // indexed while 16-bit grey and all RGB forms do not.
    bool indexed;
};

// Returns its argument unchanged; it only marks which strings are Python source.
std::string Pil(const std::string& code) {
    return code;
}

// A 7x5 picture with every pixel different where the depth allows.
const std::string kPilPicture = "im = Image.new('RGBA', (7, 5))\n"
                                "im.putdata([(x * 37 % 256, y * 51 % 256, (x * y * 29) % 256, 40 + x * 30) "
                                "for y in range(5) for x in range(7)])\n";

// Each row's type and depth are what its making options must produce, e.g. PIL kind "P1" saves
// with bits=1, so the reader must see colour type 3 at depth 1.
const Fixture kFixtures[] = {
    {"pil_palette1", "P1", 3, 1, false, true},
    {"pil_palette2", "P2", 3, 2, false, true},
    {"pil_palette4", "P4", 3, 4, false, true},
    {"pil_palette8", "P8", 3, 8, false, true},
    {"pil_grey8", "L", 0, 8, false, true},
    {"pil_grey16", "I16", 0, 16, false, false},
    {"pil_rgb8", "RGB", 2, 8, false, false},
    {"pil_rgba8", "RGBA", 6, 8, false, false},
    {"pil_palette_trns", "PT", 3, 8, false, true},
    {"pil_grey_trns", "LT", 0, 8, false, true},
    {"pil_rgb_trns", "RGBT", 2, 8, false, false},
    // ImageMagick rows: "<group>|<making options>|<output>". Each group is one convert run (start-up is
    // the slow part); the png: defines stick for the rest of a run, so only the last group sets them.
    {"im_palette8", "1|gradient:red-blue -colors 200|PNG8:$F", 3, 8, false, true},
    {"im_rgb16", "1|gradient:red-blue|PNG48:$F", 2, 16, false, false},
    {"im_rgba16", "1|gradient:red-none|PNG64:$F", 6, 16, false, false},
    {"im_rgb_adam7", "1|-size 11x9 gradient:green-orange -interlace PNG|PNG24:$F", 2, 8, true, false},
    {"im_palette_adam7", "1|-size 11x9 gradient:green-orange -colors 50 -interlace PNG|PNG8:$F", 3, 8, true,
     true},
    {"im_palette1", "2|pattern:checkerboard -colors 2 -define png:bit-depth=1 -define png:color-type=3|$F", 3,
     1, false, true},
    {"im_palette4", "2|gradient:yellow-navy -colors 12 -define png:bit-depth=4 -define png:color-type=3|$F",
     3, 4, false, true},
    {"im_grey16",
     "2|gradient:white-black -colorspace gray -define png:bit-depth=16 -define png:color-type=0|$F", 0, 16,
     false, false},
};

// Palette kinds take their bit count from the digits after 'P' ("PT" means 8) and quantize to
// 2^bits colours capped at 200: P1 gives 2, P4 16, P8 256 capped to 200.
std::string PilCode(const std::string& kind) {
    std::string save = "im.save('$F'";
    if (kind[0] == 'P') {
        std::string bits = kind == "PT" ? "8" : kind.substr(1);
        int colours = 1 << std::stoi(bits);
        std::string code =
            kPilPicture + "im = im.convert('RGB').quantize(" + std::to_string(std::min(colours, 200)) + ")\n";
        // PT marks palette index 3 transparent and saves without a bits option.
        if (kind == "PT") return Pil(code + save + ", transparency=3)");
        return Pil(code + save + ", bits=" + bits + ")");
    }
    if (kind == "L") return Pil(kPilPicture + "im.convert('L').save('$F')");
    // Grey level 51 becomes the tRNS value, which TransparencyFormsAreReported expects to read
    // back.
    if (kind == "LT")
        return Pil(kPilPicture + "im.convert('L').save('$F', transparency="
                                 "51)");
    // 16-bit grey is built directly instead of from kPilPicture; the largest value, at x 6 and y
    // 4, is 6*9000 + 4*300 + 17 = 55217, inside 16 bits.
    if (kind == "I16")
        return Pil("im = Image.new('I;16', (7, 5))\nim.putdata([x * 9000 + y * 300 + 17 for y in range(5) "
                   "for x in range(7)])\n"
                   "im.save('$F')");
    if (kind == "RGB") return Pil(kPilPicture + "im.convert('RGB').save('$F')");
    // (37, 51, 29) is the colour kPilPicture gives the pixel at x 1, y 1 (1*37, 1*51, 1*1*29), so
    // the transparent colour really occurs in the picture.
    if (kind == "RGBT") return Pil(kPilPicture + "im.convert('RGB').save('$F', transparency=(37, 51, 29))");
    // Any other kind, here "RGBA", saves the picture unconverted.
    return Pil(kPilPicture + "im.save('$F')");
}

// Searches again from the start after each replacement until no $F is left.
std::string Substitute(std::string command, const std::string& file) {
    for (size_t at; (at = command.find("$F")) != std::string::npos;)
        command.replace(at, 2, file);
    return command;
}

// Makes the fixtures of one tool (ImageMagick or PIL), then compares our pixels with PIL's.
void CheckFixtures(bool imageMagick) {
    FakeServices services;
    // PIL is needed in both runs because it judges the pixels; ImageMagick only when its own rows
    // are being made.
    if (!testing::HasPil() || (imageMagick && !testing::ToolExists("/usr/bin/convert")))
        GTEST_SKIP() << "PIL or ImageMagick missing";
    ScratchDir dir;
    std::vector<std::string> files;
    std::vector<const Fixture*> rows;
    std::string pilScript = "from PIL import Image\n";
    std::string groups[3];
    for (const Fixture& f : kFixtures) {
        const std::string command = f.command;
        // A bar as second character marks an ImageMagick row; for a one-letter PIL kind such as
        // "L", command[1] is the terminating null, so it counts as PIL.
        if ((command[1] == '|') != imageMagick) continue;
        std::string file = dir.File(std::string(f.name) + ".png");
        if (imageMagick) {
            // The search starts at index 2 because index 1 holds the first bar.
            const size_t bar = command.find('|', 2);
            // The group digit indexes groups directly; only 1 and 2 are used, so groups[0] stays
            // empty and is skipped below.
            std::string& group = groups[command[0] - '0'];
            // Each row becomes a parenthesised image that is written to its file and then deleted,
            // so rows in one run don't pile up on one image list.
            group += " \\( " + command.substr(2, bar - 2) + " -write " +
                     Substitute(command.substr(bar + 1), file) + " +delete \\)";
        } else {
            pilScript += Substitute(PilCode(f.command), file) + "\n";
        }
        // files and rows grow together, so index i pairs a path with the fixture it must match.
        files.push_back(file);
        rows.push_back(&f);
    }
    for (const std::string& group : groups) {
        if (!group.empty()) {
            std::string log;
            // -size 9x6 sizes the generators that set no size of their own; the trailing xc:none
            // gives convert a final image and null: discards it, so only the -write outputs become
            // files.
            ASSERT_EQ(testing::RunCommand("/usr/bin/convert -size 9x6" + group + " xc:none null: 2>&1", &log),
                      0)
                << log;
        }
    }
    std::string log;
    // All PIL fixtures come from one Python run of the accumulated script; each snippet rebuilds
    // im before saving.
    if (!imageMagick) {
        ASSERT_EQ(testing::RunPython(pilScript, {}, &log), 0) << log;
    }
    // One judge run covers every fixture of this tool, after all of them exist.
    ASSERT_TRUE(JudgeWithPil(dir.Path(), files, log)) << log;
    for (size_t i = 0; i < files.size(); ++i) {
        const Fixture& f = *rows[i];
        SCOPED_TRACE(f.name);
        PngPicture picture;
        // An empty error string means the read succeeded.
        ASSERT_EQ(ReadPng(files[i], picture), "");
        EXPECT_EQ(picture.info.colourType, f.colourType);
        EXPECT_EQ(picture.info.bitDepth, f.bitDepth);
        EXPECT_EQ(picture.info.interlaced, f.interlaced);
        EXPECT_EQ(picture.indexed, f.indexed);
        // Whole buffers are compared, so a length mismatch fails as well as a wrong byte.
        EXPECT_TRUE(OurRgba(picture) == Judged(dir.Path(), files[i]));
    }
}

TEST(PngReader, FixturesMadeByPilLoadAsPilSeesThem) {
    CheckFixtures(false);
}

TEST(PngReader, FixturesMadeByImageMagickLoadAsPilSeesThem) {
    CheckFixtures(true);
}

TEST(PngReader, TransparencyFormsAreReported) {
    FakeServices services;
    if (!testing::HasPil()) GTEST_SKIP() << "PIL missing";
    ScratchDir dir;
    struct Row {
        const char* kind;
        int32_t transparent;
    } rows[] = {{"PT", 3}, {"LT", 51}, {"RGBT", 37 * 65536 + 51 * 256 + 29}};
    std::string script = "from PIL import Image\n";
    for (const Row& r : rows)
        script += Substitute(PilCode(r.kind), dir.File(std::string(r.kind) + ".png")) + "\n";
    std::string log;
    ASSERT_EQ(testing::RunPython(script, {}, &log), 0) << log;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        PngInfo info;
        ASSERT_EQ(ReadPngInfo(dir.File(std::string(r.kind) + ".png"), info), "");
        // Every kind, including palette and grey, must report alpha once a tRNS value is present.
        EXPECT_TRUE(info.hasAlpha);
        EXPECT_EQ(info.transparent, r.transparent);
    }
}

TEST(PngReader, PngSuiteLoadsAsPilSeesItAndCorruptFilesAreRejected) {
    FakeServices services;
    const std::string folder = std::string(QUILLET_CORPUS_DIR) + "/pngsuite";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no pngsuite";
    ScratchDir dir;
    std::vector<std::string> good;
    std::vector<std::vector<uint8_t>> decoded;
    // Counts the files whose name starts with 'x'; each of these must fail to decode.
    int rejected = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        PngPicture picture;
        std::string error = ReadPng(entry.path().string(), picture);
        // Rejected files are neither judged nor compared, so the good and decoded lists stay
        // parallel.
        if (name[0] == 'x') {
            EXPECT_NE(error, "") << name;
            ++rejected;
            continue;
        }
        EXPECT_EQ(error, "") << name;
        good.push_back(entry.path().string());
        decoded.push_back(OurRgba(picture));
    }
    // This runs before the PIL check, so rejection is tested even where PIL is missing.
    EXPECT_GT(rejected, 10);
    // Every good file has already been decoded; only the comparison needs PIL.
    if (!testing::HasPil()) GTEST_SKIP() << "PIL missing";
    std::string log;
    ASSERT_TRUE(JudgeWithPil(dir.Path(), good, log)) << log;
    for (size_t i = 0; i < good.size(); ++i)
        EXPECT_TRUE(decoded[i] == Judged(dir.Path(), good[i])) << good[i];
}

// Palette entry i gets 3i (wrapping past 255), 255 - i and i XOR 0x5A; pixel i gets (7i + row) %
// colours, so with width 13 and 2 colours pixels 0, 1 and 13 are 0, 1 and 0.
IndexedImage Sample(int32_t w, int32_t h, int colours) {
    IndexedImage f;
    f.width = w;
    f.height = h;
    for (int i = 0; i < 256; ++i)
        f.palette[i] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i ^ 0x5A), 0};
    for (int32_t i = 0; i < w * h; ++i)
        f.pixels.push_back(uint8_t((i * 7 + i / w) % colours));
    return f;
}

TEST(PngWriter, OutputPassesPngcheckWithTheExpectedLayout) {
    FakeServices services;
    if (!testing::ToolExists("/usr/bin/pngcheck")) GTEST_SKIP() << "pngcheck missing";
    ScratchDir dir;
    struct Row {
        const char* name;
        int bitsNeeded; // highest index needs this many bits
        int transparent;
        const char* layout;
        const char* palette;
        const char* trns; // nullptr: no tRNS chunk
    } rows[] = {
        {"two", 1, -1, "1-bit palette", "2 palette entries", nullptr},
        {"four", 2, 1, "4-bit palette", "16 palette entries", "chunk tRNS"},
        {"sixteen", 4, 15, "4-bit palette", "16 palette entries", "chunk tRNS"},
        {"many", 7, 200, "8-bit palette", "256 palette entries", "chunk tRNS"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The depth comes from the bits the highest index needs; per the rows 1 bit gives a 1-bit
        // file, 2 and 4 bits give 4-bit files, and 7 bits an 8-bit one.
        IndexedImage f = Sample(13, 3, 1 << r.bitsNeeded);
        std::string file = dir.File(std::string(r.name) + ".png");
        ASSERT_EQ(WritePngIndexed(file, f, PngDepthForLeastColours(r.bitsNeeded), r.transparent), "");
        std::string out;
        EXPECT_EQ(testing::RunCommand("/usr/bin/pngcheck -v " + file, &out), 0) << out;
        // The palette written always has 2^depth entries, e.g. 16 for both 4-bit rows.
        EXPECT_NE(out.find(r.layout), std::string::npos) << out;
        EXPECT_NE(out.find(r.palette), std::string::npos) << out;
        // A transparent value of -1 must leave out the tRNS chunk; any index adds it.
        EXPECT_EQ(out.find("chunk tRNS") != std::string::npos, r.trns != nullptr) << out;
        PngPicture back;
        ASSERT_EQ(ReadPng(file, back), "");
        EXPECT_EQ(back.image.pixels, f.pixels);
        EXPECT_EQ(back.info.transparent, r.transparent);
    }
    // 5 x 4 = 20 pixels, one alpha each: 0, 13, 26, up to 247.
    IndexedImage f = Sample(5, 4, 256);
    std::vector<uint8_t> alpha(20);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(i * 13);
    struct TrueRow {
        const char* name;
        RgbaImage image;
        int32_t transparent;
        const char* layout;
        bool trns;
    } trueRows[] = {{"rgb", IndexedToRgba(f, nullptr), 0x102030, "24-bit RGB", true},
                    {"rgba", IndexedToRgba(f, alpha.data()), -1, "32-bit RGB+alpha", false}};
    for (const TrueRow& r : trueRows) {
        SCOPED_TRACE(r.name);
        std::string file = dir.File(std::string(r.name) + ".png");
        ASSERT_EQ(WritePngTrueColour(file, r.image, r.transparent), "");
        std::string out;
        EXPECT_EQ(testing::RunCommand("/usr/bin/pngcheck -v " + file, &out), 0) << out;
        EXPECT_NE(out.find(r.layout), std::string::npos) << out;
        EXPECT_EQ(out.find("chunk tRNS") != std::string::npos, r.trns) << out;
        PngPicture back;
        ASSERT_EQ(ReadPng(file, back), "");
        // The round trip must return the exact BGRA bytes and the same transparent value.
        EXPECT_EQ(back.rgba.bgra, r.image.bgra);
        EXPECT_EQ(back.info.transparent, r.transparent);
    }
}

TEST(PngWriter, RefusesWhatCannotBeWritten) {
    FakeServices services;
    std::vector<uint8_t> bytes;
    const std::string bad = Text("STRING_CONST.png.error.badImage");
    EXPECT_EQ(EncodePngIndexed(Sample(4, 4, 16), 3, -1, bytes), bad); // no such depth
    EXPECT_EQ(EncodePngIndexed(Sample(4, 4, 16), 2, -1, bytes), bad); // index 15 needs 4 bits
    EXPECT_EQ(EncodePngIndexed(IndexedImage{}, 8, -1, bytes), bad);   // empty
    EXPECT_EQ(EncodePngTrueColour(RgbaImage{}, -1, bytes), bad);
    // With free memory reported as 10 bytes a valid 40 x 40 image fails with the memory text
    // instead of the bad-image one.
    services.memory.freeBytes = 10;
    EXPECT_EQ(EncodePngIndexed(Sample(40, 40, 16), 8, -1, bytes), Text("STRING_CONST.0016"));
}

// Header fields patched into a valid file; the CRC is fixed up so only the value is at fault.
std::vector<uint8_t> PatchedHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    // A valid 2 x 2 file is encoded first so that every byte but the patched ones is well formed.
    EncodePngIndexed(Sample(2, 2, 2), 8, -1, png);
    // Writes v big-endian, most significant byte first, as PNG stores integers.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    // Width sits at byte 16 and height at 20: 8 signature bytes, then IHDR's length and type.
    put32(16, width);
    put32(20, height);
    uint32_t crc = 0xFFFFFFFFu;
    // CRC-32 computed bit by bit with the reflected polynomial 0xEDB88320 over bytes 12 to 28, the
    // IHDR type and its 13 data bytes; the complemented result goes big-endian at 29.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put32(29, ~crc);
    return png;
}

TEST(PngReader, MalformedInputFailsCleanly) {
    FakeServices services;
    std::vector<uint8_t> good;
    // A 6 x 5 image at depth 2 with index 1 transparent, whose prefixes make the cut rows.
    ASSERT_EQ(EncodePngIndexed(Sample(6, 5, 4), 2, 1, good), "");
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"signatureOnly", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"cutInIdat", std::vector<uint8_t>(good.begin(), good.end() - 20)},
        {"tooWide", PatchedHeader(40000, 2)},
        {"hugeArea", PatchedHeader(32768, 32768)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Free memory is reset to 64 MiB before each row; hugeArea's 32768 * 32768 = 1073741824
        // pixels are far beyond it. cutInIdat drops 20 bytes, the 12-byte IEND plus the last 8 of
        // the chunk before it.
        services.memory.freeBytes = 64u << 20;
        PngPicture picture;
        EXPECT_NE(DecodePng(r.bytes.data(), r.bytes.size(), picture), "");
    }
}

} // namespace
} // namespace quillet
