// Any bytes through the AVI reader. Every sample that decodes is a whole picture of the stream's size.
#include "capped_services.h"
#include "formats/avi_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::AviReader reader;
    // OpenMemory returns an error text; if it is non-empty, the input was rejected, which counts
    // as a pass.
    if (!reader.OpenMemory(std::vector<uint8_t>(data, data + size)).empty()) return 0;
    const quillet::AviInfo& info = reader.Info();
    // Once the stream is open, each side must be between 1 and 32768; anything else aborts, so the
    // fuzzer reports it.
    if (info.width < 1 || info.height < 1 || info.width > 32768 || info.height > 32768) std::abort();
    const uint64_t area = uint64_t(info.width) * uint64_t(info.height);
    // At most 64 frames are read per input, and reading stops at the first frame error.
    for (int i = 0; i < info.frameCount && i < 64; ++i) {
        quillet::AviFrame frame;
        if (!reader.ReadFrame(frame).empty()) break;
        // Indexed frames need one byte per pixel and true-colour frames four.
        const bool whole = frame.indexed ? frame.indexedImage.pixels.size() == area
                                         : frame.rgba.bgra.size() == area * 4;
        if (!whole) std::abort();
    }
    return 0;
}
