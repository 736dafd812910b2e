/*
 * Reads and writes FLI/FLC animations as 8-bit indexed pictures with a 256-entry palette. The
 * reader checks the 128-byte header, then walks frame blocks one by one, skips blocks of other
 * types, and applies each frame's chunks (palette, byte-run, byte delta, word delta, black,
 * literal) to a plane the caller keeps between calls. The writer keeps the first, previous and
 * current pictures: the first frame goes out as a full palette plus byte-run picture, later frames
 * as deltas against the previous one. Calls run Create or CreateMemory, then AddFrame, then
 * Finish, which adds a ring frame back to the first picture and overwrites the zeroed header.
 * DecodeFlc and EncodeFlc drive both classes over byte vectors.
 */
#include "formats/flc_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file.h"
#include "formats/limits.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

// Magic word at header offset 4: the reader accepts both values, and Finish always writes the FLC
// one.
constexpr uint16_t kMagicFli = 0xAF11;
constexpr uint16_t kMagicFlc = 0xAF12;
// Type word at offset 4 of a frame block; the reader skips blocks with any other type, and every
// frame the writer builds carries this one.
constexpr uint16_t kFrameType = 0xF1FA;
// The frame header holds the block size (offset 0), type (4), chunk count (6) and delay (8); a
// chunk header holds its size (0) and type (4).
constexpr int64_t kHeaderSize = 128;
constexpr int64_t kFrameHeaderSize = 16;
constexpr int64_t kChunkHeaderSize = 6;

// Chunk type numbers as read at offset 4 of a chunk header; DecodeChunks skips any other type by
// its size.
enum ChunkType : uint16_t {
    kColour256 = 4,
    kWordDelta = 7,
    kColour64 = 11,
    kByteDelta = 12,
    kBlack = 13,
    kByteRun = 15,
    kLiteral = 16,
};

// A skip opcode must keep its two top bits set, so one opcode skips at most 16384 lines.
constexpr int64_t kMaxLineSkip = 0x4000;

// Little-endian reads with no bounds check: callers must have checked that the bytes exist.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Only the low 16 bits are stored, so callers may pass wider values; 0x12345 is stored as the
// bytes 0x45, 0x23.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

std::string NotValid() {
    return Text("STRING_CONST.flc.error.notValid");
}
std::string ReadError() {
    return Text("STRING_CONST.0037");
}
std::string WriteError() {
    return Text("STRING_CONST.001F");
}
std::string OpenError(const std::string& name) {
    return Text("STRING_CONST.001A") + " [" + name + "]";
}
std::string MemoryError() {
    return Text("STRING_CONST.0016");
}

// Bounded view of one chunk's data. Every read checks what is left, so a decoder can never run past
// its chunk; running out is a truncated chunk.
struct Cursor {
    // p is the next unread byte and end is one past the chunk's last byte.
    const uint8_t* p;
    const uint8_t* end;
    bool Has(int64_t n) const { return end - p >= n; }
    // Byte and Word do not check; every call is preceded by a Has check for at least the bytes it
    // takes.
    uint8_t Byte() { return *p++; }
    uint16_t Word() {
        uint16_t v = Get16(p);
        p += 2;
        return v;
    }
};

// Stores `count` bytes at column x of a row of `width`, dropping what falls outside.
inline void PutBytes(uint8_t* row, int64_t width, int64_t x, const uint8_t* src, int64_t count) {
    // x is never negative in the callers, only possibly past the row. With width 10, x 8 and count
    // 5, only 2 bytes are copied.
    if (x >= width || count <= 0) return;
    int64_t n = std::min(count, width - x);
    std::memcpy(row + x, src, size_t(n));
}
inline void FillBytes(uint8_t* row, int64_t width, int64_t x, uint8_t value, int64_t count) {
    if (x >= width || count <= 0) return;
    int64_t n = std::min(count, width - x);
    std::memset(row + x, value, size_t(n));
}

// Each packet adds a skip byte to the running index and then sets `count` RGB triples, so a skip
// is relative to the end of the previous packet. A shift of 2 scales 64-level values: 63 becomes
// 252. The cursor is taken by value, so a decoder's reads never move the caller's position.
bool DecodeColour(Cursor c, uint8_t* palette, int shift) {
    if (!c.Has(2)) return false;
    int packets = c.Word();
    int64_t index = 0;
    for (int i = 0; i < packets; ++i) {
        if (!c.Has(2)) return false;
        index += c.Byte();
        int count = c.Byte();
        if (count == 0) count = 256;
        if (!c.Has(int64_t(count) * 3)) return false;
        for (int k = 0; k < count; ++k, ++index) {
            // Entries past the last are read and dropped: a packet can never reach beyond the palette.
            if (index < 256)
                for (int j = 0; j < 3; ++j)
                    palette[index * 3 + j] = uint8_t(c.p[j] << shift);
            c.p += 3;
        }
    }
    return true;
}

// Each row starts with a packet-count byte. A negative count byte is a literal of that many bytes,
// and a non-negative one repeats the following byte: 0xFD is followed by 3 literal bytes, while
// 0x05 0x2A writes five 0x2A.
bool DecodeByteRun(Cursor c, IndexedImage& plane, bool isFlc) {
    const int64_t width = plane.width;
    for (int64_t y = 0; y < plane.height; ++y) {
        uint8_t* row = plane.pixels.data() + y * width;
        if (!c.Has(1)) return false;
        int packets = c.Byte();
        int64_t x = 0;
        // FLC writers may store a wrong packet count (rows wider than 255 packets), so FLC lines are read
        // until the row is full; FLI lines carry exactly their count.
        for (int k = 0; isFlc ? x < width : k < packets; ++k) {
            if (!c.Has(1)) return false;
            int8_t count = int8_t(c.Byte());
            if (count < 0) {
                int64_t n = -int64_t(count);
                if (!c.Has(n)) return false;
                PutBytes(row, width, x, c.p, n);
                c.p += n;
                x += n;
            } else {
                if (!c.Has(1)) return false;
                FillBytes(row, width, x, c.Byte(), count);
                x += count;
            }
        }
    }
    return true;
}

// The first word is the first line to change and the second the number of lines. Within a line, a
// count byte below 128 is a literal and a larger one repeats one byte 256 - count times, so 0xFE
// writes two copies. Lines below the plane are still parsed, so the cursor stays in step.
bool DecodeByteDelta(Cursor c, IndexedImage& plane) {
    const int64_t width = plane.width;
    if (!c.Has(4)) return false;
    int64_t y = c.Word();
    int lines = c.Word();
    for (int l = 0; l < lines; ++l, ++y) {
        if (!c.Has(1)) return false;
        int packets = c.Byte();
        // A null row means the line lies below the plane: its packets are consumed but nothing is
        // drawn.
        uint8_t* row = y < plane.height ? plane.pixels.data() + y * width : nullptr;
        int64_t x = 0;
        for (int k = 0; k < packets; ++k) {
            if (!c.Has(2)) return false;
            x += c.Byte();
            int count = c.Byte();
            if (count < 128) {
                if (!c.Has(count)) return false;
                if (row) PutBytes(row, width, x, c.p, count);
                c.p += count;
                x += count;
            } else {
                int64_t n = 256 - count;
                if (!c.Has(1)) return false;
                uint8_t value = c.Byte();
                if (row) FillBytes(row, width, x, value, n);
                x += n;
            }
        }
    }
    return true;
}

// Opcode words whose two top bits are set skip lines (0xFFFE skips 2), and 10 sets the row's last
// pixel to the low byte. A word with both top bits clear is the packet count of the line. Only
// that last kind advances the line counter l and y. Packets carry a byte skip and a signed count:
// a positive count copies that many words, and a negative one repeats one word.
bool DecodeWordDelta(Cursor c, IndexedImage& plane) {
    const int64_t width = plane.width;
    if (!c.Has(2)) return false;
    int lines = c.Word();
    int64_t y = 0;
    for (int l = 0; l < lines;) {
        if (!c.Has(2)) return false;
        uint16_t op = c.Word();
        switch (op & 0xC000) {
        case 0xC000: // skip lines
            y += 0x10000 - op;
            continue;
        case 0x8000: // last pixel of an odd-width row
            if (y < plane.height) plane.pixels[size_t(y * width + width - 1)] = uint8_t(op);
            continue;
        case 0x4000: // undefined, ignored
            continue;
        default:
            break;
        }
        uint8_t* row = y < plane.height ? plane.pixels.data() + y * width : nullptr;
        int64_t x = 0;
        for (int k = 0; k < op; ++k) {
            if (!c.Has(2)) return false;
            x += c.Byte();
            int8_t count = int8_t(c.Byte());
            if (count > 0) {
                int64_t n = 2 * int64_t(count);
                if (!c.Has(n)) return false;
                if (row) PutBytes(row, width, x, c.p, n);
                c.p += n;
                x += n;
            } else if (count < 0) {
                if (!c.Has(2)) return false;
                uint8_t pair[2] = {c.p[0], c.p[1]};
                c.p += 2;
                int64_t n = -int64_t(count);
                // Repeats stop once they start past the row, and PutBytes clips a word that
                // straddles its end, so large repeat counts cost nothing beyond the width.
                for (int64_t r = 0; row && r < n && x + 2 * r < width; ++r)
                    PutBytes(row, width, x + 2 * r, pair, 2);
                x += 2 * n;
            }
        }
        ++y;
        ++l;
    }
    return true;
}

// Rows are stored back to back with no padding; a chunk shorter than width × height bytes fails
// the frame.
bool DecodeLiteral(Cursor c, IndexedImage& plane) {
    const int64_t width = plane.width;
    for (int64_t y = 0; y < plane.height; ++y) {
        if (!c.Has(width)) return false;
        std::memcpy(plane.pixels.data() + y * width, c.p, size_t(width));
        c.p += width;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Reader

FlcReader::FlcReader() = default;
FlcReader::~FlcReader() = default;

// The name is kept for error texts. Size is taken from the open file and bounds every later block
// check.
std::string FlcReader::Open(const std::string& fileName) {
    name_ = fileName;
    inMemory_ = false;
    file_ = std::make_unique<TFile>();
    file_->AssignName(fileName);
    if (!file_->OpenRead()) return OpenError(fileName);
    size_ = file_->GetSize();
    return ReadHeader();
}

// The reader takes ownership of the bytes, and reading restarts at offset 0.
std::string FlcReader::OpenMemory(std::vector<uint8_t> bytes) {
    file_.reset();
    inMemory_ = true;
    memory_ = std::move(bytes);
    size_ = int64_t(memory_.size());
    position_ = 0;
    return ReadHeader();
}

bool FlcReader::ReadBytes(void* destination, int64_t count) {
    if (inMemory_) {
        // A short or out-of-range read fails without moving the position, so a truncated file
        // reports failure instead of reading past the vector.
        if (position_ < 0 || size_ - position_ < count) return false;
        std::memcpy(destination, memory_.data() + position_, size_t(count));
        position_ += count;
        return true;
    }
    return file_->ReadExact(destination, count);
}

// In memory any position is accepted here; the bounds check happens on the next ReadBytes.
bool FlcReader::SeekTo(int64_t position) {
    if (inMemory_) {
        position_ = position;
        return true;
    }
    // Frames usually follow each other; a seek would throw the read buffer away.
    return file_->GetPosition() == position || file_->Seek(position);
}

// failed_ stays set until every check passes, so ReadFrame refuses to run after a bad header. The
// state and palette are cleared first, so a reopened reader starts from black.
std::string FlcReader::ReadHeader() {
    header_ = {};
    framesRead_ = 0;
    failed_ = true;
    std::memset(palette_, 0, sizeof palette_);
    uint8_t h[kHeaderSize];
    if (!ReadBytes(h, kHeaderSize)) return NotValid();
    uint16_t magic = Get16(h + 4);
    if (magic != kMagicFli && magic != kMagicFlc) return NotValid();
    header_.isFlc = magic == kMagicFlc;
    header_.fileFrameCount = Get16(h + 6);
    // Every frame needs at least its own header: a count the file is too short to hold would have the
    // caller size a project for frames that are not there. One frame is kept, so that a file without
    // any still fails as unreadable when that frame is read.
    const int64_t framesHeld = std::max<int64_t>(1, (size_ - kHeaderSize) / kFrameHeaderSize);
    header_.frameCount = int(std::min<int64_t>({header_.fileFrameCount, kFlcMaxFrames, framesHeld}));
    header_.width = Get16(h + 8);
    header_.height = Get16(h + 10);
    // Only the low 16 bits of the speed field are read, which matches the 32-bit value the writer
    // stores as long as it fits a delay word.
    header_.speed = Get16(h + 16);
    if (PictureTooLarge(header_.width, header_.height)) return TooLargeError(header_.width, header_.height);
    if (header_.width < 1 || header_.width > kFlcMaxSide || header_.height < 1 ||
        header_.height > kFlcMaxSide)
        return NotValid();
    // The first block is taken to follow the header directly; the offset fields the writer fills
    // at 80 and 84 are not consulted.
    nextFrame_ = kHeaderSize;
    failed_ = false;
    return {};
}

// The first call sizes and zeroes the plane; later calls insist on the same size, because deltas
// patch the picture left by the previous call.
std::string FlcReader::ReadFrame(IndexedImage& plane, uint16_t& delay) {
    if (failed_ || Done()) return ReadError();
    // Every failure path marks the reader failed, so a later call returns an error instead of
    // decoding on top of a half-applied frame.
    auto fail = [this](std::string text) {
        failed_ = true;
        return text;
    };
    const int64_t area = int64_t(header_.width) * header_.height;
    if (framesRead_ == 0) {
        if (!MayAllocate(uint64_t(area))) return fail(MemoryError());
        plane.width = header_.width;
        plane.height = header_.height;
        plane.pixels.assign(size_t(area), 0);
        plane.colours = 256;
    } else if (plane.width != header_.width || plane.height != header_.height ||
               int64_t(plane.pixels.size()) != area) {
        return fail(ReadError());
    }
    for (;;) {
        uint8_t fh[kFrameHeaderSize];
        if (!SeekTo(nextFrame_) || !ReadBytes(fh, kFrameHeaderSize)) return fail(ReadError());
        const int64_t blockSize = Get32(fh);
        // A block must at least hold its header and must end inside the file; anything else would
        // loop forever or read beyond the data.
        if (blockSize < kFrameHeaderSize || blockSize > size_ - nextFrame_) return fail(ReadError());
        // Blocks of other types are stepped over without counting as frames, and the loop tries
        // the next one.
        if (Get16(fh + 4) != kFrameType) {
            nextFrame_ += blockSize;
            continue;
        }
        const int64_t bodySize = blockSize - kFrameHeaderSize;
        // block_ only grows and is reused, so after the largest frame no further allocation
        // happens.
        if (int64_t(block_.size()) < bodySize) {
            if (!MayAllocate(uint64_t(bodySize))) return fail(MemoryError());
            block_.resize(size_t(bodySize));
        }
        if (bodySize > 0 && !ReadBytes(block_.data(), bodySize)) return fail(ReadError());
        uint16_t own = Get16(fh + 8);
        // A zero frame delay means the header speed applies.
        delay = own != 0 ? own : header_.speed;
        std::string error = DecodeChunks(plane, Get16(fh + 6), bodySize);
        // The palette is copied even when decoding failed, so the plane always shows the palette
        // of the chunks that were applied.
        for (int i = 0; i < 256; ++i) {
            plane.palette[i].red = palette_[i * 3];
            plane.palette[i].green = palette_[i * 3 + 1];
            plane.palette[i].blue = palette_[i * 3 + 2];
            plane.palette[i].flag = 0;
        }
        // On error nextFrame_ and framesRead_ stay put, but failed_ keeps any retry from
        // happening.
        if (!error.empty()) return fail(error);
        nextFrame_ += blockSize;
        ++framesRead_;
        return {};
    }
}

// Chunks are walked by their stored sizes, not by what a decoder consumed: with a body of 100
// bytes and a first chunk of size 40, the next chunk is read at 40. Each decoder gets a cursor
// bounded by its own chunk, so an overrun fails instead of reading into the next chunk.
std::string FlcReader::DecodeChunks(IndexedImage& plane, uint16_t chunkCount, int64_t bodySize) {
    const uint8_t* body = block_.data();
    int64_t at = 0;
    for (int i = 0; i < chunkCount; ++i) {
        if (bodySize - at < kChunkHeaderSize) return ReadError();
        const int64_t chunkSize = Get32(body + at);
        if (chunkSize < kChunkHeaderSize || chunkSize > bodySize - at) return ReadError();
        Cursor c{body + at + kChunkHeaderSize, body + at + chunkSize};
        bool ok = true;
        switch (Get16(body + at + 4)) {
        case kColour256:
            ok = DecodeColour(c, palette_, 0);
            break;
        case kColour64:
            ok = DecodeColour(c, palette_, 2);
            break;
        case kByteRun:
            ok = DecodeByteRun(c, plane, header_.isFlc);
            break;
        case kByteDelta:
            ok = DecodeByteDelta(c, plane);
            break;
        case kWordDelta:
            ok = DecodeWordDelta(c, plane);
            break;
        case kBlack:
            // A black chunk carries no data and clears the whole plane.
            std::fill(plane.pixels.begin(), plane.pixels.end(), uint8_t(0));
            break;
        case kLiteral:
            ok = DecodeLiteral(c, plane);
            break;
        default:
            break; // stamps and unknown chunks: skipped by their size
        }
        if (!ok) return ReadError();
        at += chunkSize;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Writer

namespace {

// Byte-run line of the first frame. A literal stretch stops before the line's last byte and where a
// byte equals its neighbour; everything else goes out as repeat runs of up to 127.
void EncodeByteRunLine(const uint8_t* row, int64_t width, std::vector<uint8_t>& out) {
    // The count byte is reserved here and patched once the line's packets are known.
    const size_t countAt = out.size();
    out.push_back(0);
    int packets = 0;
    for (int64_t x = 0; x < width; ++packets) {
        int64_t n = 0;
        while (n < 127 && x + n < width - 1 && row[x + n] != row[x + n + 1])
            ++n;
        if (n > 0) {
            out.push_back(uint8_t(256 - n));
            out.insert(out.end(), row + x, row + x + n);
        } else {
            n = 1;
            while (n < 127 && x + n < width && row[x + n] == row[x])
                ++n;
            out.push_back(uint8_t(n));
            out.push_back(row[x]);
        }
        x += n;
    }
    // Readers of FLC lines go by the row width; the byte only has room for 255.
    out[countAt] = uint8_t(std::min(packets, 255));
}

// Packets for `words` words of a row starting at byte `start`; `x` is the byte position after the
// previous packet. Returns the number of packets written.
int EncodeWordRun(const uint8_t* row, int64_t start, int64_t words, int64_t& x, std::vector<uint8_t>& out) {
    int packets = 0;
    int64_t gap = start - x;
    while (gap > 255) {
        out.push_back(255);
        out.push_back(0);
        gap -= 255;
        ++packets;
    }
    const uint8_t* base = row + start;
    auto word = [base](int64_t k) { return Get16(base + 2 * k); };
    for (int64_t k = 0; k < words; ++packets) {
        out.push_back(uint8_t(gap));
        gap = 0;
        int64_t n = 1;
        // Two or more equal words become one repeat packet with a negative count followed by a
        // single word.
        if (k + 1 < words && word(k) == word(k + 1)) {
            while (n < 127 && k + n < words && word(k + n) == word(k))
                ++n;
            out.push_back(uint8_t(256 - n));
            out.push_back(base[2 * k]);
            out.push_back(base[2 * k + 1]);
        } else {
            // A literal stretch stops just before two equal words, leaving them to start a repeat
            // packet.
            while (n < 127 && k + n < words && !(k + n + 1 < words && word(k + n) == word(k + n + 1)))
                ++n;
            out.push_back(uint8_t(n));
            out.insert(out.end(), base + 2 * k, base + 2 * (k + n));
        }
        k += n;
    }
    x = start + 2 * words;
    return packets;
}

// 20000 lines become the opcodes 0xC000 (16384 lines) and 0xF1E0 (3616 lines). A count of zero
// writes nothing.
void AppendLineSkip(int64_t lines, std::vector<uint8_t>& out) {
    while (lines > 0) {
        int64_t n = std::min(lines, kMaxLineSkip);
        Append16(out, uint32_t(0x10000 - n));
        lines -= n;
    }
}

} // namespace

FlcWriter::FlcWriter() = default;

// After Finish save_ is already reset, so only an unfinished file is abandoned here.
FlcWriter::~FlcWriter() {
    if (save_) save_->Abandon();
}

// The three pixel buffers are checked against the allocation budget together before any state
// changes. The 128 zero bytes hold the header's place until Finish overwrites them, and written_
// counts them, so frame offsets are file offsets.
std::string FlcWriter::Start(int32_t width, int32_t height, int32_t left, int32_t top) {
    if (width < 1 || width > kFlcMaxSide || height < 1 || height > kFlcMaxSide || left < 0 || top < 0)
        return Text("STRING_CONST.flc.error.badSize");
    const int64_t area = int64_t(width) * height;
    if (!MayAllocate(uint64_t(area) * 3)) return MemoryError();
    width_ = width;
    height_ = height;
    left_ = left;
    top_ = top;
    frames_ = 0;
    written_ = 0;
    secondFrameOffset_ = 0;
    first_.assign(size_t(area), 0);
    previous_.assign(size_t(area), 0);
    current_.assign(size_t(area), 0);
    open_ = true;
    return Emit(std::vector<uint8_t>(kHeaderSize, 0));
}

std::string FlcWriter::Create(const std::string& fileName, int32_t width, int32_t height, int32_t left,
                              int32_t top) {
    // An unfinished earlier save is abandoned before a new one starts.
    if (save_) save_->Abandon();
    inMemory_ = false;
    name_ = fileName;
    save_ = std::make_unique<TSafeSave>(fileName);
    if (!save_->Begin()) {
        save_.reset();
        return OpenError(fileName);
    }
    std::string error = Start(width, height, left, top);
    // On a bad size the temporary file is abandoned, so a failed Create leaves the target as it
    // was.
    if (!error.empty()) {
        save_->Abandon();
        save_.reset();
        open_ = false;
    }
    return error;
}

std::string FlcWriter::CreateMemory(int32_t width, int32_t height, int32_t left, int32_t top) {
    if (save_) save_->Abandon();
    save_.reset();
    inMemory_ = true;
    bytes_.clear();
    return Start(width, height, left, top);
}

std::string FlcWriter::Emit(const std::vector<uint8_t>& bytes) {
    if (inMemory_) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    } else if (!save_ || !save_->File().WriteAll(bytes.data(), int64_t(bytes.size()))) {
        return WriteError();
    }
    // written_ is the running file length, used for the header's size field and the second frame's
    // offset.
    written_ += int64_t(bytes.size());
    return {};
}

std::string FlcWriter::AddFrame(const IndexedImage& frame, uint16_t delay) {
    if (!open_) return WriteError();
    if (frames_ >= kFlcMaxFrames) return Text("STRING_CONST.flc.error.tooManyFrames");
    // The rectangle must lie inside the frame: with left 10 and width 100, the frame must be at
    // least 110 pixels wide.
    if (int64_t(frame.width) < int64_t(left_) + width_ || int64_t(frame.height) < int64_t(top_) + height_ ||
        int64_t(frame.pixels.size()) < int64_t(frame.width) * frame.height)
        return Text("STRING_CONST.flc.error.regionOutsideFrame");
    for (int64_t y = 0; y < height_; ++y)
        std::memcpy(current_.data() + y * width_, frame.pixels.data() + (y + top_) * frame.width + left_,
                    size_t(width_));
    uint8_t rgb[768];
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = frame.palette[i].red;
        rgb[i * 3 + 1] = frame.palette[i].green;
        rgb[i * 3 + 2] = frame.palette[i].blue;
    }
    if (frames_ == 0) {
        EncodeFirst(current_.data(), rgb, delay);
        first_ = current_;
        std::memcpy(firstRgb_, rgb, sizeof rgb);
        firstDelay_ = delay;
    } else {
        // The offset where the second frame starts goes into the header at offset 84; it stays 0
        // for a single frame.
        if (frames_ == 1) secondFrameOffset_ = written_;
        EncodeDelta(previous_.data(), current_.data(), rgb, delay);
    }
    std::string error = Emit(out_);
    // After a failed write the writer closes, so later AddFrame and Finish calls also fail and
    // Finish abandons the file.
    if (!error.empty()) {
        open_ = false;
        return error;
    }
    // After the swap previous_ holds this frame; current_ keeps stale pixels that the next
    // AddFrame overwrites in full.
    previous_.swap(current_);
    ++frames_;
    return {};
}

// The frame has exactly two chunks, a full palette and a byte-run picture. The palette chunk size
// 778 is the 6-byte header, 2 bytes of packet count, the 2 packet bytes and 768 bytes of RGB.
void FlcWriter::EncodeFirst(const uint8_t* pixels, const uint8_t* rgb, uint16_t delay) {
    out_.assign(kFrameHeaderSize, 0);
    Put16(&out_[4], kFrameType);
    Put16(&out_[6], 2);
    Put16(&out_[8], delay);
    // Colour chunk: one packet, skip 0, count 0 = all 256 entries.
    const size_t colourAt = out_.size();
    out_.resize(colourAt + 10);
    Put32(&out_[colourAt], 778);
    Put16(&out_[colourAt + 4], kColour256);
    Put16(&out_[colourAt + 6], 1);
    out_[colourAt + 8] = 0;
    out_[colourAt + 9] = 0;
    out_.insert(out_.end(), rgb, rgb + 768);
    // runningRgb_ is the palette a reader holds after this frame; later deltas compare against it.
    std::memcpy(runningRgb_, rgb, 768);

    const size_t runAt = out_.size();
    out_.resize(runAt + kChunkHeaderSize);
    Put16(&out_[runAt + 4], kByteRun);
    for (int64_t y = 0; y < height_; ++y)
        EncodeByteRunLine(pixels + y * width_, width_, out_);
    // Chunks are padded to an even size; the size then covers the pad byte, which the reader skips
    // by chunk size.
    if ((out_.size() - runAt) % 2 != 0) out_.push_back(0);
    Put32(&out_[runAt], uint32_t(out_.size() - runAt));
    Put32(&out_[0], uint32_t(out_.size()));
}

// The frame holds a palette chunk only when entries changed, and a pixel chunk only when some row
// differs. With neither, it is a bare header with zero chunks.
void FlcWriter::EncodeDelta(const uint8_t* previous, const uint8_t* next, const uint8_t* nextRgb,
                            uint16_t delay) {
    out_.assign(kFrameHeaderSize, 0);
    Put16(&out_[4], kFrameType);
    Put16(&out_[8], delay);
    int chunks = 0;

    bool colourChanged[256] = {};
    bool anyColour = false;
    for (int i = 0; i < 256; ++i) {
        colourChanged[i] = std::memcmp(nextRgb + i * 3, runningRgb_ + i * 3, 3) != 0;
        anyColour |= colourChanged[i];
    }
    if (anyColour) {
        const size_t at = out_.size();
        out_.resize(at + 8);
        Put16(&out_[at + 4], kColour256);
        int packets = 0;
        int end = 0; // index after the previous packet
        // Each packet covers one stretch of changed entries, with its skip counted from the end of
        // the previous packet: if entries 3 and 4 and entry 10 changed, the packets are (3, 2) and
        // (5, 1).
        for (int i = 0; i < 256;) {
            if (!colourChanged[i]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 256 && colourChanged[j])
                ++j;
            out_.push_back(uint8_t(i - end));
            out_.push_back(uint8_t(j - i)); // 256 wraps to 0, which means 256
            out_.insert(out_.end(), nextRgb + i * 3, nextRgb + j * 3);
            ++packets;
            end = j;
            i = j;
        }
        Put16(&out_[at + 6], uint32_t(packets));
        if ((out_.size() - at) % 2 != 0) out_.push_back(0);
        Put32(&out_[at], uint32_t(out_.size() - at));
        std::memcpy(runningRgb_, nextRgb, 768);
        ++chunks;
    }

    // A pixel counts as changed when its index differs or its colour was redefined in this frame.
    std::vector<uint8_t> changed(static_cast<size_t>(width_));
    auto rowChanges = [&](int64_t y) {
        const uint8_t* a = previous + y * width_;
        const uint8_t* b = next + y * width_;
        bool any = false;
        for (int64_t x = 0; x < width_; ++x) {
            bool c = a[x] != b[x] || colourChanged[b[x]];
            changed[size_t(x)] = c;
            any |= c;
        }
        return any;
    };
    // rowDiffers answers without filling `changed`; it only trims unchanged rows off the top and
    // bottom.
    auto rowDiffers = [&](int64_t y) {
        if (std::memcmp(previous + y * width_, next + y * width_, size_t(width_)) != 0) return true;
        if (!anyColour) return false;
        const uint8_t* b = next + y * width_;
        for (int64_t x = 0; x < width_; ++x)
            if (colourChanged[b[x]]) return true;
        return false;
    };
    int64_t firstRow = 0, lastRow = height_ - 1;
    while (firstRow < height_ && !rowDiffers(firstRow))
        ++firstRow;
    if (firstRow < height_) {
        while (lastRow > firstRow && !rowDiffers(lastRow))
            --lastRow;
        const int64_t words = width_ / 2;
        const bool odd = width_ % 2 != 0;
        // Packets hold whole words and never reach past the row end (decoders differ on what they do
        // there). An odd row's last pixel is reached by starting its run one byte early; a row of odd
        // width that changed from end to end cannot be written that way, so such a frame goes out as a
        // complete byte-run picture instead.
        auto wholeOddRow = [&]() {
            if (!odd || !changed[size_t(width_ - 1)]) return false;
            for (int64_t k = 0; k < words; ++k)
                if (!changed[size_t(2 * k)] && !changed[size_t(2 * k + 1)]) return false;
            return true;
        };
        bool asPicture = false;
        // This check only matters for odd widths; one such row switches the whole frame to a
        // picture.
        for (int64_t y = firstRow; odd && !asPicture && y <= lastRow; ++y)
            asPicture = rowChanges(y) && wholeOddRow();
        const size_t at = out_.size();
        out_.resize(at + 6);
        if (asPicture) {
            Put16(&out_[at + 4], kByteRun);
            for (int64_t y = 0; y < height_; ++y)
                EncodeByteRunLine(next + y * width_, width_, out_);
            if ((out_.size() - at) % 2 != 0) out_.push_back(0);
        } else {
            Put16(&out_[at + 4], kWordDelta);
            out_.resize(at + 8);
            int64_t lines = 0;
            // The unchanged rows above firstRow, and any unchanged rows in between, go out as skip
            // opcodes before the next written line. Rows after lastRow are not written at all,
            // because the line count stops the reader there.
            int64_t pendingSkip = firstRow;
            for (int64_t y = firstRow; y <= lastRow; ++y) {
                if (!rowChanges(y)) {
                    ++pendingSkip;
                    continue;
                }
                AppendLineSkip(pendingSkip, out_);
                pendingSkip = 0;
                const uint8_t* row = next + y * width_;
                const size_t countAt = out_.size();
                out_.resize(countAt + 2);
                int packets = 0;
                int64_t x = 0;
                auto wordChanged = [&](int64_t k) {
                    return changed[size_t(2 * k)] || changed[size_t(2 * k + 1)];
                };
                for (int64_t k = 0; k < words;) {
                    if (!wordChanged(k)) {
                        ++k;
                        continue;
                    }
                    int64_t e = k + 1;
                    while (e < words && wordChanged(e))
                        ++e;
                    // This run reaches the odd row's last pixel, so it is left to the shifted run
                    // written after the loop.
                    if (e == words && odd && changed[size_t(width_ - 1)]) break; // the run at the row end
                    packets += EncodeWordRun(row, 2 * k, e - k, x, out_);
                    k = e;
                }
                if (odd && changed[size_t(width_ - 1)]) {
                    // k walks back to the first changed word of the final run. The word before it
                    // is unchanged, so the earlier packets end before the shifted start. Rewriting
                    // the one extra byte is harmless, since packets carry the new row's values.
                    int64_t k = words;
                    while (k > 0 && wordChanged(k - 1))
                        --k;
                    packets += EncodeWordRun(row, 2 * k - 1, words - k + 1, x, out_); // k >= 1 here
                }
                Put16(&out_[countAt], uint32_t(packets));
                ++lines;
            }
            // The line count is patched last, because it counts only rows that had changes.
            Put16(&out_[at + 6], uint32_t(lines));
        }
        Put32(&out_[at], uint32_t(out_.size() - at));
        ++chunks;
    }
    Put16(&out_[6], uint32_t(chunks));
    Put32(&out_[0], uint32_t(out_.size()));
}

std::string FlcWriter::Finish() {
    // Finishing without any frame, or after a failed write, abandons the file instead of leaving a
    // header that claims nothing.
    if (!open_ || frames_ == 0) {
        if (save_) save_->Abandon();
        save_.reset();
        open_ = false;
        return WriteError();
    }
    open_ = false;
    std::string error;
    if (frames_ > 1) {
        // The ring frame leads from the last frame back to the first, so playback can loop.
        EncodeDelta(previous_.data(), first_.data(), firstRgb_, firstDelay_);
        error = Emit(out_);
    }
    // Offsets 12, 14, 38 and 40 get fixed values; 80 and 84 give the offsets of the first and
    // second frames. The speed field takes the first frame's delay.
    uint8_t h[kHeaderSize] = {};
    Put32(h, uint32_t(written_));
    Put16(h + 4, kMagicFlc);
    Put16(h + 6, uint32_t(frames_));
    Put16(h + 8, uint32_t(width_));
    Put16(h + 10, uint32_t(height_));
    Put16(h + 12, 8);
    Put16(h + 14, 3);
    Put32(h + 16, firstDelay_);
    Put16(h + 38, 1);
    Put16(h + 40, 1);
    Put32(h + 80, uint32_t(kHeaderSize));
    Put32(h + 84, uint32_t(secondFrameOffset_));
    if (error.empty()) {
        if (inMemory_) {
            // In memory the header simply overwrites the 128 placeholder bytes at the start of
            // bytes_.
            std::memcpy(bytes_.data(), h, kHeaderSize);
        } else if (!save_->File().Seek(0) || !save_->File().WriteAll(h, kHeaderSize) || !save_->Commit()) {
            error = WriteError();
        }
    }
    if (save_) {
        if (!error.empty()) save_->Abandon();
        save_.reset();
    }
    // The pixel buffers are released; a new Create or CreateMemory sizes them again.
    first_ = {};
    previous_ = {};
    current_ = {};
    return error;
}

// ---------------------------------------------------------------------------------------------------

std::string DecodeFlc(std::vector<uint8_t> bytes, std::vector<IndexedImage>& frames,
                      std::vector<uint16_t>& delays) {
    frames.clear();
    delays.clear();
    FlcReader reader;
    std::string error = reader.OpenMemory(std::move(bytes));
    if (!error.empty()) return error;
    IndexedImage plane;
    while (!reader.Done()) {
        uint16_t delay = 0;
        error = reader.ReadFrame(plane, delay);
        if (!error.empty()) return error;
        // The frames are kept whole, so the budget is asked for all of them as they grow.
        if (!MayAllocate(uint64_t(plane.pixels.size()) * (frames.size() + 1))) return MemoryError();
        frames.push_back(plane);
        delays.push_back(delay);
    }
    return {};
}

// The animation takes its size from the first frame, and the region starts at (0, 0). Frames
// without a delay get 0. Bytes are handed over only when every step succeeded.
std::string EncodeFlc(const std::vector<IndexedImage>& frames, const std::vector<uint16_t>& delays,
                      std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (frames.empty()) return WriteError();
    FlcWriter writer;
    std::string error = writer.CreateMemory(frames[0].width, frames[0].height);
    for (size_t i = 0; error.empty() && i < frames.size(); ++i)
        error = writer.AddFrame(frames[i], i < delays.size() ? delays[i] : 0);
    if (error.empty()) error = writer.Finish();
    if (error.empty()) bytes = writer.TakeBytes();
    return error;
}

} // namespace quillet
