/*
 * Decodes PNG bytes in memory with libpng into either a one-byte-per-pixel indexed image (palette
 * files and grey up to 8 bits) or 32-bit BGRA. It also encodes indexed images at 1, 2, 4 or 8 bits
 * and 8-bit RGB or RGBA images. Each stretch of libpng calls runs in a phase function with its own
 * jump point; OnError copies libpng's message into the shared PngIo and jumps back, so the phase
 * returns 0 and the caller turns the message into an error string. Guards free the libpng
 * structures on every return. Sides, chunk sizes and buffer sizes are checked before anything
 * large is allocated.
 */
#include "formats/png_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file.h"
#include "formats/limits.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quillet {
namespace {

// Largest width or height: given to libpng's user limits when reading and checked before encoding.
constexpr uint32_t kMaxSide = 32768;
// Ancillary chunks (text, profiles) above this are refused instead of allocated.
constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;

// libpng reports errors by longjmp. Everything between setjmp and the library calls lives in plain
// structs and C-style functions, so no C++ object with a destructor is ever jumped over.
struct PngIo {
    // Reader input: data and size stay fixed, at is the next unread byte and never passes size.
    const uint8_t* data;
    size_t size;
    size_t at;
    // Output vector while encoding; null while decoding.
    std::vector<uint8_t>* out;
    // Filled by OnError with at most 199 characters of libpng's message.
    char message[200];
};

void OnError(png_structp png, png_const_charp message) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", message ? message : "");
    // Jumps back to the setjmp of the running phase function, which then returns 0.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end a phase.
void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep destination, png_size_t count) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    // Written as a subtraction so that at + count cannot overflow; a short file ends the phase
    // through png_error and OnError.
    if (io->size - io->at < count) png_error(png, "the file is cut short");
    std::memcpy(destination, io->data + io->at, count);
    io->at += count;
}

void OnWrite(png_structp png, png_bytep source, png_size_t count) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    io->out->insert(io->out->end(), source, source + count);
}

void OnFlush(png_structp) {}

// What the header phase learns, in plain data.
struct PngFacts {
    png_uint_32 width, height;
    int bitDepth, colourType, interlace;
    int paletteCount;
    // Copies of the PLTE and tRNS data, each clamped to 256 entries.
    png_color palette[256];
    int transCount;
    png_byte trans[256];
    png_color_16 transColour;
    bool hasTrans;
    bool indexed;
    size_t rowBytes;
};

int ReadHeaderPhase(png_structp png, png_infop info, PngFacts* f, int infoOnly) {
    // Returns 0 on any libpng error below; the facts may then be only partly filled.
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_info(png, info);
    png_get_IHDR(png, info, &f->width, &f->height, &f->bitDepth, &f->colourType, &f->interlace, nullptr,
                 nullptr);
    png_colorp palette = nullptr;
    f->paletteCount = 0;
    if (png_get_PLTE(png, info, &palette, &f->paletteCount) && palette) {
        if (f->paletteCount > 256) f->paletteCount = 256;
        std::memcpy(f->palette, palette, sizeof(png_color) * size_t(f->paletteCount));
    }
    png_bytep trans = nullptr;
    png_color_16p transColour = nullptr;
    f->transCount = 0;
    f->hasTrans = png_get_tRNS(png, info, &trans, &f->transCount, &transColour) != 0;
    if (f->hasTrans) {
        if (trans && f->transCount > 0) {
            if (f->transCount > 256) f->transCount = 256;
            std::memcpy(f->trans, trans, size_t(f->transCount));
        }
        if (transColour) f->transColour = *transColour;
    }
    f->indexed =
        f->colourType == PNG_COLOR_TYPE_PALETTE || (f->colourType == PNG_COLOR_TYPE_GRAY && f->bitDepth <= 8);
    // Header-only reads stop before any transformation is requested.
    if (infoOnly) return 1;
    if (f->indexed) {
        // Unpacks 1, 2 and 4-bit samples to one byte each, so a 2-bit row of width 10 becomes 10
        // bytes.
        png_set_packing(png);
    } else {
        // Everything else becomes 8-bit B, G, R, A per pixel: 16-bit samples lose their low byte,
        // a tRNS colour becomes alpha, grey is spread to three channels, and alpha 0xFF is added
        // where the file has none.
        png_set_strip_16(png);
        if (f->hasTrans) png_set_tRNS_to_alpha(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Lets png_read_image run every interlace pass, so rows come out whole.
    png_set_interlace_handling(png);
    // The row size is taken after the update so that it reflects the transformations.
    png_read_update_info(png, info);
    f->rowBytes = png_get_rowbytes(png, info);
    return 1;
}

int ReadRowsPhase(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_image(png, rows);
    png_read_end(png, info);
    return 1;
}

std::string LibraryError(const char* message) {
    return Text("STRING_CONST.png.error.library", {message});
}

struct ReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return of DecodePng, including after a failed phase, because each phase
    // returns normally after its longjmp.
    ~ReadGuard() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct WriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteGuard() { png_destroy_write_struct(&png, &info); }
};

struct WriteFacts {
    png_uint_32 width, height;
    int bitDepth, colourType;
    int paletteCount;
    png_color palette[256];
    int transCount;
    png_byte trans[256];
    png_color_16 transColour;
    bool hasTransColour;
};

// Same error scheme as the read phases; writes a non-interlaced file with either a palette tRNS
// array or a single transparent colour.
int WritePhase(png_structp png, png_infop info, const WriteFacts* f, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_IHDR(png, info, f->width, f->height, f->bitDepth, f->colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (f->paletteCount > 0) png_set_PLTE(png, info, f->palette, f->paletteCount);
    if (f->transCount > 0) png_set_tRNS(png, info, f->trans, f->transCount, nullptr);
    if (f->hasTransColour) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&f->transColour));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return 1;
}

std::string Encode(const WriteFacts& facts, const std::vector<uint8_t>& packed, size_t rowBytes,
                   std::vector<uint8_t>& bytes) {
    bytes.clear();
    PngIo io{};
    io.out = &bytes;
    WriteGuard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (g.png) g.info = png_create_info_struct(g.png);
    if (!g.png || !g.info) return Text("STRING_CONST.0016");
    png_set_write_fn(g.png, &io, OnWrite, OnFlush);
    // Row pointers into packed, rowBytes apart; libpng's interface takes them as non-const.
    std::vector<png_bytep> rows(facts.height);
    for (size_t y = 0; y < facts.height; ++y)
        rows[y] = const_cast<png_bytep>(packed.data() + y * rowBytes);
    if (!WritePhase(g.png, g.info, &facts, rows.data())) {
        // Partial output is dropped so that a failed encode never leaves half a file in bytes.
        bytes.clear();
        return LibraryError(io.message);
    }
    return {};
}

std::string Save(const std::string& fileName, std::string error, const std::vector<uint8_t>& bytes) {
    // An encoding error is passed through and no file is written.
    if (!error.empty()) return error;
    SaveWholeFile(fileName, bytes, error);
    return error;
}

} // namespace

std::string DecodePng(const uint8_t* data, size_t size, PngPicture& picture, bool infoOnly) {
    // Reset first, so any field that a failed or header-only decode never reaches keeps its
    // default value.
    picture = {};
    // IHDR always comes first: an oversize picture gets the common message, not libpng's limit text.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        const auto big = [&](size_t at) {
            return int64_t(data[at]) << 24 | int64_t(data[at + 1]) << 16 | int64_t(data[at + 2]) << 8 |
                   int64_t(data[at + 3]);
        };
        if (PictureTooLarge(big(16), big(20))) return TooLargeError(big(16), big(20));
    }
    PngIo io{data, size, 0, nullptr, {}};
    ReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (g.png) g.info = png_create_info_struct(g.png);
    if (!g.png || !g.info) return Text("STRING_CONST.0016");
    png_set_read_fn(g.png, &io, OnRead);
    // Sides beyond kMaxSide also fail inside libpng, which covers files the IHDR peek above
    // skipped.
    png_set_user_limits(g.png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(g.png, kMaxChunkBytes);
    auto facts = std::make_unique<PngFacts>();
    PngFacts& f = *facts;
    if (!ReadHeaderPhase(g.png, g.info, &f, infoOnly)) return LibraryError(io.message);

    PngInfo& info = picture.info;
    info.width = int32_t(f.width);
    info.height = int32_t(f.height);
    info.bitDepth = f.bitDepth;
    info.colourType = f.colourType;
    info.interlaced = f.interlace != PNG_INTERLACE_NONE;
    // Samples per pixel in the file, with palette and grey counting 1: bitsPerPixel is 32 for
    // 8-bit RGBA, 48 for 16-bit RGB and 4 for a 4-bit palette.
    const int channels = f.colourType == PNG_COLOR_TYPE_RGB          ? 3
                         : f.colourType == PNG_COLOR_TYPE_RGBA       ? 4
                         : f.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
    info.bitsPerPixel = f.bitDepth * channels;
    info.hasAlpha = f.hasTrans || (f.colourType & PNG_COLOR_MASK_ALPHA) != 0;
    picture.indexed = f.indexed;
    // Entries with no tRNS value stay fully opaque.
    picture.alpha.fill(255);
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
        info.paletteCount = f.paletteCount;
        for (int i = 0; i < f.paletteCount; ++i)
            info.palette[i] = {f.palette[i].red, f.palette[i].green, f.palette[i].blue, 0};
        for (int i = 0; i < f.transCount; ++i)
            picture.alpha[i] = f.trans[i];
        // The transparent index is the first entry whose tRNS alpha is 0; with trans {255, 0, 0}
        // it is 1.
        for (int i = 0; f.hasTrans && i < f.transCount; ++i)
            if (f.trans[i] == 0) {
                info.transparent = i;
                break;
            }
    } else if (f.indexed) { // grey of 1 to 8 bits: the levels are the indexes
        // Grey levels are spread over 0..255: 2 bits give 0, 85, 170 and 255, and 8 bits give the
        // index itself.
        const int levels = 1 << f.bitDepth;
        info.paletteCount = levels;
        for (int i = 0; i < levels; ++i) {
            uint8_t v = uint8_t(i * 255 / (levels - 1));
            info.palette[i] = {v, v, v, 0};
        }
        // A tRNS grey beyond the available levels is ignored.
        if (f.hasTrans && f.transColour.gray < levels) {
            info.transparent = f.transColour.gray;
            picture.alpha[f.transColour.gray] = 0;
        }
    } else if (f.hasTrans) {
        // For true colour and 16-bit grey the transparent colour is packed as 0xRRGGBB from the
        // high byte of 16-bit samples; grey 0x80 gives 0x808080 and RGB (255, 0, 16) gives
        // 0xFF0010.
        auto level = [&](png_uint_16 v) { return int32_t(f.bitDepth == 16 ? v >> 8 : v) & 0xFF; };
        if (f.colourType == PNG_COLOR_TYPE_GRAY)
            info.transparent = level(f.transColour.gray) * 0x010101;
        else
            info.transparent = level(f.transColour.red) * 65536 + level(f.transColour.green) * 256 +
                               level(f.transColour.blue);
    }
    if (infoOnly) return {};

    // Scratch rows at the file's own width; 64-bit products throughout.
    const uint64_t rowBytes = f.rowBytes;
    // Computed in 64 bits so that height times rowBytes cannot wrap before MayAllocate judges it.
    const uint64_t total = rowBytes * uint64_t(f.height);
    const uint64_t want = uint64_t(f.width) * (f.indexed ? 1u : 4u);
    // A row must hold width bytes for indexed output or width times 4 for BGRA; a shorter row
    // layout is refused rather than read past.
    if (rowBytes < want) return LibraryError("unexpected row layout");
    if (!MayAllocate(total)) return Text("STRING_CONST.0016");
    std::vector<uint8_t> buffer(total);
    std::vector<png_bytep> rows(f.height);
    for (uint64_t y = 0; y < f.height; ++y)
        rows[y] = buffer.data() + y * rowBytes;
    if (!ReadRowsPhase(g.png, g.info, rows.data())) return LibraryError(io.message);

    if (f.indexed) {
        IndexedImage& image = picture.image;
        image.width = info.width;
        image.height = info.height;
        image.palette = info.palette;
        image.colours = info.paletteCount;
        // When libpng's rows are exactly width bytes the buffer is taken as is; otherwise each row
        // is copied down to width bytes.
        if (rowBytes == want) {
            image.pixels = std::move(buffer);
        } else {
            image.pixels.resize(want * f.height);
            for (uint64_t y = 0; y < f.height; ++y)
                std::memcpy(image.pixels.data() + y * want, rows[y], want);
        }
    } else {
        RgbaImage& image = picture.rgba;
        image.width = info.width;
        image.height = info.height;
        image.hasAlpha = info.hasAlpha;
        image.bgra = std::move(buffer);
        image.bgra.resize(want * f.height);
    }
    return {};
}

// File read errors are returned unchanged, before any decoding.
std::string ReadPng(const std::string& fileName, PngPicture& picture) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(fileName, bytes, error)) return error;
    return DecodePng(bytes.data(), bytes.size(), picture);
}

std::string ReadPngInfo(const std::string& fileName, PngInfo& info) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(fileName, bytes, error)) return error;
    PngPicture picture;
    error = DecodePng(bytes.data(), bytes.size(), picture, true);
    // After a failure info holds the reset values, since DecodePng fills it only once the header
    // phase succeeds.
    info = picture.info;
    return error;
}

std::string EncodePngIndexed(const IndexedImage& image, int bitsPerPixel, int transparentIndex,
                             std::vector<uint8_t>& bytes) {
    const int bits = bitsPerPixel;
    // Refuses depths other than 1, 2, 4 and 8, empty or oversized sides, and fewer pixels than
    // width times height.
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || image.width < 1 || image.height < 1 ||
        uint32_t(image.width) > kMaxSide || uint32_t(image.height) > kMaxSide ||
        image.pixels.size() < uint64_t(image.width) * uint64_t(image.height))
        return Text("STRING_CONST.png.error.badImage");
    const int entries = 1 << bits;
    // Rows are rounded up to whole bytes: width 10 at 4 bits gives (40 + 7) / 8 = 5.
    const uint64_t rowBytes = (uint64_t(image.width) * uint64_t(bits) + 7) / 8;
    if (!MayAllocate(rowBytes * uint64_t(image.height))) return Text("STRING_CONST.0016");
    std::vector<uint8_t> packed(rowBytes * uint64_t(image.height), 0);
    for (uint64_t y = 0; y < uint64_t(image.height); ++y) {
        const uint8_t* src = image.pixels.data() + y * uint64_t(image.width);
        uint8_t* dst = packed.data() + y * rowBytes;
        for (uint64_t x = 0; x < uint64_t(image.width); ++x) {
            // Any index the depth cannot hold fails the whole encode; at 4 bits, 16 or above is
            // refused.
            if (src[x] >= entries) return Text("STRING_CONST.png.error.badImage");
            const uint64_t bit = x * uint64_t(bits);
            // Pixels fill each byte from the high bits down: at 2 bits, pixel x = 1 starts at bit
            // 2 and shifts by 8 - 2 - 2 = 4, filling bits 5 and 4.
            dst[bit / 8] |= uint8_t(src[x] << (8 - bits - int(bit % 8)));
        }
    }
    auto facts = std::make_unique<WriteFacts>();
    WriteFacts& f = *facts;
    f = {};
    f.width = png_uint_32(image.width);
    f.height = png_uint_32(image.height);
    f.bitDepth = bits;
    f.colourType = PNG_COLOR_TYPE_PALETTE;
    // The written palette always has 2^bits entries, taken from the start of the image palette.
    f.paletteCount = entries;
    for (int i = 0; i < entries; ++i)
        f.palette[i] = {image.palette[i].red, image.palette[i].green, image.palette[i].blue};
    if (transparentIndex >= 0 && transparentIndex < entries) {
        // tRNS runs up to the transparent index and is 255 everywhere but there; index 3 gives
        // {255, 255, 255, 0}, and later entries stay opaque.
        f.transCount = transparentIndex + 1;
        std::memset(f.trans, 255, sizeof f.trans);
        f.trans[transparentIndex] = 0;
    }
    return Encode(f, packed, size_t(rowBytes), bytes);
}

std::string WritePngIndexed(const std::string& fileName, const IndexedImage& image, int bitsPerPixel,
                            int transparentIndex) {
    std::vector<uint8_t> bytes;
    return Save(fileName, EncodePngIndexed(image, bitsPerPixel, transparentIndex, bytes), bytes);
}

std::string EncodePngTrueColour(const RgbaImage& image, int32_t transparentRgb, std::vector<uint8_t>& bytes) {
    // Input is 4 bytes per pixel whatever hasAlpha says; fewer than width times height times 4
    // bytes are refused.
    if (image.width < 1 || image.height < 1 || uint32_t(image.width) > kMaxSide ||
        uint32_t(image.height) > kMaxSide ||
        image.bgra.size() < uint64_t(image.width) * uint64_t(image.height) * 4)
        return Text("STRING_CONST.png.error.badImage");
    const uint64_t channels = image.hasAlpha ? 4 : 3;
    const uint64_t rowBytes = uint64_t(image.width) * channels;
    if (!MayAllocate(rowBytes * uint64_t(image.height))) return Text("STRING_CONST.0016");
    std::vector<uint8_t> packed(rowBytes * uint64_t(image.height));
    uint8_t* dst = packed.data();
    // Reorders each B, G, R, A pixel to R, G, B, and keeps A only when the image has alpha.
    for (uint64_t i = 0, n = uint64_t(image.width) * uint64_t(image.height); i < n; ++i) {
        const uint8_t* p = image.bgra.data() + i * 4;
        *dst++ = p[2];
        *dst++ = p[1];
        *dst++ = p[0];
        if (image.hasAlpha) *dst++ = p[3];
    }
    auto facts = std::make_unique<WriteFacts>();
    WriteFacts& f = *facts;
    f = {};
    f.width = png_uint_32(image.width);
    f.height = png_uint_32(image.height);
    f.bitDepth = 8;
    f.colourType = image.hasAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    // A transparent colour is written only for RGB output and a non-negative value: 0xFF0010
    // becomes red 255, green 0, blue 16.
    if (!image.hasAlpha && transparentRgb >= 0) {
        f.hasTransColour = true;
        f.transColour.red = png_uint_16((transparentRgb >> 16) & 0xFF);
        f.transColour.green = png_uint_16((transparentRgb >> 8) & 0xFF);
        f.transColour.blue = png_uint_16(transparentRgb & 0xFF);
    }
    return Encode(f, packed, size_t(rowBytes), bytes);
}

std::string WritePngTrueColour(const std::string& fileName, const RgbaImage& image, int32_t transparentRgb) {
    std::vector<uint8_t> bytes;
    return Save(fileName, EncodePngTrueColour(image, transparentRgb, bytes), bytes);
}

int PngDepthForLeastColours(int bitsNeeded) {
    // Depth 2 is never chosen: 1 bit stays 1, 2 to 4 bits give 4, and anything more gives 8.
    return bitsNeeded <= 1 ? 1 : bitsNeeded <= 4 ? 4 : 8;
}

RgbaImage IndexedToRgba(const IndexedImage& image, const uint8_t* alphaPlane) {
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    // Without a plane every pixel gets alpha 255 and hasAlpha is false; a plane must hold one byte
    // per pixel.
    out.hasAlpha = alphaPlane != nullptr;
    const uint64_t n = uint64_t(image.width) * uint64_t(image.height);
    out.bgra.resize(n * 4);
    // Stops at the pixel count, so when pixels is shorter than width times height the remaining
    // output stays zero.
    for (uint64_t i = 0; i < n && i < image.pixels.size(); ++i) {
        const TPaletteEntry& e = image.palette[image.pixels[i]];
        uint8_t* p = out.bgra.data() + i * 4;
        p[0] = e.blue;
        p[1] = e.green;
        p[2] = e.red;
        p[3] = alphaPlane ? alphaPlane[i] : 255;
    }
    return out;
}

} // namespace quillet
