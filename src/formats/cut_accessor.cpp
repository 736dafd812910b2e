/*
 * Reads and writes CUT pictures through the CUT codec, taking the palette from a ".pal" file with
 * the same base name. ReadInfo and ReadFile both start from the grey ramp and lay the palette file
 * over it. ReadFile instead stretches the pixel values over the ramp when it finds no usable
 * palette file. WriteFile encodes the picture and the palette and hands both to SaveFileSet as one
 * set of files.
 */
#include "formats/cut_accessor.h"

#include "formats/accessor_companion.h"
#include "formats/accessor_tools.h"
#include "formats/cut_codec.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "model/frame.h"

#include <filesystem>
#include <memory>

namespace quillet {

namespace {

// The palette file beside the picture laid over the grey ramp; false when there is none.
bool ReadHaloPalette(const std::string& fileName, TPaletteEntries& palette) {
    // Only the last extension of the picture's name is swapped, so "a.b.cut" looks for "a.b.pal".
    const std::string paletteFile = ReplaceExtension(fileName, ".pal");
    std::error_code ec;
    // A missing path or a folder with that name counts as no palette; passing the error code keeps
    // the check from throwing.
    if (!std::filesystem::is_regular_file(paletteFile, ec)) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    // The palette is left untouched when the file cannot be read or is shorter than its header; a
    // short file overwrites only the entries it holds.
    return ReadWholeFile(paletteFile, bytes, error) && DecodeHaloPalette(bytes, paletteFile, palette, error);
}

} // namespace

void RegisterCutAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorCut>());
}

std::string TImageFileAccessorCut::GetDescription() const {
    return FormatDescription("cut");
}

bool TImageFileAccessorCut::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, error) || !ReadCutSize(bytes, fileName, width_, height_, error))
        return false;
    bitsPerPixel_ = 8;
    for (int i = 0; i < 256; ++i)
        palette_[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // The result is ignored: without a palette file the grey ramp set above stays, and nothing is
    // stretched because no pixels are decoded here.
    ReadHaloPalette(fileName, palette_);
    return true;
}

bool TImageFileAccessorCut::ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame*) {
    std::vector<uint8_t> bytes;
    IndexedImage image;
    if (!ReadWholeFile(fileName, bytes, error) || !DecodeCut(bytes, fileName, image, error)) return false;
    // Stretching happens only when no palette came from a file, since a real palette gives the raw
    // indices their meaning.
    if (!ReadHaloPalette(fileName, image.palette)) StretchToGrey(image);
    width_ = image.width;
    height_ = image.height;
    bitsPerPixel_ = 8;
    palette_ = image.palette;
    CopyClipped(image, frame);
    return true;
}

bool TImageFileAccessorCut::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool) {
    IndexedImage image;
    std::vector<uint8_t> bytes;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    if (!EncodeCut(image, bytes)) {
        error = MemoryError(fileName);
        return false;
    }
    const std::vector<uint8_t> palette = EncodeHaloPalette(image.palette);
    // Both writers capture the local byte vectors by reference, so they are valid only during the
    // SaveFileSet call below.
    CompanionWriter main = [&](const std::string& name, std::string& message) {
        return SaveWholeFile(name, bytes, message);
    };
    CompanionWriter companion = [&](const std::string& name, std::string& message) {
        return SaveWholeFile(name, palette, message);
    };
    return SaveFileSet(fileName, main, {{ReplaceExtension(fileName, ".pal"), companion}}, error);
}

} // namespace quillet
