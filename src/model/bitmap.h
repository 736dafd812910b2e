// 32-bit display bitmaps (0xAARRGGBB per pixel, rows top-down, stride = width * 4) and read-only views
// that present an 8-bit indexed plane as such pixels.
//
// Every row operation clips per row: a run never wraps into the next row, pixel x of a run always pairs
// with element x of the caller's buffer, and pixels outside read as 0x00000000. Operations that take a
// source bitmap clip against both bitmaps and leave destination pixels without a source untouched.
#pragma once

#include "model/memory.h"
#include "model/palette_entry.h"
#include "model/rectangle.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TBaseBitmap {
public:
    // Widest run the checker pattern is read for beyond a row's last pixel (phase offsets 0..15).
    static constexpr int32_t kCheckerSlack = 16;

    TBaseBitmap();
    virtual ~TBaseBitmap();
    TBaseBitmap(const TBaseBitmap&) = delete;
    TBaseBitmap& operator=(const TBaseBitmap&) = delete;

    // Frees the pixels; width and height become 0.
    virtual void Clear();
    virtual int64_t GetBytesPerLine() const { return int64_t(width_) * 4; }
    // Bicubic resampling of a source region into a destination region (any sizes of at least 1).
    virtual void StretchBicubic(int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                                const TBaseBitmap& source, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                int32_t srcHeight);
    virtual int32_t GetWidth() const { return width_; }
    virtual int32_t GetHeight() const { return height_; }
    TMemory& GetMemory() { return block_; }
    const TMemory& GetMemory() const { return block_; }
    // Same size: true, pixels kept. Otherwise all pixels 0x00000000. A refused allocation keeps the old
    // bitmap unchanged and returns false.
    virtual bool SetSize(int32_t width, int32_t height);
    virtual void WriteLine(int32_t x, int32_t y, int32_t count, const uint32_t* pixels);
    virtual void CopyRect(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                          const TBaseBitmap& source, int32_t srcX, int32_t srcY);
    // Integer enlargement: each source pixel becomes a zoomX by zoomY block.
    virtual void ZoomCopy(int32_t destX, int32_t destY, int32_t zoomX, int32_t zoomY,
                          const TBaseBitmap& source, int32_t srcX, int32_t srcY, int32_t count, int32_t rows);
    // Fills destRect from source scaled about the pair of origins: destination pixel p shows the source
    // at srcOrigin + (p - destOrigin) / zoom. Mode 1 is bilinear, mode 2 bicubic; factors of exactly 1
    // copy. Other modes and non-positive factors do nothing.
    virtual void StretchRect(const TRectangle& destRect, TPoint srcOrigin, const TBaseBitmap& source,
                             TPoint destOrigin, double zoomX, double zoomY, int mode);
    // Bilinear zoom with one factor for both axes; repeated calls at one factor reuse the index tables.
    virtual void ZoomBilinear(const TRectangle& destRect, TPoint destOrigin, const TBaseBitmap& source,
                              TPoint srcOrigin, double zoom);
    virtual uint32_t GetPixel(int32_t x, int32_t y) const;
    virtual void ReadLine(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const;
    virtual void WriteColumn(int32_t x, int32_t y, int32_t count, const uint32_t* pixels);
    virtual void ReadColumn(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const;
    // Composites the pixels behind the existing ones.
    virtual void BlendLineUnder(int32_t x, int32_t y, int32_t count, const uint32_t* pixels);
    virtual void BlendRectUnder(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                                const TBaseBitmap& source, int32_t srcX, int32_t srcY);
    // Composites the pixels in front of the existing ones, their alpha scaled by opacity 0..255.
    virtual void BlendLineOver(int32_t x, int32_t y, int32_t count, const uint32_t* pixels, int opacity);
    virtual void BlendRectOver(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                               const TBaseBitmap& source, int32_t srcX, int32_t srcY, int opacity);
    // Mixes colour into the row by the alpha of each mask pixel (where that alpha is non-zero).
    virtual void TintLine(int32_t x, int32_t y, int32_t count, const uint32_t* maskPixels, uint32_t colour);
    virtual void TintRect(int32_t destX, int32_t destY, int32_t count, int32_t rows,
                          const TBaseBitmap& maskSource, int32_t srcX, int32_t srcY, uint32_t colour);
    // Pixels whose low 24 bits equal colour's become replacement (all 32 bits).
    virtual void ReplaceColor(const TRectangle& rect, uint32_t colour, uint32_t replacement);
    virtual void ReplaceOtherColors(const TRectangle& rect, uint32_t colour, uint32_t replacement);
    // Like TintLine down a column, each pixel mixing its own colour by its own alpha.
    virtual void TintColumn(int32_t x, int32_t y, int32_t count, const uint32_t* pixels);
    virtual void FillLine(int32_t x, int32_t y, int32_t count, uint32_t colour);
    virtual void FillRect(const TRectangle& rect, uint32_t colour);
    // The transparency checkerboard: 8 x 8 squares of white and light grey.
    virtual void DrawCheckerboard(const TRectangle& rect, int32_t phaseX, int32_t phaseY);

    // Start of row y in the pixel block (null outside): the seam for wrapping the block as an image.
    uint32_t* Row(int32_t y);
    const uint32_t* Row(int32_t y) const;

protected:
    // Bilinear core shared by ZoomBilinear and StretchRect mode 1.
    void Bilinear(const TRectangle& destRect, TPoint destOrigin, const TBaseBitmap& source, TPoint srcOrigin,
                  double zoomX, double zoomY);
    // Fills checker rows of `length` pixels with 8-pixel runs: rowA starts with first, rowB with second.
    static void FillCheckerRows(std::vector<uint32_t>& rowA, std::vector<uint32_t>& rowB, int64_t length,
                                uint32_t first, uint32_t second);
    // Clips a destination run of this bitmap and a source run of `source` against both; false when
    // nothing remains.
    bool ClipPair(TRectangle& dest, TRectangle& src, const TBaseBitmap& source) const;
    std::vector<uint32_t>& Scratch(size_t pixels);

    int32_t width_ = 0;
    int32_t height_ = 0;
    TMemory block_;
    std::vector<uint32_t> checkerA_;
    std::vector<uint32_t> checkerB_;

private:
    struct AxisTable {
        std::vector<int32_t> index;
        std::vector<int32_t> fraction;
        double zoom = 0; // 0: not built
    };
    static void BuildAxis(AxisTable& table, size_t length, double zoom);
    AxisTable columns_;
    AxisTable rows_;
    std::vector<uint32_t> scratch_;
};

// The bitmap a canvas shows: its block is what the window paints (rows top-down, 0xAARRGGBB, the
// layout of a 32-bit ARGB image), with its own user-chosen checker colours.
class TScreenBitmap : public TBaseBitmap {
public:
    static constexpr uint32_t kDefaultCheckerA = 0xFFCCCCCC;
    static constexpr uint32_t kDefaultCheckerB = 0xFFFFFFFF;

    TScreenBitmap();
    bool SetSize(int32_t width, int32_t height) override;
    void SetCheckerColors(uint32_t colourA, uint32_t colourB);
    uint32_t CheckerColorA() const { return colourA_; }
    uint32_t CheckerColorB() const { return colourB_; }
    // Shows every pixel of rect that is not fully opaque over this bitmap's own checkerboard; the
    // result is opaque. Opaque pixels stay.
    void ComposeOverCheckerboard(const TRectangle& rect, int32_t phaseX, int32_t phaseY);

private:
    void RebuildCheckerRows();
    uint32_t colourA_ = kDefaultCheckerA;
    uint32_t colourB_ = kDefaultCheckerB;
    std::vector<uint32_t> screenCheckerA_;
    std::vector<uint32_t> screenCheckerB_;
};

// A read-only view of an 8-bit indexed plane (a frame, a brush) as 32-bit pixels: the palette entry's
// colour with alpha 255, or alpha 0 for the transparent index. Owns nothing and never writes to the
// plane or the palette; writes through the base operations are ignored.
class TBitmapAdapter : public TBaseBitmap {
public:
    TBitmapAdapter() = default;
    TBitmapAdapter(const uint8_t* plane, int32_t width, int32_t height, const TPaletteEntry* palette,
                   int transparentIndex = -1);
    // transparentIndex -1 (or anything outside 0..255) means none.
    void Init(const uint8_t* plane, int32_t width, int32_t height, const TPaletteEntry* palette,
              int transparentIndex = -1);

    int32_t GetWidth() const override { return viewWidth_; }
    int32_t GetHeight() const override { return viewHeight_; }
    uint32_t GetPixel(int32_t x, int32_t y) const override;
    void ReadLine(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const override;
    void ReadColumn(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const override;

private:
    // The palette is read afresh for every run, so the view follows palette edits.
    void BuildLookup(uint32_t* lookup) const;
    const uint8_t* plane_ = nullptr;
    int32_t viewWidth_ = 0;
    int32_t viewHeight_ = 0;
    const TPaletteEntry* palette_ = nullptr;
    int transparent_ = -1;
};

// A view of a colour plane plus an alpha plane of the same size: colour from the palette entry of the
// colour index, alpha = alphaTable[alpha plane value].
class TBitmapAdapterAlpha : public TBaseBitmap {
public:
    TBitmapAdapterAlpha() = default;
    TBitmapAdapterAlpha(const uint8_t* colourPlane, int32_t width, int32_t height, const uint8_t* alphaPlane,
                        const TPaletteEntry* palette, const uint8_t* alphaTable);
    void Init(const uint8_t* colourPlane, int32_t width, int32_t height, const uint8_t* alphaPlane,
              const TPaletteEntry* palette, const uint8_t* alphaTable);

    int32_t GetWidth() const override { return viewWidth_; }
    int32_t GetHeight() const override { return viewHeight_; }
    uint32_t GetPixel(int32_t x, int32_t y) const override;
    void ReadLine(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const override;
    void ReadColumn(int32_t x, int32_t y, int32_t count, uint32_t* buffer) const override;

private:
    const uint8_t* colour_ = nullptr;
    int32_t viewWidth_ = 0;
    int32_t viewHeight_ = 0;
    const uint8_t* alpha_ = nullptr;
    const TPaletteEntry* palette_ = nullptr;
    const uint8_t* alphaTable_ = nullptr;
};

// 0xAARRGGBB of a palette entry with the given alpha.
inline uint32_t EntryToPixel(const TPaletteEntry& entry, uint32_t alpha) {
    return alpha << 24 | uint32_t(entry.red) << 16 | uint32_t(entry.green) << 8 | entry.blue;
}

} // namespace quillet
