/*
 * Connects the BMF codec to the image-accessor interface. Each file method reads or writes the
 * whole file as bytes and runs them through ReadBmfInfo, DecodeBmf or EncodeBmf, turning the
 * codec's text into the call's error.
 */
#include "formats/bmf_accessor.h"

#include "formats/accessor_tools.h"
#include "formats/bmf_codec.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"

#include <memory>

namespace quillet {

void RegisterBmfAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorBmf>());
}

std::string TImageFileAccessorBmf::GetDescription() const {
    return FormatDescription("bmf");
}

bool TImageFileAccessorBmf::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    BmfInfo info;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    // The codec text is named after the file, and only an empty result counts as success.
    error = NamedError(ReadBmfInfo(bytes, info), fileName);
    if (!error.empty()) return false;
    width_ = info.width;
    height_ = info.height;
    // Depth is fixed at 8 and transparent_ at -1, whatever the file holds.
    bitsPerPixel_ = 8;
    transparent_ = -1;
    palette_ = info.palette;
    return true;
}

bool TImageFileAccessorBmf::ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame*) {
    std::vector<uint8_t> bytes;
    IndexedImage image;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    error = NamedError(DecodeBmf(bytes, image), fileName);
    if (!error.empty()) return false;
    width_ = image.width;
    height_ = image.height;
    palette_ = image.palette;
    // The alpha frame is never filled.
    CopyClipped(image, frame);
    return true;
}

bool TImageFileAccessorBmf::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error, bool) {
    std::vector<uint8_t> bytes;
    // isAlpha makes no difference to what is written.
    error = EncodeBmf(frame, bytes);
    if (!error.empty()) return false;
    return SaveWholeFile(fileName, bytes, error);
}

} // namespace quillet
