/*
 * Builds FLI and FLC files byte by byte and runs the animation writer and reader on them. Round
 * trips write generated animations both to a file and to memory and require the two outputs to be
 * equal. They decode the result here and, when ffmpeg or Python with PIL is installed, compare
 * what those tools decode. Layout tests read fields of written files at fixed offsets. Hand-made
 * files check each chunk kind and the frame-count caps, and check that malformed input ends with
 * the expected message after the expected number of frames.
 */
#include "formats/flc_codec.h"

#include "base/texts.h"
#include "formats/codec_tools.h"
#include "formats/file_accessor_manager.h"
#include "model/animation.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::ScratchDir;

// ---------------------------------------------------------------------------------------------------
// Byte-level fixture builder

void Le16(std::vector<uint8_t>& b, uint32_t v) {
    // Appends the low 16 bits, low byte first; Le32 is two of these, low half first.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Le32(std::vector<uint8_t>& b, uint32_t v) {
    Le16(b, v);
    Le16(b, v >> 16);
}
// At16 and At32 read little-endian values at a byte offset; at + 1 for At16, or at + 3 for At32,
// must lie inside b.
uint16_t At16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t At32(const std::vector<uint8_t>& b, size_t at) {
    return At16(b, at) | (uint32_t(At16(b, at + 2)) << 16);
}

// A chunk is a 32-bit size that counts its own 6-byte header, then the 16-bit type, then the data;
// Chunk(13, {}) is 6 0 0 0 13 0.
std::vector<uint8_t> Chunk(uint16_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> c;
    Le32(c, uint32_t(6 + data.size()));
    Le16(c, type);
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

std::vector<uint8_t> Frame(const std::vector<std::vector<uint8_t>>& chunks, uint16_t delay = 0,
                           uint16_t type = 0xF1FA) {
    // A frame header is 16 bytes: its own size (header included), type, chunk count and delay,
    // zero-padded to 16 by the resize below, followed by the chunks, so an empty frame is exactly
    // 16 bytes.
    std::vector<uint8_t> body;
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> f;
    Le32(f, uint32_t(16 + body.size()));
    Le16(f, type);
    Le16(f, uint32_t(chunks.size()));
    Le16(f, delay);
    f.resize(16, 0);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

std::vector<uint8_t> Flic(uint16_t magic, uint16_t frames, uint16_t width, uint16_t height, uint16_t speed,
                          const std::vector<std::vector<uint8_t>>& blocks) {
    // The 128-byte header is all zeros except the magic at 4, the frame count at 6, width at 8,
    // height at 10 and speed at 16, all little-endian. The whole-file size at 0 stays 0, and the
    // blocks follow directly.
    std::vector<uint8_t> h(128, 0);
    h[4] = uint8_t(magic);
    h[5] = uint8_t(magic >> 8);
    h[6] = uint8_t(frames);
    h[7] = uint8_t(frames >> 8);
    h[8] = uint8_t(width);
    h[9] = uint8_t(width >> 8);
    h[10] = uint8_t(height);
    h[11] = uint8_t(height >> 8);
    h[16] = uint8_t(speed);
    h[17] = uint8_t(speed >> 8);
    for (const auto& b : blocks)
        h.insert(h.end(), b.begin(), b.end());
    return h;
}

constexpr uint16_t kFli = 0xAF11, kFlc = 0xAF12;

std::vector<uint8_t> Colour256(std::vector<uint8_t> packets, uint16_t count) {
    // A type 4 chunk holding the packet count and then the packets as given. As the tests use it,
    // a packet is a skip byte, a count byte (0 for all 256 entries) and three bytes per entry.
    std::vector<uint8_t> d;
    Le16(d, count);
    d.insert(d.end(), packets.begin(), packets.end());
    return Chunk(4, d);
}

// ---------------------------------------------------------------------------------------------------
// Animations for round trips

uint32_t Next(uint32_t& seed) {
    // A linear congruential step; returning seed >> 8 drops the lowest bits, which repeat quickly
    // in such generators.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A zeroed w × h picture whose palette gives each index red i, green 255 - i and blue i × 7
// truncated to a byte, with flag 0.
IndexedImage Blank(int32_t w, int32_t h) {
    IndexedImage f;
    f.width = w;
    f.height = h;
    f.pixels.assign(size_t(w) * size_t(h), 0);
    for (int i = 0; i < 256; ++i)
        f.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    return f;
}

enum class Scenario { OneFrame, Identical, PaletteOnly, Changes, Region };

struct Animation {
    // A frame may be larger than the stored rectangle; left, top, width and height select the part
    // the writer keeps.
    std::vector<IndexedImage> frames;
    std::vector<uint16_t> delays;
    int32_t left = 0, top = 0, width = 0, height = 0;
};

Animation Make(int32_t width, Scenario scenario) {
    const int32_t height = width >= 320 ? 40 : 4;
    Animation a;
    a.width = width;
    a.height = height;
    uint32_t seed = 7u + uint32_t(width);
    int32_t fw = width, fh = height;
    // Region frames are 5 wider and 3 taller than the rectangle placed at (3, 2), so the writer
    // must crop; width 5 gives 10 × 7 frames, of which 5 × 4 are kept.
    if (scenario == Scenario::Region) {
        a.left = 3;
        a.top = 2;
        fw += 5;
        fh += 3;
    }
    IndexedImage f = Blank(fw, fh);
    // About one pixel in five gets a random value and the rest are 17, which gives equal runs and
    // makes a change to entry 17 touch many rows.
    for (auto& p : f.pixels)
        p = uint8_t(Next(seed) % 5 == 0 ? Next(seed) : 17);
    auto add = [&](uint16_t delay) {
        a.frames.push_back(f);
        a.delays.push_back(delay);
    };
    add(40);
    switch (scenario) {
    case Scenario::OneFrame:
        break;
    case Scenario::Identical:
        // Three equal frames; the third frame's delay of 0 reads back as the first frame's delay.
        add(40);
        add(0);
        break;
    case Scenario::PaletteOnly:
        f.palette[17] = {1, 2, 3, 0};
        add(50);
        for (int i = 100; i < 256; ++i)
            f.palette[i].blue ^= 0x55; // a run reaching the last entry
        add(60);
        for (auto& e : f.palette)
            e.red ^= 0xFF; // all 256 entries: one packet with count 0
        add(70);
        break;
    case Scenario::Changes:
    case Scenario::Region:
        // the last column, a lone pixel far right of the first, long equal runs, random noise, a full change
        f.pixels[size_t(fw) - 1] ^= 0x3C;
        add(10);
        // One pixel at each end of the middle row gives a single changed row with a wide gap
        // between its two changes.
        f.pixels[size_t(fh / 2) * size_t(fw)] = 200;
        f.pixels[size_t(fh / 2) * size_t(fw) + size_t(fw) - 1] = 201;
        add(20);
        // The whole last row becomes 9, a long equal run.
        std::memset(f.pixels.data() + size_t(fh - 1) * size_t(fw), 9, size_t(fw));
        add(30);
        // fw random pixels get random values and entry 3 changes, so pixels and palette change in
        // the same frame.
        for (int k = 0; k < fw; ++k)
            f.pixels[Next(seed) % f.pixels.size()] = uint8_t(Next(seed));
        f.palette[3] = {9, 9, 9, 0};
        add(0);
        // Every pixel is replaced by a value 0..3, a change across the whole frame.
        for (auto& p : f.pixels)
            p = uint8_t(Next(seed) & 3);
        add(5);
        break;
    }
    return a;
}

// What a reader should see: the rectangle of every frame.
IndexedImage Crop(const IndexedImage& f, const Animation& a) {
    // The expected frame is the rectangle at (left, top), copied row by row, with the source
    // palette and every flag set to 0.
    IndexedImage c = Blank(a.width, a.height);
    for (int32_t y = 0; y < a.height; ++y)
        std::memcpy(c.pixels.data() + size_t(y) * size_t(a.width),
                    f.pixels.data() + size_t(y + a.top) * size_t(f.width) + size_t(a.left), size_t(a.width));
    c.palette = f.palette;
    for (auto& e : c.palette)
        e.flag = 0;
    return c;
}

std::vector<uint8_t> ToRgb(const std::vector<IndexedImage>& frames) {
    // Expands each frame through its own palette into packed RGB, one frame after another, the
    // layout of ffmpeg's rgb24 raw output.
    std::vector<uint8_t> rgb;
    for (const auto& f : frames)
        for (uint8_t p : f.pixels) {
            rgb.push_back(f.palette[p].red);
            rgb.push_back(f.palette[p].green);
            rgb.push_back(f.palette[p].blue);
        }
    return rgb;
}

std::string WriteAnimation(const Animation& a, const std::string& path) {
    // Create, then AddFrame for each frame, then Finish. The first error stops the sequence and is
    // returned, and Finish is then not called.
    FlcWriter writer;
    std::string error = writer.Create(path, a.width, a.height, a.left, a.top);
    for (size_t i = 0; error.empty() && i < a.frames.size(); ++i)
        error = writer.AddFrame(a.frames[i], a.delays[i]);
    return error.empty() ? writer.Finish() : error;
}

std::vector<uint8_t> EncodeAnimation(const Animation& a) {
    // The same sequence into memory; TakeBytes after Finish hands over the file bytes.
    FlcWriter writer;
    EXPECT_EQ(writer.CreateMemory(a.width, a.height, a.left, a.top), "");
    for (size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_EQ(writer.AddFrame(a.frames[i], a.delays[i]), "");
    EXPECT_EQ(writer.Finish(), "");
    return writer.TakeBytes();
}

struct RoundTrip {
    int32_t width;
    Scenario scenario;
};

class FlcRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FlcRoundTrip, DecodesFrameForFrameHereInFfmpegAndInPil) {
    FakeServices services;
    const Animation a = Make(GetParam().width, GetParam().scenario);
    std::vector<IndexedImage> expected;
    for (const auto& f : a.frames)
        expected.push_back(Crop(f, a));

    ScratchDir dir;
    const std::string path = dir.File("anim.flc");
    ASSERT_EQ(WriteAnimation(a, path), "");
    const std::vector<uint8_t> bytes = testing::ReadBytes(path);
    // The file writer and the memory writer must produce identical bytes.
    EXPECT_EQ(bytes, EncodeAnimation(a)) << "file and memory writers differ";
    // The 32-bit size at offset 0 of the header equals the whole file length.
    EXPECT_EQ(At32(bytes, 0), bytes.size());

    std::vector<IndexedImage> frames;
    std::vector<uint16_t> delays;
    ASSERT_EQ(DecodeFlc(bytes, frames, delays), "");
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].pixels, expected[i].pixels) << "frame " << i;
        EXPECT_EQ(frames[i].palette, expected[i].palette) << "frame " << i;
        // A zero delay reads back as the first frame's delay, so delays 40, 40, 0 read as 40, 40,
        // 40.
        EXPECT_EQ(delays[i], a.delays[i] != 0 ? a.delays[i] : a.delays[0]) << "frame " << i;
    }
    const std::vector<uint8_t> rgb = ToRgb(expected);

    if (testing::ToolExists("/usr/bin/ffmpeg")) {
        // ffmpeg plays the ring frame as one more frame; it must show the first picture again.
        std::string out = dir.File("ffmpeg.rgb");
        // -fps_mode passthrough keeps one output frame per stored frame, with none duplicated or
        // dropped for timing, and rgb24 matches the layout of ToRgb.
        ASSERT_EQ(testing::RunCommand("/usr/bin/ffmpeg -v error -y -i " + path +
                                      " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + out + " 2>&1"),
                  0);
        std::vector<uint8_t> got = testing::ReadBytes(out);
        std::vector<uint8_t> want = rgb;
        // Only files with more than one frame get the ring frame, as the writer's layout tests
        // show.
        if (frames.size() > 1) {
            std::vector<uint8_t> first = ToRgb({expected[0]});
            want.insert(want.end(), first.begin(), first.end());
        }
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "ffmpeg decodes other pixels";
    }
    if (testing::HasPil()) {
        // PIL keeps the first frame's palette for the whole file, so it judges the indexes.
        std::string out = dir.File("pil.idx");
        std::string log;
        // The script writes each frame's raw bytes, which for palette images are the indexes.
        ASSERT_EQ(testing::RunPython("import sys\nfrom PIL import Image\n"
                                     "im = Image.open(sys.argv[1])\nout = open(sys.argv[2], 'wb')\n"
                                     "for i in range(im.n_frames):\n"
                                     "    im.seek(i)\n    out.write(im.tobytes())\n",
                                     {path, out}, &log),
                  0)
            << log;
        std::vector<uint8_t> indexes;
        for (const auto& f : expected)
            indexes.insert(indexes.end(), f.pixels.begin(), f.pixels.end());
        EXPECT_TRUE(testing::ReadBytes(out) == indexes) << "PIL decodes other pixels";
    }
}

// Every width runs every scenario except Identical at width 2. Widths below 320 get 4 rows, and
// 320 gets 40.
INSTANTIATE_TEST_SUITE_P(
    Widths, FlcRoundTrip,
    ::testing::Values(RoundTrip{1, Scenario::OneFrame}, RoundTrip{1, Scenario::Identical},
                      RoundTrip{1, Scenario::PaletteOnly}, RoundTrip{1, Scenario::Changes},
                      RoundTrip{1, Scenario::Region}, RoundTrip{2, Scenario::OneFrame},
                      RoundTrip{2, Scenario::PaletteOnly}, RoundTrip{2, Scenario::Changes},
                      RoundTrip{2, Scenario::Region}, RoundTrip{5, Scenario::OneFrame},
                      RoundTrip{5, Scenario::Identical}, RoundTrip{5, Scenario::PaletteOnly},
                      RoundTrip{5, Scenario::Changes}, RoundTrip{5, Scenario::Region},
                      RoundTrip{320, Scenario::OneFrame}, RoundTrip{320, Scenario::Identical},
                      RoundTrip{320, Scenario::PaletteOnly}, RoundTrip{320, Scenario::Changes},
                      RoundTrip{320, Scenario::Region}));

// ---------------------------------------------------------------------------------------------------
// The writer's layout

// Offsets of the frames of a file we wrote.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> at;
    // Trusts each frame's size field, so it is meant only for files the writer produced.
    for (size_t p = 128; p + 16 <= bytes.size(); p += At32(bytes, p))
        at.push_back(p);
    return at;
}

TEST(FlcWriter, OneFrameIsHeaderAndOneFrameWithoutRingFrame) {
    FakeServices services;
    IndexedImage f = Blank(3, 2);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeFlc({f}, {25}, bytes), "");
    auto frames = FrameOffsets(bytes);
    ASSERT_EQ(frames.size(), 1u);
    // The header holds frame count 1 and speed 25, taken from the single delay.
    EXPECT_EQ(At16(bytes, 6), 1);
    EXPECT_EQ(At16(bytes, 16), 25);
    EXPECT_EQ(At16(bytes, 128 + 6), 2);     // colour and byte run
    // 778 is 6 bytes of chunk header, 2 of packet count, the skip and count bytes, and 256 × 3
    // components.
    EXPECT_EQ(At32(bytes, 128 + 16), 778u); // the whole palette
    EXPECT_EQ(At16(bytes, 128 + 16 + 4), 4);
    // After the colour chunk (type 4) comes the byte run chunk (type 15).
    EXPECT_EQ(At16(bytes, 128 + 16 + 778 + 4), 15);
    // There is no ring frame: the header plus the one frame is the whole file.
    EXPECT_EQ(128 + At32(bytes, 128), bytes.size());
}

TEST(FlcWriter, IdenticalFramesAndRingFrameAreBareHeaders) {
    FakeServices services;
    IndexedImage f = Blank(6, 3);
    f.pixels[4] = 9;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeFlc({f, f}, {0, 0}, bytes), "");
    auto frames = FrameOffsets(bytes);
    // Two frames become three, because the ring frame is appended after the last one.
    ASSERT_EQ(frames.size(), 3u);
    // The header field at 84 holds the offset of the second frame.
    EXPECT_EQ(At32(bytes, 84), frames[1]);
    // The unchanged second frame, and the ring frame back to an identical first, have no chunks:
    // 16 bytes and a chunk count of 0.
    for (size_t i : {1, 2}) {
        EXPECT_EQ(At32(bytes, frames[i]), 16u);
        EXPECT_EQ(At16(bytes, frames[i] + 6), 0);
    }
}

TEST(FlcWriter, ChangingEntry17WritesOnePacketAndEveryRowUsingIt) {
    FakeServices services;
    IndexedImage a = Blank(4, 5);
    a.pixels[1 * 4 + 2] = 17; // rows 1 and 3 use entry 17
    a.pixels[3 * 4 + 0] = 17;
    IndexedImage b = a;
    b.palette[17] = {10, 20, 30, 0};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeFlc({a, b}, {0, 0}, bytes), "");
    size_t second = FrameOffsets(bytes)[1];
    // Two chunks: a colour chunk and a word delta.
    EXPECT_EQ(At16(bytes, second + 6), 2);
    size_t colour = second + 16;
    EXPECT_EQ(At16(bytes, colour + 4), 4);
    EXPECT_EQ(At16(bytes, colour + 6), 1); // one packet
    EXPECT_EQ(bytes[colour + 8], 17);      // skip
    EXPECT_EQ(bytes[colour + 9], 1);       // count
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(colour) + 10, bytes.begin() + long(colour) + 13),
              (std::vector<uint8_t>{10, 20, 30}));
    size_t delta = colour + At32(bytes, colour);
    // The word delta, type 7, lists only the rows that show entry 17.
    EXPECT_EQ(At16(bytes, delta + 4), 7);
    EXPECT_EQ(At16(bytes, delta + 6), 2);           // rows 1 and 3
    // A line word with its top bits set is a skip: 0xFFFF is -1 as a signed 16-bit value and skips
    // one line to reach row 1.
    EXPECT_EQ(At16(bytes, delta + 8), 0x10000 - 1); // skip to row 1
}

TEST(FlcWriter, LongEqualRunIsSplitInto127s) {
    FakeServices services;
    IndexedImage f = Blank(300, 1);
    std::fill(f.pixels.begin(), f.pixels.end(), uint8_t(5));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeFlc({f}, {0}, bytes), "");
    // The first line starts after the 128-byte header, the 16-byte frame header, the 778-byte
    // colour chunk and the byte run chunk's 6 bytes; its first byte is the packet count.
    size_t line = 128 + 16 + 778 + 6;
    // 300 splits into 127 + 127 + 46, each a positive repeat count followed by the value 5.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(line), bytes.begin() + long(line) + 7),
              (std::vector<uint8_t>{3, 127, 5, 127, 5, 46, 5}));
}

TEST(FlcWriter, RejectsBadSizesRegionsAndTooManyFrames) {
    FakeServices services;
    FlcWriter w;
    // Widths of 0 and 32769 are refused.
    EXPECT_EQ(w.CreateMemory(0, 5), Text("STRING_CONST.flc.error.badSize"));
    EXPECT_EQ(w.CreateMemory(32769, 5), Text("STRING_CONST.flc.error.badSize"));
    // A 4 × 4 rectangle at (1, 1) needs frames of at least 5 × 5, so a 4 × 4 frame is rejected.
    ASSERT_EQ(w.CreateMemory(4, 4, 1, 1), "");
    EXPECT_EQ(w.AddFrame(Blank(4, 4), 0), Text("STRING_CONST.flc.error.regionOutsideFrame"));
    EXPECT_EQ(w.Finish(), Text("STRING_CONST.001F")); // nothing written

    ASSERT_EQ(w.CreateMemory(1, 1), "");
    IndexedImage tiny = Blank(1, 1);
    // kFlcMaxFrames frames are accepted and one more is refused, and the frames already added
    // still finish.
    for (int i = 0; i < kFlcMaxFrames; ++i)
        ASSERT_EQ(w.AddFrame(tiny, 0), "");
    EXPECT_EQ(w.AddFrame(tiny, 0), Text("STRING_CONST.flc.error.tooManyFrames"));
    EXPECT_EQ(w.Finish(), "");
}

TEST(FlcWriter, FailedOrAbandonedSaveKeepsTheOldFile) {
    FakeServices services;
    ScratchDir dir;
    const std::string path = dir.File("keep.flc");
    testing::WriteBytes(path, {1, 2, 3});
    {
        FlcWriter w;
        ASSERT_EQ(w.Create(path, 4, 4), "");
        ASSERT_EQ(w.AddFrame(Blank(4, 4), 0), "");
    } // destroyed without Finish, as after a cancel that aborts
    EXPECT_EQ(testing::ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    // No temporary is left beside keep.flc.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    FlcWriter w;
    // A target that can't be created gives an error naming the path in brackets.
    EXPECT_EQ(w.Create(dir.File("missing/x.flc"), 4, 4),
              Text("STRING_CONST.001A") + " [" + dir.File("missing/x.flc") + "]");
}

// ---------------------------------------------------------------------------------------------------
// The reader on hand-made files

TEST(FlcReader, FliByteDeltaWith64LevelColour) {
    FakeServices services;
    // 64-level palette: entry 0 = (63, 0, 32), entry 1 = (1, 2, 3); FLI byte run with explicit packet counts
    auto colour = Chunk(11, {1, 0, 0, 2, 63, 0, 32, 1, 2, 3});
    // 0xFE is -2 as a signed count and copies the next 2 bytes; a positive 2 repeats the following
    // byte twice.
    auto run = Chunk(15, {2, 2, 1, 0xFE, 0, 1, // row 0: 1 1 | 0 1
                          1, 4, 0});           // row 1: 0 0 0 0
    // byte delta from line 1, one line: skip 1, copy 2 bytes (1, 1); then skip 0, repeat 0 once (256 - 255)
    auto delta = Chunk(12, {1, 0, 1, 0, 2, 1, 2, 1, 1, 0, 255, 0});
    auto file = Flic(kFli, 2, 4, 2, 5, {Frame({colour, run}), Frame({delta}, 0)});
    std::vector<IndexedImage> frames;
    std::vector<uint16_t> delays;
    ASSERT_EQ(DecodeFlc(file, frames, delays), "");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pixels, (std::vector<uint8_t>{1, 1, 0, 1, 0, 0, 0, 0}));
    // Only row 1 changes: skip 1, copy 1 and 1, then a single 0 at x = 3.
    EXPECT_EQ(frames[1].pixels, (std::vector<uint8_t>{1, 1, 0, 1, 0, 1, 1, 0}));
    // The 64-level components are scaled by 4, so 63 becomes 252, 32 becomes 128 and 1 becomes 4.
    EXPECT_EQ(frames[1].palette[0], (TPaletteEntry{252, 0, 128, 0}));
    EXPECT_EQ(frames[1].palette[1], (TPaletteEntry{4, 8, 12, 0}));
    EXPECT_EQ(delays, (std::vector<uint16_t>{5, 5})); // FLI speed taken unchanged
}

TEST(FlcReader, OtherChunkKindsAndUnknownBlocks) {
    FakeServices services;
    std::vector<uint8_t> literal = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // word delta: 3 lines; skip 1 line, last-pixel opcode, an ignored 01 opcode, one literal and one repeat
    // packet
    std::vector<uint8_t> word;
    Le16(word, 2);
    Le16(word, 0x10000 - 1);
    // With its top bits 10, 0x8077 is a last-pixel word, and its low byte 0x77 goes to the row's
    // last pixel.
    Le16(word, 0x8000 | 0x77);
    Le16(word, 0x4000);
    Le16(word, 1);
    word.insert(word.end(), {0, 1, 0xAA, 0xBB}); // row 1: AA BB 77
    Le16(word, 1);
    // In a word delta, a positive count copies that many pixel pairs and a negative count repeats
    // one pair, the reverse of the byte run: 1 copies AA BB, and 0xFF, which is -1, repeats CC DD
    // once.
    word.insert(word.end(), {1, 0xFF, 0xCC, 0xDD}); // row 2: skip 1, CC DD
    // The 0xF100 block is skipped, so the four frames are the next four blocks, and chunk type 99
    // is ignored.
    auto file = Flic(kFlc, 4, 3, 3, 9,
                     {Frame({Chunk(18, {1, 2, 3, 4})}, 0, 0xF100), // prefix block: not a frame
                      Frame({Chunk(16, literal), Chunk(99, {1, 2})}, 3), Frame({Chunk(7, word)}),
                      Frame({Chunk(13, {})}), Frame({Colour256({255, 1, 9, 8, 7}, 1)})});
    std::vector<IndexedImage> frames;
    std::vector<uint16_t> delays;
    ASSERT_EQ(DecodeFlc(file, frames, delays), "");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].pixels, literal);
    EXPECT_EQ(frames[1].pixels, (std::vector<uint8_t>{1, 2, 3, 0xAA, 0xBB, 0x77, 7, 0xCC, 0xDD}));
    // The empty type 13 chunk leaves every pixel 0.
    EXPECT_EQ(frames[2].pixels, std::vector<uint8_t>(9, 0));
    // Skip 255 with count 1 sets entry 255 with its components unscaled, unlike the 64-level
    // chunk.
    EXPECT_EQ(frames[3].palette[255], (TPaletteEntry{9, 8, 7, 0}));
    // Only the literal frame has its own delay of 3; the others take the header speed of 9.
    EXPECT_EQ(delays, (std::vector<uint16_t>{3, 9, 9, 9}));
}

TEST(FlcReader, FrameCountIsCappedAt9999) {
    FakeServices services;
    // 12000 empty 16-byte frames, so the file length can hold every frame the header claims.
    std::vector<std::vector<uint8_t>> blocks(12000, Frame({}));
    auto file = Flic(kFlc, 12000, 2, 2, 0, blocks);
    FlcReader reader;
    ASSERT_EQ(reader.OpenMemory(file), "");
    EXPECT_EQ(reader.Header().fileFrameCount, 12000);
    // fileFrameCount keeps the header's value, while frameCount is capped.
    EXPECT_EQ(reader.Header().frameCount, 9999);
    std::vector<IndexedImage> frames;
    std::vector<uint16_t> delays;
    ASSERT_EQ(DecodeFlc(file, frames, delays), "");
    EXPECT_EQ(frames.size(), 9999u);
}

// Every frame needs its 16-byte header, so a header's frame count is cut to what the file's length can
// hold: a 146-byte file claiming 9999 frames of 1024 x 1024 sizes an animation of one frame, and
// reading it through the accessor stays within a 2 MB memory budget.
TEST(FlcReader, FrameCountIsWhatTheFileLengthCanHold) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int frames;
    } rows[] = {
        {"header only", Flic(kFlc, 5, 8, 8, 0, {}), 1}, // and reading that frame fails
        {"lying header",
         [] {
             // One 16-byte frame after the header makes 144 bytes; padding to 146 still leaves
             // room for only one frame header.
             auto f = Flic(kFlc, 9999, 1024, 1024, 0, {Frame({})});
             f.resize(146, 0);
             return f;
         }(),
         1},
        {"honest", Flic(kFlc, 3, 8, 8, 0, {Frame({}), Frame({}), Frame({})}), 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeServices services;
        FlcReader reader;
        ASSERT_EQ(reader.OpenMemory(r.bytes), "");
        EXPECT_EQ(reader.Header().frameCount, r.frames);
    }
    {
        // Taller than a frame can be: the message every format gives an oversize picture.
        FakeServices services;
        FlcReader reader;
        EXPECT_EQ(reader.OpenMemory(Flic(kFlc, 1, 2, 40000, 0, {Frame({})})),
                  Text("STRING_CONST.formats.error.tooLarge", {"2", "40000"}));
    }

    FakeServices services;
    // A 2 MB budget: 9999 frames of 1024 × 1024 bytes would need about 10 GB, so the absence of
    // refusals shows the accessor sized from the capped count of one.
    services.memory.freeBytes = uint64_t(2) << 20;
    ScratchDir dir;
    const std::string file = dir.File("liar.flc");
    testing::WriteBytes(file, rows[1].bytes);
    TFileAccessorManager registry;
    TAnimationFileAccessor* flc = registry.FindAnimationAccessor("flc", true, false);
    flc->Reset();
    flc->SetFileName(file);
    std::string error;
    ASSERT_TRUE(flc->ReadOwnInfo(error)) << error;
    ASSERT_EQ(flc->GetFrameCount(), 1);
    TAnimation frames(nullptr, flc->GetWidth(), flc->GetHeight());
    ASSERT_TRUE(frames.SetFrameCount(flc->GetFrameCount(), false, false));
    EXPECT_TRUE(flc->Read(frames, nullptr, error)) << error;
    EXPECT_EQ(services.memory.refusals, 0);
}

TEST(FlcReader, OpenErrorsNameTheFile) {
    FakeServices services;
    FlcReader reader;
    // Open on a missing file names the path in brackets.
    EXPECT_EQ(reader.Open("/nonexistent/a.flc"), Text("STRING_CONST.001A") + " [/nonexistent/a.flc]");
    IndexedImage plane;
    uint16_t delay;
    // ReadFrame without an open file gives the read message, with no name attached.
    EXPECT_EQ(reader.ReadFrame(plane, delay), Text("STRING_CONST.0037"));
}

struct Malformed {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error; // text key; nullptr when the file must load
    // The number of frames that decoded before the error or the end.
    size_t framesRead;
};

class FlcMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(FlcMalformed, FailsCleanly) {
    FakeServices services;
    const Malformed& m = GetParam();
    std::vector<IndexedImage> frames;
    std::vector<uint16_t> delays;
    FlcReader reader;
    std::string error = reader.OpenMemory(m.bytes);
    IndexedImage plane;
    // Frames are read one at a time until an error or Done, so FramesRead counts those that
    // decoded before a failure.
    while (error.empty() && !reader.Done()) {
        uint16_t delay;
        error = reader.ReadFrame(plane, delay);
    }
    EXPECT_EQ(error, m.error ? Text(m.error) : std::string());
    EXPECT_EQ(size_t(reader.FramesRead()), m.framesRead);
}

std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> file, uint32_t size) {
    // Overwrites the first frame's 32-bit size, which starts right after the 128-byte header.
    file[128] = uint8_t(size);
    file[129] = uint8_t(size >> 8);
    file[130] = uint8_t(size >> 16);
    file[131] = uint8_t(size >> 24);
    return file;
}

std::vector<uint8_t> WithChunkCount(std::vector<uint8_t> frame, uint8_t count) {
    // Sets only the low byte of the chunk count at offset 6 of a frame given on its own.
    frame[6] = count;
    return frame;
}

std::vector<uint8_t> WithFrameSize16(std::vector<uint8_t> frame, uint8_t size) {
    // Sets only the low byte of the frame size, for frames small enough that the upper bytes are
    // 0.
    frame[0] = size;
    return frame;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t drop) {
    // Drops the last drop bytes; drop must not exceed the size.
    v.resize(v.size() - drop);
    return v;
}

// Each row starts with a packet-count byte, here 0, and packets then run until the row is full: 2,
// 7 repeats 7 twice, and 0xFE copies 1 and 2.
const auto kGood = Flic(kFlc, 1, 2, 2, 0, {Frame({Chunk(15, {0, 2, 7, 0, 0xFE, 1, 2})})});
const char* const kNotValid = "STRING_CONST.flc.error.notValid";
const char* const kReadError = "STRING_CONST.0037";

std::vector<uint8_t> WordDelta(std::vector<uint8_t> data) {
    // A one-frame 2 × 2 FLC whose single chunk is a word delta holding the given data.
    return Flic(kFlc, 1, 2, 2, 0, {Frame({Chunk(7, data)})});
}

// Faults in the header give the not-valid message with no frame read; faults inside the first
// frame give the read message. frameSizeTooSmall uses 15, one below the 16-byte frame header, and
// chunkTooSmall uses 3, below the 6-byte chunk header. A repeat of 100 in a 2-pixel byte-run row
// fails, while a word-delta pair repeated past the row, a skip far below, and entries past 255
// still load.
INSTANTIATE_TEST_SUITE_P(
    Table, FlcMalformed,
    ::testing::Values(
        Malformed{"good", kGood, nullptr, 1},
        Malformed{"shortHeader", Truncated(Flic(kFlc, 1, 2, 2, 0, {}), 1), kNotValid, 0},
        Malformed{"badMagic", Flic(0xAF13, 1, 2, 2, 0, {}), kNotValid, 0},
        Malformed{"zeroWidth", Flic(kFlc, 1, 0, 2, 0, {}), kNotValid, 0},
        Malformed{"zeroHeight", Flic(kFlc, 1, 2, 0, 0, {}), kNotValid, 0},
        Malformed{"noFrames", Flic(kFlc, 2, 2, 2, 0, {}), kReadError, 0},
        Malformed{"frameSizeZero", WithFrameSize(kGood, 0), kReadError, 0},
        Malformed{"frameSizeTooSmall", WithFrameSize(kGood, 15), kReadError, 0},
        Malformed{"framePastEnd", WithFrameSize(kGood, 0xFFFFFFF0u), kReadError, 0},
        Malformed{"prefixBlockTooSmall",
                  Flic(kFlc, 1, 2, 2, 0, {WithChunkCount(WithFrameSize16(Frame({}, 0, 0xF100), 4), 0)}),
                  kReadError, 0},
        Malformed{"chunkTooSmall", Flic(kFlc, 1, 2, 2, 0, {Frame({{3, 0, 0, 0, 15, 0}})}), kReadError, 0},
        Malformed{"chunkPastFrame", Flic(kFlc, 1, 2, 2, 0, {Frame({{60, 0, 0, 0, 15, 0}})}), kReadError, 0},
        Malformed{"moreChunksThanBytes", Flic(kFlc, 1, 2, 2, 0, {WithChunkCount(Frame({Chunk(13, {})}), 2)}),
                  kReadError, 0},
        Malformed{"colourPacketCut", Flic(kFlc, 1, 2, 2, 0, {Frame({Colour256({0, 2, 1, 2, 3}, 1)})}),
                  kReadError, 0},
        Malformed{"colourPastLastEntry",
                  Flic(kFlc, 1, 2, 2, 0, {Frame({Colour256({254, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3}, 1)})}),
                  nullptr, 1},
        Malformed{"byteRunCut", Flic(kFlc, 1, 2, 2, 0, {Frame({Chunk(15, {0, 2, 7, 0})})}), kReadError, 0},
        Malformed{"byteRunZeroPacketsForever",
                  Flic(kFlc, 1, 2, 2, 0, {Frame({Chunk(15, std::vector<uint8_t>(4000, 0))})}), kReadError, 0},
        Malformed{"byteRunOverlongPacket",
                  Flic(kFlc, 1, 2, 2, 0, {Frame({Chunk(15, {0, 100, 7, 0, 0x80, 1})})}), kReadError, 0},
        Malformed{"literalCut", Flic(kFlc, 1, 2, 2, 0, {Frame({Chunk(16, {1, 2, 3})})}), kReadError, 0},
        Malformed{"wordDeltaNoLineCount", WordDelta({}), kReadError, 0},
        Malformed{"wordDeltaCut", WordDelta({1, 0, 1, 0, 0, 3, 1, 2}), kReadError, 0},
        Malformed{"wordDeltaMissingLines", WordDelta({5, 0, 0, 0, 0, 0}), kReadError, 0},
        Malformed{"wordDeltaFarBelowAndRight", WordDelta({2, 0, 0x00, 0xC0, 1, 0, 250, 0x81, 1, 2, 0, 0}),
                  nullptr, 1},
        Malformed{"wordDeltaRepeatPastRow", WordDelta({1, 0, 1, 0, 1, 0x81, 9, 9}), nullptr, 1},
        Malformed{"byteDeltaCut", Flic(kFli, 1, 2, 2, 0, {Frame({Chunk(12, {0, 0, 1, 0, 1, 0, 5, 1})})}),
                  kReadError, 0},
        Malformed{"byteDeltaBelowFrame",
                  Flic(kFli, 1, 2, 2, 0, {Frame({Chunk(12, {0xFF, 0xFF, 2, 0, 1, 0, 0x80, 1, 0})})}), nullptr,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet
