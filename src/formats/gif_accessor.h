// GIF files: TGIF reads a file's frames (composed to full pictures, with one running palette carried
// from frame to frame), TGIFAnimExport writes GIF89a animations, and the animation and image accessors
// over them, with the registration of the GIF family. Both accessors write through the exporter: the
// image accessor gives it one frame. Frame delays are kept in milliseconds and stored in 1/100 s.
#pragma once

#include "formats/accessor.h"
#include "formats/gif_codec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TAnimation;
class TFileAccessorManager;

class TGIF {
public:
    // The logical screen, the image count (at most kGifMaxImages) and the transparent index of the last
    // graphic control extension that turns transparency on (-1 when none). `palette` receives the
    // global table, or the first frame's colours when the file has none.
    bool ReadInfo(const std::string& fileName, int& frameCount, std::string& error, int32_t& transparent,
                  int32_t& height, int32_t& width, TPaletteEntries* palette = nullptr);
    // Frames first..last of the file (1-based, last clipped to the file's count) into slots
    // `firstSlot`, `firstSlot` + 1, ... of `frames` that exist, with their top-left corner at (left,
    // top); `delays` receives one delay in milliseconds per frame read. A cancel keeps what was read.
    bool ReadFrames(const std::string& fileName, int first, std::string& error, int32_t& transparent,
                    std::vector<uint16_t>& delays, TAnimation& frames, int last, int firstSlot,
                    int32_t left = 0, int32_t top = 0);
};

class TGIFAnimExport {
public:
    // Frames first..last of `animation` (equal sizes) with their delays in milliseconds (missing ones
    // 0). The file is written through a temporary file; a failure leaves the old one as it was.
    bool Write(const std::string& fileName, const TAnimation& animation, std::string& error,
               GifWriteOptions options, int last, int first, const std::vector<uint16_t>& delays);
    // The same for frames given one by one (all of the first one's size).
    bool Write(const std::string& fileName, const std::vector<const TFrame*>& frames, std::string& error,
               GifWriteOptions options, const std::vector<uint16_t>& delays);
};

class TAnimationFileAccessorGif : public TAnimationFileAccessor {
public:
    // Delays of the frames read go to the project's frames they land on; other frames keep theirs.
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                  TAnimation* alpha) override;
    // Uses the project's loop count, colour optimisation, frame times and transparent colour (loop
    // count 1, no optimisation, delays 0 and the accessor's transparent colour without a project). The
    // alpha companion is written without transparency.
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "gif"; }
    std::string GetTypeKey() const override { return "gif"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanMerge() const override { return true; }
};

class TImageFileAccessorGif : public TImageFileAccessor {
public:
    // The first frame only.
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    // A one-frame file: loop count 1, delay 0, the accessor's transparent colour, colours optimised
    // when the project asks for it.
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    void Reset() override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "gif"; }
    std::string GetTypeKey() const override { return "gif"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }

    bool optimiseColours = false;
};

void RegisterGifAccessors(TFileAccessorManager& registry);

} // namespace quillet
