// Brush stamps per second on a 1024 x 1024 frame for square brushes of 1, 16, 64 and 256 pixels in the
// row-based and the per-pixel modes, the 256 x 256 Paint stamp beside memcpy of the same bytes, and
// brush rotation in megapixels per second beside memcpy.
#include "drawing/brush.h"
#include "model/boolean_map.h"
#include "model/palette.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quillet {
namespace {

// Entry i is (i, i*7 mod 256, 255 - i) with the fourth field zero.
TPaletteEntries Spectrum() {
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i)
        e[size_t(i)] = {uint8_t(i), uint8_t((i * 7) & 0xFF), uint8_t(255 - i), 0};
    return e;
}

struct Bench {
    TFrame frame, clean;
    TBooleanMap strokeMap;
    TPalette palette;
    TZBrush brush;

    explicit Bench(int32_t size) {
        frame.SetSize(1024, 1024);
        clean.SetSize(1024, 1024);
        // Both frames get the same pattern, pixel i = (i*31 >> 3) mod 256. For example, i = 1
        // gives 3 and i = 8 gives 31.
        for (int64_t i = 0; i < frame.PixelCount(); ++i)
            frame.Pixels()[i] = clean.Pixels()[i] = uint8_t(i * 31 >> 3);
        frame.SetPalette(Spectrum(), true, false);
        clean.SetPalette(Spectrum(), true, false);
        strokeMap.SetSize(1024, 1024);
        palette.SetEntries(Spectrum());
        brush.SetPalette(&palette);
        brush.SetBrushSize(size, size, 1);
        TFrame& b = *brush.GetFrame(1);
        for (int64_t i = 0; i < b.PixelCount(); ++i)
            b.Pixels()[i] = uint8_t(1 + i % 200); // every pixel in the shape
        // The target links the working frame, the clean copy, the stroke map and the palette that
        // the brush modes read and write.
        TPaintTarget target;
        target.frame = &frame;
        target.clean = &clean;
        target.strokeMap = &strokeMap;
        target.palette = &palette;
        brush.SetTarget(target);
        brush.SetClipRect(0, 0, 1024, 1024);
    }
};

// The whole run is one stroke, since BeginStroke is called only once before the loop. Items count
// stamps and bytes count size² pixels per stamp.
void BM_Stamp(benchmark::State& state, int mode) {
    const int32_t size = int32_t(state.range(0));
    Bench bench(size);
    bench.brush.BeginStroke(mode, false);
    int32_t x = 0;
    for (auto _ : state) {
        // Walk across the frame so that once-per-stroke modes keep finding fresh pixels now and then.
        bench.brush.Stamp(x, 300, false, false, mode);
        // x wraps within 0..511 while y stays at 300.
        x = (x + 1) & 511;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(size) * size);
}

// Copies a size × size square row by row into a plane 1024 wide, the same bytes a Paint stamp of
// that size writes.
void BM_MemcpySquare(benchmark::State& state) {
    const int32_t size = int32_t(state.range(0));
    std::vector<uint8_t> from(size_t(size) * size, 7), to(1024 * 1024);
    for (auto _ : state) {
        for (int32_t y = 0; y < size; ++y)
            std::memcpy(to.data() + size_t(y) * 1024, from.data() + size_t(y) * size, size_t(size));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(size) * size);
}

void BM_Rotate(benchmark::State& state) {
    const bool antialias = state.range(0) != 0;
    Bench bench(256);
    int64_t pixels = 0;
    for (auto _ : state) {
        // Restoring the 256 × 256 size outside the timed part makes every rotation start from the
        // same brush.
        state.PauseTiming();
        bench.brush.SetBrushSize(256, 256, 1);
        state.ResumeTiming();
        bench.brush.Rotate(antialias, 30);
        // The counted pixels are those of the rotated brush, whose size grows with the turn.
        pixels += int64_t(bench.brush.Width()) * bench.brush.Height();
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_MemcpyRotateSize(benchmark::State& state) {
    // 256 × (cos 30° + sin 30°) ≈ 349.7, which rounds to 350 on each side.
    const size_t bytes = 350 * 350; // a 256 x 256 brush turned by 30 degrees
    std::vector<uint8_t> from(bytes, 3), to(bytes);
    int64_t pixels = 0;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        pixels += int64_t(bytes);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Stamp, Paint, kModePaint)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_MemcpySquare)->Arg(256);
BENCHMARK_CAPTURE(BM_Stamp, Brightness, kModeBrightness)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_Stamp, Translucent, kModeTranslucent)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_Stamp, Filter, kModeFilter)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_Stamp, Blend, kModeBlend)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_Rotate)->Arg(0)->Arg(1);
BENCHMARK(BM_MemcpyRotateSize);

} // namespace
} // namespace quillet
