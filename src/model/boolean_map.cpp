#include "model/boolean_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillet {

TBooleanMap::TBooleanMap() {
    SetSize(4, 4);
}

bool TBooleanMap::SetSize(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return false;
    if (width == width_ && height == height_) return true;
    const int64_t stride = (int64_t(width) + 7) / 8 * 8;
    TMemory fresh;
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
    std::memset(buffer, 0, static_cast<size_t>(count));
    if (y < 0 || y >= height_) return;
    const int64_t first = std::max<int64_t>(x, 0), end = std::min<int64_t>(int64_t(x) + count, width_);
    const uint8_t* row = block_.Address() + int64_t(y) * BytesPerRow();
    for (int64_t px = first; px < end; ++px)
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
    const int64_t first = std::max<int64_t>(x, 0), end = std::min<int64_t>(int64_t(x) + count, width_);
    uint8_t* row = block_.Address() + int64_t(y) * BytesPerRow();
    for (int64_t px = first; px < end; ++px) {
        const uint8_t bitMask = static_cast<uint8_t>(0x80 >> (px & 7));
        if (input[px - x])
            row[px >> 3] |= bitMask;
        else
            row[px >> 3] &= static_cast<uint8_t>(~bitMask);
    }
}

std::unique_ptr<TBooleanMap> TBooleanMap::CopyRect(const TRectangle& rect) const {
    auto copy = std::make_unique<TBooleanMap>();
    if (IsEmptyRect(rect) || !copy->SetSize(rect.width, rect.height)) return nullptr;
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
        const int32_t r = upwards ? dest.height - 1 - i : i;
        source.ReadLine(src.left, src.top + r, src.width, row.data());
        WriteLine(dest.left, dest.top + r, dest.width, row.data());
    }
}

} // namespace quillet
