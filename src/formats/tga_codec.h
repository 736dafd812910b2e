// Truevision Targa (TGA) reading and writing on plain pictures. Reads colour-mapped (types 1 and 9),
// true-colour (2 and 10) and grey (3 and 11) files, raw or run-length coded, with 8, 15, 16, 24 or 32
// bits per pixel, colour maps of 15/16/24/32-bit entries that start at any first index, and both
// vertical and horizontal origins. Run-length packets may run on from one row into the next, as the
// format allows; a packet that runs past the last pixel, data that ends early and a pixel naming a
// colour-map entry the file does not hold are errors, never guesses. Writes uncompressed files with
// the origin at the top left: 8-bit colour-mapped with a 24-bit map of 256 entries, 24-bit, or 32-bit
// with 8 alpha bits.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

struct TgaInfo {
    int imageType = 0;  // 1, 2, 3, 9, 10 or 11
    int32_t width = 0;
    int32_t height = 0;
    int pixelDepth = 0; // as stored
    int bitsPerPixel = 0; // as the program reports it: 32-bit files count as 24 with alpha
    bool hasAlpha = false;
    bool indexed = false; // colour-mapped or 8-bit grey: loads as indexes with a palette
    bool topDown = false;
    bool rightToLeft = false;
    int mapFirst = 0;    // index of the first colour-map entry
    int mapLength = 0;   // entries stored
    int mapEntryBits = 0;
    TPaletteEntries palette{}; // colour map at the pixel values that name it; grey ramp for grey files
    int64_t dataOffset = 0;
};

// Reads and checks the 18-byte header, the image identifier and the colour map. Errors, each followed
// by " [name]": "Not a valid TGA Image!" for a short or impossible header, the too-large message for
// pictures beyond what a frame holds.
bool ReadTgaInfo(std::span<const uint8_t> file, const std::string& name, TgaInfo& info, std::string& error);

// A decoded Targa picture: colour-mapped and 8-bit grey files fill `indexed` (palette at the pixel
// values, the rest black), all others fill `rgba` (alpha only from 32-bit and grey-with-alpha files).
struct TgaPicture {
    TgaInfo info;
    bool isIndexed = true;
    IndexedImage indexed;
    RgbaImage rgba;
};

bool DecodeTga(std::span<const uint8_t> file, const std::string& name, TgaPicture& picture, std::string& error);

// Type 1: 8-bit indexes with the picture's 256 colours as a 24-bit colour map.
bool EncodeTgaIndexed(const IndexedImage& image, std::vector<uint8_t>& out);
// Type 2: 24 bits, or 32 bits with the alpha channel when `withAlpha` is set.
bool EncodeTgaTrueColour(const RgbaImage& image, bool withAlpha, std::vector<uint8_t>& out);

// File forms, as for the other codecs: whole-file reading, writing through a temporary file.
bool ReadTgaFile(const std::string& name, TgaPicture& picture, std::string& error);
bool WriteTgaIndexedFile(const std::string& name, const IndexedImage& image, std::string& error);
// An indexed frame written as true colour: with `alpha` (one level per pixel) or a transparent index a
// 32-bit file, else 24 bits. The alpha companion is removed and, with `withPaletteFile`, the palette is
// written to the plain RGB ".pal" file beside it, all as one save.
bool WriteTgaTrueColourFile(const std::string& name, const IndexedImage& image, const uint8_t* alpha,
                            int transparentIndex, bool withPaletteFile, std::string& error);

} // namespace quillet
