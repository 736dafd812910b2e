/*
 * Stores a one-bit-per-pixel map in a single TMemory block and moves its bits to and from runs of
 * one byte per pixel. Single-bit accessors address bit y * stride_ + x, with the most significant
 * bit of each byte first. The run methods split a clipped row into a head up to the next byte
 * boundary, whole bytes handled eight pixels at once (kByteSpread when reading, GatherByte when
 * writing), and a tail. CopyRect and Paste work one row at a time through ReadLine and WriteLine.
 */
#include "model/boolean_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace quillet {

namespace {

// kByteSpread[b]: the eight bytes ReadLine puts for the map byte b, leftmost pixel first.
struct TByteSpread {
    uint64_t bytes[256];
    constexpr TByteSpread() : bytes() {
        for (int b = 0; b < 256; ++b) {
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i)
                v |= uint64_t(b & (0x80 >> i)) << (8 * (std::endian::native == std::endian::little ? i : 7 - i));
            bytes[b] = v;
        }
    }
    const uint64_t& operator[](uint8_t b) const { return bytes[b]; }
};
constexpr TByteSpread kByteSpread;

// The map byte of eight pixel bytes (non-zero = set), leftmost pixel in the most significant bit.
uint8_t GatherByte(const uint8_t* input) {
    uint64_t v;
    std::memcpy(&v, input, 8);
    if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap64(v);
    // Each byte becomes 0x80 when non-zero, 0 when zero, without carries between bytes...
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // Adding 0x7F to a byte's low seven bits carries into bit 7 exactly when they are non-zero;
    // ORing with v covers a byte where only bit 7 was set.
    const uint64_t high = (((v & kLow7) + kLow7) | v) & ~kLow7;
    // ...then one multiply gathers byte k's flag into bit 63 - k (the partial products never overlap).
    return static_cast<uint8_t>(((high >> 7) * 0x8040201008040201ULL) >> 56);
}

} // namespace

TBooleanMap::TBooleanMap() {
    SetSize(4, 4);
}

bool TBooleanMap::SetSize(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return false;
    if (width == width_ && height == height_) return true;
    // Stride in bits, rounded up to whole bytes: width 13 gives 16, and width 0 gives 0.
    const int64_t stride = (int64_t(width) + 7) / 8 * 8;
    TMemory fresh;
    // The new block is allocated before anything is replaced, so a failure leaves block_, the
    // sizes and the bits as they were.
    if (!fresh.SetExactSize(stride / 8 * height)) return false;
    block_ = std::move(fresh);
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

void TBooleanMap::Clear() {
    if (block_.Size() > 0) std::memset(block_.Address(), 0, static_cast<size_t>(block_.Size()));
}

void TBooleanMap::SetAll() {
    if (block_.Size() > 0) std::memset(block_.Address(), 0xFF, static_cast<size_t>(block_.Size()));
}

void TBooleanMap::Invert() {
    uint8_t* bytes = block_.Address();
    for (int64_t i = 0; i < block_.Size(); ++i)
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

bool TBooleanMap::IsOutside(int32_t x, int32_t y) const {
    return x < 0 || y < 0 || x >= width_ || y >= height_;
}

void TBooleanMap::SetBit(int32_t x, int32_t y) {
    if (IsOutside(x, y)) return;
    // stride_ is a multiple of 8, so bit >> 3 is the byte and bit & 7 the position from the left.
    // Example: (10, 1) in a width-13 map is bit 26, byte 3, mask 0x20.
    const int64_t bit = int64_t(y) * stride_ + x;
    *block_.Address(bit >> 3) |= static_cast<uint8_t>(0x80 >> (bit & 7));
}

void TBooleanMap::ClearBit(int32_t x, int32_t y) {
    if (IsOutside(x, y)) return;
    const int64_t bit = int64_t(y) * stride_ + x;
    *block_.Address(bit >> 3) &= static_cast<uint8_t>(~(0x80 >> (bit & 7)));
}

bool TBooleanMap::GetBit(int32_t x, int32_t y) const {
    if (IsOutside(x, y)) return false;
    const int64_t bit = int64_t(y) * stride_ + x;
    return (*block_.Address(bit >> 3) & (0x80 >> (bit & 7))) != 0;
}

void TBooleanMap::ReadLine(int32_t x, int32_t y, int32_t count, uint8_t* buffer) const {
    if (count <= 0) return;
    // The whole buffer is zeroed first, so pixels above, below or beside the map come out as 0
    // after the early return or the clipped loops.
    std::memset(buffer, 0, static_cast<size_t>(count));
    if (y < 0 || y >= height_) return;
    int64_t px = std::max<int64_t>(x, 0);
    // Example: x = -3 and count = 20 in a width-10 map. Pixels 0..9 go to buffer[3..12]: byte 0
    // goes through kByteSpread, and pixels 8 and 9 go through the tail loop. buffer[0..2] and
    // buffer[13..19] stay 0.
    const int64_t end = std::min<int64_t>(int64_t(x) + count, width_);
    const uint8_t* row = block_.Address() + int64_t(y) * BytesPerRow();
    // Stroke maps are read for every row of every stamp, so whole bytes go eight pixels at a time.
    for (; px < end && (px & 7) != 0; ++px)
        buffer[px - x] = static_cast<uint8_t>(row[px >> 3] & (0x80 >> (px & 7)));
    // Whole bytes are taken only while all eight pixels lie before end, and end never passes
    // width_, so padding bits never reach the buffer.
    for (; px + 8 <= end; px += 8)
        std::memcpy(buffer + (px - x), &kByteSpread[row[px >> 3]], 8);
    for (; px < end; ++px)
        buffer[px - x] = static_cast<uint8_t>(row[px >> 3] & (0x80 >> (px & 7)));
}

void TBooleanMap::ReadColumn(int32_t x, int32_t y, int32_t count, uint8_t* buffer) const {
    if (count <= 0) return;
    std::memset(buffer, 0, static_cast<size_t>(count));
    if (x < 0 || x >= width_) return;
    const int64_t first = std::max<int64_t>(y, 0), end = std::min<int64_t>(int64_t(y) + count, height_);
    const uint8_t* bytes = block_.Address();
    const uint8_t bitMask = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int64_t py = first; py < end; ++py)
        buffer[py - y] = static_cast<uint8_t>(bytes[py * BytesPerRow() + (x >> 3)] & bitMask);
}

void TBooleanMap::WriteLine(int32_t x, int32_t y, int32_t count, const uint8_t* input) {
    if (count <= 0 || y < 0 || y >= height_) return;
    int64_t px = std::max<int64_t>(x, 0);
    const int64_t end = std::min<int64_t>(int64_t(x) + count, width_);
    uint8_t* row = block_.Address() + int64_t(y) * BytesPerRow();
    auto put = [&](int64_t at) {
        const uint8_t bitMask = static_cast<uint8_t>(0x80 >> (at & 7));
        if (input[at - x])
            row[at >> 3] |= bitMask;
        else
            row[at >> 3] &= static_cast<uint8_t>(~bitMask);
    };
    for (; px < end && (px & 7) != 0; ++px)
        put(px);
    for (; px + 8 <= end; px += 8)
        row[px >> 3] = GatherByte(input + (px - x));
    for (; px < end; ++px)
        put(px);
}

void TBooleanMap::SetBits(int32_t x, int32_t y, int32_t count, const uint8_t* input) {
    if (count <= 0 || y < 0 || y >= height_) return;
    int64_t px = std::max<int64_t>(x, 0);
    const int64_t end = std::min<int64_t>(int64_t(x) + count, width_);
    uint8_t* row = block_.Address() + int64_t(y) * BytesPerRow();
    for (; px < end && (px & 7) != 0; ++px)
        if (input[px - x]) row[px >> 3] |= static_cast<uint8_t>(0x80 >> (px & 7));
    for (; px + 8 <= end; px += 8)
        row[px >> 3] |= GatherByte(input + (px - x));
    for (; px < end; ++px)
        if (input[px - x]) row[px >> 3] |= static_cast<uint8_t>(0x80 >> (px & 7));
}

std::unique_ptr<TBooleanMap> TBooleanMap::CopyRect(const TRectangle& rect) const {
    auto copy = std::make_unique<TBooleanMap>();
    if (IsEmptyRect(rect) || !copy->SetSize(rect.width, rect.height)) return nullptr;
    // Paste writes only the part of rect that lies inside this map, so clearing first leaves the
    // rest of the copy clear.
    copy->Clear();
    copy->Paste(0, 0, *this, rect);
    return copy;
}

void TBooleanMap::Paste(int32_t x, int32_t y, const TBooleanMap& source, const TRectangle& sourceRect) {
    TRectangle dest = MakeRect(x, y, sourceRect.width, sourceRect.height);
    TRectangle src = sourceRect;
    ClipBlit(dest, src, MakeRect(0, 0, width_, height_));
    ClipBlit(src, dest, MakeRect(0, 0, source.width_, source.height_));
    if (dest.width <= 0 || dest.height <= 0) return;
    std::vector<uint8_t> row(static_cast<size_t>(dest.width));
    // Pasting a map onto itself lower down must read each row before it is overwritten.
    const bool upwards = &source == this && dest.top > src.top;
    for (int32_t i = 0; i < dest.height; ++i) {
        // Example: on one map with src.top 2 and dest.top 5, going top-down would write row 5
        // before it is read as the source for row 8. Rows therefore go bottom-up.
        const int32_t r = upwards ? dest.height - 1 - i : i;
        source.ReadLine(src.left, src.top + r, src.width, row.data());
        WriteLine(dest.left, dest.top + r, dest.width, row.data());
    }
}

} // namespace quillet
