/*
 * Reads and writes IFF pictures, both bitplane ILBM and chunky PBM, and reads ANIM files made of
 * ILBM frames. ChunkWalker splits a FORM body into chunks. ReadHeaderChunks gathers the header
 * chunks into IffInfo and finds the BODY, which DecodeBody unpacks with ByteRun1 and turns from
 * bitplanes into indexes. EncodeIff writes an 8-plane or chunky picture, packing it with ByteRun1
 * and patching the lengths in afterwards. TIFF::Open lists the frames and decodes the first.
 * ReadFrame must then be called once per frame in order, because it keeps the last two frames and
 * patches each new one from one of them.
 */
#include "formats/iff_codec.h"

#include "base/services.h"
#include "base/texts.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

// The largest width or height accepted, both when reading and when writing.
constexpr int64_t kMaxSide = 32768;
// A BMHD chunk shorter than this ends the chunk walk.
constexpr size_t kBmhdSize = 20;
constexpr size_t kAnhdSize = 24; // through the bits field; the 16 pad bytes after it carry nothing
// The number of 32-bit plane offsets at the start of a delta, so a delta shorter than 64 bytes is
// broken.
constexpr size_t kDeltaOffsets = 16;
constexpr uint32_t kCamgHam = 0x800;
constexpr uint32_t kCamgHalfbrite = 0x80;

uint32_t Be16(const uint8_t* b) {
    return uint32_t(b[0]) << 8 | b[1];
}
uint32_t Be32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
void PutBe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}
void PutId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// Returns false when fewer than four bytes remain at `at`.
bool IsId(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, id, 4) == 0;
}

// Chunk ids are four printable characters; the first is never a space.
bool PlausibleId(std::span<const uint8_t> bytes, uint64_t at) {
    // The whole 8-byte chunk header must be present.
    if (at + 8 > bytes.size()) return false;
    for (size_t i = 0; i < 4; ++i)
        if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7E) return false;
    return bytes[at] != ' ';
}

// `id` and `data` point into the walked bytes and are valid only while those bytes live.
struct Chunk {
    const uint8_t* id = nullptr;
    std::span<const uint8_t> data; // cut to the bytes really there
    bool Is(const char* name) const { return std::memcmp(id, name, 4) == 0; }
};

// The chunks of one FORM's body, in order. The walk ends at the end of the bytes or at something that
// is no chunk header.
class ChunkWalker {
public:
    explicit ChunkWalker(std::span<const uint8_t> area) : area_(area) {}
    // The position only moves forward. A length that runs past the end is cut to the bytes there,
    // and the next call then returns false.
    bool Next(Chunk& chunk) {
        if (!PlausibleId(area_, pos_)) return false;
        const uint64_t length = Be32(area_.data() + pos_ + 4);
        const uint64_t start = pos_ + 8;
        // PlausibleId has already checked that start is within the area, so this cannot wrap.
        const uint64_t available = area_.size() - start;
        chunk.id = area_.data() + pos_;
        chunk.data = area_.subspan(size_t(start), size_t(std::min(length, available)));
        uint64_t next = start + length;
        // Odd lengths are followed by a pad byte, except in files of writers that forgot it.
        if (length & 1) next += PlausibleId(area_, next + 1) || !PlausibleId(area_, next) ? 1 : 0;
        pos_ = next;
        return true;
    }

private:
    std::span<const uint8_t> area_;
    uint64_t pos_ = 0;
};

std::string Message(const char* key) {
    return Text(key);
}

enum class Fault { None, Invalid, Colours, Ham, Compression };

// The image reader's words for a fault of the header chunks; the animation reader has its own for two.
std::string ImageMessage(Fault fault) {
    switch (fault) {
    case Fault::None: return {};
    case Fault::Invalid: return Message("STRING_CONST.iff.error.invalidImage");
    case Fault::Colours: return Message("STRING_CONST.formats.error.not256Colours");
    case Fault::Ham: return Message("STRING_CONST.iff.error.ham");
    case Fault::Compression: return Message("STRING_CONST.iff.error.compression");
    }
    return {};
}

// Reads the header chunks of one picture's FORM body (the bytes after its type). `body` gets the
// first "BODY" chunk when `hasBody` comes back true.
Fault ReadHeaderChunks(std::span<const uint8_t> area, bool chunky, IffInfo& info,
                       std::span<const uint8_t>& body, bool& hasBody) {
    // The info is reset first, so no field from an earlier call survives.
    info = IffInfo{};
    info.chunky = chunky;
    hasBody = false;
    bool hasBmhd = false;
    ChunkWalker walker(area);
    Chunk chunk;
    while (walker.Next(chunk)) {
        const auto& d = chunk.data;
        if (chunk.Is("BMHD")) {
            // The walk stops here, so chunks after a short BMHD are never seen, and any BMHD read
            // earlier still counts.
            if (d.size() < kBmhdSize) break;
            hasBmhd = true;
            // Width and height are at offsets 0 and 2, planes at 8, masking at 9, compression at
            // 10 and the transparent index at 12. A later BMHD overwrites an earlier one.
            info.width = int32_t(Be16(d.data()));
            info.height = int32_t(Be16(d.data() + 2));
            info.planes = d[8];
            info.masking = d[9];
            info.compression = d[10];
            info.transparent = int(Be16(d.data() + 12));
        } else if (chunk.Is("CMAP") && !info.hasCmap) {
            info.hasCmap = true;
            // A 48-byte CMAP gives 16 colours. Only the first CMAP and the first BODY are used,
            // while the last CAMG wins.
            info.colours = int(std::min<size_t>(d.size() / 3, 256));
            for (int i = 0; i < info.colours; ++i)
                info.palette[size_t(i)] = {d[size_t(i) * 3], d[size_t(i) * 3 + 1], d[size_t(i) * 3 + 2], 0};
        } else if (chunk.Is("CAMG") && d.size() >= 4) {
            info.viewModes = Be32(d.data());
        } else if (chunk.Is("CRNG") && d.size() >= 8) {
            // Every CRNG is kept, in file order. The rate is at offset 2, the flags at 4 and the
            // two ends at 6 and 7; the first two bytes are skipped.
            info.ranges.push_back({uint16_t(Be16(d.data() + 2)), uint16_t(Be16(d.data() + 4)), d[6], d[7]});
        } else if (chunk.Is("BODY") && !hasBody) {
            hasBody = true;
            body = d;
        }
    }
    // The checks run in this order, so a picture that is both too large and has too many planes
    // reports Invalid.
    if (!hasBmhd || info.width < 1 || info.height < 1 || info.width > kMaxSide || info.height > kMaxSide ||
        info.planes < 1)
        return Fault::Invalid;
    if (info.planes > 8) return Fault::Colours;
    // HAM is refused only for bitplane pictures; chunky pictures ignore the CAMG modes.
    if (!chunky && (info.viewModes & kCamgHam)) return Fault::Ham;
    // Compression 0 is raw rows and 1 is ByteRun1.
    if (info.compression > 1) return Fault::Compression;
    const int levels = 1 << info.planes;
    if (!info.hasCmap) {
        // Without a palette the indexes are grey levels, as other readers show them.
        for (int i = 0; i < levels; ++i) {
            // The levels are spread from 0 to 255 with rounding. With 2 planes, indexes 0 to 3
            // give 0, 85, 170 and 255.
            const uint8_t grey = uint8_t(levels > 1 ? (i * 255 + (levels - 1) / 2) / (levels - 1) : 0);
            info.palette[size_t(i)] = {grey, grey, grey, 0};
        }
        info.colours = levels;
    }
    // A CMAP-less 6-plane picture already has 64 grey colours, so only a picture with at most 32
    // CMAP colours is extended.
    if (!chunky && (info.viewModes & kCamgHalfbrite) && info.planes == 6 && info.colours <= 32) {
        // Extra halfbrite: indexes 32 to 63 show the first 32 colours at half brightness.
        for (size_t i = 0; i < 32; ++i) {
            const TPaletteEntry& e = info.palette[i];
            // A shift halves each channel, so 255 becomes 127.
            info.palette[i + 32] = {uint8_t(e.red >> 1), uint8_t(e.green >> 1), uint8_t(e.blue >> 1), 0};
        }
        info.colours = 64;
    }
    return Fault::None;
}

// Bitplane rows are padded to whole 16-bit words: a width of 20 gives 4 bytes and a width of 1
// gives 2.
int64_t PlaneRowBytes(int64_t width) {
    return (width + 15) / 16 * 2;
}

// Decodes a picture's body into `image` (sized, palette set).
bool DecodeBody(std::span<const uint8_t> body, const IffInfo& info, IndexedImage& image, std::string& error,
                const char* brokenKey = "STRING_CONST.formats.error.loadingImage") {
    const int64_t w = info.width, h = info.height;
    const int64_t planeRow = PlaneRowBytes(w);
    // A masking type of 1 adds a stored mask plane to bitplane rows. It is unpacked with the rest
    // but never turned into pixels.
    const int64_t storedPlanes = info.planes + (info.masking == 1 && !info.chunky ? 1 : 0);
    // Chunky rows are padded to an even length, so a width of 5 is stored in 6 bytes.
    const int64_t rowBytes = info.chunky ? w + (w & 1) : planeRow * storedPlanes;
    const uint64_t packed = uint64_t(rowBytes) * uint64_t(h);
    // The check covers the packed rows and the index pixels together.
    if (!MayAllocate(packed + uint64_t(w * h))) {
        error = Message("STRING_CONST.0016");
        return false;
    }
    std::vector<uint8_t> rows(size_t(packed), 0);
    if (info.compression == 1) {
        // One stream for the whole body: some writers let a run carry over into the next row.
        size_t pos = 0;
        // The unpack position is not used afterwards, so body bytes after the last row are
        // ignored.
        if (!UnpackByteRun1(body, pos, rows.data(), rows.size())) {
            error = Message(brokenKey);
            return false;
        }
    } else {
        // A raw body must hold every row; any extra bytes are ignored.
        if (body.size() < rows.size()) {
            error = Message(brokenKey);
            return false;
        }
        std::memcpy(rows.data(), body.data(), rows.size());
    }
    image.width = int32_t(w);
    image.height = int32_t(h);
    // Pixels start at zero because the plane bits are ORed in below.
    image.pixels.assign(size_t(w * h), 0);
    image.palette = info.palette;
    image.colours = info.colours;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = rows.data() + y * rowBytes;
        uint8_t* out = image.pixels.data() + y * w;
        if (info.chunky) {
            std::memcpy(out, row, size_t(w));
            continue;
        }
        // Plane p supplies bit p of each index. Pixel 9 of a row is read from byte 1 of each
        // plane, under mask 0x40.
        for (int p = 0; p < info.planes; ++p) {
            const uint8_t* plane = row + p * planeRow;
            const uint8_t bit = uint8_t(1 << p);
            for (int64_t x = 0; x < w; ++x)
                if (plane[x >> 3] & (0x80 >> (x & 7))) out[x] |= bit;
        }
    }
    return true;
}

void PutChunkHeader(std::vector<uint8_t>& out, const char* id, uint32_t length) {
    PutId(out, id);
    PutBe32(out, length);
}

} // namespace

// Returns the offset in `out` where the last packet starts, or the size of `out` on entry if count
// is 0. Runs of two or more equal bytes become code 1 - run, and literals grow until a pair of
// equal bytes begins; both are capped at 127 bytes. The bytes A A A B C pack as FE A 01 B C.
size_t PackByteRun1(const uint8_t* row, size_t count, std::vector<uint8_t>& out) {
    size_t t = 0, last = out.size();
    while (t < count) {
        last = out.size();
        size_t run = 1;
        while (t + run < count && run < 127 && row[t + run] == row[t])
            ++run;
        if (run > 1) {
            out.push_back(uint8_t(1 - int(run)));
            out.push_back(row[t]);
            t += run;
            continue;
        }
        size_t literal = 1;
        while (t + literal < count && literal < 127 &&
               (t + literal + 1 >= count || row[t + literal] != row[t + literal + 1]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row + t, row + t + literal);
        t += literal;
    }
    return last;
}

// Each row is packed separately, so packets never cross rows.
void PackChunkyRow(const uint8_t* pixels, size_t width, std::vector<uint8_t>& out) {
    const size_t last = PackByteRun1(pixels, width, out);
    if (!(width & 1)) return;
    // The pad byte (0) joins the row's last packet: readers that unpack exactly the width of a row
    // and drop the rest of its last packet then stay in step.
    const int8_t code = int8_t(out[last]);
    if (code >= 0) {
        out[last] = uint8_t(code + 1); // literals hold at most 127 bytes, so one more fits
        out.push_back(0);
        return;
    }
    // The last packet is a run. It is split into a run one byte shorter and a literal of the value
    // and the pad byte. A run of 5 sevens becomes FD 07 01 07 00, and a run of 2 becomes the
    // 3-byte literal 02 07 07 00.
    const int run = 1 - code;
    const uint8_t value = out[last + 1];
    out.resize(last);
    if (run > 2) {
        out.insert(out.end(), {uint8_t(1 - (run - 1)), value, 1, value, 0});
    } else {
        out.insert(out.end(), {2, value, value, 0});
    }
}

// `pos` is advanced past everything consumed. A packet that reaches beyond `count` is cut in the
// output, but its input is still consumed in full. Code -128 is a no-op. Returns false when the
// input ends before `count` bytes are filled, or when a literal is missing bytes.
bool UnpackByteRun1(std::span<const uint8_t> in, size_t& pos, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (pos >= in.size()) return false;
        const int8_t code = int8_t(in[pos++]);
        if (code == -128) continue;
        if (code >= 0) {
            const size_t n = size_t(code) + 1;
            if (in.size() - pos < n) return false;
            const size_t take = std::min(n, count - done);
            std::memcpy(out + done, in.data() + pos, take);
            pos += n;
            done += take;
        } else {
            if (pos >= in.size()) return false;
            const size_t n = size_t(1 - code);
            const size_t take = std::min(n, count - done);
            std::memset(out + done, in[pos++], take);
            done += take;
        }
    }
    return true;
}

namespace {

// The header of a picture file; the FORM's own length is not trusted, its chunks run to the file's end.
bool ReadPictureHeader(std::span<const uint8_t> file, IffInfo& info, std::span<const uint8_t>& body,
                       bool& hasBody, std::string& error) {
    // The FORM id is at 0 and its type at 8, and the chunks start at 12.
    error.clear();
    hasBody = false;
    const bool ilbm = IsId(file, 8, "ILBM"), pbm = IsId(file, 8, "PBM ");
    if (!IsId(file, 0, "FORM") || (!ilbm && !pbm)) {
        info = IffInfo{};
        error = ImageMessage(Fault::Invalid);
        return false;
    }
    error = ImageMessage(ReadHeaderChunks(file.subspan(12), pbm, info, body, hasBody));
    return error.empty();
}

} // namespace

// Reads only the header. Whether a BODY exists or decodes is not checked.
bool ReadIffInfo(std::span<const uint8_t> file, IffInfo& info, std::string& error) {
    std::span<const uint8_t> body;
    bool hasBody = false;
    return ReadPictureHeader(file, info, body, hasBody, error);
}

bool DecodeIff(std::span<const uint8_t> file, IndexedImage& image, IffInfo& info, std::string& error) {
    // The image is reset first, so every failure leaves it empty.
    image = IndexedImage{};
    std::span<const uint8_t> body;
    bool hasBody = false;
    if (!ReadPictureHeader(file, info, body, hasBody, error)) return false;
    if (!hasBody) {
        error = Message("STRING_CONST.formats.error.loadingImage");
        return false;
    }
    return DecodeBody(body, info, image, error);
}

bool EncodeIff(const IndexedImage& image, bool ilbm, const std::vector<IffRange>* ranges,
               std::vector<uint8_t>& out) {
    out.clear();
    const int64_t w = image.width, h = image.height;
    // The pixel vector must cover at least width times height bytes.
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t(image.pixels.size()) < w * h) return false;
    const int64_t planeRow = PlaneRowBytes(w);
    const int64_t rowBytes = ilbm ? planeRow * 8 : w + (w & 1);
    // ByteRun1 adds at most one byte per 128.
    const uint64_t worst = uint64_t(rowBytes + rowBytes / 64 + 2) * uint64_t(h) + 2048;
    if (!MayAllocate(worst)) return false;
    out.reserve(size_t(worst));
    // The FORM and BODY lengths are written as 0 here and patched once the body is complete.
    PutChunkHeader(out, "FORM", 0);
    PutId(out, ilbm ? "ILBM" : "PBM ");

    PutChunkHeader(out, "BMHD", kBmhdSize);
    PutBe16(out, uint32_t(w));
    PutBe16(out, uint32_t(h));
    PutBe32(out, 0); // x, y
    // 8 planes, no masking, ByteRun1 compression and a pad byte.
    out.insert(out.end(), {8, 0, 1, 0});
    PutBe16(out, 0); // transparent colour
    // A pixel aspect of 1 to 1, then a page size equal to the picture size.
    out.insert(out.end(), {1, 1});
    PutBe16(out, uint32_t(w));
    PutBe16(out, uint32_t(h));

    // The CMAP length is fixed at 768, and one RGB triple is written per palette entry.
    PutChunkHeader(out, "CMAP", 768);
    for (const TPaletteEntry& e : image.palette)
        out.insert(out.end(), {e.red, e.green, e.blue});

    if (ranges)
        for (const IffRange& r : *ranges) {
            PutChunkHeader(out, "CRNG", 8);
            // The first two bytes of each CRNG are written as zero, and the reader skips them.
            PutBe16(out, 0);
            PutBe16(out, r.rate);
            PutBe16(out, r.flags);
            out.insert(out.end(), {r.low, r.high});
        }

    PutChunkHeader(out, "BODY", 0);
    const size_t bodyStart = out.size();
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* pixels = image.pixels.data() + y * w;
        if (!ilbm) {
            PackChunkyRow(pixels, size_t(w), out);
            continue;
        }
        // The row buffer is cleared for each row, because only the set bits are ORed in.
        std::fill(row.begin(), row.end(), 0);
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t v = pixels[x], mask = uint8_t(0x80 >> (x & 7));
            for (int p = 0; p < 8; ++p)
                if (v & (1 << p)) row[size_t(p * planeRow + (x >> 3))] |= mask;
        }
        // Each plane row is packed on its own, so runs never cross planes.
        for (int p = 0; p < 8; ++p)
            PackByteRun1(row.data() + p * planeRow, size_t(planeRow), out);
    }
    const size_t bodyLength = out.size() - bodyStart;
    if (bodyLength & 1) out.push_back(0);
    // The body's length counts its pad byte, as files of this program always have.
    const uint32_t stored = uint32_t(out.size() - bodyStart);
    // The BODY length sits in the four bytes just before bodyStart and is written big-endian.
    for (int i = 0; i < 4; ++i)
        out[bodyStart - 4 + size_t(i)] = uint8_t(stored >> (24 - 8 * i));
    // The FORM length counts everything after its own 8-byte header.
    const uint32_t formLength = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + size_t(i)] = uint8_t(formLength >> (24 - 8 * i));
    return true;
}

// ---- animations -----------------------------------------------------------------------------

namespace {

// Only the first chunk of each kind in a frame's FORM is kept.
struct FrameChunks {
    bool hasAnhd = false, hasDelta = false, hasCmap = false;
    std::span<const uint8_t> anhd, delta, cmap;
};

FrameChunks FindFrameChunks(std::span<const uint8_t> form) {
    FrameChunks found;
    ChunkWalker walker(form);
    Chunk chunk;
    while (walker.Next(chunk)) {
        if (chunk.Is("ANHD") && !found.hasAnhd) {
            found.hasAnhd = true;
            found.anhd = chunk.data;
        } else if (chunk.Is("DLTA") && !found.hasDelta) {
            found.hasDelta = true;
            found.delta = chunk.data;
        } else if (chunk.Is("CMAP") && !found.hasCmap) {
            found.hasCmap = true;
            found.cmap = chunk.data;
        }
    }
    return found;
}

// The tick count is at offset 14 and is taken as 1/60 seconds. It becomes milliseconds capped at
// 65535, so 6 ticks give 100. The caller must check that the chunk is long enough.
uint16_t DelayOf(std::span<const uint8_t> anhd) {
    const uint64_t ticks = Be32(anhd.data() + 14);
    return uint16_t(std::min<uint64_t>(ticks * 1000 / 60, 65535));
}

} // namespace

// Returns an empty string on success, or the message otherwise. All earlier state is dropped. Each
// nested FORM of type ILBM is kept without its type field, and other chunks are skipped.
std::string TIFF::Open(std::span<const uint8_t> file) {
    file_ = file;
    forms_.clear();
    recent_.clear();
    read_ = 0;
    first_ = IndexedImage{};
    const std::string invalid = Message("STRING_CONST.iff.error.invalidAnim");
    if (!IsId(file, 0, "FORM") || !IsId(file, 8, "ANIM")) return invalid;
    ChunkWalker walker(file.subspan(12));
    Chunk chunk;
    while (walker.Next(chunk))
        if (chunk.Is("FORM") && IsId(chunk.data, 0, "ILBM")) forms_.push_back(chunk.data.subspan(4));
    if (forms_.empty()) return invalid;

    std::span<const uint8_t> body;
    bool hasBody = false;
    // The first frame is read as a full picture, with the animation's own message for too many
    // colours.
    const Fault fault = ReadHeaderChunks(forms_[0], false, info_, body, hasBody);
    if (fault == Fault::Invalid) return invalid;
    if (fault == Fault::Colours) return Message("STRING_CONST.iff.error.animColours");
    if (fault != Fault::None) return ImageMessage(fault);
    if (!hasBody) return Message("STRING_CONST.iff.error.chunkNotFound");
    std::string error;
    if (!DecodeBody(body, info_, first_, error, "STRING_CONST.iff.error.loadingAnim")) return error;
    // palette_ is the running palette that later CMAP chunks change.
    first_.colours = 256;
    palette_ = first_.palette;
    return {};
}

// Up to 3 stored frames are counted as they are. Otherwise every frame is decoded with a separate
// reader, so this reader's position is untouched. When the last two frames equal the first two,
// they are dropped: 10 stored frames whose frames 8 and 9 match frames 0 and 1 count as 8.
std::string TIFF::CountFrames(int& frames) const {
    frames = StoredFrames();
    if (frames <= 3) return {};
    TIFF probe;
    std::string error = probe.Open(file_);
    if (!error.empty()) return error;
    IndexedImage frame, first, second;
    uint16_t delay = 0;
    std::vector<IndexedImage> last(2);
    for (int k = 0; k < frames; ++k) {
        error = probe.ReadFrame(frame, delay);
        if (!error.empty()) return error;
        if (k == 0) first = frame;
        if (k == 1) second = frame;
        if (k >= frames - 2) last[size_t(k - (frames - 2))] = frame;
    }
    const auto same = [](const IndexedImage& a, const IndexedImage& b) {
        return a.pixels == b.pixels && a.palette == b.palette;
    };
    if (same(last[0], first) && same(last[1], second)) frames -= 2;
    return {};
}

std::string TIFF::ReadFrame(IndexedImage& frame, uint16_t& delay) {
    const std::string invalid = Message("STRING_CONST.iff.error.invalidAnim");
    // Fails once every stored frame has been read, or when Open did not decode the first frame.
    if (read_ >= StoredFrames() || first_.pixels.empty()) return invalid;
    const int k = read_;
    const FrameChunks chunks = FindFrameChunks(forms_[size_t(k)]);
    if (k == 0) {
        frame = first_;
        // The first frame seldom has a header of its own; it then stays as long as the second.
        delay = 0;
        if (chunks.hasAnhd && chunks.anhd.size() >= kAnhdSize)
            delay = DelayOf(chunks.anhd);
        else if (StoredFrames() > 1) {
            const FrameChunks next = FindFrameChunks(forms_[1]);
            if (next.hasAnhd && next.anhd.size() >= kAnhdSize) delay = DelayOf(next.anhd);
        }
    } else {
        if (!chunks.hasAnhd || !chunks.hasDelta) return Message("STRING_CONST.iff.error.chunkNotFound");
        // Only ANHD operation 5 is accepted.
        if (chunks.anhd.size() < kAnhdSize || chunks.anhd[0] != 5) return invalid;
        int interleave = chunks.anhd[18];
        // The interleave is at offset 18, and 0 means 2, so frame k is patched from frame k - 2.
        if (interleave == 0) interleave = 2;
        // Players keep two screens; a frame further back than that is not something they can patch.
        if (interleave > 2) return invalid;
        // recent_ holds the last one or two frames, the oldest being frame k - size. At k = 5 with
        // frames 3 and 4 held and interleave 2, frame 3 at index 0 is copied. Frame 1 is patched
        // from frame 0.
        const int source = std::max(0, k - interleave);
        const int oldest = k - int(recent_.size());
        frame = recent_[size_t(source - oldest)];
        // Bit 1 of the bits field at offset 20 makes the delta toggle bits instead of setting
        // them.
        const bool exclusiveOr = (Be32(chunks.anhd.data() + 20) & 2) != 0;
        std::string error = ApplyDelta(chunks.delta, frame, exclusiveOr);
        if (!error.empty()) return error;
        // The new colours stay in palette_ for every later frame.
        if (chunks.hasCmap) {
            const size_t entries = std::min<size_t>(chunks.cmap.size() / 3, 256);
            for (size_t i = 0; i < entries; ++i)
                palette_[i] = {chunks.cmap[i * 3], chunks.cmap[i * 3 + 1], chunks.cmap[i * 3 + 2], 0};
        }
        frame.palette = palette_;
        delay = DelayOf(chunks.anhd);
    }
    frame.colours = 256;
    recent_.push_back(frame);
    // Only the two most recent frames are kept, which is all that an interleave of at most 2
    // needs.
    if (recent_.size() > 2) recent_.erase(recent_.begin());
    ++read_;
    return {};
}

// The delta starts with 16 big-endian plane offsets. Only the first `planes` are used, and an
// offset of 0 leaves that plane unchanged. Each plane is a run of byte columns, each column 8
// pixels wide and walked from the top row down.
std::string TIFF::ApplyDelta(std::span<const uint8_t> delta, IndexedImage& frame, bool exclusiveOr) const {
    const std::string broken = Message("STRING_CONST.iff.error.loadingAnim");
    if (delta.size() < kDeltaOffsets * 4) return broken;
    const int64_t w = frame.width, h = frame.height, columns = PlaneRowBytes(w);
    for (int p = 0; p < info_.planes; ++p) {
        const uint32_t offset = Be32(delta.data() + p * 4);
        if (offset == 0) continue;
        if (offset >= delta.size()) return broken;
        size_t pos = offset;
        const uint8_t bit = uint8_t(1 << p);
        auto put = [&](int64_t column, int64_t row, uint8_t value) {
            if (row >= h) return;
            // Rows past the height are dropped. In a padding column past the width, the count is
            // at most zero, so nothing is written: with a width of 20, column 3 gives -4.
            uint8_t* out = frame.pixels.data() + row * w + column * 8;
            const int64_t count = std::min<int64_t>(8, w - column * 8);
            for (int64_t b = 0; b < count; ++b) {
                const bool on = value & (0x80 >> b);
                if (exclusiveOr) {
                    if (on) out[b] ^= bit;
                } else {
                    // Without exclusive or, bit p is set or cleared to match the delta bit.
                    out[b] = uint8_t(on ? out[b] | bit : out[b] & ~bit);
                }
            }
        };
        for (int64_t column = 0; column < columns; ++column) {
            if (pos >= delta.size()) return broken;
            // Each column begins with its count of operations.
            int ops = delta[pos++];
            int64_t row = 0;
            while (ops-- > 0) {
                if (pos >= delta.size()) return broken;
                const uint8_t op = delta[pos++];
                // Operation 0 repeats one byte for a count of rows.
                if (op == 0) {
                    if (delta.size() - pos < 2) return broken;
                    const int count = delta[pos], value = delta[pos + 1];
                    pos += 2;
                    for (int i = 0; i < count; ++i)
                        put(column, row++, uint8_t(value));
                } else if (op & 0x80) {
                    const size_t count = op & 0x7F;
                    if (delta.size() - pos < count) return broken;
                    for (size_t i = 0; i < count; ++i)
                        put(column, row++, delta[pos + i]);
                    pos += count;
                } else {
                    // Any other operation skips that many rows and leaves them unchanged.
                    row += op;
                }
            }
        }
    }
    return {};
}

} // namespace quillet
