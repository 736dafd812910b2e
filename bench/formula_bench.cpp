// A three-channel RGB formula over a 1024 x 1024 stamp: the formula library's compiled programs next to
// the same expressions compiled as C++. Both sides gather the same per-pixel variables (frame and brush
// indices, their colours from a palette table, the position), so the ratio is the evaluator's cost.
#include "colour/formula_library.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace quillet;

// Side of the square stamp in pixels, so each pass evaluates 1024 × 1024 = 1,048,576 pixels.
constexpr int32_t kSide = 1024;

// The variables follow the library's RGB layout that Gather fills. For example, with ar = 8, br =
// 4 and x = 10, the result is (24 + 4) / 4 + 10 mod 8 = 7 + 2 = 9.
const char* const kRed = "(ar * 3 + br) / 4 + x mod 8";
const char* const kGreen = "(ag + bg) / 2 - y mod 4";
const char* const kBlue = "if(ab > bb, ab, bb) - abs(x - y) mod 16";

// Frame and brush indices come from different bytes of one fixed-seed pseudo-random sequence, so
// every run sees the same data.
struct Stamp {
    std::vector<uint8_t> frame, brush;
    // The table has 256 rows, so any uint8_t index is in range. Red is i, green is (i * 7) & 0xFF
    // and blue is 255 - i, so each channel stays within 0..255.
    std::array<std::array<int32_t, 3>, 256> palette{};
    Stamp() : frame(size_t(kSide) * kSide), brush(size_t(kSide) * kSide) {
        uint32_t seed = 12345;
        for (size_t i = 0; i < frame.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            frame[i] = uint8_t(seed >> 24);
            brush[i] = uint8_t(seed >> 16);
        }
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {i, (i * 7) & 0xFF, 255 - i};
    }
};

// Built on the first call and shared by both benchmarks. That call comes before each timed loop,
// so the cost of building it is not timed.
const Stamp& Data() {
    static const Stamp stamp;
    return stamp;
}

// Fills the variables both sides read, in the library's RGB layout.
inline void Gather(const Stamp& s, int32_t x, int32_t y, int32_t* v) {
    // For example, x = 3 and y = 2 give 2 * 1024 + 3 = 2051.
    const size_t at = size_t(y) * kSide + size_t(x);
    const auto& pa = s.palette[s.frame[at]];
    const auto& pb = s.palette[s.brush[at]];
    v[kColA] = s.frame[at];
    v[kColB] = s.brush[at];
    v[kColA1] = pa[0], v[kColA2] = pa[1], v[kColA3] = pa[2];
    v[kColB1] = pb[0], v[kColB2] = pb[1], v[kColB3] = pb[2];
    v[kColX] = x;
    v[kColY] = y;
}

void FormulaLibrary(benchmark::State& state) {
    const Stamp& s = Data();
    TFormulaLibrary library;
    library.initialize();
    library.prepareRgb(0, kRed);
    library.prepareRgb(1, kGreen);
    library.prepareRgb(2, kBlue);
    if (!library.getError().empty()) state.SkipWithError(library.getError().c_str());
    // Gather never writes the size slots, so they are set once here and kept for every pixel.
    int32_t v[kColCount] = {};
    v[kColWi] = v[kColHe] = v[kColBwi] = v[kColBhe] = kSide;
    // Work that differs from CompiledCpp happens only in the three CalculateRgb calls; the
    // gathering is shared by both benchmarks.
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                Gather(s, x, y, v);
                int32_t r = 0, g = 0, b = 0;
                library.CalculateRgb(0, v, r);
                library.CalculateRgb(1, v, g);
                library.CalculateRgb(2, v, b);
                sum += r + g + b;
            }
        benchmark::DoNotOptimize(sum);
    }
    // Items are pixels, so the reported rate is per pixel and the two benchmarks can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(FormulaLibrary)->Unit(benchmark::kMillisecond);

void CompiledCpp(benchmark::State& state) {
    const Stamp& s = Data();
    int32_t v[kColCount] = {};
    // Gather is still called so that both sides pay for the same variable loads.
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                Gather(s, x, y, v);
                const int32_t ar = v[kColA1], ag = v[kColA2], ab = v[kColA3];
                const int32_t br = v[kColB1], bg = v[kColB2], bb = v[kColB3];
                // x, y and abs(x - y) are never negative, so the C++ % gives the same result here
                // as a floored modulo.
                const int32_t r = (ar * 3 + br) / 4 + x % 8;
                const int32_t g = (ag + bg) / 2 - y % 4;
                const int32_t b = (ab > bb ? ab : bb) - std::abs(x - y) % 16;
                sum += r + g + b;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(CompiledCpp)->Unit(benchmark::kMillisecond);

} // namespace
