/*
 * Checks the memCompress and memDecompress pair on zero, random and picture-like inputs.
 * memCompress hands back a block that the caller releases with memFree; here Packed owns that
 * block. memDecompress writes into a buffer the caller supplies and returns the decoded length, or
 * 0 on failure. The tests expect input that does not shrink to be refused with length 0 and a null
 * block, and input that shrinks to round-trip byte for byte. Bad arguments, damaged streams and
 * wrong lengths must give 0, and threads compressing at once must not disturb each other.
 */
#include "crunch/crunch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Deleter that hands a compressed block back to memFree, so each Packed frees its block when it
// leaves scope, also after a failed ASSERT returns early.
struct Block {
    void operator()(void* p) const { memFree(p); }
};
using Packed = std::unique_ptr<void, Block>;

Bytes Zeros(size_t n) {
    return Bytes(n, 0);
}

// The fixed default seed gives the same bytes on every run, so a failure reproduces.
Bytes Random(size_t n, uint32_t seed = 7) {
    std::mt19937 gen(seed);
    Bytes out(n);
    // uint8_t keeps only the low 8 bits of each 32-bit draw.
    for (auto& b : out)
        b = uint8_t(gen());
    return out;
}

// Rows of 320 indices: soft diagonal bands with a little noise, like a drawn picture.
Bytes PixelLike(size_t n) {
    std::mt19937 gen(3);
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        // Position in rows of 320, e.g. i = 650 gives x = 10, y = 2 and value 16 + (0 + 0) % 24 =
        // 16; every band value stays in 16..39.
        const size_t x = i % 320, y = i / 320;
        out[i] = uint8_t(16 + (x / 12 + y / 6) % 24);
        // About one byte in 29 becomes noise; a hit uses a second draw, so the pattern depends on
        // the exact draw sequence.
        if (gen() % 29 == 0) out[i] = uint8_t(gen() % 256);
    }
    return out;
}

// Compresses `data`, expecting success; returns the stream.
Bytes Compress(const Bytes& data) {
    void* raw = nullptr;
    const int32_t length = memCompress(data.data(), int32_t(data.size()), &raw);
    // The owner takes the block before any check, so the block is freed even when an expectation
    // fails.
    Packed owner(raw);
    EXPECT_GT(length, 0);
    EXPECT_NE(raw, nullptr);
    // An empty result lets callers stop with ASSERT_FALSE(stream.empty()).
    if (length <= 0 || raw == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(raw);
    // Copies the bytes out, because owner frees the block when this function returns.
    return Bytes(bytes, bytes + length);
}

// Decodes into a heap block of exactly `expected` bytes so that any write past it is caught.
int32_t Decompress(const Bytes& stream, int32_t expected, Bytes* out = nullptr) {
    // Zero or negative expected lengths still get 1 byte, so make_unique never gets size 0 and
    // memDecompress always receives a real pointer.
    auto destination = std::make_unique<uint8_t[]>(size_t(expected > 0 ? expected : 1));
    const int32_t result = memDecompress(stream.data(), int32_t(stream.size()), destination.get(), expected);
    // Copies the buffer whatever the result, so callers compare bytes only after checking the
    // returned length.
    if (out) out->assign(destination.get(), destination.get() + (expected > 0 ? expected : 0));
    return result;
}

TEST(Crunch, RoundTripOrRefusal) {
    struct Case {
        const char* name;
        Bytes data;
        bool shrinks;
    };
    // Inputs of 1 and 13 bytes are expected to be refused even when all zero, and so is random
    // data. 65535 is one below 64 KiB, and 655361 is one byte past 2048 full rows of 320.
    const Case cases[] = {
        {"1 zero byte", Zeros(1), false},           {"13 zero bytes", Zeros(13), false},
        {"13 pixel bytes", PixelLike(13), false},   {"64 KiB zeros", Zeros(65536), true},
        {"1 byte random", Random(1), false},        {"64 KiB random", Random(65536), false},
        {"1 MiB random", Random(1 << 20), false},   {"pixels 65535", PixelLike(65535), true},
        {"pixels 655361", PixelLike(655361), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* raw = reinterpret_cast<void*>(uintptr_t(1)); // must be overwritten with null on refusal
        const int32_t length = memCompress(c.data.data(), int32_t(c.data.size()), &raw);
        // unique_ptr skips its deleter for a null pointer, so a refused call frees nothing.
        Packed owner(raw);
        if (!c.shrinks) {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(raw, nullptr);
            continue;
        }
        ASSERT_GT(length, 0);
        // A kept stream must be strictly shorter than its input; equal length counts as no gain.
        ASSERT_LT(size_t(length), c.data.size());
        const auto* bytes = static_cast<const uint8_t*>(raw);
        const Bytes stream(bytes, bytes + length);
        // Every LZO1X stream ends with the end-of-stream marker.
        ASSERT_GE(stream.size(), 3u);
        EXPECT_EQ(stream[stream.size() - 3], 0x11);
        EXPECT_EQ(stream[stream.size() - 2], 0x00);
        EXPECT_EQ(stream[stream.size() - 1], 0x00);
        Bytes back;
        // Decodes with exactly the original size as the expected length; the returned length and
        // the bytes must both match.
        EXPECT_EQ(Decompress(stream, int32_t(c.data.size()), &back), int32_t(c.data.size()));
        EXPECT_EQ(back, c.data);
    }
}

TEST(Crunch, ZerosCompressToAFewHundredBytes) {
    // 65536 bytes under 400 means better than 163-fold (65536 / 400 ≈ 163.8).
    EXPECT_LT(Compress(Zeros(65536)).size(), 400u);
}

TEST(Crunch, CompressRejectsBadArguments) {
    const Bytes data = Zeros(100);
    // Zero and negative lengths, down to INT32_MIN, must each be refused and still reset raw to
    // null.
    for (int32_t length : {0, -1, -65536, INT32_MIN}) {
        void* raw = reinterpret_cast<void*>(uintptr_t(1));
        EXPECT_EQ(memCompress(data.data(), length, &raw), 0) << length;
        EXPECT_EQ(raw, nullptr) << length;
    }
    void* raw = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(memCompress(nullptr, 100, &raw), 0);
    EXPECT_EQ(raw, nullptr);
    // With a null out-pointer there is nowhere to store a block, so only the 0 result is checked.
    EXPECT_EQ(memCompress(data.data(), 100, nullptr), 0);
    memFree(nullptr);
}

TEST(Crunch, DecompressRejectsDamagedStreamsAndWrongLengths) {
    const Bytes data = PixelLike(4000);
    const Bytes stream = Compress(data);
    ASSERT_FALSE(stream.empty());
    const int32_t n = int32_t(data.size());

    // Three damaged copies: one byte short, one zero byte appended, and the last three bytes (the
    // end marker) removed.
    Bytes truncated(stream.begin(), stream.end() - 1);
    Bytes trailing = stream;
    trailing.push_back(0);
    Bytes noMarker(stream.begin(), stream.end() - 3);
    // Case holds a reference; the streams it refers to outlive the cases array.
    struct Case {
        const char* name;
        const Bytes& stream;
        int32_t expected;
    };
    // Only the exact length succeeds: n + 1, n - 1, 16, 0 and -5 must each give 0.
    const Case cases[] = {
        {"expected one more", stream, n + 1},   {"expected one less", stream, n - 1},
        {"expected far too small", stream, 16}, {"expected 0", stream, 0},
        {"expected negative", stream, -5},      {"truncated by one byte", truncated, n},
        {"end marker missing", noMarker, n},    {"byte after end marker", trailing, n},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decompress(c.stream, c.expected), 0) << c.name;

    // out has only 16 bytes, so invalid source lengths must be refused before anything is written.
    uint8_t out[16];
    for (int32_t length : {0, -1, INT32_MIN})
        EXPECT_EQ(memDecompress(stream.data(), length, out, 16), 0) << length;
    EXPECT_EQ(memDecompress(nullptr, 10, out, 16), 0);
    // A null destination must be refused even with the correct length n.
    EXPECT_EQ(memDecompress(stream.data(), int32_t(stream.size()), nullptr, n), 0);
}

// Whatever is flipped, the decoder stays inside its buffers (the sanitizers watch) and either fails or
// returns exactly the expected length; a flipped literal can decode to different bytes, as LZO has no
// checksum.
TEST(Crunch, FlippedBytesNeverOverrun) {
    const Bytes data = PixelLike(3000);
    const Bytes stream = Compress(data);
    ASSERT_FALSE(stream.empty());
    int failures = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        // Flips the lowest bit, the highest bit and all bits, which gives three decodes per stream
        // byte.
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes damaged = stream;
            damaged[i] ^= mask;
            const int32_t result = Decompress(damaged, int32_t(data.size()));
            // A partial length is never accepted: either failure or the complete expected size.
            EXPECT_TRUE(result == 0 || result == int32_t(data.size())) << i;
            failures += result == 0;
        }
    }
    // At least one flip must be detected, otherwise the decoder would be accepting everything.
    EXPECT_GT(failures, 0);
}

// Each thread has its own compressor dictionary; shared by mistake, the streams would mix.
TEST(Crunch, ThreadsCompressAtOnce) {
    constexpr int kThreads = 4;
    std::vector<Bytes> inputs;
    for (int t = 0; t < kThreads; ++t) {
        Bytes data = PixelLike(200000);
        // Every 997th byte is set from the thread number (t * 31 + i, truncated to 8 bits), so
        // each thread compresses different data.
        for (size_t i = 0; i < data.size(); i += 997)
            data[i] = uint8_t(t * 31 + i);
        inputs.push_back(std::move(data));
    }
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures t by value and the vectors by reference; each thread writes only its own
        // good[t], so no lock is needed.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                void* raw = nullptr;
                const int32_t length = memCompress(inputs[t].data(), int32_t(inputs[t].size()), &raw);
                Packed owner(raw);
                Bytes back(inputs[t].size());
                // The && chain skips memDecompress when compression was refused (length 0, raw
                // null).
                good[t] +=
                    length > 0 &&
                    memDecompress(raw, length, back.data(), int32_t(back.size())) == int32_t(back.size()) &&
                    back == inputs[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each thread must finish all 5 rounds intact.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], 5) << t;
}

} // namespace
