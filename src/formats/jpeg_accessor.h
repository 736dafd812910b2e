// The JPEG image accessor over the JPEG codec, and the registration of the JPEG family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TImageFileAccessorJpg : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "jpg"; }
    std::string GetTypeKey() const override { return "jpg"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }

    // 0 means "use the defaults": quality 80, not progressive (the shell fills in the preferences).
    int quality = 0;
    bool progressive = false;
};

void RegisterJpegAccessors(TFileAccessorManager& registry);

} // namespace quillet
