// memDecompress on arbitrary streams: the first three bytes give the expected length (up to 1 MiB),
// the rest is the stream. The destination is a heap block of exactly that size, so any write past it
// is caught. The input is also compressed and decoded back, which must give it unchanged.
#include "crunch/crunch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 22)) return 0;
    const int32_t expected =
        int32_t((uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16) & 0x1FFFFF) -
        0x0FFFFF; // also reaches 0 and negative values
    const uint8_t* stream = data + 3;
    const int32_t length = int32_t(size - 3);

    auto destination = std::make_unique<uint8_t[]>(size_t(expected > 0 ? expected : 1));
    const int32_t result = memDecompress(stream, length, destination.get(), expected);
    if (result != 0 && result != expected) std::abort();

    void* packed = nullptr;
    const int32_t packedLength = memCompress(data, int32_t(size), &packed);
    if (packedLength > 0) {
        if (packed == nullptr || size_t(packedLength) >= size) std::abort();
        auto back = std::make_unique<uint8_t[]>(size);
        if (memDecompress(packed, packedLength, back.get(), int32_t(size)) != int32_t(size) ||
            std::memcmp(back.get(), data, size) != 0)
            std::abort();
    } else if (packed != nullptr) {
        std::abort();
    }
    memFree(packed);
    return 0;
}
