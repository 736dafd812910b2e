// AVI video: the rate chosen from frame delays, the written forms judged by ffprobe and ffmpeg, files
// made by ffmpeg read as ffmpeg itself decodes them, the OpenDML continuation, malformed input, and the
// old file kept when a save fails or is cancelled.
#include "formats/avi_accessor.h"
#include "formats/avi_codec.h"

#include "formats/codec_tools.h"
#include "formats/file_accessor_manager.h"
#include "formats/format_dialogs.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::ScratchDir;

// The ffmpeg and ffprobe paths are fixed. The tests that judge output with these tools skip when
// either one is absent.
const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

// Both tools are needed, because the stream is counted by ffprobe and the frames are decoded by
// ffmpeg.
bool HaveFfmpeg() {
    return testing::ToolExists(kFfmpeg) && testing::ToolExists(kFfprobe);
}

// The single quotes keep a scratch path as one shell word in the command strings built below.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// ---- rate and repetition ------------------------------------------------------------------------

TEST(AviRate, DelaysGiveTheStepRateAndRepeats) {
    // Each case gives the delays in milliseconds, the rate and scale expected for the whole list,
    // and the number of times each delay's frame is repeated at that step.
    struct Case {
        std::vector<uint16_t> delays;
        uint32_t rate, scale;
        std::vector<int> repeats;
    };
    // Traces: 100, 60 and 140 share a 20 ms step, so the rate is 50/1 with repeats 5, 3 and 7. For
    // 95 and 45 the step is 40 ms (25/1), giving 2 and 1 repeats. For 60 and 60 the step is 60 ms,
    // which is 50/3. For 2000 the step is 1000 ms (1/1), giving 2 repeats. For 0 and 100 the step
    // is 100 ms (10/1). An empty list gives 50/1.
    const Case cases[] = {
        {{100, 60, 140}, 50, 1, {5, 3, 7}},
        {{95, 45}, 25, 1, {2, 1}},         // taken as 80 and 40
        {{10, 5, 19}, 50, 1, {1, 1, 1}},   // all below 20 ms
        {{60, 60}, 50, 3, {1, 1}},         // 16.67 frames a second, exactly
        {{2000}, 1, 1, {2}},               // above a second: a divisor of 1000
        {{0, 100}, 10, 1, {1, 1}},         // a delay of 0 does not lower the step
        {{}, 50, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.delays));
        // Both outputs start at zero, so a case passes only if AviRateForDelays sets each of them.
        uint32_t rate = 0, scale = 0;
        AviRateForDelays(c.delays, rate, scale);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(scale, c.scale);
        // The repeats are asked for with the rate and scale just computed, so the two functions
        // must agree on the step.
        for (size_t i = 0; i < c.repeats.size(); ++i)
            EXPECT_EQ(AviRepeatsForDelay(c.delays[i], rate, scale), c.repeats[i]);
    }
}

// AviDelay takes a scale, a rate and the main header's frame time in microseconds. The delay in ms
// is scale × 1000 / rate, rounded, so 1001/30000 gives 33.37 and then 33. A rate of 0 falls back
// to the microseconds / 1000, a scale of 0 gives 0, and 100000 s clamps to 65535, the top of a
// 16-bit delay.
TEST(AviRate, HeaderDelayIsRoundedAndNeverDividesByZero) {
    EXPECT_EQ(AviDelay(1, 25, 0), 40);
    EXPECT_EQ(AviDelay(2, 1, 0), 2000);      // half a frame a second
    EXPECT_EQ(AviDelay(1001, 30000, 0), 33); // 29.97 frames a second
    EXPECT_EQ(AviDelay(1, 0, 40000), 40);    // no rate: the main header's frame time
    EXPECT_EQ(AviDelay(0, 25, 0), 0);
    EXPECT_EQ(AviDelay(100000, 1, 0), 65535);
}

// ---- fixtures ------------------------------------------------------------------------------------

// A palette whose components are multiples of 8, so the 16-bit form keeps them exactly.
TPaletteEntries TestPalette(int salt) {
    // Masking with 0xF8 clears the low three bits of every component. The salt moves red and blue,
    // so each salted frame gets a distinct palette. The fourth byte stays 0.
    TPaletteEntries p{};
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {uint8_t((i * 8 + salt * 24) & 0xF8), uint8_t((i * 40 + 16) & 0xF8),
                        uint8_t((255 - i * 16 - salt * 8) & 0xF8), 0};
    return p;
}

// Frames of `width` × `height` with runs, single pixels and noise (so RLE meets every case), with one
// palette or a palette of their own each.
void FillProject(TProject& project, int32_t width, int32_t height, const std::vector<int>& delays,
                 bool onePalette) {
    const int frames = int(delays.size());
    // ASSERT_TRUE in a void helper only returns from the helper. The calling test carries on with
    // a project left unfilled.
    ASSERT_TRUE(project.SetSize(width, height, frames));
    for (int n = 1; n <= frames; ++n) {
        TFrame& frame = *project.ColorFrame(n);
        // A salt of 0 for every frame gives all frames one palette. A salt of n gives each frame
        // its own.
        frame.SetPalette(TestPalette(onePalette ? 0 : n), true, false);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // In the left half a whole row is the single value y + n, which makes long runs.
                // In the right half the pixels are noise modulo 11, which makes literals and
                // single pixels.
                uint8_t v = x < width / 2 ? uint8_t(y + n) : uint8_t((x * 7 + y * 3 + n * 5) % 11);
                if (y == height - 1 && n == 2) v = uint8_t(x % 2); // only the last row changes
                frame.Row(y)[x] = v;
            }
        // Frames are numbered from 1, while the delays vector is indexed from 0.
        project.SetFrameTime(n, delays[size_t(n - 1)]);
    }
}

// RGB of the frame as ffmpeg's rgb24 gives it. From a 16-bit stream ffmpeg widens each 5-bit component
// by repeating its top bits.
std::vector<uint8_t> Rgb(const TFrame& frame, bool widened = false) {
    std::vector<uint8_t> out;
    // Widening copies the top three bits of a 5-bit value into its low bits. 0xF8 becomes 0xFF,
    // and 8 stays 8.
    auto widen = [&](uint8_t c) { return widened ? uint8_t((c & 0xF8) | (c >> 5)) : c; };
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const TPaletteEntry& e = frame.Palette()[frame.Row(y)[x]];
            out.insert(out.end(), {widen(e.red), widen(e.green), widen(e.blue)});
        }
    return out;
}

struct Probe {
    // A value of -1 (or an empty rate) is kept whenever ffprobe's output does not parse, so every
    // comparison then fails.
    int frames = -1, width = -1, height = -1;
    std::string rate;
};

Probe FfprobeStream(const std::string& file) {
    std::string out;
    // With -count_frames, nb_read_frames is the number of frames ffprobe actually decoded, not the
    // count from the header.
    testing::RunCommand(kFfprobe + " -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames,width,height,r_frame_rate -of csv=p=0 " +
                            Quote(file),
                        &out);
    Probe p;
    char rate[64] = {};
    // The fields come in the order ffprobe keeps them: width, height, rate, frames read.
    if (std::sscanf(out.c_str(), "%d,%d,%63[^,],%d", &p.width, &p.height, rate, &p.frames) == 4) p.rate = rate;
    return p;
}

std::vector<uint8_t> FfmpegRgb(const std::string& file) {
    const std::string out = file + ".rgb";
    // The raw output goes next to the file with an added .rgb suffix. On a non-zero exit the
    // result is empty, and it then matches no expected picture.
    if (testing::RunCommand(kFfmpeg + " -v error -y -i " + Quote(file) + " -f rawvideo -pix_fmt rgb24 " +
                            Quote(out) + " 2>&1") != 0)
        return {};
    return testing::ReadBytes(out);
}

// The form's compressor choice for the duration of a test.
class CompressorChoice {
public:
    // The whole options struct is saved before the handler is set. The destructor restores all of
    // it, so later tests see the old choice even after a failed ASSERT, and so does any other
    // field a test changes, such as keyFrameEvery.
    explicit CompressorChoice(TAviForm form) : saved_(AviCompressorOptions()) {
        AviCompressorOptions().handler = AviHandlerOfForm(form);
    }
    ~CompressorChoice() { AviCompressorOptions() = saved_; }

private:
    TAviCompressorOptions saved_;
};

class AviTest : public ::testing::Test {
protected:
    FakeServices services;
    ScratchDir dir;
    // One accessor serves every Save and Load in a test, so each of them starts with Reset.
    TAnimationFileAccessorAvi avi;

    bool Save(TProject& project, const std::string& file, std::string& error) {
        avi.Reset();
        avi.SetProject(&project);
        avi.SetFileName(file);
        // The colour layer's animation is written. Progress is given as nullptr here.
        return avi.Write(*project.Animation(kLayerColour), nullptr, error);
    }

    // Reads the whole file into a new project of its size.
    bool Load(const std::string& file, TProject& project, std::string& error) {
        avi.Reset();
        avi.SetProject(&project);
        avi.SetFileName(file);
        // The file's size and frame count are read before the project can be sized to them.
        if (!avi.ReadOwnInfo(error)) return false;
        if (!project.SetSize(avi.GetWidth(), avi.GetHeight(), avi.GetFrameCount())) return false;
        // The project is set on the accessor again after SetSize has changed its size.
        avi.SetProject(&project);
        return avi.Read(*project.Animation(kLayerColour), nullptr, error);
    }
};

// ---- our files judged by ffprobe and ffmpeg ------------------------------------------------------

TEST_F(AviTest, EveryFormIsCountedAndDecodedByFfmpegAsWritten) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
    struct Case {
        TAviForm form;
        const char* name;
        bool onePalette;
        bool expand;
    };
    // Only Rgb32 writes each frame once. The other forms repeat frames to fit the 20 ms step. The
    // 8-bit forms get one palette for all frames.
    const Case cases[] = {
        {TAviForm::Rgb24, "rgb24", false, true}, {TAviForm::Rgb32, "rgb32", false, false},
        {TAviForm::Rgb16, "rgb16", false, true}, {TAviForm::Indexed8, "pal8", true, true},
        {TAviForm::Rle8, "rle8", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompressorChoice choice(c.form);
        TProject project;
        // A width of 7 gives row bytes that are not a multiple of four in every form, so the rows
        // need padding.
        FillProject(project, 7, 5, {100, 60, 140}, c.onePalette); // odd width: padded rows
        project.expandDelayForAvi = c.expand;
        const std::string file = dir.File(std::string(c.name) + ".avi");
        std::string error;
        ASSERT_TRUE(Save(project, file, error)) << error;
        // At 50/1 each step is 20 ms, so 100, 60 and 140 ms become 5, 3 and 7 copies. That makes
        // 15 frames for ffprobe.
        const std::vector<int> repeats = c.expand ? std::vector<int>{5, 3, 7} : std::vector<int>{1, 1, 1};
        const Probe probe = FfprobeStream(file);
        EXPECT_EQ(probe.width, 7);
        EXPECT_EQ(probe.height, 5);
        // The rate is 50/1 even for the form without repeats, because the rate comes from the
        // delays alone.
        EXPECT_EQ(probe.rate, "50/1");
        EXPECT_EQ(probe.frames, repeats[0] + repeats[1] + repeats[2]);
        std::vector<uint8_t> expected;
        for (int n = 1; n <= 3; ++n)
            for (int r = 0; r < repeats[size_t(n - 1)]; ++r) {
                // Only the 16-bit form loses the low bits. There the expected colours are widened
                // the way ffmpeg widens them.
                const std::vector<uint8_t> rgb = Rgb(*project.ColorFrame(n), c.form == TAviForm::Rgb16);
                expected.insert(expected.end(), rgb.begin(), rgb.end());
            }
        EXPECT_EQ(FfmpegRgb(file), expected);

        // And back through our reader: the same colours, the stream's frame time.
        TProject loaded;
        ASSERT_TRUE(Load(file, loaded, error)) << error;
        ASSERT_EQ(loaded.FrameCount(), probe.frames);
        // Frame repeats[0] + 1 is the first copy of original frame 2. That is frame 6 with repeats
        // and frame 2 without.
        EXPECT_EQ(Rgb(*loaded.ColorFrame(repeats[0] + 1)), Rgb(*project.ColorFrame(2)));
        // Each loaded frame lasts one stream step, 20 ms, whatever delay it had before writing.
        EXPECT_EQ(loaded.FrameTime(1), 20);
    }
}

TEST_F(AviTest, RleChangeFramesDecodeAsWholePictures) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
    CompressorChoice choice(TAviForm::Rle8);
    // With a key frame every 4 samples, the other samples are stored as changes against the frame
    // before.
    AviCompressorOptions().keyFrameEvery = 4;
    TProject project;
    // RLE8 counts are single bytes, so a 300-pixel row needs several runs, and a long unchanged
    // stretch needs several moves.
    FillProject(project, 300, 4, {40, 40, 40, 40, 40, 40}, true); // rows longer than a run or a move
    // Frames 3 to 6 each get three pixels of 200 in row 1, moved 10 pixels right per frame, inside
    // the half of the row that is otherwise uniform.
    for (int n = 3; n <= 6; ++n)
        for (int32_t x = 10 * n; x < 10 * n + 3; ++x)
            project.ColorFrame(n)->Row(1)[x] = 200;
    const std::string file = dir.File("delta.avi");
    std::string error;
    ASSERT_TRUE(Save(project, file, error)) << error;
    // All delays are 40 ms, so the rate is 25/1 and no frame is repeated.
    EXPECT_EQ(FfprobeStream(file).rate, "25/1");
    std::vector<uint8_t> expected;
    for (int n = 1; n <= 6; ++n) {
        const std::vector<uint8_t> rgb = Rgb(*project.ColorFrame(n));
        expected.insert(expected.end(), rgb.begin(), rgb.end());
    }
    EXPECT_EQ(FfmpegRgb(file), expected);
    TProject loaded;
    ASSERT_TRUE(Load(file, loaded, error)) << error;
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Rgb(*loaded.ColorFrame(n)), Rgb(*project.ColorFrame(n))) << n;
}

TEST_F(AviTest, OpenDmlContinuesPastTheRiffLimit) {
    TProject project;
    std::vector<int> delays(12, 100);
    FillProject(project, 16, 16, delays, false);
    // A 16 × 16 frame at 24 bits is 768 bytes, plus an 8-byte chunk header. With a 4096-byte
    // limit, twelve such samples (about 9.3 kB) need extra RIFF chunks.
    avi.riffLimit = 4096; // each 24-bit sample is 776 bytes: a few per RIFF chunk
    const std::string file = dir.File("big.avi");
    std::string error;
    ASSERT_TRUE(Save(project, file, error)) << error;
    const std::vector<uint8_t> bytes = testing::ReadBytes(file);
    int avix = 0;
    // The AVIX tag is counted wherever its four bytes occur in the file.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        avix += std::string(bytes.begin() + int64_t(i), bytes.begin() + int64_t(i) + 4) == "AVIX";
    EXPECT_GE(avix, 2);
    TProject loaded;
    ASSERT_TRUE(Load(file, loaded, error)) << error;
    ASSERT_EQ(loaded.FrameCount(), 12);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(Rgb(*loaded.ColorFrame(n)), Rgb(*project.ColorFrame(n))) << n;
    // Our own reading is checked before this point, so it still runs when the tools are absent.
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
    const Probe probe = FfprobeStream(file);
    EXPECT_EQ(probe.frames, 12);
    EXPECT_EQ(probe.rate, "10/1");
    std::vector<uint8_t> expected;
    for (int n = 1; n <= 12; ++n) {
        const std::vector<uint8_t> rgb = Rgb(*project.ColorFrame(n));
        expected.insert(expected.end(), rgb.begin(), rgb.end());
    }
    EXPECT_EQ(FfmpegRgb(file), expected);
}

// ---- files made by ffmpeg ------------------------------------------------------------------------

TEST_F(AviTest, FilesMadeByFfmpegReadAsFfmpegDecodesThem) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
    // Raw RGB source frames: 9 × 5, 4 frames of gradients and a moving block.
    const int w = 9, h = 5, frames = 4;
    std::vector<uint8_t> raw;
    for (int n = 0; n < frames; ++n)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A 3 × 3 block of red with no blue covers rows 1 to 3 and moves two pixels right
                // in each frame. Elsewhere the picture is gradients in x and y, with blue rising
                // by 30 per frame.
                const bool block = x >= n * 2 && x < n * 2 + 3 && y >= 1 && y < 4;
                raw.insert(raw.end(), {uint8_t(block ? 255 : x * 28), uint8_t(y * 60), uint8_t(block ? 0 : 128 + n * 30)});
            }
    const std::string source = dir.File("source.rgb");
    testing::WriteBytes(source, raw);
    struct Case {
        const char* name;
        const char* rate;
        const char* encode;
        uint16_t delay;
    };
    // The delay expected is 1000 / rate: 25 gives 40, 10 gives 100, and 0.5 gives 2000. For pal8,
    // ffmpeg picks the palette itself, so ffmpeg's own decoding is the reference, not the raw
    // source.
    const Case cases[] = {
        {"bgr24", "25", "-c:v rawvideo -pix_fmt bgr24", 40},
        {"rgb555le", "10", "-c:v rawvideo -pix_fmt rgb555le", 100},
        {"pal8", "25", "-c:v rawvideo -pix_fmt pal8", 40},
        {"slow", "0.5", "-c:v rawvideo -pix_fmt bgr24", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".avi");
        ASSERT_EQ(testing::RunCommand(kFfmpeg + " -v error -y -f rawvideo -pix_fmt rgb24 -s 9x5 -r " + c.rate +
                                      " -i " + Quote(source) + " " + c.encode + " " + Quote(file) + " 2>&1"),
                  0);
        std::vector<uint8_t> decoded = FfmpegRgb(file);
        // We widen 5-bit components by 8 (31 gives 248); ffmpeg repeats the top bits in the low ones.
        if (std::string(c.name) == "rgb555le")
            for (uint8_t& v : decoded)
                v &= 0xF8;
        // Four frames of 9 × 5 at 3 bytes each make 540 bytes, the same as the source.
        ASSERT_EQ(decoded.size(), raw.size());
        TProject loaded;
        std::string error;
        ASSERT_TRUE(Load(file, loaded, error)) << error;
        ASSERT_EQ(loaded.FrameCount(), frames);
        std::vector<uint8_t> ours;
        for (int n = 1; n <= frames; ++n) {
            const std::vector<uint8_t> rgb = Rgb(*loaded.ColorFrame(n));
            ours.insert(ours.end(), rgb.begin(), rgb.end());
            EXPECT_EQ(loaded.FrameTime(n), c.delay);
        }
        EXPECT_EQ(ours, decoded);
    }
}

// ---- RLE8 as another writer makes it --------------------------------------------------------------

// A minimal AVI of one video stream with the given samples, laid out as the format's own description
// has it (main header, stream header and format, movie list, idx1); built here byte by byte so the RLE
// samples can hold what our writer never makes.
std::vector<uint8_t> HandMadeAvi(int32_t width, int32_t height, uint32_t compression, int bits,
                                 const std::vector<std::vector<uint8_t>>& samples) {
    // All numbers are written little-endian.
    auto u16 = [](std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](std::vector<uint8_t>& b, uint32_t v) { u16(b, v & 0xFFFF); u16(b, v >> 16); };
    auto tag = [](std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); };
    // A chunk's size counts only its body. An odd body gets one zero byte of padding after it to
    // keep the next chunk on an even offset.
    auto chunk = [&](const char* id, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> c;
        tag(c, id);
        u32(c, uint32_t(body.size()));
        c.insert(c.end(), body.begin(), body.end());
        if (body.size() & 1) c.push_back(0);
        return c;
    };
    // A LIST chunk is a chunk whose body starts with a four-character list type.
    auto list = [&](const char* type, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> l;
        tag(l, type);
        l.insert(l.end(), body.begin(), body.end());
        return chunk("LIST", l);
    };
    std::vector<uint8_t> avih;
    // These are the main header's fields in order: 40000 µs per frame, maximum bytes per second,
    // padding granularity, flags (0x10, has an index), total frames, initial frames, one stream,
    // suggested buffer, width, height, and four reserved fields.
    for (uint32_t v : {40000u, 0u, 0u, 0x10u, uint32_t(samples.size()), 0u, 1u, 0u, uint32_t(width),
                       uint32_t(height), 0u, 0u, 0u, 0u})
        u32(avih, v);
    std::vector<uint8_t> strh;
    tag(strh, "vids");
    // The stream header fields follow the "vids" type: handler, flags, priority with language,
    // initial frames, scale 1, rate 25, start, length, buffer size, quality -1, sample size, and
    // the frame rectangle as two words. A rate of 25 with scale 1 is 40 ms a frame.
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 25u, 0u, uint32_t(samples.size()), 0u, 0xFFFFFFFFu, 0u, 0u, 0u})
        u32(strh, v);
    std::vector<uint8_t> strf;
    // This is a 40-byte bitmap header. A positive height means the rows are stored bottom-up.
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        u32(strf, v);
    u16(strf, 1);
    u16(strf, uint32_t(bits));
    // The fields are compression, image size, the two resolutions, colours used (16 for 8 bits)
    // and colours important.
    for (uint32_t v : {compression, 0u, 0u, 0u, bits == 8 ? 16u : 0u, 0u})
        u32(strf, v);
    if (bits == 8)
        for (int i = 0; i < 16; ++i)
            strf.insert(strf.end(), {uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 5), 0});
    std::vector<uint8_t> movi, idx1;
    for (const auto& sample : samples) {
        // Compression 1 is RLE8, stored as "00dc" chunks. Every index entry has the key-frame flag
        // 0x10. The offset counts from the movi list type, which lies 4 bytes before the first
        // sample.
        u32(idx1, *reinterpret_cast<const uint32_t*>(compression == 1 ? "00dc" : "00db"));
        u32(idx1, 0x10);
        u32(idx1, uint32_t(movi.size() + 4));
        u32(idx1, uint32_t(sample.size()));
        const auto c = chunk(compression == 1 ? "00dc" : "00db", sample);
        movi.insert(movi.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> strl = chunk("strh", strh);
    const auto f = chunk("strf", strf);
    strl.insert(strl.end(), f.begin(), f.end());
    // The header list holds avih followed by a strl list of strh and strf. The RIFF "AVI " body
    // then holds hdrl, movi and idx1, in that order.
    std::vector<uint8_t> hdrl = chunk("avih", avih);
    const auto sl = list("strl", strl);
    hdrl.insert(hdrl.end(), sl.begin(), sl.end());
    std::vector<uint8_t> body;
    tag(body, "AVI ");
    for (const auto& part : {list("hdrl", hdrl), list("movi", movi), chunk("idx1", idx1)})
        body.insert(body.end(), part.begin(), part.end());
    return chunk("RIFF", body);
}

TEST_F(AviTest, HandMadeRleSamplesReadAsFfmpegDecodesThem) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
    // 6 × 4, rows bottom-up. The first sample covers every pixel: repeats, an odd literal (padded), single
    // repeats, end-of-line escapes (and is not 32 bytes long, which ffmpeg would take for raw rows). The
    // second changes a few pixels through moves and ends early.
    const std::vector<uint8_t> key = {3, 5, 0, 3, 1, 2, 3, 0,   0, 0, //
                                      6, 7, 0, 0,                     //
                                      2, 9, 0, 4, 10, 11, 12, 13, 0, 0, //
                                      1, 4, 1, 5, 2, 6, 2, 6, 0, 1};
    // This moves by (1, 2) to x 1 of row 2 and writes two 8s. It then moves by (1, 1) to x 4 of
    // row 3 and writes one 15, then ends the picture. All other pixels keep the key frame's
    // values.
    const std::vector<uint8_t> change = {0, 2, 1, 2, 2, 8, 0, 2, 1, 1, 1, 15, 0, 1};
    const std::string file = dir.File("handmade.avi");
    testing::WriteBytes(file, HandMadeAvi(6, 4, 1, 8, {key, change}));
    const std::vector<uint8_t> decoded = FfmpegRgb(file);
    // Two frames of 6 × 4 RGB make 144 bytes.
    ASSERT_EQ(decoded.size(), size_t(6 * 4 * 3 * 2));
    TProject loaded;
    std::string error;
    ASSERT_TRUE(Load(file, loaded, error)) << error;
    ASSERT_EQ(loaded.FrameCount(), 2);
    std::vector<uint8_t> ours = Rgb(*loaded.ColorFrame(1));
    const std::vector<uint8_t> second = Rgb(*loaded.ColorFrame(2));
    ours.insert(ours.end(), second.begin(), second.end());
    EXPECT_EQ(ours, decoded);
    // The stream's rate 25 with scale 1 gives 40 ms.
    EXPECT_EQ(loaded.FrameTime(1), 40);
}

// ---- malformed input -----------------------------------------------------------------------------

std::vector<uint8_t> SmallAvi(TAviForm form) {
    // The image is 5 × 3 with every pixel at index 1. The copy differs at pixel 7, which is row 1,
    // x 2. EncodeAvi reports success as an empty message.
    IndexedImage a{5, 3, std::vector<uint8_t>(15, 1), TestPalette(0), 256};
    IndexedImage b = a;
    b.pixels[7] = 9;
    AviWriteOptions options;
    options.form = form;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(EncodeAvi({a, b}, options, bytes), "");
    return bytes;
}

// This returns the first offset at or after `from` where the four tag bytes occur, or npos if
// there is none.
size_t Find(const std::vector<uint8_t>& bytes, const char* tag, size_t from = 0) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::equal(tag, tag + 4, bytes.begin() + int64_t(i))) return i;
    return std::string::npos;
}

// Writes v little-endian at `at`. The caller must leave four bytes of room.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(AviLayout, TheDeclaredWidthIsTheTrueWidthAndRowPaddingIsZero) {
    FakeServices services;
    const std::vector<uint8_t> bytes = SmallAvi(TAviForm::Rgb24); // 5 pixels: 15 bytes and 1 of padding
    const size_t strf = Find(bytes, "strf");
    // biWidth sits 12 bytes after the strf tag: past the tag, the chunk size and biSize.
    EXPECT_EQ(bytes[strf + 12], 5);
    const size_t sample = Find(bytes, "00db", Find(bytes, "movi"));
    ASSERT_NE(sample, std::string::npos);
    // Five 24-bit pixels are 15 bytes, rounded up to 16 per row, so three rows make 48 bytes.
    EXPECT_EQ(bytes[sample + 4], 48); // 3 rows of 16 bytes
    for (size_t row = 0; row < 3; ++row)
        EXPECT_EQ(bytes[sample + 8 + row * 16 + 15], 0) << row;
}

TEST(AviMalformed, BadInputGivesAMessageOrWhatIsThereNeverACrash) {
    FakeServices services;
    struct Case {
        const char* name;
        TAviForm form;
        void (*damage)(std::vector<uint8_t>&);
        bool opens;
        // Frames are read in order until the first error. An opened file that decodes nothing
        // counts 0.
        int frames; // decoded without error (-1: opening fails)
    };
    // Offsets from strf: 12 is biWidth, 22 is biBitCount, and 40 is biClrUsed. From strh, 32 is
    // dwRate. The size of the movi list sits 4 bytes before its type. A sample's size is 4 bytes
    // after its id. Cutting 10 bytes before "ix00" ends the file inside the second sample.
    const Case cases[] = {
        {"intact", TAviForm::Rgb24, [](std::vector<uint8_t>&) {}, true, 2},
        {"not riff", TAviForm::Rgb24, [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, -1},
        {"cut in the header", TAviForm::Rgb24, [](std::vector<uint8_t>& b) { b.resize(100); }, false, -1},
        {"cut in the last sample", TAviForm::Rgb24,
         [](std::vector<uint8_t>& b) { b.resize(Find(b, "ix00") - 10); }, true, 1},
        {"width 0", TAviForm::Rgb24, [](std::vector<uint8_t>& b) { Put32(b, Find(b, "strf") + 12, 0); }, false, -1},
        {"width 40000", TAviForm::Rgb24, [](std::vector<uint8_t>& b) { Put32(b, Find(b, "strf") + 12, 40000); },
         false, -1},
        {"wider than the samples", TAviForm::Rgb24,
         [](std::vector<uint8_t>& b) { Put32(b, Find(b, "strf") + 12, 500); }, true, 0},
        {"rate 0", TAviForm::Rgb24, [](std::vector<uint8_t>& b) { Put32(b, Find(b, "strh") + 32, 0); }, true, 2},
        {"4 bits", TAviForm::Rgb24, [](std::vector<uint8_t>& b) { b[Find(b, "strf") + 22] = 4; }, false, -1},
        {"palette count 5000", TAviForm::Indexed8,
         [](std::vector<uint8_t>& b) { Put32(b, Find(b, "strf") + 40, 5000); }, true, 2},
        {"sample size beyond the file", TAviForm::Rle8,
         [](std::vector<uint8_t>& b) { Put32(b, Find(b, "00dc", Find(b, "movi")) + 4, 0x7FFFFFFF); }, true, 0},
        {"rle runs off the picture", TAviForm::Rle8,
         [](std::vector<uint8_t>& b) {
             const size_t at = Find(b, "00dc", Find(b, "movi")) + 8;
             b[at] = 250; // a run longer than the row
             b[at + 2] = 0;
             // Escape 0, 2 is a move whose next two bytes give the right and up distances. After
             // the change this sample's bytes must still decode without error.
             b[at + 3] = 2; // a move far below the picture
         },
         true, 2},
        {"movie list size huge", TAviForm::Rgb24,
         [](std::vector<uint8_t>& b) { Put32(b, Find(b, "movi") - 4, 0xFFFFFFF0); }, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = SmallAvi(c.form);
        c.damage(bytes);
        AviReader reader;
        // An empty message means the file opened.
        const std::string error = reader.OpenMemory(bytes);
        EXPECT_EQ(error.empty(), c.opens) << error;
        if (!c.opens) continue;
        int decoded = 0;
        // The count comes from the header, while the loop stops at the first failed frame. A cut
        // or oversized sample therefore shows as fewer frames.
        for (int i = 0; i < reader.Info().frameCount; ++i) {
            AviFrame frame;
            if (!reader.ReadFrame(frame).empty()) break;
            ++decoded;
        }
        EXPECT_EQ(decoded, c.frames);
    }
}

// ---- saves that fail or are cancelled ------------------------------------------------------------

class RefusingCompressor final : public IFormatDialogs {
public:
    // Every dialog answers as if the user cancelled it.
    bool AskStripSize(TStripSizeQuery&) override { return false; }
    bool AskStripLayout(TStripLayoutQuery&) override { return false; }
    bool AskAviCompressor(TAviCompressorOptions&) override { return false; }
};

TEST_F(AviTest, AFailedOrCancelledSaveKeepsTheOldFile) {
    TProject project;
    FillProject(project, 6, 4, {40, 40, 40, 40}, false);
    const std::string file = dir.File("keep.avi");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    testing::WriteBytes(file, old);
    std::string error;
    {
        // Progress cancelled after the first frame.
        services.progress.cancelAfterPolls = 0;
        EXPECT_FALSE(Save(project, file, error));
        // -1 turns cancelling off again, so the later blocks fail only for their own reasons.
        services.progress.cancelAfterPolls = -1;
        EXPECT_EQ(testing::ReadBytes(file), old);
    }
    {
        // An 8-bit form over frames with different palettes: the compressor refuses.
        CompressorChoice choice(TAviForm::Rle8);
        EXPECT_FALSE(Save(project, file, error));
        EXPECT_NE(error.find("The selected compressor can not be used"), std::string::npos) << error;
        EXPECT_EQ(testing::ReadBytes(file), old);
    }
    {
        RefusingCompressor refusing;
        // The refusing dialogs stay in place only until the end of this block.
        ScopedFormatDialogs scope(refusing);
        EXPECT_FALSE(Save(project, file, error));
        EXPECT_EQ(testing::ReadBytes(file), old);
    }
    // Only keep.avi may remain in the scratch directory, so none of the failed saves may leave a
    // partial or temporary file.
    std::filesystem::directory_iterator listing(dir.Path());
    int files = 0;
    for (const auto& entry : listing)
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST_F(AviTest, ARegionIsWrittenAndReadBackInPlace) {
    TProject project;
    FillProject(project, 12, 8, {100, 100}, false);
    const std::string file = dir.File("region.avi");
    avi.Reset();
    avi.SetProject(&project);
    avi.SetFileName(file);
    // Only a 5 × 4 part of each frame, starting at (3, 2), is written. The reader then reports a
    // width of 5.
    avi.regionLeft = 3;
    avi.regionTop = 2;
    avi.regionWidth = 5;
    avi.regionHeight = 4;
    std::string error;
    ASSERT_TRUE(avi.Write(*project.Animation(kLayerColour), nullptr, error)) << error;
    TProject loaded;
    ASSERT_TRUE(loaded.SetSize(12, 8, 2));
    avi.Reset();
    avi.SetProject(&loaded);
    avi.SetFileName(file);
    ASSERT_TRUE(avi.ReadOwnInfo(error)) << error;
    EXPECT_EQ(avi.GetWidth(), 5);
    // At (9, 6), a 5 × 4 region covers x 9 to 13 and y 6 to 9 of a 12 × 8 frame. Only 3 × 2 pixels
    // fall inside.
    avi.regionLeft = 9; // partly outside: what falls outside is dropped
    avi.regionTop = 6;
    ASSERT_TRUE(avi.Read(*loaded.Animation(kLayerColour), nullptr, error)) << error;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // Colours are compared, not indices, since the loaded frame's palette may differ from
            // the source's. Only frame 2 is checked.
            const TPaletteEntry& got = loaded.ColorFrame(2)->Palette()[loaded.ColorFrame(2)->Row(6 + y)[9 + x]];
            const TPaletteEntry& want = project.ColorFrame(2)->Palette()[project.ColorFrame(2)->Row(2 + y)[3 + x]];
            EXPECT_EQ(got.red, want.red);
            EXPECT_EQ(got.green, want.green);
            EXPECT_EQ(got.blue, want.blue);
        }
}

} // namespace
} // namespace quillet
