// Reading and writing an 8192×8192 8-bit BMP and PCX with our codecs, next to ImageMagick's convert
// doing the same with the same files as a whole process (start-up included, as a user would run it).
// Compare BM_Ours*RoundTrip with BM_Magick*RoundTrip, and BM_OursRead* with BM_MagickRead*.
// Debian's ImageMagick policy (256 MiB memory) makes convert refuse the 8192×8192 PCX, so convert runs
// with a policy of our own that lifts the resource caps.
#include "formats/bmp_codec.h"
#include "formats/pcx_codec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace quillet;

// Each picture holds 8192 × 8192 = 67,108,864 one-byte indices, 64 MiB before any file header.
constexpr int kSide = 8192;

const std::string& Folder() {
    // The folder is made once, on the first call, and kept for the whole run; create_directories
    // throws if it cannot be made.
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() / "quillet-bmp-pcx-bench").string();
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// Areas of flat colour with speckles: runs for PCX to find, and noise it cannot pack.
const IndexedImage& Picture() {
    // The picture is built once and then shared by every benchmark. Each pixel steps the
    // generator. When the top four bits of the seed are zero, about one pixel in sixteen, the
    // pixel takes a speckle value from the seed. Otherwise it takes the tile value, from tiles 64
    // wide and 48 high XORed together. For example, x = 130 and y = 100 give 2 ^ 2 = 0.
    static const IndexedImage image = [] {
        IndexedImage img;
        img.width = img.height = kSide;
        img.pixels.resize(size_t(kSide) * kSide);
        uint32_t seed = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint8_t flat = uint8_t(((x / 64) ^ (y / 48)) & 255);
                img.pixels[size_t(y) * kSide + x] = (seed >> 28) == 0 ? uint8_t(seed >> 8) : flat;
            }
        // Entry i is (i, i*3 mod 256, 255 - i), with the fourth field zero.
        for (int i = 0; i < 256; ++i)
            img.palette[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
        return img;
    }();
    return image;
}

std::string File(const char* name) {
    return Folder() + "/" + name;
}

// Both input files are written only once per process. The && stops before the PCX if the BMP
// fails, and any failure aborts the run so that no read benchmark meets a missing file.
void EnsureFiles() {
    static bool done = [] {
        std::string error;
        return WriteBmpIndexedFile(File("in.bmp"), Picture(), false, error) &&
               WritePcxFile(File("in.pcx"), Picture(), error);
    }();
    if (!done) std::abort();
}

void BM_OursReadBmp(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        BmpPicture picture;
        std::string error;
        if (!ReadBmpFile(File("in.bmp"), picture, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(picture.indexed.pixels.data());
    }
}

// This only needs the picture in memory, not the input files, so it skips EnsureFiles. Each round
// overwrites out.bmp.
void BM_OursWriteBmp(benchmark::State& state) {
    std::string error;
    for (auto _ : state)
        if (!WriteBmpIndexedFile(File("out.bmp"), Picture(), false, error))
            state.SkipWithError(error.c_str());
}

void BM_OursBmpRoundTrip(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        BmpPicture picture;
        std::string error;
        // The round trip writes back exactly the indexed image it just read, so reading and
        // writing are timed together.
        if (!ReadBmpFile(File("in.bmp"), picture, error) ||
            !WriteBmpIndexedFile(File("out.bmp"), picture.indexed, false, error))
            state.SkipWithError(error.c_str());
    }
}

void BM_OursReadPcx(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        IndexedImage image;
        std::string error;
        if (!ReadPcxFile(File("in.pcx"), image, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void BM_OursWritePcx(benchmark::State& state) {
    std::string error;
    for (auto _ : state)
        if (!WritePcxFile(File("out.pcx"), Picture(), error)) state.SkipWithError(error.c_str());
}

void BM_OursPcxRoundTrip(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        IndexedImage image;
        std::string error;
        if (!ReadPcxFile(File("in.pcx"), image, error) || !WritePcxFile(File("out.pcx"), image, error))
            state.SkipWithError(error.c_str());
    }
}

// Each round starts a whole convert process through the shell, with its output thrown away, so
// process start-up is part of the time. A non-zero exit status counts as failure.
void Magick(benchmark::State& state, const std::string& arguments) {
    EnsureFiles();
    if (!std::filesystem::exists("/usr/bin/convert")) {
        state.SkipWithError("ImageMagick missing");
        return;
    }
    const std::filesystem::path policyDir = std::filesystem::path(File("policy"));
    std::filesystem::create_directories(policyDir);
    // The policy file is rewritten on every call and raises the memory, map, disk and area limits
    // that the stock policy would apply.
    std::ofstream(policyDir / "policy.xml") << "<policymap>\n"
                                               "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
                                               "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
                                               "  <policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/>\n"
                                               "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                                               "</policymap>\n";
    const std::string command =
        "MAGICK_CONFIGURE_PATH=" + policyDir.string() + " /usr/bin/convert " + arguments + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}

void BM_MagickReadBmp(benchmark::State& state) {
    // The null: output makes convert decode the file and discard it, so only reading is timed.
    Magick(state, File("in.bmp") + " null:");
}
void BM_MagickBmpRoundTrip(benchmark::State& state) {
    Magick(state, File("in.bmp") + " -compress None BMP3:" + File("magick.bmp"));
}
void BM_MagickReadPcx(benchmark::State& state) {
    Magick(state, File("in.pcx") + " null:");
}
void BM_MagickPcxRoundTrip(benchmark::State& state) {
    Magick(state, File("in.pcx") + " PCX:" + File("magick.pcx"));
}

// Real time is used because the work of a child convert process is not CPU time of the benchmark
// thread. Three fixed rounds keep the 64 MiB runs short.
#define QUILLET_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
// Registration pairs each of our benchmarks with its convert counterpart so that their results
// print next to each other.
QUILLET_BENCH(BM_OursReadBmp);
QUILLET_BENCH(BM_MagickReadBmp);
QUILLET_BENCH(BM_OursWriteBmp);
QUILLET_BENCH(BM_OursBmpRoundTrip);
QUILLET_BENCH(BM_MagickBmpRoundTrip);
QUILLET_BENCH(BM_OursReadPcx);
QUILLET_BENCH(BM_MagickReadPcx);
QUILLET_BENCH(BM_OursWritePcx);
QUILLET_BENCH(BM_OursPcxRoundTrip);
QUILLET_BENCH(BM_MagickPcxRoundTrip);

} // namespace
