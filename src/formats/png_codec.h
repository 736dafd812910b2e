// PNG codec on plain pixel containers (libpng). Files of at most 8 bits per pixel (palette, grey) come
// back as one index per pixel with a palette and a per-entry alpha table; everything else as 8-bit BGRA.
#pragma once

#include "model/image_data.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

struct PngInfo {
    int32_t width = 0;
    int32_t height = 0;
    int bitDepth = 0;
    int colourType = 0; // as stored: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    int bitsPerPixel = 0;      // bit depth × channels; at most 8 means the file loads indexed
    int paletteCount = 0;      // palette entries (2^depth levels for grey files)
    bool hasAlpha = false;     // an alpha channel or a tRNS chunk
    int32_t transparent = -1;  // indexed: first fully transparent index; true colour: red × 65536 + green ×
                               // 256 + blue of the tRNS colour
    TPaletteEntries palette{}; // indexed files only
};

struct PngPicture {
    PngInfo info;
    bool indexed = false;
    IndexedImage image;               // indexed files
    std::array<uint8_t, 256> alpha{}; // indexed files: alpha level of every palette entry
    RgbaImage rgba;                   // true-colour files, at the file's real width
};

// Header facts without pixels.
std::string ReadPngInfo(const std::string& fileName, PngInfo& info);
std::string ReadPng(const std::string& fileName, PngPicture& picture);
std::string DecodePng(const uint8_t* data, size_t size, PngPicture& picture, bool infoOnly = false);

// Indexed PNG of 1, 2, 4 or 8 bits with 2^bits palette entries; `transparentIndex` ≥ 0 adds a tRNS
// chunk making that entry fully transparent. Every index must fit in the depth.
std::string EncodePngIndexed(const IndexedImage& image, int bitsPerPixel, int transparentIndex,
                             std::vector<uint8_t>& bytes);
std::string WritePngIndexed(const std::string& fileName, const IndexedImage& image, int bitsPerPixel,
                            int transparentIndex);

// True-colour PNG: RGBA when the picture has alpha, else RGB, with a tRNS colour when
// `transparentRgb` (red × 65536 + green × 256 + blue) is not −1.
std::string EncodePngTrueColour(const RgbaImage& image, int32_t transparentRgb, std::vector<uint8_t>& bytes);
std::string WritePngTrueColour(const std::string& fileName, const RgbaImage& image, int32_t transparentRgb);

// The depth of a least-colours save: 1 stays 1, 2 to 4 bits become 4, more become 8.
int PngDepthForLeastColours(int bitsNeeded);

// An indexed frame written as true colour; `alphaPlane` (one level per pixel) may be null.
RgbaImage IndexedToRgba(const IndexedImage& image, const uint8_t* alphaPlane);

} // namespace quillet
