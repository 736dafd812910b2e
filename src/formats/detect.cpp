#include "formats/detect.h"

#include "base/texts.h"
#include "formats/file.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace quillet {
namespace {

class Head {
public:
    explicit Head(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(size_t offset, size_t count) const { return offset + count <= bytes_.size(); }
    bool Is(size_t offset, const char* text) const {
        size_t n = std::strlen(text);
        return Has(offset, n) && std::memcmp(bytes_.data() + offset, text, n) == 0;
    }
    bool Bytes(size_t offset, std::initializer_list<uint8_t> expected) const {
        if (!Has(offset, expected.size())) return false;
        size_t i = offset;
        for (uint8_t b : expected)
            if (bytes_[i++] != b) return false;
        return true;
    }
    int At(size_t offset) const { return Has(offset, 1) ? bytes_[offset] : -1; }
    int64_t U16(size_t offset) const {
        return Has(offset, 2) ? int64_t(bytes_[offset] | (bytes_[offset + 1] << 8)) : -1;
    }
    int64_t U32(size_t offset) const {
        if (!Has(offset, 4)) return -1;
        return int64_t(uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8 |
                       uint32_t(bytes_[offset + 2]) << 16 | uint32_t(bytes_[offset + 3]) << 24);
    }

private:
    std::span<const uint8_t> bytes_;
};

// Bit count of a BMP, read where its header keeps it: the 12-byte OS/2 header has 16-bit fields, so its
// bit count sits at 24; every later header has it at 28. -1 when the head is too short to tell.
int64_t BmpBitCount(const Head& head) {
    int64_t headerSize = head.U32(14);
    if (headerSize < 0) return -1;
    return headerSize == 12 ? head.U16(24) : head.U16(28);
}

// Bits per pixel of a PNG from its IHDR chunk (bit depth times channels); -1 when not there.
int64_t PngBitsPerPixel(const Head& head) {
    if (!head.Is(12, "IHDR")) return -1;
    int depth = head.At(24), type = head.At(25);
    if (depth < 0 || type < 0) return -1;
    int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    return int64_t(depth) * channels;
}

std::string StripOr(const std::string& key, const std::string& strip, const DetectContext& c) {
    if (c.forceStrip || (c.stripLayoutExists && !c.imageMode)) return strip;
    return key;
}

} // namespace

std::string DetectTypeKey(std::span<const uint8_t> bytes, const DetectContext& c) {
    // An empty file is nothing, whatever its name says.
    if (c.fileSize <= 0) return {};
    Head head(bytes);
    const std::string ext = LowerExtension(c.fileName);

    if (head.Bytes(0, {0xE1, 0xE6, 0xD5, 0x1A})) return "bmf";
    if (head.Is(0, "RIFF") && head.Is(8, "AC")) return "ani";
    if (head.Is(0, "GIF")) return "gif";
    if (head.Bytes(0, {0x0A, 0x05})) return "pcx";
    // JFIF files and every other JPEG (Exif, raw) start with the SOI marker and another marker.
    if (head.Is(6, "JFIF") || head.Bytes(0, {0xFF, 0xD8, 0xFF})) return "jpg";
    if (head.Is(0, "BM")) {
        int64_t bits = BmpBitCount(head);
        if (bits >= 0) return StripOr(bits <= 8 ? "bmp" : "bmp24", "sbmp", c);
    }
    if (head.Is(8, "ILBM")) return "iff";
    if (head.Is(8, "PBM")) return "lbm";
    if (head.Is(8, "ANIM")) return "iffani";
    if (head.Is(0, "SPR")) return "spr";
    if (head.Bytes(4, {0x12, 0xAF})) return "flc";
    if (head.Bytes(4, {0x11, 0xAF})) return "fli";
    if (head.Is(8, "PAL")) return "mspal";
    if (head.Is(0, "RIFF")) return "avi";
    if (head.Bytes(0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A})) {
        int64_t bits = PngBitsPerPixel(head);
        if (bits >= 0) return StripOr(bits > 8 ? "png24" : "png", "spng", c);
    }
    int type = head.At(2);
    if (ext == ".tga" && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)) {
        int depth = head.At(16);
        if (depth >= 0) return depth > 8 ? "tga24" : "tga";
    }
    // Icons and cursors: reserved word 0, type word 1 or 2, at least one image. Testing the whole
    // header keeps a palette whose first blue happens to be 1 or 2 from passing for an icon.
    if ((type == 1 || type == 2) && head.Bytes(0, {0, 0}) && head.At(3) == 0 && head.U16(4) > 0) return "ico";
    if (ext == ".cut") return "cut";
    if (ext == ".cel" && c.fileSize % 256 == 0) return "gbcel";
    if (c.fileSize == 768) return "rgbpal";
    if (ext == ".pal" && c.fileSize % 512 == 0) return "rgb555pal";
    return {};
}

bool DetectFileType(const std::string& fileName, bool imageMode, std::string& typeKey, std::string& error,
                    bool forceStrip) {
    typeKey.clear();
    error.clear();
    TFile file;
    file.AssignName(fileName);
    std::vector<uint8_t> head;
    int64_t size = -1;
    if (file.OpenRead()) {
        size = file.GetSize();
        if (size >= 0) {
            head.resize(size_t(std::min(size, kDetectHeadBytes)));
            if (!file.ReadExact(head.data(), int64_t(head.size()))) size = -1;
        }
    }
    if (size < 0) {
        error = Text("STRING_CONST.001A") + " [" + fileName + "]";
        return false;
    }
    DetectContext context;
    context.fileName = fileName;
    context.fileSize = size;
    context.imageMode = imageMode;
    context.forceStrip = forceStrip;
    std::error_code ec;
    context.stripLayoutExists = std::filesystem::is_regular_file(ReplaceExtension(fileName, ".asd"), ec);
    typeKey = DetectTypeKey(head, context);
    return true;
}

} // namespace quillet
