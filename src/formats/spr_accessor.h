// The simple sprite animation accessor over the sprite codec, and the registration of the family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TAnimationFileAccessorSpr : public TAnimationFileAccessor {
public:
    // Reads at most `count` frames (all with 0), each into its frame at the region's corner, clipped to
    // the frame; the delays go to the project. A file ending inside a frame stops the read with an
    // error, the frames before it kept.
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error, TAnimation* alpha) override;
    // The region of every frame of the range; a cancel leaves the previous file and says so. The
    // transparent colour is the project's when it has transparency on.
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "spr"; }
    std::string GetTypeKey() const override { return "spr"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanMerge() const override { return true; }
    bool IsRegionFormat() const override { return true; }
};

void RegisterSprAccessors(TFileAccessorManager& registry);

} // namespace quillet
