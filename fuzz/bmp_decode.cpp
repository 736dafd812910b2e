// Any bytes through the BMP reader, and what it decodes back through the writers.
#include "formats/bmp.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few bytes of RLE may claim a 32768×32768 picture; a small budget keeps each input quick.
    static auto budget = quillet::MakeSystemMemoryBudget(uint64_t(64) << 20);
    quillet::Services capped = quillet::services();
    capped.memory = budget.get();
    quillet::ScopedServices scope(capped);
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
