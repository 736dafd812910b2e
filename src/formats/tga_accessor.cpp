/*
 * Connects the Targa codec to the image accessor interface. Reading caches the header's size,
 * depth, alpha and palette in the accessor's fields before any pixels are converted. Writing first
 * turns the frame into an indexed picture, then hands it to the indexed or the true-colour
 * encoder.
 */
#include "formats/tga_accessor.h"

#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/tga_codec.h"
#include "model/frame.h"

#include <memory>

namespace quillet {

// The true-colour accessor inherits the reading path unchanged; the two differ only in how they
// write.
void RegisterTgaAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorTga>());
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorTga24>());
}

std::string TImageFileAccessorTga::GetDescription() const {
    return FormatDescription("tga");
}

bool TImageFileAccessorTga::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    TgaInfo info;
    // The whole file is read but only the header and colour map are decoded, so no pixel data is
    // expanded here.
    if (!ReadWholeFile(fileName, bytes, error) || !ReadTgaInfo(bytes, fileName, info, error)) return false;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    hasAlpha_ = info.hasAlpha;
    palette_ = info.palette;
    return true;
}

bool TImageFileAccessorTga::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame* alpha) {
    TgaPicture picture;
    if (!ReadTgaFile(fileName, picture, error)) return false;
    width_ = picture.info.width;
    height_ = picture.info.height;
    bitsPerPixel_ = picture.info.bitsPerPixel;
    hasAlpha_ = picture.info.hasAlpha;
    palette_ = picture.info.palette;
    // Colour-mapped and 8-bit grey pictures already hold indexes and are copied as they are; only
    // true-colour pixels need reduction.
    if (picture.isIndexed) {
        CopyClipped(picture.indexed, frame);
        return true;
    }
    return ReduceInto(fileName, picture.rgba, frame, alpha, error);
}

bool TImageFileAccessorTga::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool) {
    IndexedImage image;
    // The alpha flag is ignored here: an alpha frame is written as an ordinary colour-mapped
    // picture.
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    return WriteTgaIndexedFile(fileName, image, error);
}

std::string TImageFileAccessorTga24::GetDescription() const {
    return FormatDescription("tga24");
}

bool TImageFileAccessorTga24::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                        bool isAlpha) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    // For an alpha frame no palette index counts as transparent (-1); otherwise the accessor's
    // transparent index is passed on.
    return WriteTgaTrueColourFile(fileName, image, nullptr, isAlpha ? -1 : transparent_, false, error);
}

bool TImageFileAccessorTga24::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    IndexedImage image;
    std::vector<uint8_t> plane;
    bool withPlane = false;
    if (!FrameToImage(frame, image) || !TrueColourAlpha(frame, alpha, transparent_, plane, withPlane)) {
        error = MemoryError(fileName_);
        return false;
    }
    // Any transparency comes from the plane built above, so no transparent index is passed;
    // saveTrueColorWithPalette decides whether a palette file is asked for.
    return WriteTgaTrueColourFile(fileName_, image, withPlane ? plane.data() : nullptr, -1,
                                  saveTrueColorWithPalette, error);
}

bool TImageFileAccessorTga24::WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) {
    error.clear();
    std::vector<uint8_t> bytes;
    if (!EncodeTgaTrueColour(bitmap, true, bytes)) {
        error = MemoryError(fileName_);
        return false;
    }
    if (!SaveWholeFile(fileName_, bytes, error)) return false;
    // The 32-bit file carries its alpha itself, so an alpha companion beside it is removed.
    RemoveAlphaCompanion(fileName_);
    return true;
}

} // namespace quillet
