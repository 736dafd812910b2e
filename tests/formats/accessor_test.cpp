// Accessors through the registry: round trips through frames and animations, alpha companions, frame
// ranges and regions, true-colour reduction and saves that fail half-way.
#include "base/texts.h"
#include "formats/accessor_companion.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/image_tools.h"
#include "formats/jpeg_accessor.h"
#include "formats/palette_files.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::Q;
using testing::Rgba;
using testing::TempFolder;

TPaletteEntries TestPalette(int salt = 0) {
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i * 7 + salt), uint8_t(255 - i), uint8_t(i * 13 + 40 + salt), 0};
    return palette;
}

// A picture whose indexes differ along both axes; `colours` distinct indexes.
void Paint(TFrame& frame, int colours, int salt = 0) {
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x)
            frame.SetPixel(x, y, uint8_t((x * 3 + y * 5 + salt) % colours));
}

void MakeFrame(TFrame& frame, int32_t width, int32_t height, int colours, int salt = 0) {
    ASSERT_TRUE(frame.SetSize(width, height));
    frame.SetPalette(TestPalette(salt), true, false);
    Paint(frame, colours, salt);
}

std::vector<uint8_t> PixelsOf(const TFrame& frame) {
    return {frame.Pixels(), frame.Pixels() + frame.PixelCount()};
}

Rgba RgbaOf(const TFrame& frame) {
    Rgba out{frame.Width(), frame.Height(), {}};
    for (uint8_t index : PixelsOf(frame)) {
        const TPaletteEntry& e = frame.Palette()[index];
        out.bytes.insert(out.bytes.end(), {e.red, e.green, e.blue, 255});
    }
    return out;
}

class AccessorTest : public ::testing::Test {
protected:
    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;

    TImageFileAccessor& ImageFor(const std::string& key) {
        TImageFileAccessor* accessor = registry.FindImageAccessor(key, true, true);
        EXPECT_NE(accessor, nullptr) << key;
        return *accessor;
    }
};

// ---- round trips ---------------------------------------------------------------------------

// How a round trip judges each writable image format. The rows are keyed by type key and the test walks
// the registry's writable formats, so a format that becomes writable without a row here fails.
enum class Judge {
    Indexes, // indexed formats keep indexes and palette
    Colours, // true-colour formats keep the colours only
    Lossy,   // close colours only; JpegReadsBackOntoTheTargetPalette looks closer
    Font,    // bitmap-font formats keep a font image (6-bit palette, glyphs below a marker row) exactly
};

// The other program that reads a lossless result (none reads Game Boy tiles; batch_test reads them with
// a small reader of its own).
enum class Outside { Pil, Ffmpeg, Magick, None };

struct ImageCase {
    const char* key;
    Judge judge;
    Outside outside = Outside::Pil;
    int32_t width = 7, height = 5; // formats of whole tiles need a multiple of 8
    bool fiveBits = false;         // palettes of 5 bits per component: the picture is given such colours
};

constexpr ImageCase kImageRows[] = {
    {"pcx", Judge::Indexes},   {"bmp", Judge::Indexes},   {"png", Judge::Indexes},
    {"bmp24", Judge::Colours}, {"png24", Judge::Colours}, {"jpg", Judge::Lossy},
    {"gif", Judge::Indexes},
    {"lbm", Judge::Indexes, Outside::Ffmpeg}, {"iff", Judge::Indexes, Outside::Ffmpeg},
    {"tga", Judge::Indexes}, {"tga24", Judge::Colours},
    {"ico", Judge::Indexes},
    {"cut", Judge::Indexes, Outside::Magick},
    {"gbcel", Judge::Indexes, Outside::None, 16, 24, true},
    {"bmf", Judge::Font, Outside::None},
};

// A 7 x 5 font image: separator index 9 (the one entry at white) at columns 0, 3 and 6 of the marker
// row, glyph pixels below; every colour a multiple of 4 below index 64.
void MakeFontFrame(TFrame& frame) {
    ASSERT_TRUE(frame.SetSize(7, 5));
    TPaletteEntries p{};
    for (int i = 1; i < 64; ++i)
        p[size_t(i)] = i == 9 ? TPaletteEntry{252, 252, 252, 0}
                              : TPaletteEntry{uint8_t(4 * i), uint8_t(128 - 2 * (i & 31) * 2 % 128), uint8_t(64), 0};
    frame.SetPalettes(p, p);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            frame.SetPixel(x, y, y == 0 ? (x % 3 ? 0 : 9) : uint8_t(x % 3 ? (x * 5 + y) % 9 : 0));
}

bool FfmpegFrames(const std::string& file, std::vector<uint8_t>& rgba) {
    if (!testing::HaveTool("/usr/bin/ffmpeg")) return false;
    const std::string out = file + ".rgba";
    if (!testing::Run("/usr/bin/ffmpeg -v error -y -i " + Q(file) + " -f rawvideo -pix_fmt rgba " + Q(out) +
                      " 2>/dev/null"))
        return false;
    rgba = testing::LoadBytes(out);
    return true;
}


// Mean difference per colour component of two pictures of the same size.
double MeanDifference(const Rgba& a, const Rgba& b) {
    if (a.bytes.size() != b.bytes.size() || a.bytes.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i)
        sum += std::abs(int(a.bytes[i]) - int(b.bytes[i]));
    return sum / double(a.bytes.size());
}

TEST_F(AccessorTest, EveryWritableImageFormatRoundTripsThroughTheRegistryAndOutsideReaders) {
    TFrame usual;
    MakeFrame(usual, 7, 5, 23);        // odd width: row padding of every format
    TFrame font;
    MakeFontFrame(font);
    std::vector<std::string> written;  // the lossless files PIL reads
    std::vector<std::string> byFfmpeg; // the lossless files ffmpeg reads
    std::set<std::string> covered;
    ASSERT_FALSE(registry.WritableImages().empty());
    for (TImageFileAccessor* writer : registry.WritableImages()) {
        const std::string key = writer->GetTypeKey();
        SCOPED_TRACE(key);
        const auto row = std::find_if(std::begin(kImageRows), std::end(kImageRows),
                                      [&](const ImageCase& c) { return c.key == key; });
        if (row == std::end(kImageRows)) {
            ADD_FAILURE() << "writable image format \"" << key << "\" has no round-trip row";
            continue;
        }
        covered.insert(key);
        TFrame special;
        const bool ownPicture = row->width != 7 || row->height != 5 || row->fiveBits;
        if (ownPicture) {
            MakeFrame(special, row->width, row->height, 23);
            TPaletteEntries palette = special.Palette();
            for (TPaletteEntry& e : palette)
                if (row->fiveBits)
                    for (uint8_t* c : {&e.red, &e.green, &e.blue})
                        *c = uint8_t((*c >> 3) * 255 / 31);
            special.SetPalette(palette, true, false);
        }
        const TFrame& original = ownPicture ? special : usual;
        const std::string file = folder / (key + "." + writer->GetExtension());
        writer->Reset();
        writer->SetFileName(file);
        std::string error;
        const TFrame& source = row->judge == Judge::Font ? font : original;
        ASSERT_TRUE(writer->Write(source, nullptr, error)) << error;

        TImageFileAccessor* reader = registry.FindImageAccessorForFile(file, error);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->GetTypeKey(), key); // detection tells indexed from true-colour files
        reader->Reset();
        reader->SetFileName(file);
        ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
        EXPECT_EQ(reader->GetWidth(), original.Width());
        EXPECT_EQ(reader->GetHeight(), original.Height());

        TFrame loaded;
        ASSERT_TRUE(loaded.SetSize(original.Width(), original.Height()));
        ASSERT_TRUE(reader->Read(loaded, nullptr, error)) << error;
        if (row->judge == Judge::Lossy) {
            EXPECT_LT(MeanDifference(RgbaOf(loaded), RgbaOf(original)), 40.0);
            continue;
        }
        if (row->judge == Judge::Font) {
            EXPECT_EQ(PixelsOf(loaded), PixelsOf(font));
            EXPECT_TRUE(SameColours(loaded.Palette(), font.Palette()));
            continue;
        }
        EXPECT_EQ(reader->IsTrueColor(), row->judge == Judge::Colours);
        EXPECT_EQ(RgbaOf(loaded), RgbaOf(original));
        if (row->judge == Judge::Indexes) {
            EXPECT_EQ(PixelsOf(loaded), PixelsOf(original));
            EXPECT_TRUE(SameColours(loaded.Palette(), original.Palette()));
        }
        if (row->outside == Outside::Magick) {
            Rgba magick;
            if (MagickRgba(file, file + ".rgba", magick, original.Width(), original.Height()))
                EXPECT_EQ(magick, RgbaOf(original));
        }
        if (row->outside == Outside::Pil) written.push_back(file);
        if (row->outside == Outside::Ffmpeg) byFfmpeg.push_back(file);
    }
    for (const ImageCase& c : kImageRows)
        EXPECT_TRUE(covered.count(c.key)) << "row \"" << c.key << "\" names no writable image format";
    bool withoutFfmpeg = false;
    for (const std::string& file : byFfmpeg) {
        std::vector<uint8_t> decoded;
        if (!FfmpegFrames(file, decoded)) {
            withoutFfmpeg = true;
            break;
        }
        EXPECT_EQ(decoded, RgbaOf(usual).bytes) << file;
    }
    // Another program's reading of what we wrote.
    const std::string scratch = folder / "pil";
    if (!testing::PilConvertAll(written, scratch)) GTEST_SKIP() << "PIL not available";
    for (size_t i = 0; i < written.size(); ++i) {
        Rgba seen;
        ASSERT_TRUE(testing::PilResult(scratch, i, seen)) << written[i];
        EXPECT_EQ(seen, RgbaOf(usual)) << written[i];
    }
    if (withoutFfmpeg) GTEST_SKIP() << "ffmpeg not available";
}

TEST_F(AccessorTest, JpegReadsBackOntoTheTargetPalette) {
    // Flat 8 x 8 blocks of far-apart colours survive the lossy coding closely enough that the nearest
    // colour of the palette is the original one.
    TFrame original;
    ASSERT_TRUE(original.SetSize(16, 16));
    TPaletteEntries palette{};
    palette[0] = {0, 0, 0, 0};
    palette[1] = {255, 255, 255, 0};
    palette[2] = {255, 0, 0, 0};
    palette[3] = {0, 0, 255, 0};
    original.SetPalette(palette, true, false);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            original.SetPixel(x, y, uint8_t((x / 8) + 2 * (y / 8)));
    TImageFileAccessor& jpg = ImageFor("jpg");
    jpg.Reset();
    jpg.SetFileName(folder / "q.jpg");
    static_cast<TImageFileAccessorJpg&>(jpg).quality = 100;
    std::string error;
    ASSERT_TRUE(jpg.Write(original, nullptr, error)) << error;

    TImageFileAccessor* reader = registry.FindImageAccessorForFile(folder / "q.jpg", error);
    ASSERT_NE(reader, nullptr) << error;
    reader->Reset();
    reader->SetFileName(folder / "q.jpg");
    ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
    EXPECT_EQ(reader->GetBitsPerPixel(), 24); // the open command asks for reduction settings
    reader->reduction.useTargetPalette = true;
    reader->reduction.targetPalette = palette;
    TFrame loaded;
    ASSERT_TRUE(loaded.SetSize(16, 16));
    ASSERT_TRUE(reader->Read(loaded, nullptr, error)) << error;
    EXPECT_EQ(PixelsOf(loaded), PixelsOf(original));
    EXPECT_TRUE(SameColours(loaded.Palette(), palette));
}

// Frames of the project with distinct pictures, palettes and frame times.
void FillProject(TProject& project, int32_t width, int32_t height, int frames) {
    ASSERT_TRUE(project.SetSize(width, height, frames));
    for (int n = 1; n <= frames; ++n) {
        MakeFrame(*project.ColorFrame(n), width, height, 40 + n, n);
        project.SetFrameTime(n, 30 + 10 * n);
    }
}

// The writable animation formats the round trip knows; as for images, the test walks the registry's
// writable formats and one without a row here fails. Rows say what the format keeps: the indexes and
// palettes as they were or only the colours (true-colour files read back through reduction), the frame
// times, times to the nearest 1/60 s, or the stream's one rate (AVI: 40, 50 and 60 ms give 50 frames a
// second), and whether every frame must share one palette. A format may need frames of one size (animated
// cursors: 32 x 32). ffmpeg judges the video and animation files it reads (animated cursors: ico_test walks
// their icons instead; sprite files: batch_tools.py reads them).
enum class Keeps { Indexes, Colours };
enum class Times { Kept, Jiffies, StreamRate, None };
struct AnimationCase {
    const char* key;
    Keeps keeps;
    Times times;
    bool onePalette;
    bool byFfmpeg;
    int32_t side = 0; // 0: 9 x 6 frames
};
constexpr AnimationCase kAnimationRows[] = {
    {"flc", Keeps::Indexes, Times::Kept, false, true},
    {"gif", Keeps::Indexes, Times::Kept, false, true},
    {"ani", Keeps::Indexes, Times::Jiffies, false, false, 32},
    {"avi", Keeps::Colours, Times::StreamRate, false, true},
    {"sbmp", Keeps::Colours, Times::None, false, false},
    {"spng", Keeps::Indexes, Times::None, true, false},
    {"spr", Keeps::Indexes, Times::Kept, false, false},
};

TEST_F(AccessorTest, EveryWritableAnimationFormatRoundTripsFramesPalettesAndTimes) {
    std::set<std::string> covered;
    bool withoutFfmpeg = false;
    ASSERT_FALSE(registry.WritableAnimations().empty());
    for (TAnimationFileAccessor* writer : registry.WritableAnimations()) {
        const std::string key = writer->GetTypeKey();
        SCOPED_TRACE(key);
        const auto row = std::find_if(std::begin(kAnimationRows), std::end(kAnimationRows),
                                      [&](const AnimationCase& c) { return c.key == key; });
        if (row == std::end(kAnimationRows)) {
            ADD_FAILURE() << "writable animation format \"" << key << "\" has no round-trip row";
            continue;
        }
        covered.insert(key);
        TProject source;
        FillProject(source, row->side ? row->side : 9, row->side ? row->side : 6, 3);
        if (row->onePalette)
            for (int n = 2; n <= 3; ++n)
                source.ColorFrame(n)->SetPalette(source.ColorFrame(1)->Palette(), true, false);
        std::vector<uint8_t> expected;
        for (int n = 1; n <= 3; ++n) {
            const Rgba rgba = RgbaOf(*source.ColorFrame(n));
            expected.insert(expected.end(), rgba.bytes.begin(), rgba.bytes.end());
        }
        const std::string file = folder / ("walk." + writer->GetExtension());
        writer->Reset();
        writer->SetFileName(file);
        writer->SetProject(&source);
        std::string error;
        ASSERT_TRUE(writer->Write(*source.Animation(kLayerColour), nullptr, error)) << error;
        writer->SetProject(nullptr);

        TAnimationFileAccessor* reader = registry.FindAnimationAccessorForFile(file, false, error);
        ASSERT_NE(reader, nullptr) << error;
        ASSERT_EQ(reader->GetTypeKey(), key);
        TProject loaded;
        reader->Reset();
        reader->SetFileName(file);
        reader->SetProject(&loaded);
        ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
        ASSERT_EQ(reader->GetFrameCount(), 3);
        ASSERT_TRUE(loaded.SetSize(reader->GetWidth(), reader->GetHeight(), reader->GetFrameCount()));
        ASSERT_TRUE(reader->Read(*loaded.Animation(kLayerColour), nullptr, error)) << error;
        reader->SetProject(nullptr);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            if (row->keeps == Keeps::Indexes) {
                EXPECT_EQ(PixelsOf(*loaded.ColorFrame(n)), PixelsOf(*source.ColorFrame(n)));
                EXPECT_TRUE(SameColours(loaded.ColorFrame(n)->Palette(), source.ColorFrame(n)->Palette()));
            }
            EXPECT_EQ(RgbaOf(*loaded.ColorFrame(n)), RgbaOf(*source.ColorFrame(n)));
            const int time = source.FrameTime(n);
            if (row->times == Times::Kept) EXPECT_EQ(loaded.FrameTime(n), time);
            if (row->times == Times::Jiffies)
                EXPECT_EQ(loaded.FrameTime(n), int(std::nearbyint(std::nearbyint(time / 16.7) * 16.7)));
            if (row->times == Times::StreamRate) EXPECT_EQ(loaded.FrameTime(n), 20);
        }
        if (!row->byFfmpeg) continue;
        std::vector<uint8_t> decoded;
        if (!FfmpegFrames(file, decoded)) {
            withoutFfmpeg = true;
            continue;
        }
        // ffmpeg also shows the ring frame's picture (the first again) at the end of some builds.
        ASSERT_GE(decoded.size(), expected.size());
        decoded.resize(expected.size());
        EXPECT_EQ(decoded, expected);
    }
    for (const AnimationCase& row : kAnimationRows)
        EXPECT_TRUE(covered.count(row.key)) << "row \"" << row.key << "\" names no writable animation format";
    if (withoutFfmpeg) GTEST_SKIP() << "ffmpeg not available";
}

// ---- alpha companions -----------------------------------------------------------------------

TEST_F(AccessorTest, ImageAlphaCompanionIsWrittenReadAndRemoved) {
    TFrame colour, alpha;
    MakeFrame(colour, 6, 4, 12);
    ASSERT_TRUE(alpha.SetSize(6, 4));
    TPaletteEntries grey{};
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    alpha.SetPalette(grey, true, false);
    Paint(alpha, 256, 17);
    for (const char* key : {"pcx", "bmp", "png"}) {
        SCOPED_TRACE(key);
        TImageFileAccessor& accessor = ImageFor(key);
        const std::string name = folder / (std::string("sprite.") + key);
        accessor.Reset();
        accessor.SetFileName(name);
        std::string error;
        ASSERT_TRUE(accessor.Write(colour, &alpha, error)) << error;
        EXPECT_EQ(accessor.GetAlphaFileName(), folder / (std::string("sprite.alpha.") + key));
        EXPECT_TRUE(accessor.AlphaFileExists());
        EXPECT_TRUE(accessor.HasAlpha());

        TFrame colourBack, alphaBack;
        ASSERT_TRUE(colourBack.SetSize(6, 4));
        ASSERT_TRUE(alphaBack.SetSize(6, 4));
        accessor.Reset();
        ASSERT_TRUE(accessor.Read(colourBack, &alphaBack, error)) << error;
        EXPECT_EQ(PixelsOf(colourBack), PixelsOf(colour));
        EXPECT_EQ(PixelsOf(alphaBack), PixelsOf(alpha));
        EXPECT_EQ(accessor.GetWidth(), 6); // the companion's read does not replace the file's facts

        // Saved again without alpha: the companion would no longer belong to the file.
        ASSERT_TRUE(accessor.Write(colour, nullptr, error)) << error;
        EXPECT_FALSE(accessor.AlphaFileExists());
    }
}

TEST_F(AccessorTest, AlphaCompanionNameFollowsTheBaseNameWhateverTheExtension) {
    const struct {
        const char* file;
        const char* companion;
    } cases[] = {
        {"walk.flc", "walk.alpha.flc"},
        {"walk.animation", "walk.alpha.animation"},
        {"w.f", "w.alpha.f"},
        {"two.dots.png", "two.dots.alpha.png"},
    };
    TImageFileAccessor& accessor = ImageFor("png");
    for (const auto& c : cases) {
        accessor.SetFileName(folder / c.file);
        EXPECT_EQ(accessor.GetAlphaFileName(), folder / c.companion);
        EXPECT_FALSE(accessor.AlphaFileExists());
        testing::StoreBytes(folder / c.companion, {1});
        EXPECT_TRUE(accessor.AlphaFileExists()) << c.file;
        EXPECT_TRUE(accessor.HasAlpha());
    }
}

TEST_F(AccessorTest, AnimationAlphaCompanionOrOpaqueFill) {
    TProject project;
    FillProject(project, 5, 5, 2);
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    for (int n = 1; n <= 2; ++n)
        Paint(*project.AlphaFrame(n), 256, 50 * n);
    TAnimationFileAccessor& flc = *registry.FindAnimationAccessor("flc", true, true);
    flc.Reset();
    flc.SetFileName(folder / "a.flc");
    flc.SetProject(&project);
    std::string error;
    ASSERT_TRUE(flc.Write(*project.Animation(kLayerColour), project.Animation(kLayerAlpha), error)) << error;
    ASSERT_TRUE(std::filesystem::exists(folder / "a.alpha.flc"));

    TProject loaded;
    ASSERT_TRUE(loaded.SetSize(5, 5, 2));
    ASSERT_TRUE(loaded.EnableAlpha(true, false, 4));
    flc.Reset();
    flc.SetProject(&loaded);
    ASSERT_TRUE(flc.Read(*loaded.Animation(kLayerColour), loaded.Animation(kLayerAlpha), error)) << error;
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(PixelsOf(*loaded.AlphaFrame(n)), PixelsOf(*project.AlphaFrame(n))) << n;

    // Without a companion every alpha frame of the range becomes fully opaque for the project's depth.
    std::filesystem::remove(folder / "a.alpha.flc");
    ASSERT_TRUE(flc.Read(*loaded.Animation(kLayerColour), loaded.Animation(kLayerAlpha), error)) << error;
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(PixelsOf(*loaded.AlphaFrame(n)), std::vector<uint8_t>(25, 15)) << n;
}

// ---- frame ranges and regions -----------------------------------------------------------------

TEST_F(AccessorTest, FrameRangeAndRegionOfWritingAndReading) {
    TAnimation source(nullptr, 6, 4);
    ASSERT_TRUE(source.SetFrameCount(3, false, false));
    ASSERT_TRUE(source.EnsureSpareFrame());
    for (int n = 0; n <= 3; ++n)
        MakeFrame(*source.Frame(n), 6, 4, 30, n);
    TAnimationFileAccessor& flc = *registry.FindAnimationAccessor("flc", true, true);
    std::string error;

    // Frames 2 and 3, rectangle (2, 1) 3 x 2.
    flc.Reset();
    flc.SetFileName(folder / "part.flc");
    flc.frameOffset = 1;
    flc.count = 2;
    flc.regionLeft = 2;
    flc.regionTop = 1;
    flc.regionWidth = 3;
    flc.regionHeight = 2;
    ASSERT_TRUE(flc.Write(source, nullptr, error)) << error;
    flc.Reset();
    flc.SetFileName(folder / "part.flc");
    ASSERT_TRUE(flc.ReadOwnInfo(error)) << error;
    EXPECT_EQ(flc.GetWidth(), 3);
    EXPECT_EQ(flc.GetHeight(), 2);
    EXPECT_EQ(flc.GetFrameCount(), 2);

    // Read back at (4, 3) of 6 x 4 frames: only the 2 x 1 corner fits; the rest of the frame stays.
    TAnimation target(nullptr, 6, 4);
    ASSERT_TRUE(target.SetFrameCount(2, false, false));
    for (int n = 1; n <= 2; ++n)
        target.Frame(n)->Fill(99);
    flc.regionLeft = 4;
    flc.regionTop = 3;
    ASSERT_TRUE(flc.Read(target, nullptr, error)) << error;
    for (int n = 1; n <= 2; ++n) {
        const TFrame& got = *target.Frame(n);
        const TFrame& from = *source.Frame(n + 1);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const bool inside = x >= 4 && y == 3;
                EXPECT_EQ(got.GetPixel(x, y), inside ? from.GetPixel(x - 4 + 2, 1) : 99)
                    << n << ":" << x << "," << y;
            }
    }

    // Offset -1 takes in the spare frame; the whole frame is written when no region is given.
    flc.Reset();
    flc.SetFileName(folder / "spare.flc");
    flc.frameOffset = -1;
    flc.count = 2;
    ASSERT_TRUE(flc.Write(source, nullptr, error)) << error;
    EXPECT_EQ(flc.regionWidth, 6); // filled in by the first write
    TAnimation spare(nullptr, 6, 4);
    ASSERT_TRUE(spare.EnsureSpareFrame());
    flc.frameOffset = -1;
    flc.count = 0;
    ASSERT_TRUE(flc.Read(spare, nullptr, error)) << error;
    EXPECT_EQ(PixelsOf(*spare.Frame(0)), PixelsOf(*source.Frame(0)));
    EXPECT_EQ(PixelsOf(*spare.Frame(1)), PixelsOf(*source.Frame(1)));
}

TEST_F(AccessorTest, ImpossibleRangesAndRegionsAreRefusedWithoutAFile) {
    TAnimation source(nullptr, 6, 4);
    ASSERT_TRUE(source.SetFrameCount(2, false, false));
    struct Case {
        const char* what;
        int offset, count, left, top, width, height;
    } cases[] = {
        {"past the last frame", 1, 2, 0, 0, 0, 0},   {"spare frame missing", -1, 1, 0, 0, 0, 0},
        {"offset below -1", -2, 1, 0, 0, 0, 0},      {"region past the right edge", 0, 0, 4, 0, 3, 2},
        {"region above the top", 0, 0, 0, -1, 2, 2},
    };
    TAnimationFileAccessor& flc = *registry.FindAnimationAccessor("flc", true, true);
    for (const Case& c : cases) {
        flc.Reset();
        flc.SetFileName(folder / "bad.flc");
        flc.frameOffset = c.offset;
        flc.count = c.count;
        flc.regionLeft = c.left;
        flc.regionTop = c.top;
        flc.regionWidth = c.width;
        flc.regionHeight = c.height;
        std::string error;
        EXPECT_FALSE(flc.Write(source, nullptr, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "bad.flc")) << c.what;
    }
}

TEST_F(AccessorTest, ImagesLoadIntoFramesOfAnotherSize) {
    TFrame original;
    MakeFrame(original, 5, 3, 15);
    TImageFileAccessor& pcx = ImageFor("pcx");
    pcx.Reset();
    pcx.SetFileName(folder / "s.pcx");
    std::string error;
    ASSERT_TRUE(pcx.Write(original, nullptr, error)) << error;
    const struct { int32_t width, height; } sizes[] = {{3, 2}, {8, 6}};
    for (const auto& size : sizes) {
        TFrame frame;
        ASSERT_TRUE(frame.SetSize(size.width, size.height));
        frame.Fill(200);
        ASSERT_TRUE(pcx.Read(frame, nullptr, error)) << error;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                EXPECT_EQ(frame.GetPixel(x, y), x < 5 && y < 3 ? original.GetPixel(x, y) : 200);
    }
}

// ---- true colour -----------------------------------------------------------------------------

TEST_F(AccessorTest, TrueColourFilesGoThroughTheReductionSettings) {
    TFrame original;
    MakeFrame(original, 8, 8, 6);
    for (const char* key : {"bmp24", "png24"}) {
        SCOPED_TRACE(key);
        TImageFileAccessor& accessor = ImageFor(key);
        const std::string name = folder / (std::string("t.") + key);
        accessor.Reset();
        accessor.SetFileName(name);
        std::string error;
        ASSERT_TRUE(accessor.Write(original, nullptr, error)) << error;

        // Colour count: two colours at most.
        TFrame two;
        ASSERT_TRUE(two.SetSize(8, 8));
        accessor.Reset();
        accessor.reduction.colours = 2;
        ASSERT_TRUE(accessor.Read(two, nullptr, error)) << error;
        std::set<uint8_t> used(two.Pixels(), two.Pixels() + 64);
        EXPECT_LE(used.size(), 2u);

        // Target palette: the original palette with the colours moved; the frame keeps that palette.
        TPaletteEntries target{};
        for (int i = 0; i < 6; ++i)
            target[size_t(10 + i)] = original.Palette()[size_t(i)];
        TFrame mapped;
        ASSERT_TRUE(mapped.SetSize(8, 8));
        accessor.Reset();
        accessor.reduction.useTargetPalette = true;
        accessor.reduction.targetPalette = target;
        ASSERT_TRUE(accessor.Read(mapped, nullptr, error)) << error;
        EXPECT_TRUE(SameColours(mapped.Palette(), target));
        EXPECT_EQ(RgbaOf(mapped), RgbaOf(original));

        // A ".pal" beside the file wins over the settings.
        ASSERT_TRUE(WriteRgbPaletteFile(ReplaceExtension(name, ".pal"), original.Palette(), error)) << error;
        TFrame withPal;
        ASSERT_TRUE(withPal.SetSize(8, 8));
        accessor.Reset();
        accessor.reduction.colours = 2;
        ASSERT_TRUE(accessor.Read(withPal, nullptr, error)) << error;
        EXPECT_TRUE(SameColours(withPal.Palette(), original.Palette()));
        EXPECT_EQ(PixelsOf(withPal), PixelsOf(original));
        std::filesystem::remove(ReplaceExtension(name, ".pal"));
    }
}

TEST_F(AccessorTest, TrueColourTransparentIndexBecomesAlphaInsideTheFile) {
    TFrame original;
    MakeFrame(original, 6, 6, 8);
    for (const char* key : {"bmp24", "png24"}) {
        SCOPED_TRACE(key);
        TImageFileAccessor& accessor = ImageFor(key);
        const std::string name = folder / (std::string("k.") + key);
        testing::StoreBytes(AlphaFileName(name), {1, 2, 3}); // stale companion of an older save
        accessor.Reset();
        accessor.SetFileName(name);
        accessor.SetTransparentColor(5);
        std::string error;
        ASSERT_TRUE(accessor.Write(original, nullptr, error)) << error;
        EXPECT_FALSE(std::filesystem::exists(AlphaFileName(name))); // the alpha is inside the file

        TFrame colour, alpha;
        ASSERT_TRUE(colour.SetSize(6, 6));
        ASSERT_TRUE(alpha.SetSize(6, 6));
        accessor.Reset();
        ASSERT_TRUE(accessor.Read(colour, &alpha, error)) << error;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(alpha.Palette()[alpha.GetPixel(x, y)].red, original.GetPixel(x, y) == 5 ? 0 : 255);
    }
}

TEST_F(AccessorTest, LeastColoursDepthAsOthersSeeIt) {
    if (!testing::HaveTool(testing::kIdentify)) GTEST_SKIP() << "identify not available";
    TProject project;
    project.saveLeastColors = true;
    TFrame frame;
    MakeFrame(frame, 8, 4, 10); // indexes 0..9: 4 bits
    const struct {
        const char* key;
        const char* file;
        const char* format; // identify's view of the stored depth and the colour count
    } cases[] = {{"bmp", "l.bmp", "%z %k"}, {"png", "l.png", "%[png:IHDR.bit-depth-orig] %k"}};
    for (const auto& c : cases) {
        TImageFileAccessor& accessor = ImageFor(c.key);
        accessor.SetProject(&project);
        accessor.Reset();
        accessor.SetFileName(folder / c.file);
        std::string error;
        ASSERT_TRUE(accessor.Write(frame, nullptr, error)) << error;
        accessor.SetProject(nullptr);
        const std::string seen = testing::Capture(std::string(testing::kIdentify) + " -format '" + c.format +
                                                  "' " + Q(folder / c.file));
        EXPECT_EQ(seen, "4 10") << c.key;
    }
}

// ---- palettes --------------------------------------------------------------------------------

TEST_F(AccessorTest, PaletteAccessorsRoundTripAndReportFailuresInTheErrorArgument) {
    // Only full and empty components: every palette format, RGB 555 too, stores them exactly.
    TPaletteEntries primaries{};
    for (int i = 0; i < 256; ++i) {
        auto full = [i](int bit) { return uint8_t(i & bit ? 255 : 0); };
        primaries[size_t(i)] = {full(1), full(2), full(4), 0};
    }
    ASSERT_GT(registry.GetPaletteAccessorCount(), 0);
    for (int n = 0; n < registry.GetPaletteAccessorCount(); ++n) {
        TPaletteFileAccessor& accessor = *registry.GetPaletteAccessor(n);
        SCOPED_TRACE(accessor.GetTypeKey());
        const std::string name = folder / (accessor.GetTypeKey() + "." + accessor.GetExtension());
        std::string error = "stale";
        ASSERT_TRUE(accessor.WritePalette(name, primaries, error)) << error;
        EXPECT_EQ(error, "");

        error.clear();
        TPaletteFileAccessor* reader = registry.FindPaletteAccessorForFile(name, error);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->GetTypeKey(), accessor.GetTypeKey());
        TPaletteEntries back = TestPalette();
        error = "stale";
        ASSERT_TRUE(reader->ReadPalette(name, back, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(back, primaries);

        const std::string missing = folder / "missing.pal";
        TPaletteEntries untouched = TestPalette();
        EXPECT_FALSE(accessor.ReadPalette(missing, untouched, error));
        EXPECT_EQ(error, "Error while loading Palette File!\r\n" + missing);
        EXPECT_EQ(untouched, TestPalette());

        const std::string unwritable = folder / "no-such-folder/p.pal";
        EXPECT_FALSE(accessor.WritePalette(unwritable, primaries, error));
        EXPECT_EQ(error, "Error while saving Palette File!\r\n" + unwritable);
        EXPECT_FALSE(std::filesystem::exists(unwritable));
    }
}

// ---- failing saves ----------------------------------------------------------------------------

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes beyond `bytes` fail (EFBIG) while this lives: a disk that fills up half-way through a save.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(AccessorTest, SaveFailingHalfWayLeavesFileAndCompanionAsTheyWere) {
    TProject project;
    FillProject(project, 64, 64, 4);
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    TAnimationFileAccessor& flc = *registry.FindAnimationAccessor("flc", true, true);
    flc.Reset();
    flc.SetFileName(folder / "keep.flc");
    flc.SetProject(&project);
    std::string error;
    ASSERT_TRUE(flc.Write(*project.Animation(kLayerColour), project.Animation(kLayerAlpha), error)) << error;
    const auto oldFile = testing::LoadBytes(folder / "keep.flc");
    const auto oldCompanion = testing::LoadBytes(folder / "keep.alpha.flc");
    const auto entries = FolderEntries(folder.Path());

    for (int n = 1; n <= 4; ++n)
        Paint(*project.ColorFrame(n), 200, 7 * n); // the new pictures need more than the limit
    {
        FileSizeLimit limit(4096);
        flc.Reset();
        flc.SetProject(&project);
        EXPECT_FALSE(flc.Write(*project.Animation(kLayerColour), project.Animation(kLayerAlpha), error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing::LoadBytes(folder / "keep.flc"), oldFile);
    EXPECT_EQ(testing::LoadBytes(folder / "keep.alpha.flc"), oldCompanion);
    EXPECT_EQ(FolderEntries(folder.Path()), entries); // no temporary file left behind

    // A refused allocation half-way through an image save, and a failure of the file itself after
    // the companion was ready: the same guarantee.
    TFrame frame, alpha;
    MakeFrame(frame, 64, 64, 200);
    MakeFrame(alpha, 64, 64, 1); // one level: a companion far smaller than the picture
    TImageFileAccessor& png = ImageFor("png");
    png.Reset();
    png.SetFileName(folder / "keep.png");
    ASSERT_TRUE(png.Write(frame, &alpha, error)) << error;
    const auto oldPng = testing::LoadBytes(folder / "keep.png");
    const auto oldPngCompanion = testing::LoadBytes(folder / "keep.alpha.png");
    const auto pngEntries = FolderEntries(folder.Path());
    uint32_t seed = 1;
    for (int64_t i = 0; i < frame.PixelCount(); ++i) // noise: no coding makes it small
        frame.Pixels()[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    services.memory.freeBytes = 1000;
    EXPECT_FALSE(png.Write(frame, nullptr, error));
    services.memory.freeBytes = uint64_t(8) << 30;
    {
        FileSizeLimit limit(2048);
        EXPECT_FALSE(png.Write(frame, &alpha, error));
    }
    EXPECT_EQ(testing::LoadBytes(folder / "keep.png"), oldPng);
    EXPECT_EQ(testing::LoadBytes(folder / "keep.alpha.png"), oldPngCompanion);
    EXPECT_EQ(FolderEntries(folder.Path()), pngEntries);
}

// A companion that cannot take its place after the file itself was replaced: the previous file (and a
// companion already replaced) comes back, and the message names the companion. A folder in the way
// of the palette companion of a true-colour save is seen before anything is written.
TEST_F(AccessorTest, CompanionRefusingItsPlaceRestoresThePreviousFiles) {
    const std::string file = folder / "set.bin", first = folder / "set.first", second = folder / "set.second";
    const std::vector<uint8_t> oldFile{1, 2, 3}, oldFirst{4, 5}, newBytes{9, 9, 9, 9};
    testing::StoreBytes(file, oldFile);
    testing::StoreBytes(first, oldFirst);
    auto writeNew = [&](const std::string& name, std::string& error) {
        return SaveWholeFile(name, newBytes, error);
    };
    // The second companion's place is taken while the save runs, after the checks made at its start.
    auto blockSecond = [&](const std::string& name, std::string& error) {
        return SaveWholeFile(name, newBytes, error) && ::mkdir(second.c_str(), 0755) == 0;
    };
    std::string error;
    EXPECT_FALSE(SaveFileSet(file, writeNew, {{first, writeNew}, {second, blockSecond}}, error));
    EXPECT_EQ(error, Text("STRING_CONST.formats.error.companionRestored", {second, file}));
    EXPECT_EQ(testing::LoadBytes(file), oldFile);
    EXPECT_EQ(testing::LoadBytes(first), oldFirst);
    ::rmdir(second.c_str());
    // Without a previous file the new one goes again.
    const std::string fresh = folder / "fresh.bin";
    EXPECT_FALSE(SaveFileSet(fresh, writeNew, {{second, blockSecond}}, error));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    ::rmdir(second.c_str());
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"set.bin", "set.first"}));

    TFrame frame;
    MakeFrame(frame, 16, 8, 30);
    for (const char* key : {"bmp24", "png24"}) {
        SCOPED_TRACE(key);
        TImageFileAccessor& accessor = ImageFor(key);
        const std::string name = folder / (std::string("pal_") + key + "." + accessor.GetExtension());
        const std::string palette = ReplaceExtension(name, ".pal");
        testing::StoreBytes(name, oldFile);
        ASSERT_EQ(::mkdir(palette.c_str(), 0755), 0);
        accessor.Reset();
        accessor.saveTrueColorWithPalette = true;
        accessor.SetFileName(name);
        EXPECT_FALSE(accessor.Write(frame, nullptr, error));
        EXPECT_NE(error.find(palette), std::string::npos) << error;
        EXPECT_EQ(testing::LoadBytes(name), oldFile);
        ::rmdir(palette.c_str());
        ASSERT_TRUE(accessor.Write(frame, nullptr, error)) << error;
        EXPECT_EQ(std::filesystem::file_size(palette), 768u);
    }
}

TEST_F(AccessorTest, FliIsReadOnly) {
    TAnimation animation(nullptr, 4, 4);
    TAnimationFileAccessor* fli = registry.FindAnimationAccessor("fli", true, false);
    ASSERT_NE(fli, nullptr);
    EXPECT_FALSE(fli->CanWrite());
    fli->Reset();
    fli->SetFileName(folder / "x.fli");
    std::string error;
    EXPECT_FALSE(fli->Write(animation, nullptr, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "x.fli"));
}

} // namespace
} // namespace quillet
