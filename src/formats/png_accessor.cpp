#include "formats/image_accessors.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/bmp.h"
#include "formats/file.h"
#include "formats/jpeg_codec.h"
#include "formats/palette_files.h"
#include "formats/pcx.h"
#include "formats/png_codec.h"
#include "model/frame.h"

#include <unistd.h>

#include <algorithm>

namespace quillet {

namespace {

std::string Description(const char* key) {
    return Text(std::string("STRING_CONST.fileBoxDescription.") + key);
}

std::string MemoryError(const std::string& fileName) {
    return Text("STRING_CONST.0016") + " [" + fileName + "]";
}

// The frame as a plain image for an encoder; on failure the memory error naming the file.
bool ImageForWriting(const TFrame& frame, const std::string& fileName, IndexedImage& image, std::string& error) {
    if (FrameToImage(frame, image)) return true;
    error = MemoryError(fileName);
    return false;
}

// Codec messages that do not name the file get its name, as every reader's message does.
std::string Named(std::string error, const std::string& fileName) {
    if (!error.empty() && error.find(fileName) == std::string::npos) error += " [" + fileName + "]";
    return error;
}

TPaletteEntries GreyRamp() {
    TPaletteEntries ramp;
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return ramp;
}

void RemoveCompanion(const std::string& fileName) {
    ::unlink(AlphaFileName(fileName).c_str());
}

// The plane of alpha levels a true-colour file carries for the frame: the alpha layer's levels, else
// 0 on the transparent colour and 255 elsewhere, else none (empty with `needed` false).
bool TrueColourAlpha(const TFrame& frame, const TFrame* alpha, int32_t transparent,
                     std::vector<uint8_t>& plane, bool& needed) {
    needed = alpha || (transparent >= 0 && transparent <= 255);
    if (!needed) return true;
    if (alpha) {
        plane = AlphaLevels(*alpha, frame.Width(), frame.Height());
        return !plane.empty();
    }
    const uint64_t area = uint64_t(frame.PixelCount());
    if (!MayAllocate(area)) return false;
    plane.resize(area);
    const uint8_t* pixels = frame.Pixels();
    for (uint64_t i = 0; i < area; ++i)
        plane[i] = pixels[i] == transparent ? 0 : 255;
    return true;
}

} // namespace

// ---- PCX ---------------------------------------------------------------------------------------

std::string TImageFileAccessorPcx::GetDescription() const {
    return Description("pcx");
}

bool TImageFileAccessorPcx::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    PcxInfo info;
    if (!ReadWholeFile(fileName, bytes, error) || !ReadPcxInfo(bytes, fileName, info, error)) return false;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = 8;
    palette_ = info.palette;
    return true;
}

bool TImageFileAccessorPcx::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame*) {
    std::vector<uint8_t> bytes;
    PcxInfo info;
    IndexedImage image;
    if (!ReadWholeFile(fileName, bytes, error) || !ReadPcxInfo(bytes, fileName, info, error) ||
        !DecodePcx(bytes, fileName, image, error))
        return false;
    width_ = info.width;
    height_ = info.height;
    palette_ = info.palette;
    CopyClipped(image, frame);
    return true;
}

bool TImageFileAccessorPcx::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    return WritePcxFile(fileName, image, error);
}

// ---- BMP ---------------------------------------------------------------------------------------

std::string TImageFileAccessorBmp::GetDescription() const {
    return Description("bmp");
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
    return WriteBmpIndexedFile(fileName, image, saveLeastColors && !isAlpha, error);
}

std::string TImageFileAccessorBmp24::GetDescription() const {
    return Description("bmp24");
}

bool TImageFileAccessorBmp24::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                        bool isAlpha) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    return WriteBmpTrueColourFile(fileName, image, nullptr, isAlpha ? -1 : transparent_, false, error);
}

bool TImageFileAccessorBmp24::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    IndexedImage image;
    std::vector<uint8_t> plane;
    bool withPlane = false;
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
    if (!EncodeBmpTrueColour(bitmap, bitmap.hasAlpha, bytes)) {
        error = MemoryError(fileName_);
        return false;
    }
    if (!SaveWholeFile(fileName_, bytes, error)) return false;
    RemoveCompanion(fileName_);
    return true;
}

// ---- PNG ---------------------------------------------------------------------------------------

std::string TImageFileAccessorPng::GetDescription() const {
    return Description("png");
}

bool TImageFileAccessorPng::ReadInfo(const std::string& fileName, std::string& error) {
    PngInfo info;
    error = Named(ReadPngInfo(fileName, info), fileName);
    if (!error.empty()) return false;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    paletteCount_ = info.paletteCount;
    hasAlpha_ = info.hasAlpha;
    transparent_ = info.transparent;
    palette_ = {};
    if (paletteCount_ <= 256) std::copy_n(info.palette.begin(), std::max(paletteCount_, 0), palette_.begin());
    return true;
}

bool TImageFileAccessorPng::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame* alpha) {
    PngPicture picture;
    error = Named(ReadPng(fileName, picture), fileName);
    if (!error.empty()) return false;
    const PngInfo& info = picture.info;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    paletteCount_ = info.paletteCount;
    hasAlpha_ = info.hasAlpha;
    transparent_ = info.transparent;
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
        levels.pixels = std::move(picture.image.pixels);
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
    if (saveLeastColors && !isAlpha) bits = PngDepthForLeastColours(frame.BitsNeeded());
    int transparent = isAlpha ? -1 : transparent_;
    if (transparent > 255) transparent = -1;
    // A transparent entry beyond the reduced depth needs the full depth to be named at all.
    if (transparent >= (1 << bits)) bits = 8;
    error = Named(WritePngIndexed(fileName, image, bits, transparent), fileName);
    return error.empty();
}

std::string TImageFileAccessorPng24::GetDescription() const {
    return Description("png24");
}

bool TImageFileAccessorPng24::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                        bool) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    error = Named(WritePngTrueColour(fileName, IndexedToRgba(image, nullptr), -1), fileName);
    return error.empty();
}

bool TImageFileAccessorPng24::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    IndexedImage image;
    if (!ImageForWriting(frame, fileName_, image, error)) return false;
    std::vector<uint8_t> plane;
    bool withPlane = false;
    if (!TrueColourAlpha(frame, alpha, transparent_, plane, withPlane)) {
        error = Text("STRING_CONST.formats.error.alphaPlaneMemory") + " [" + fileName_ + "]";
        return false;
    }
    const RgbaImage rgba = IndexedToRgba(image, withPlane ? plane.data() : nullptr);
    error = Named(WritePngTrueColour(fileName_, rgba, -1), fileName_);
    if (!error.empty()) return false;
    RemoveCompanion(fileName_);
    if (saveTrueColorWithPalette)
        return WriteRgbPaletteFile(ReplaceExtension(fileName_, ".pal"), frame.Palette(), error);
    return true;
}

bool TImageFileAccessorPng24::WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) {
    const int32_t transparent = bitmap.hasAlpha ? -1 : transparent_;
    error = Named(WritePngTrueColour(fileName_, bitmap, transparent), fileName_);
    if (!error.empty()) return false;
    RemoveCompanion(fileName_);
    return true;
}

// ---- JPEG --------------------------------------------------------------------------------------

std::string TImageFileAccessorJpg::GetDescription() const {
    return Description("jpg");
}

bool TImageFileAccessorJpg::ReadInfo(const std::string& fileName, std::string& error) {
    int32_t width = 0, height = 0;
    error = Named(ReadJpegInfo(fileName, width, height), fileName);
    if (!error.empty()) return false;
    width_ = width;
    height_ = height;
    bitsPerPixel_ = 24;
    return true;
}

bool TImageFileAccessorJpg::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame*) {
    JpegReadOptions options;
    options.colours = reduction.colours >= 1 && reduction.colours <= 256 ? reduction.colours : 256;
    options.dither = reduction.option == TReductionOption::ErrorDiffusion;
    options.colourMap = reduction.useTargetPalette ? &reduction.targetPalette : nullptr;
    IndexedImage image;
    std::string warning;
    error = Named(ReadJpeg(fileName, options, image, &warning), fileName);
    if (!error.empty()) return false;
    if (!warning.empty()) services().messages->Show(MessageKind::Warning, warning);
    width_ = image.width;
    height_ = image.height;
    bitsPerPixel_ = 24;
    palette_ = image.palette;
    CopyClipped(image, frame);
    return true;
}

bool TImageFileAccessorJpg::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    const int q = quality > 0 ? std::min(quality, 100) : 80;
    error = Named(WriteJpeg(fileName, image, q, quality > 0 && progressive), fileName);
    return error.empty();
}

} // namespace quillet
