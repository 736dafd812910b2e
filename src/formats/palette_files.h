// The three palette file formats (plain RGB, RGB 555, RIFF palette). Each has an in-memory decoder and
// encoder and a file form; the file forms report "<message>\r\n<file name>" on failure. Decoders put
// 0 into every flag byte.
#pragma once

#include "model/palette_entry.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

enum class PaletteFileKind { Rgb, Rgb555, Riff };

// False means the bytes are not of that kind ("Unknown Palette File type!") or too short ("Error while
// loading Palette File!"); `error` gets the message with the name. The palette is only changed on success.
bool DecodePaletteFile(PaletteFileKind kind, std::span<const uint8_t> bytes, const std::string& name,
                       TPaletteEntries& palette, std::string& error);
std::vector<uint8_t> EncodePaletteFile(PaletteFileKind kind, const TPaletteEntries& palette);

bool ReadPaletteFile(PaletteFileKind kind, const std::string& name, TPaletteEntries& palette,
                     std::string& error);
bool WritePaletteFile(PaletteFileKind kind, const std::string& name, const TPaletteEntries& palette,
                      std::string& error);

// The ".pal" companion of true-colour images is the plain RGB form.
inline bool ReadRgbPaletteFile(const std::string& name, TPaletteEntries& palette, std::string& error) {
    return ReadPaletteFile(PaletteFileKind::Rgb, name, palette, error);
}
inline bool WriteRgbPaletteFile(const std::string& name, const TPaletteEntries& palette, std::string& error) {
    return WritePaletteFile(PaletteFileKind::Rgb, name, palette, error);
}

} // namespace quillet
