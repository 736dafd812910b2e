// Any bytes as a sprite file and as a BMF font; what decodes is written again.
#include "capped_services.h"
#include "formats/bmf_codec.h"
#include "formats/spr_codec.h"
#include "model/frame.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    const std::span<const uint8_t> bytes(data, size);
    quillet::SprHeader header;
    // An empty result from the header reader means success; only then are frames decoded.
    if (quillet::ReadSprHeader(bytes, header).empty()) {
        quillet::IndexedImage frame;
        uint16_t delay = 0;
        std::vector<uint8_t> out;
        // Frames are decoded in order until frameCount is reached or one fails; each decoded frame
        // goes to the encoder with the same out vector.
        for (int i = 0; i < header.frameCount && quillet::DecodeSprFrame(bytes, header, i, frame, delay).empty(); ++i)
            quillet::EncodeSprFrame(frame, delay, out);
    }
    quillet::IndexedImage image;
    // An empty result again means the font decoded.
    if (quillet::DecodeBmf(bytes, image).empty()) {
        quillet::TFrame font;
        // The decoded image is copied into a TFrame of its size because the encoder takes a
        // TFrame; the copy relies on Pixels() holding width times height bytes.
        if (font.SetSize(image.width, image.height)) {
            std::copy(image.pixels.begin(), image.pixels.end(), font.Pixels());
            std::vector<uint8_t> out;
            quillet::EncodeBmf(font, out);
        }
    }
    return 0;
}
