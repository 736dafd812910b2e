#include "crunch/crunch.h"

#include <lzo/lzo1x.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

bool LzoReady() {
    // lzo_init checks the library against the header it was built with; once per process.
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// The compressor's dictionary, kept per thread: at 128 KiB on 64-bit builds it is above malloc's mmap
// threshold, and mapping and faulting it in on every call halved the speed for 64 KiB blocks. The
// compressor does not need it cleared between calls, and threads never share one.
void* WorkMemory() {
    thread_local std::unique_ptr<void, FreeDeleter> memory;
    if (!memory) memory.reset(std::malloc(LZO1X_1_MEM_COMPRESS));
    return memory.get();
}

// Worst-case LZO1X output size as the library documents it for incompressible input.
size_t OutputBound(size_t length) {
    return length + length / 16 + 64 + 3;
}

} // namespace

extern "C" int32_t memCompress(const void* source, int32_t length, void** output) {
    if (output == nullptr) return 0;
    *output = nullptr;
    if (source == nullptr || length <= 0 || !LzoReady()) return 0;

    const size_t rawLength = static_cast<size_t>(length);
    std::unique_ptr<unsigned char, FreeDeleter> block(
        static_cast<unsigned char*>(std::malloc(OutputBound(rawLength))));
    void* workMemory = WorkMemory();
    if (!block || workMemory == nullptr) return 0;

    lzo_uint packedLength = 0;
    const int result = lzo1x_1_compress(static_cast<const unsigned char*>(source), rawLength, block.get(),
                                        &packedLength, workMemory);
    if (result != LZO_E_OK || packedLength >= rawLength) return 0;

    *output = block.release();
    return static_cast<int32_t>(packedLength);
}

extern "C" int32_t memDecompress(const void* source, int32_t length, void* destination, int32_t expected) {
    if (source == nullptr || destination == nullptr || length <= 0 || expected <= 0 || !LzoReady()) return 0;

    // The safe decoder checks every read against the input and every write against `expected`, so a
    // corrupt stream ends in an error code instead of an overrun.
    lzo_uint producedLength = static_cast<lzo_uint>(expected);
    const int result =
        lzo1x_decompress_safe(static_cast<const unsigned char*>(source), static_cast<lzo_uint>(length),
                              static_cast<unsigned char*>(destination), &producedLength, nullptr);
    // LZO_E_OK also means the end marker sat exactly at the end of the input.
    if (result != LZO_E_OK || producedLength != static_cast<lzo_uint>(expected)) return 0;
    return expected;
}

extern "C" void memFree(void* block) {
    std::free(block);
}
