/*
 * Tests the JPEG reader and writer against outside tools. Quantised decoding is compared pixel for
 * pixel with djpeg, run with the same -colors, -map and -dither choices. Written files are checked
 * with identify for quality, interlace and size. Malformed and oversize streams must end in an
 * error or a warning, and CMYK and YCCK ink separations made by a Python script are scored by PSNR
 * against PIL's RGB. A test whose tool is absent skips rather than fails, and each test constructs
 * a FakeServices before doing anything else.
 */
#include "formats/jpeg_codec.h"

#include "base/texts.h"
#include "formats/codec_tools.h"
#include "formats/file_accessor_manager.h"
#include "model/frame.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::ScratchDir;

// A colourful 37x23 frame: odd sizes exercise the partial MCUs.
IndexedImage Colourful() {
    // Neither 37 nor 23 is a multiple of 8 or 16, so the last MCU column and row are only partly
    // filled. Palette entry i is (i, 5i mod 256, 255-i); for example, pixel (1,2) gets index
    // 7+22+2 = 31, which is (31,155,224).
    IndexedImage f;
    f.width = 37;
    f.height = 23;
    for (int i = 0; i < 256; ++i)
        f.palette[i] = {uint8_t(i), uint8_t((i * 5) & 255), uint8_t(255 - i), 0};
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            f.pixels.push_back(uint8_t((x * 7 + y * 11 + (x * y) % 13) & 255));
    return f;
}

// Pixels of a binary PNM (P5 or P6) as RGB triples.
std::vector<uint8_t> PnmRgb(const std::vector<uint8_t>& pnm) {
    // Takes four header tokens (magic, width, height and maxval), skipping white space and '#'
    // comment lines. Samples are taken as bytes without maxval scaling, and P5 grey bytes are
    // tripled so the result lines up with OurRgb.
    size_t at = 0;
    int fields = 0;
    std::string magic;
    while (fields < 4 && at < pnm.size()) {
        while (at < pnm.size() && isspace(pnm[at]))
            ++at;
        if (pnm[at] == '#') {
            while (at < pnm.size() && pnm[at] != '\n')
                ++at;
            continue;
        }
        std::string token;
        while (at < pnm.size() && !isspace(pnm[at]))
            token += char(pnm[at++]);
        if (fields == 0) magic = token;
        ++fields;
    }
    // Steps over the single white-space byte after maxval; a pixel byte that happens to be white
    // space must not be swallowed here.
    ++at;
    std::vector<uint8_t> rgb;
    for (; at < pnm.size(); ++at) {
        if (magic == "P5")
            rgb.insert(rgb.end(), 3, pnm[at]);
        else
            rgb.push_back(pnm[at]);
    }
    return rgb;
}

// Expands palette indices to RGB triples in row order, the layout PnmRgb gives for djpeg's output.
std::vector<uint8_t> OurRgb(const IndexedImage& f) {
    std::vector<uint8_t> rgb;
    for (uint8_t p : f.pixels)
        rgb.insert(rgb.end(), {f.palette[p].red, f.palette[p].green, f.palette[p].blue});
    return rgb;
}

// name becomes the test suffix; grey turns the palette grey and the file into one component;
// colours goes to both djpeg -colors and options.colours; withMap supplies a fixed 256-entry map.
struct QuantiseCase {
    const char* name;
    bool grey;
    int colours;
    bool dither;
    bool withMap;
};

class JpegQuantise : public ::testing::TestWithParam<QuantiseCase> {};

TEST_P(JpegQuantise, MatchesDjpegExactly) {
    FakeServices services;
    if (!testing::ToolExists("/usr/bin/djpeg")) GTEST_SKIP() << "djpeg missing";
    const QuantiseCase& c = GetParam();
    ScratchDir dir;
    IndexedImage source = Colourful();
    // Weights 3:5:1 over 9; for example, entry 10 = (10,50,245) gives (30+250+245)/9 = 58.
    if (c.grey)
        for (auto& e : source.palette)
            e.red = e.green = e.blue = uint8_t((e.red * 3 + e.green * 5 + e.blue) / 9);
    const std::string jpg = dir.File("in.jpg");
    // Quality 85, baseline; the grey case rewrites this same file afterwards.
    ASSERT_EQ(WriteJpeg(jpg, source, 85, false), "");
    if (c.grey) { // a true one-component file
        // WriteJpeg writes three components even from a grey palette, so convert rewrites the file
        // in place as one-component grayscale.
        if (!testing::ToolExists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
        ASSERT_EQ(testing::RunCommand("/usr/bin/convert " + jpg + " -colorspace gray -type grayscale " + jpg),
                  0);
    }

    TPaletteEntries map{};
    std::string command = "/usr/bin/djpeg -pnm -dither " + std::string(c.dither ? "fs" : "none");
    if (c.grey && c.colours == 256 && !c.withMap) {
        // 256 grey levels are read as they are, onto the grey ramp: plain decoding is the judge
        command = "/usr/bin/djpeg -pnm";
    } else if (c.withMap) {
        // a grey file is mapped onto a colour map through RGB
        if (c.grey) command += " -rgb";
        // The arithmetic wraps in uint8_t, so for example i=10 gives (370 mod 256 = 114, 110,
        // 225).
        for (int i = 0; i < 256; ++i)
            map[i] = {uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i * 3), 0};
        // djpeg -map takes its colours from an image, so the map is written as a 256x1 binary PPM.
        std::vector<uint8_t> ppm;
        for (char ch : std::string("P6\n256 1\n255\n"))
            ppm.push_back(uint8_t(ch));
        for (const auto& e : map)
            ppm.insert(ppm.end(), {e.red, e.green, e.blue});
        testing::WriteBytes(dir.File("map.ppm"), ppm);
        command += " -map " + dir.File("map.ppm");
    } else {
        // Plain colour and grey cases without a map let djpeg choose its own palette of this many
        // colours.
        command += " -colors " + std::to_string(c.colours);
    }
    std::string pnm = dir.File("djpeg.pnm");
    ASSERT_EQ(testing::RunCommand(command + " -outfile " + pnm + " " + jpg), 0);

    JpegReadOptions options;
    options.colours = c.colours;
    options.dither = c.dither;
    // Points at the local map, which stays alive until ReadJpeg returns.
    options.colourMap = c.withMap ? &map : nullptr;
    IndexedImage got;
    std::string warning;
    ASSERT_EQ(ReadJpeg(jpg, options, got, &warning), "");
    EXPECT_EQ(warning, "");
    EXPECT_EQ(got.width, 37);
    EXPECT_EQ(got.height, 23);
    // The quantiser may settle on fewer colours than asked for, never more.
    EXPECT_LE(got.colours, c.colours);
    if (c.withMap) {
        EXPECT_EQ(got.palette, map);
    }
    if (c.grey && c.colours == 256 && !c.withMap) {
        // With plain decoding, index i must be grey level i, so the indices are the decoded
        // samples themselves.
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(got.palette[i], (TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
    }
    // Byte-for-byte equality means both the colour choice and the dithering must reproduce djpeg
    // exactly, not just approximately.
    EXPECT_TRUE(OurRgb(got) == PnmRgb(testing::ReadBytes(pnm)));
}

// The lambda names each instance after its case, for example
// Table/JpegQuantise.MatchesDjpegExactly/colour16.
INSTANTIATE_TEST_SUITE_P(Table, JpegQuantise,
                         ::testing::Values(QuantiseCase{"colour256", false, 256, false, false},
                                           QuantiseCase{"colour256dither", false, 256, true, false},
                                           QuantiseCase{"colour16", false, 16, false, false},
                                           QuantiseCase{"colour16dither", false, 16, true, false},
                                           QuantiseCase{"colour8dither", false, 8, true, false},
                                           QuantiseCase{"map", false, 256, false, true},
                                           QuantiseCase{"mapDither", false, 256, true, true},
                                           QuantiseCase{"grey256", true, 256, false, false},
                                           QuantiseCase{"grey8dither", true, 8, true, false},
                                           QuantiseCase{"greyOntoMap", true, 256, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// identify estimates quality from the quantisation tables, so the written quality must come back
// as the same number; progressive files show as JPEG interlace. ReadJpegInfo must read the same
// size from the header.
TEST(JpegWriter, QualityAndProgressiveShowInIdentify) {
    FakeServices services;
    if (!testing::ToolExists("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick missing";
    ScratchDir dir;
    struct Row {
        int quality;
        bool progressive;
        const char* interlace;
    } rows[] = {
        {80, false, "Interlace: None"}, {35, true, "Interlace: JPEG"}, {100, true, "Interlace: JPEG"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.quality);
        std::string file = dir.File("out" + std::to_string(r.quality) + ".jpg");
        ASSERT_EQ(WriteJpeg(file, Colourful(), r.quality, r.progressive), "");
        std::string out;
        ASSERT_EQ(testing::RunCommand("/usr/bin/identify -verbose " + file, &out), 0);
        EXPECT_NE(out.find("Quality: " + std::to_string(r.quality)), std::string::npos) << out;
        EXPECT_NE(out.find(r.interlace), std::string::npos);
        EXPECT_NE(out.find("Geometry: 37x23"), std::string::npos);
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadJpegInfo(file, w, h), "");
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 23);
    }
}

TEST(JpegReader, MalformedInputFailsCleanly) {
    FakeServices services;
    std::vector<uint8_t> good;
    ASSERT_EQ(EncodeJpeg(Colourful(), 90, true, good), "");
    std::vector<uint8_t> tooWide = good;
    // Finds the first SOF0 or SOF2 marker. After FF Cx come the length (2 bytes), precision (1),
    // height (2) and width (2), so i+7 is the high byte of the width, and 37 = 0x0025 becomes
    // 0xFF25 = 65317.
    for (size_t i = 0; i + 8 < tooWide.size(); ++i)
        if (tooWide[i] == 0xFF && (tooWide[i + 1] == 0xC0 || tooWide[i + 1] == 0xC2)) {
            tooWide[i + 7] = 0xFF; // width 0xFF25
            break;
        }
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        // Only the stream cut at two thirds decodes: it succeeds but carries a warning.
        bool loads; // completed with a warning
    } rows[] = {
        {"empty", {}, false},
        {"garbage", std::vector<uint8_t>(100, 0x42), false},
        {"headerOnly", std::vector<uint8_t>(good.begin(), good.begin() + 20), false},
        {"cutShort", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() * 2 / 3)), true},
        {"tooWide", tooWide, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IndexedImage image;
        std::string warning;
        // Empty braces give the default options.
        std::string error = DecodeJpeg(r.bytes.data(), r.bytes.size(), {}, image, &warning);
        if (r.loads) {
            EXPECT_EQ(error, "");
            // rfind at position 0 returning 0 means the warning begins with the decoding-error
            // text; all 37*23 = 851 pixels must still be present.
            EXPECT_EQ(warning.rfind(Text("STRING_CONST.jpeg.error.decoding"), 0), 0u) << warning;
            EXPECT_EQ(image.pixels.size(), 37u * 23u);
        } else {
            EXPECT_NE(error, "");
        }
    }
    // The quantiser of colour files needs 8 colours at least: fewer are raised to 8, not refused.
    IndexedImage few;
    JpegReadOptions two;
    two.colours = 2;
    EXPECT_EQ(DecodeJpeg(good.data(), good.size(), two, few), "");
    EXPECT_EQ(few.colours, 8);
    IndexedImage image;
    // A missing file gives the open-error text followed by the path in brackets.
    EXPECT_EQ(ReadJpeg("/nonexistent.jpg", {}, image), Text("STRING_CONST.001A") + " [/nonexistent.jpg]");
}

// Makes the ink-separation fixtures: a CMYK JPEG written by PIL (Adobe, no transform) and the same inks
// as a YCCK JPEG written by ImageMagick (Adobe transform 2), each with PIL's own RGB of it as raw bytes.
// The black channel varies on its own, so ignoring it cannot pass.
const char* kInkScript = R"(
import subprocess, sys
from PIL import Image
d = sys.argv[1]
w, h = 64, 48
def band(f):
    b = Image.new('L', (w, h)); b.putdata([f(x, y) for y in range(h) for x in range(w)]); return b
cmyk = Image.merge('CMYK', [band(lambda x, y: x * 4), band(lambda x, y: y * 5), band(lambda x, y: (x * y) % 200),
                            band(lambda x, y: ((x + y) * 3) % 256)])
cmyk.save(d + '/cmyk.jpg', quality=95)
cmyk.save(d + '/cmyk.tif')
subprocess.run(['convert', d + '/cmyk.tif', '-quality', '95', d + '/ycck.jpg'], check=True)
for name, transform in (('cmyk', 0), ('ycck', 2)):
    im = Image.open(d + '/' + name + '.jpg')
    assert im.mode == 'CMYK' and im.info.get('adobe_transform') == transform, (name, im.info)
    open(d + '/' + name + '.rgb', 'wb').write(im.convert('RGB').tobytes())
    im.convert('RGB').save(d + '/' + name + '_pil.png')
)";

// Averages the squared difference over all three channels of every pixel, then returns
// 10*log10(255²/mse). For example, mse 65.025 gives 30 dB, and identical pixels give 99 in place
// of infinity. rgb must hold width*height*3 bytes in top-down rows.
double Psnr(const TFrame& frame, const std::vector<uint8_t>& rgb) {
    double sum = 0;
    const TPaletteEntries& palette = frame.Palette();
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const TPaletteEntry& e = palette[frame.GetPixel(x, y)];
            const size_t at = (size_t(y) * size_t(frame.Width()) + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c) {
                const double d = double(c == 0 ? e.red : c == 1 ? e.green : e.blue) - rgb[at + size_t(c)];
                sum += d * d;
            }
        }
    const double mse = sum / (3.0 * frame.Width() * frame.Height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Both ink forms decode to what PIL makes of them, reduced to 256 colours: within 1 dB of PIL's own RGB
// reduced by our reducer (the true-colour PNG path).
TEST(JpegReader, InkSeparationsDecodeLikePil) {
    FakeServices services;
    if (!testing::HasPil() || !testing::ToolExists("/usr/bin/convert"))
        GTEST_SKIP() << "needs PIL and ImageMagick";
    ScratchDir dir;
    std::string output;
    // The script writes cmyk.jpg and ycck.jpg into the scratch folder, each with PIL's RGB as .rgb
    // and as _pil.png.
    ASSERT_EQ(testing::RunPython(kInkScript, {dir.Path()}, &output), 0) << output;
    TFileAccessorManager registry;
    for (const char* name : {"cmyk", "ycck"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> pil = testing::ReadBytes(dir.File(std::string(name) + ".rgb"));
        ASSERT_EQ(pil.size(), 64u * 48u * 3u);
        // Calls the accessor in this order: Reset, SetFileName, ReadOwnInfo, size the frame, Read.
        // A failed ASSERT here only leaves the lambda, not the test.
        auto decode = [&](const char* key, const std::string& file, TFrame& frame) {
            TImageFileAccessor* accessor = registry.FindImageAccessor(key, true, false);
            ASSERT_NE(accessor, nullptr);
            accessor->Reset();
            accessor->SetFileName(file);
            std::string error;
            ASSERT_TRUE(accessor->ReadOwnInfo(error)) << error;
            ASSERT_TRUE(frame.SetSize(accessor->GetWidth(), accessor->GetHeight()));
            ASSERT_TRUE(accessor->Read(frame, nullptr, error)) << error;
        };
        TFrame ours, reference;
        decode("jpg", dir.File(std::string(name) + ".jpg"), ours);
        // PIL's RGB reduced through the png24 reader sets the bar: our decode is judged against
        // the best that reduction alone can reach.
        decode("png24", dir.File(std::string(name) + "_pil.png"), reference);
        ASSERT_EQ(ours.Width(), 64);
        ASSERT_EQ(ours.Height(), 48);
        const double got = Psnr(ours, pil), best = Psnr(reference, pil);
        // Allows ours to fall up to 1 dB below the reference.
        EXPECT_GE(got, best - 1.0) << "ours " << got << " dB, PIL's RGB reduced " << best << " dB";
    }
}

// An oversize picture is refused from its header alone, with the size, the limit and the file named.
TEST(JpegReader, OversizeHeaderNamesTheFileAndTheLimit) {
    FakeServices services;
    ScratchDir dir;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeJpeg(Colourful(), 90, false, bytes), "");
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // Width bytes 0x9C40 = 40000, above the 32768 limit the message must name; the height
            // stays 23.
            bytes[i + 7] = 0x9C; // width 40000
            bytes[i + 8] = 0x40;
            break;
        }
    const std::string file = dir.File("wide.jpg");
    testing::WriteBytes(file, bytes);
    // The expected text names the size 40000 and 23, then the file in brackets.
    const std::string expected =
        Text("STRING_CONST.formats.error.tooLarge", {"40000", "23"}) + " [" + file + "]";
    int32_t width = 0, height = 0;
    EXPECT_EQ(ReadJpegInfo(file, width, height), expected);
    TFileAccessorManager registry;
    TImageFileAccessor* accessor = registry.FindImageAccessor("jpg", true, false);
    accessor->Reset();
    accessor->SetFileName(file);
    std::string error;
    // The accessor must refuse at the info stage with the same text that ReadJpegInfo gives.
    EXPECT_FALSE(accessor->ReadOwnInfo(error));
    EXPECT_EQ(error, expected);
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(4, 4));
    // Read must also refuse with that text, even though the frame it is given is only 4x4.
    EXPECT_FALSE(accessor->Read(frame, nullptr, error));
    EXPECT_EQ(error, expected);
    EXPECT_NE(expected.find("32768"), std::string::npos);
}

} // namespace
} // namespace quillet
