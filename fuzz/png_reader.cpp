// Any bytes through the PNG reader; what decodes is written again through the matching writer.
#include "capped_services.h"
#include "formats/png_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::PngPicture picture;
    if (!quillet::DecodePng(data, size, picture).empty()) return 0;
    std::vector<uint8_t> out;
    if (picture.indexed)
        quillet::EncodePngIndexed(picture.image, 8, picture.info.transparent, out);
    else
        quillet::EncodePngTrueColour(picture.rgba, picture.info.transparent, out);
    return 0;
}
