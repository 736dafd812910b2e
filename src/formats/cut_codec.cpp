/*
 * Decodes and encodes the CUT run-length picture format and its matching palette file, working on
 * bytes in memory. DecodeCut checks the header through ReadCutSize and then walks each row by its
 * 16-bit byte count, so a damaged row cannot shift the rows after it. EncodeCut writes one
 * EncodeRow packet stream per row and ends each row with a zero. Palette entries are placed with
 * EntryStart in both directions, so the encoder and decoder agree on where each entry sits.
 */
#include "formats/cut_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file_bytes.h"
#include "formats/limits.h"

#include <algorithm>

namespace quillet {
namespace {

constexpr size_t kHeader = 6;
constexpr size_t kPaletteHeader = 40;
constexpr size_t kBlock = 512;
constexpr size_t kEntry = 6;

std::string Fail(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}

// An entry never straddles a block: one that would is moved to the start of the next block.
size_t EntryStart(size_t at) {
    // Example: the first entry starts at 40 and entries follow every 6 bytes up to 502. The next
    // would start at 508 and run past 511, so it moves to 512. An entry at 506 ends exactly at 511
    // and stays.
    return at % kBlock > kBlock - kEntry ? at + kBlock - at % kBlock : at;
}

// Packet bytes 129 to 255 repeat the next byte (byte - 128) times, and bytes 1 to 127 give that
// many literal bytes. Example: the row 5 5 5 7 8 8 becomes 131 5, then 1 7, then 130 8.
void EncodeRow(const uint8_t* row, int32_t width, std::vector<uint8_t>& packets) {
    int32_t i = 0;
    while (i < width) {
        int32_t run = 1;
        while (i + run < width && run < 127 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            packets.push_back(uint8_t(128 + run));
            packets.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal packet ends where a run begins.
        const int32_t start = i;
        // A literal stops before a byte that equals the byte after it, so that pair starts a
        // repeat packet on the next pass of the outer loop.
        while (i < width && i - start < 127 && !(i > start && row[i] == row[i - 1]) &&
               !(i + 1 < width && row[i] == row[i + 1]))
            ++i;
        if (i == start) ++i; // a lone byte before a run still needs its packet
        packets.push_back(uint8_t(i - start));
        packets.insert(packets.end(), row + start, row + i);
    }
}

} // namespace

bool ReadCutSize(std::span<const uint8_t> file, const std::string& name, int32_t& width, int32_t& height,
                 std::string& error) {
    error.clear();
    if (file.size() < kHeader || GetU16(file, 0) == 0 || GetU16(file, 2) == 0) {
        error = Fail("STRING_CONST.cut.error.invalid", name);
        return false;
    }
    width = int32_t(GetU16(file, 0));
    height = int32_t(GetU16(file, 2));
    if (PictureTooLarge(width, height)) {
        error = TooLargeError(width, height, name);
        return false;
    }
    return true;
}

bool DecodeCut(std::span<const uint8_t> file, const std::string& name, IndexedImage& image, std::string& error) {
    image = IndexedImage{};
    int32_t w = 0, h = 0;
    if (!ReadCutSize(file, name, w, h, error)) return false;
    // Every row takes at least its 2-byte count, so a file too short for its rows fails before the
    // picture is allocated.
    if (uint64_t(file.size() - kHeader) < uint64_t(h) * 2) {
        error = Fail("STRING_CONST.0037", name);
        return false;
    }
    if (!MayAllocate(uint64_t(w) * uint64_t(h))) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    image.width = w;
    image.height = h;
    // Pixels start at 0, so a row whose packets end before the width is padded with index 0.
    image.pixels.assign(size_t(w) * size_t(h), 0);
    for (int i = 0; i < 256; ++i)
        image.palette[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    size_t at = kHeader;
    for (int32_t y = 0; y < h; ++y) {
        if (file.size() - at < 2) {
            error = Fail("STRING_CONST.0037", name);
            return false;
        }
        const size_t count = GetU16(file, at);
        at += 2;
        if (file.size() - at < count) {
            error = Fail("STRING_CONST.0037", name);
            return false;
        }
        const uint8_t* p = file.data() + at;
        const uint8_t* end = p + count;
        uint8_t* out = image.pixels.data() + size_t(y) * size_t(w);
        int32_t x = 0;
        // A zero byte ends the row early; any bytes left in the row's count are skipped by the
        // advance of at below.
        while (p < end && x < w) {
            const uint8_t c = *p++;
            if (c == 0) break;
            if (c >= 128) {
                if (p >= end) {
                    error = Fail("STRING_CONST.0037", name);
                    return false;
                }
                // A repeat that runs past the width is cut to the pixels left, and its value byte
                // is still consumed.
                const int32_t n = std::min<int32_t>(c - 128, w - x);
                std::fill_n(out + x, n, *p++);
                x += n;
                continue;
            }
            if (end - p < c) {
                error = Fail("STRING_CONST.0037", name);
                return false;
            }
            // Literal bytes beyond the width are dropped, but p still skips all c of them to stay
            // in step with the packet stream.
            std::copy_n(p, std::min<int32_t>(c, w - x), out + x);
            x += std::min<int32_t>(c, w - x);
            p += c;
        }
        // The next row always starts at the counted offset, however many bytes the packets
        // consumed.
        at += count;
    }
    return true;
}

bool EncodeCut(const IndexedImage& image, std::vector<uint8_t>& out) {
    const int32_t w = image.width, h = image.height;
    // The memory check asks for twice the pixel count before any encoding starts.
    if (w < 1 || h < 1 || w > 65535 || h > 65535 || image.pixels.size() < size_t(w) * size_t(h) ||
        !MayAllocate(uint64_t(w) * uint64_t(h) * 2))
        return false;
    out.clear();
    PutU16(out, uint32_t(w));
    PutU16(out, uint32_t(h));
    // The third header word is written as 0, and ReadCutSize does not check it.
    PutU16(out, 0);
    std::vector<uint8_t> packets;
    for (int32_t y = 0; y < h; ++y) {
        packets.clear();
        EncodeRow(image.pixels.data() + size_t(y) * size_t(w), w, packets);
        // The zero ends the row and is included in the row's byte count.
        packets.push_back(0);
        PutU16(out, uint32_t(packets.size()));
        out.insert(out.end(), packets.begin(), packets.end());
    }
    return true;
}

void StretchToGrey(IndexedImage& image) {
    if (image.pixels.empty()) return;
    const auto [low, high] = std::minmax_element(image.pixels.begin(), image.pixels.end());
    // Example: values from 10 to 60 give a span of 50, and 35 maps to (35-10)*255/50 = 127, so the
    // lowest value becomes 0 and the highest 255. A picture that holds only one value (span 0) is
    // left alone.
    const int m = *low, span = *high - *low;
    if (span <= 0 || span >= 256) return;
    for (uint8_t& v : image.pixels)
        v = uint8_t((v - m) * 255 / span);
}

bool DecodeHaloPalette(std::span<const uint8_t> file, const std::string& name, TPaletteEntries& palette,
                       std::string& error) {
    error.clear();
    if (file.size() < kPaletteHeader) {
        error = Fail("STRING_CONST.formats.error.paletteLoading", name);
        return false;
    }
    size_t at = kPaletteHeader;
    for (size_t i = 0; i < 256; ++i) {
        at = EntryStart(at);
        // Reading stops at the first entry the file lacks, and that entry and all later ones keep
        // their values.
        if (at > file.size() || file.size() - at < kEntry) break;
        // Only the first byte of each 2-byte component word is used.
        palette[i] = {file[at], file[at + 2], file[at + 4], 0};
        at += kEntry;
    }
    return true;
}

std::vector<uint8_t> EncodeHaloPalette(const TPaletteEntries& palette) {
    std::vector<uint8_t> out;
    // The fields before the entries add up to 2+2+2+1+1+4+8+20 = 40 bytes, which is the
    // kPaletteHeader the decoder skips.
    PutBytes(out, "AH", 2);
    PutU16(out, 227);
    PutU16(out, 0);
    out.push_back(10);
    out.push_back(0);
    PutU32(out, 0);
    for (int i = 0; i < 4; ++i)
        PutU16(out, 255);
    const char id[20] = "Dr. Halo";
    PutBytes(out, id, sizeof id);
    for (const TPaletteEntry& e : palette) {
        // Zero padding moves an entry that would cross a 512-byte boundary to the next block.
        out.resize(EntryStart(out.size()), 0);
        for (uint8_t c : {e.red, e.green, e.blue})
            PutU16(out, c);
    }
    // The file is padded with zeros to whole blocks: 256 entries end at byte 1584, so the file is
    // 2048 bytes.
    out.resize((out.size() + kBlock - 1) / kBlock * kBlock, 0);
    return out;
}

} // namespace quillet
