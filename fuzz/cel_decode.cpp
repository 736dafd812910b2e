// Any bytes through the Game Boy CEL reader; what decodes is written again and must read back the same.
#include "capped_services.h"
#include "formats/cel_codec.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    std::string error;
    quillet::IndexedImage image;
    if (!quillet::DecodeCel({data, size}, "fuzz.cel", image, error)) return 0;
    if (image.width < 8 || image.width > 32768 || image.height < 8 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        std::abort();
    std::vector<uint8_t> out;
    if (!quillet::EncodeCel(image, out)) return 0;
    quillet::IndexedImage again;
    if (!quillet::DecodeCel(out, "again.cel", again, error) || again.pixels != image.pixels) std::abort();
    return 0;
}
