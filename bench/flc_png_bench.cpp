// FLC decoding and encoding of a 1000-frame 640x480 animation, side by side with ffmpeg decoding the
// same file (whole process), and PNG decoding and encoding side by side with PIL. Ratios and file
// sizes are reported as counters: "ffmpeg_over_ours" above 1 means we are faster.
#include "base/services.h"
#include "formats/flc_codec.h"
#include "formats/png_codec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quillet::IndexedImage;

// Each frame is 640 × 480 = 307,200 indices, and the file holds 1000 of them.
constexpr int kFrames = 1000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::string Folder() {
    static std::string folder = [] {
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder. Failure aborts
        // the run.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        // The folder and everything in it are removed when the process exits. By then the static
        // is already set, so this call just returns the path.
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return pattern;
    }();
    return folder;
}

// Frame i of a test animation: a backdrop of bands with a moving block and a drifting noise strip,
// and a palette that cycles a few entries now and then, as pixel-art animations do.
void MakeFrame(int i, IndexedImage& f) {
    // The image is sized only on first use. Later frames reuse it, and the backdrop loop rewrites
    // every pixel anyway.
    if (f.pixels.empty()) {
        f.width = kWidth;
        f.height = kHeight;
        f.pixels.resize(size_t(kWidth) * kHeight);
    }
    for (int c = 0; c < 256; ++c)
        f.palette[c] = {uint8_t(c), uint8_t((c * 3) & 255), uint8_t(255 - c), 0};
    // Only every tenth frame changes entries 32..39, so most frames keep the same palette.
    if (i % 10 == 0)
        for (int c = 32; c < 40; ++c)
            f.palette[c] = {uint8_t(i & 255), uint8_t(c), uint8_t(i * 3 & 255), 0};
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = f.pixels.data() + size_t(y) * kWidth;
        for (int x = 0; x < kWidth; ++x)
            row[x] = uint8_t((y / 16) * 4 + (x / 64));
    }
    // The 64 × 64 block moves 5 right and 3 down per frame, wrapping at 576 and 416. For example,
    // frame 200 puts it at (424, 184).
    const int bx = (i * 5) % (kWidth - 64), by = (i * 3) % (kHeight - 64);
    for (int y = by; y < by + 64; ++y)
        for (int x = bx; x < bx + 64; ++x)
            f.pixels[size_t(y) * kWidth + size_t(x)] = uint8_t(100 + ((x ^ y) & 15));
    // The seed comes from the frame number, so each frame's noise is the same on every run. Every
    // third pixel of the eight-row strip gets 200..215 from the top four bits of the seed.
    uint32_t seed = uint32_t(i) * 2654435761u;
    const int sy = (i * 2) % (kHeight - 8);
    for (int y = sy; y < sy + 8; ++y)
        for (int x = 0; x < kWidth; x += 3) {
            seed = seed * 1664525u + 1013904223u;
            f.pixels[size_t(y) * kWidth + size_t(x)] = uint8_t(200 + (seed >> 28));
        }
}

std::string WriteAnimation(const std::string& path) {
    quillet::FlcWriter writer;
    std::string error = writer.Create(path, kWidth, kHeight);
    IndexedImage f;
    // Writing stops at the first error, and Finish runs only when every frame was added. An empty
    // string means success.
    for (int i = 0; error.empty() && i < kFrames; ++i) {
        MakeFrame(i, f);
        error = writer.AddFrame(f, 40);
    }
    return error.empty() ? writer.Finish() : error;
}

const std::string& AnimationFile() {
    static std::string path = [] {
        std::string p = Folder() + "/bench.flc";
        // The animation is written once, on the first request, and a failure aborts the run.
        if (!WriteAnimation(p).empty()) std::abort();
        return p;
    }();
    return path;
}

// This holds the wall time of our last decode round. The ffmpeg benchmark, registered after it,
// uses it as the divisor, and it stays 0 if our decode did not run.
double oursDecodeSeconds = 0;

void BM_FlcDecodeOurs(benchmark::State& state) {
    const std::string& path = AnimationFile();
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        quillet::FlcReader reader;
        if (!reader.Open(path).empty()) state.SkipWithError("open failed");
        IndexedImage plane;
        // One plane is reused for every frame until the reader reports it is done.
        while (!reader.Done()) {
            uint16_t delay;
            if (!reader.ReadFrame(plane, delay).empty()) state.SkipWithError("decode failed");
            // to RGB, as ffmpeg delivers it
            uint8_t* out = rgb.data();
            // Each index is looked up in that frame's palette and written as three bytes, the same
            // rgb24 layout ffmpeg produces.
            for (uint8_t p : plane.pixels) {
                *out++ = plane.palette[p].red;
                *out++ = plane.palette[p].green;
                *out++ = plane.palette[p].blue;
            }
            benchmark::DoNotOptimize(rgb.data());
        }
        // The time covers opening the file, decoding every frame and converting it.
        oursDecodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_FlcDecodeOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlcDecodeFfmpegProcess(benchmark::State& state) {
    if (access("/usr/bin/ffmpeg", X_OK) != 0) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    // -fps_mode passthrough passes every frame through without dropping or duplicating any. The
    // raw RGB goes to /dev/null, so no file is written.
    const std::string command = "/usr/bin/ffmpeg -v error -y -i " + AnimationFile() +
                                " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 /dev/null";
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The ratio is reported only when our decode has already run.
    if (oursDecodeSeconds > 0) state.counters["ffmpeg_over_ours"] = seconds / oursDecodeSeconds;
}
BENCHMARK(BM_FlcDecodeFfmpegProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlcEncodeOurs(benchmark::State& state) {
    const std::string path = Folder() + "/encode.flc";
    // Each round writes the whole 1000-frame animation to the same file.
    for (auto _ : state)
        if (!WriteAnimation(path).empty()) state.SkipWithError("encode failed");
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_FlcEncodeOurs)->Unit(benchmark::kMillisecond)->Iterations(2);

// PNG: one 640x480 frame as indexed 8-bit PNG and as RGB.
IndexedImage PngFrame() {
    IndexedImage f;
    MakeFrame(7, f);
    return f;
}

// Each kind of file is written on its first request. An empty path means that kind has not been
// written yet.
const std::string& PngFile(bool trueColour) {
    static std::string indexed, rgb;
    std::string& path = trueColour ? rgb : indexed;
    if (path.empty()) {
        path = Folder() + (trueColour ? "/rgb.png" : "/indexed.png");
        IndexedImage f = PngFrame();
        std::string error = trueColour
                                ? quillet::WritePngTrueColour(path, quillet::IndexedToRgba(f, nullptr), -1)
                                : quillet::WritePngIndexed(path, f, 8, -1);
        if (!error.empty()) std::abort();
    }
    return path;
}

// Each slot holds the seconds of our last round for that case. BM_PngPil, registered later,
// divides by it.
double oursPng[2][2]; // [true colour][encode]

void BM_PngDecodeOurs(benchmark::State& state) {
    const bool trueColour = state.range(0) != 0;
    const std::string& path = PngFile(trueColour);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        quillet::PngPicture picture;
        if (!quillet::ReadPng(path, picture).empty()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.image.pixels.data());
        oursPng[trueColour][0] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_PngDecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PngEncodeOurs(benchmark::State& state) {
    const bool trueColour = state.range(0) != 0;
    IndexedImage f = PngFrame();
    // The RGBA copy is made once, outside timing, so only encoding is timed.
    quillet::RgbaImage rgba = quillet::IndexedToRgba(f, nullptr);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Encoding goes to a byte vector in memory, so file_bytes is the encoded size and no file
        // is written.
        std::string error = trueColour ? quillet::EncodePngTrueColour(rgba, -1, bytes)
                                       : quillet::EncodePngIndexed(f, 8, -1, bytes);
        if (!error.empty()) state.SkipWithError("encode failed");
        oursPng[trueColour][1] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["file_bytes"] = double(bytes.size());
}
BENCHMARK(BM_PngEncodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// PIL times its own loop (interpreter start-up excluded) and prints seconds per operation.
void BM_PngPil(benchmark::State& state) {
    const bool trueColour = state.range(0) != 0;
    // Two arguments choose the case: true colour or indexed, and encode or decode.
    const bool encode = state.range(1) != 0;
    if (access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("python3 missing");
        return;
    }
    const std::string script = Folder() + "/pil_bench.py";
    // The script loads the image once before its clock starts. It then runs 20 saves to an
    // in-memory buffer, or 20 fresh opens and loads, and prints the mean seconds per operation.
    std::ofstream(script) << "import io, sys, time\nfrom PIL import Image\n"
                             "path, encode = sys.argv[1], sys.argv[2] == '1'\n"
                             "im = Image.open(path); im.load()\n"
                             "start = time.perf_counter()\n"
                             "for _ in range(20):\n"
                             "    if encode:\n        im.save(io.BytesIO(), 'PNG')\n"
                             "    else:\n        Image.open(path).load()\n"
                             "print((time.perf_counter() - start) / 20)\n";
    const std::string command =
        "/usr/bin/python3 " + script + " " + PngFile(trueColour) + (encode ? " 1" : " 0");
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        // If the pipe cannot be opened or no number can be read, seconds stays 0 and the benchmark
        // reports an error.
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) state.SkipWithError("PIL failed");
        if (pipe) pclose(pipe);
        // With manual time, the reported time is PIL's own time per operation, without the
        // interpreter's start-up.
        state.SetIterationTime(seconds);
        if (oursPng[trueColour][encode] > 0)
            state.counters["pil_over_ours"] = seconds / oursPng[trueColour][encode];
    }
}
// ArgsProduct makes four runs, one for each pairing of truecolour and encode. One iteration is
// enough because the script already repeats each operation 20 times.
BENCHMARK(BM_PngPil)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"truecolour", "encode"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
