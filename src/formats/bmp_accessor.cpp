/*
 * Adapts the BMP codec to two registered accessors: one that reads BMP and writes palette
 * pictures, and a 24-bit one whose writers produce true-colour files, with or without an alpha
 * plane. Reading goes through ReadBmpFile and either copies an indexed result or reduces a
 * true-colour one into the frame.
 */
#include "formats/bmp_accessor.h"

#include "formats/accessor_tools.h"
#include "formats/bmp_codec.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "model/frame.h"

#include <memory>

namespace quillet {

void RegisterBmpAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorBmp>());
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorBmp24>());
}

std::string TImageFileAccessorBmp::GetDescription() const {
    return FormatDescription("bmp");
}

bool TImageFileAccessorBmp::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    BmpInfo info;
    if (!ReadWholeFile(fileName, bytes, error) || !ReadBmpInfo(bytes, fileName, info, error)) return false;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    hasAlpha_ = info.hasAlpha;
    palette_ = info.palette;
    return true;
}

bool TImageFileAccessorBmp::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame* alpha) {
    BmpPicture picture;
    if (!ReadBmpFile(fileName, picture, error)) return false;
    width_ = picture.info.width;
    height_ = picture.info.height;
    bitsPerPixel_ = picture.info.bitsPerPixel;
    hasAlpha_ = picture.info.hasAlpha;
    palette_ = picture.info.palette;
    // Indexed pictures are copied as they are; only true-colour ones go through ReduceInto, which
    // also receives the alpha frame.
    if (picture.isIndexed) {
        CopyClipped(picture.indexed, frame);
        return true;
    }
    return ReduceInto(fileName, picture.rgba, frame, alpha, error);
}

bool TImageFileAccessorBmp::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool isAlpha) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    // Least-colour saving applies to the picture itself, never to an alpha plane.
    return WriteBmpIndexedFile(fileName, image, saveLeastColors && !isAlpha, error);
}

std::string TImageFileAccessorBmp24::GetDescription() const {
    return FormatDescription("bmp24");
}

bool TImageFileAccessorBmp24::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                        bool isAlpha) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    // No alpha plane is attached here, and the transparent index is passed only when this is not
    // the alpha frame (otherwise -1).
    return WriteBmpTrueColourFile(fileName, image, nullptr, isAlpha ? -1 : transparent_, false, error);
}

bool TImageFileAccessorBmp24::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    IndexedImage image;
    std::vector<uint8_t> plane;
    bool withPlane = false;
    // Takes the target from fileName_ and merges the frame and its alpha into one true-colour
    // image plus a plane; if either conversion fails, a memory error is reported.
    if (!FrameToImage(frame, image) || !TrueColourAlpha(frame, alpha, transparent_, plane, withPlane)) {
        error = MemoryError(fileName_);
        return false;
    }
    // The writer removes the companion itself once the new file is in place.
    return WriteBmpTrueColourFile(fileName_, image, withPlane ? plane.data() : nullptr, -1,
                                  saveTrueColorWithPalette, error);
}

bool TImageFileAccessorBmp24::WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) {
    error.clear();
    std::vector<uint8_t> bytes;
    // The bitmap's own hasAlpha flag decides whether its alpha channel is encoded.
    if (!EncodeBmpTrueColour(bitmap, bitmap.hasAlpha, bytes)) {
        error = MemoryError(fileName_);
        return false;
    }
    if (!SaveWholeFile(fileName_, bytes, error)) return false;
    // The companion is removed only after the new file was saved, so a failed save leaves it in
    // place.
    RemoveAlphaCompanion(fileName_);
    return true;
}

} // namespace quillet
