// Smooth resize of a whole project: 100 indexed frames of 1024 x 1024 scaled to 768 x 768 (bicubic,
// then mapped back onto each frame's palette), next to ImageMagick's `convert -resize` of the same
// pixels as true colour. ImageMagick is timed for the whole process with one thread (reading and
// writing a 100-image PPM stream included), as our resize runs on one thread too. The counters
// `ratio_default` and `ratio_catrom` give our time divided by ImageMagick's with its default filter
// and with the Catmull-Rom filter, the bicubic kernel closest to ours.
#include "model/project.h"

#include "base/services.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillet;

constexpr int kFrames = 100;
constexpr int32_t kSize = 1024;
constexpr int32_t kTarget = 768;
constexpr const char* kConvert = "/usr/bin/convert";

// A palette of 8 x 8 x 4 colour steps and frames of soft moving waves, so resampling meets real
// colour changes rather than flat areas.
TPaletteEntries Palette() {
    TPaletteEntries entries{};
    for (int i = 0; i < 256; ++i)
        entries[size_t(i)] = {uint8_t((i >> 5) * 255 / 7), uint8_t((i >> 2 & 7) * 255 / 7),
                              uint8_t((i & 3) * 85), 0};
    return entries;
}

uint8_t PixelAt(int n, int32_t x, int32_t y) {
    const int r = (x + 3 * n) / 37 % 8, g = (y + 5 * n) / 29 % 8, b = (x + y) / 53 % 4;
    return uint8_t(r << 5 | g << 2 | b);
}

void FillProject(TProject& project) {
    if (!project.SetSize(kSize, kSize, kFrames)) std::abort();
    project.SetFramePalette(1, kLayerColour, false, true, false, Palette());
    for (int n = 1; n <= kFrames; ++n) {
        TFrame& frame = *project.ColorFrame(n);
        for (int32_t y = 0; y < kSize; ++y) {
            uint8_t* row = frame.Row(y);
            for (int32_t x = 0; x < kSize; ++x)
                row[x] = PixelAt(n, x, y);
        }
    }
}

// The same pixels as a stream of binary PPM images.
std::string WritePpmStream(const std::string& folder) {
    const std::string path = folder + "/frames.ppm";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return {};
    const TPaletteEntries palette = Palette();
    std::vector<uint8_t> row(size_t(kSize) * 3);
    for (int n = 1; n <= kFrames; ++n) {
        std::fprintf(file, "P6\n%d %d\n255\n", kSize, kSize);
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                const TPaletteEntry& e = palette[PixelAt(n, x, y)];
                row[size_t(x) * 3] = e.red;
                row[size_t(x) * 3 + 1] = e.green;
                row[size_t(x) * 3 + 2] = e.blue;
            }
            std::fwrite(row.data(), 1, row.size(), file);
        }
    }
    return std::fclose(file) == 0 ? path : std::string();
}

// Wall-clock seconds of one convert run; negative when it failed.
double TimeConvert(const std::string& input, const std::string& output, const std::string& filter) {
    const std::string command = std::string(kConvert) + " -limit thread 1 " + input + filter + " -resize " +
                                std::to_string(kTarget) + "x" + std::to_string(kTarget) + "! " + output;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return status == 0 ? elapsed.count() : -1.0;
}

void BM_ProjectResizeSmooth(benchmark::State& state) {
    double ours = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TProject project;
        FillProject(project);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!project.Resize(kTarget, kTarget, false, kResizeSmooth)) {
            state.SkipWithError("Resize refused");
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        ours += elapsed.count();
        ++runs;
        benchmark::DoNotOptimize(project.ColorFrame(1)->Pixels());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);

    if (access(kConvert, X_OK) != 0 || runs == 0) return;
    char pattern[] = "/tmp/quillet-resize-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    const std::string folder = pattern;
    const std::string input = WritePpmStream(folder);
    if (!input.empty()) {
        const double perRun = ours / double(runs);
        const double plain = TimeConvert(input, folder + "/out.ppm", "");
        const double catrom = TimeConvert(input, folder + "/out.ppm", " -filter Catrom");
        if (plain > 0) {
            state.counters["convert_default_s"] = plain;
            state.counters["ratio_default"] = perRun / plain;
        }
        if (catrom > 0) {
            state.counters["convert_catrom_s"] = catrom;
            state.counters["ratio_catrom"] = perRun / catrom;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ProjectResizeSmooth)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
