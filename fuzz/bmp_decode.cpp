// Any bytes through the BMP reader, and what it decodes back through the writers.
#include "capped_services.h"
#include "formats/bmp_codec.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::BmpPicture picture;
    std::string error;
    if (!quillet::DecodeBmp({data, size}, "fuzz.bmp", picture, error)) return 0;
    std::vector<uint8_t> out;
    if (picture.isIndexed)
        quillet::EncodeBmpIndexed(picture.indexed, true, out);
    else
        quillet::EncodeBmpTrueColour(picture.rgba, picture.rgba.hasAlpha, out);
    return 0;
}
