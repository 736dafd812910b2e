// The block compression library: one memory block in, one LZO1X stream out, and back. No state is
// kept between calls, so both functions may be called from several threads at once.
#pragma once

#include <stdint.h>

#if defined(CRUNCH_BUILDING)
#define CRUNCH_API __attribute__((visibility("default")))
#else
#define CRUNCH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Compresses `length` bytes of `source` with LZO1X-1. On success returns the compressed length
// (always smaller than `length`) and stores a block owned by the caller in `*output`; free it with
// memFree. Returns 0 with `*output` null when the data does not shrink (any input of 13 bytes or
// fewer), when `length` is not positive, or when memory runs out.
CRUNCH_API int32_t memCompress(const void* source, int32_t length, void** output);

// Decodes the LZO1X stream of `length` bytes into `destination`, which holds at least `expected`
// bytes; never writes past that. Returns `expected` when the stream decoded cleanly, used all its
// input and produced exactly `expected` bytes, otherwise 0.
CRUNCH_API int32_t memDecompress(const void* source, int32_t length, void* destination, int32_t expected);

// Frees a block returned by memCompress (null is allowed). The block comes from this library's
// allocator, so it must come back here rather than to the caller's own heap.
CRUNCH_API void memFree(void* block);

#ifdef __cplusplus
}
#endif
