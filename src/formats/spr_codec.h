// The simple sprite format: "SPR", frame count, width, height (u16 LE each), then per frame its delay
// (u16, ms), a 768-byte RGB palette and width × height pixel indexes, top row first; optionally
// "TRANSP" and one byte of transparent colour after the last frame of the file.
//
// The reader works on the file's bytes and checks every frame against what is there; the trailer is
// looked for after the file's last frame, however many frames a caller reads.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

struct SprHeader {
    int frameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int transparent = -1; // from the trailer
};

constexpr int64_t kSprHeaderSize = 9;

// The header and the trailer. Errors: "Not a valid sprite File!" or "Error while loading sprite File!".
std::string ReadSprHeader(std::span<const uint8_t> bytes, SprHeader& header);
// Frame `index` (0-based) with its delay; an error when the file ends inside it.
std::string DecodeSprFrame(std::span<const uint8_t> bytes, const SprHeader& header, int index, IndexedImage& frame,
                           uint16_t& delay);
// The bytes of a header and of one frame record (the frame must be width × height); the trailer.
void EncodeSprHeader(int frameCount, int32_t width, int32_t height, std::vector<uint8_t>& out);
void EncodeSprFrame(const IndexedImage& frame, uint16_t delay, std::vector<uint8_t>& out);
void EncodeSprTrailer(int transparent, std::vector<uint8_t>& out);

} // namespace quillet
