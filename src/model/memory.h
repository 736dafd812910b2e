// The owned memory block under every pixel plane, display bitmap and mask, and the byte-run helpers
// that go with it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quillet {

// One owned, zero-initialised block. Every read and write is clipped the same way: nothing happens
// (result 0) when count <= 0, offset < 0, offset >= size or there is no block; otherwise count is cut to
// size - offset. Resizing allocates first and swaps after, so a refused or failed resize keeps the old
// block and its contents.
class TMemory {
public:
    // Pixel planes carry this many bytes beyond what they asked for, so row code may over-read a little.
    static constexpr int64_t kPlaneSlack = 8;

    TMemory() = default;
    TMemory(const TMemory&) = delete;
    TMemory& operator=(const TMemory&) = delete;
    TMemory(TMemory&& other) noexcept;
    TMemory& operator=(TMemory&& other) noexcept;

    // Pixel-plane form: the block becomes bytes + kPlaneSlack long, zero-filled. The same size again is a
    // no-op that keeps the contents.
    bool SetSize(int64_t bytes);
    // Display form: exactly `bytes` long (0 frees the block).
    bool SetExactSize(int64_t bytes);
    void Free();

    int64_t Size() const { return size_; }
    // Pointer to the byte at offset; null when there is no block or offset is outside it.
    uint8_t* Address(int64_t offset = 0);
    const uint8_t* Address(int64_t offset = 0) const;

    int64_t Write(const void* source, int64_t offset, int64_t count);
    // Copies every byte except those equal to skipValue (transparent copy).
    int64_t WriteSkipping(const uint8_t* source, int64_t offset, uint8_t skipValue, int64_t count);
    // Copies a byte only where allowTable[byte] != 0 (256 entries).
    int64_t WriteWhereAllowed(const uint8_t* source, int64_t offset, const uint8_t* allowTable,
                              int64_t count);
    int64_t Read(void* destination, int64_t offset, int64_t count) const;
    // Every step-th byte from offset (a column when step is the row width). Nothing when step <= 0; the
    // walk stops at the end of the block. Result: the bytes actually moved.
    int64_t ReadStrided(uint8_t* destination, int64_t offset, int64_t step, int64_t count) const;
    int64_t WriteStrided(const uint8_t* source, int64_t offset, int64_t step, int64_t count);
    int64_t WriteWhereMask(int64_t offset, const uint8_t* source, int64_t count, const uint8_t* mask);
    int64_t WriteWhereNotMask(int64_t offset, const uint8_t* source, int64_t count, const uint8_t* mask);
    // Source byte where the mask byte is non-zero, colour elsewhere.
    int64_t WriteMaskOrColor(int64_t offset, const uint8_t* source, uint8_t colour, int64_t count,
                             const uint8_t* mask);
    int64_t WriteWhereMaskSkipping(int64_t offset, const uint8_t* source, uint8_t skipValue, int64_t count,
                                   const uint8_t* mask);

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    bool Allocate(int64_t bytes);
    int64_t Clip(int64_t offset, int64_t count) const;

    std::unique_ptr<uint8_t, FreeDeleter> block_;
    int64_t size_ = 0;
};

// Every byte equal to match becomes matchValue, every other byte otherValue.
void MapBytes(uint8_t* buffer, int64_t length, uint8_t otherValue, uint8_t matchValue, uint8_t match);
// target[i] = value wherever source[i] != match.
void SetWhereNot(const uint8_t* source, uint8_t* target, uint8_t value, uint8_t match, int64_t length);
// target[i] = value wherever source[i] == match.
void SetWhere(const uint8_t* source, uint8_t* target, uint8_t value, uint8_t match, int64_t length);
// Fills count 32-bit words starting byteOffset bytes into buffer.
void FillWords(void* buffer, int64_t byteOffset, int64_t count, uint32_t value);
// Mirrors a byte run in place.
void ReverseBytes(uint8_t* buffer, int64_t length);

} // namespace quillet
