// Any bytes through the PCX reader, and what it decodes back through the writer.
#include "formats/pcx.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few bytes of RLE may claim a 32768×32768 picture; a small budget keeps each input quick.
    static auto budget = quillet::MakeSystemMemoryBudget(uint64_t(64) << 20);
    quillet::Services capped = quillet::services();
    capped.memory = budget.get();
    quillet::ScopedServices scope(capped);
    quillet::IndexedImage image;
    std::string error;
    if (!quillet::DecodePcx({data, size}, "fuzz.pcx", image, error)) return 0;
    std::vector<uint8_t> out;
    quillet::EncodePcx(image, out);
    return 0;
}
