// The animation accessors FLC (read and write) and FLI (read only) over the FLIC codec, and the
// registration of the FLIC family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TAnimationFileAccessorFlc : public TAnimationFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                  TAnimation* alpha) override;
    // The is-alpha flag changes nothing: the companion is an FLC of the alpha frames.
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "flc"; }
    std::string GetTypeKey() const override { return "flc"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanMerge() const override { return true; }
    bool IsRegionFormat() const override { return true; }
};

class TAnimationFileAccessorFli : public TAnimationFileAccessorFlc {
public:
    // Refused with a message: FLI files are only read.
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "fli"; }
    std::string GetTypeKey() const override { return "fli"; }
    bool CanWrite() const override { return false; }
};

void RegisterFlcAccessors(TFileAccessorManager& registry);

} // namespace quillet
