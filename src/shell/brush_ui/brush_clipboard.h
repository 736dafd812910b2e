// Copy Brush and Get Brush: the brush's current frame as clipboard data, and a clipboard image as a
// brush. The conversions are plain functions so that tests can drive them without a clipboard.
//
// On the clipboard the brush travels twice: as an ordinary image for other programs (indexed with its
// palette, or ARGB32 when the brush has alpha), and as our frame block under kFrameClipboardMime, which
// keeps the exact indices, the palette and the alpha plane.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace quillet {

class TFrame;
class TZBrush;

inline constexpr char kFrameClipboardMime[] = "application/x-quillet-frame";

// The frame clipboard block: a 40-byte bitmap information header (8 bits, uncompressed, 256 colours),
// 256 colour entries (blue, green, red, 0), the rows bottom-up padded to a multiple of 4 bytes. With an
// alpha frame a second image of the same layout follows. Empty when the memory budget refuses it.
std::vector<uint8_t> EncodeFrameBlock(const TFrame& colour, const TFrame* alpha);

// Reads a frame block (or any uncompressed 8-bit device-independent bitmap). A second image of the
// same width right after the first becomes `alpha` (left null otherwise). False with an error text
// when the block is malformed or too large for a brush; the outputs are then null.
bool DecodeFrameBlock(const uint8_t* data, size_t size, std::unique_ptr<TFrame>& colour,
                      std::unique_ptr<TFrame>& alpha, std::string& error);

// A frame as an indexed image carrying its 256-entry palette.
QImage FrameToIndexedImage(const TFrame& frame);
// The brush's current frame as other programs see it: indexed, or ARGB32 with the brush's alpha.
QImage BrushClipboardImage(TZBrush& brush);

// Any image as brush frames: indexed images keep their indices and colour table (missing entries
// black); other images are reduced to 256 colours, and their alpha channel, when they have one, becomes
// an 8-bit alpha frame. False with an error text when the image is empty or too large for a brush.
bool ImageToFrames(const QImage& image, std::unique_ptr<TFrame>& colour, std::unique_ptr<TFrame>& alpha,
                   std::string& error);

// Copy Brush: the data to put on the clipboard, or null when the block cannot be built.
std::unique_ptr<QMimeData> MakeBrushMimeData(TZBrush& brush);

enum class TBrushPaste { Nothing, Pasted, Failed };
// Get Brush: the brush becomes the clipboard's picture in one frame (kind 3, `transparentColor`
// transparent), with an alpha frame when the picture carries alpha. Nothing when the data holds no
// picture; Failed (brush unchanged, `error` set) for a picture that cannot become a brush.
TBrushPaste BrushFromMimeData(const QMimeData& data, TZBrush& brush, uint8_t transparentColor,
                              std::string& error);

} // namespace quillet
