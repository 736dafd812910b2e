// PC Paintbrush (PCX) images, version 5 with one plane of 8 bits and the 256-colour palette at the end.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

struct PcxInfo {
    int32_t width = 0;
    int32_t height = 0;
    int64_t bytesPerLine = 0; // stored row length; rows of other programs may be longer than the width
    bool compressed = true;
    TPaletteEntries palette{}; // from the last 768 bytes
};

// Checks the 128-byte header and takes the palette. Errors (each followed by " [name]"):
// "Not a valid PCX Image!" (short file, wrong maker byte, impossible sizes), "File is not PCX Version 5!",
// "The Image Data can not be processed because it does not contain 256 Colors!".
bool ReadPcxInfo(std::span<const uint8_t> file, const std::string& name, PcxInfo& info, std::string& error);

// Decodes the picture; pixel data that ends early gives "Error while loading Image! [name]".
bool DecodePcx(std::span<const uint8_t> file, const std::string& name, IndexedImage& image,
               std::string& error);

// Header, run-length rows of even length, the 12 marker and the 256-colour palette.
bool EncodePcx(const IndexedImage& image, std::vector<uint8_t>& out);

bool ReadPcxFile(const std::string& name, IndexedImage& image, std::string& error);
// "Error while saving Image File! [name]" on failure; the old file then stays as it was.
bool WritePcxFile(const std::string& name, const IndexedImage& image, std::string& error);

} // namespace quillet
