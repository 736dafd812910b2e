// GIF: the LZW coder, the composition of partial images and their colour tables into frames, files made
// by other programs compared frame by frame with ImageMagick's coalesced frames, our files judged by
// giflib, ImageMagick, ffmpeg, PIL and gifsicle, malformed input, and the accessors' frame times.
#include "formats/file_accessor_manager.h"
#include "formats/gif_accessor.h"
#include "formats/gif_codec.h"
#include "formats/image_tools.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::HaveTool;
using testing::LoadBytes;
using testing::Q;
using testing::StoreBytes;
using testing::TempFolder;

// Committed fixture files are found through the source tree path fixed at build time. Cases in the
// other-programs test whose command is empty read from here instead of the temporary folder.
const std::string kFixtures = std::string(QUILLET_SOURCE_DIR) + "/tests/formats/fixtures/gif/";

// ---- hand-made files ------------------------------------------------------------------------------

struct Builder {
    // The GIF bytes built so far. Screen replaces them, so it must come first in every chain. The
    // other calls append, and End hands back a copy with the trailer added.
    std::vector<uint8_t> b;

    // Writes exactly 1 << bits entries of three bytes each. Missing colours are padded with
    // value-initialised entries, and colours past the table size are dropped. For example, bits 2
    // with {kRed, kBlue} gives 12 bytes, the last six from TPaletteEntry{}.
    static void Table(std::vector<uint8_t>& out, const std::vector<TPaletteEntry>& colours, int bits) {
        for (int i = 0; i < (1 << bits); ++i) {
            const TPaletteEntry e = size_t(i) < colours.size() ? colours[size_t(i)] : TPaletteEntry{};
            out.insert(out.end(), {e.red, e.green, e.blue});
        }
    }
    // Writes the header and the screen descriptor, with width and height little-endian. The packed
    // byte is 0x80 | (bits - 1) when there is a global table and 0 otherwise. With four colours
    // and bits 2 that is 0x81 followed by 12 table bytes, so the first block after the screen
    // starts at offset 13 + 12 = 25. The malformed-input offsets depend on this.
    Builder& Screen(int w, int h, const std::vector<TPaletteEntry>& global, int bits = 2) {
        b = {'G',
             'I',
             'F',
             '8',
             '9',
             'a',
             uint8_t(w),
             uint8_t(w >> 8),
             uint8_t(h),
             uint8_t(h >> 8),
             uint8_t(global.empty() ? 0 : 0x80 | (bits - 1)),
             0,
             0};
        if (!global.empty()) Table(b, global, bits);
        return *this;
    }
    // Appends a graphic control extension with block size 4. Disposal goes in bits 2 to 4 of the
    // packed byte and bit 0 flags transparency. The delay is little-endian, and the index byte is
    // 0 when there is no transparent index. For example, Control(2, 0, 0) gives packed 2 << 2 | 1
    // = 0x09.
    Builder& Control(int disposal, int delay = 0, int transparent = -1) {
        b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(disposal << 2 | (transparent >= 0)), uint8_t(delay),
                           uint8_t(delay >> 8), uint8_t(std::max(transparent, 0)), 0});
        return *this;
    }
    // Appends a descriptor with x, y, w and h little-endian, then an optional local table, then
    // the minimum code size. The LZW codes follow in sub-blocks of at most 255 bytes, each
    // prefixed by its length, ended by a zero block. For example, 600 code bytes become blocks of
    // 255, 255 and 90.
    Builder& Image(int x, int y, int w, int h, const std::vector<uint8_t>& pixels,
                   const std::vector<TPaletteEntry>& local = {}, int bits = 2) {
        b.insert(b.end(),
                 {',', uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(w), uint8_t(w >> 8),
                  uint8_t(h), uint8_t(h >> 8), uint8_t(local.empty() ? 0 : 0x80 | (bits - 1))});
        if (!local.empty()) Table(b, local, bits);
        // A table of one bit is still coded with code size 2, so the builder never writes a
        // minimum code size below 2.
        const int m = std::max(bits, 2);
        b.push_back(uint8_t(m));
        std::vector<uint8_t> codes;
        GifLzwEncode(pixels, m, codes);
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - at);
            b.push_back(uint8_t(n));
            b.insert(b.end(), codes.begin() + int64_t(at), codes.begin() + int64_t(at + n));
        }
        b.push_back(0);
        return *this;
    }
    // Each call appends another ';', so End is meant for a single call per chain.
    std::vector<uint8_t> End() {
        b.push_back(';');
        return b;
    }
};

// The fourth field is 0 in each of these. Whole-entry comparisons, such as frames[3].palette[0] ==
// kGreen, therefore check that field as well.
constexpr TPaletteEntry kBlack{0, 0, 0, 0}, kRed{255, 0, 0, 0}, kGreen{0, 255, 0, 0}, kBlue{0, 0, 255, 0},
    kWhite{255, 255, 255, 0};

// Packs the pixel's colour as 0xRRGGBB from its palette entry and ignores the fourth field. Tests
// compare colours this way so that they hold whichever index the decoder gave the colour. Pixels
// are read row-major, at y * width + x.
uint32_t ColourAt(const IndexedImage& frame, int x, int y) {
    const auto& e = frame.palette[frame.pixels[size_t(y * frame.width + x)]];
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

// A decode error is reported through a non-fatal EXPECT, so the caller still receives whatever
// frames were decoded. The delays are copied out only when a vector is passed.
std::vector<IndexedImage> Decode(std::vector<uint8_t> bytes, std::vector<uint16_t>* delays = nullptr) {
    std::vector<IndexedImage> frames;
    std::vector<uint16_t> times;
    const std::string error = DecodeGif(std::move(bytes), frames, times);
    EXPECT_EQ(error, "");
    if (delays) *delays = times;
    return frames;
}

// ---- LZW ------------------------------------------------------------------------------------------

std::vector<uint8_t> Pattern(int kind, int bits, size_t count) {
    std::vector<uint8_t> pixels(count);
    // The seed is fixed per case, so any failure reproduces. 31 * kind + bits differs for all 24
    // cases because bits stays below 31.
    std::mt19937 random(uint32_t(kind * 31 + bits));
    for (size_t i = 0; i < count; ++i)
        pixels[i] = kind == 0   ? uint8_t(random() % (1u << bits)) // no repeats to speak of
                    : kind == 1 ? 0                                // one long run: the longest strings
                                : uint8_t((i / 3 + i / 97) % (1u << bits)); // many table refills
    return pixels;
}

TEST(GifLzw, EveryCodeSizeRoundTripsInPortionsOfAnySize) {
    for (int bits = 1; bits <= 8; ++bits)
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(::testing::Message() << "bits " << bits << " kind " << kind);
            // 30011 is not a multiple of 7: after 4287 full portions, the last Read is a portion
            // of 2 pixels.
            const std::vector<uint8_t> pixels = Pattern(kind, bits, 30011);
            std::vector<uint8_t> codes;
            GifLzwEncode(pixels, bits, codes);
            GifLzwDecoder decoder;
            ASSERT_TRUE(decoder.Start(bits, codes));
            // Five spare slots let extra pixels from the decoder show up as got > pixels.size()
            // instead of being cut off by the buffer.
            std::vector<uint8_t> back(pixels.size() + 5);
            size_t got = 0;
            // Portions of 7 cut through long strings, so held-back pixels are handed out later.
            while (!decoder.Ended() && got < back.size())
                got += decoder.Read(back.data() + got, std::min<size_t>(7, back.size() - got));
            // Ended alone does not tell a clean stream from a broken one, so Failed is checked
            // separately.
            EXPECT_FALSE(decoder.Failed());
            ASSERT_EQ(got, pixels.size());
            back.resize(got);
            EXPECT_EQ(back, pixels);
        }
}

TEST(GifLzw, DamagedStreamsStopWithoutReadingPastTheirEnd) {
    // With code size 2 the clear code is 4, the end code is 5, and codes start 3 bits wide. Data
    // that simply runs out counts as ended but not failed, whereas a bad code sets failed.
    const struct {
        const char* name;
        int bits;
        std::vector<uint8_t> codes;
        size_t pixels;
        bool failed;
    } cases[] = {
        // 3-bit codes, least significant bit first.
        {"first code after a clear is not a literal", 2, {0x34}, 0, true}, // 4, 6
        {"code beyond the next free one", 2, {0xCC, 0x01}, 1, true},       // 4, 1, 7
        {"data ends without an end code", 2, {0x0C}, 1, false},            // 4, 1
        {"nothing at all", 2, {}, 0, false},
        {"end code at once", 8, {0x00, 0x03}, 0, false}, // 9-bit 256, 257
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifLzwDecoder decoder;
        // Start accepts any code data, even empty data. Problems in the stream only show up later
        // through Read, Ended and Failed.
        ASSERT_TRUE(decoder.Start(c.bits, c.codes));
        // The 64-slot buffer is larger than any expected count, so a decoder reading on past
        // damage would show it in the returned count.
        std::vector<uint8_t> out(64);
        EXPECT_EQ(decoder.Read(out.data(), out.size()), c.pixels);
        EXPECT_TRUE(decoder.Ended());
        EXPECT_EQ(decoder.Failed(), c.failed);
    }
    GifLzwDecoder decoder;
    // Code sizes 1 to 8 all start in the round-trip test. Here 0 and 9 are refused by Start
    // itself.
    EXPECT_FALSE(decoder.Start(0, {}));
    EXPECT_FALSE(decoder.Start(9, {}));
}

// ---- composition ----------------------------------------------------------------------------------

TEST(GifCompose, PartialImagesDisposalsAndTransparencyMakeFullFrames) {
    FakeServices services;
    // Indices 0, 1 and 2 repeat across the screen. Index 3 (blue) is never used, so the later
    // rectangle of 3s is told apart from the background.
    std::vector<uint8_t> full(20 * 20);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = uint8_t(i % 3);
    const std::vector<uint8_t> ones(100, 3);
    // Frame 1 is kept (disposal 1). Frame 2's rectangle is restored to frame 1 afterwards
    // (disposal 3). Frame 3 has transparent index 0 and is cleared to the background (disposal 2).
    // Frame 4 sets no disposal and its 5×5 image runs three pixels past the 20-pixel edges.
    const auto bytes = Builder()
                           .Screen(20, 20, {kBlack, kRed, kGreen, kBlue})
                           .Control(1, 5)
                           .Image(0, 0, 20, 20, full)
                           .Control(3, 7)
                           .Image(4, 6, 10, 10, ones) // restored from frame 1 afterwards
                           .Control(2, 0, 0)
                           .Image(0, 0, 4, 4, std::vector<uint8_t>(16, 0)) // all transparent
                           .Control(0)
                           .Image(18, 18, 5, 5, std::vector<uint8_t>(25, 3)) // clipped to the screen
                           .End();
    std::vector<uint16_t> delays;
    const auto frames = Decode(bytes, &delays);
    ASSERT_EQ(frames.size(), 4u);
    // Delays of 5 and 7 hundredths come back as 50 and 70, so DecodeGif reports them in
    // milliseconds.
    EXPECT_EQ(delays, (std::vector<uint16_t>{50, 70, 0, 0}));
    // Frame 1 draws black with index 0, which later frames make transparent: black moves to an
    // entry of its own, so the picture keeps its colours and the transparent index stays free.
    const uint32_t colours[4] = {0, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 4 && x < 14 && y >= 6 && y < 16;
            const uint32_t original = colours[full[size_t(y * 20 + x)]];
            // Frame 1 draws index 0 on a third of its pixels. None of them may keep index 0,
            // because later frames make that index transparent.
            EXPECT_NE(frames[0].pixels[size_t(y * 20 + x)], 0) << x << "," << y;
            EXPECT_EQ(ColourAt(frames[1], x, y), inside ? colours[3] : original) << x << "," << y;
            // Frame 3: disposal 3 brought frame 1 back; the transparent image drew nothing.
            EXPECT_EQ(ColourAt(frames[2], x, y), original) << x << "," << y;
            // Frame 4: frame 3's rectangle went to the transparent index.
            const bool cleared = x < 4 && y < 4, corner = x >= 18 && y >= 18;
            // The cleared corner holds the transparent index, which has no colour of its own, so
            // it is checked by index rather than by colour.
            if (cleared) {
                EXPECT_EQ(frames[3].pixels[size_t(y * 20 + x)], 0) << x << "," << y;
            } else {
                // Only columns and rows 18 and 19 of the clipped image land on the screen.
                EXPECT_EQ(ColourAt(frames[3], x, y), corner ? colours[3] : original) << x << "," << y;
            }
        }
}

// The first image restores to the previous canvas, but nothing came before it. The canvas
// therefore returns to the background, which with transparent index 0 is index 0 everywhere. Frame
// 2 then draws only index 2 at the origin.
TEST(GifCompose, RestoreToPreviousOnTheFirstImageGivesTheBackground) {
    FakeServices services;
    const auto bytes = Builder()
                           .Screen(4, 4, {kBlack, kRed, kGreen, kBlue})
                           .Control(3, 0, 0)
                           .Image(1, 1, 2, 2, {1, 1, 1, 1})
                           .Control(0, 0, 0)
                           .Image(0, 0, 1, 1, {2})
                           .End();
    const auto frames = Decode(bytes);
    ASSERT_EQ(frames.size(), 2u);
    std::vector<uint8_t> expected(16, 0); // the transparent index everywhere but the new pixel
    expected[0] = 2;
    EXPECT_EQ(frames[1].pixels, expected);
}

TEST(GifCompose, AnImageWithoutAnyTableShowsTheCarriedColours) {
    FakeServices services;
    // Players disagree here (ImageMagick shows black); the colours the picture already has are the
    // useful reading for an editor.
    const auto bytes =
        Builder().Screen(2, 1, {}).Image(0, 0, 2, 1, {0, 1}, {kRed, kBlue}).Image(1, 0, 1, 1, {0}).End();
    const auto frames = Decode(bytes);
    ASSERT_EQ(frames.size(), 2u);
    // Pixel (1,0) was blue, but the second image writes index 0 there. Read through the carried
    // palette, index 0 is red, so both pixels are red.
    EXPECT_EQ(ColourAt(frames[1], 0, 0), 0xFF0000u);
    EXPECT_EQ(ColourAt(frames[1], 1, 0), 0xFF0000u);
}

TEST(GifCompose, LocalTablesMergeIntoTheCarriedPalette) {
    FakeServices services;
    // Frame 2's table brings one new colour; frame 3's orders the colours differently after a disposal;
    // frame 4 covers the screen and its table becomes the frame's palette.
    const auto bytes = Builder()
                           .Screen(4, 2, {kBlack, kRed, kGreen, kBlue})
                           .Control(1)
                           .Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                           .Control(2)
                           .Image(0, 0, 2, 1, {0, 1}, {kRed, kWhite})
                           .Control(1)
                           .Image(2, 1, 2, 1, {0, 1}, {kBlue, kGreen, kBlack, kRed})
                           .Control(0)
                           .Image(0, 0, 4, 2, {3, 2, 1, 0, 0, 0, 0, 0}, {kGreen, kRed, kBlue, kWhite})
                           .End();
    // Frame 3 traced: the disposal clears frame 2's rectangle at (0,0) to (1,0) to black. The
    // local table {B, G, K, R} then turns indices 0 and 1 at (2,1) and (3,1) into blue and green.
    // Frame 4 maps {3, 2, 1, 0, 0…} through {G, R, B, W} to W, B, R, G, G….
    const auto frames = Decode(bytes);
    ASSERT_EQ(frames.size(), 4u);
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0;
    const std::vector<std::vector<uint32_t>> expected = {
        {K, R, G, B, B, G, R, K},
        {R, W, G, B, B, G, R, K},
        {K, K, G, B, B, G, B, G}, // frame 2's rectangle cleared to the background colour first
        {W, B, R, G, G, G, G, G},
    };
    for (size_t n = 0; n < frames.size(); ++n) {
        std::vector<uint32_t> seen;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                seen.push_back(ColourAt(frames[n], x, y));
        EXPECT_EQ(seen, expected[n]) << "frame " << n + 1;
    }
    // Red from frame 2's local table maps onto the carried red at index 1. White is the only
    // colour added, at the end.
    EXPECT_EQ(frames[1].colours, 5);   // the four carried colours plus white
    EXPECT_EQ(frames[1].pixels[0], 1); // red keeps its carried index
    // Frame 4 covers the whole screen, so nothing carried is left visible. Its palette is its own
    // table in the table's order, four entries with green first.
    EXPECT_EQ(frames[3].colours, 4);
    EXPECT_EQ(frames[3].palette[0], kGreen);
}

// ---- files of other programs ----------------------------------------------------------------------

// ImageMagick's coalesced frames as RGBA; each frame width × height × 4 bytes.
bool Coalesced(const std::string& file, const std::string& scratch, std::vector<uint8_t>& rgba) {
    // Returns false when ImageMagick is missing or the command fails. Otherwise rgba holds all
    // frames back to back as 8-bit RGBA, and stderr is discarded.
    if (!HaveTool(testing::kConvert)) return false;
    if (!testing::Run(std::string(testing::kConvert) + " " + Q(file) +
                      " -coalesce -depth 8 RGBA:" + Q(scratch) + " 2>/dev/null"))
        return false;
    rgba = LoadBytes(scratch);
    return true;
}

// Our frames against ImageMagick's: equal colours wherever ImageMagick shows a pixel; where it shows
// none, the file's transparent index (or, without one, the background: any colour).
void ExpectSameAsCoalesced(const std::string& file, const std::string& scratch) {
    std::vector<uint8_t> theirs;
    // GTEST_SKIP marks the test skipped and returns from this helper only.
    if (!Coalesced(file, scratch, theirs)) GTEST_SKIP() << "ImageMagick not available";
    GifDecoder decoder;
    // Frames come one at a time from ReadFrame after Open, in file order. The loop below reads
    // exactly Info().frameCount of them.
    ASSERT_EQ(decoder.Open(LoadBytes(file)), "");
    const GifInfo& info = decoder.Info();
    // For example, a 12 × 10 GIF gives 480 bytes a frame.
    const size_t frameBytes = size_t(info.width) * size_t(info.height) * 4;
    // The total must match the frame count before any frame is indexed, so a count mismatch fails
    // here instead of reading outside theirs.
    ASSERT_EQ(theirs.size(), frameBytes * size_t(info.frameCount)) << file;
    for (int n = 0; n < info.frameCount; ++n) {
        IndexedImage frame;
        uint16_t delay = 0;
        ASSERT_EQ(decoder.ReadFrame(frame, delay), "");
        int wrong = 0;
        for (int i = 0; i < info.width * info.height; ++i) {
            const uint8_t* t = theirs.data() + size_t(n) * frameBytes + size_t(i) * 4;
            const uint8_t index = frame.pixels[size_t(i)];
            // Alpha 0 means ImageMagick shows no pixel here. If the file has a transparent index,
            // ours must be that index; without one, any index passes.
            if (t[3] == 0) {
                wrong += info.transparent >= 0 && index != info.transparent;
                continue;
            }
            const auto& e = frame.palette[index];
            // A shown pixel must match in colour and must not be the transparent index.
            wrong += index == info.transparent || e.red != t[0] || e.green != t[1] || e.blue != t[2];
        }
        EXPECT_EQ(wrong, 0) << file << " frame " << n + 1;
    }
}

TEST(GifRead, FilesOfOtherProgramsMatchImageMagicksCoalescedFrames) {
    FakeServices services;
    TempFolder folder;
    const std::string im = testing::kConvert;
    const std::string gifsicle = "/usr/bin/gifsicle";
    if (!HaveTool(im)) GTEST_SKIP() << "ImageMagick not available";
    const std::string dir = folder.Path() + "/";
    // Three 12 x 10 frames with changes in small rectangles and different colours each.
    const std::string frames = " -size 12x10 xc:red \\( -clone 0 -fill blue -draw 'rectangle 2,2 5,5' \\)"
                               " \\( -clone 1 -fill lime -draw 'rectangle 6,3 9,8' \\) \\( -clone 2 -fill "
                               "yellow -draw 'point 1,1' \\)";
    // Order matters: the gifsicle cases read im_local.gif and im_optimize.gif, which earlier cases
    // generate in the same folder.
    const struct {
        const char* name;
        std::string command; // empty: a committed fixture
    } cases[] = {
        {"im_optimize.gif", im + frames + " -layers OptimizeFrame " + dir + "im_optimize.gif"},
        {"im_local.gif", im + " -size 8x6 gradient:red-blue gradient:green-yellow gradient:white-black " +
                             dir + "im_local.gif"},
        {"im_none.gif", im +
                            " -dispose None -size 12x10 xc:white -page +2+2 -size 4x4 xc:red -page +6+4 "
                            "-size 4x4 xc:blue " +
                            dir + "im_none.gif"},
        {"im_background.gif", im +
                                  " -dispose Background -size 12x10 xc:white -page +2+2 -size 4x4 xc:red "
                                  "-page +6+4 -size 4x4 xc:blue " +
                                  dir + "im_background.gif"},
        {"im_previous.gif", im +
                                " -dispose Previous -size 12x10 xc:white -page +2+2 -size 4x4 xc:red "
                                "-page +6+4 -size 4x4 xc:blue " +
                                dir + "im_previous.gif"},
        {"gs_o2.gif", gifsicle + " -O2 " + dir + "im_local.gif -o " + dir + "gs_o2.gif"},
        {"gs_previous.gif",
         gifsicle + " --disposal previous -O2 " + dir + "im_optimize.gif -o " + dir + "gs_previous.gif"},
        {"gs_interlace.gif",
         gifsicle + " --interlace " + dir + "im_optimize.gif -o " + dir + "gs_interlace.gif"},
        {"reordered.gif", ""},
        {"deferred_clear.gif", ""},
        {"extensions_87a.gif", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir + c.name;
        if (c.command.empty()) {
            file = kFixtures + c.name;
        } else if (c.command.rfind(gifsicle, 0) == 0 && !HaveTool(gifsicle)) {
            continue;
        } else {
            ASSERT_TRUE(testing::Run(c.command + " 2>/dev/null")) << c.command;
        }
        ExpectSameAsCoalesced(file, dir + "coalesced");
    }
}

TEST(GifRead, CodeSizeOneMatchesGiflib) {
    FakeServices services;
    TempFolder folder;
    // ImageMagick refuses this file; giflib reads it.
    if (!HaveTool("/usr/bin/gif2rgb")) GTEST_SKIP() << "gif2rgb not available";
    const std::string file = kFixtures + "code_size_one.gif", out = folder / "rgb";
    // gif2rgb -1 writes one plain RGB dump. For this 7 × 5 fixture that is 105 bytes, which the
    // size check below expects.
    ASSERT_TRUE(testing::Run("/usr/bin/gif2rgb -1 -o " + Q(out) + " " + Q(file) + " 2>/dev/null"));
    const auto frames = Decode(LoadBytes(file));
    ASSERT_EQ(frames.size(), 1u);
    const auto rgb = LoadBytes(out);
    ASSERT_EQ(rgb.size(), 7u * 5u * 3u);
    for (int i = 0; i < 35; ++i) {
        const auto& e = frames[0].palette[frames[0].pixels[size_t(i)]];
        EXPECT_EQ((std::vector<uint8_t>{e.red, e.green, e.blue}),
                  (std::vector<uint8_t>(rgb.begin() + i * 3, rgb.begin() + i * 3 + 3)));
    }
}

// ---- malformed input ------------------------------------------------------------------------------

TEST(GifRead, MalformedInputEndsWithAnErrorOrTheFramesReadSoFar) {
    FakeServices services;
    const std::vector<TPaletteEntry> four = {kBlack, kRed, kGreen, kBlue};
    // Two images share one control extension: a full 6 × 4 image of index 1 and a 2 × 2 image of
    // index 2. The offsets below are counted in this file.
    const auto good = Builder()
                          .Screen(6, 4, four)
                          .Control(0, 3)
                          .Image(0, 0, 6, 4, std::vector<uint8_t>(24, 1))
                          .Image(1, 1, 2, 2, {2, 2, 2, 2})
                          .End();
    // Screen, then 10001 copies of a 1 × 1 image with no local table and no trailer. This exceeds
    // the image limit, so the decoder must stop at kGifMaxImages without an error.
    std::vector<uint8_t> manyImages = Builder().Screen(2, 2, four).b;
    for (int i = 0; i < 10001; ++i)
        manyImages.insert(manyImages.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + int64_t(n)); };
    auto with = [&](size_t at, uint8_t value) {
        auto copy = good;
        copy[at] = value;
        return copy;
    };
    // This is 33, the first image descriptor. +5 lies inside the ten-byte descriptor, +10 is its
    // minimum code size byte (there is no local table), and +13 lies in its data.
    const size_t image1 = 13 + 12 + 8; // header, table, control extension
    // Counted back 20 bytes from the trailer. image2 + 1 is written as the low byte of the second
    // image's x position, so 0xF0 moves it to x = 240 on a 6-wide screen.
    const size_t image2 = good.size() - 1 - 20;
    std::vector<uint8_t> huge = Builder().Screen(4, 4, four).Image(0, 0, 1, 1, {1}).End();
    // Without a control extension the descriptor starts at 25, and its bytes 5 to 8 are the width
    // and height.
    huge[13 + 12 + 5] = huge[13 + 12 + 6] = huge[13 + 12 + 7] = huge[13 + 12 + 8] = 0xFF; // 65535 x 65535
    std::vector<uint8_t> oddBlocks = Builder().Screen(6, 4, four).b;
    // Two stray zero bytes, an empty comment extension (0xFE), and an application extension (0xFF)
    // with one 3-byte block. The rest of the good file follows without its trailer.
    oddBlocks.insert(oddBlocks.end(), {0, 0, 0x21, 0xFE, 0, 0x21, 0xFF, 3, 'A', 'B', 'C', 0});
    oddBlocks.insert(oddBlocks.end(), good.begin() + 13 + 12, good.end() - 1); // no trailer
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t frames;
    } cases[] = {
        {"empty", {}, false, 0},
        {"signature only", {'G', 'I', 'F'}, false, 0},
        {"not a GIF", with(0, 'X'), false, 0},
        {"global table cut short", cut(20), false, 0},
        {"no image", cut(13 + 12), false, 0},
        {"cut inside the first image's descriptor", cut(image1 + 5), false, 0},
        {"cut inside the first image's data", cut(image1 + 13), true, 1},
        {"cut inside the second image's data", cut(good.size() - 4), true, 2},
        {"no trailer", cut(good.size() - 1), true, 2},
        {"garbage after the images", with(good.size() - 1, 0x77), true, 2},
        {"minimum code size 0", with(image1 + 10, 0), true, 2},
        {"minimum code size 12", with(image1 + 10, 12), true, 2},
        {"image far outside the screen", with(image2 + 1, 0xF0), true, 2},
        {"image of 65535 x 65535 on a 4 x 4 screen", huge, true, 1},
        {"more than 9999 images", manyImages, true, size_t(kGifMaxImages)},
        {"stray zero blocks, empty and short extensions", oddBlocks, true, 2},
    };
    // Every rejected input gives the same message. Every frame returned, even from cut data, has
    // exactly width × height pixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IndexedImage> frames;
        std::vector<uint16_t> delays;
        const std::string error = DecodeGif(c.bytes, frames, delays);
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, "Not a valid GIF File!");
        }
        EXPECT_EQ(frames.size(), c.frames);
        for (const auto& frame : frames)
            EXPECT_EQ(frame.pixels.size(), size_t(frame.width) * size_t(frame.height));
    }
}

// ---- writing --------------------------------------------------------------------------------------

TPaletteEntries Palette(int salt) {
    // Values wrap through uint8_t, and salt shifts red and blue. For example, i = 60 with salt 40
    // gives red 340 → 84, so frames made with different salts have different palettes.
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i * 5 + salt), uint8_t(200 - i), uint8_t(i * 11 + salt * 3), 0};
    return palette;
}

// Frames of 9 x 6 with 5 colours: a moving square on a plain ground; frame 3 repeats frame 2.
std::vector<IndexedImage> Walk(bool samePalettes) {
    // step is 0 for frame 1 and 1 for frames 2 and 3. The square covers rows 1 to 3 at columns 1
    // to 3, then 4 to 6, in colours 1 to 4. The ground is index 0.
    std::vector<IndexedImage> frames(3);
    for (int n = 0; n < 3; ++n) {
        IndexedImage& f = frames[size_t(n)];
        f.width = 9;
        f.height = 6;
        f.palette = Palette(samePalettes ? 0 : n * 40);
        f.pixels.assign(54, 0);
        const int step = std::min(n, 1);
        for (int y = 1; y < 4; ++y)
            for (int x = 1 + 3 * step; x < 4 + 3 * step; ++x)
                f.pixels[size_t(y * 9 + x)] = uint8_t(1 + (x + y) % 4);
    }
    return frames;
}

// Expands indices through the palette into 3 bytes a pixel. Comparisons are then by colour,
// whatever indices the writer chose, in the same layout as the rgb24 and RGB dumps of the tools.
std::vector<uint8_t> RgbOf(const IndexedImage& frame) {
    std::vector<uint8_t> out;
    for (uint8_t index : frame.pixels) {
        const auto& e = frame.palette[index];
        out.insert(out.end(), {e.red, e.green, e.blue});
    }
    return out;
}

TEST(GifWrite, OutsideDecodersSeeOurFrames) {
    FakeServices services;
    TempFolder folder;
    const struct {
        const char* name;
        bool samePalettes;
        GifWriteOptions options;
    } cases[] = {
        {"global", true, {true, false, false, 1, -1}},     {"local", false, {false, false, false, 0, -1}},
        {"optimised", false, {false, true, false, 3, -1}}, {"least", true, {true, false, true, 1, -1}},
        {"transparent", true, {true, false, false, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = Walk(c.samePalettes);
        const std::string file = folder / (std::string(c.name) + ".gif");
        // Delays are given in milliseconds. The accessor test shows 125 ms stored as 12
        // hundredths.
        StoreBytes(file, EncodeGif(frames, {100, 125, 0}, c.options));
        // Our reader.
        const auto back = Decode(LoadBytes(file));
        ASSERT_EQ(back.size(), 3u);
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(RgbOf(back[n]), RgbOf(frames[n])) << "frame " << n + 1;
        std::vector<uint8_t> all;
        for (const auto& f : frames) {
            const auto rgb = RgbOf(f);
            all.insert(all.end(), rgb.begin(), rgb.end());
        }
        // ffmpeg and ImageMagick: every frame; giflib's gif2rgb: the screen after the last image.
        if (HaveTool("/usr/bin/ffmpeg") && c.options.transparent < 0) {
            ASSERT_TRUE(testing::Run("/usr/bin/ffmpeg -v error -y -i " + Q(file) +
                                     " -vsync passthrough -f rawvideo -pix_fmt rgb24 " + Q(file + ".ff")));
            EXPECT_EQ(LoadBytes(file + ".ff"), all);
        }
        if (HaveTool(testing::kConvert) && c.options.transparent < 0) {
            ASSERT_TRUE(testing::Run(std::string(testing::kConvert) + " " + Q(file) +
                                     " -coalesce -depth 8 RGB:" + Q(file + ".im")));
            EXPECT_EQ(LoadBytes(file + ".im"), all);
        }
        if (HaveTool("/usr/bin/gif2rgb") && c.options.transparent < 0) {
            ASSERT_TRUE(
                testing::Run("/usr/bin/gif2rgb -1 -o " + Q(file + ".g") + " " + Q(file) + " 2>/dev/null"));
            // gif2rgb -1 dumps only the final screen, so it is compared with the last frame alone.
            EXPECT_EQ(LoadBytes(file + ".g"), RgbOf(frames[2]));
        }
        if (testing::HavePil()) {
            const std::string script =
                "import sys\nfrom PIL import Image, ImageSequence\n"
                "im = Image.open(sys.argv[1])\nout = b''\n"
                "for f in ImageSequence.Iterator(im): out += f.convert('RGB').tobytes()\n"
                "open(sys.argv[2], 'wb').write(out)\n";
            // The script is written into the temporary folder and run with the test's Python,
            // taking the GIF and output paths as arguments.
            StoreBytes(folder / "pil.py", std::vector<uint8_t>(script.begin(), script.end()));
            ASSERT_TRUE(testing::Run(std::string(testing::kPython) + " " + Q(folder / "pil.py") + " " +
                                     Q(file) + " " + Q(file + ".pil")));
            if (c.options.transparent < 0) {
                EXPECT_EQ(LoadBytes(file + ".pil"), all);
            }
        }
    }
}

TEST(GifWrite, GifsicleSeesRectanglesDisposalDelaysAndLoopCount) {
    FakeServices services;
    if (!HaveTool("/usr/bin/gifsicle")) GTEST_SKIP() << "gifsicle not available";
    TempFolder folder;
    // plain has no transparent index. clear uses transparent index 0, and gifsicle reports a
    // background disposal for it.
    const std::string plain = folder / "plain.gif", clear = folder / "clear.gif";
    StoreBytes(plain, EncodeGif(Walk(true), {100, 125, 0}, {true, false, false, 3, -1}));
    StoreBytes(clear, EncodeGif(Walk(true), {100, 125, 0}, {true, false, false, 0, 0}));
    // Runs gifsicle -I and returns its text report, which the checks below search for substrings.
    auto info = [&](const std::string& file) {
        const std::string out = file + ".txt";
        EXPECT_TRUE(testing::Run("/usr/bin/gifsicle -I " + Q(file) + " > " + Q(out)));
        const auto bytes = LoadBytes(out);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string seen = info(plain);
    // The square moved from columns 1..3 to 4..6: the rectangle widens to even edges, 0 to 8.
    for (const char* expected :
         {"3 images", "loop count 3", "+ image #0 9x6", "delay 0.10s", "+ image #1 8x3 at 0,1", "delay 0.12s",
          "+ image #2 2x2\n", "comment Created with Quillet"})
        EXPECT_NE(seen.find(expected), std::string::npos) << expected << "\n" << seen;
    EXPECT_EQ(seen.find("disposal"), std::string::npos) << seen; // none said: "unspecified"
    const std::string transparent = info(clear);
    for (const char* expected : {"+ image #1 9x6 transparent 0", "disposal background delay 0.12s"})
        EXPECT_NE(transparent.find(expected), std::string::npos) << expected << "\n" << transparent;
    EXPECT_EQ(transparent.find("loop"), std::string::npos) << transparent;
}

TEST(GifWrite, TwoColoursAreCodedWithCodeSizeTwo) {
    FakeServices services;
    IndexedImage frame;
    frame.width = 5;
    frame.height = 3;
    frame.palette = Palette(1);
    // Only indices 0 and 1 occur, so the screen gets a 1-bit global table of two entries: 6 bytes.
    frame.pixels = {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const auto bytes = EncodeGif({frame}, {0}, {true, false, true, 1, -1});
    // Screen of 1 bit: packed byte 0x80, a 2-entry table; the image's code size byte after it.
    ASSERT_GT(bytes.size(), 60u);
    EXPECT_EQ(bytes[10], 0x80);
    // 13 bytes of header and screen, 6 of table, 19 of application extension, 24 of comment
    // extension (2 label bytes, a length, the 20-byte text and a terminator), then 8 of control
    // extension.
    const size_t image = 13 + 6 + 19 + 24 + 8;
    ASSERT_EQ(bytes[image], ',');
    // The table has 1 bit, yet the code size byte is 2.
    EXPECT_EQ(bytes[image + 10], 2);
    EXPECT_EQ(Decode(bytes)[0].pixels, frame.pixels);
}

// ---- accessors ------------------------------------------------------------------------------------

TEST(GifAccessor, DelaysGoOnlyToTheFramesReadAndStoreInHundredths) {
    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
    TProject source;
    ASSERT_TRUE(source.SetSize(9, 6, 2));
    const auto walk = Walk(false);
    for (int n = 1; n <= 2; ++n) {
        source.ColorFrame(n)->SetPalette(walk[size_t(n - 1)].palette, true, false);
        std::copy(walk[size_t(n - 1)].pixels.begin(), walk[size_t(n - 1)].pixels.end(),
                  source.ColorFrame(n)->Row(0));
        // 125 ms cannot be stored exactly in hundredths, while 40 ms can.
        source.SetFrameTime(n, n == 1 ? 125 : 40);
    }
    const std::string file = folder / "walk.gif";
    TAnimationFileAccessor* gif = registry.FindAnimationAccessor("gif", true, true);
    ASSERT_NE(gif, nullptr);
    gif->Reset();
    gif->SetFileName(file);
    gif->SetProject(&source);
    std::string error;
    ASSERT_TRUE(gif->Write(*source.Animation(kLayerColour), nullptr, error)) << error;

    // Merged behind the two frames of a project whose frames have their own times.
    TProject target;
    ASSERT_TRUE(target.SetSize(9, 6, 4));
    for (int n = 1; n <= 4; ++n)
        target.SetFrameTime(n, 500 + n);
    TAnimationFileAccessor* reader = registry.FindAnimationAccessorForFile(file, false, error);
    ASSERT_EQ(reader, gif) << error;
    reader->Reset();
    reader->SetFileName(file);
    reader->SetProject(&target);
    // frameOffset 2 places the file's two frames at target frames 3 and 4. Frames 1 and 2 must
    // keep their own times of 501 and 502.
    reader->frameOffset = 2;
    ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
    EXPECT_EQ(reader->GetFrameCount(), 2);
    ASSERT_TRUE(reader->Read(*target.Animation(kLayerColour), nullptr, error)) << error;
    EXPECT_EQ(target.FrameTime(1), 501);
    EXPECT_EQ(target.FrameTime(2), 502);
    EXPECT_EQ(target.FrameTime(3), 120); // 125 ms is written as 12 hundredths
    EXPECT_EQ(target.FrameTime(4), 40);
    // Colours are compared through each frame's palette, because reading may place colours at
    // other indices.
    for (int n = 1; n <= 2; ++n) {
        const TFrame& a = *source.ColorFrame(n);
        const TFrame& b = *target.ColorFrame(n + 2);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(a.Palette()[a.GetPixel(x, y)], b.Palette()[b.GetPixel(x, y)])
                    << n << ":" << x << "," << y;
    }
}

TEST(GifAccessor, OneFrameImageCarriesLoopCountOneAndTheComment) {
    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
    TFrame frame;
    ASSERT_TRUE(frame.SetSize(3, 2));
    frame.SetPalette(Palette(2), true, false);
    frame.SetPixel(1, 1, 7);
    TImageFileAccessor* gif = registry.FindImageAccessor("gif", true, true);
    ASSERT_NE(gif, nullptr);
    gif->Reset();
    gif->SetFileName(folder / "one.gif");
    std::string error;
    ASSERT_TRUE(gif->Write(frame, nullptr, error)) << error;
    const auto bytes = LoadBytes(folder / "one.gif");
    const std::string text(bytes.begin(), bytes.end());
    // The explicit length 16 is needed: the literal holds NUL bytes, and a std::string built from
    // the pointer alone would stop at the first of them.
    EXPECT_NE(text.find(std::string("NETSCAPE2.0\x03\x01\x01\x00\x00", 16)), std::string::npos);
    EXPECT_NE(text.find("Created with Quillet"), std::string::npos);
    // ReadOwnInfo runs after Reset with no new SetFileName. The file name given before writing
    // must therefore still be the one read.
    gif->Reset();
    ASSERT_TRUE(gif->ReadOwnInfo(error)) << error;
    EXPECT_EQ(gif->GetWidth(), 3);
    EXPECT_EQ(gif->GetPalette()[7], Palette(2)[7]);
}

} // namespace
} // namespace quillet
