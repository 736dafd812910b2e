// The IFF accessors over the IFF codec, and the registration of the IFF family: the Deluxe Paint image
// ("lbm", writes chunky "PBM " files), the Amiga image ("iff", writes bitplane "ILBM" files) and the
// bitplane animation ("iffani", read only). Both image accessors read either kind of picture. With a
// project, the colour-cycling ranges of a picture travel as the project's colour gradients 1 to 64.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TImageFileAccessorLbm : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    // The alpha companion carries no cycling ranges.
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "lbm"; }
    std::string GetTypeKey() const override { return "lbm"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanProvidePalette() const override { return true; }

protected:
    virtual bool WritesBitplanes() const { return false; }
};

class TImageFileAccessorIff : public TImageFileAccessorLbm {
public:
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "iff"; }
    std::string GetTypeKey() const override { return "iff"; }

protected:
    bool WritesBitplanes() const override { return true; }
};

class TAnimationFileAccessorIff : public TAnimationFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                  TAnimation* alpha) override;
    // Refused with a message: these animations are only read.
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "iff"; }
    std::string GetTypeKey() const override { return "iffani"; }
    bool CanRead() const override { return true; }
    bool CanMerge() const override { return true; }
};

void RegisterIffAccessors(TFileAccessorManager& registry);

} // namespace quillet
