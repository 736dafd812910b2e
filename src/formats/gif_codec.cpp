#include "formats/gif_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file_bytes.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

constexpr int kMaxCodes = 4096;
constexpr uint16_t kNotDrawn = 0x100;
constexpr const char kComment[] = "Created with Quillet";

std::string NotValid() {
    return Text("STRING_CONST.gif.error.notValid");
}

uint32_t Packed(const TPaletteEntry& e) {
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

bool SameColour(const TPaletteEntry& a, const TPaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

int BitsFor(int colours) {
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

// The image rows in the order an interlaced image stores them.
int32_t InterlacedRow(int32_t i, int32_t height) {
    const int32_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
    if (i < pass1) return i * 8;
    i -= pass1;
    if (i < pass2) return 4 + i * 8;
    i -= pass2;
    if (i < pass3) return 2 + i * 4;
    i -= pass3;
    return 1 + i * 2;
}

} // namespace

// ---- LZW ---------------------------------------------------------------------------------------

bool GifLzwDecoder::Start(int minCodeSize, std::span<const uint8_t> codes) {
    codes_ = codes;
    at_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    pendingAt_ = pendingSize_ = 0;
    failed_ = false;
    ended_ = minCodeSize < 1 || minCodeSize > 8;
    if (ended_) return false;
    clear_ = 1 << minCodeSize;
    end_ = clear_ + 1;
    for (int i = 0; i < clear_; ++i) {
        suffix_[size_t(i)] = first_[size_t(i)] = uint8_t(i);
        length_[size_t(i)] = 1;
    }
    Clear();
    return true;
}

void GifLzwDecoder::Clear() {
    width_ = BitsFor(clear_) + 1;
    limit_ = 1 << width_;
    next_ = end_ + 1;
    last_ = -1;
}

int GifLzwDecoder::NextCode() {
    while (bitCount_ < width_) {
        if (at_ >= codes_.size()) return -1;
        bits_ |= uint64_t(codes_[at_++]) << bitCount_;
        bitCount_ += 8;
    }
    const int code = int(bits_ & uint64_t(limit_ - 1));
    bits_ >>= width_;
    bitCount_ -= width_;
    return code;
}

size_t GifLzwDecoder::Read(uint8_t* out, size_t count) {
    size_t done = 0;
    if (pendingAt_ < pendingSize_) {
        const size_t n = std::min(count, pendingSize_ - pendingAt_);
        std::memcpy(out, pending_.data() + pendingAt_, n);
        pendingAt_ += n;
        done = n;
    }
    while (done < count && !ended_) {
        const int code = NextCode();
        if (code < 0 || code == end_) {
            ended_ = true;
            break;
        }
        if (code == clear_) {
            Clear();
            continue;
        }
        if (code > next_ || (code == next_ && last_ < 0)) {
            failed_ = ended_ = true;
            break;
        }
        // The entry the previous code began is finished by this code's first pixel; when this code is
        // that very entry, its first pixel is the previous string's first.
        if (last_ >= 0 && next_ < kMaxCodes) {
            const size_t slot = size_t(next_);
            prefix_[slot] = uint16_t(last_);
            suffix_[slot] = code == next_ ? first_[size_t(last_)] : first_[size_t(code)];
            first_[slot] = first_[size_t(last_)];
            length_[slot] = uint16_t(length_[size_t(last_)] + 1);
            ++next_;
        } else if (last_ < 0) {
            // The first code after a clear adds nothing, but the decoder's count moves on as the
            // encoder's did.
        }
        last_ = code;
        if (next_ >= limit_ && width_ < 12) {
            ++width_;
            limit_ <<= 1;
        }
        const size_t length = length_[size_t(code)];
        uint8_t* target;
        if (done + length <= count) {
            target = out + done;
            done += length;
        } else {
            target = pending_.data();
            pendingAt_ = 0;
            pendingSize_ = length;
        }
        size_t i = length;
        for (int c = code; i > 0; c = prefix_[size_t(c)])
            target[--i] = suffix_[size_t(c)];
        if (target == pending_.data()) {
            const size_t n = count - done;
            std::memcpy(out + done, pending_.data(), n);
            pendingAt_ = n;
            done = count;
        }
    }
    return done;
}

void GifLzwEncode(std::span<const uint8_t> pixels, int minCodeSize, std::vector<uint8_t>& out) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, next = end + 1;
    uint64_t acc = 0;
    int accBits = 0;
    auto emit = [&](int code) {
        acc |= uint64_t(code) << accBits;
        accBits += width;
        while (accBits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            accBits -= 8;
        }
    };
    // Open addressing on (prefix << 8 | pixel); the table is twice the code space so probes stay short.
    constexpr size_t kSlots = 8192;
    std::vector<int32_t> keys(kSlots, -1);
    std::vector<uint16_t> values(kSlots);
    auto restart = [&] {
        std::fill(keys.begin(), keys.end(), -1);
        width = minCodeSize + 1;
        next = end + 1;
    };
    emit(clear);
    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            const int pixel = pixels[i];
            const int32_t key = prefix << 8 | pixel;
            size_t slot = (uint32_t(key) * 2654435761u >> 19) & (kSlots - 1);
            while (keys[slot] != -1 && keys[slot] != key)
                slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == key) {
                prefix = values[slot];
                continue;
            }
            emit(prefix);
            if (next < kMaxCodes) {
                keys[slot] = key;
                values[slot] = uint16_t(next++);
                if (next > (1 << width) && width < 12) ++width;
            } else {
                emit(clear);
                restart();
            }
            prefix = pixel;
        }
        emit(prefix);
        // The decoder adds an entry for the last code too and may widen before it reads the end code.
        if (next < kMaxCodes && ++next > (1 << width) && width < 12) ++width;
    }
    emit(end);
    if (accBits > 0) out.push_back(uint8_t(acc));
}

// ---- reading -----------------------------------------------------------------------------------

// Follows a chain of data sub-blocks from `at` (its first length byte) to just past its zero block,
// appending the payload to `gathered` when given. False when the input ends inside the chain (`at` is
// then the input's end).
bool GifDecoder::Sub(size_t& at, std::vector<uint8_t>* gathered) const {
    while (at < bytes_.size()) {
        const size_t length = bytes_[at++];
        if (length == 0) return true;
        const size_t n = std::min(length, bytes_.size() - at);
        if (gathered)
            gathered->insert(gathered->end(), bytes_.begin() + int64_t(at), bytes_.begin() + int64_t(at + n));
        at += n;
        if (n < length) return false;
    }
    return false;
}

std::string GifDecoder::Open(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    info_ = GifInfo{};
    images_.clear();
    framesRead_ = 0;
    if (bytes_.size() < 13 || std::memcmp(bytes_.data(), "GIF", 3) != 0) return NotValid();
    info_.width = int32_t(GetU16(bytes_.data(), 6));
    info_.height = int32_t(GetU16(bytes_.data(), 8));
    const uint8_t packed = bytes_[10];
    info_.backgroundIndex = bytes_[11];
    if (packed & 0x80) {
        info_.hasGlobalTable = true;
        info_.globalColours = 2 << (packed & 7);
        if (bytes_.size() < 13 + size_t(info_.globalColours) * 3) return NotValid();
        for (int i = 0; i < info_.globalColours; ++i) {
            const uint8_t* rgb = bytes_.data() + 13 + i * 3;
            info_.globalTable[size_t(i)] = {rgb[0], rgb[1], rgb[2], 0};
        }
    }
    return Walk();
}

std::string GifDecoder::Walk() {
    size_t at = 13 + size_t(info_.globalColours) * 3;
    Image pending; // what the last graphic control extension said about the next image
    int32_t extentX = 0, extentY = 0;
    while (at < bytes_.size() && int(images_.size()) < kGifMaxImages) {
        const uint8_t kind = bytes_[at];
        if (kind == ';') break;
        if (kind == 0) { // a stray block terminator some writers leave between blocks
            ++at;
            continue;
        }
        if (kind == '!') {
            if (at + 2 > bytes_.size()) break;
            const uint8_t label = bytes_[at + 1];
            size_t body = at + 2;
            std::vector<uint8_t> first;
            // Only the first sub-block of the extensions read matters; the rest is skipped.
            const size_t firstLength = body < bytes_.size() ? bytes_[body] : 0;
            if (body + 1 + firstLength <= bytes_.size())
                first.assign(bytes_.begin() + int64_t(body + 1),
                             bytes_.begin() + int64_t(body + 1 + firstLength));
            if (label == 0xF9 && first.size() >= 4) {
                pending.disposal = (first[0] >> 2) & 7;
                pending.transparency = first[0] & 1;
                pending.transparentIndex = first[3];
                pending.delay = uint16_t(GetU16(first.data(), 1));
                if (pending.transparency) info_.transparent = first[3];
            } else if (label == 0xFF && first.size() == 11 &&
                       (std::memcmp(first.data(), "NETSCAPE2.0", 11) == 0 ||
                        std::memcmp(first.data(), "ANIMEXTS1.0", 11) == 0)) {
                const size_t next = body + 1 + firstLength;
                if (next + 4 <= bytes_.size() && bytes_[next] >= 3 && bytes_[next + 1] == 1)
                    info_.loopCount = int(GetU16(bytes_.data(), next + 2));
            }
            if (!Sub(body, nullptr)) break;
            at = body;
            continue;
        }
        if (kind != ',') {
            // Bytes that begin no block: what came before stands when it holds an image.
            if (images_.empty()) return NotValid();
            break;
        }
        if (at + 10 > bytes_.size()) break;
        const uint8_t* d = bytes_.data() + at;
        const int32_t left = int32_t(GetU16(d, 1)), top = int32_t(GetU16(d, 3));
        const int32_t w = int32_t(GetU16(d, 5)), h = int32_t(GetU16(d, 7));
        extentX = std::max(extentX, std::min(left + w, 65535));
        extentY = std::max(extentY, std::min(top + h, 65535));
        pending.descriptor = at;
        images_.push_back(pending);
        pending = Image{};
        size_t body = at + 10 + ((d[9] & 0x80) ? size_t(3) << ((d[9] & 7) + 1) : 0);
        if (body >= bytes_.size()) break; // nothing of the image arrived; it stays with no pixels
        ++body;                           // the minimum code size
        if (!Sub(body, nullptr)) break;
        at = body;
    }
    if (images_.empty()) return NotValid();
    // A screen of no size is taken from the images, as players do.
    if (info_.width == 0 || info_.height == 0) {
        info_.width = extentX;
        info_.height = extentY;
    }
    if (info_.width <= 0 || info_.height <= 0) return NotValid();
    info_.frameCount = int(images_.size());
    return {};
}

// The frame palette's index for a colour: an entry in use that holds it, else a new entry while there
// is room, else the nearest entry in use. The transparent index is never given to a visible colour.
int GifDecoder::MapColour(const TPaletteEntry& colour) {
    const int transparent = info_.transparent;
    for (int i = 0; i < used_; ++i)
        if (i != transparent && SameColour(palette_[size_t(i)], colour)) {
            busy_[size_t(i)] = true;
            return i;
        }
    if (used_ == transparent && used_ < 256) ++used_;
    if (used_ < 256) {
        palette_[size_t(used_)] = {colour.red, colour.green, colour.blue, 0};
        busy_[size_t(used_)] = true;
        return used_++;
    }
    // A full palette still has room in the entries no pixel of the picture shows (table padding,
    // colours painted over).
    if (!busyKnown_) {
        for (uint8_t v : canvas_)
            busy_[v] = true;
        busyKnown_ = true;
    }
    for (int i = 0; i < 256; ++i)
        if (!busy_[size_t(i)] && i != transparent) {
            palette_[size_t(i)] = {colour.red, colour.green, colour.blue, 0};
            busy_[size_t(i)] = true;
            return i;
        }
    int best = transparent == 0 ? 1 : 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < used_; ++i) {
        if (i == transparent) continue;
        const auto& e = palette_[size_t(i)];
        const int64_t dr = e.red - colour.red, dg = e.green - colour.green, db = e.blue - colour.blue;
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// What "restore to background" leaves: the transparent colour when the file has one, else the screen's
// background colour.
int GifDecoder::BackgroundIndex() {
    if (info_.transparent >= 0) {
        used_ = std::max(used_, info_.transparent + 1);
        return info_.transparent;
    }
    if (!info_.hasGlobalTable) return 0;
    return MapColour(info_.globalTable[size_t(std::min(info_.backgroundIndex, 255))]);
}

void GifDecoder::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
    for (int32_t y = y0; y < y1; ++y)
        std::fill_n(canvas_.data() + int64_t(y) * info_.width + x0, x1 - x0, index);
}

std::string GifDecoder::ReadFrame(IndexedImage& frame, uint16_t& delayMs) {
    if (Done()) return NotValid();
    const Image& image = images_[size_t(framesRead_)];
    const int32_t W = info_.width, H = info_.height;
    const uint64_t area = uint64_t(W) * uint64_t(H);
    if (framesRead_ == 0) {
        if (!MayAllocate(area * 3)) return Text("STRING_CONST.gif.error.noMemory");
        canvas_.assign(area, 0);
    }
    busy_.fill(false);
    busyKnown_ = false;
    const uint8_t* d = bytes_.data() + image.descriptor;
    const int32_t left = int32_t(GetU16(d, 1)), top = int32_t(GetU16(d, 3));
    const int32_t w = int32_t(GetU16(d, 5)), h = int32_t(GetU16(d, 7));
    const uint8_t packed = d[9];
    const bool interlaced = packed & 0x40;
    // The image's colour table: its own, else the global one, else the colours carried so far.
    TPaletteEntries table{};
    int colours = 0;
    if (packed & 0x80) {
        colours = 2 << (packed & 7);
        const size_t at = image.descriptor + 10;
        const size_t available = at < bytes_.size() ? (bytes_.size() - at) / 3 : 0;
        for (int i = 0; i < colours && size_t(i) < available; ++i)
            table[size_t(i)] = {bytes_[at + i * 3], bytes_[at + i * 3 + 1], bytes_[at + i * 3 + 2], 0};
    } else if (info_.hasGlobalTable) {
        table = info_.globalTable;
        colours = info_.globalColours;
    } else if (framesRead_ > 0) {
        table = palette_;
        colours = used_;
    } else {
        // No table anywhere: black and white, then greys.
        for (int i = 0; i < 256; ++i) {
            const uint8_t grey = i == 1 ? 255 : uint8_t(i);
            table[size_t(i)] = {grey, grey, grey, 0};
        }
        colours = 256;
    }

    // Clipped to the screen.
    const int32_t x0 = std::min(left, W), y0 = std::min(top, H);
    const int32_t x1 = std::min(left + w, W), y1 = std::min(top + h, H);
    const int32_t cw = x1 - x0, ch = y1 - y0;

    // Decode into the clipped rectangle; what the data does not reach stays undrawn.
    drawn_.assign(size_t(cw) * size_t(ch), kNotDrawn);
    codes_.clear();
    size_t at = image.descriptor + 10 + ((packed & 0x80) ? size_t(3) * size_t(colours) : 0);
    const int minCodeSize = at < bytes_.size() ? bytes_[at] : 0;
    ++at;
    if (at <= bytes_.size()) Sub(at, &codes_);
    GifLzwDecoder lzw;
    if (w > 0 && h > 0 && cw > 0 && ch > 0 && lzw.Start(minCodeSize, codes_)) {
        row_.resize(size_t(w));
        const bool skipTransparent = image.transparency;
        for (int32_t i = 0; i < h && !lzw.Ended(); ++i) {
            const int32_t r = interlaced ? InterlacedRow(i, h) : i;
            const size_t got = lzw.Read(row_.data(), size_t(w));
            if (r >= ch) {
                if (!interlaced) break; // the rest lies below the screen
                continue;
            }
            uint16_t* out = drawn_.data() + size_t(r) * size_t(cw);
            const size_t n = std::min(got, size_t(cw));
            for (size_t x = 0; x < n; ++x) {
                const uint8_t v = row_[x];
                out[x] = skipTransparent && v == image.transparentIndex ? kNotDrawn : v;
            }
        }
    }

    const int transparent = info_.transparent;
    if (framesRead_ == 0) {
        // The screen before the first image: what "restore to background" and "restore to previous"
        // on the first image bring back.
        palette_ = table;
        used_ = colours;
        const uint8_t background = uint8_t(BackgroundIndex());
        std::fill(canvas_.begin(), canvas_.end(), background);
    } else if (prevDisposal_ == 2) {
        Fill(prev_[0], prev_[1], prev_[2], prev_[3], uint8_t(BackgroundIndex()));
    } else if (prevDisposal_ == 3) {
        // The saved picture's colours may sit at other indexes of today's palette.
        std::array<int, 256> remap;
        remap.fill(-1);
        for (int32_t y = prev_[1]; y < prev_[3]; ++y)
            for (int32_t x = prev_[0]; x < prev_[2]; ++x) {
                const size_t p = size_t(y) * size_t(W) + size_t(x);
                const uint8_t v = saved_[p];
                if (remap[v] < 0)
                    remap[v] = v == transparent ? v
                               : v < used_ && SameColour(palette_[v], savedPalette_[v])
                                   ? v
                                   : MapColour(savedPalette_[v]);
                canvas_[p] = uint8_t(remap[v]);
            }
    }
    if (image.disposal == 3) {
        saved_ = canvas_;
        savedPalette_ = palette_;
    }

    // The palette this frame shows: the image's own table when the image hides every carried pixel;
    // the carried palette extended by the table's further entries when the two agree on the entries
    // in use; otherwise the carried palette with the image's colours merged in. The file's transparent
    // index is never given to a visible pixel.
    std::array<bool, 256> visible{};
    for (uint16_t v : drawn_)
        if (v != kNotDrawn) visible[v] = true;
    bool coversAll = cw == W && ch == H;
    for (size_t i = 0; coversAll && i < drawn_.size(); ++i)
        coversAll = drawn_[i] != kNotDrawn;
    const bool transparentShown = transparent >= 0 && visible[size_t(transparent)];
    std::array<uint8_t, 256> map;
    for (int i = 0; i < 256; ++i)
        map[size_t(i)] = uint8_t(i);
    bool agrees = !transparentShown;
    int highest = -1;
    for (int i = 0; i < 256; ++i)
        if (visible[size_t(i)]) {
            highest = i;
            if (i < used_ && !SameColour(palette_[size_t(i)], table[size_t(i)])) agrees = false;
        }
    if (framesRead_ > 0 && coversAll) {
        palette_ = table;
        used_ = std::max(colours, transparent + 1);
        // Nothing carried stays in view: only this image's own entries are taken.
        busy_ = visible;
        busyKnown_ = true;
        if (transparentShown) map[size_t(transparent)] = uint8_t(MapColour(table[size_t(transparent)]));
    } else if (agrees) {
        const int end = std::max(colours, highest + 1);
        for (int i = used_; i < end; ++i)
            palette_[size_t(i)] = table[size_t(i)];
        used_ = std::max(used_, end);
    } else {
        for (int i = 0; i < 256; ++i)
            if (visible[size_t(i)]) map[size_t(i)] = uint8_t(MapColour(table[size_t(i)]));
    }

    for (int32_t y = 0; y < ch; ++y) {
        const uint16_t* from = drawn_.data() + size_t(y) * size_t(cw);
        uint8_t* to = canvas_.data() + size_t(y0 + y) * size_t(W) + size_t(x0);
        for (int32_t x = 0; x < cw; ++x)
            if (from[x] != kNotDrawn) to[x] = map[from[x]];
    }
    prevDisposal_ = image.disposal;
    prev_[0] = x0;
    prev_[1] = y0;
    prev_[2] = x1;
    prev_[3] = y1;

    frame.width = W;
    frame.height = H;
    frame.pixels = canvas_;
    frame.palette = palette_;
    frame.colours = used_;
    delayMs = uint16_t(std::min(int(image.delay) * 10, 65535));
    ++framesRead_;
    return {};
}

std::string DecodeGif(std::vector<uint8_t> bytes, std::vector<IndexedImage>& frames,
                      std::vector<uint16_t>& delays) {
    frames.clear();
    delays.clear();
    GifDecoder decoder;
    std::string error = decoder.Open(std::move(bytes));
    while (error.empty() && !decoder.Done()) {
        IndexedImage frame;
        uint16_t delay = 0;
        error = decoder.ReadFrame(frame, delay);
        if (!error.empty()) break;
        frames.push_back(std::move(frame));
        delays.push_back(delay);
    }
    return error;
}

// ---- writing -----------------------------------------------------------------------------------

int GifEncoder::BitsForHighestIndex(const IndexedImage& frame) {
    const uint8_t highest =
        frame.pixels.empty() ? 0 : *std::max_element(frame.pixels.begin(), frame.pixels.end());
    return BitsFor(highest + 1);
}

namespace {

void PutTable(std::vector<uint8_t>& out, const TPaletteEntries& palette, int bits) {
    for (int i = 0; i < (1 << bits); ++i) {
        const auto& e = palette[size_t(i)];
        out.insert(out.end(), {e.red, e.green, e.blue});
    }
}

// Data sub-blocks of 253 bytes, the last shorter, then the zero block.
void PutSubBlocks(std::vector<uint8_t>& out, std::span<const uint8_t> data) {
    for (size_t at = 0; at < data.size(); at += 253) {
        const size_t n = std::min<size_t>(253, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + int64_t(at), data.begin() + int64_t(at + n));
    }
    out.push_back(0);
}

} // namespace

void GifEncoder::Begin(int32_t width, int32_t height, const TPaletteEntries& firstPalette, int bits,
                       const GifWriteOptions& options) {
    out_.clear();
    options_ = options;
    width_ = width;
    height_ = height;
    bits_ = std::clamp(bits, 1, 8);
    global_ = options.palettesEqual && !options.optimiseColours;
    frames_ = 0;
    composed_.assign(size_t(width) * size_t(height), 0);
    const bool transparency = options.transparent >= 0 && options.transparent <= 255;
    PutBytes(out_, "GIF89a", 6);
    PutU16(out_, uint32_t(width));
    PutU16(out_, uint32_t(height));
    out_.push_back(uint8_t((global_ ? 128 : 0) + (bits_ - 1)));
    // Without transparency the background is entry 0: giflib refuses an index beyond the colour table.
    out_.push_back(uint8_t(transparency ? options.transparent : 0));
    out_.push_back(0);
    if (global_) PutTable(out_, firstPalette, bits_);
    if (options.loopCount > 0) {
        PutBytes(out_, "\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        PutU16(out_, uint32_t(std::min(options.loopCount, 65535)));
        out_.push_back(0);
    }
    out_.insert(out_.end(), {0x21, 0xFE, uint8_t(sizeof kComment - 1)});
    PutBytes(out_, kComment, sizeof kComment - 1);
    out_.push_back(0);
}

void GifEncoder::AddFrame(const IndexedImage& frame, uint16_t delayMs) {
    const bool transparency = options_.transparent >= 0 && options_.transparent <= 255;
    const size_t W = size_t(width_);
    // The rectangle that differs from what is shown: whole for the first frame and whenever
    // transparent pixels must clear what lies below.
    int32_t x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    std::array<uint32_t, 256> rgb;
    for (int i = 0; i < 256; ++i)
        rgb[size_t(i)] = Packed(frame.palette[size_t(i)]);
    if (frames_ > 0 && !transparency) {
        x0 = width_, y0 = height_, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* row = frame.pixels.data() + size_t(y) * W;
            const uint32_t* shown = composed_.data() + size_t(y) * W;
            int32_t first = -1, last = -1;
            for (int32_t x = 0; x < width_; ++x)
                if (rgb[row[x]] != shown[x]) {
                    first = x;
                    break;
                }
            if (first < 0) continue;
            for (int32_t x = width_ - 1; x >= first; --x)
                if (rgb[row[x]] != shown[x]) {
                    last = x;
                    break;
                }
            x0 = std::min(x0, first);
            x1 = std::max(x1, last + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
        if (x1 < 0) { // nothing changed: the smallest image there is
            x0 = y0 = 0;
            x1 = std::min(width_, 2);
            y1 = std::min(height_, 2);
        } else {
            x0 &= ~1;
            x1 = std::min(width_, (x1 + 1) & ~1);
        }
    }
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = frame.pixels.data() + size_t(y) * W;
        uint32_t* shown = composed_.data() + size_t(y) * W;
        for (int32_t x = 0; x < width_; ++x)
            shown[x] = rgb[row[x]];
    }

    const int32_t rw = x1 - x0, rh = y1 - y0;
    rect_.resize(size_t(rw) * size_t(rh));
    for (int32_t y = 0; y < rh; ++y)
        std::memcpy(rect_.data() + size_t(y) * size_t(rw),
                    frame.pixels.data() + size_t(y0 + y) * W + size_t(x0), size_t(rw));
    TPaletteEntries table = frame.palette;
    int bits = bits_;
    if (options_.optimiseColours && !transparency) {
        // The colours the rectangle uses, in index order, each colour once.
        std::array<bool, 256> seen{};
        for (uint8_t v : rect_)
            seen[v] = true;
        std::array<uint8_t, 256> map{};
        TPaletteEntries compact{};
        int collected = 0;
        for (int i = 0; i < 256; ++i) {
            if (!seen[size_t(i)]) continue;
            const auto& e = frame.palette[size_t(i)];
            int found = 0;
            while (found < collected && !SameColour(compact[size_t(found)], e))
                ++found;
            if (found == collected) compact[size_t(collected++)] = e;
            map[size_t(i)] = uint8_t(found);
        }
        for (uint8_t& v : rect_)
            v = map[v];
        table = compact;
        bits = BitsFor(collected);
    }

    // Graphic control extension: disposal "restore to background" with transparency, user input.
    out_.insert(out_.end(), {0x21, 0xF9, 0x04, uint8_t(transparency ? 11 : 2)});
    PutU16(out_, delayMs / 10u);
    out_.push_back(uint8_t(transparency ? options_.transparent : 0));
    out_.push_back(0);
    out_.push_back(',');
    PutU16(out_, uint32_t(x0));
    PutU16(out_, uint32_t(y0));
    PutU16(out_, uint32_t(rw));
    PutU16(out_, uint32_t(rh));
    const bool local = !global_;
    out_.push_back(uint8_t(local ? 128 + (bits - 1) : 0));
    if (local) PutTable(out_, table, bits);
    // A minimum code size of 1 is misread by common decoders.
    const int codeSize = std::max(bits, 2);
    out_.push_back(uint8_t(codeSize));
    codes_.clear();
    GifLzwEncode(rect_, codeSize, codes_);
    PutSubBlocks(out_, codes_);
    ++frames_;
}

std::vector<uint8_t> GifEncoder::Finish() {
    out_.push_back(';');
    return std::move(out_);
}

std::vector<uint8_t> EncodeGif(const std::vector<IndexedImage>& frames, const std::vector<uint16_t>& delays,
                               const GifWriteOptions& options) {
    if (frames.empty()) return {};
    int bits = 8;
    if (options.optimiseColours || options.leastColours) {
        bits = 1;
        for (const auto& f : frames)
            bits = std::max(bits, GifEncoder::BitsForHighestIndex(f));
        if (options.transparent >= 0 && options.transparent <= 255)
            bits = std::max(bits, BitsFor(options.transparent + 1));
    }
    GifEncoder encoder;
    encoder.Begin(frames[0].width, frames[0].height, frames[0].palette, bits, options);
    for (size_t i = 0; i < frames.size(); ++i)
        encoder.AddFrame(frames[i], i < delays.size() ? delays[i] : 0);
    return encoder.Finish();
}

} // namespace quillet
