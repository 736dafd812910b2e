// The cost of the undo history at the end of a stroke: recording a changed square of 64 x 64 and of
// 4096 x 4096 pixels (compare with the work frame, spill through the compressed stream), and undoing
// it (saving the after-state, reading the before-state back). Each runs next to its yardstick: a bare
// memcpy of the changed bytes plus memCompress of them. Counters: spill bytes of the operation, raw
// bytes changed, and the time ratio to the yardstick.
#include "crunch/crunch.h"
#include "history/bitmap_operations.h"
#include "history/test_project.h"
#include "history/undo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using quillet::testing::TestProject;

// Stroke-like content: runs of one colour with some noise, as brush strokes leave them.
void Stroke(quillet::TFrame& frame, int32_t side, uint32_t seed) {
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = frame.Row(y);
        for (int32_t x = 0; x < side; ++x)
            row[x] = uint8_t(((x / 9 + y / 7 + seed) % 5) * 40 + ((x * 2654435761u + seed) >> 30));
    }
}

// Seconds for one memcpy + memCompress of side x side changed bytes.
double Yardstick(const quillet::TFrame& frame, int32_t side) {
    std::vector<uint8_t> copy(size_t(side) * size_t(side));
    const auto start = std::chrono::steady_clock::now();
    const int rounds = side > 1024 ? 3 : 300;
    for (int i = 0; i < rounds; ++i) {
        for (int32_t y = 0; y < side; ++y)
            std::memcpy(copy.data() + size_t(y) * size_t(side), frame.Row(y), size_t(side));
        void* packed = nullptr;
        benchmark::DoNotOptimize(memCompress(copy.data(), int32_t(copy.size()), &packed));
        memFree(packed);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void MemcpyCompress(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    TestProject project(side, side, 1);
    Stroke(project.Colour(1), side, 1);
    std::vector<uint8_t> copy(size_t(side) * size_t(side));
    int64_t packedBytes = 0;
    for (auto _ : state) {
        for (int32_t y = 0; y < side; ++y)
            std::memcpy(copy.data() + size_t(y) * size_t(side), project.Colour(1).Row(y), size_t(side));
        void* packed = nullptr;
        packedBytes = memCompress(copy.data(), int32_t(copy.size()), &packed);
        memFree(packed);
    }
    state.counters["packed_bytes"] = double(packedBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side);
}

void RecordStroke(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    TestProject project(side, side, 1);
    quillet::TUndo undo(&project);
    Stroke(project.Colour(1), side, 1);
    project.SaveToWork(1);
    Stroke(project.Colour(1), side, 2);
    int64_t spill = 0;
    for (auto _ : state) {
        undo.RecordBitmap(1, 0, 0, side - 1, side - 1, true, false);
        state.PauseTiming();
        spill = int64_t(std::filesystem::file_size(
            dynamic_cast<quillet::TBitmapOperation&>(*undo.History().Get(undo.Position())).SpillFile()));
        undo.Clear();
        state.ResumeTiming();
    }
    state.counters["spill_bytes"] = double(spill);
    state.counters["raw_bytes"] = double(int64_t(side) * side);
    state.counters["yardstick_s"] = Yardstick(project.Colour(1), side);
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side);
}

void UndoStroke(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    TestProject project(side, side, 1);
    quillet::TUndo undo(&project);
    Stroke(project.Colour(1), side, 1);
    int64_t spill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        project.SaveToWork(1);
        Stroke(project.Colour(1), side, 2);
        undo.RecordBitmap(1, 0, 0, side - 1, side - 1, true, false);
        const std::string file =
            dynamic_cast<quillet::TBitmapOperation&>(*undo.History().Get(undo.Position())).SpillFile();
        state.ResumeTiming();
        undo.Undo(); // saves the after-state, reads the before-state
        state.PauseTiming();
        spill = int64_t(std::filesystem::file_size(file));
        undo.Clear();
        state.ResumeTiming();
    }
    state.counters["spill_bytes"] = double(spill);
    state.counters["raw_bytes"] = double(2 * int64_t(side) * side);
    state.counters["yardstick_s"] = 2 * Yardstick(project.Colour(1), side);
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side);
}

} // namespace

BENCHMARK(MemcpyCompress)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordStroke)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(UndoStroke)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);
