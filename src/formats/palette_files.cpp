/*
 * Reads and writes 256-entry palettes in three layouts: raw RGB triples (768 bytes), 16-bit words
 * of 5-bit channels (512 bytes), and RIFF PAL files with four-byte entries. Decoding works on a
 * byte span and fills a zeroed result, which replaces the caller's palette only on success. The
 * file functions wrap decoding and encoding and cap how much is read. Each error message is the
 * text, a line break, then the file name.
 */
#include "formats/palette_files.h"

#include "base/texts.h"
#include "formats/file.h"
#include "formats/file_bytes.h"

namespace quillet {
namespace {

std::string Fail(const char* key, const std::string& name) {
    return Text(key) + "\r\n" + name;
}

constexpr size_t kRiffHeader = 24;

} // namespace

bool DecodePaletteFile(PaletteFileKind kind, std::span<const uint8_t> bytes, const std::string& name,
                       TPaletteEntries& palette, std::string& error) {
    error.clear();
    TPaletteEntries result{};
    switch (kind) {
    case PaletteFileKind::Rgb:
        // Only the exact size is accepted; a file one byte short or long is refused.
        if (bytes.size() != 768) {
            error = Fail("STRING_CONST.formats.error.paletteUnknown", name);
            return false;
        }
        for (size_t i = 0; i < 256; ++i)
            result[i] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2], 0};
        break;
    case PaletteFileKind::Rgb555:
        if (bytes.size() != 512) {
            error = Fail("STRING_CONST.formats.error.paletteUnknown", name);
            return false;
        }
        for (size_t i = 0; i < 256; ++i) {
            // Red sits in bits 0-4, green in 5-9 and blue in 10-14; bit 15 is ignored. Scaling
            // maps 31 to 255 and 16 to 131.
            const uint32_t word = GetU16(bytes, i * 2);
            auto scale = [](uint32_t c) { return uint8_t(c * 255 / 31); };
            result[i] = {scale(word & 31), scale((word >> 5) & 31), scale((word >> 10) & 31), 0};
        }
        break;
    case PaletteFileKind::Riff: {
        // Too short for the header: a file with PAL at offset 8 counts as damaged, and anything
        // else as unknown.
        if (bytes.size() < kRiffHeader) {
            error = Fail(bytes.size() >= 11 && bytes[8] == 'P' && bytes[9] == 'A' && bytes[10] == 'L'
                             ? "STRING_CONST.formats.error.paletteLoading"
                             : "STRING_CONST.formats.error.paletteUnknown",
                         name);
            return false;
        }
        if (bytes[8] != 'P' || bytes[9] != 'A' || bytes[10] != 'L') {
            error = Fail("STRING_CONST.formats.error.paletteUnknown", name);
            return false;
        }
        // Counts above 256 are read as 256: the program's palettes have no more entries.
        const size_t count = std::min<size_t>(GetU16(bytes, 22), 256);
        if (kRiffHeader + count * 4 > bytes.size()) {
            error = Fail("STRING_CONST.formats.error.paletteLoading", name);
            return false;
        }
        // Entries past `count` keep their zeroed values. Each entry's fourth byte is read as flag
        // 0.
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = bytes.data() + kRiffHeader + i * 4;
            result[i] = {e[0], e[1], e[2], 0};
        }
        break;
    }
    }
    palette = result;
    return true;
}

std::vector<uint8_t> EncodePaletteFile(PaletteFileKind kind, const TPaletteEntries& palette) {
    std::vector<uint8_t> out;
    switch (kind) {
    case PaletteFileKind::Rgb:
        for (const auto& e : palette) {
            out.push_back(e.red);
            out.push_back(e.green);
            out.push_back(e.blue);
        }
        break;
    case PaletteFileKind::Rgb555:
        for (const auto& e : palette)
            PutU16(out, uint32_t(e.red / 8 + (e.green / 8) * 32 + (e.blue / 8) * 1024));
        break;
    case PaletteFileKind::Riff:
        // Fixed header for 256 entries. The RIFF size 1040 covers the 8 type bytes, the 4-byte
        // chunk size and its 1028 bytes: 4 header bytes plus 1024 entry bytes. The whole file is
        // 1048 bytes.
        PutBytes(out, "RIFF", 4);
        PutU32(out, 1040);
        PutBytes(out, "PAL data", 8);
        PutU32(out, 1028);
        PutU16(out, 0x0300);
        PutU16(out, 256);
        for (const auto& e : palette) {
            // The flag is written as the fourth byte, although decoding drops it.
            const uint8_t quad[4] = {e.red, e.green, e.blue, e.flag};
            PutBytes(out, quad, 4);
        }
        break;
    }
    return out;
}

bool ReadPaletteFile(PaletteFileKind kind, const std::string& name, TPaletteEntries& palette,
                     std::string& error) {
    TFile file;
    file.AssignName(name);
    // Palette files are small; anything over a few kilobytes is no palette of ours and is not read whole.
    constexpr int64_t kLargest = 64 * 1024;
    std::vector<uint8_t> bytes;
    if (!file.OpenRead() || file.GetSize() < 0) {
        error = Fail("STRING_CONST.formats.error.paletteLoading", name);
        return false;
    }
    // At most 64 KiB are read. A larger RIFF file is decoded from that prefix, which covers the
    // most its header can need (24 + 256 x 4 = 1048 bytes). Larger files of the other kinds are
    // refused below, since they cannot have their exact sizes.
    bytes.resize(size_t(std::min(file.GetSize(), kLargest)));
    if (!file.ReadExact(bytes.data(), int64_t(bytes.size()))) {
        error = Fail("STRING_CONST.formats.error.paletteLoading", name);
        return false;
    }
    if (file.GetSize() > kLargest && kind != PaletteFileKind::Riff) {
        error = Fail("STRING_CONST.formats.error.paletteUnknown", name);
        return false;
    }
    return DecodePaletteFile(kind, bytes, name, palette, error);
}

bool WritePaletteFile(PaletteFileKind kind, const std::string& name, const TPaletteEntries& palette,
                      std::string& error) {
    const auto bytes = EncodePaletteFile(kind, palette);
    // Any save failure replaces the message with the palette saving text and the name.
    if (!SaveWholeFile(name, bytes, error)) {
        error = Fail("STRING_CONST.formats.error.paletteSaving", name);
        return false;
    }
    error.clear();
    return true;
}

} // namespace quillet
