/*
 * Reads and writes the simple sprite animation format through the sprite codec, always working on
 * the whole file in memory. ReadInfo and ReadFile both parse the header and set the cached width,
 * height, frame count and transparent colour. ReadFile then decodes the frames in order into the
 * animation, after `frameOffset`, at the region's corner. WriteFile checks the range and the
 * region against every frame before it opens the file. It then writes the header, one record per
 * frame and the trailer through a TSafeSave, and commits only after the last write.
 */
#include "formats/spr_accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/spr_codec.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <memory>

namespace quillet {

void RegisterSprAccessors(TFileAccessorManager& registry) {
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorSpr>());
}

std::string TAnimationFileAccessorSpr::GetDescription() const {
    return FormatDescription("spr");
}

bool TAnimationFileAccessorSpr::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    SprHeader header;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    error = NamedError(ReadSprHeader(bytes, header), fileName);
    if (!error.empty()) return false;
    width_ = header.width;
    height_ = header.height;
    frameCount_ = header.frameCount;
    // Every sprite pixel is a whole byte indexing a 256-entry palette, so the depth is fixed and
    // not read from the file.
    bitsPerPixel_ = 8;
    transparent_ = header.transparent;
    return true;
}

bool TAnimationFileAccessorSpr::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                         TAnimation*) {
    error.clear();
    std::vector<uint8_t> bytes;
    SprHeader header;
    if (!ReadWholeFile(fileName, bytes, error)) return false;
    error = NamedError(ReadSprHeader(bytes, header), fileName);
    if (!error.empty()) return false;
    width_ = header.width;
    height_ = header.height;
    frameCount_ = header.frameCount;
    transparent_ = header.transparent;
    // `frameOffset` of -1 puts the first file frame at index 0 (`frameOffset + 1 + i`). Lower
    // values, or a negative `count`, are refused after the header has already updated the cached
    // facts.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // `count` 0 means every frame, and a larger count is cut to the file's frames: count 5 on a
    // 3-frame file reads 3, count 2 reads 2.
    const int total = count > 0 ? std::min(count, header.frameCount) : header.frameCount;
    IndexedImage image;
    FrameProgress progress;
    for (int i = 0; i < total; ++i) {
        // Running past the animation's last frame ends the loop quietly. The frames copied so far
        // stay, and the result is still success.
        TFrame* frame = frames.Frame(frameOffset + 1 + i);
        if (!frame) break;
        uint16_t delay = 0;
        // A record cut short by the end of the file fails the read here, after the earlier frames
        // have already been copied into the animation.
        error = NamedError(DecodeSprFrame(bytes, header, i, image, delay), fileName);
        if (!error.empty()) return false;
        CopyClipped(image, *frame, regionLeft, regionTop);
        StoreDelay(frameOffset + 1 + i, delay);
        // When the progress step reports true, the read stops early but still returns true with
        // the frames it has.
        if (progress.Step(i + 1, total)) break;
    }
    return true;
}

bool TAnimationFileAccessorSpr::WriteFile(const std::string& fileName, const TAnimation& animation,
                                          std::string& error, bool) {
    error.clear();
    int first = 0, last = 0;
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    // No region set means the whole animation, from corner 0,0.
    if (regionWidth <= 0 || regionHeight <= 0) {
        regionLeft = regionTop = 0;
        regionWidth = animation.Width();
        regionHeight = animation.Height();
    }
    const auto saveError = [&] { return Text("STRING_CONST.sprite.error.save") + " [" + fileName + "]"; };
    // The header stores width and height as 16-bit values, so a wider or taller region cannot be
    // represented, and a negative corner cannot be cut from a frame.
    if (regionLeft < 0 || regionTop < 0 || regionWidth > 65535 || regionHeight > 65535) {
        error = saveError();
        return false;
    }
    for (int n = first; n <= last; ++n) {
        const TFrame& frame = *animation.Frame(n);
        // The sums are widened to 64 bits so a corner near the int limit cannot wrap past the
        // check. Each frame of the range must hold the region, even if frames differ in size.
        if (int64_t(regionLeft) + regionWidth > frame.Width() || int64_t(regionTop) + regionHeight > frame.Height()) {
            error = Text("STRING_CONST.flc.error.regionOutsideFrame") + " [" + fileName + "]";
            return false;
        }
    }
    // With a project, its colour is used only while transparency is on, else -1, which writes no
    // trailer. Without a project, the value from the last read file is kept.
    const int transparent =
        project_ ? (project_->TransparencyEnabled() ? project_->transparentColor : -1) : transparent_;
    TSafeSave save(fileName);
    if (!save.Begin()) {
        error = saveError();
        return false;
    }
    std::vector<uint8_t> out;
    // The count covers the range only, for example first 2 and last 4 give 3 frames.
    EncodeSprHeader(last - first + 1, regionWidth, regionHeight, out);
    if (!save.File().WriteAll(out.data(), int64_t(out.size()))) {
        error = saveError();
        return false;
    }
    FrameProgress progress;
    IndexedImage image;
    for (int n = first; n <= last; ++n) {
        const TFrame& frame = *animation.Frame(n);
        image.width = regionWidth;
        image.height = regionHeight;
        image.palette = frame.Palette();
        // Checked for every frame, because the buffer is resized per frame, before asking for
        // width × height bytes.
        if (!MayAllocate(uint64_t(regionWidth) * uint64_t(regionHeight))) {
            error = MemoryError(fileName);
            return false;
        }
        image.pixels.resize(size_t(int64_t(regionWidth) * regionHeight));
        // Row by row, because a frame's rows are as wide as the frame, not the region. Each copy
        // starts `regionLeft` bytes in.
        for (int32_t y = 0; y < regionHeight; ++y)
            std::copy_n(frame.Row(regionTop + y) + regionLeft, regionWidth,
                        image.pixels.data() + int64_t(y) * regionWidth);
        out.clear();
        EncodeSprFrame(image, Delay(n), out);
        if (!save.File().WriteAll(out.data(), int64_t(out.size()))) {
            error = saveError();
            return false;
        }
        // A file counting frames it does not hold would pass for the sprite: a cancel keeps the old file.
        if (progress.Step(n - first + 1, last - first + 1) && n < last) {
            error = Text("STRING_CONST.formats.error.saveCancelled") + " [" + fileName + "]";
            return false;
        }
    }
    out.clear();
    EncodeSprTrailer(transparent, out);
    // An empty trailer (no transparent colour) skips the write. The commit runs only when every
    // earlier write succeeded.
    if ((!out.empty() && !save.File().WriteAll(out.data(), int64_t(out.size()))) || !save.Commit()) {
        error = saveError();
        return false;
    }
    return true;
}

} // namespace quillet
