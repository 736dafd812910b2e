// The Dr Halo CUT image accessor over the CUT codec, and the registration of the CUT family. The
// palette lives in the Dr Halo palette file of the same name with extension ".pal"; without one the
// picture is shown on a grey ramp, its values stretched over it.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TImageFileAccessorCut : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    // The picture and its palette file, saved as one.
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "cut"; }
    std::string GetTypeKey() const override { return "cut"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
};

void RegisterCutAccessors(TFileAccessorManager& registry);

} // namespace quillet
