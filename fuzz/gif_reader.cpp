// Any bytes through the GIF reader. What decodes is written again and must read back to the same colours
// frame for frame.
#include "capped_services.h"
#include "formats/gif_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    std::vector<quillet::IndexedImage> frames;
    std::vector<uint16_t> delays;
    quillet::DecodeGif(std::vector<uint8_t>(data, data + size), frames, delays);
    // Runs with no frames, more than 20 frames, or a first frame over 65536 pixels stop here; the
    // first decode's return value is ignored.
    if (frames.empty() || frames.size() > 20 || frames[0].pixels.size() > (1u << 16)) return 0;
    // Each frame must hold exactly width times height indices, because the colour check below
    // walks every pixel of each frame.
    for (auto& frame : frames)
        if (frame.pixels.size() != size_t(frame.width) * size_t(frame.height)) std::abort();
    quillet::GifWriteOptions options;
    // Frames may keep separate palettes and colours may be optimised, so indices can change on the
    // way back; that is why the check compares colours and not indices.
    options.palettesEqual = false;
    options.optimiseColours = true;
    const std::vector<uint8_t> bytes = quillet::EncodeGif(frames, delays, options);
    std::vector<quillet::IndexedImage> again;
    std::vector<uint16_t> againDelays;
    // The re-read must succeed and give the same frame count.
    if (!quillet::DecodeGif(bytes, again, againDelays).empty() || again.size() != frames.size()) std::abort();
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t p = 0; p < frames[i].pixels.size(); ++p) {
            // Each index is looked up in its own frame's palette on both sides; only red, green
            // and blue must match.
            const auto& a = frames[i].palette[frames[i].pixels[p]];
            const auto& b = again[i].palette[again[i].pixels[p]];
            if (a.red != b.red || a.green != b.green || a.blue != b.blue) std::abort();
        }
    return 0;
}
