// Electronic Arts IFF pictures and animations over byte spans: interleaved bitplane images ("ILBM"),
// chunky images ("PBM ") and bitplane animations ("ANIM" with byte vertical deltas, method 5). All
// integers are big-endian. Readers take files as other programs wrote them: chunks of unknown ids are
// skipped, odd lengths are followed by a pad byte (or not, when the next id shows the writer forgot it),
// a FORM length that promises more or less than the file holds is not trusted, and every length, count
// and offset is checked against the bytes really there before it is used. Messages are the text
// table's, without the file name (the accessors add it).
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// A colour-cycling range as a "CRNG" chunk carries it.
struct IffRange {
    uint16_t rate = 0;  // 16384 = 60 steps per second
    uint16_t flags = 0; // bit 0: cycling, bit 1: reverse
    uint8_t low = 0;
    uint8_t high = 0;
};

constexpr uint16_t kIffRangeActive = 0x0001;
constexpr uint16_t kIffRangeReverse = 0x0002;
// Files of some writers keep the active flag in the upper byte of the word.
constexpr uint16_t kIffRangeActiveEitherByte = 0x0101;

// What the "BMHD", "CMAP", "CAMG" and "CRNG" chunks of a picture say.
struct IffInfo {
    int32_t width = 0;
    int32_t height = 0;
    int planes = 0;
    int masking = 0;     // 1: a mask plane follows each row's planes; 2: `transparent` is transparent
    int compression = 0; // 0 none, 1 ByteRun1
    int transparent = 0;
    bool chunky = false; // "PBM ": one byte per pixel
    bool hasCmap = false;
    int colours = 0;     // palette entries the file defines (including the halfbrite half)
    uint32_t viewModes = 0; // "CAMG"
    TPaletteEntries palette{};
    std::vector<IffRange> ranges;
};

// The header chunks of a picture file. Errors: "Not a valid LBM/IFF Image!" (not a FORM of type
// "ILBM" or "PBM ", no "BMHD", impossible sizes), "The Image Data can not be processed because it does
// not contain 256 Colors!" (more than 8 planes), a message of its own for HAM pictures and for
// compressions other than none and ByteRun1. A file without "CMAP" gets a grey ramp over its planes.
bool ReadIffInfo(std::span<const uint8_t> file, IffInfo& info, std::string& error);

// The whole picture; a body that ends early or runs out of its chunk gives "Error while loading Image!".
// A mask plane is read and dropped; pixels keep their indexes (below 2^planes).
bool DecodeIff(std::span<const uint8_t> file, IndexedImage& image, IffInfo& info, std::string& error);

// A picture of 8 planes, ByteRun1-compressed: "PBM " when `ilbm` is false, else "ILBM"; the CRNG
// chunks are written when `ranges` is given. False only for an unusable image or refused memory.
bool EncodeIff(const IndexedImage& image, bool ilbm, const std::vector<IffRange>* ranges,
               std::vector<uint8_t>& out);

// ByteRun1 packing of one row: runs of equal bytes as repeat packets, the stretches between them as
// literal packets. Returns where the last packet starts in `out`.
size_t PackByteRun1(const uint8_t* row, size_t count, std::vector<uint8_t>& out);
// A chunky row of `width` pixels; an odd width's pad byte (0) is packed into the row's last packet.
void PackChunkyRow(const uint8_t* pixels, size_t width, std::vector<uint8_t>& out);
// Unpacks from `in` at `pos` until `count` bytes are in `out`; code -128 is no operation. False when the
// data ends first.
bool UnpackByteRun1(std::span<const uint8_t> in, size_t& pos, uint8_t* out, size_t count);

// The picture's size, palette and frame count of an "ANIM" file, and its frames one by one. The first
// frame is a picture; each later one patches the frame `interleave` back (0 meaning 2) with a byte
// vertical delta and may bring its own palette. The last two frames of files that loop repeat the first
// two; they are dropped when they do.
class TIFF {
public:
    // Checks the structure and decodes the first frame. Errors: "Not a valid IFF(Anim5) Animation!",
    // "The Animation contains more than 256 Colors!", "Error while loading the Animation File!".
    std::string Open(std::span<const uint8_t> file);
    int32_t Width() const { return first_.width; }
    int32_t Height() const { return first_.height; }
    int Planes() const { return info_.planes; }
    // Frames stored in the file (one per inner "FORM").
    int StoredFrames() const { return int(forms_.size()); }
    // Frames to show: decodes the whole file once to see whether it ends with the looping pair.
    std::string CountFrames(int& frames) const;

    // The next frame into `frame` (its palette included) and its delay in milliseconds. Errors: the
    // messages of Open, "Chunk not found!" (no "ANHD" or "DLTA").
    std::string ReadFrame(IndexedImage& frame, uint16_t& delay);
    int FramesRead() const { return read_; }

private:
    std::string ApplyDelta(std::span<const uint8_t> delta, IndexedImage& frame, bool exclusiveOr) const;

    std::span<const uint8_t> file_;
    std::vector<std::span<const uint8_t>> forms_; // each inner FORM's data after its type
    IffInfo info_;
    IndexedImage first_;
    std::vector<IndexedImage> recent_; // the last two frames, newest last
    TPaletteEntries palette_{};
    int read_ = 0;
};

} // namespace quillet
