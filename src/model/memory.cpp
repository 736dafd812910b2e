/*
 * Owns one calloc'd block, released with free through the unique_ptr deleter, together with its
 * byte count. Every accessor first passes offset and count through Clip, so no copy can leave the
 * block. Allocation replaces the block without carrying old contents over. Moves hand the block
 * over and leave the source empty with size 0. The free functions after the class work on raw byte
 * runs the caller supplies and do no bounds checks.
 */
#include "model/memory.h"

#include "base/services.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {

// The moved-from object is left with no block and size 0, so its accessors return null or 0.
TMemory::TMemory(TMemory&& other) noexcept
    : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}

// Any block this object held is freed when block_ takes the new one.
TMemory& TMemory::operator=(TMemory&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

// A negative size fails, the current size succeeds without touching the contents, and 0 frees the
// block. Otherwise MayAllocate can refuse the request. The old block is released only after calloc
// succeeds, and the new block starts zeroed rather than as a copy.
bool TMemory::Allocate(int64_t bytes) {
    if (bytes < 0) return false;
    if (bytes == size_) return true;
    if (bytes == 0) {
        Free();
        return true;
    }
    if (!MayAllocate(static_cast<uint64_t>(bytes))) return false;
    // calloc: large blocks come zeroed from the kernel without touching every page here.
    uint8_t* fresh = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!fresh) return false;
    block_.reset(fresh);
    size_ = bytes;
    return true;
}

// The guard keeps bytes + kPlaneSlack from overflowing; a 100-byte plane becomes a 108-byte block.
// Because Allocate compares the padded size, asking for 100 again keeps the pixels.
bool TMemory::SetSize(int64_t bytes) {
    if (bytes < 0 || bytes > INT64_MAX - kPlaneSlack) return false;
    return Allocate(bytes + kPlaneSlack);
}

bool TMemory::SetExactSize(int64_t bytes) {
    return Allocate(bytes);
}

void TMemory::Free() {
    block_.reset();
    size_ = 0;
}

// An offset equal to size_ is already outside the block and gives null.
uint8_t* TMemory::Address(int64_t offset) {
    if (!block_ || offset < 0 || offset >= size_) return nullptr;
    return block_.get() + offset;
}

const uint8_t* TMemory::Address(int64_t offset) const {
    if (!block_ || offset < 0 || offset >= size_) return nullptr;
    return block_.get() + offset;
}

// Example: size 108, offset 100, count 20 gives 8; a negative or zero count gives 0.
int64_t TMemory::Clip(int64_t offset, int64_t count) const {
    if (!block_ || count <= 0 || offset < 0 || offset >= size_) return 0;
    return std::min(count, size_ - offset);
}

// memmove keeps the copy correct when source overlaps this block.
int64_t TMemory::Write(const void* source, int64_t offset, int64_t count) {
    count = Clip(offset, count);
    if (count > 0) std::memmove(block_.get() + offset, source, static_cast<size_t>(count));
    return count;
}

int64_t TMemory::WriteSkipping(const uint8_t* source, int64_t offset, uint8_t skipValue, int64_t count) {
    count = Clip(offset, count);
    if (count == 0) return 0; // no block: no pointer may be formed from it
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        if (source[i] != skipValue) out[i] = source[i];
    return count;
}

int64_t TMemory::WriteWhereAllowed(const uint8_t* source, int64_t offset, const uint8_t* allowTable,
                                   int64_t count) {
    count = Clip(offset, count);
    if (count == 0) return 0; // no block: no pointer may be formed from it
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        if (allowTable[source[i]]) out[i] = source[i];
    return count;
}

int64_t TMemory::Read(void* destination, int64_t offset, int64_t count) const {
    count = Clip(offset, count);
    if (count > 0) std::memmove(destination, block_.get() + offset, static_cast<size_t>(count));
    return count;
}

namespace {

// Number of positions offset, offset + step, ... that lie inside a block of `size` bytes, at most count.
int64_t StridedCount(int64_t size, int64_t offset, int64_t step, int64_t count) {
    // Example: size 10, offset 2, step 3 gives positions 2, 5, 8, so 3. Callers must already have
    // checked offset < size and step > 0.
    return std::min(count, (size - offset - 1) / step + 1);
}

} // namespace

// Clip only validates here (block present, count > 0, offset inside). The count actually used
// comes from StridedCount, so the walk stops at the block's end.
int64_t TMemory::ReadStrided(uint8_t* destination, int64_t offset, int64_t step, int64_t count) const {
    if (step <= 0 || Clip(offset, count) == 0) return 0;
    count = StridedCount(size_, offset, step, count);
    const uint8_t* in = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        destination[i] = in[i * step];
    return count;
}

int64_t TMemory::WriteStrided(const uint8_t* source, int64_t offset, int64_t step, int64_t count) {
    if (step <= 0 || Clip(offset, count) == 0) return 0;
    count = StridedCount(size_, offset, step, count);
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        out[i * step] = source[i];
    return count;
}

int64_t TMemory::WriteWhereMask(int64_t offset, const uint8_t* source, int64_t count, const uint8_t* mask) {
    count = Clip(offset, count);
    if (count == 0) return 0; // no block: no pointer may be formed from it
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        if (mask[i]) out[i] = source[i];
    return count;
}

int64_t TMemory::WriteWhereNotMask(int64_t offset, const uint8_t* source, int64_t count,
                                   const uint8_t* mask) {
    count = Clip(offset, count);
    if (count == 0) return 0; // no block: no pointer may be formed from it
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        if (!mask[i]) out[i] = source[i];
    return count;
}

int64_t TMemory::WriteMaskOrColor(int64_t offset, const uint8_t* source, uint8_t colour, int64_t count,
                                  const uint8_t* mask) {
    count = Clip(offset, count);
    if (count == 0) return 0; // no block: no pointer may be formed from it
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        out[i] = mask[i] ? source[i] : colour;
    return count;
}

int64_t TMemory::WriteWhereMaskSkipping(int64_t offset, const uint8_t* source, uint8_t skipValue,
                                        int64_t count, const uint8_t* mask) {
    count = Clip(offset, count);
    if (count == 0) return 0; // no block: no pointer may be formed from it
    uint8_t* out = block_.get() + offset;
    for (int64_t i = 0; i < count; ++i)
        if (mask[i] && source[i] != skipValue) out[i] = source[i];
    return count;
}

// Turns a buffer into a two-valued mask, for example match 5 → 255 and everything else → 0.
void MapBytes(uint8_t* buffer, int64_t length, uint8_t otherValue, uint8_t matchValue, uint8_t match) {
    for (int64_t i = 0; i < length; ++i)
        buffer[i] = buffer[i] == match ? matchValue : otherValue;
}

void SetWhereNot(const uint8_t* source, uint8_t* target, uint8_t value, uint8_t match, int64_t length) {
    for (int64_t i = 0; i < length; ++i)
        if (source[i] != match) target[i] = value;
}

void SetWhere(const uint8_t* source, uint8_t* target, uint8_t value, uint8_t match, int64_t length) {
    for (int64_t i = 0; i < length; ++i)
        if (source[i] == match) target[i] = value;
}

// An aligned start uses 32-bit stores. Otherwise each word is copied bytewise to avoid a
// misaligned store, and the bytes follow host byte order. The buffer must hold count * 4 bytes
// after byteOffset.
void FillWords(void* buffer, int64_t byteOffset, int64_t count, uint32_t value) {
    if (count <= 0) return;
    uint8_t* start = static_cast<uint8_t*>(buffer) + byteOffset;
    if ((reinterpret_cast<uintptr_t>(start) & 3) == 0) {
        std::fill_n(reinterpret_cast<uint32_t*>(start), count, value);
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(start + i * 4, &value, 4);
}

void ReverseBytes(uint8_t* buffer, int64_t length) {
    if (length > 1) std::reverse(buffer, buffer + length);
}

} // namespace quillet
