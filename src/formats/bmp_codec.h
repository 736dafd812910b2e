// Windows bitmap (BMP) reading and writing on plain pictures. Reads every common kind: 1/4/8-bit
// indexed, 16/24/32-bit true colour with or without bit fields, RLE4 and RLE8, OS/2 and all Windows
// header versions, bottom-up and top-down. Writes uncompressed indexed files (8 bits, or 1/4 bits for
// "least colours") and 24/32-bit true-colour files.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

struct BmpInfo {
    int32_t width = 0;
    int32_t height = 0; // always positive; `topDown` keeps the row order
    bool topDown = false;
    bool os2 = false;     // 12-byte header with 3-byte palette entries
    int bitCount = 0;     // as stored: 1, 4, 8, 16, 24 or 32
    int bitsPerPixel = 0; // as the program reports it: 32-bit files count as 24 with alpha
    bool hasAlpha = false;
    uint32_t compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    uint32_t masks[4] = {};   // red, green, blue, alpha for 16/32-bit files
    int colours = 0;          // palette entries read (0 for true colour)
    TPaletteEntries palette{};
    int64_t dataOffset = 0;
};

// Reads and checks the headers and palette. Errors: "Error reading File!" for a short header or
// palette, "Not a valid BMP Image!" for impossible values; each followed by " [name]".
bool ReadBmpInfo(std::span<const uint8_t> file, const std::string& name, BmpInfo& info, std::string& error);

// A decoded bitmap: indexed files fill `indexed` (with the file's palette, the rest black), true-colour
// files fill `rgba` (alpha from 32-bit files whose alpha is not all zero, else opaque).
struct BmpPicture {
    BmpInfo info;
    bool isIndexed = true;
    IndexedImage indexed;
    RgbaImage rgba;
};

bool DecodeBmp(std::span<const uint8_t> file, const std::string& name, BmpPicture& picture,
               std::string& error);

// Indexed writer: 8 bits per pixel, or with `leastColours` 1 bit when only indexes 0 and 1 occur and
// 4 bits when all are below 16. The palette holds the picture's first 2, 16 or 256 colours.
bool EncodeBmpIndexed(const IndexedImage& image, bool leastColours, std::vector<uint8_t>& out);

// True-colour writer: 24 bits, or 32 bits with a version-4 header carrying the alpha mask when
// `withAlpha` is set (so other programs see the alpha channel).
bool EncodeBmpTrueColour(const RgbaImage& image, bool withAlpha, std::vector<uint8_t>& out);

// What the true-colour accessor writes for an indexed frame: with an alpha plane (width × height
// levels) a 32-bit file with that alpha; else with a transparent index (0..255) a 32-bit file whose
// alpha is 0 on that colour and 255 elsewhere; else a 24-bit file.
RgbaImage ExpandForTrueColour(const IndexedImage& image, const uint8_t* alpha, int transparentIndex);

// File forms. Reading loads the whole file; writing goes through a temporary file and replaces the
// target only on success. Writing a true-colour file removes a stale alpha companion and, with
// `withPaletteFile`, writes the picture's palette as the plain RGB ".pal" file beside it.
bool ReadBmpFile(const std::string& name, BmpPicture& picture, std::string& error);
bool WriteBmpIndexedFile(const std::string& name, const IndexedImage& image, bool leastColours,
                         std::string& error);
bool WriteBmpTrueColourFile(const std::string& name, const IndexedImage& image, const uint8_t* alpha,
                            int transparentIndex, bool withPaletteFile, std::string& error);

} // namespace quillet
