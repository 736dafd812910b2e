// The PNG image accessors (indexed and true colour) over the PNG codec, and the registration of the
// PNG family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

class TImageFileAccessorPng : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "png"; }
    std::string GetTypeKey() const override { return "png"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanProvidePalette() const override { return true; }

    int GetPaletteCount() const { return paletteCount_; }

protected:
    int paletteCount_ = 256;
};

// True-colour PNG: the alpha layer (or the transparent colour) travels inside the file.
class TImageFileAccessorPng24 : public TImageFileAccessorPng {
public:
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool Write(const TFrame& frame, const TFrame* alpha, std::string& error) override;
    bool WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetTypeKey() const override { return "png24"; }
    bool IsTrueColor() const override { return true; }
};

void RegisterPngAccessors(TFileAccessorManager& registry);

} // namespace quillet
