/*
 * Adapts the PCX codec to the image accessor interface. ReadInfo and ReadFile load the whole file
 * and take the size and palette from the PCX header. ReadFile also decodes the pixels and copies
 * them, clipped, into the frame. WriteFile turns a frame into an indexed image and hands it to the
 * PCX writer. RegisterPcxAccessors adds one such accessor to the registry.
 */
#include "formats/pcx_accessor.h"

#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/pcx_codec.h"

#include <memory>

namespace quillet {

void RegisterPcxAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorPcx>());
}

std::string TImageFileAccessorPcx::GetDescription() const {
    return FormatDescription("pcx");
}

bool TImageFileAccessorPcx::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    PcxInfo info;
    if (!ReadWholeFile(fileName, bytes, error) || !ReadPcxInfo(bytes, fileName, info, error)) return false;
    width_ = info.width;
    height_ = info.height;
    // The bit depth is always 8 because the codec accepts only one plane of 8 bits.
    bitsPerPixel_ = 8;
    palette_ = info.palette;
    return true;
}

// The alpha frame is not touched; only the colour frame receives pixels.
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
    // A failing conversion keeps its own error. WritePcxFile replaces any later error with the
    // saving message.
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    return WritePcxFile(fileName, image, error);
}

} // namespace quillet
