// JPEG codec on plain pixel containers (libjpeg). Reading yields an indexed picture: colour files go
// through the library's own two-pass colour quantiser, optionally onto a given colour map; ink
// separations (CMYK, YCCK) are the exception and come back as true colour.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

struct JpegReadOptions {
    int colours = 256;   // 2..256 colours for the quantiser (8 at least for colour output)
    bool dither = false; // Floyd–Steinberg instead of none
    const TPaletteEntries* colourMap = nullptr; // quantise onto these 256 colours; the palette stays theirs
};

std::string ReadJpegInfo(const std::string& fileName, int32_t& width, int32_t& height);

// `warning` receives the first warning of the file ("JPEG ERROR -- #" + number), e.g. for a file that
// ends early and is completed with an end-of-image marker; empty when there was none. Four-component
// files (CMYK, YCCK, the inverted Adobe form included) come back converted to RGB in `inks`, with
// `image` empty, for the caller's colour reduction; without `inks` they are an error.
std::string DecodeJpeg(const uint8_t* data, size_t size, const JpegReadOptions& options, IndexedImage& image,
                       std::string* warning = nullptr, RgbaImage* inks = nullptr);
std::string ReadJpeg(const std::string& fileName, const JpegReadOptions& options, IndexedImage& image,
                     std::string* warning = nullptr, RgbaImage* inks = nullptr);

// Colour JPEG of the frame through its palette; quality 1..100.
std::string EncodeJpeg(const IndexedImage& image, int quality, bool progressive, std::vector<uint8_t>& bytes);
std::string WriteJpeg(const std::string& fileName, const IndexedImage& image, int quality, bool progressive);

} // namespace quillet
