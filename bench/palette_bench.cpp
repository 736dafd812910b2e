// Whole-frame re-indexing next to plain memory traffic of the same size.
#include "model/frame.h"
#include "model/palette.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// 8192 × 8192 = 67,108,864 bytes (64 MiB) for each pass.
constexpr int32_t kSide = 8192;
constexpr int64_t kBytes = int64_t(kSide) * kSide;

quillet::TFrame& BigFrame() {
    // Allocated once and never freed; the three benchmarks that use it share it.
    static quillet::TFrame* frame = [] {
        auto* f = new quillet::TFrame;
        f->SetSize(kSide, kSide);
        uint8_t* p = f->Pixels();
        for (int64_t i = 0; i < kBytes; ++i)
            p[i] = uint8_t(i * 7 + (i >> 13));
        return f;
    }();
    return *frame;
}

void BM_ApplyPaletteChange(benchmark::State& state) {
    quillet::TFrame& frame = BigFrame();
    quillet::TPalette palette;
    palette.SetDefault();
    quillet::TPaletteEntries current = palette.GetEntries();
    quillet::TIndexMapping mapping;
    // current holds the entries from before ReverseRange and previous those after it. Both are
    // handed back each round, so there is always a change to apply.
    palette.ReverseRange(16, 239, mapping);
    const quillet::TPaletteEntries previous = palette.GetEntries();
    for (auto _ : state) {
        frame.SetPalettes(current, previous); // a pending palette edit each round
        benchmark::DoNotOptimize(frame.ApplyPaletteChange(false, 5));
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_RemapIndices(benchmark::State& state) {
    quillet::TFrame& frame = BigFrame();
    quillet::TIndexMapping mapping;
    // Reversing the indices twice restores them, so the frame switches between two states from
    // round to round.
    for (int p = 0; p < 256; ++p)
        mapping[p] = 255 - p;
    for (auto _ : state) {
        frame.RemapIndices(mapping);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_Memcpy(benchmark::State& state) {
    quillet::TFrame& frame = BigFrame();
    // Construction fills the buffer with 1, which touches every page before any timing starts.
    static std::vector<uint8_t> out(static_cast<size_t>(kBytes), 1);
    for (auto _ : state) {
        std::memcpy(out.data(), frame.Pixels(), size_t(kBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_Memset(benchmark::State& state) {
    static std::vector<uint8_t> out(static_cast<size_t>(kBytes), 1);
    int value = 0;
    for (auto _ : state) {
        // ++value changes the stored byte each round; memset keeps only its low 8 bits.
        std::memset(out.data(), ++value, size_t(kBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

} // namespace

BENCHMARK(BM_ApplyPaletteChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapIndices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);
