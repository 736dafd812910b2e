// The AVI animation accessor over the AVI codec, and the registration of the AVI family. Reading takes
// the samples of the first video stream one per frame (true-colour samples through colour reduction);
// writing picks the stream rate from the frame delays and, with the project's "expand delays" option,
// repeats frames to keep longer delays. The compressor options are program-wide and edited by the
// compressor dialog before every save (see format_dialogs.h).
#pragma once

#include "formats/accessor.h"
#include "formats/avi_codec.h"

namespace quillet {

class TFileAccessorManager;

// The options remembered between saves; the shell loads and stores them with its settings.
TAviCompressorOptions& AviCompressorOptions();

class TAnimationFileAccessorAvi : public TAnimationFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                  TAnimation* alpha) override;
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "avi"; }
    std::string GetTypeKey() const override { return "avi"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanMerge() const override { return true; }
    bool IsRegionFormat() const override { return true; }

    // Without a project: whether longer delays are kept by repeating frames (the preferences' default).
    bool expandDelaysWithoutProject = true;
    // Where a RIFF chunk ends; only tests lower it.
    int64_t riffLimit = kAviRiffLimit;
    // The stream rate of the last write, for the caller's information.
    uint32_t LastRate() const { return lastRate_; }
    uint32_t LastScale() const { return lastScale_; }

private:
    uint32_t lastRate_ = 0, lastScale_ = 0;
};

void RegisterAviAccessors(TFileAccessorManager& registry);

} // namespace quillet
