/*
 * Reads and writes GIF files for the image and animation accessors. Reading loads the whole file
 * and walks it with GifDecoder, whose frames come back composed to the full screen; TGIF wraps
 * that for header queries and for copying a range of frames into an animation. Writing collects
 * frame pointers and delays and passes them to TGIFAnimExport, which sizes the colour tables,
 * feeds GifEncoder frame by frame and saves its bytes.
 */
#include "formats/gif_accessor.h"

#include "base/texts.h"
#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <memory>

namespace quillet {

namespace {

// Loads the file whole and opens the decoder on it; error holds the decoder's message through
// NamedError, empty on success.
bool OpenDecoder(const std::string& fileName, GifDecoder& decoder, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    error = NamedError(decoder.Open(std::move(bytes)), fileName);
    return error.empty();
}

// Smallest bit count, at least 1, whose code space holds `colours` indexes: 5 colours give 3 bits
// (4 < 5 ≤ 8), 256 give 8.
int BitsFor(int colours) {
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

// Compares every palette with the first; an empty list counts as equal.
bool EqualPalettes(const std::vector<const TFrame*>& frames) {
    for (const TFrame* frame : frames)
        if (frame->Palette() != frames.front()->Palette()) return false;
    return true;
}

} // namespace

void RegisterGifAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorGif>());
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorGif>());
}

// ---- TGIF --------------------------------------------------------------------------------------

bool TGIF::ReadInfo(const std::string& fileName, int& frameCount, std::string& error, int32_t& transparent,
                    int32_t& height, int32_t& width, TPaletteEntries* palette) {
    GifDecoder decoder;
    if (!OpenDecoder(fileName, decoder, error)) return false;
    const GifInfo& info = decoder.Info();
    frameCount = info.frameCount;
    transparent = info.transparent;
    width = info.width;
    height = info.height;
    // Without a palette to fill, the header alone answers.
    if (!palette) return true;
    if (info.hasGlobalTable) {
        *palette = {};
        // Only the table's colours are copied over the cleared palette; later entries stay zero.
        std::copy_n(info.globalTable.begin(), info.globalColours, palette->begin());
        return true;
    }
    // No global table: the first frame is decoded for the colours it shows.
    IndexedImage first;
    uint16_t delay = 0;
    error = NamedError(decoder.ReadFrame(first, delay), fileName);
    if (!error.empty()) return false;
    *palette = {};
    std::copy_n(first.palette.begin(), first.colours, palette->begin());
    return true;
}

bool TGIF::ReadFrames(const std::string& fileName, int first, std::string& error, int32_t& transparent,
                      std::vector<uint16_t>& delays, TAnimation& frames, int last, int firstSlot,
                      int32_t left, int32_t top) {
    delays.clear();
    GifDecoder decoder;
    if (!OpenDecoder(fileName, decoder, error)) return false;
    transparent = decoder.Info().transparent;
    // Clipped to the file's count; first is raised to 1.
    last = std::min(last, decoder.Info().frameCount);
    first = std::max(first, 1);
    IndexedImage picture;
    FrameProgress progress;
    // Frames are composed from all images before them, so the ones skipped are decoded too.
    for (int n = 1; n <= last; ++n) {
        uint16_t delay = 0;
        error = NamedError(decoder.ReadFrame(picture, delay), fileName);
        if (!error.empty()) return false; // the frames read so far keep their pixels
        if (n < first) continue;
        // File frame n lands in slot firstSlot + n - first: with first 3 and firstSlot 5, frame 3
        // goes to slot 5 and frame 4 to slot 6.
        TFrame* frame = frames.Frame(firstSlot + (n - first));
        // Reading stops at the first slot the animation lacks.
        if (!frame) break;
        CopyClipped(picture, *frame, left, top);
        delays.push_back(delay);
        // A true step ends reading with what was copied so far, still a success.
        if (progress.Step(n - first + 1, last - first + 1)) break;
    }
    return true;
}

// ---- TGIFAnimExport ----------------------------------------------------------------------------

bool TGIFAnimExport::Write(const std::string& fileName, const TAnimation& animation, std::string& error,
                           GifWriteOptions options, int last, int first,
                           const std::vector<uint16_t>& delays) {
    std::vector<const TFrame*> frames;
    // Absent frames are left out, so delays are matched to the frames by their position in this
    // list.
    for (int n = first; n <= last; ++n)
        if (const TFrame* frame = animation.Frame(n)) frames.push_back(frame);
    return Write(fileName, frames, error, options, delays);
}

bool TGIFAnimExport::Write(const std::string& fileName, const std::vector<const TFrame*>& frames,
                           std::string& error, GifWriteOptions options, const std::vector<uint16_t>& delays) {
    error.clear();
    if (frames.empty()) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    const int32_t width = frames.front()->Width(), height = frames.front()->Height();
    // GIF stores sizes in 16 bits, so frames wider or taller than 65535 are refused too.
    for (const TFrame* frame : frames)
        if (frame->Width() != width || frame->Height() != height || width > 65535 || height > 65535) {
            error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
            return false;
        }
    int bits = 8;
    // Bits stay 8 unless colours are reduced; then they cover the highest index any frame uses:
    // highest index 20 gives 5 bits, and a transparent index of 40 raises that to 6.
    if (options.optimiseColours || options.leastColours) {
        bits = 1;
        for (const TFrame* frame : frames)
            bits = std::max(bits, BitsFor(frame->MaxIndexUsed() + 1));
        // The transparent index must lie inside the tables.
        if (options.transparent >= 0 && options.transparent <= 255)
            bits = std::max(bits, BitsFor(options.transparent + 1));
    }
    GifEncoder encoder;
    // The first frame's palette serves as the global table when the encoder uses one.
    encoder.Begin(width, height, frames.front()->Palette(), bits, options);
    IndexedImage image;
    FrameProgress progress;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!ImageForWriting(*frames[i], fileName, image, error)) return false;
        encoder.AddFrame(image, i < delays.size() ? delays[i] : 0);
        // A cancel ends the file after this frame, still a complete animation.
        if (progress.Step(int(i + 1), int(frames.size()))) break;
    }
    return SaveWholeFile(fileName, encoder.Finish(), error);
}

// ---- animations --------------------------------------------------------------------------------

std::string TAnimationFileAccessorGif::GetDescription() const {
    return FormatDescription("gif");
}

bool TAnimationFileAccessorGif::ReadInfo(const std::string& fileName, std::string& error) {
    TGIF gif;
    if (!gif.ReadInfo(fileName, frameCount_, error, transparent_, height_, width_)) return false;
    bitsPerPixel_ = 8;
    return true;
}

bool TAnimationFileAccessorGif::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                         TAnimation*) {
    error.clear();
    if (!ReadInfo(fileName, error)) return false;
    // frameOffset must be at least -1 and count not negative.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // Count 0 reads all frames; otherwise at most that many.
    const int total = count > 0 ? std::min(count, frameCount_) : frameCount_;
    TGIF gif;
    std::vector<uint16_t> delays;
    // Always from file frame 1, into slots starting at frameOffset + 1: offset 0 fills slot 1
    // onward.
    if (!gif.ReadFrames(fileName, 1, error, transparent_, delays, frames, total, frameOffset + 1, regionLeft,
                        regionTop))
        return false;
    // Only the frames this file filled take its delays: merging into a project leaves the others alone.
    for (size_t i = 0; i < delays.size(); ++i)
        StoreDelay(frameOffset + 1 + int(i), delays[i]);
    return true;
}

bool TAnimationFileAccessorGif::WriteFile(const std::string& fileName, const TAnimation& animation,
                                          std::string& error, bool isAlpha) {
    error.clear();
    int first = 0, last = 0;
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    std::vector<const TFrame*> frames;
    std::vector<uint16_t> delays;
    for (int n = first; n <= last; ++n) {
        frames.push_back(animation.Frame(n));
        // Each frame's delay comes from the accessor's Delay for that number.
        delays.push_back(Delay(n));
    }
    GifWriteOptions options;
    // Equal palettes with no colour optimisation let the encoder write one global table instead of
    // one per frame.
    options.palettesEqual = EqualPalettes(frames);
    options.leastColours = saveLeastColors;
    options.optimiseColours = project_ && project_->optimizeGifColors;
    options.loopCount = project_ ? project_->gifLoopCount : 1;
    // The project's transparent colour counts only when its transparency is enabled; without a
    // project the value read from the file is used.
    options.transparent =
        project_ ? (project_->TransparencyEnabled() ? project_->transparentColor : -1) : transparent_;
    // An alpha layer is written with no transparent index.
    if (isAlpha) options.transparent = -1;
    TGIFAnimExport exporter;
    return exporter.Write(fileName, frames, error, options, delays);
}

// ---- images ------------------------------------------------------------------------------------

void TImageFileAccessorGif::Reset() {
    TImageFileAccessor::Reset();
    // Optimisation follows the project's setting on every reset; without a project it is off.
    optimiseColours = project_ && project_->optimizeGifColors;
}

std::string TImageFileAccessorGif::GetDescription() const {
    return FormatDescription("gif");
}

bool TImageFileAccessorGif::ReadInfo(const std::string& fileName, std::string& error) {
    TGIF gif;
    int frames = 0;
    if (!gif.ReadInfo(fileName, frames, error, transparent_, height_, width_, &palette_)) return false;
    bitsPerPixel_ = 8;
    return true;
}

bool TImageFileAccessorGif::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame*) {
    error.clear();
    GifDecoder decoder;
    if (!OpenDecoder(fileName, decoder, error)) return false;
    IndexedImage picture;
    uint16_t delay = 0;
    // Only the first image is decoded; its delay is ignored.
    error = NamedError(decoder.ReadFrame(picture, delay), fileName);
    if (!error.empty()) return false;
    width_ = picture.width;
    height_ = picture.height;
    transparent_ = decoder.Info().transparent;
    bitsPerPixel_ = 8;
    // Cleared so entries past the frame's colour count are zero.
    palette_ = {};
    std::copy_n(picture.palette.begin(), picture.colours, palette_.begin());
    CopyClipped(picture, frame);
    return true;
}

bool TImageFileAccessorGif::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool isAlpha) {
    GifWriteOptions options;
    // One frame always counts as equal palettes, so the table is global unless colours are
    // optimised.
    options.palettesEqual = true;
    options.optimiseColours = optimiseColours;
    options.leastColours = saveLeastColors;
    options.loopCount = 1;
    // Alpha images carry no transparent index; others keep the accessor's transparent_.
    options.transparent = isAlpha ? -1 : transparent_;
    TGIFAnimExport exporter;
    return exporter.Write(fileName, std::vector<const TFrame*>{&frame}, error, options, {0});
}

} // namespace quillet
