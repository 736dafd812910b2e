/*
 * Connects the IFF codec to the program's image and animation accessors. The image accessors fill
 * the shared header fields (size, planes, palette, transparent index) from the decoded header.
 * With a project set, reading copies the picture's cycling ranges into the project's colour
 * gradients through ApplyRanges, and writing builds them back through RangesOf, except for alpha
 * companions. The animation accessor opens a TIFF reader and counts its frames, then reads the
 * frames strictly in order into the animation's existing slots, because each frame after the first
 * is patched from earlier ones.
 */
#include "formats/iff_accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/iff_codec.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <memory>

namespace quillet {

namespace {

// Cycling steps per second times this is a range's rate (16384 for 60 steps).
constexpr int kRatePerStep = 273;

// Builds one range per colour gradient, 1 to kGradientCount, so the result is never empty. Rates
// are clamped into 16 bits: a speed of 300 gives 81900, which is stored as 65535, and a negative
// speed stores 0. The low and high bytes hold the smaller and larger of start and end, whatever
// the gradient's direction.
std::vector<IffRange> RangesOf(TProject& project) {
    std::vector<IffRange> ranges;
    for (int i = 1; i <= TProject::kGradientCount; ++i) {
        const TGradient& g = project.GradientOf(kLayerColour, i);
        IffRange r;
        r.rate = uint16_t(std::clamp(int64_t(g.speed) * kRatePerStep, int64_t(0), int64_t(65535)));
        // Ranges run from low to high; a descending gradient cycles the other way round.
        r.flags = uint16_t((g.enabled ? kIffRangeActive : 0) | (g.Descending() ? kIffRangeReverse : 0));
        r.low = uint8_t(std::min(g.start, g.end));
        r.high = uint8_t(std::max(g.start, g.end));
        ranges.push_back(r);
    }
    return ranges;
}

// Ranges beyond kGradientCount are ignored, and gradient i + 1 takes range i. The speed comes back
// by integer division, so a rate of 16384 gives 60 and any rate below 273 gives 0.
void ApplyRanges(const std::vector<IffRange>& ranges, TProject& project) {
    const size_t count = std::min<size_t>(ranges.size(), TProject::kGradientCount);
    for (size_t i = 0; i < count; ++i) {
        const IffRange& r = ranges[i];
        TGradient& g = project.GradientOf(kLayerColour, int(i) + 1);
        g.speed = r.rate / kRatePerStep;
        g.enabled = (r.flags & kIffRangeActiveEitherByte) != 0;
        // A range with equal ends still sets the speed and enabled state, but it leaves the
        // gradient's span as it was.
        if (r.low == r.high) continue;
        // A reversed range is set from high to low, so RangesOf sees a descending gradient again
        // and writes the reverse flag back.
        if (r.flags & kIffRangeReverse)
            g.SetRange(r.high, r.low);
        else
            g.SetRange(r.low, r.high);
    }
}

} // namespace

// The order of registration is the order in which the manager holds the accessors.
void RegisterIffAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorLbm>());
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorIff>());
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorIff>());
}

std::string TImageFileAccessorLbm::GetDescription() const {
    return FormatDescription("lbm");
}

std::string TImageFileAccessorIff::GetDescription() const {
    return FormatDescription("iff");
}

// Reads only the header chunks, so a file without a BODY or with a broken one still passes here.
bool TImageFileAccessorLbm::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    IffInfo info;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    if (!ReadIffInfo(bytes, info, error)) {
        error = NamedError(error, fileName);
        return false;
    }
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.planes;
    palette_ = info.palette;
    // The transparent index counts only for masking type 2 and a value below 256; otherwise it is
    // -1.
    transparent_ = info.masking == 2 && info.transparent < 256 ? info.transparent : -1;
    return true;
}

// The alpha companion argument is ignored. The project's gradients are changed before the pixels
// are copied into the frame.
bool TImageFileAccessorLbm::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame*) {
    std::vector<uint8_t> bytes;
    IffInfo info;
    IndexedImage image;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    if (!DecodeIff(bytes, image, info, error)) {
        error = NamedError(error, fileName);
        return false;
    }
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.planes;
    palette_ = info.palette;
    transparent_ = info.masking == 2 && info.transparent < 256 ? info.transparent : -1;
    if (project_) ApplyRanges(info.ranges, *project_);
    CopyClipped(image, frame);
    return true;
}

// Chunky or bitplane output is chosen by WritesBitplanes, which the "iff" subclass overrides.
bool TImageFileAccessorLbm::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool isAlpha) {
    IndexedImage image;
    if (!ImageForWriting(frame, fileName, image, error)) return false;
    std::vector<IffRange> ranges;
    if (project_ && !isAlpha) ranges = RangesOf(*project_);
    std::vector<uint8_t> bytes;
    // An empty range list is passed as null, so no CRNG chunk is written. Any encoder failure is
    // reported as a memory error, including one caused by a size the encoder refuses.
    if (!EncodeIff(image, WritesBitplanes(), ranges.empty() ? nullptr : &ranges, bytes)) {
        error = MemoryError(fileName);
        return false;
    }
    if (!SaveWholeFile(fileName, bytes, error)) {
        // The message from SaveWholeFile is replaced by this text and the file name.
        error = Text("STRING_CONST.001F") + " [" + fileName + "]";
        return false;
    }
    return true;
}

std::string TAnimationFileAccessorIff::GetDescription() const {
    return FormatDescription("iffani");
}

// The header fields are set only when both opening and counting succeed. Counting may decode every
// frame.
bool TAnimationFileAccessorIff::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    TIFF reader;
    error = reader.Open(bytes);
    int frames = 0;
    if (error.empty()) error = reader.CountFrames(frames);
    if (!error.empty()) {
        error = NamedError(error, fileName);
        return false;
    }
    width_ = reader.Width();
    height_ = reader.Height();
    frameCount_ = frames;
    bitsPerPixel_ = 8;
    return true;
}

bool TAnimationFileAccessorIff::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                         TAnimation*) {
    error.clear();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    TIFF reader;
    error = reader.Open(bytes);
    int available = 0;
    if (error.empty()) error = reader.CountFrames(available);
    if (!error.empty()) {
        error = NamedError(error, fileName);
        return false;
    }
    width_ = reader.Width();
    height_ = reader.Height();
    frameCount_ = available;
    bitsPerPixel_ = 8;
    // A frameOffset of -1 puts the first frame in slot 0. A count of 0 means every frame the file
    // holds.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // With count 5 and 3 frames available, 3 are read.
    const int total = count > 0 ? std::min(count, available) : available;
    IndexedImage plane;
    FrameProgress progress;
    for (int i = 0; i < total; ++i) {
        // Frames are read into the slots that exist; the caller sized the animation.
        TFrame* frame = frames.Frame(frameOffset + 1 + i);
        // A missing slot ends the read early, and it still succeeds.
        if (!frame) break;
        uint16_t delay = 0;
        error = NamedError(reader.ReadFrame(plane, delay), fileName);
        if (!error.empty()) return false; // the frames read so far keep their pixels
        CopyClipped(plane, *frame, regionLeft, regionTop);
        StoreDelay(frameOffset + 1 + i, delay);
        // When the progress step returns true, reading stops and the frames read so far stand as a
        // success.
        if (progress.Step(i + 1, total)) break;
    }
    return true;
}

// Always fails with a message; the animation is never touched.
bool TAnimationFileAccessorIff::WriteFile(const std::string& fileName, const TAnimation&, std::string& error,
                                          bool) {
    error = Text("STRING_CONST.formats.error.cannotWrite") + " [" + fileName + "]";
    return false;
}

} // namespace quillet
