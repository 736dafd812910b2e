// The BMP image accessors (indexed and true colour) over the BMP codec, and the registration of the
// BMP family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

// Reads every kind of BMP (true-colour files through colour reduction); writes indexed files, of 1 or
// 4 bits with "least colours".
class TImageFileAccessorBmp : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "bmp"; }
    std::string GetTypeKey() const override { return "bmp"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanProvidePalette() const override { return true; }
};

// Writes 24-bit files, or 32-bit ones carrying the alpha layer (or the transparent colour) inside the
// file, so it never leaves an alpha companion.
class TImageFileAccessorBmp24 : public TImageFileAccessorBmp {
public:
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool Write(const TFrame& frame, const TFrame* alpha, std::string& error) override;
    bool WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetTypeKey() const override { return "bmp24"; }
    bool IsTrueColor() const override { return true; }
};

void RegisterBmpAccessors(TFileAccessorManager& registry);

} // namespace quillet
