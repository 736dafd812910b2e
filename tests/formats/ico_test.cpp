// Icons, cursors and animated cursors: icotool- and ImageMagick-made icons (fixtures/ico) decode like
// PIL decodes them, masks included; the icons we write pass `icotool -l` and decode in PIL and
// ImageMagick with their masks; the hot spot follows the project; our animated cursors are walked by a
// small RIFF parser here; malformed icons and animated cursors give their messages.
#include "base/texts.h"
#include "formats/detect.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/file_bytes.h"
#include "formats/ico_accessor.h"
#include "formats/ico_codec.h"
#include "formats/image_tools.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace quillet {
namespace {

using namespace quillet::testing;

// Builds an absolute path from the source-tree root, so fixtures are found whatever the working
// directory of the test run.
std::string Fixture(const std::string& file) {
    return std::string(QUILLET_SOURCE_DIR) + "/tests/formats/fixtures/ico/" + file;
}

// A full 256-entry palette whose channels wrap as uint8_t. For example, entry 100 with salt 0
// gives red 300 mod 256 = 44, green 150 and blue 1700 mod 256 = 164. A non-zero salt shifts red
// and blue, so frames painted with different salts carry different palettes.
TPaletteEntries Ramp(int salt = 0) {
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i * 3 + salt), uint8_t(250 - i), uint8_t(i * 17 + salt), 0};
    return palette;
}

// Sizes the frame, gives it the Ramp palette and fills it with a diagonal pattern of indexes below
// `colours`. For example, (2, 1) with salt 0 and 14 colours gets (10 + 3) % 14 = 13. Because
// ASSERT_TRUE returns from this void helper on failure, a failed SetSize leaves the frame
// unpainted.
void Paint(TFrame& frame, int32_t w, int32_t h, int colours, int salt = 0) {
    ASSERT_TRUE(frame.SetSize(w, h));
    frame.SetPalette(Ramp(salt), true, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            frame.SetPixel(x, y, uint8_t((x * 5 + y * 3 + salt) % colours));
}

// RGBA of a frame with alpha 0 where the pixel is `transparent`.
Rgba Seen(const TFrame& frame, int32_t transparent, const TFrame* alpha = nullptr) {
    Rgba out{frame.Width(), frame.Height(), {}};
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const uint8_t v = frame.GetPixel(x, y);
            const TPaletteEntry& e = frame.Palette()[v];
            // With an alpha frame, the level is the red channel of that frame's palette entry at
            // the pixel. Otherwise only the index equal to `transparent` is clear, so passing -1
            // makes every pixel opaque, since v is always 0 to 255.
            const uint8_t a = alpha ? alpha->Palette()[alpha->GetPixel(x, y)].red : v == transparent ? 0 : 255;
            out.bytes.insert(out.bytes.end(), {e.red, e.green, e.blue, a});
        }
    return out;
}

// Colours only count where the pixel is visible: a masked pixel may carry any colour.
void ExpectSameVisible(const Rgba& ours, const Rgba& theirs, int tolerance = 0) {
    // Equal widths and equal byte counts together imply equal heights.
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.bytes.size(), theirs.bytes.size());
    for (size_t i = 0; i < ours.bytes.size(); i += 4) {
        // Both sides must agree on which pixels are fully clear before any colour is compared.
        ASSERT_EQ(ours.bytes[i + 3] == 0, theirs.bytes[i + 3] == 0) << "pixel " << i / 4;
        // Colour is skipped only where the reference is clear. The tolerance then applies to each
        // of the four channels, alpha included.
        if (theirs.bytes[i + 3] == 0) continue;
        for (size_t c = 0; c < 4; ++c)
            ASSERT_LE(std::abs(int(ours.bytes[i + c]) - int(theirs.bytes[i + c])), tolerance) << "pixel " << i / 4;
    }
}

// Every test gets fresh fake services, a temporary folder and its own accessor registry.
class IcoTest : public ::testing::Test {
protected:
    FakeServices services;
    TempFolder dir;
    TFileAccessorManager registry;

    // Both helpers hand back the registry's accessor for the extension. For cursors this is the
    // same object the file-based lookup returns, so tests Reset it before each use.
    TImageFileAccessor& Icons() { return *registry.FindImageAccessor("ico", true, true); }
    TAnimationFileAccessor& Cursors() { return *registry.FindAnimationAccessor("ani", true, true); }
};

// ---- reading tool-made icons --------------------------------------------------------------------

TEST_F(IcoTest, ToolMadeIconsDecodeLikePilWithTheirMasks) {
    // Every fixture is expected to be 13 by 7 and to be detected as "ico" from the file itself,
    // including the .cur one.
    const char* files[] = {"icotool_1.ico", "icotool_4.ico", "icotool_8.ico", "icotool_8.cur",
                           "icotool_32.ico", "icotool_png.ico", "im_32.ico", "hand_24.ico"};
    std::vector<std::string> paths;
    for (const char* f : files) {
        paths.push_back(Fixture(f));
        std::string key, error;
        ASSERT_TRUE(DetectFileType(paths.back(), true, key, error));
        EXPECT_EQ(key, "ico") << f;
    }
    // PIL converts the whole batch at once, and its results are fetched by position, so paths and
    // results share the index i. Without PIL the whole test is skipped.
    if (!PilConvertAll(paths, dir / "pil")) GTEST_SKIP() << "PIL not available";
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(files[i]);
        TImageFileAccessor& icons = Icons();
        icons.Reset();
        icons.SetFileName(paths[i]);
        std::string error;
        ASSERT_TRUE(icons.ReadOwnInfo(error)) << error;
        EXPECT_EQ(icons.GetWidth(), 13);
        EXPECT_EQ(icons.GetHeight(), 7);
        TFrame frame, alpha;
        ASSERT_TRUE(frame.SetSize(13, 7));
        ASSERT_TRUE(alpha.SetSize(13, 7));
        // An alpha frame is passed only for icons that carry alpha or have 24 bits per pixel.
        // Other depths must decode into the colour frame alone.
        const bool trueColour = icons.HasAlpha() || icons.GetBitsPerPixel() == 24;
        ASSERT_TRUE(icons.Read(frame, trueColour ? &alpha : nullptr, error)) << error;
        Rgba theirs;
        ASSERT_TRUE(PilResult(dir / "pil", i, theirs));
        // 32-bit alpha is compared as levels; the reduction to 256 colours keeps these few colours.
        const Rgba ours = Seen(frame, icons.GetTransparentColor(), icons.HasAlpha() ? &alpha : nullptr);
        // PIL leaves a cursor's AND mask unread; ImageMagick applies it.
        if (std::string(files[i]).ends_with(".cur") && !MagickRgba(paths[i], dir / "magick", theirs, 13, 7))
            continue;
        // Icons with alpha must match PIL exactly, alpha levels included. Masked icons are
        // compared only where pixels are visible.
        if (icons.HasAlpha())
            EXPECT_EQ(ours, theirs);
        else
            ExpectSameVisible(ours, theirs);
    }
}

// A 1-bit icon leaves the mask the highest free index. A 256-index icon has no free index, so the
// mask reuses the colour under the first masked bit. An unmasked icon comes back untouched.
TEST_F(IcoTest, MaskBecomesTheHighestFreeIndexOrThePixelUnderTheFirstMaskedBit) {
    // 1 bit: indexes 0 and 255 only, so the mask takes 254, coloured red 0, green 128, blue 128.
    TImageFileAccessor& icons = Icons();
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(13, 7));
    std::string error;
    icons.Reset();
    icons.SetFileName(Fixture("icotool_1.ico"));
    ASSERT_TRUE(icons.Read(frame, nullptr, error)) << error;
    // 254 is the highest index used by neither 0 nor 255.
    EXPECT_EQ(icons.GetTransparentColor(), 254);
    EXPECT_EQ(frame.Palette()[254].green, 128);
    EXPECT_EQ(frame.Palette()[254].blue, 128);
    // 91 = 13 × 7, every pixel of the icon.
    for (int32_t i = 0; i < 91; ++i) {
        const uint8_t v = frame.GetPixel(i % 13, i / 13);
        EXPECT_TRUE(v == 0 || v == 255 || v == 254) << int(v);
    }
    // An icon of all 256 indexes: the colour under the first masked bit, bottom row first.
    TFrame full;
    // Paint sets size and palette. The loop below then overwrites every pixel so that indexes 0 to
    // 255 each appear exactly once, row by row, leaving no free index for the mask.
    Paint(full, 16, 16, 256);
    for (int32_t i = 0; i < 256; ++i)
        full.SetPixel(i % 16, i / 16, uint8_t(i));
    icons.Reset();
    // Index 200 sits at 200 % 16 = 8, 200 / 16 = 12. It is the only masked pixel, so it is the
    // first masked bit whichever row the scan starts from.
    icons.SetTransparentColor(200); // masks the pixel at (8, 12)
    icons.SetFileName(dir / "full.ico");
    ASSERT_TRUE(icons.Write(full, nullptr, error)) << error;
    icons.Reset();
    // Reset keeps the file name set before it, so this reads full.ico back into the same frame.
    ASSERT_TRUE(icons.Read(full, nullptr, error)) << error;
    EXPECT_EQ(icons.GetTransparentColor(), 200);
    // Without masked pixels nothing changes: palette and pixels as written, no transparent colour.
    TFrame plain, back;
    // 9 by 5 using 12 colours. The pixel comparison below covers all 45 pixels.
    Paint(plain, 9, 5, 12);
    icons.Reset();
    icons.SetFileName(dir / "plain.ico");
    ASSERT_TRUE(icons.Write(plain, nullptr, error)) << error;
    ASSERT_TRUE(back.SetSize(9, 5));
    ASSERT_TRUE(icons.Read(back, nullptr, error)) << error;
    // -1 is what the accessor reports when no pixel was masked.
    EXPECT_EQ(icons.GetTransparentColor(), -1);
    EXPECT_TRUE(SameColours(back.Palette(), plain.Palette()));
    EXPECT_EQ(std::vector<uint8_t>(back.Pixels(), back.Pixels() + 45),
              std::vector<uint8_t>(plain.Pixels(), plain.Pixels() + 45));
}

// With an alpha frame and a project whose alphaBits is 4, mask bits become alpha levels 0 and 15
// (the top of 4 bits) instead of a transparent index.
TEST_F(IcoTest, MaskWithAnAlphaFrameBecomesLevelsOfTheProjectDepth) {
    TProject project;
    project.depths.alphaBits = 4;
    TImageFileAccessor& icons = Icons();
    icons.Reset();
    icons.SetProject(&project);
    icons.SetFileName(Fixture("icotool_8.ico"));
    TFrame frame, alpha;
    ASSERT_TRUE(frame.SetSize(13, 7));
    ASSERT_TRUE(alpha.SetSize(13, 7));
    std::string error;
    ASSERT_TRUE(icons.Read(frame, &alpha, error)) << error;
    // Detached at once, so the accessor, which lives as long as the fixture, keeps no pointer to
    // this local project.
    icons.SetProject(nullptr);
    // The mask went into the alpha frame, so no colour index is reserved for it.
    EXPECT_EQ(icons.GetTransparentColor(), -1);
    int clear = 0;
    for (int32_t i = 0; i < 91; ++i) {
        const uint8_t level = alpha.GetPixel(i % 13, i / 13);
        // Only the two extremes may appear: 0 for masked and 15 for opaque.
        ASSERT_TRUE(level == 0 || level == 15) << int(level);
        clear += level == 0;
    }
    EXPECT_GT(clear, 0);
    // The top level maps to full intensity in the alpha palette.
    EXPECT_EQ(alpha.Palette()[15].red, 255);
}

// Frames narrower, wider, shorter and taller than the 13 by 7 icon. The overlap must match a full
// read, and the rest must keep the fill value.
TEST_F(IcoTest, IconsAreClippedToFramesSmallerAndLargerInBothDirections) {
    TImageFileAccessor& icons = Icons();
    std::string error;
    TFrame whole;
    ASSERT_TRUE(whole.SetSize(13, 7));
    icons.Reset();
    icons.SetFileName(Fixture("icotool_8.ico"));
    ASSERT_TRUE(icons.Read(whole, nullptr, error)) << error;
    struct Size {
        int32_t w, h;
    } sizes[] = {{5, 3}, {20, 10}, {5, 10}, {20, 3}};
    for (const Size& size : sizes) {
        TFrame frame;
        ASSERT_TRUE(frame.SetSize(size.w, size.h));
        // 77 marks pixels the icon does not cover, so any write outside the overlap shows up.
        frame.Fill(77);
        icons.Reset();
        // No SetFileName is needed, since Reset keeps the fixture's name.
        ASSERT_TRUE(icons.Read(frame, nullptr, error)) << error;
        for (int32_t y = 0; y < size.h; ++y)
            for (int32_t x = 0; x < size.w; ++x)
                ASSERT_EQ(frame.GetPixel(x, y), x < 13 && y < 7 ? whole.GetPixel(x, y) : 77)
                    << size.w << "x" << size.h << " at " << x << "," << y;
    }
}

// ---- writing ---------------------------------------------------------------------------------

TEST_F(IcoTest, OurIconsPassIcotoolAndDecodeInPilAndImageMagickWithTheirMasks) {
    TFrame frame, alpha;
    // 11 by 6 with 14 colours, which fits a 16-entry palette when least colours are saved.
    Paint(frame, 11, 6, 14);
    ASSERT_TRUE(alpha.SetSize(11, 6));
    alpha.SetPalette(GreyPalette(256), true, false);
    for (int32_t i = 0; i < 66; ++i)
        alpha.SetPixel(i % 11, i / 11, uint8_t(i % 3 == 0 ? 0 : 40 + i));
    // Each case sets saveLeastColors, the transparent index and whether alpha is written, and
    // gives the depth and palette text icotool must list.
    struct Case {
        const char* file;
        bool least;
        int32_t transparent;
        bool withAlpha;
        const char* listed;
    } cases[] = {
        {"least.ico", true, 3, false, "--bit-depth=4 --palette-size=16"},
        {"eight.ico", false, 7, false, "--bit-depth=8 --palette-size=256"},
        {"alpha.ico", false, -1, true, "--bit-depth=32"},
    };
    std::vector<std::string> files;
    std::vector<Rgba> expected;
    std::string listing;
    for (const Case& c : cases) {
        TImageFileAccessor& icons = Icons();
        icons.Reset();
        icons.saveLeastColors = c.least;
        icons.SetTransparentColor(c.transparent);
        icons.SetFileName(dir / c.file);
        std::string error;
        ASSERT_TRUE(icons.Write(frame, c.withAlpha ? &alpha : nullptr, error)) << error;
        // Alpha goes into the icon itself, never into a separate alpha file.
        EXPECT_FALSE(icons.AlphaFileExists());
        files.push_back(dir / c.file);
        expected.push_back(Seen(frame, c.transparent, c.withAlpha ? &alpha : nullptr));
        // The listing is checked only where icotool is installed. The PIL and ImageMagick checks
        // below are independent of it.
        if (HaveTool("/usr/bin/icotool")) {
            listing = Capture("/usr/bin/icotool -l " + Q(files.back()) + " 2>&1");
            EXPECT_NE(listing.find(std::string("--icon --index=1 --width=11 --height=6 ") + c.listed),
                      std::string::npos)
                << listing;
        }
    }
    if (!PilConvertAll(files, dir / "pil")) GTEST_SKIP() << "PIL not available";
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        Rgba pil, magick;
        ASSERT_TRUE(PilResult(dir / "pil", i, pil));
        // Case 2 is the alpha icon and must match exactly. The masked icons are compared only
        // where visible.
        if (i == 2) EXPECT_EQ(pil, expected[i]);
        else ExpectSameVisible(expected[i], pil);
        if (MagickRgba(files[i], dir / "magick", magick, 11, 6)) {
            if (i == 2) EXPECT_EQ(magick, expected[i]);
            else ExpectSameVisible(expected[i], magick);
        }
    }
}

// A read cursor sets the project's hot spot, but a later write takes the type and hot spot from
// whichever project is attached at that moment.
TEST_F(IcoTest, TheHotSpotComesFromTheProjectBeingSavedNeverFromTheLastFileRead) {
    TImageFileAccessor& icons = Icons();
    TProject source;
    icons.Reset();
    icons.SetProject(&source);
    icons.SetFileName(Fixture("icotool_8.cur"));
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(13, 7));
    std::string error;
    ASSERT_TRUE(icons.Read(frame, nullptr, error)) << error;
    EXPECT_EQ(source.projectType, kProjectCursor);
    EXPECT_EQ(source.hotSpotX, 3);
    EXPECT_EQ(source.hotSpotY, 5);
    // Another project saved through the same accessor is an icon project: an icon comes out.
    TProject other;
    icons.Reset();
    icons.SetProject(&other);
    icons.SetFileName(dir / "other.ico");
    ASSERT_TRUE(icons.Write(frame, nullptr, error)) << error;
    // The word at offset 2 of the icon header is the resource type: 1 for an icon, 2 for a cursor.
    EXPECT_EQ(GetU16(LoadBytes(dir / "other.ico"), 2), 1u);
    // The cursor project saves a cursor with its own hot spot, moved since it was read.
    source.hotSpotX = 6;
    icons.Reset();
    icons.SetProject(&source);
    icons.SetFileName(dir / "again.ico");
    ASSERT_TRUE(icons.Write(frame, nullptr, error)) << error;
    icons.SetProject(nullptr);
    const std::vector<uint8_t> bytes = LoadBytes(dir / "again.ico");
    EXPECT_EQ(GetU16(bytes, 2), 2u);
    // In a cursor's first directory entry, offsets 10 and 12 hold the hot spot x and y. The x
    // shows the moved value 6, while y keeps the 5 that was read.
    EXPECT_EQ(GetU16(bytes, 10), 6u);
    EXPECT_EQ(GetU16(bytes, 12), 5u);
    if (HaveTool("/usr/bin/icotool")) {
        const std::string listing = Capture("/usr/bin/icotool -l " + Q(dir / "again.ico"));
        EXPECT_NE(listing.find("--cursor --index=1 --width=13 --height=7 --bit-depth=8"), std::string::npos);
        EXPECT_NE(listing.find("--hotspot-x=6 --hotspot-y=5"), std::string::npos) << listing;
    }
    // Pictures beyond what the directory can state are refused.
    TFrame big;
    // The directory stores a width in one byte, so 257 cannot be stated.
    ASSERT_TRUE(big.SetSize(257, 2));
    // No Reset here, and the project was already detached, so only the file name changes.
    icons.SetFileName(dir / "big.ico");
    EXPECT_FALSE(icons.Write(big, nullptr, error));
    EXPECT_EQ(error, Text("STRING_CONST.ico.error.tooLarge") + " [" + dir / "big.ico" + "]");
}

// ---- malformed icons ---------------------------------------------------------------------------

TEST_F(IcoTest, MalformedIconsGiveTheirMessages) {
    const std::vector<uint8_t> good = LoadBytes(Fixture("icotool_8.ico")); // image at 22, palette at 62
    // Writes each value as four little-endian bytes at its offset, dropping bytes past the end. If
    // keep is non-negative, the file is then truncated to keep bytes. Offset 18 is the image
    // offset in the first directory entry. Offsets 22, 26, 30, 36 and 38 are the bitmap header's
    // size, width, height, bit count and compression.
    auto patched = [&](std::initializer_list<std::pair<size_t, uint32_t>> words, int64_t keep = -1) {
        std::vector<uint8_t> data = good;
        for (auto [at, value] : words)
            for (int i = 0; i < 4 && at + size_t(i) < data.size(); ++i)
                data[at + size_t(i)] = uint8_t(value >> (8 * i));
        if (keep >= 0) data.resize(size_t(keep));
        return data;
    };
    // Three message texts looked up by key: cut-short directories, data that cannot be read, and
    // contents the decoder rejects.
    const std::string opening = Text("STRING_CONST.001A"), reading = Text("STRING_CONST.0037"),
                      invalid = Text("STRING_CONST.ico.error.invalid");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"directory cut short", patched({}, 21), opening},
        {"type 3", patched({{2, 3}}), invalid},
        {"image offset beyond the file", patched({{18, 5000}}), reading},
        {"information header cut short", patched({}, 22 + 39), reading},
        {"header size 12", patched({{22, 12}}), invalid},
        {"header size beyond the file", patched({{22, 100000}}), invalid},
        {"width 0", patched({{26, 0}}), invalid},
        {"negative width", patched({{26, 0xFFFFFFF0}}), invalid},
        {"height 1", patched({{30, 1}}), invalid},
        {"bit count 3", patched({{36, 3}}), invalid},
        {"compressed bitmap", patched({{38, 1}}), invalid},
        {"colour rows cut short", patched({}, 22 + 40 + 1024 + 50), reading},
        {"mask rows cut short", patched({}, int64_t(good.size()) - 1), reading},
        {"height beyond the rows", patched({{30, 200}}), reading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcoPicture picture;
        std::string error;
        EXPECT_FALSE(DecodeIco(c.bytes, "bad.ico", picture, error));
        // Every error is the message followed by the file name in brackets.
        EXPECT_EQ(error, c.message + " [bad.ico]");
    }
    // A damaged PNG inside: the header already fails.
    std::vector<uint8_t> png = LoadBytes(Fixture("icotool_png.ico"));
    png[22 + 20] ^= 0xFF; // inside the IHDR chunk, so its checksum fails
    IcoPicture picture;
    std::string error;
    // Only failure is required here. The message text is not checked.
    EXPECT_FALSE(DecodeIco(png, "bad.ico", picture, error));
}

// ---- animated cursors ------------------------------------------------------------------------

// A small RIFF walker of our own: chunk identifiers with their sizes and bodies, LIST types named.
struct RiffChunk {
    std::string id;
    uint32_t size = 0;
    std::vector<uint8_t> body;
};

// Reads chunks between `from` and `to`: a four-character id, a little-endian size, then the body.
// It stops at the first chunk that would run past `to`, which silently drops a truncated chunk.
// Odd sizes are followed by one pad byte, so a chunk of size 5 at offset 12 puts the next one at
// 12 + 8 + 5 + 1 = 26.
std::vector<RiffChunk> WalkRiff(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    std::vector<RiffChunk> chunks;
    while (from + 8 <= to) {
        RiffChunk c;
        c.id.assign(bytes.begin() + int64_t(from), bytes.begin() + int64_t(from) + 4);
        c.size = GetU32(bytes.data(), from + 4);
        if (from + 8 + c.size > to) break;
        c.body.assign(bytes.begin() + int64_t(from) + 8, bytes.begin() + int64_t(from + 8 + c.size));
        chunks.push_back(std::move(c));
        from += 8 + chunks.back().size + (chunks.back().size & 1);
    }
    return chunks;
}

TEST_F(IcoTest, AnimatedCursorCarriesRatesListSizeHotSpotAndFramesBack) {
    TProject source;
    ASSERT_TRUE(source.SetSize(32, 32, 3));
    // Delays in milliseconds. Written as jiffies of about 16.7 ms, they give 6, 1 and 3, with 0
    // raised to one jiffy.
    const int delays[] = {100, 0, 50};
    for (int n = 1; n <= 3; ++n) {
        Paint(*source.ColorFrame(n), 32, 32, 30 + n, n);
        source.SetFrameTime(n, delays[n - 1]);
    }
    source.projectType = kProjectCursor;
    source.hotSpotX = 7;
    source.hotSpotY = 9;
    TAnimationFileAccessor& cursors = Cursors();
    cursors.Reset();
    cursors.SetProject(&source);
    const std::string file = dir / "walk.ani";
    cursors.SetFileName(file);
    std::string error;
    ASSERT_TRUE(cursors.Write(*source.Animation(kLayerColour), nullptr, error)) << error;

    const std::vector<uint8_t> bytes = LoadBytes(file);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size counts everything after the id and the size word.
    EXPECT_EQ(GetU32(bytes.data(), 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "ACON");
    // The top-level walk starts after "RIFF", the size and the form type.
    const std::vector<RiffChunk> top = WalkRiff(bytes, 12, bytes.size());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].id, "anih");
    EXPECT_EQ(GetU32(top[0].body.data(), 4), 3u);  // frames
    EXPECT_EQ(GetU32(top[0].body.data(), 8), 3u);  // steps
    EXPECT_EQ(GetU32(top[0].body.data(), 32), 1u); // flags: icons, no sequence
    ASSERT_EQ(top[1].id, "rate");
    // The rate chunk holds the three jiffy counts as little-endian words.
    EXPECT_EQ(top[1].body, (std::vector<uint8_t>{6, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
    ASSERT_EQ(top[2].id, "LIST");
    // Each icon chunk is 8 header bytes plus a 2238-byte body, 2246 in all. The extra 4 is the
    // "fram" list type.
    EXPECT_EQ(top[2].size, 3u * 2246 + 4);
    EXPECT_EQ(std::string(top[2].body.begin(), top[2].body.begin() + 4), "fram");
    // Icon chunks start after the four-byte list type.
    const std::vector<RiffChunk> icons = WalkRiff(top[2].body, 4, top[2].body.size());
    ASSERT_EQ(icons.size(), 3u);
    std::vector<std::string> extracted;
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(icons[i].id, "icon");
        // 2238 = 6 header + 16 directory entry + 40 bitmap header + 1024 palette + 32 × 32 pixel
        // bytes + 32 mask rows of 4 bytes.
        EXPECT_EQ(icons[i].size, 2238u);
        EXPECT_EQ(GetU16(icons[i].body.data(), 2), 2u); // cursors, with the project's hot spot
        EXPECT_EQ(GetU16(icons[i].body.data(), 10), 7u);
        EXPECT_EQ(GetU16(icons[i].body.data(), 12), 9u);
        extracted.push_back(dir / ("frame" + std::to_string(i) + ".ico"));
        StoreBytes(extracted.back(), icons[i].body);
    }
    // PIL reads each icon chunk as the frame it came from.
    if (PilConvertAll(extracted, dir / "pil"))
        for (size_t i = 0; i < extracted.size(); ++i) {
            Rgba pil;
            ASSERT_TRUE(PilResult(dir / "pil", i, pil));
            // The reference treats every pixel as opaque, so the written icon must carry no masked
            // pixels.
            EXPECT_EQ(pil, Seen(*source.ColorFrame(int(i) + 1), -1)) << i;
        }

    // Looking the file up must yield the same accessor object the test wrote with.
    TAnimationFileAccessor* reader = registry.FindAnimationAccessorForFile(file, false, error);
    ASSERT_EQ(reader, &cursors);
    TProject loaded;
    reader->Reset();
    reader->SetProject(&loaded);
    reader->SetFileName(file);
    ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
    ASSERT_EQ(reader->GetFrameCount(), 3);
    ASSERT_TRUE(loaded.SetSize(32, 32, 3));
    ASSERT_TRUE(reader->Read(*loaded.Animation(kLayerColour), nullptr, error)) << error;
    const int times[] = {100, 17, 50}; // 6, 1 and 3 jiffies of 16.7 ms
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Seen(*loaded.ColorFrame(n), -1), Seen(*source.ColorFrame(n), -1)) << n;
        // 0 ms was stored as one jiffy, so it reads back as 17 ms.
        EXPECT_EQ(loaded.FrameTime(n), times[n - 1]) << n;
    }
    EXPECT_EQ(loaded.hotSpotX, 7);
    EXPECT_EQ(loaded.hotSpotY, 9);

    // Anything but 32 x 32 is refused and nothing is written.
    TProject small;
    ASSERT_TRUE(small.SetSize(16, 32, 1));
    cursors.Reset();
    cursors.SetProject(&small);
    cursors.SetFileName(dir / "small.ani");
    EXPECT_FALSE(cursors.Write(*small.Animation(kLayerColour), nullptr, error));
    EXPECT_EQ(error, Text("STRING_CONST.ani.error.size") + " [" + dir / "small.ani" + "]");
    // HaveTool serves here as a plain existence check on the file that must not have been written.
    EXPECT_FALSE(HaveTool(dir / "small.ani"));
    cursors.SetProject(nullptr);
    // The reader is the cursors object itself, so both lines detach the same accessor.
    reader->SetProject(nullptr);
}

// An animated cursor assembled here: chunks given as (id, body).
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                          const char* form = "ACON") {
    // The RIFF size word is written as 0 and not patched. Chunks with odd-sized bodies are padded
    // to even length, as WalkRiff expects.
    std::vector<uint8_t> out;
    PutBytes(out, "RIFF", 4);
    PutU32(out, 0);
    PutBytes(out, form, 4);
    for (const auto& [id, body] : chunks) {
        PutBytes(out, id.data(), 4);
        PutU32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() & 1) out.push_back(0);
    }
    return out;
}

// Each value becomes one little-endian 32-bit word.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        PutU32(out, w);
    return out;
}

// Builds a LIST body: the "fram" type followed by one padded "icon" chunk per icon.
std::vector<uint8_t> Frames(const std::vector<std::vector<uint8_t>>& icons) {
    std::vector<uint8_t> out;
    PutBytes(out, "fram", 4);
    for (const auto& icon : icons) {
        PutBytes(out, "icon", 4);
        PutU32(out, uint32_t(icon.size()));
        out.insert(out.end(), icon.begin(), icon.end());
        if (icon.size() & 1) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Header(uint32_t frames, uint32_t steps, uint32_t rate) {
    // A 36-byte header of nine words: its own size, frames, steps, four zeros, the default rate in
    // jiffies and flags 1.
    return Words({36, frames, steps, 0, 0, 0, 0, rate, 1});
}

TEST_F(IcoTest, AnimatedCursorStepsAreCappedAndCheckedAndMalformedFilesRefused) {
    // Two icons of different depths. The second is the cursor whose hot spot is 3, 5.
    const std::vector<uint8_t> a = LoadBytes(Fixture("icotool_4.ico")), b = LoadBytes(Fixture("icotool_8.cur"));
    const std::string invalid = Text("STRING_CONST.ani.error.invalid"), reading = Text("STRING_CONST.0037");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // An empty message means the file must scan, giving the expected sequence and rates.
        std::string message;             // empty: read, with these steps
        std::vector<uint32_t> sequence;  // expected
        std::vector<uint32_t> rates;
    } cases[] = {
        {"no rate, no sequence: icons in order at the default rate",
         Riff({{"anih", Header(2, 2, 5)}, {"LIST", Frames({a, b})}}), "", {0, 1}, {5, 5}},
        {"steps capped at the icons present", Riff({{"anih", Header(2, 1000, 3)}, {"LIST", Frames({a, b})}}), "",
         {0, 1}, {3, 3}},
        {"sequence and rates, other chunks skipped",
         Riff({{"anih", Header(2, 3, 3)}, {"INFO", {1, 2, 3}}, {"seq ", Words({1, 1, 0})},
               {"rate", Words({4, 5})}, {"LIST", Frames({a, b})}}),
         "", {1, 1, 0}, {4, 5, 3}},
        {"steps capped at the sequence entries",
         Riff({{"anih", Header(2, 9, 2)}, {"seq ", Words({1, 0})}, {"LIST", Frames({a, b})}}), "", {1, 0}, {2, 2}},
        {"zero steps fall back to the frame count", Riff({{"anih", Header(1, 0, 2)}, {"LIST", Frames({a, b})}}),
         "", {0}, {2}},
        {"sequence index naming no icon",
         Riff({{"anih", Header(2, 2, 1)}, {"seq ", Words({0, 2})}, {"LIST", Frames({a, b})}}), invalid},
        {"no icons at all", Riff({{"anih", Header(1, 1, 1)}, {"LIST", Frames({})}}), invalid},
        {"no steps at all", Riff({{"anih", Header(0, 0, 1)}, {"LIST", Frames({a})}}), invalid},
        {"no header", Riff({{"LIST", Frames({a})}}), invalid},
        {"no frame list", Riff({{"anih", Header(1, 1, 1)}}), invalid},
        {"another RIFF form", Riff({{"anih", Header(1, 1, 1)}, {"LIST", Frames({a})}}, "AVI "), invalid},
        {"chunk longer than the file",
         [&] {
             // Cutting 3 bytes makes the last chunk claim more bytes than the file holds.
             auto bytes = Riff({{"anih", Header(1, 1, 1)}, {"LIST", Frames({a})}});
             bytes.resize(bytes.size() - 3);
             return bytes;
         }(),
         reading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AniFile ani;
        std::string error;
        // Scanned from memory, with "c.ani" used only in the message.
        const bool ok = ScanAni(c.bytes, "c.ani", ani, error);
        if (!c.message.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.message + " [c.ani]");
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(ani.sequence, c.sequence);
        EXPECT_EQ(ani.rates, c.rates);
    }
    // Reading the sequenced file through the registry plays icon 2, 2, 1 with their times, and the
    // project takes the hot spot of the first icon shown (a cursor).
    const std::string file = dir / "seq.ani";
    // The sequenced case: steps 1, 1, 0 with rates 4, 5, and the header rate 3 for the third step.
    StoreBytes(file, cases[2].bytes);
    TProject project;
    TAnimationFileAccessor& cursors = Cursors();
    cursors.Reset();
    cursors.SetProject(&project);
    cursors.SetFileName(file);
    std::string error;
    ASSERT_TRUE(cursors.ReadOwnInfo(error)) << error;
    ASSERT_EQ(cursors.GetFrameCount(), 3);
    // Three frames, one per step, at the size of the fixtures.
    ASSERT_TRUE(project.SetSize(13, 7, 3));
    ASSERT_TRUE(cursors.Read(*project.Animation(kLayerColour), nullptr, error)) << error;
    cursors.SetProject(nullptr);
    // Four jiffies give 67 ms and three give 50 ms.
    EXPECT_EQ(project.FrameTime(1), 67);
    EXPECT_EQ(project.FrameTime(3), 50);
    // The first step shows icon 1, the cursor fixture, so its hot spot 3, 5 reaches the project.
    EXPECT_EQ(project.hotSpotX, 3);
    EXPECT_EQ(project.hotSpotY, 5);
    // Steps one and two both show icon 1, and step three shows icon 0, a different fixture.
    EXPECT_EQ(Seen(*project.ColorFrame(1), -1), Seen(*project.ColorFrame(2), -1));
    EXPECT_NE(Seen(*project.ColorFrame(1), -1), Seen(*project.ColorFrame(3), -1));
}

} // namespace
} // namespace quillet
