// Any bytes through the Dr Halo CUT reader and its palette reader; what decodes is written again and
// must read back the same.
#include "capped_services.h"
#include "formats/cut_codec.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    std::string error;
    quillet::TPaletteEntries palette{};
    quillet::DecodeHaloPalette({data, size}, "fuzz.pal", palette, error);
    quillet::IndexedImage image;
    if (!quillet::DecodeCut({data, size}, "fuzz.cut", image, error)) return 0;
    std::vector<uint8_t> out;
    if (!quillet::EncodeCut(image, out)) return 0;
    quillet::IndexedImage again;
    if (!quillet::DecodeCut(out, "again.cut", again, error) || again.pixels != image.pixels) std::abort();
    return 0;
}
