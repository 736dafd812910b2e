// Throughput of the compression library and the block streams next to direct liblzo2 calls on the
// same pixel-like data: the wrapper should cost next to nothing over the codec itself.
#include "base/tempdir.h"
#include "crunch/crunch.h"
#include "storage/streams.h"

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of 320 indices in soft diagonal bands with sparse noise, like a drawn picture.
Bytes PixelLike(size_t n) {
    // Each byte is 16 + ((column / 12 + row / 6) mod 24) for rows of 320, so values lie in 16..39.
    // For example, i = 650 is row 2, column 10, which gives 16.
    Bytes out(n);
    uint64_t state = 5;
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(16 + (i % 320 / 12 + i / 320 / 6) % 24);
        // On every sixteenth byte an xorshift step runs. When the state is even, bits 8..15 of the
        // state replace the byte, giving sparse noise. The fixed seed makes the data the same on
        // every run.
        if ((i & 15) == 0) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            if (state % 2 == 0) out[i] = uint8_t(state >> 8);
        }
    }
    return out;
}

// The byte count per iteration times the iteration count lets the library report bytes per second.
void SetBytes(benchmark::State& state, int64_t perIteration) {
    state.SetBytesProcessed(int64_t(state.iterations()) * perIteration);
}

void BM_memCompress(benchmark::State& state) {
    const Bytes data = PixelLike(size_t(state.range(0)));
    for (auto _ : state) {
        void* packed = nullptr;
        // memCompress returns the packed length and hands back a buffer that memFree releases, so
        // each round also pays for that allocation.
        benchmark::DoNotOptimize(memCompress(data.data(), int32_t(data.size()), &packed));
        memFree(packed);
    }
    SetBytes(state, int64_t(data.size()));
}

void BM_lzoCompress(benchmark::State& state) {
    lzo_init();
    const Bytes data = PixelLike(size_t(state.range(0)));
    // The output buffer leaves room for LZO1X's worst-case growth on data that does not compress.
    Bytes out(data.size() + data.size() / 16 + 67);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    for (auto _ : state) {
        lzo_uint length = 0;
        lzo1x_1_compress(data.data(), data.size(), out.data(), &length, work.data());
        benchmark::DoNotOptimize(length);
    }
    SetBytes(state, int64_t(data.size()));
}

// Packs the data once and copies the result into a vector. A non-positive length gives an empty
// vector.
Bytes Packed(const Bytes& data) {
    void* packed = nullptr;
    const int32_t length = memCompress(data.data(), int32_t(data.size()), &packed);
    const auto* bytes = static_cast<const uint8_t*>(packed);
    Bytes out(bytes, bytes + (length > 0 ? length : 0));
    memFree(packed);
    return out;
}

void BM_memDecompress(benchmark::State& state) {
    const Bytes data = PixelLike(size_t(state.range(0)));
    const Bytes packed = Packed(data);
    // The output buffer is the original size, which is the capacity given to the decoder.
    Bytes out(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            memDecompress(packed.data(), int32_t(packed.size()), out.data(), int32_t(out.size())));
    SetBytes(state, int64_t(data.size()));
}

void BM_lzoDecompressSafe(benchmark::State& state) {
    lzo_init();
    const Bytes data = PixelLike(size_t(state.range(0)));
    const Bytes packed = Packed(data);
    Bytes out(data.size());
    for (auto _ : state) {
        // The length goes in as the output capacity and comes back as the number of bytes written.
        lzo_uint length = out.size();
        // This decodes the bytes that Packed produced, with bounds checks on input and output.
        lzo1x_decompress_safe(packed.data(), packed.size(), out.data(), &length, nullptr);
        benchmark::DoNotOptimize(length);
    }
    SetBytes(state, int64_t(data.size()));
}

void BM_lzoDecompressUnchecked(benchmark::State& state) {
    lzo_init();
    const Bytes data = PixelLike(size_t(state.range(0)));
    const Bytes packed = Packed(data);
    Bytes out(data.size());
    for (auto _ : state) {
        lzo_uint length = out.size();
        // This is liblzo2's decoder without bounds checks, on the same input as the safe variant.
        lzo1x_decompress(packed.data(), packed.size(), out.data(), &length, nullptr);
        benchmark::DoNotOptimize(length);
    }
    SetBytes(state, int64_t(data.size()));
}

// A 6.5 MB record through the streams with the given block size, written and then read back.
constexpr size_t kRecord = 6553600;

// Each round builds a writer with the block size under test and writes the 6.5 MB record to one
// temporary file, which is removed afterwards.
void BM_StreamWrite(benchmark::State& state) {
    const Bytes data = PixelLike(kRecord);
    const std::string path = quillet::MakeTempFile("bench_", ".$$$");
    for (auto _ : state) {
        quillet::TCompressedFileWriter writer(int32_t(state.range(0)));
        if (!writer.Open(path, true) || !writer.Write(data.data(), int64_t(data.size())) || !writer.Close())
            state.SkipWithError("write failed");
    }
    SetBytes(state, int64_t(data.size()));
    std::remove(path.c_str());
}

void BM_StreamRead(benchmark::State& state) {
    const Bytes data = PixelLike(kRecord);
    const std::string path = quillet::MakeTempFile("bench_", ".$$$");
    {
        // The file is written once before timing, with the same block size the reader will use.
        quillet::TCompressedFileWriter writer(int32_t(state.range(0)));
        if (!writer.Open(path, true) || !writer.Write(data.data(), int64_t(data.size())) || !writer.Close())
            state.SkipWithError("write failed");
    }
    Bytes out(data.size());
    // Each round opens a new reader and reads the whole record back into one buffer.
    for (auto _ : state) {
        quillet::TCompressedFileReader reader(int32_t(state.range(0)));
        if (!reader.Open(path) || !reader.Read(out.data(), int64_t(out.size())))
            state.SkipWithError("read failed");
    }
    SetBytes(state, int64_t(data.size()));
    std::remove(path.c_str());
}

// Block sizes the program uses: masks and multi-bitmaps, tiles, whole bitmaps.
void BlockSizes(benchmark::internal::Benchmark* b) {
    // The sizes are 64 KiB, 640 KiB and 6,553,600 bytes. The largest equals kRecord, so the whole
    // record then fits in one block.
    b->Arg(65536)->Arg(655360)->Arg(6553600);
}

BENCHMARK(BM_memCompress)->Apply(BlockSizes);
BENCHMARK(BM_lzoCompress)->Apply(BlockSizes);
BENCHMARK(BM_memDecompress)->Apply(BlockSizes);
BENCHMARK(BM_lzoDecompressSafe)->Apply(BlockSizes);
BENCHMARK(BM_lzoDecompressUnchecked)->Apply(BlockSizes);
BENCHMARK(BM_StreamWrite)->Apply(BlockSizes);
BENCHMARK(BM_StreamRead)->Apply(BlockSizes);

} // namespace
