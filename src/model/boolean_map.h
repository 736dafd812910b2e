// One bit per pixel: the selection mask, the previous mask and the stroke maps.
#pragma once

#include "model/memory.h"
#include "model/rectangle.h"

#include <cstdint>
#include <memory>

namespace quillet {

// Rows top-down, each padded to a whole byte; the most significant bit of a byte is the leftmost pixel.
// Bit addresses are 64-bit, so maps of any height work.
class TBooleanMap {
public:
    TBooleanMap(); // 4 x 4, all clear

    // Same size: true, bits kept. Otherwise all bits cleared; a refused allocation keeps the old map.
    bool SetSize(int32_t width, int32_t height);
    void Clear();
    void SetAll();
    // Complements every byte, padding bits included.
    void Invert();

    void SetBit(int32_t x, int32_t y);
    void ClearBit(int32_t x, int32_t y);
    bool GetBit(int32_t x, int32_t y) const;
    bool IsOutside(int32_t x, int32_t y) const;

    // One byte per pixel of the run; byte i belongs to pixel x + i whatever the clipping. Reads put the
    // bit's mask value (non-zero) for set bits and 0 for clear bits and for pixels outside the map.
    void ReadLine(int32_t x, int32_t y, int32_t count, uint8_t* buffer) const;
    void ReadColumn(int32_t x, int32_t y, int32_t count, uint8_t* buffer) const;
    // Sets the bit where the byte is non-zero, clears it where zero; pixels outside are skipped.
    void WriteLine(int32_t x, int32_t y, int32_t count, const uint8_t* bytes);
    // Sets the bit where the byte is non-zero and keeps it where zero; pixels outside are skipped.
    void SetBits(int32_t x, int32_t y, int32_t count, const uint8_t* bytes);

    // A new map of rect's size holding rect's bits (clear outside this map); null when it cannot be sized.
    std::unique_ptr<TBooleanMap> CopyRect(const TRectangle& rect) const;
    // Copies sourceRect of source to (x, y), clipped against both maps.
    void Paste(int32_t x, int32_t y, const TBooleanMap& source, const TRectangle& sourceRect);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Row stride in bits (width rounded up to a multiple of 8).
    int64_t Stride() const { return stride_; }
    int64_t BytesPerRow() const { return stride_ / 8; }
    const uint8_t* Bits() const { return block_.Address(); }
    int64_t ByteCount() const { return BytesPerRow() * height_; }

private:
    TMemory block_;
    int32_t width_ = 0;
    int64_t stride_ = 0;
    int32_t height_ = 0;
};

} // namespace quillet
