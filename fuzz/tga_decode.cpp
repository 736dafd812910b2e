// Any bytes through the Targa reader; what decodes is written again and must read back to the same
// colours.
#include "capped_services.h"
#include "formats/tga_codec.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::TgaPicture picture;
    std::string error;
    // Only input that decodes goes on to the round trip.
    if (!quillet::DecodeTga({data, size}, "fuzz.tga", picture, error)) return 0;
    std::vector<uint8_t> out;
    quillet::TgaPicture again;
    // Indexed pictures must read back with identical indices, and true-colour ones with identical
    // BGRA bytes.
    if (picture.isIndexed) {
        // An encoder refusal ends the run quietly; only a successful write must decode back.
        if (!quillet::EncodeTgaIndexed(picture.indexed, out)) return 0;
        if (!quillet::DecodeTga(out, "again.tga", again, error) || again.indexed.pixels != picture.indexed.pixels)
            std::abort();
    } else {
        // The same rule holds for the true-colour writer.
        if (!quillet::EncodeTgaTrueColour(picture.rgba, true, out)) return 0;
        if (!quillet::DecodeTga(out, "again.tga", again, error) || again.rgba.bgra != picture.rgba.bgra)
            std::abort();
    }
    return 0;
}
