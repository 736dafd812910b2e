// Flood fill of a whole 8192 x 8192 area and of a 4096 x 4096 comb (one-pixel teeth, every tooth a
// run of its own on each row), next to memset of the same pixel count and to ImageMagick's floodfill
// of the same picture (the whole convert process, reading the picture included).
#include "base/services.h"
#include "drawing/fill.h"
#include "model/frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace quillet;

// Paint mode at its plainest: the span is set to one colour.
class MemsetPainter : public IShapePainter {
public:
    explicit MemsetPainter(TFrame& frame) : frame_(frame) {}
    uint8_t colour = 1;
    void Stamp(int32_t, int32_t) override {}
    void FillSpan(int32_t y, int32_t x1, int32_t x2) override {
        std::memset(frame_.Row(y) + x1, colour, size_t(x2 - x1 + 1));
    }
    bool Cancelled() override { return false; }

private:
    TFrame& frame_;
};

std::unique_ptr<TFrame> Solid(int32_t side) {
    auto frame = std::make_unique<TFrame>();
    frame->SetSize(side, side);
    frame->Fill(0);
    return frame;
}

std::unique_ptr<TFrame> Comb(int32_t side) {
    auto frame = Solid(side);
    for (int32_t y = 1; y < side; ++y)
        for (int32_t x = 1; x < side; x += 2)
            frame->Row(y)[x] = 255;
    return frame;
}

int64_t CombOpen(int32_t side) {
    return int64_t(side) + int64_t(side - 1) * (side / 2);
}

void Fill(benchmark::State& state, TFrame& frame, TPoint seed, int64_t pixels) {
    MemsetPainter painter(frame);
    TFloodFillRequest request;
    request.frame = &frame;
    request.point = seed;
    for (auto _ : state) {
        // Alternate the colour so that every round fills the same area again.
        painter.colour = frame.GetPixel(seed.x, seed.y) == 0 ? 1 : 0;
        TRectangle changed;
        if (!FloodFill(painter, request, &changed)) state.SkipWithError("fill refused");
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

void Memset(benchmark::State& state, int64_t pixels) {
    std::vector<uint8_t> plane(size_t(pixels), 0);
    int colour = 0;
    for (auto _ : state) {
        std::memset(plane.data(), ++colour & 0xFF, plane.size());
        benchmark::DoNotOptimize(plane.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

void FloodFillSolid8192(benchmark::State& state) {
    auto frame = Solid(8192);
    Fill(state, *frame, {4096, 4096}, int64_t(8192) * 8192);
}
void MemsetSolid8192(benchmark::State& state) {
    Memset(state, int64_t(8192) * 8192);
}

void FloodFillComb4096(benchmark::State& state) {
    auto frame = Comb(4096);
    Fill(state, *frame, {4094, 4095}, CombOpen(4096));
}
void MemsetComb4096(benchmark::State& state) {
    Memset(state, CombOpen(4096));
}

// ImageMagick on the same picture, as a grey PGM, the result thrown away.
void ImageMagick(benchmark::State& state, const TFrame& frame, TPoint seed) {
    const char* convert = "/usr/bin/convert";
    if (access(convert, X_OK) != 0) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quillet_fill_bench_" + std::to_string(getpid()) + ".pgm"))
            .string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << frame.Width() << " " << frame.Height() << "\n255\n";
        out.write(reinterpret_cast<const char*>(frame.Pixels()), std::streamsize(frame.PixelCount()));
    }
    // The stock policy caps ImageMagick's pixel cache below what an 8192 x 8192 picture needs; a
    // policy of our own next to the picture lifts the caps.
    const std::filesystem::path policyDir =
        std::filesystem::path(path).parent_path() / "quillet_fill_bench_policy";
    std::filesystem::create_directories(policyDir);
    std::ofstream(policyDir / "policy.xml")
        << "<policymap>\n"
           "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
           "</policymap>\n";
    const std::string command = "MAGICK_CONFIGURE_PATH=" + policyDir.string() + " " + convert + " " + path +
                                " -fuzz 0 -fill gray50 -draw 'color " + std::to_string(seed.x) + "," +
                                std::to_string(seed.y) + " floodfill' null:";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    std::filesystem::remove(path);
    std::filesystem::remove_all(policyDir);
}

void ImageMagickSolid8192(benchmark::State& state) {
    ImageMagick(state, *Solid(8192), {4096, 4096});
}
void ImageMagickComb4096(benchmark::State& state) {
    ImageMagick(state, *Comb(4096), {4094, 4095});
}

BENCHMARK(MemsetSolid8192)->Unit(benchmark::kMillisecond);
BENCHMARK(FloodFillSolid8192)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageMagickSolid8192)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MemsetComb4096)->Unit(benchmark::kMillisecond);
BENCHMARK(FloodFillComb4096)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageMagickComb4096)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
