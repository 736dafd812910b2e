/*
 * Registers the AVI animation accessor and keeps one compressor choice for the whole process.
 * Reading places each decoded sample at the region corner of frames offset + 1 onwards, reducing
 * true-colour samples through a scratch frame. Writing validates the range and region, asks for a
 * compressor, derives one rate from the delays, then feeds cut regions to an AviWriter until
 * Finish.
 */
#include "formats/avi_accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "colour/frame_colour.h"
#include "formats/accessor_tools.h"
#include "formats/file_accessor_manager.h"
#include "formats/format_dialogs.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <memory>

namespace quillet {

void RegisterAviAccessors(TFileAccessorManager& registry) {
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorAvi>());
}

TAviCompressorOptions& AviCompressorOptions() {
    // Being a function-local static, the dialog's choice persists between saves, and the alpha
    // companion's write reuses it.
    static TAviCompressorOptions options;
    return options;
}

namespace {

// The rectangle of the frame as a picture of its own, with the frame's palette.
bool CutRegion(const TFrame& frame, int32_t left, int32_t top, int32_t width, int32_t height,
               IndexedImage& image) {
    // The area is computed in 64 bits so that 65536 × 65536 does not overflow. A MayAllocate
    // refusal and bad_alloc both return false, which the caller reports with the out-of-memory
    // text.
    const uint64_t area = uint64_t(width) * uint64_t(height);
    if (!MayAllocate(area)) return false;
    try {
        image.pixels.resize(area);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.width = width;
    image.height = height;
    image.palette = frame.Palette();
    image.colours = 256;
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(frame.Row(top + y) + left, width, image.pixels.data() + int64_t(y) * width);
    return true;
}

} // namespace

std::string TAnimationFileAccessorAvi::GetDescription() const {
    return FormatDescription("avi");
}

bool TAnimationFileAccessorAvi::ReadInfo(const std::string& fileName, std::string& error) {
    AviReader reader;
    error = NamedError(reader.Open(fileName), fileName);
    if (!error.empty()) return false;
    const AviInfo& info = reader.Info();
    width_ = info.width;
    height_ = info.height;
    frameCount_ = info.frameCount;
    bitsPerPixel_ = info.bitsPerPixel == 8 ? 8 : 24;
    return true;
}

bool TAnimationFileAccessorAvi::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                         TAnimation*) {
    error.clear();
    AviReader reader;
    error = NamedError(reader.Open(fileName), fileName);
    if (!error.empty()) return false;
    const AviInfo& info = reader.Info();
    width_ = info.width;
    height_ = info.height;
    frameCount_ = info.frameCount;
    bitsPerPixel_ = info.bitsPerPixel == 8 ? 8 : 24;
    // The range is checked only after the header has filled width, height and frame count. An
    // offset of −1 is allowed so that slot 0 can be read.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // A count of 0 reads every frame, and a larger count is capped. For example, a count of 10 on
    // a 6-frame file reads 6.
    const int total = count > 0 ? std::min(count, info.frameCount) : info.frameCount;
    const int colours = reduction.colours >= 1 && reduction.colours <= 256 ? reduction.colours : 256;
    AviFrame sample;
    TFrame scratch;
    IndexedImage plane;
    FrameProgress progress;
    for (int i = 0; i < total; ++i) {
        TFrame* frame = frames.Frame(frameOffset + 1 + i);
        // When the animation has no slot for the next frame, the read stops and still reports
        // success.
        if (!frame) break;
        error = NamedError(reader.ReadFrame(sample), fileName);
        if (!error.empty()) return false; // the frames read so far keep their pixels
        if (sample.indexed) {
            CopyClipped(sample.indexedImage, *frame, regionLeft, regionTop);
        } else {
            // Reduced at the file's size, then placed like an indexed sample.
            if (!scratch.SetSize(sample.rgba.width, sample.rgba.height)) {
                error = MemoryError(fileName);
                return false;
            }
            // Before reduction, the scratch frame takes the target palette when one is set, and
            // otherwise the destination frame's own palette.
            scratch.SetPalette(reduction.useTargetPalette ? reduction.targetPalette : frame->Palette(), true,
                               false);
            error = BitmapToFrame(sample.rgba, scratch, nullptr, reduction.useTargetPalette, reduction.option,
                                  colours);
            if (!error.empty()) {
                error += " [" + fileName + "]";
                return false;
            }
            if (!FrameToImage(scratch, plane)) {
                error = MemoryError(fileName);
                return false;
            }
            CopyClipped(plane, *frame, regionLeft, regionTop);
        }
        // The file has one delay, so every frame read is given the same time.
        StoreDelay(frameOffset + 1 + i, info.delay);
        // Cancelling keeps the frames read so far and still returns success.
        if (progress.Step(i + 1, total)) break;
    }
    return true;
}

bool TAnimationFileAccessorAvi::WriteFile(const std::string& fileName, const TAnimation& animation,
                                          std::string& error, bool isAlpha) {
    error.clear();
    int first = 0, last = 0;
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    const TFrame& firstFrame = *animation.Frame(first);
    // A zero region size is taken from the first frame minus a positive offset. It stays set on
    // the accessor for later writes.
    if (regionWidth <= 0) regionWidth = firstFrame.Width() - std::max(regionLeft, 0);
    if (regionHeight <= 0) regionHeight = firstFrame.Height() - std::max(regionTop, 0);
    // Every frame in the range is checked, not only the first. For example, region 0,0,320,200
    // fails on a frame 300 pixels wide.
    for (int n = first; n <= last; ++n) {
        const TFrame& frame = *animation.Frame(n);
        if (regionLeft < 0 || regionTop < 0 || regionWidth <= 0 || regionHeight <= 0 ||
            int64_t(regionLeft) + regionWidth > frame.Width() ||
            int64_t(regionTop) + regionHeight > frame.Height()) {
            error = Text("STRING_CONST.flc.error.regionOutsideFrame") + " [" + fileName + "]";
            return false;
        }
    }
    // The compressor dialog comes before anything is written; the alpha companion uses the same choice.
    TAviCompressorOptions& options = AviCompressorOptions();
    // The dialog appears only for the main file, and cancelling fails the save before anything is
    // written.
    if (!isAlpha && !FormatDialogs().AskAviCompressor(options)) {
        error = Text("STRING_CONST.formats.error.saveCancelled") + " [" + fileName + "]";
        return false;
    }
    std::vector<uint16_t> delays;
    for (int n = first; n <= last; ++n)
        delays.push_back(Delay(n));
    AviWriteOptions write;
    write.form = AviFormOfHandler(options.handler);
    write.keyFrameEvery = options.keyFrameEvery;
    write.riffLimit = riffLimit;
    AviRateForDelays(delays, write.rate, write.scale);
    lastRate_ = write.rate;
    lastScale_ = write.scale;
    // Without a project, the accessor's own flag decides whether delays become repeated frames at
    // the single derived rate.
    const bool expand = project_ ? project_->expandDelayForAvi : expandDelaysWithoutProject;
    const bool indexed = write.form == TAviForm::Indexed8 || write.form == TAviForm::Rle8;
    // Indexed forms carry one palette, the first frame's as passed to Create. Differing palettes
    // in the range therefore fail before any file is created.
    if (indexed && !animation.PalettesEqual(first, last)) {
        error = Text("STRING_CONST.avi.error.compressor") + " [" + fileName + "]";
        return false;
    }
    AviWriter writer;
    error = NamedError(writer.Create(fileName, regionWidth, regionHeight, write, firstFrame.Palette()), fileName);
    if (!error.empty()) return false;
    IndexedImage picture;
    FrameProgress progress;
    for (int n = first; n <= last; ++n) {
        if (!CutRegion(*animation.Frame(n), regionLeft, regionTop, regionWidth, regionHeight, picture)) {
            error = Text("STRING_CONST.0016") + " [" + fileName + "]";
            return false; // the writer abandons its temporary file
        }
        const int repeat = expand ? AviRepeatsForDelay(delays[size_t(n - first)], write.rate, write.scale) : 1;
        error = NamedError(writer.AddFrame(picture, repeat), fileName);
        if (!error.empty()) return false;
        // A cancel on the last frame is ignored and the file is finished; an earlier cancel fails
        // the save.
        if (progress.Step(n - first + 1, last - first + 1) && n < last) {
            error = Text("STRING_CONST.formats.error.saveCancelled") + " [" + fileName + "]";
            return false;
        }
    }
    error = NamedError(writer.Finish(), fileName);
    return error.empty();
}

} // namespace quillet
