// One picture: an 8-bit indexed pixel plane with its own palette, the palette it had before the last
// palette change (so pixels can be re-indexed when colours move), a colour histogram and the name of
// the file it came from. Colour and alpha frames are both TFrames; an alpha frame's palette is grey
// and the red component of an entry is the alpha level.
#pragma once

#include "model/memory.h"
#include "model/palette_entry.h"
#include "model/rectangle.h"

#include <array>
#include <cstdint>
#include <string>

namespace quillet {

class TBooleanMap;

using TIndexMappingRef = const std::array<int, 256>&;

class TFrame {
public:
    static constexpr int32_t kMaxWidth = 32768;

    TFrame(); // 4 x 4, zero pixels, all-zero palettes
    TFrame(const TFrame&) = delete;
    TFrame& operator=(const TFrame&) = delete;

    // Width must be 1..32768 and height at least 1; otherwise the result is false, nothing changes and
    // `error` (when given) receives the internal error text. The same size keeps the pixels; a new size
    // gives a zero-filled plane. A refused allocation keeps the old frame.
    bool SetSize(int32_t width, int32_t height, std::string* error = nullptr);
    // Copies size, pixels and both palettes (not the file name); false when memory is refused.
    bool CopyFrom(const TFrame& source);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int64_t PixelCount() const { return int64_t(width_) * height_; }
    uint8_t* Pixels() { return pixels_.Address(); }
    const uint8_t* Pixels() const { return pixels_.Address(); }
    uint8_t* Row(int32_t y) { return pixels_.Address(int64_t(y) * width_); }
    const uint8_t* Row(int32_t y) const { return pixels_.Address(int64_t(y) * width_); }
    uint8_t GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint8_t index);

    const TPaletteEntries& Palette() const { return palette_; }
    const TPaletteEntries& PreviousPalette() const { return previous_; }
    void SetPalette(const TPaletteEntries& entries, bool alsoAsPrevious, bool toGray);
    void SetPreviousPalette(const TPaletteEntries& entries, bool toGray);
    void GetPalettes(TPaletteEntries& current, TPaletteEntries& previous) const;
    void SetPalettes(const TPaletteEntries& current, const TPaletteEntries& previous);
    // Re-indexes the pixels drawn against the previous palette to the current one and returns where
    // `index` went (-1 stays -1). With dither the pixels are re-quantised with error diffusion.
    int ApplyPaletteChange(bool dither, int index);
    int NearestIndex(int red, int green, int blue) const;

    void Fill(uint8_t index);
    void CopyAreaTo(TFrame& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void CopyAreaToAt(TFrame& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t destX,
                      int32_t destY) const;
    void FillArea(uint8_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBooleanMap* mask);
    bool IsSingleColor() const;
    int CountColors();
    const std::array<int64_t, 256>& Histogram() const { return histogram_; }
    // Nearest-neighbour scaling of this frame into target's size.
    void ScaleTo(TFrame& target) const;
    void SwapColors(uint8_t a, uint8_t b, const TBooleanMap* mask);
    int MaxIndexUsed() const;
    int BitsNeeded() const;
    int CompactPalette();
    int BorderColor() const;
    int FirstUnusedIndex(int from);
    bool Crop(const TRectangle& rect);
    // corners: min x, min y, max x, max y of the changed pixels (inclusive).
    bool ReplaceIndex(uint8_t from, uint8_t to, std::array<int32_t, 4>& corners);
    TRectangle DiffRect(const TFrame& other, const TRectangle& rect) const;

    const std::array<uint8_t, 256>& AlphaLevels();
    const std::array<uint8_t, 256>& LevelToIndex();
    int TransparentIndex() { return LevelToIndex()[0]; }
    int OpaqueIndex() { return LevelToIndex()[255]; }

    void ShiftColumnsLeft(int32_t x, uint8_t fill);
    void ShiftColumnsRight(int32_t x, uint8_t fill);
    void ShiftRowsUp(int32_t y, uint8_t fill);
    void ShiftRowsDown(int32_t y, uint8_t fill);
    // mapping[p] = old index now at palette position p (-1 = none): pixels of that old index become p.
    void RemapIndices(TIndexMappingRef mapping);
    void Mirror(bool horizontal);

    std::string fileName;
    std::string fileType;

private:
    void BuildAlphaTables();

    int32_t width_ = 4;
    int32_t height_ = 4;
    bool alphaValid_ = false;
    std::array<uint8_t, 256> alphaLevels_{};
    std::array<uint8_t, 256> levelToIndex_{};
    TMemory pixels_;
    TPaletteEntries palette_{};
    TPaletteEntries previous_{};
    std::array<int64_t, 256> histogram_{};
};

// True when red, green and blue of all 256 entries agree (the flag byte is ignored).
bool SameColours(const TPaletteEntries& a, const TPaletteEntries& b);

} // namespace quillet
