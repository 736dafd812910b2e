// Reading and writing a 1024×768 8-plane ILBM with our codec, next to netpbm's ilbmtoppm and ppmtoilbm
// doing the same with the same files as whole processes (start-up included, as a user would run them).
// Compare BM_OursReadIlbm with BM_NetpbmReadIlbm and BM_OursWriteIlbm with BM_NetpbmWriteIlbm;
// BM_NetpbmStartUp is what a netpbm process costs before it reads anything.
#include "formats/file.h"
#include "formats/iff_codec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace quillet;

constexpr int kWidth = 1024, kHeight = 768;

const std::string& Folder() {
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() / "quillet-iff-bench").string();
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

std::string File(const char* name) {
    return Folder() + "/" + name;
}

// Areas of flat colour with speckles: runs for ByteRun1 to find, and noise it cannot pack.
const IndexedImage& Picture() {
    static const IndexedImage image = [] {
        IndexedImage img;
        img.width = kWidth;
        img.height = kHeight;
        img.pixels.resize(size_t(kWidth) * kHeight);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint8_t flat = uint8_t(((x / 64) ^ (y / 48)) & 255);
                img.pixels[size_t(y) * kWidth + x] = (seed >> 28) == 0 ? uint8_t(seed >> 8) : flat;
            }
        for (int i = 0; i < 256; ++i)
            img.palette[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
        return img;
    }();
    return image;
}

// The picture as our ILBM and as the PPM netpbm starts from.
void EnsureFiles() {
    static bool done = [] {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!EncodeIff(Picture(), true, nullptr, bytes) || !SaveWholeFile(File("in.iff"), bytes, error))
            return false;
        const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        std::vector<uint8_t> ppm(head.begin(), head.end());
        for (uint8_t index : Picture().pixels) {
            const TPaletteEntry& e = Picture().palette[index];
            ppm.insert(ppm.end(), {e.red, e.green, e.blue});
        }
        return SaveWholeFile(File("in.ppm"), ppm, error);
    }();
    if (!done) std::abort();
}

void BM_OursReadIlbm(benchmark::State& state) {
    EnsureFiles();
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        IndexedImage image;
        IffInfo info;
        std::string error;
        if (!ReadWholeFile(File("in.iff"), bytes, error) || !DecodeIff(bytes, image, info, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void BM_OursWriteIlbm(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!EncodeIff(Picture(), true, nullptr, bytes) || !SaveWholeFile(File("out.iff"), bytes, error))
            state.SkipWithError("write failed");
    }
}

void Netpbm(benchmark::State& state, const std::string& command) {
    EnsureFiles();
    if (!std::filesystem::exists("/usr/bin/ilbmtoppm")) {
        state.SkipWithError("netpbm not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("netpbm failed");
}

void BM_NetpbmReadIlbm(benchmark::State& state) {
    Netpbm(state, "/usr/bin/ilbmtoppm " + File("in.iff") + " > /dev/null 2>&1");
}

void BM_NetpbmWriteIlbm(benchmark::State& state) {
    Netpbm(state, "/usr/bin/ppmtoilbm -maxplanes 8 -fixplanes 8 " + File("in.ppm") + " > " + File("np.iff") +
                      " 2>/dev/null");
}

void BM_NetpbmStartUp(benchmark::State& state) {
    Netpbm(state, "/usr/bin/ilbmtoppm -version > /dev/null 2>&1");
}

BENCHMARK(BM_OursReadIlbm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetpbmReadIlbm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursWriteIlbm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetpbmWriteIlbm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetpbmStartUp)->Unit(benchmark::kMillisecond);

} // namespace
