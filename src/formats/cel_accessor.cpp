/*
 * Connects the CEL codec to the accessor interface. ReadInfo sizes the picture from the file
 * length alone, without decoding. ReadFile decodes the tiles, copies them into the frame and, when
 * a same-named ".pal" file in RGB 555 form reads, applies that palette. WriteFile encodes the
 * tiles and the palette and saves both through SaveFileSet. Reads set width_ and height_, and a
 * palette that was read is kept in palette_.
 */
#include "formats/cel_accessor.h"

#include "base/texts.h"
#include "formats/accessor_companion.h"
#include "formats/accessor_tools.h"
#include "formats/cel_codec.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/palette_files.h"
#include "model/frame.h"

#include <filesystem>
#include <memory>

namespace quillet {

void RegisterCelAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorCel>());
}

std::string TImageFileAccessorCel::GetDescription() const {
    return FormatDescription("gbcel");
}

bool TImageFileAccessorCel::ReadInfo(const std::string& fileName, std::string& error) {
    error.clear();
    TFile file;
    file.AssignName(fileName);
    // A failed open gives size -1, so a failed open and a bad size report the same error.
    const int64_t size = file.OpenRead() ? file.GetSize() : -1;
    if (size < 0) {
        error = Text("STRING_CONST.001A") + " [" + fileName + "]";
        return false;
    }
    int32_t columns = 0, rows = 0;
    // Only whole 256-byte records count as tiles; any remainder of the file is ignored.
    if (!CelLayout(size / 256, columns, rows)) {
        error = Text("STRING_CONST.cel.error.invalid") + " [" + fileName + "]";
        return false;
    }
    // Each tile is 8 × 8 pixels, and the depth is always reported as 8 bits.
    width_ = columns * 8;
    height_ = rows * 8;
    bitsPerPixel_ = 8;
    return true;
}

bool TImageFileAccessorCel::ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame*) {
    std::vector<uint8_t> bytes;
    IndexedImage image;
    if (!ReadWholeFile(fileName, bytes, error) || !DecodeCel(bytes, fileName, image, error)) return false;
    width_ = image.width;
    height_ = image.height;
    CopyClipped(image, frame, 0, 0, false);
    const std::string paletteFile = ReplaceExtension(fileName, ".pal");
    std::error_code ec;
    TPaletteEntries palette{};
    std::string ignored;
    // The palette file is optional. Its read errors are discarded and the frame keeps its palette;
    // the error_code overload reports problems through ec instead of throwing.
    if (std::filesystem::is_regular_file(paletteFile, ec) &&
        quillet::ReadPaletteFile(PaletteFileKind::Rgb555, paletteFile, palette, ignored)) {
        frame.SetPalette(palette, true, false);
        palette_ = palette;
    }
    return true;
}

bool TImageFileAccessorCel::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool) {
    IndexedImage image;
    std::vector<uint8_t> bytes;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    // A frame below 8 in either side has no whole tile to write; larger frames lose any partial
    // tiles at the right and bottom in EncodeCel.
    if (frame.Width() < 8 || frame.Height() < 8) {
        error = Text("STRING_CONST.cel.error.tooSmall") + " [" + fileName + "]";
        return false;
    }
    // Every EncodeCel failure is reported as a memory error.
    if (!EncodeCel(image, bytes)) {
        error = MemoryError(fileName);
        return false;
    }
    const std::vector<uint8_t> palette = EncodePaletteFile(PaletteFileKind::Rgb555, image.palette);
    CompanionWriter main = [&](const std::string& name, std::string& message) {
        return SaveWholeFile(name, bytes, message);
    };
    CompanionWriter companion = [&](const std::string& name, std::string& message) {
        return SaveWholeFile(name, palette, message);
    };
    // The tile file and its ".pal" companion are saved as one set.
    return SaveFileSet(fileName, main, {{ReplaceExtension(fileName, ".pal"), companion}}, error);
}

} // namespace quillet
