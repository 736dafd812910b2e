// Any bytes through the PCX reader, and what it decodes back through the writer.
#include "capped_services.h"
#include "formats/pcx_codec.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::IndexedImage image;
    std::string error;
    if (!quillet::DecodePcx({data, size}, "fuzz.pcx", image, error)) return 0;
    std::vector<uint8_t> out;
    quillet::EncodePcx(image, out);
    return 0;
}
