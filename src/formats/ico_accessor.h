// The icon/cursor image accessor and the animated-cursor accessor over the icon codec, and the
// registration of the icon family.
//
// Reading an indexed icon turns its AND mask into a transparent colour: the highest palette index the
// picture leaves free (shown as red 0, green 128, blue 128), else the index under the first masked
// pixel; with an alpha frame the mask becomes alpha levels instead. An icon without masked pixels keeps
// its palette untouched and names no transparent colour. True-colour icons go through colour reduction
// (onto a ".pal" file beside them when there is one) and a 32-bit icon's alpha fills the alpha frame.
//
// The hot spot belongs to the project: a cursor read with a project sets the project's hot spot (and
// makes an unspecified project a cursor project); a save writes a cursor exactly when the project being
// saved is a cursor project, with its hot spot. Nothing carries over from whatever file the shared
// accessor read last. Animated cursors always hold cursors, with the project's hot spot (0, 0 without
// one); their icons are read from the file's bytes in memory.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TImageFileAccessorIco : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    // An icon of the frame alone (8 bits, or 4 with "least colours"), no alpha.
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    // The alpha goes into the icon itself (32 bits); no alpha companion is read, written or removed.
    bool Read(TFrame& frame, TFrame* alpha, std::string& error) override;
    bool Write(const TFrame& frame, const TFrame* alpha, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "ico"; }
    std::string GetTypeKey() const override { return "ico"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool HasAlpha() const override { return hasAlpha_; }

    // The hot spot of the cursor last read by ReadInfo or ReadFile, −1 for an icon.
    int32_t HotSpotX() const { return hotSpotX_; }
    int32_t HotSpotY() const { return hotSpotY_; }

private:
    bool Save(const std::string& fileName, const TFrame& frame, const TFrame* alpha, std::string& error);

    int32_t hotSpotX_ = -1;
    int32_t hotSpotY_ = -1;
};

// Animated cursors of 32 × 32 pixels; frame times are kept in jiffies (1/60 s, taken as 16.7 ms).
class TAnimationFileAccessorAni : public TAnimationFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                  TAnimation* alpha) override;
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    // The alpha frames go into the icons (32 bits each); no companion is read, written or removed.
    bool Read(TAnimation& frames, TAnimation* alpha, std::string& error) override;
    bool Write(const TAnimation& animation, const TAnimation* alpha, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "ani"; }
    std::string GetTypeKey() const override { return "ani"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanMerge() const override { return true; }
    bool HasAlpha() const override { return hasAlpha_; }

private:
    bool Save(const std::string& fileName, const TAnimation& animation, const TAnimation* alpha,
              std::string& error);
};

void RegisterIcoAccessors(TFileAccessorManager& registry);

} // namespace quillet
