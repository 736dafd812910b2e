// The Game Boy CEL tile accessor over the CEL codec, and the registration of the CEL family. The
// palette lives in the RGB 555 palette file of the same name with extension ".pal"; a frame read
// without one keeps its palette. Only whole 8 × 8 tiles are written.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TImageFileAccessorCel : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    // The tiles and the palette file, saved as one; a frame smaller than one tile is refused.
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "cel"; }
    std::string GetTypeKey() const override { return "gbcel"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
};

void RegisterCelAccessors(TFileAccessorManager& registry);

} // namespace quillet
