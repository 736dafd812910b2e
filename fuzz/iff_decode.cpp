// Any bytes through the IFF picture reader and the animation reader. A picture that decodes is written
// again both ways and must read back index for index.
#include "capped_services.h"
#include "formats/iff_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    const std::span<const uint8_t> bytes(data, size);
    quillet::IndexedImage image;
    quillet::IffInfo info;
    std::string error;
    if (quillet::DecodeIff(bytes, image, info, error)) {
        for (bool ilbm : {false, true}) {
            std::vector<uint8_t> out;
            if (!quillet::EncodeIff(image, ilbm, &info.ranges, out)) continue;
            quillet::IndexedImage again;
            quillet::IffInfo againInfo;
            if (!quillet::DecodeIff(out, again, againInfo, error) || again.pixels != image.pixels) std::abort();
        }
    }
    quillet::TIFF animation;
    if (!animation.Open(bytes).empty()) return 0;
    int frames = 0;
    if (!animation.CountFrames(frames).empty()) return 0;
    quillet::IndexedImage frame;
    uint16_t delay = 0;
    for (int k = 0; k < std::min(frames, 50); ++k)
        if (!animation.ReadFrame(frame, delay).empty()) break;
    return 0;
}
