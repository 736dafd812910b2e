// GIF codec on bytes in memory. The LZW coder of GIF image data: a decoder that hands out pixels in
// portions of the caller's choosing (a row at a time, so no buffer grows with a damaged image's claimed
// size) and an encoder in one call. GifDecoder walks a whole file once, then composes its images frame
// by frame into full pictures of the logical screen: image rectangles are clipped to the screen,
// disposal methods are applied, and every image's colours are carried into one running palette so each
// composed frame shows the right colours whatever order its colour table has. GifEncoder writes GIF89a
// animations from frames of equal size. Damaged input ends with an error text or with the frames read
// so far, never with a read outside the input.
#pragma once

#include "model/image_data.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// Images beyond this count are ignored.
constexpr int kGifMaxImages = 9999;

class GifLzwDecoder {
public:
    // `codes` is the image's code stream with the sub-block lengths taken out; it must outlive the
    // decoder. False (and nothing decoded) for a minimum code size outside 1..8.
    bool Start(int minCodeSize, std::span<const uint8_t> codes);
    // Up to `count` pixels into `out`; fewer only when the stream has ended. Pixels of a code whose
    // string does not fit are kept for the next call.
    size_t Read(uint8_t* out, size_t count);
    // The end code came, the data ran out, or a code was found beyond the next free one (Failed).
    bool Ended() const { return ended_ && pendingSize_ == pendingAt_; }
    bool Failed() const { return failed_; }

private:
    int NextCode();
    void Clear();

    std::span<const uint8_t> codes_;
    size_t at_ = 0;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    int clear_ = 0, end_ = 0, width_ = 0, limit_ = 0, next_ = 0, last_ = -1;
    bool ended_ = true, failed_ = false;
    std::array<uint16_t, 4096> prefix_{};
    std::array<uint8_t, 4096> suffix_{};
    std::array<uint8_t, 4096> first_{};
    std::array<uint16_t, 4096> length_{};
    std::array<uint8_t, 4096> pending_{};
    size_t pendingAt_ = 0, pendingSize_ = 0;
};

// Appends the code stream of `pixels` (each below 2^minCodeSize, minCodeSize 2..8): a clear code first,
// a new table after a clear code whenever the next code would need 13 bits, the end code last.
void GifLzwEncode(std::span<const uint8_t> pixels, int minCodeSize, std::vector<uint8_t>& out);

// What one walk over all blocks tells.
struct GifInfo {
    int32_t width = 0; // logical screen
    int32_t height = 0;
    int frameCount = 0;       // images, at most kGifMaxImages
    int32_t transparent = -1; // index of the last graphic control extension with transparency on
    bool hasGlobalTable = false;
    int globalColours = 0;
    TPaletteEntries globalTable{};
    int backgroundIndex = 0;
    int loopCount = -1; // from a NETSCAPE2.0 or ANIMEXTS1.0 extension; -1 without
};

class GifDecoder {
public:
    // Checks the header and walks every block. A file ending without its trailer, or inside an image's
    // data (that image keeps what arrived), is accepted; a file with no image is not.
    std::string Open(std::vector<uint8_t> bytes);
    const GifInfo& Info() const { return info_; }
    int FramesRead() const { return framesRead_; }
    bool Done() const { return framesRead_ >= info_.frameCount; }
    // The next composed frame: a picture of the screen's size whose palette holds `colours` entries in
    // use, and the frame's delay in milliseconds.
    std::string ReadFrame(IndexedImage& frame, uint16_t& delayMs);

private:
    struct Image {
        size_t descriptor = 0; // offset of the ',' byte
        int disposal = 0;
        bool transparency = false;
        int transparentIndex = 0;
        uint16_t delay = 0; // 1/100 s
    };
    std::string Walk();
    bool Sub(size_t& at, std::vector<uint8_t>* gathered) const;
    int MapColour(const TPaletteEntry& colour);
    int BackgroundIndex();
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index);

    std::vector<uint8_t> bytes_;
    GifInfo info_;
    std::vector<Image> images_;
    int framesRead_ = 0;

    std::vector<uint8_t> canvas_;
    TPaletteEntries palette_{};
    int used_ = 0;
    std::array<bool, 256> busy_{}; // entries the picture shows or this frame has given out
    bool busyKnown_ = false;
    std::vector<uint8_t> saved_; // the picture before an image that restores it afterwards
    TPaletteEntries savedPalette_{};
    int prevDisposal_ = 0;
    int32_t prev_[4] = {}; // clipped rectangle of the previous image: x0, y0, x1, y1
    std::vector<uint8_t> codes_;
    std::vector<uint8_t> row_;
    std::vector<uint16_t> drawn_; // the decoded rectangle; kNotDrawn where the picture shows through
};

struct GifWriteOptions {
    bool palettesEqual = true;    // a global table, unless colours are optimised
    bool optimiseColours = false; // local tables compacted to the colours each image uses
    bool leastColours = false;
    int loopCount = 1;        // the loop extension is written only above 0
    int32_t transparent = -1; // transparency on when 0..255
};

class GifEncoder {
public:
    // `bits` (1..8) gives the table sizes; every pixel of every frame must be below 2^bits.
    void Begin(int32_t width, int32_t height, const TPaletteEntries& firstPalette, int bits,
               const GifWriteOptions& options);
    // Frames must have the size given to Begin.
    void AddFrame(const IndexedImage& frame, uint16_t delayMs);
    // The trailer; the file's bytes.
    std::vector<uint8_t> Finish();

    // Bits needed for the highest index the picture uses (at least 1).
    static int BitsForHighestIndex(const IndexedImage& frame);

private:
    std::vector<uint8_t> out_;
    GifWriteOptions options_;
    int32_t width_ = 0, height_ = 0;
    int bits_ = 8;
    bool global_ = false;
    int frames_ = 0;
    std::vector<uint32_t> composed_; // 0xRRGGBB of every pixel shown so far
    std::vector<uint8_t> rect_, codes_;
};

// Whole-file helpers on memory: every frame as its own full picture.
std::string DecodeGif(std::vector<uint8_t> bytes, std::vector<IndexedImage>& frames,
                      std::vector<uint16_t>& delays);
std::vector<uint8_t> EncodeGif(const std::vector<IndexedImage>& frames, const std::vector<uint16_t>& delays,
                               const GifWriteOptions& options);

} // namespace quillet
