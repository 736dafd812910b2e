// Pictures and measurements shared by the colour tests.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::testing {

// A smooth, colourful picture (sums of waves per channel), different for each seed.
RgbaImage MakePlasma(int32_t width, int32_t height, uint32_t seed);
// A picture whose pixels cycle through `colours` distinct colours.
RgbaImage MakeDistinctColours(int32_t width, int32_t height, int colours);

// Peak signal-to-noise ratio in dB of the RGB channels of `indexed` rendered through its palette
// (or of `other`) against `reference`; 99 for identical pictures.
double Psnr(const RgbaImage& reference, const IndexedImage& indexed);
double Psnr(const RgbaImage& reference, const RgbaImage& other);

// Binary PPM (P6, maxval 255) files.
std::optional<RgbaImage> ReadPpm(const std::string& path);
bool WritePpm(const std::string& path, const RgbaImage& image);

// Runs a program with arguments through the shell's quoting; returns its exit code and stdout.
int RunCommand(const std::string& commandLine, std::string* output = nullptr);
bool Executable(const std::string& path);
// A fresh private directory for this test program, removed at exit.
std::string ScratchDir();

} // namespace quillet::testing
