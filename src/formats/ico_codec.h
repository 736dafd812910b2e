// Windows icons and cursors (one layout, type 1 or 2) and animated cursors (RIFF "ACON") on byte spans.
// An icon file is read by its first image: a bitmap of 1, 4, 8, 24 or 32 bits with its AND mask, or a
// PNG-compressed image (decoded through libpng). Every size, count and offset of the directory, the
// information header, the rows, the chunks and the step tables is checked against the bytes really
// there; an animated cursor's icons stay spans into its bytes, so nothing is copied to a file to read
// them. Writers produce one-image icons (4, 8 or 32 bits, cursor when a hot spot is given) and animated
// cursors with one rate per frame and no sequence chunk.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

struct IcoInfo {
    int type = 0; // 1 icon, 2 cursor
    int32_t width = 0;
    int32_t height = 0;   // of the picture: half the information header's height
    int bitCount = 0;     // as stored: 1, 4, 8, 24 or 32 (32 for PNG-compressed images)
    int bitsPerPixel = 0; // as the program reports it: 32 counts as 8 with alpha
    bool hasAlpha = false;
    bool png = false;
    int32_t hotSpotX = -1; // cursors only
    int32_t hotSpotY = -1;
    int64_t dataOffset = 0;
};

// Errors, each followed by " [name]": "Error opening File!" for a directory shorter than its 6 + 16
// bytes, "Not a valid icon File!" for another type or an impossible information header (size, width,
// height, bit count, compression), "Error reading File!" for an image lying outside the file.
bool ReadIcoInfo(std::span<const uint8_t> file, const std::string& name, IcoInfo& info, std::string& error);

// The first image. 1, 4 and 8-bit images fill `indexed` with the palette spread over all 256 entries
// (1 bit: indexes 0 and 255, 4 bits: the 16 colours repeated) and `mask` with the AND mask (top-down,
// one byte per pixel, 1 = transparent). 24 and 32-bit images fill `rgba` (alpha from 32 bits).
// PNG-compressed images come as indexed with a mask of their fully transparent entries, or as RGBA.
struct IcoPicture {
    IcoInfo info;
    bool isIndexed = true;
    IndexedImage indexed;
    std::vector<uint8_t> mask;
    RgbaImage rgba;
};

bool DecodeIco(std::span<const uint8_t> file, const std::string& name, IcoPicture& picture, std::string& error);

struct IcoWriteOptions {
    int bits = 8;             // 4, 8 or 32
    int32_t transparent = -1; // 4/8 bits: masked pixels; its entry is written black at 8 bits
    int32_t hotSpotX = -1;    // ≥ 0: a cursor with this hot spot
    int32_t hotSpotY = -1;
    const uint8_t* alpha = nullptr; // 32 bits: one level per pixel (opaque without)
};

// At most 256 × 256 pixels (the directory has one byte per side); false otherwise or when memory is
// refused.
bool EncodeIco(const IndexedImage& image, const IcoWriteOptions& options, std::vector<uint8_t>& out);
constexpr int32_t kMaxIconSide = 256;

// ---- animated cursors -------------------------------------------------------------------------

struct AniFile {
    uint32_t header[9] = {}; // size, frames, steps, width, height, bit count, planes, rate, flags
    std::vector<std::span<const uint8_t>> icons; // at most 256, each a whole icon file
    std::vector<uint32_t> sequence;              // icon of each step, every one checked
    std::vector<uint32_t> rates;                 // jiffies of each step (the default where none)
    bool hasRate = false;
    bool hasSequence = false;
};

// Steps are the header's step count (its frame count when that is 0), at most 256 and at most the
// sequence entries, or without a sequence the icons, there are. Errors: "Not a valid animated Cursor
// File!" (not RIFF/ACON, no "anih" or "fram", no icons or steps, a sequence index naming no icon),
// "Error reading File!" (a chunk longer than the bytes left).
bool ScanAni(std::span<const uint8_t> file, const std::string& name, AniFile& ani, std::string& error);

// One "icon" chunk per icon and one rate per icon; the header names the count, default rate 1 and flags
// 1 (icon data, no sequence), leaving size, depth and planes to the icons.
std::vector<uint8_t> EncodeAni(const std::vector<std::vector<uint8_t>>& icons, const std::vector<uint32_t>& rates);

} // namespace quillet
