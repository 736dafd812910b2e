/*
 * Adapts the JPEG codec to the image accessor interface. Reading asks the codec for an indexed
 * picture quantised according to the accessor's reduction settings; for four-component files it
 * asks for true-colour pixels instead, which then go through ReduceInto like other true-colour
 * pictures. Writing flattens the frame with ImageForWriting and encodes it at the chosen quality.
 * Every codec message gets the file name through NamedError before it reaches the caller.
 */
#include "formats/jpeg_accessor.h"

#include "base/services.h"
#include "formats/accessor_tools.h"
#include "formats/file_accessor_manager.h"
#include "formats/jpeg_codec.h"
#include "model/frame.h"

#include <algorithm>
#include <memory>

namespace quillet {

void RegisterJpegAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorJpg>());
}

std::string TImageFileAccessorJpg::GetDescription() const {
    return FormatDescription("jpg");
}

// Only the header is parsed. The reported depth is 24 whatever the file's component count.
bool TImageFileAccessorJpg::ReadInfo(const std::string& fileName, std::string& error) {
    int32_t width = 0, height = 0;
    error = NamedError(ReadJpegInfo(fileName, width, height), fileName);
    if (!error.empty()) return false;
    width_ = width;
    height_ = height;
    bitsPerPixel_ = 24;
    return true;
}

bool TImageFileAccessorJpg::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame*) {
    JpegReadOptions options;
    // A count outside 1..256 is sent as 256. The codec then raises colour or mapped output below 8
    // to 8.
    options.colours = reduction.colours >= 1 && reduction.colours <= 256 ? reduction.colours : 256;
    options.dither = reduction.option == TReductionOption::ErrorDiffusion;
    // With a target palette the codec quantises onto those 256 colours, and the image keeps that
    // palette as given.
    options.colourMap = reduction.useTargetPalette ? &reduction.targetPalette : nullptr;
    IndexedImage image;
    RgbaImage inks;
    std::string warning;
    error = NamedError(ReadJpeg(fileName, options, image, &warning, &inks), fileName);
    if (!error.empty()) return false;
    if (!warning.empty()) services().messages->Show(MessageKind::Warning, NamedError(warning, fileName));
    // Non-empty inks mean a CMYK or YCCK file. The codec left `image` empty and returned BGRA
    // pixels, which are reduced into the frame; the palette is then read back from the frame.
    if (!inks.bgra.empty()) {
        width_ = inks.width;
        height_ = inks.height;
        bitsPerPixel_ = 24;
        if (!ReduceInto(fileName, inks, frame, nullptr, error)) return false;
        palette_ = frame.Palette();
        return true;
    }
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
    // Quality 0 or below means 80 and also turns progressive off; e.g. quality 0 with progressive
    // set writes a baseline file at 80. Values above 100 are capped at 100.
    const int q = quality > 0 ? std::min(quality, 100) : 80;
    error = NamedError(WriteJpeg(fileName, image, q, quality > 0 && progressive), fileName);
    return error.empty();
}

} // namespace quillet
