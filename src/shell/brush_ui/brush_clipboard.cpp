/*
 * Moves a brush to and from the clipboard. The private block is one or two uncompressed 8-bit
 * bitmaps, each laid out as a 40-byte BITMAPINFOHEADER, a 1024-byte palette and rows padded to
 * four bytes; a second image, when present, is the brush's alpha frame. MakeBrushMimeData offers
 * that block together with a plain image. BrushFromMimeData prefers the block, falls back to any
 * image and hands the resulting frames to the brush.
 */
#include "shell/brush_ui/brush_clipboard.h"

#include "base/services.h"
#include "base/texts.h"
#include "colour/frame_colour.h"
#include "drawing/brush.h"
#include "model/frame.h"
#include "model/image_data.h"
#include "model/project.h"

#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <new>

namespace quillet {

namespace {

// One header holds 40 bytes; the palette holds 256 entries of four bytes each.
constexpr size_t kHeaderSize = 40;
constexpr size_t kPaletteSize = 1024;

// Rows are padded to a multiple of four bytes: width 5 gives a stride of 8, and width 8 stays 8.
int64_t Stride(int64_t width) {
    return (width + 3) & ~int64_t(3);
}

// Little-endian, the byte order of the bitmap header.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t Get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The caller must supply room for the header, the palette and stride × height bytes, which is how
// EncodeFrameBlock sizes its block. Rows are written bottom-up, so frame row 0 lands last.
void EncodeImage(const TFrame& frame, uint8_t* out) {
    const int64_t w = frame.Width(), h = frame.Height(), stride = Stride(w);
    Put32(out, kHeaderSize);
    Put32(out + 4, uint32_t(w));
    Put32(out + 8, uint32_t(h));
    // Offsets 12 and 14: one plane, 8 bits per pixel; 16: no compression; 20: pixel bytes; 32 and
    // 36: colours used and important.
    Put16(out + 12, 1);
    Put16(out + 14, 8);
    Put32(out + 16, 0);
    Put32(out + 20, uint32_t(stride * h));
    Put32(out + 24, 0);
    Put32(out + 28, 0);
    Put32(out + 32, 256);
    Put32(out + 36, 256);
    uint8_t* pal = out + kHeaderSize;
    // Entries are written blue, green, red, then a zero byte.
    for (const TPaletteEntry& e : frame.Palette()) {
        *pal++ = e.blue;
        *pal++ = e.green;
        *pal++ = e.red;
        *pal++ = 0;
    }
    uint8_t* rows = out + kHeaderSize + kPaletteSize;
    for (int64_t y = 0; y < h; ++y)
        std::memcpy(rows + (h - 1 - y) * stride, frame.Row(int32_t(y)), size_t(w));
}

// The size test without TZBrush::CheckSize's own message: the command shows the error once.
bool FitsBrush(int64_t width, int64_t height) {
    // Both sides must lie between 1 and TZBrush::kMaxSize inclusive.
    return width >= 1 && width <= TZBrush::kMaxSize && height >= 1 && height <= TZBrush::kMaxSize;
}

std::unique_ptr<TFrame> NewFrame(int32_t width, int32_t height) {
    // A failed nothrow new and a failed SetSize both come back as null, so callers check one case.
    std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
    if (!frame || !frame->SetSize(width, height)) return nullptr;
    return frame;
}

// One image of a block at `data`; `used` receives its length.
bool DecodeImage(const uint8_t* data, size_t size, std::unique_ptr<TFrame>& frame, size_t& used,
                 std::string& error) {
    const std::string bad = Text("STRING_CONST.brushui.error.clipboardImage");
    if (size < kHeaderSize) return error = bad, false;
    const uint32_t headerSize = Get32(data);
    // Width and height are read as signed 32-bit values, so a negative height survives for the
    // top-down test.
    const int64_t width = int32_t(Get32(data + 4));
    const int64_t rawHeight = int32_t(Get32(data + 8));
    const uint32_t bits = Get16(data + 14), compression = Get32(data + 16);
    uint32_t colours = Get32(data + 32);
    // Only uncompressed 8-bit images are accepted; the header may be longer than 40 bytes but must
    // lie within the data.
    if (headerSize < kHeaderSize || headerSize > size || bits != 8 || compression != 0 || colours > 256)
        return error = bad, false;
    // A colour count of 0 means a full 256-entry palette.
    if (colours == 0) colours = 256;
    // A negative height marks rows stored top-down.
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -rawHeight : rawHeight;
    if (width < 1 || height < 1) return error = bad, false;
    if (!FitsBrush(width, height)) return error = Text("STRING_CONST.brush.error.tooLarge"), false;
    const uint64_t stride = uint64_t(Stride(width));
    const uint64_t pixelsAt = uint64_t(headerSize) + uint64_t(colours) * 4;
    // The checks run in 64 bits: the palette must end inside the data, and the rows must fit in
    // the rest. Width 5, height 3, a 40-byte header and 256 colours put the pixels at 1064 and
    // need 8 × 3 = 24 more bytes, 1088 in all.
    if (pixelsAt > size || stride * uint64_t(height) > size - pixelsAt) return error = bad, false;
    frame = NewFrame(int32_t(width), int32_t(height));
    if (!frame) return error = Text("STRING_CONST.000D"), false;
    TPaletteEntries palette{};
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* e = data + headerSize + i * 4;
        // Stored order is blue, green, red; entries beyond `colours` stay zero.
        palette[i] = {e[2], e[1], e[0], 0};
    }
    frame->SetPalette(palette, true, false);
    const uint8_t* rows = data + pixelsAt;
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up data puts its last stored row into frame row 0; top-down data is copied in
        // order.
        const int64_t from = topDown ? y : height - 1 - y;
        std::memcpy(frame->Row(int32_t(y)), rows + uint64_t(from) * stride, size_t(width));
    }
    // The bytes this image took, which is where DecodeFrameBlock looks for a second image.
    used = size_t(pixelsAt + stride * uint64_t(height));
    return true;
}

} // namespace

std::vector<uint8_t> EncodeFrameBlock(const TFrame& colour, const TFrame* alpha) {
    // One 5 × 3 image takes 40 + 1024 + 8 × 3 = 1088 bytes.
    const uint64_t one =
        kHeaderSize + kPaletteSize + uint64_t(Stride(colour.Width())) * uint64_t(colour.Height());
    // Alpha is written only when its size matches the colour frame; otherwise the block holds the
    // colour image alone.
    const bool withAlpha = alpha && alpha->Width() == colour.Width() && alpha->Height() == colour.Height();
    const uint64_t total = withAlpha ? 2 * one : one;
    // A size refused by MayAllocate, or a bad_alloc, gives an empty vector.
    if (!MayAllocate(total)) return {};
    std::vector<uint8_t> block;
    try {
        // Zero-filling also leaves the row padding as zero bytes.
        block.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    EncodeImage(colour, block.data());
    if (withAlpha) EncodeImage(*alpha, block.data() + one);
    return block;
}

bool DecodeFrameBlock(const uint8_t* data, size_t size, std::unique_ptr<TFrame>& colour,
                      std::unique_ptr<TFrame>& alpha, std::string& error) {
    // Both outputs are cleared first, so a failure never leaves a stale frame behind.
    colour.reset();
    alpha.reset();
    size_t used = 0;
    if (!data || !DecodeImage(data, size, colour, used, error)) return false;
    // Whatever follows is the alpha image only when it is a complete image of the same size; anything
    // else after the first image is ignored, as other programs' bitmaps may carry trailing bytes.
    std::unique_ptr<TFrame> second;
    size_t secondUsed = 0;
    std::string ignored;
    // The second image must start with a 40 in its header-size field. Its decoding error goes to
    // `ignored`, because a bad second image only means there is no alpha.
    if (size - used >= kHeaderSize && Get32(data + used) == kHeaderSize &&
        DecodeImage(data + used, size - used, second, secondUsed, ignored) &&
        second->Width() == colour->Width() && second->Height() == colour->Height())
        alpha = std::move(second);
    return true;
}

QImage FrameToIndexedImage(const TFrame& frame) {
    // A null QImage from a failed allocation is returned as it is.
    QImage image(frame.Width(), frame.Height(), QImage::Format_Indexed8);
    if (image.isNull()) return image;
    QList<QRgb> table;
    table.reserve(256);
    for (const TPaletteEntry& e : frame.Palette())
        table.push_back(qRgb(e.red, e.green, e.blue));
    image.setColorTable(table);
    for (int32_t y = 0; y < frame.Height(); ++y)
        std::memcpy(image.scanLine(y), frame.Row(y), size_t(frame.Width()));
    return image;
}

// Without a colour frame an empty image comes back. Without alpha the brush goes out indexed; with
// alpha, each pixel takes its colour from the palette and its alpha from AlphaLevels, indexed by
// the alpha frame's byte.
QImage BrushClipboardImage(TZBrush& brush) {
    TFrame* colour = brush.GetFrame();
    if (!colour) return {};
    TFrame* alpha = brush.GetAlphaFrame();
    if (!alpha) return FrameToIndexedImage(*colour);
    QImage image(colour->Width(), colour->Height(), QImage::Format_ARGB32);
    if (image.isNull()) return image;
    const auto& levels = alpha->AlphaLevels();
    const TPaletteEntries& palette = colour->Palette();
    for (int32_t y = 0; y < colour->Height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* c = colour->Row(y);
        const uint8_t* a = alpha->Row(y);
        for (int32_t x = 0; x < colour->Width(); ++x) {
            const TPaletteEntry& e = palette[c[x]];
            out[x] = qRgba(e.red, e.green, e.blue, levels[a[x]]);
        }
    }
    return image;
}

bool ImageToFrames(const QImage& image, std::unique_ptr<TFrame>& colour, std::unique_ptr<TFrame>& alpha,
                   std::string& error) {
    colour.reset();
    alpha.reset();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        error = Text("STRING_CONST.brushui.error.clipboardImage");
        return false;
    }
    if (!FitsBrush(image.width(), image.height())) {
        error = Text("STRING_CONST.brush.error.tooLarge");
        return false;
    }
    const int32_t w = image.width(), h = image.height();
    // Indexed images are taken as colour only, even when their table carries alpha.
    const bool withAlpha = image.format() != QImage::Format_Indexed8 && image.hasAlphaChannel();
    // Asks MayAllocate before building: w × h × 6 bytes with alpha, w × h without, e.g. 100 × 50
    // with alpha asks for 30000.
    if (!MayAllocate(uint64_t(w) * uint64_t(h) * (withAlpha ? 6 : 1))) {
        error = Text("STRING_CONST.000D");
        return false;
    }
    std::unique_ptr<TFrame> c = NewFrame(w, h), a = withAlpha ? NewFrame(w, h) : nullptr;
    if (!c || (withAlpha && !a)) {
        error = Text("STRING_CONST.000D");
        return false;
    }
    if (image.format() == QImage::Format_Indexed8) {
        TPaletteEntries palette{};
        const QList<QRgb> table = image.colorTable();
        // At most 256 table entries are copied; missing entries stay zero, and the pixel bytes are
        // used unchanged as indices.
        for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
            palette[size_t(i)] = {uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])),
                                  uint8_t(qBlue(table[i])), 0};
        c->SetPalette(palette, true, false);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(c->Row(y), image.constScanLine(y), size_t(w));
    } else {
        // Straight (not premultiplied) alpha, so that the colours of half-transparent pixels survive.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        RgbaImage bitmap;
        bitmap.width = w;
        bitmap.height = h;
        bitmap.hasAlpha = withAlpha;
        bitmap.bgra.resize(size_t(int64_t(w) * h * 4));
        for (int32_t y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            uint8_t* out = bitmap.bgra.data() + int64_t(y) * w * 4;
            for (int32_t x = 0; x < w; ++x) {
                out[x * 4] = uint8_t(qBlue(in[x]));
                out[x * 4 + 1] = uint8_t(qGreen(in[x]));
                out[x * 4 + 2] = uint8_t(qRed(in[x]));
                out[x * 4 + 3] = uint8_t(qAlpha(in[x]));
            }
        }
        // The converter reports failure as a non-empty error text.
        error = BitmapToFrame(bitmap, *c, a.get(), false, TReductionOption::ErrorDiffusion, 256);
        if (!error.empty()) return false;
        if (a) {
            // The alpha frame gets a 256-step grey palette.
            const TPaletteEntries grey = GreyPalette(256);
            a->SetPalettes(grey, grey);
        }
    }
    // The outputs are set only on success, so any failed path leaves both empty from the resets
    // above.
    colour = std::move(c);
    alpha = std::move(a);
    return true;
}

// The private block and a plain image go out together; if either cannot be built, nothing is
// offered.
std::unique_ptr<QMimeData> MakeBrushMimeData(TZBrush& brush) {
    TFrame* colour = brush.GetFrame();
    if (!colour) return nullptr;
    const std::vector<uint8_t> block = EncodeFrameBlock(*colour, brush.GetAlphaFrame());
    const QImage image = BrushClipboardImage(brush);
    if (block.empty() || image.isNull()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(kFrameClipboardMime,
                  QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
    data->setImageData(image);
    return data;
}

TBrushPaste BrushFromMimeData(const QMimeData& data, TZBrush& brush, uint8_t transparentColor,
                              std::string& error) {
    std::unique_ptr<TFrame> colour, alpha;
    // The private block wins over an image when both are present.
    if (data.hasFormat(kFrameClipboardMime)) {
        const QByteArray block = data.data(kFrameClipboardMime);
        if (!DecodeFrameBlock(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()),
                              colour, alpha, error))
            return TBrushPaste::Failed;
    } else if (data.hasImage()) {
        if (!ImageToFrames(qvariant_cast<QImage>(data.imageData()), colour, alpha, error))
            return TBrushPaste::Failed;
    } else {
        // Nothing to paste is a separate result from a failed paste, so callers can tell the two
        // apart.
        return TBrushPaste::Nothing;
    }
    std::vector<std::unique_ptr<TFrame>> frames, alphaFrames;
    frames.push_back(std::move(colour));
    if (alpha) alphaFrames.push_back(std::move(alpha));
    // The brush receives one colour frame and zero or one alpha frame.
    if (!brush.Assign(std::move(frames), std::move(alphaFrames), transparentColor, kBrushMultiColour)) {
        error = Text("STRING_CONST.0016");
        return TBrushPaste::Failed;
    }
    return TBrushPaste::Pasted;
}

} // namespace quillet
