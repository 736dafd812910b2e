/*
 * Reads and writes AVI files with a single video stream of device-independent bitmaps: 8-, 16-,
 * 24- and 32-bit uncompressed pictures, bit-field pictures and 8-bit RLE. AviReader walks the RIFF
 * chunks once, in Open or OpenMemory, and records the header values and the position of each
 * sample of the first video stream. ReadFrame then decodes those samples in order, applying
 * palette-change samples as it meets them and repeating the last picture for empty ones. AviWriter
 * writes every header in Start with zeroed counts and sizes, appends samples through AddFrame, and
 * starts OpenDML 'AVIX' chunks when the size limit is near. Finish then writes the indexes and
 * patches the placeholders before the save is committed. DecodeAvi and EncodeAvi wrap both classes
 * for whole files in memory, and the free helpers convert between frame delays and stream rate and
 * scale.
 */
#include "formats/avi_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file.h"
#include "formats/file_bytes.h"
#include "formats/limits.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace quillet {

namespace {

// Puts the first character in the lowest byte, as RIFF stores its words little-endian, so a tag
// compares equal to the word read at its position in the file.
constexpr uint32_t Fourcc(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

constexpr uint32_t kRiff = Fourcc("RIFF"), kList = Fourcc("LIST"), kAvi = Fourcc("AVI "),
                   kAvix = Fourcc("AVIX"), kHdrl = Fourcc("hdrl"), kAvih = Fourcc("avih"),
                   kStrl = Fourcc("strl"), kStrh = Fourcc("strh"), kStrf = Fourcc("strf"),
                   kVids = Fourcc("vids"), kMovi = Fourcc("movi"), kRec = Fourcc("rec "),
                   kIdx1 = Fourcc("idx1"), kIndx = Fourcc("indx"), kOdml = Fourcc("odml"),
                   kDmlh = Fourcc("dmlh");

// The bitmap compression codes of the standard bitmap info header: plain RGB, 8-bit run-length and
// bit-field masks.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiBitFields = 3;
// The key-frame flag of an entry in the old 'idx1' index.
constexpr uint32_t kKeyFrame = 0x10;
// Slots reserved in the super index, which also bounds how many RIFF chunks one written file may
// have.
constexpr int kSuperIndexEntries = 256;
// Byte sizes of the stream header, main header and extended header bodies as written.
constexpr int kStrhSize = 56, kAvihSize = 56, kDmlhSize = 248;

std::string OpenError() {
    return Text("STRING_CONST.avi.error.open");
}
std::string Unsupported() {
    return Text("STRING_CONST.avi.error.unsupported");
}
std::string ReadError() {
    return Text("STRING_CONST.0037");
}

// RIFF chunk bodies are padded to an even length, so 7 becomes 8 and 8 stays 8.
int64_t Even(int64_t n) {
    return n + (n & 1);
}

// Bytes per row of a device-independent bitmap: whole 32-bit words.
int64_t DibStride(int64_t width, int bits) {
    // For example, width 5 at 24 bits gives (120 + 31) / 32 = 4 words, which is 16 bytes.
    return (width * bits + 31) / 32 * 4;
}

// Position and width of a bit-field mask, so the component can be widened to 8 bits.
struct Field {
    int shift = 0;
    int bits = 0;
};
// Only the lowest contiguous run of set bits counts: 0x03E0 gives shift 5 and 5 bits, and a zero
// mask gives 0 bits, which Widen turns into 0.
Field FieldOf(uint32_t mask) {
    Field f;
    if (!mask) return f;
    while (!(mask & 1)) {
        mask >>= 1;
        ++f.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++f.bits;
    }
    return f;
}
// A narrower field is shifted up without filling the low bits, so a 5-bit 31 becomes 248. A field
// wider than 8 bits keeps only its top 8.
uint8_t Widen(uint32_t value, const Field& f) {
    if (f.bits == 0) return 0;
    const uint32_t v = (value >> f.shift) & ((1u << f.bits) - 1);
    return f.bits >= 8 ? uint8_t(v >> (f.bits - 8)) : uint8_t(v << (8 - f.bits));
}

} // namespace

// Handler codes are compared case by case, and any unlisted code, zero included, is read as 24-bit
// RGB.
TAviForm AviFormOfHandler(uint32_t handler) {
    if (handler == Fourcc("mrle") || handler == Fourcc("MRLE") || handler == Fourcc("RLE8")) return TAviForm::Rle8;
    if (handler == Fourcc("DIB8")) return TAviForm::Indexed8;
    if (handler == Fourcc("DB16")) return TAviForm::Rgb16;
    if (handler == Fourcc("DB32")) return TAviForm::Rgb32;
    return TAviForm::Rgb24;
}

// Rgb24, and any value outside the switch, yields handler 0.
uint32_t AviHandlerOfForm(TAviForm form) {
    switch (form) {
    case TAviForm::Rle8: return Fourcc("mrle");
    case TAviForm::Indexed8: return Fourcc("DIB8");
    case TAviForm::Rgb16: return Fourcc("DB16");
    case TAviForm::Rgb32: return Fourcc("DB32");
    case TAviForm::Rgb24: break;
    }
    return 0;
}

// Uses scale / rate seconds when both are set; otherwise it falls back to the main header's
// microseconds per frame. For example, scale 1 and rate 15 give 66.67 ms, which rounds to 67, and
// the result is clamped to 0..65535.
uint16_t AviDelay(uint32_t scale, uint32_t rate, uint32_t microSecondsPerFrame) {
    double ms = 0;
    if (rate != 0 && scale != 0)
        ms = 1000.0 * double(scale) / double(rate);
    else
        ms = double(microSecondsPerFrame) / 1000.0;
    return uint16_t(std::clamp(std::nearbyint(ms), 0.0, 65535.0));
}

// Each delay is floored to a multiple of 20 ms and h becomes the greatest common divisor of the
// non-zero ones. Delays 40 and 100 give h 20, so rate 1000/20 = 50 and scale 1. Delays 1500 and
// 3000 give h 1500, which is cut to gcd(1000, 1500) = 500, so rate 2 and scale 1. When every delay
// is under 20, h stays 0 and is raised to 20.
void AviRateForDelays(const std::vector<uint16_t>& delays, uint32_t& rate, uint32_t& scale) {
    uint32_t h = 0;
    for (uint16_t d : delays) {
        const uint32_t rounded = d / 20u * 20u;
        if (rounded) h = h ? std::gcd(h, rounded) : rounded;
    }
    // Above one second, h is reduced so that 1000 / common stays a whole rate.
    if (h > 1000) h = std::gcd(1000u, h);
    if (h < 20) h = 20;
    const uint32_t common = std::gcd(1000u, h);
    rate = 1000 / common;
    scale = h / common;
}

// The number of samples that make up one delay at the chosen rate. Delay 100 at rate 50 and scale
// 1 gives 100 * 50 / 1000 = 5; the result is kept between 1 and 65535.
int AviRepeatsForDelay(uint16_t delay, uint32_t rate, uint32_t scale) {
    if (rate == 0 || scale == 0) return 1;
    const double rounded = double(delay / 20u * 20u);
    const double n = std::nearbyint(rounded * double(rate) / (1000.0 * double(scale)));
    return std::max(1, int(std::min(n, 65535.0)));
}

// ---- reader ---------------------------------------------------------------------------------------

AviReader::AviReader() = default;
AviReader::~AviReader() = default;

// The file stays open in file_ while frames are read, because samples are fetched from it on
// demand.
std::string AviReader::Open(const std::string& fileName) {
    file_ = std::make_unique<TFile>();
    file_->AssignName(fileName);
    if (!file_->OpenRead()) return OpenError();
    size_ = file_->GetSize();
    if (size_ < 0) return OpenError();
    inMemory_ = false;
    return Parse();
}

// Takes ownership of the bytes; every later read comes from memory_.
std::string AviReader::OpenMemory(std::vector<uint8_t> bytes) {
    memory_ = std::move(bytes);
    inMemory_ = true;
    size_ = int64_t(memory_.size());
    return Parse();
}

// Written as count > size_ - offset rather than offset + count > size_, so large offsets cannot
// overflow. Any range that reaches past the file fails and reads nothing.
bool AviReader::ReadAt(int64_t offset, void* destination, int64_t count) {
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    if (inMemory_) {
        std::memcpy(destination, memory_.data() + offset, size_t(count));
        return true;
    }
    // Chunk headers lie far apart: reading them through the stream's buffer would refill it each time.
    if (const int fd = file_->Handle(); fd >= 0) {
        auto* out = static_cast<uint8_t*>(destination);
        for (int64_t done = 0; done < count;) {
            const ssize_t n = ::pread(fd, out + done, size_t(count - done), off_t(offset + done));
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    // Without a handle the reader seeks only when it is not already at the offset.
    return (file_->GetPosition() == offset || file_->Seek(offset)) && file_->ReadExact(destination, count);
}

// Every piece of per-file state is reset, so Open can be called again on the same reader.
std::string AviReader::Parse() {
    info_ = {};
    samples_.clear();
    next_ = 0;
    framesRead_ = 0;
    failed_ = false;
    haveFormat_ = false;
    videoStream_ = -1;
    haveLast_ = false;
    uint8_t head[12];
    if (!ReadAt(0, head, 12) || GetU32(head, 0) != kRiff || GetU32(head, 8) != kAvi) return OpenError();
    // Each RIFF chunk ('AVI ', then OpenDML's 'AVIX') holds lists; a size that claims more than the file
    // holds is cut to the file.
    int64_t riff = 0;
    bool first = true;
    // Loops over the RIFF chunks in turn. The first must be 'AVI ' and each later one 'AVIX';
    // anything else ends the walk with what has been found so far.
    while (riff + 12 <= size_) {
        if (!ReadAt(riff, head, 12)) break;
        if (GetU32(head, 0) != kRiff || GetU32(head, 8) != (first ? kAvi : kAvix)) break;
        // A chunk's end is clamped to the file, so a truncated file still yields the samples it
        // holds.
        const int64_t end = std::min<int64_t>(size_, riff + 8 + int64_t(GetU32(head, 4)));
        int64_t at = riff + 12;
        while (at + 8 <= end) {
            uint8_t chunk[12];
            if (!ReadAt(at, chunk, 8)) break;
            const uint32_t id = GetU32(chunk, 0);
            const int64_t size = GetU32(chunk, 4);
            const int64_t body = at + 8, bodyEnd = std::min(end, body + size);
            // Bytes 8 to 11 of chunk receive the list type.
            if (id == kList && body + 4 <= bodyEnd && ReadAt(body, chunk + 8, 4)) {
                const uint32_t type = GetU32(chunk, 8);
                // Headers are taken from the first RIFF chunk only. A movie list is scanned in any
                // chunk, but only once a video stream is known, because ScanMovie needs its
                // number.
                if (type == kHdrl && first) {
                    std::string error = ParseHeaders(body + 4, bodyEnd);
                    if (!error.empty()) return error;
                } else if (type == kMovi) {
                    if (videoStream_ < 0) return Unsupported();
                    ScanMovie(body + 4, bodyEnd, 0);
                }
            }
            // A size that runs past end puts at beyond end and stops the loop.
            at = body + Even(size);
        }
        first = false;
        // The next RIFF chunk is found from the declared size, not the clamped end.
        riff = riff + 8 + Even(int64_t(GetU32(head, 4)));
        // The same cap as in ScanMovie: at most twice kAviMaxFrames samples, palette changes
        // included.
        if (int(samples_.size()) >= kAviMaxFrames * 2) break;
    }
    if (videoStream_ < 0 || !haveFormat_) return OpenError();
    // Only picture samples count as frames; palette changes are applied while reading.
    int frames = 0;
    for (const Sample& s : samples_)
        if (!s.paletteChange) ++frames;
    info_.frameCount = std::min(frames, kAviMaxFrames);
    info_.delay = AviDelay(info_.scale, info_.rate, info_.microSecondsPerFrame);
    return {};
}

// Walks the children of 'hdrl'. Each 'strl' list is numbered in order, because that number names
// the stream's chunks in the movie list.
std::string AviReader::ParseHeaders(int64_t begin, int64_t end) {
    int stream = 0;
    for (int64_t at = begin; at + 8 <= end;) {
        uint8_t chunk[12];
        if (!ReadAt(at, chunk, 8)) break;
        const uint32_t id = GetU32(chunk, 0);
        const int64_t size = GetU32(chunk, 4);
        const int64_t body = at + 8, bodyEnd = std::min(end, body + size);
        if (id == kAvih && bodyEnd - body >= 4) {
            uint8_t avih[4];
            // The first word of 'avih' is the microseconds per frame, used when the stream header
            // has no rate.
            if (ReadAt(body, avih, 4)) info_.microSecondsPerFrame = GetU32(avih, 0);
        } else if (id == kList && body + 4 <= bodyEnd && ReadAt(body, chunk + 8, 4) && GetU32(chunk, 8) == kStrl) {
            std::string error = ParseStreamList(body + 4, bodyEnd, stream++);
            if (!error.empty()) return error;
        }
        at = body + Even(size);
    }
    return {};
}

// Only the first video stream is taken. Lists after it return at once, and a non-video 'strh' ends
// the list early.
std::string AviReader::ParseStreamList(int64_t begin, int64_t end, int stream) {
    if (videoStream_ >= 0) return {};
    bool video = false;
    for (int64_t at = begin; at + 8 <= end;) {
        uint8_t chunk[8];
        if (!ReadAt(at, chunk, 8)) break;
        const uint32_t id = GetU32(chunk, 0);
        const int64_t size = GetU32(chunk, 4);
        const int64_t body = at + 8, bodyEnd = std::min(end, body + size);
        const int64_t length = bodyEnd - body;
        // In the stream header, offset 0 is the stream type, 20 the scale and 24 the rate.
        if (id == kStrh && length >= 32) {
            uint8_t strh[32];
            if (!ReadAt(body, strh, 32)) return OpenError();
            if (GetU32(strh, 0) != kVids) return {};
            video = true;
            info_.scale = GetU32(strh, 20);
            info_.rate = GetU32(strh, 24);
        } else if (id == kStrf && video) {
            if (length < 40) return OpenError();
            // The format header, its bit-field masks and its palette: at most 40 + 1024 bytes are used.
            std::vector<uint8_t> strf(size_t(std::min<int64_t>(length, 40 + 12 + 1024)));
            if (!ReadAt(body, strf.data(), int64_t(strf.size()))) return OpenError();
            // Fields of the bitmap info header: size at 0, width at 4, height at 8, bit count at
            // 14, compression at 16 and colours used at 32.
            const uint32_t headerSize = GetU32(strf, 0);
            const int32_t width = int32_t(GetU32(strf, 4));
            const int32_t height = int32_t(GetU32(strf, 8));
            const int bits = int(GetU16(strf, 14));
            const uint32_t compression = GetU32(strf, 16);
            const uint32_t used = GetU32(strf, 32);
            // The header must lie within the chunk, since the palette is read from headerSize on.
            if (headerSize < 40 || headerSize > length) return OpenError();
            const int64_t absHeight = height < 0 ? -int64_t(height) : int64_t(height);
            if (width <= 0 || absHeight <= 0) return OpenError();
            if (PictureTooLarge(width, absHeight)) return TooLargeError(width, absHeight);
            // RLE pictures must be stored bottom-up, so a negative height with RLE is refused.
            const bool supported = (compression == kBiRgb && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                                   (compression == kBiRle8 && bits == 8 && height > 0) ||
                                   (compression == kBiBitFields && (bits == 16 || bits == 32));
            if (!supported) return Unsupported();
            info_.width = width;
            info_.height = int32_t(absHeight);
            info_.topDown = height < 0;
            info_.bitsPerPixel = bits;
            info_.compression = compression;
            if (compression == kBiBitFields) {
                // The masks follow the first 40 bytes, inside larger headers or after a 40-byte one.
                const size_t at = 40;
                // A 40-byte header with no masks after it is refused.
                if (strf.size() < at + 12) return OpenError();
                for (int i = 0; i < 3; ++i)
                    masks_[i] = GetU32(strf, at + size_t(4 * i));
            } else if (bits == 16) {
                // Plain 16-bit pictures use 5-5-5 masks; plain 24- and 32-bit ones use 8-8-8.
                masks_[0] = 0x7C00;
                masks_[1] = 0x03E0;
                masks_[2] = 0x001F;
            } else {
                masks_[0] = 0xFF0000;
                masks_[1] = 0x00FF00;
                masks_[2] = 0x0000FF;
            }
            if (bits == 8) {
                // Colours present: the used count (256 when 0), never more than 256 nor than the bytes hold.
                int64_t colours = used == 0 || used > 256 ? 256 : int64_t(used);
                // For example, 16 colours used after a 40-byte header in a 104-byte chunk give
                // min(16, 64 / 4) = 16 colours.
                colours = std::min<int64_t>(colours, (int64_t(strf.size()) - headerSize) / 4);
                colours = std::max<int64_t>(colours, 0);
                // Entries beyond the colours read stay zero.
                palette_ = {};
                for (int64_t i = 0; i < colours; ++i) {
                    const size_t p = size_t(headerSize + i * 4);
                    // The file stores each colour as blue, green, red and a reserved byte, so the
                    // bytes are taken in reverse order.
                    palette_[size_t(i)] = {strf[p + 2], strf[p + 1], strf[p], 0};
                }
                info_.paletteColours = int(colours);
            }
            haveFormat_ = true;
            videoStream_ = stream;
        }
        at = body + Even(size);
    }
    return {};
}

void AviReader::ScanMovie(int64_t begin, int64_t end, int depth) {
    // Stream chunk ids start with the stream number in two decimal digits, so stream 0 reads
    // "00db", "00dc" or "00pc".
    const uint8_t tens = uint8_t('0' + videoStream_ / 10 % 10), ones = uint8_t('0' + videoStream_ % 10);
    for (int64_t at = begin; at + 8 <= end;) {
        if (int(samples_.size()) >= kAviMaxFrames * 2) return;
        uint8_t chunk[12];
        if (!ReadAt(at, chunk, 8)) return;
        const uint32_t id = GetU32(chunk, 0);
        const int64_t size = GetU32(chunk, 4);
        const int64_t body = at + 8;
        if (id == kList) {
            // 'rec ' lists are followed two levels deep at most; other lists are skipped.
            if (depth < 2 && body + 4 <= end && ReadAt(body, chunk + 8, 4) && GetU32(chunk, 8) == kRec)
                ScanMovie(body + 4, std::min(end, body + size), depth + 1);
        } else if (chunk[0] == tens && chunk[1] == ones) {
            // A chunk cut short by the end of the file is left out.
            if (body + size > end) return;
            const bool palette = chunk[2] == 'p' && chunk[3] == 'c';
            const bool picture = (chunk[2] == 'd' && (chunk[3] == 'b' || chunk[3] == 'c'));
            // Only the body offset and size are kept; the bytes are read later by ReadFrame.
            if (palette || picture) samples_.push_back({body, uint32_t(size), palette});
        }
        at = body + Even(size);
    }
}

// A palette change holds a first entry, a count where 0 means 256, and two bytes before the
// entries, which are stored as red, green, blue and flags. For example, first 250 with count 0
// asks for 256 entries and is cut to 6, so the palette's end is never passed.
void AviReader::ApplyPaletteChange(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return;
    const int firstEntry = bytes[0];
    int count = bytes[1] == 0 ? 256 : bytes[1];
    count = std::min<int>({count, 256 - firstEntry, int((bytes.size() - 4) / 4)});
    for (int i = 0; i < count; ++i) {
        const size_t p = 4 + size_t(i) * 4;
        palette_[size_t(firstEntry + i)] = {bytes[p], bytes[p + 1], bytes[p + 2], 0};
    }
}

// failed_ is sticky: after any error, or once frameCount frames have been returned, every call
// fails. Palette changes met on the way are applied and passed over until a picture is decoded.
std::string AviReader::ReadFrame(AviFrame& frame) {
    if (failed_ || framesRead_ >= info_.frameCount) {
        failed_ = true;
        return ReadError();
    }
    while (next_ < samples_.size()) {
        const Sample sample = samples_[next_++];
        // The sample size comes from the file, so it is checked before the buffer is allocated.
        if (!MayAllocate(sample.size)) {
            failed_ = true;
            return Text("STRING_CONST.0016");
        }
        std::vector<uint8_t> bytes(sample.size);
        if (!ReadAt(sample.offset, bytes.data(), int64_t(bytes.size()))) {
            failed_ = true;
            return ReadError();
        }
        if (sample.paletteChange) {
            ApplyPaletteChange(bytes);
            continue;
        }
        std::string error = Decode(bytes, frame);
        if (!error.empty()) {
            failed_ = true;
            return error;
        }
        ++framesRead_;
        return {};
    }
    failed_ = true;
    return ReadError();
}

std::string AviReader::Decode(const std::vector<uint8_t>& bytes, AviFrame& frame) {
    const int64_t w = info_.width, h = info_.height;
    const int bits = info_.bitsPerPixel;
    const uint64_t area = uint64_t(w) * uint64_t(h);
    // The check covers the largest output, four bytes per pixel.
    if (!MayAllocate(area * 4)) return Text("STRING_CONST.0016");
    // An empty sample repeats the picture before it (with the palette as it is now).
    if (bytes.empty() && haveLast_) {
        frame = last_;
        if (frame.indexed) {
            frame.indexedImage.palette = palette_;
        }
        return {};
    }
    if (bits == 8) {
        // plane_ persists between frames, so an RLE change frame overwrites only the pixels it
        // encodes. It is cleared only when its size changes.
        if (plane_.size() != area) plane_.assign(area, 0);
        if (info_.compression == kBiRle8) {
            // Rows bottom-up; escapes: 0 0 end of line, 0 1 end of picture, 0 2 dx dy move, 0 n literal.
            int64_t x = 0, y = h - 1;
            size_t p = 0;
            while (p + 1 < bytes.size()) {
                const uint8_t count = bytes[p], value = bytes[p + 1];
                p += 2;
                if (count > 0) {
                    for (int i = 0; i < count; ++i, ++x)
                        if (x < w && y >= 0) plane_[size_t(y * w + x)] = value;
                } else if (value == 0) {
                    x = 0;
                    --y;
                } else if (value == 1) {
                    break;
                } else if (value == 2) {
                    // A move escape or a literal without enough bytes left ends the picture with
                    // what has been decoded.
                    if (p + 1 >= bytes.size()) break;
                    x += bytes[p];
                    y -= bytes[p + 1];
                    p += 2;
                } else {
                    if (p + value > bytes.size()) break;
                    for (int i = 0; i < value; ++i, ++x)
                        if (x < w && y >= 0) plane_[size_t(y * w + x)] = bytes[p + size_t(i)];
                    // Literal runs are padded to an even length.
                    p += value + (value & 1);
                }
                if (y < 0) break;
            }
        } else {
            const int64_t stride = DibStride(w, 8);
            // Only the last row may lack its padding. For example, width 5 and height 3 give
            // stride 8, so 8 * 2 + 5 = 21 bytes are needed.
            if (int64_t(bytes.size()) < stride * (h - 1) + w) return ReadError();
            for (int64_t row = 0; row < h; ++row) {
                // Bottom-up rows are flipped so that row 0 of the plane is the top.
                const int64_t y = info_.topDown ? row : h - 1 - row;
                std::memcpy(plane_.data() + y * w, bytes.data() + row * stride, size_t(w));
            }
        }
        frame.indexed = true;
        frame.indexedImage.width = int32_t(w);
        frame.indexedImage.height = int32_t(h);
        // The plane is copied into the frame, so plane_ stays as the base for the next change
        // frame.
        frame.indexedImage.pixels = plane_;
        frame.indexedImage.palette = palette_;
        // An indexed frame always reports 256 colours, whatever the header listed.
        frame.indexedImage.colours = 256;
        frame.rgba = {};
    } else {
        const int64_t stride = DibStride(w, bits);
        const int64_t bytesPerPixel = bits / 8;
        // The same size rule as for 8 bits, with bytesPerPixel bytes per pixel in the last row.
        if (int64_t(bytes.size()) < stride * (h - 1) + w * bytesPerPixel) return ReadError();
        // 24-bit pixels ignore the masks and copy blue, green and red as stored.
        const Field r = FieldOf(masks_[0]), g = FieldOf(masks_[1]), b = FieldOf(masks_[2]);
        frame.indexed = false;
        frame.indexedImage = {};
        frame.rgba.width = int32_t(w);
        frame.rgba.height = int32_t(h);
        frame.rgba.hasAlpha = false;
        // Alpha is set to 255 here and no pixel changes it.
        frame.rgba.bgra.assign(area * 4, 255);
        for (int64_t row = 0; row < h; ++row) {
            const int64_t y = info_.topDown ? row : h - 1 - row;
            const uint8_t* in = bytes.data() + row * stride;
            uint8_t* out = frame.rgba.bgra.data() + y * w * 4;
            for (int64_t x = 0; x < w; ++x, in += bytesPerPixel, out += 4) {
                if (bits == 24) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    continue;
                }
                // 16-bit pixels are little-endian words. With 5-5-5 masks, 0x7FFF widens to 248 in
                // each channel.
                const uint32_t v = bits == 16 ? uint32_t(in[0] | in[1] << 8) : GetU32(in, 0);
                out[0] = Widen(v, b);
                out[1] = Widen(v, g);
                out[2] = Widen(v, r);
            }
        }
    }
    // Kept so that an empty sample can repeat this picture.
    last_ = frame;
    haveLast_ = true;
    return {};
}

// ---- writer ---------------------------------------------------------------------------------------

AviWriter::AviWriter() = default;

// An unfinished file is abandoned. After Finish, save_ is already reset, so nothing happens here.
AviWriter::~AviWriter() {
    if (save_) save_->Abandon();
}

std::string AviWriter::Create(const std::string& fileName, int32_t width, int32_t height,
                              const AviWriteOptions& options, const TPaletteEntries& palette) {
    // Calling Create again drops any file begun before.
    if (save_) save_->Abandon();
    inMemory_ = false;
    name_ = fileName;
    save_ = std::make_unique<TSafeSave>(fileName);
    if (!save_->Begin()) {
        save_.reset();
        return Text("STRING_CONST.001A");
    }
    // On failure, the half-written file is abandoned and save_ is left empty.
    std::string error = Start(width, height, options, palette);
    if (!error.empty()) {
        save_->Abandon();
        save_.reset();
    }
    return error;
}

std::string AviWriter::CreateMemory(int32_t width, int32_t height, const AviWriteOptions& options,
                                    const TPaletteEntries& palette) {
    // Any file begun before is abandoned; the output then goes to bytes_.
    if (save_) save_->Abandon();
    save_.reset();
    inMemory_ = true;
    bytes_.clear();
    return Start(width, height, options, palette);
}

// written_ is the offset of the next byte, used for the index entries and to return after patches.
bool AviWriter::Emit(const std::vector<uint8_t>& bytes) {
    if (inMemory_) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    } else if (!save_ || !save_->File().WriteAll(bytes.data(), int64_t(bytes.size()))) {
        return false;
    }
    written_ += int64_t(bytes.size());
    return true;
}

// Overwrites bytes already emitted. For a file, the position goes back to written_ so the next
// Emit appends.
bool AviWriter::Patch(int64_t offset, const std::vector<uint8_t>& bytes) {
    if (inMemory_) {
        if (offset < 0 || offset + int64_t(bytes.size()) > int64_t(bytes_.size())) return false;
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
        return true;
    }
    TFile& file = save_->File();
    return file.Seek(offset) && file.WriteAll(bytes.data(), int64_t(bytes.size())) && file.Seek(written_);
}

namespace {

// The four bytes PutU32 writes for v, used by the patches.
std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> out;
    PutU32(out, v);
    return out;
}

int BitsOf(TAviForm form) {
    switch (form) {
    case TAviForm::Rgb32: return 32;
    case TAviForm::Rgb16: return 16;
    case TAviForm::Indexed8:
    case TAviForm::Rle8: return 8;
    case TAviForm::Rgb24: break;
    }
    return 24;
}

// Stream 0's chunk id: 'dc' for RLE samples, 'db' for uncompressed ones.
uint32_t ChunkIdOf(TAviForm form) {
    return form == TAviForm::Rle8 ? Fourcc("00dc") : Fourcc("00db");
}

} // namespace

// Writes everything before the first sample: the RIFF head, 'hdrl' with 'avih', a 'strl' holding
// 'strh', 'strf' and the super index 'indx', an 'odml' list, and the opening of the movie list.
// Counts and sizes are zero here and their offsets are kept, so CloseRiff and Finish can patch
// them.
std::string AviWriter::Start(int32_t width, int32_t height, const AviWriteOptions& options,
                             const TPaletteEntries& palette) {
    open_ = false;
    if (width <= 0 || height <= 0 || PictureTooLarge(width, height)) return TooLargeError(width, height);
    width_ = width;
    height_ = height;
    options_ = options;
    // A zero rate or scale becomes 1/1, one frame per second, which also keeps the division below
    // safe.
    if (options_.rate == 0 || options_.scale == 0) options_.rate = options_.scale = 1;
    palette_ = palette;
    written_ = 0;
    samples_ = 0;
    pictures_ = 0;
    parts_.clear();
    previous_.clear();
    const int bits = BitsOf(options_.form);
    const bool indexed = bits == 8;
    // Clamped because the header fields are 32-bit.
    const uint32_t imageSize = uint32_t(std::min<int64_t>(DibStride(width, bits) * height, 0xFFFFFFFF));

    std::vector<uint8_t> h;
    PutBytes(h, "RIFF", 4);
    PutU32(h, 0); // patched
    PutBytes(h, "AVI ", 4);
    PutBytes(h, "LIST", 4);
    // The offset of the 'hdrl' list's size field, filled in once the list is complete.
    const size_t hdrlSize = h.size();
    PutU32(h, 0);
    PutBytes(h, "hdrl", 4);
    // Main header.
    PutBytes(h, "avih", 4);
    PutU32(h, kAvihSize);
    // Points at the first 'avih' field; offset 16 from here is the total frame count patched by
    // CloseRiff.
    mainHeaderOffset_ = int64_t(h.size());
    // For example, scale 1 and rate 50 give 20000 microseconds.
    const uint64_t micro = uint64_t(1000000) * options_.scale / options_.rate;
    PutU32(h, uint32_t(std::min<uint64_t>(micro, 0xFFFFFFFF)));
    PutU32(h, 0); // max bytes per second
    PutU32(h, 0);
    PutU32(h, 0x10 | 0x800); // has index, trust chunk types
    PutU32(h, 0);            // total frames of the first RIFF, patched
    PutU32(h, 0);
    PutU32(h, 1); // streams
    PutU32(h, imageSize);
    PutU32(h, uint32_t(width));
    PutU32(h, uint32_t(height));
    for (int i = 0; i < 4; ++i)
        PutU32(h, 0);
    // Stream list.
    PutBytes(h, "LIST", 4);
    const size_t strlSize = h.size();
    PutU32(h, 0);
    PutBytes(h, "strl", 4);
    PutBytes(h, "strh", 4);
    PutU32(h, kStrhSize);
    // Points at the stream type; offset 32 from here is the stream length patched by Finish.
    streamHeaderOffset_ = int64_t(h.size());
    PutBytes(h, "vids", 4);
    PutU32(h, options_.form == TAviForm::Rle8 ? Fourcc("mrle") : 0);
    PutU32(h, 0); // flags
    PutU16(h, 0);
    PutU16(h, 0);
    PutU32(h, 0); // initial frames
    PutU32(h, options_.scale);
    PutU32(h, options_.rate);
    PutU32(h, 0); // start
    PutU32(h, 0); // length, patched
    PutU32(h, imageSize);
    PutU32(h, 0xFFFFFFFF); // quality: the default
    PutU32(h, 0);
    PutU16(h, 0);
    PutU16(h, 0);
    // The right and bottom of the frame rectangle are 16-bit, so they are clamped.
    PutU16(h, uint32_t(std::min(width, 0xFFFF)));
    PutU16(h, uint32_t(std::min(height, 0xFFFF)));
    // Stream format: a bitmap header of the true width (rows padded with zeros to whole words).
    PutBytes(h, "strf", 4);
    // 256 four-byte palette entries follow the 40-byte header for 8-bit forms.
    PutU32(h, 40 + (indexed ? 1024 : 0));
    PutU32(h, 40);
    PutU32(h, uint32_t(width));
    PutU32(h, uint32_t(height));
    PutU16(h, 1);
    PutU16(h, uint32_t(bits));
    PutU32(h, options_.form == TAviForm::Rle8 ? kBiRle8 : kBiRgb);
    PutU32(h, imageSize);
    PutU32(h, 0);
    PutU32(h, 0);
    // 8-bit forms declare all 256 colours, matching the palette written after the header.
    PutU32(h, indexed ? 256 : 0);
    PutU32(h, 0);
    if (indexed)
        for (const TPaletteEntry& e : palette_) {
            h.push_back(e.blue);
            h.push_back(e.green);
            h.push_back(e.red);
            h.push_back(0);
        }
    // OpenDML super index: one entry per RIFF chunk's standard index, filled in at the end.
    PutBytes(h, "indx", 4);
    // 24 bytes of header and 16 per entry. Entries in use sit at offset 4 and the entries start at
    // offset 24, which are the places Finish patches.
    PutU32(h, 24 + 16 * kSuperIndexEntries);
    superIndexOffset_ = int64_t(h.size());
    PutU16(h, 4);
    h.push_back(0);
    h.push_back(0); // index of indexes
    PutU32(h, 0);   // entries in use, patched
    PutU32(h, ChunkIdOf(options_.form));
    for (int i = 0; i < 3 + 4 * kSuperIndexEntries; ++i)
        PutU32(h, 0);
    // The stream list is complete now; its size counts every byte after the size field.
    const uint32_t strl = uint32_t(h.size() - strlSize - 4);
    std::copy_n(U32(strl).begin(), 4, h.begin() + int64_t(strlSize));
    // OpenDML header: the frame count of the whole file.
    PutBytes(h, "LIST", 4);
    // The list type, the 'dmlh' chunk header and its body.
    PutU32(h, 4 + 8 + kDmlhSize);
    PutBytes(h, "odml", 4);
    PutBytes(h, "dmlh", 4);
    PutU32(h, kDmlhSize);
    // The first 'dmlh' word holds the frame count of the whole file, patched by Finish.
    extendedHeaderOffset_ = int64_t(h.size());
    h.resize(h.size() + kDmlhSize, 0);
    const uint32_t hdrl = uint32_t(h.size() - hdrlSize - 4);
    std::copy_n(U32(hdrl).begin(), 4, h.begin() + int64_t(hdrlSize));
    RiffPart part;
    part.riffStart = 0;
    // The movie list starts right after the headers; its size is patched in CloseRiff.
    part.moviStart = int64_t(h.size());
    PutBytes(h, "LIST", 4);
    PutU32(h, 0);
    PutBytes(h, "movi", 4);
    // The whole header goes out in one write before any sample.
    if (!Emit(h)) return Text("STRING_CONST.avi.error.saving");
    parts_.push_back(part);
    open_ = true;
    return {};
}

// Fills data with one sample. RLE pictures are run-length coded, and the other forms become padded
// bitmap rows; both are stored bottom-up.
void AviWriter::EncodeSample(const IndexedImage& picture, bool key, std::vector<uint8_t>& data) {
    const int64_t w = width_, h = height_;
    const int bits = BitsOf(options_.form);
    data.clear();
    if (options_.form == TAviForm::Rle8) {
        // Rows bottom-up. Runs of 3 or more equal bytes are repeats; the rest literal runs (3 to 255 bytes,
        // padded to even) or single repeats. Change frames encode only stretches that differ from the
        // previous picture and reach them with move escapes.
        const bool delta = !key && previous_.size() == picture.pixels.size();
        // atRow counts file rows from the bottom, so it rises as the picture goes up.
        int64_t atRow = 0, atX = 0; // where a decoder stands
        // A move escape cannot go left, so a target on a later row to the left first takes an end
        // of line. For example, from row 0 column 10 to row 3 column 2: end of line to row 1
        // column 0, then the move 0 2 2 2. Each move covers at most 255 in each direction.
        auto moveTo = [&](int64_t row, int64_t x) {
            if (row > atRow && x < atX) {
                data.insert(data.end(), {0, 0}); // end of line: column 0 of the next row
                ++atRow;
                atX = 0;
            }
            while (row > atRow || x > atX) {
                const int64_t dx = std::min<int64_t>(x - atX, 255), dy = std::min<int64_t>(row - atRow, 255);
                data.insert(data.end(), {0, 2, uint8_t(dx), uint8_t(dy)});
                atX += dx;
                atRow += dy;
            }
        };
        for (int64_t row = 0; row < h; ++row) {
            // Picture rows run top-down, so file row 0 is the picture's last row.
            const uint8_t* line = picture.pixels.data() + (h - 1 - row) * w;
            const uint8_t* before = delta ? previous_.data() + (h - 1 - row) * w : nullptr;
            int64_t x = 0;
            while (x < w) {
                int64_t end = w;
                if (before) {
                    // Unchanged pixels are skipped; a row with no change adds nothing.
                    while (x < w && line[x] == before[x])
                        ++x;
                    if (x == w) break;
                    // The stretch ends where at least 4 unchanged bytes follow (shorter gaps cost less inline).
                    end = x;
                    // For example, changes at 10 and 11, two unchanged pixels, then a change at
                    // 14: the gap of 2 is under 4, so the stretch takes in 12 to 14 and goes on.
                    while (end < w) {
                        if (line[end] != before[end]) {
                            ++end;
                            continue;
                        }
                        int64_t same = end;
                        while (same < w && line[same] == before[same])
                            ++same;
                        if (same - end >= 4 || same == w) break;
                        end = same;
                    }
                }
                // Going on at column 0 of the row just above costs two bytes with an end of line,
                // where a move would cost four.
                if (row > atRow && x == 0 && atX > 0 && row == atRow + 1) {
                    data.insert(data.end(), {0, 0});
                    ++atRow;
                    atX = 0;
                } else {
                    moveTo(row, x);
                }
                while (x < end) {
                    int64_t run = 1;
                    while (x + run < end && run < 255 && line[x + run] == line[x])
                        ++run;
                    // Runs of 3 or more are coded as repeats, and so are the last one or two bytes
                    // of a stretch.
                    if (run >= 3 || end - x < 3) {
                        data.push_back(uint8_t(run));
                        data.push_back(line[x]);
                        x += run;
                        continue;
                    }
                    // Literal: until a run of 3 equal bytes starts, at most 255 bytes.
                    int64_t n = 0;
                    // A literal stops before three equal bytes, so that they can become a repeat.
                    while (x + n < end && n < 255) {
                        if (x + n + 2 < end && line[x + n] == line[x + n + 1] && line[x + n] == line[x + n + 2])
                            break;
                        ++n;
                    }
                    // Fewer than 3 bytes go out as repeats of 1, because a literal of count 1 or 2
                    // would read as the escapes 0 1 and 0 2.
                    if (n < 3) {
                        for (int64_t i = 0; i < n; ++i)
                            data.insert(data.end(), {1, line[x + i]});
                    } else {
                        data.push_back(0);
                        data.push_back(uint8_t(n));
                        data.insert(data.end(), line + x, line + x + n);
                        if (n & 1) data.push_back(0);
                    }
                    x += n;
                }
                // After the stretch, the decoder stands at x on this row.
                atX = x;
            }
        }
        // The picture ends with the end-of-picture escape, with no end of line before it.
        data.insert(data.end(), {0, 1});
        return;
    }
    const int64_t stride = DibStride(w, bits);
    data.assign(size_t(stride * h), 0); // the padding bytes of each row stay 0
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* line = picture.pixels.data() + (h - 1 - row) * w;
        uint8_t* out = data.data() + row * stride;
        for (int64_t x = 0; x < w; ++x) {
            const TPaletteEntry& e = picture.palette[line[x]];
            switch (bits) {
            // 8-bit forms keep the indices; the palette was written once in the stream format.
            case 8: out[x] = line[x]; break;
            case 16: {
                // 5-5-5 packing in a little-endian word: pure red 255 gives 31 << 10 = 0x7C00,
                // stored as 00 7C.
                const uint32_t v = uint32_t(e.red >> 3) << 10 | uint32_t(e.green >> 3) << 5 | uint32_t(e.blue >> 3);
                out[x * 2] = uint8_t(v);
                out[x * 2 + 1] = uint8_t(v >> 8);
                break;
            }
            case 24:
                out[x * 3] = e.blue;
                out[x * 3 + 1] = e.green;
                out[x * 3 + 2] = e.red;
                break;
            default:
                out[x * 4] = e.blue;
                out[x * 4 + 1] = e.green;
                out[x * 4 + 2] = e.red;
                out[x * 4 + 3] = 0;
                break;
            }
        }
    }
}

std::string AviWriter::AddFrame(const IndexedImage& picture, int repeat) {
    // Refuses pictures whose size differs from the header, and indexed pictures whose palette
    // differs, because the header holds only one palette.
    const std::string failed = Text("STRING_CONST.avi.error.saving");
    if (!open_) return failed;
    if (picture.width != width_ || picture.height != height_ ||
        picture.pixels.size() != uint64_t(width_) * uint64_t(height_))
        return failed;
    const bool indexed = BitsOf(options_.form) == 8;
    if (indexed && picture.palette != palette_) return Text("STRING_CONST.avi.error.compressor");
    repeat = std::max(repeat, 1);
    // Every repeat counts as a sample toward the cap.
    if (samples_ + repeat > kAviMaxFrames * 8) return failed;
    const int every = options_.keyFrameEvery;
    // Non-RLE samples are all key frames. RLE pictures are key every keyFrameEvery pictures,
    // counted without repeats: with 10, pictures 0, 10, 20 and so on.
    const bool key = options_.form != TAviForm::Rle8 || every <= 1 || pictures_ % every == 0;
    std::vector<uint8_t> data;
    EncodeSample(picture, key, data);
    if (data.size() > 0x7FFFFFF0u) return failed;
    // The next change frame is measured against this picture.
    if (options_.form == TAviForm::Rle8) previous_ = picture.pixels;
    // A repeat writes the same bytes again with its own index entry. Repeating a change frame is
    // harmless, because it writes absolute values to the pixels it covers.
    for (int i = 0; i < repeat; ++i) {
        const int64_t chunk = 8 + Even(int64_t(data.size()));
        // A RIFF chunk that would outgrow its limit is closed (with room for its indexes) and the next begun.
        RiffPart& part = parts_.back();
        // Room for the standard index, 32 + 8 bytes per entry, and in the first RIFF chunk also
        // the old index, 8 + 16 bytes per entry, both counting this sample.
        const int64_t indexes = 32 + 8 * int64_t(part.entries.size() + 1) + (parts_.size() == 1 ? 8 + 16 * int64_t(part.entries.size() + 1) : 0);
        // A chunk with no entries is never closed, so one sample always fits, whatever the limit.
        if (!part.entries.empty() && written_ + chunk + indexes - part.riffStart > options_.riffLimit) {
            if (parts_.size() >= size_t(kSuperIndexEntries) || !CloseRiff() || !OpenAvix()) return failed;
        }
        std::vector<uint8_t> c;
        PutU32(c, ChunkIdOf(options_.form));
        PutU32(c, uint32_t(data.size()));
        c.insert(c.end(), data.begin(), data.end());
        if (data.size() & 1) c.push_back(0);
        // The entry records where the chunk header starts.
        parts_.back().entries.push_back({written_, uint32_t(data.size()), key});
        if (!Emit(c)) return failed;
        ++samples_;
    }
    ++pictures_;
    return {};
}

bool AviWriter::CloseRiff() {
    // Ends the current RIFF chunk: the standard index goes inside the movie list, whose size is
    // then patched. The first chunk also gets the old index and its frame count in 'avih', and
    // finally the RIFF size is patched.
    RiffPart& part = parts_.back();
    // The standard index of this RIFF chunk's samples (offsets from its movie list).
    std::vector<uint8_t> ix;
    PutBytes(ix, "ix00", 4);
    PutU32(ix, uint32_t(24 + 8 * part.entries.size()));
    PutU16(ix, 2);
    ix.push_back(0);
    ix.push_back(1); // index of chunks
    PutU32(ix, uint32_t(part.entries.size()));
    PutU32(ix, ChunkIdOf(options_.form));
    const int64_t base = part.moviStart;
    // The movie list's file offset as a 64-bit base, low word first.
    PutU32(ix, uint32_t(uint64_t(base)));
    PutU32(ix, uint32_t(uint64_t(base) >> 32));
    PutU32(ix, 0);
    for (const IndexEntry& e : part.entries) {
        // Offsets point at sample data, past the chunk header: a movie list at 2000 with a chunk
        // at 2012 gives 2020 - 2000 = 20. Bit 31 marks a sample that is not a key frame.
        PutU32(ix, uint32_t(e.offset + 8 - base));
        PutU32(ix, e.size | (e.key ? 0u : 0x80000000u));
    }
    part.indexOffset = written_;
    part.indexSize = uint32_t(ix.size());
    if (!Emit(ix)) return false;
    // The movie list ends here.
    if (!Patch(part.moviStart + 4, U32(uint32_t(written_ - part.moviStart - 8)))) return false;
    if (parts_.size() == 1) {
        // The old index, of the first RIFF chunk only: offsets from the movie list's type field.
        std::vector<uint8_t> idx;
        PutBytes(idx, "idx1", 4);
        PutU32(idx, uint32_t(16 * part.entries.size()));
        for (const IndexEntry& e : part.entries) {
            PutU32(idx, ChunkIdOf(options_.form));
            PutU32(idx, e.key ? kKeyFrame : 0);
            // For example, a movie list at 2000 with a chunk at 2012 gives 2012 - 2008 = 4.
            PutU32(idx, uint32_t(e.offset - (part.moviStart + 8)));
            PutU32(idx, e.size);
        }
        if (!Emit(idx)) return false;
        // The main header's total counts only the first RIFF chunk's samples; the whole count goes
        // into 'dmlh'.
        if (!Patch(mainHeaderOffset_ + 16, U32(uint32_t(part.entries.size())))) return false;
    }
    return Patch(part.riffStart + 4, U32(uint32_t(written_ - part.riffStart - 8)));
}

// Begins a RIFF 'AVIX' with its own movie list. Both sizes stay zero until CloseRiff patches them.
bool AviWriter::OpenAvix() {
    RiffPart part;
    part.riffStart = written_;
    part.moviStart = written_ + 12;
    std::vector<uint8_t> h;
    PutBytes(h, "RIFF", 4);
    PutU32(h, 0);
    PutBytes(h, "AVIX", 4);
    PutBytes(h, "LIST", 4);
    PutU32(h, 0);
    PutBytes(h, "movi", 4);
    if (!Emit(h)) return false;
    parts_.push_back(std::move(part));
    return true;
}

// A writer with no samples fails. open_ is cleared first, so a second call also fails.
std::string AviWriter::Finish() {
    const std::string failed = Text("STRING_CONST.avi.error.saving");
    if (!open_) return failed;
    open_ = false;
    bool ok = samples_ > 0 && CloseRiff();
    // The stream length and the super index over every RIFF chunk's standard index.
    ok = ok && Patch(streamHeaderOffset_ + 32, U32(uint32_t(samples_)));
    ok = ok && Patch(extendedHeaderOffset_, U32(uint32_t(samples_)));
    std::vector<uint8_t> super;
    PutU32(super, uint32_t(parts_.size()));
    ok = ok && Patch(superIndexOffset_ + 4, super);
    for (size_t i = 0; ok && i < parts_.size(); ++i) {
        std::vector<uint8_t> entry;
        // Each super index entry holds the standard index's 64-bit offset, its size and the number
        // of samples it covers.
        PutU32(entry, uint32_t(uint64_t(parts_[i].indexOffset)));
        PutU32(entry, uint32_t(uint64_t(parts_[i].indexOffset) >> 32));
        PutU32(entry, parts_[i].indexSize);
        PutU32(entry, uint32_t(parts_[i].entries.size()));
        ok = Patch(superIndexOffset_ + 24 + int64_t(16 * i), entry);
    }
    // In memory, the bytes stay in bytes_ for TakeBytes.
    if (inMemory_) return ok ? std::string() : failed;
    // Any failed patch abandons the file, so a failed save is never committed.
    if (!ok || !save_->Commit()) {
        save_->Abandon();
        save_.reset();
        return failed;
    }
    save_.reset();
    return {};
}

// ---- whole-file helpers ---------------------------------------------------------------------------

std::string DecodeAvi(std::vector<uint8_t> bytes, std::vector<RgbaImage>& frames, uint16_t& delay) {
    // Reads every frame from memory and widens indexed frames to BGRA through their palette, with
    // alpha 255. On an error, the frames decoded so far stay in frames.
    frames.clear();
    AviReader reader;
    std::string error = reader.OpenMemory(std::move(bytes));
    if (!error.empty()) return error;
    delay = reader.Info().delay;
    for (int i = 0; i < reader.Info().frameCount; ++i) {
        AviFrame frame;
        error = reader.ReadFrame(frame);
        if (!error.empty()) return error;
        if (!frame.indexed) {
            frames.push_back(std::move(frame.rgba));
            continue;
        }
        const IndexedImage& in = frame.indexedImage;
        RgbaImage out{in.width, in.height, {}, false};
        out.bgra.reserve(in.pixels.size() * 4);
        for (uint8_t index : in.pixels) {
            const TPaletteEntry& e = in.palette[index];
            out.bgra.insert(out.bgra.end(), {e.blue, e.green, e.red, 255});
        }
        frames.push_back(std::move(out));
    }
    return {};
}

// The first frame sets the size and the palette in the header. Each frame is added once, and bytes
// is filled only when every step succeeds.
std::string EncodeAvi(const std::vector<IndexedImage>& frames, const AviWriteOptions& options,
                      std::vector<uint8_t>& bytes) {
    if (frames.empty()) return Text("STRING_CONST.avi.error.saving");
    AviWriter writer;
    std::string error = writer.CreateMemory(frames[0].width, frames[0].height, options, frames[0].palette);
    for (size_t i = 0; error.empty() && i < frames.size(); ++i)
        error = writer.AddFrame(frames[i]);
    if (error.empty()) error = writer.Finish();
    if (error.empty()) bytes = writer.TakeBytes();
    return error;
}

} // namespace quillet
