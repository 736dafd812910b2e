// Any bytes through the FLI/FLC reader. What decodes is written again and must read back frame for frame.
#include "capped_services.h"
#include "formats/flc_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Whatever frames the first decode leaves are used whether or not it reported an error, since its
// return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    std::vector<quillet::IndexedImage> frames;
    std::vector<uint16_t> delays;
    quillet::DecodeFlc(std::vector<uint8_t>(data, data + size), frames, delays);
    // Only runs with 1 to 50 decoded frames go on to the round trip.
    if (frames.empty() || frames.size() > 50) return 0;
    std::vector<uint8_t> bytes;
    // A non-empty result from the encoder means failure, and frames the reader produced must
    // always be writable.
    if (!quillet::EncodeFlc(frames, delays, bytes).empty()) std::abort();
    std::vector<quillet::IndexedImage> again;
    std::vector<uint16_t> againDelays;
    if (!quillet::DecodeFlc(bytes, again, againDelays).empty() || again.size() != frames.size()) std::abort();
    // Each frame must come back with identical indices and an identical palette, not just the same
    // colours.
    for (size_t i = 0; i < frames.size(); ++i)
        if (again[i].pixels != frames[i].pixels || again[i].palette != frames[i].palette) std::abort();
    return 0;
}
