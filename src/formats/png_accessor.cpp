/*
 * Implements the two PNG image accessors over the PNG codec. The indexed one keeps the header
 * facts in its fields. It copies indexed pictures straight into the frame, and into an alpha frame
 * built from each entry's alpha; it passes BGRA pictures to ReduceInto. It writes indexed files at
 * a depth it chooses. The true-colour one expands the frame through its palette to BGRA and writes
 * RGB or RGBA, so alpha or a transparent colour travels inside the PNG.
 */
#include "formats/png_accessor.h"

#include "base/texts.h"
#include "formats/accessor_companion.h"
#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/palette_files.h"
#include "formats/png_codec.h"
#include "model/frame.h"

#include <algorithm>
#include <memory>

namespace quillet {

namespace {

// A 256-entry palette whose entry i is grey level i, so an alpha frame's pixel index reads
// directly as its alpha level.
TPaletteEntries GreyRamp() {
    TPaletteEntries ramp;
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return ramp;
}

} // namespace

void RegisterPngAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorPng>());
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorPng24>());
}

std::string TImageFileAccessorPng::GetDescription() const {
    return FormatDescription("png");
}

bool TImageFileAccessorPng::ReadInfo(const std::string& fileName, std::string& error) {
    PngInfo info;
    error = NamedError(ReadPngInfo(fileName, info), fileName);
    if (!error.empty()) return false;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    paletteCount_ = info.paletteCount;
    hasAlpha_ = info.hasAlpha;
    transparent_ = info.transparent;
    palette_ = {};
    // The palette is copied only when the count fits the 256-entry table, and a negative count
    // copies nothing.
    if (paletteCount_ <= 256) std::copy_n(info.palette.begin(), std::max(paletteCount_, 0), palette_.begin());
    return true;
}

bool TImageFileAccessorPng::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame* alpha) {
    PngPicture picture;
    error = NamedError(ReadPng(fileName, picture), fileName);
    if (!error.empty()) return false;
    const PngInfo& info = picture.info;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    paletteCount_ = info.paletteCount;
    hasAlpha_ = info.hasAlpha;
    transparent_ = info.transparent;
    // Pictures decoded to BGRA (true colour, grey with alpha, 16-bit grey) go to ReduceInto; the
    // rest of this method handles one-byte-per-pixel indexed pictures.
    if (!picture.indexed) return ReduceInto(fileName, picture.rgba, frame, alpha, error);

    palette_ = {};
    std::copy_n(picture.image.palette.begin(), std::clamp(picture.image.colours, 0, 256), palette_.begin());
    CopyClipped(picture.image, frame);
    if (alpha && info.hasAlpha) {
        // Each pixel's level is the alpha of its palette entry; the alpha frame gets the grey ramp.
        IndexedImage levels;
        levels.width = picture.image.width;
        levels.height = picture.image.height;
        levels.palette = GreyRamp();
        // The pixels are moved out only after CopyClipped has copied them into the frame; moving
        // them earlier would leave the main frame without pixels.
        levels.pixels = std::move(picture.image.pixels);
        // Each palette index becomes that entry's alpha, which is 255 for entries without a tRNS
        // value; with trans {255, 0} index 1 becomes 0.
        for (uint8_t& p : levels.pixels)
            p = picture.alpha[p];
        CopyClipped(levels, *alpha);
    }
    return true;
}

bool TImageFileAccessorPng::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool isAlpha) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    int bits = 8;
    // With saveLeastColors the depth follows the frame's needed bits: 1 stays 1, 2 to 4 give 4,
    // more give 8; an alpha frame always keeps 8.
    if (saveLeastColors && !isAlpha) bits = PngDepthForLeastColours(frame.BitsNeeded());
    int transparent = isAlpha ? -1 : transparent_;
    // A value above 255 cannot name a palette index, so no transparent entry is written.
    if (transparent > 255) transparent = -1;
    // A transparent entry beyond the reduced depth needs the full depth to be named at all.
    if (transparent >= (1 << bits)) bits = 8;
    error = NamedError(WritePngIndexed(fileName, image, bits, transparent), fileName);
    return error.empty();
}

std::string TImageFileAccessorPng24::GetDescription() const {
    return FormatDescription("png24");
}

bool TImageFileAccessorPng24::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                        bool) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    // isAlpha is ignored: the frame is expanded through its palette and written as opaque RGB with
    // no transparent colour.
    error = NamedError(WritePngTrueColour(fileName, IndexedToRgba(image, nullptr), -1), fileName);
    return error.empty();
}

bool TImageFileAccessorPng24::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    IndexedImage image;
    if (!ImageForWriting(frame, fileName_, image, error)) return false;
    std::vector<uint8_t> plane;
    bool withPlane = false;
    // plane is used only when withPlane comes back true; otherwise every pixel is written with
    // alpha 255.
    if (!TrueColourAlpha(frame, alpha, transparent_, plane, withPlane)) {
        error = Text("STRING_CONST.formats.error.alphaPlaneMemory") + " [" + fileName_ + "]";
        return false;
    }
    const RgbaImage rgba = IndexedToRgba(image, withPlane ? plane.data() : nullptr);
    CompanionWriter main = [&](const std::string& name, std::string& message) {
        message = NamedError(WritePngTrueColour(name, rgba, -1), name);
        return message.empty();
    };
    return SaveTrueColourSet(fileName_, main, saveTrueColorWithPalette ? &frame.Palette() : nullptr, error);
}

bool TImageFileAccessorPng24::WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) {
    // A bitmap with its own alpha gets no transparent colour; otherwise transparent_ is taken as
    // 0xRRGGBB, or none when negative.
    const int32_t transparent = bitmap.hasAlpha ? -1 : transparent_;
    error = NamedError(WritePngTrueColour(fileName_, bitmap, transparent), fileName_);
    if (!error.empty()) return false;
    // The alpha now lives inside the PNG, so any companion alpha file for this name is removed.
    RemoveAlphaCompanion(fileName_);
    return true;
}

} // namespace quillet
