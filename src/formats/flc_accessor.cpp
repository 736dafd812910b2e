/*
 * Implements the FLIC family's animation accessors. Registration adds an FLI and an FLC accessor,
 * and FLI inherits FLC's reading but refuses to write. Reading fills the caller's existing frame
 * slots from FlcReader, and writing passes a validated frame range and region to FlcWriter. Both
 * use the inherited fields frameOffset, count and the region, which callers set beforehand. An
 * empty string from NamedError means the step succeeded.
 */
#include "formats/flc_accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_tools.h"
#include "formats/file_accessor_manager.h"
#include "formats/flc_codec.h"
#include "model/animation.h"
#include "model/frame.h"

#include <algorithm>
#include <memory>

namespace quillet {

void RegisterFlcAccessors(TFileAccessorManager& registry) {
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorFli>());
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorFlc>());
}

std::string TAnimationFileAccessorFlc::GetDescription() const {
    return FormatDescription("flc");
}

bool TAnimationFileAccessorFlc::ReadInfo(const std::string& fileName, std::string& error) {
    FlcReader reader;
    error = NamedError(reader.Open(fileName), fileName);
    if (!error.empty()) return false;
    width_ = reader.Header().width;
    height_ = reader.Header().height;
    frameCount_ = reader.Header().frameCount;
    // The depth is set to 8 for every file, whatever the header holds.
    bitsPerPixel_ = 8;
    return true;
}

bool TAnimationFileAccessorFlc::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                         TAnimation*) {
    error.clear();
    FlcReader reader;
    error = NamedError(reader.Open(fileName), fileName);
    if (!error.empty()) return false;
    const FlcHeader& header = reader.Header();
    width_ = header.width;
    height_ = header.height;
    frameCount_ = header.frameCount;
    bitsPerPixel_ = 8;
    // A frameOffset of -1 is accepted, because frames then start at slot frameOffset + 1 = 0.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // A count of 0 means every frame in the header; a count of 5 on a 3-frame file reads 3.
    const int total = count > 0 ? std::min(count, header.frameCount) : header.frameCount;
    IndexedImage plane;
    FrameProgress progress;
    for (int i = 0; i < total; ++i) {
        // Frames are read into the slots that exist; the caller sized the animation.
        TFrame* frame = frames.Frame(frameOffset + 1 + i);
        // When the animation has fewer slots than the file has frames, reading stops early and
        // still returns true.
        if (!frame) break;
        uint16_t delay = 0;
        error = NamedError(reader.ReadFrame(plane, delay), fileName);
        if (!error.empty()) return false; // the frames read so far keep their pixels
        CopyClipped(plane, *frame, regionLeft, regionTop);
        StoreDelay(frameOffset + 1 + i, delay);
        // A cancel ends reading with true, and the frames already read stay in place.
        if (progress.Step(i + 1, total)) break;
    }
    return true;
}

bool TAnimationFileAccessorFlc::WriteFile(const std::string& fileName, const TAnimation& animation,
                                          std::string& error, bool) {
    error.clear();
    int first = 0, last = 0;
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    const TFrame& firstFrame = *animation.Frame(first);
    // A non-positive size is taken from the first frame minus a positive offset: width 320 with
    // regionLeft 10 gives 310. The new value stays in the field after this call.
    if (regionWidth <= 0) regionWidth = firstFrame.Width() - std::max(regionLeft, 0);
    if (regionHeight <= 0) regionHeight = firstFrame.Height() - std::max(regionTop, 0);
    // Every frame is checked before the writer creates anything, since frames may differ in size;
    // the int64_t sums keep offset plus size from overflowing int.
    for (int n = first; n <= last; ++n) {
        const TFrame& frame = *animation.Frame(n);
        if (regionLeft < 0 || regionTop < 0 || regionWidth <= 0 || regionHeight <= 0 ||
            int64_t(regionLeft) + regionWidth > frame.Width() ||
            int64_t(regionTop) + regionHeight > frame.Height()) {
            error = Text("STRING_CONST.flc.error.regionOutsideFrame") + " [" + fileName + "]";
            return false;
        }
    }
    FlcWriter writer;
    error = NamedError(writer.Create(fileName, regionWidth, regionHeight, regionLeft, regionTop), fileName);
    if (!error.empty()) return false;
    IndexedImage image;
    FrameProgress progress;
    for (int n = first; n <= last; ++n) {
        if (!FrameToImage(*animation.Frame(n), image)) {
            error = MemoryError(fileName);
            return false; // the writer abandons its temporary file
        }
        error = NamedError(writer.AddFrame(image, Delay(n)), fileName);
        if (!error.empty()) return false;
        // A shorter file would pass for the saved animation: a cancel keeps the previous file instead.
        if (progress.Step(n - first + 1, last - first + 1) && n < last) {
            error = Text("STRING_CONST.formats.error.saveCancelled") + " [" + fileName + "]";
            return false; // the writer abandons its temporary file
        }
    }
    // Only a successful Finish completes the save; every earlier return skips it.
    error = NamedError(writer.Finish(), fileName);
    return error.empty();
}

std::string TAnimationFileAccessorFli::GetDescription() const {
    return FormatDescription("fli");
}

bool TAnimationFileAccessorFli::WriteFile(const std::string& fileName, const TAnimation&, std::string& error,
                                          bool) {
    error = Text("STRING_CONST.formats.error.cannotWrite") + " [" + fileName + "]";
    return false;
}

} // namespace quillet
