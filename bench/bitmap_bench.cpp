// Display paths of the model: indexed frame -> 32-bit pixels through the adapter, and integer zoom,
// each next to memcpy/memset of the same output bytes as the ceiling to compare with.
#include "model/bitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kSide = 4096; // a big frame: 16 MiB of indices, 64 MiB of display pixels

struct Frame {
    std::vector<uint8_t> plane;
    quillet::TPaletteEntries palette{};
    Frame() : plane(size_t(kSide) * kSide) {
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = uint8_t((i * 2654435761u) >> 24);
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
    }
};

const Frame& BigFrame() {
    static const Frame frame;
    return frame;
}

void AdapterToBitmap(benchmark::State& state) {
    const Frame& frame = BigFrame();
    quillet::TBitmapAdapter adapter(frame.plane.data(), kSide, kSide, frame.palette.data(), 0);
    quillet::TBaseBitmap bitmap;
    bitmap.SetSize(kSide, kSide);
    bitmap.FillRect({0, 0, kSide, kSide}, 1); // fault the pages in before timing, as the memcpy target is
    for (auto _ : state) {
        bitmap.CopyRect(0, 0, kSide, kSide, adapter, 0, 0);
        benchmark::DoNotOptimize(bitmap.Row(kSide - 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(AdapterToBitmap)->Unit(benchmark::kMillisecond);

void MemcpyOfSameOutput(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kSide) * kSide, 0x12345678), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(MemcpyOfSameOutput)->Unit(benchmark::kMillisecond);

// The canvas at zoom 8: a 512 x 512 window of the frame fills a 4096 x 4096 view.
void ZoomCopy8(benchmark::State& state) {
    const Frame& frame = BigFrame();
    quillet::TBitmapAdapter adapter(frame.plane.data(), kSide, kSide, frame.palette.data(), 0);
    quillet::TBaseBitmap view;
    view.SetSize(kSide, kSide);
    view.FillRect({0, 0, kSide, kSide}, 1);
    for (auto _ : state) {
        view.ZoomCopy(0, 0, 8, 8, adapter, 1000, 1000, kSide / 8, kSide / 8);
        benchmark::DoNotOptimize(view.Row(kSide - 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(ZoomCopy8)->Unit(benchmark::kMillisecond);

void MemsetOfSameOutput(benchmark::State& state) {
    std::vector<uint32_t> to(size_t(kSide) * kSide, 1);
    int value = 0;
    for (auto _ : state) {
        std::memset(to.data(), ++value & 0xFF, to.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(MemsetOfSameOutput)->Unit(benchmark::kMillisecond);

} // namespace
