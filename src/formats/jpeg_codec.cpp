/*
 * Wraps libjpeg for decoding into an indexed picture or a BGRA buffer, and for encoding an indexed
 * picture as an RGB JPEG, all in memory. Each libjpeg call that may fail runs inside a phase
 * function (StartPhase, RowsPhase, EncodePhase) that holds its own setjmp. An error therefore
 * longjmps back over plain data only, and the phase returns 0 with the library's message code left
 * in JpegError. Decoding must call StartPhase before RowsPhase on the same decompressor.
 * DecodeFacts carries the options in and carries the header facts, output component count and
 * quantiser colour map out.
 */
#include "formats/jpeg_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file.h"
#include "formats/limits.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace quillet {
namespace {

// Largest width or height for both decoding and encoding. A header beyond it is refused before any
// buffer is sized.
constexpr JDIMENSION kMaxSide = 32768;
// Working memory libjpeg may take beyond the output picture (progressive coefficient buffers and the
// quantiser's histogram); bigger needs fail as an error rather than exhaust the machine.
constexpr long kMaxWorkingMemory = 512L << 20;

// libjpeg reports errors by longjmp. The setjmp lives in C-style phase functions whose locals are plain
// data, so no C++ object with a destructor is ever jumped over.
struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int code;
    int firstWarning;
};

// Replaces libjpeg's exit. It keeps the message code and jumps to the setjmp of the running phase.
// The cast holds because pub is JpegError's first member and cinfo.err points at it.
void OnErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    e->code = c->err->msg_code;
    longjmp(e->jump, 1);
}

// Negative levels are warnings; non-negative ones are trace messages. Only the first warning's
// code is kept for the caller, while num_warnings still counts every warning.
void OnEmitMessage(j_common_ptr c, int level) {
    if (level >= 0) return; // trace messages
    auto* e = reinterpret_cast<JpegError*>(c->err);
    if (e->firstWarning < 0) e->firstWarning = c->err->msg_code;
    c->err->num_warnings++;
}

// Silences libjpeg's text output; messages reach the caller only as numbers.
void OnOutputMessage(j_common_ptr) {}

void InitError(JpegError* e) {
    jpeg_std_error(&e->pub);
    e->pub.error_exit = OnErrorExit;
    e->pub.emit_message = OnEmitMessage;
    e->pub.output_message = OnOutputMessage;
    e->code = 0;
    e->firstWarning = -1;
}

// Plain data shared between the callers and StartPhase. make_unique value-initialises it, so
// fields a caller does not set, such as headerOnly, start at zero. The two map arrays alone take
// 1536 bytes.
struct DecodeFacts {
    int colours;
    int dither;
    int useMap;
    JSAMPLE map[3][256];
    int headerOnly;
    // out
    int inks;     // four-component file (CMYK or YCCK)
    int inverted; // Adobe writers store the inks inverted (0 = full ink)
    JDIMENSION width, height;
    int components;
    // 1 when libjpeg's quantiser produced the indexes; 0 for grey levels used directly as indexes
    // and for ink output.
    int quantised;
    // Set when the quantiser's map has a single component; outMap then repeats that component into
    // all three channels.
    int greyMap;
    int mapCount;
    JSAMPLE outMap[3][256];
};

int StartPhase(jpeg_decompress_struct* cinfo, JpegError* err, const uint8_t* data, size_t size,
               DecodeFacts* f) {
    // Returns 0 after a libjpeg error (code in err), -1 for a side outside 1..kMaxSide, -2 when
    // the memory budget refuses, and 1 after the header or the decompression start.
    if (setjmp(err->jump)) return 0;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    f->width = cinfo->image_width;
    f->height = cinfo->image_height;
    // Before the header-only return, so that no caller sizes anything from an oversize header.
    if (f->width < 1 || f->height < 1 || f->width > kMaxSide || f->height > kMaxSide) return -1;
    if (f->headerOnly) return 1;
    // The library's own buffers (whole-image buffers of the quantiser and of progressive files) come
    // before any pixel of ours: the budget is asked first, and bounds them too.
    const uint64_t area = uint64_t(f->width) * f->height;
    // Asks for four bytes a pixel, the most any output here needs (CMYK rows). E.g. 4000 x 3000
    // asks for 48 000 000 bytes.
    if (!MayAllocate(area * 4)) return -2;
    // The library's limit is the smaller of the fixed cap and the memory free right now.
    cinfo->mem->max_memory_to_use =
        long(std::min<uint64_t>(kMaxWorkingMemory, services().memory->FreeBytes()));
    const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    f->inks = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    if (f->inks) {
        // Ink separations leave the library as CMYK (YCCK converted there); our own conversion to RGB
        // then goes to the common colour reduction, as every true-colour format's pictures do.
        cinfo->out_color_space = JCS_CMYK;
        f->quantised = 0;
        // saw_Adobe_marker selects the inverted form, which InksToBgra complements back.
        f->inverted = cinfo->saw_Adobe_marker;
    } else if (grey && !f->useMap && f->colours >= 256) {
        // 256 grey levels fit the palette exactly: no quantising, the levels are the indexes.
        cinfo->out_color_space = JCS_GRAYSCALE;
        f->quantised = 0;
    } else {
        if (f->useMap) cinfo->out_color_space = JCS_RGB;
        // The two-pass quantiser of colour output refuses fewer than 8 colours.
        if (!grey || f->useMap) f->colours = f->colours < 8 ? 8 : f->colours;
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = f->colours;
        cinfo->two_pass_quantize = TRUE;
        cinfo->dither_mode = f->dither ? JDITHER_FS : JDITHER_NONE;
        // The given map is copied into an image-pool array that libjpeg frees with the image. With
        // a preset colormap, the quantiser maps onto those 256 colours instead of choosing its
        // own.
        if (f->useMap) {
            JSAMPARRAY map =
                (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, 256, 3);
            for (int c = 0; c < 3; ++c)
                std::memcpy(map[c], f->map[c], 256);
            cinfo->colormap = map;
            cinfo->actual_number_of_colors = 256;
        }
        f->quantised = 1;
    }
    jpeg_start_decompress(cinfo);
    f->components = cinfo->output_components;
    f->mapCount = 0;
    // Only quantised output has a map to copy. actual_number_of_colors may be below the request,
    // and mapCount records it as the palette size.
    if (f->quantised && cinfo->colormap) {
        f->mapCount = cinfo->actual_number_of_colors;
        f->greyMap = cinfo->out_color_components == 1;
        for (int i = 0; i < f->mapCount && i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                f->outMap[c][i] = cinfo->colormap[f->greyMap ? 0 : c][i];
    }
    return 1;
}

// Decodes straight into the caller's buffer, one row at a time. `stride` is bytes per row (width
// for indexes, 4 x width for CMYK), and the buffer must hold output_height rows.
int RowsPhase(jpeg_decompress_struct* cinfo, JpegError* err, uint8_t* pixels, size_t stride) {
    if (setjmp(err->jump)) return 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels + size_t(cinfo->output_scanline) * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return 1;
}

struct EncodeFacts {
    JDIMENSION width, height;
    int quality;
    int progressive;
    unsigned char* out;
    unsigned long outSize;
};

// jpeg_set_defaults must follow the colour-space setting because it reads in_color_space. TRUE in
// jpeg_set_quality keeps quantisation values within baseline's 8-bit range.
int EncodePhase(jpeg_compress_struct* cinfo, JpegError* err, const uint8_t* rgb, EncodeFacts* f) {
    if (setjmp(err->jump)) return 0;
    jpeg_mem_dest(cinfo, &f->out, &f->outSize);
    cinfo->image_width = f->width;
    cinfo->image_height = f->height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    cinfo->dct_method = JDCT_ISLOW; // best quality
    jpeg_set_quality(cinfo, f->quality, TRUE);
    if (f->progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        // The cast only satisfies libjpeg's non-const row type. Each row is width x 3 bytes.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo->next_scanline) * f->width * 3);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return 1;
}

// Library errors and warnings reach the user as a text prefix plus libjpeg's message code. Code 0
// also stands for output with an unexpected component count.
std::string Numbered(int code) {
    return Text("STRING_CONST.jpeg.error.decoding") + std::to_string(code);
}

// Owns the decompressor and its error handler. cinfo.err points into err, and the destructor body
// destroys cinfo before either member is destroyed.
struct DecompressGuard {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    DecompressGuard() {
        InitError(&err);
        cinfo.err = &err.pub;
        jpeg_create_decompress(&cinfo);
    }
    ~DecompressGuard() { jpeg_destroy_decompress(&cinfo); }
};

// PIL's rounding of a product of two 8-bit levels divided by 255.
inline uint8_t Multiply255(int a, int b) {
    // E.g. 255 x 255: t = 65153, (254 + 65153) >> 8 = 255. For 128 x 128: t = 16512, (64 + 16512)
    // >> 8 = 64.
    const int t = a * b + 128;
    return uint8_t(((t >> 8) + t) >> 8);
}

// CMYK rows (4 bytes a pixel) to BGRA in place: with K's complement n, each of R, G and B is n minus
// its ink's share of n.
void InksToBgra(std::vector<uint8_t>& pixels, bool inverted) {
    // Writes B, G, R, A into the same four bytes. E.g. C 0, M 255, Y 255, K 0 (not inverted): n =
    // 255, B = 0, G = 0, R = 255, i.e. pure red.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        int c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        // In this form 255 means no ink, so each value is complemented first.
        if (inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const int n = 255 - k;
        pixels[i] = uint8_t(n - Multiply255(y, n));
        pixels[i + 1] = uint8_t(n - Multiply255(m, n));
        pixels[i + 2] = uint8_t(n - Multiply255(c, n));
        pixels[i + 3] = 255;
    }
}

} // namespace

// Runs the start phase, then allocates and fills either a BGRA buffer (ink files) or an index
// buffer (all others). `image` and `*inks` are assigned only at success; ink success also empties
// `image`.
std::string DecodeJpeg(const uint8_t* data, size_t size, const JpegReadOptions& options, IndexedImage& image,
                       std::string* warning, RgbaImage* inks) {
    if (warning) warning->clear();
    DecompressGuard g;
    auto facts = std::make_unique<DecodeFacts>();
    DecodeFacts& f = *facts;
    // Counts below 2 (zero and negatives included) and above 256 become 256.
    f.colours = options.colours < 2 ? 256 : options.colours > 256 ? 256 : options.colours;
    f.dither = options.dither;
    f.useMap = options.colourMap != nullptr;
    if (options.colourMap)
        for (int i = 0; i < 256; ++i) {
            f.map[0][i] = (*options.colourMap)[i].red;
            f.map[1][i] = (*options.colourMap)[i].green;
            f.map[2][i] = (*options.colourMap)[i].blue;
        }
    // A library error is checked first, then the budget, then the size limit.
    const int started = StartPhase(&g.cinfo, &g.err, data, size, &f);
    if (started == 0) return Numbered(g.err.code);
    if (started == -2) return Text("STRING_CONST.0016");
    if (started < 0) return TooLargeError(f.width, f.height);
    const uint64_t area = uint64_t(f.width) * uint64_t(f.height);
    if (f.inks) {
        // An ink file without an inks target, or with other than four output components, becomes
        // error number 0.
        if (!inks || f.components != 4) return Numbered(0);
        if (!MayAllocate(area * 4)) return Text("STRING_CONST.0016");
        RgbaImage out;
        out.width = int32_t(f.width);
        out.height = int32_t(f.height);
        out.bgra.resize(area * 4);
        if (!RowsPhase(&g.cinfo, &g.err, out.bgra.data(), size_t(f.width) * 4)) return Numbered(g.err.code);
        InksToBgra(out.bgra, f.inverted != 0);
        if (warning && g.err.firstWarning >= 0) *warning = Numbered(g.err.firstWarning);
        *inks = std::move(out);
        image = IndexedImage{};
        return {};
    }
    // Quantised and grey output give one index byte a pixel; any other component count is refused
    // as error 0.
    if (f.components != 1) return Numbered(0);
    if (!MayAllocate(area)) return Text("STRING_CONST.0016");
    IndexedImage out;
    out.width = int32_t(f.width);
    out.height = int32_t(f.height);
    out.pixels.resize(area);
    if (!RowsPhase(&g.cinfo, &g.err, out.pixels.data(), f.width)) return Numbered(g.err.code);
    // A given map becomes the palette as it stands, with 256 colours whatever the quantiser used.
    if (options.colourMap) {
        out.palette = *options.colourMap;
        out.colours = 256;
    } else if (!f.quantised) {
        for (int i = 0; i < 256; ++i)
            out.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        out.colours = 256;
    } else {
        for (int i = 0; i < f.mapCount; ++i)
            out.palette[i] = {f.outMap[0][i], f.outMap[1][i], f.outMap[2][i], 0};
        out.colours = f.mapCount;
    }
    // A file that decoded with warnings still succeeds; only the first warning is passed on.
    if (warning && g.err.firstWarning >= 0) *warning = Numbered(g.err.firstWarning);
    image = std::move(out);
    return {};
}

std::string ReadJpeg(const std::string& fileName, const JpegReadOptions& options, IndexedImage& image,
                     std::string* warning, RgbaImage* inks) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(fileName, bytes, error)) return error;
    return DecodeJpeg(bytes.data(), bytes.size(), options, image, warning, inks);
}

// Parses only the header. An oversize side gives the size message; a library error gives one
// general message. Both carry the file name.
std::string ReadJpegInfo(const std::string& fileName, int32_t& width, int32_t& height) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(fileName, bytes, error)) return error;
    DecompressGuard g;
    auto facts = std::make_unique<DecodeFacts>();
    facts->headerOnly = 1;
    const int started = StartPhase(&g.cinfo, &g.err, bytes.data(), bytes.size(), facts.get());
    if (started < 0) return TooLargeError(facts->width, facts->height, fileName);
    if (started != 1) return Text("STRING_CONST.001A") + " [" + fileName + "]";
    width = int32_t(facts->width);
    height = int32_t(facts->height);
    return {};
}

// Expands each index through the palette to RGB, then compresses. Pixels beyond width x height in
// the vector are ignored.
std::string EncodeJpeg(const IndexedImage& image, int quality, bool progressive,
                       std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (image.width < 1 || image.height < 1 || uint32_t(image.width) > kMaxSide ||
        uint32_t(image.height) > kMaxSide ||
        image.pixels.size() < uint64_t(image.width) * uint64_t(image.height))
        return Text("STRING_CONST.jpeg.error.badImage");
    const uint64_t area = uint64_t(image.width) * uint64_t(image.height);
    if (!MayAllocate(area * 3)) return Text("STRING_CONST.0016");
    std::vector<uint8_t> rgb(area * 3);
    for (uint64_t i = 0; i < area; ++i) {
        const TPaletteEntry& e = image.palette[image.pixels[i]];
        rgb[i * 3] = e.red;
        rgb[i * 3 + 1] = e.green;
        rgb[i * 3 + 2] = e.blue;
    }
    jpeg_compress_struct cinfo{};
    JpegError err{};
    InitError(&err);
    cinfo.err = &err.pub;
    jpeg_create_compress(&cinfo);
    // Quality is clamped to 1..100: 0 becomes 1 and 150 becomes 100.
    EncodeFacts f{JDIMENSION(image.width),
                  JDIMENSION(image.height),
                  quality < 1     ? 1
                  : quality > 100 ? 100
                                  : quality,
                  progressive ? 1 : 0,
                  nullptr,
                  0};
    const int ok = EncodePhase(&cinfo, &err, rgb.data(), &f);
    // On error the partial buffer is still freed and `bytes` stays empty.
    jpeg_destroy_compress(&cinfo);
    if (ok && f.out) bytes.assign(f.out, f.out + f.outSize);
    std::free(f.out); // the memory destination's buffer outlives the compressor
    if (!ok) return Numbered(err.code);
    return {};
}

// Nothing is written when encoding fails. A save failure sets the returned message.
std::string WriteJpeg(const std::string& fileName, const IndexedImage& image, int quality, bool progressive) {
    std::vector<uint8_t> bytes;
    std::string error = EncodeJpeg(image, quality, progressive, bytes);
    if (error.empty()) SaveWholeFile(fileName, bytes, error);
    return error;
}

} // namespace quillet
