// The Targa image accessors (indexed and true colour) over the Targa codec, and the registration of
// the Targa family. Both read every kind of Targa file: colour-mapped and grey files load their indexes
// and palette, true-colour files go through colour reduction (onto a ".pal" file beside them when there
// is one), and a 32-bit file's alpha channel fills the alpha frame.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

// Writes 8-bit colour-mapped files with the frame's palette.
class TImageFileAccessorTga : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "tga"; }
    std::string GetTypeKey() const override { return "tga"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
};

// Writes 24-bit files, or 32-bit ones carrying the alpha layer (or the transparent colour) inside the
// file, so it never leaves an alpha companion.
class TImageFileAccessorTga24 : public TImageFileAccessorTga {
public:
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool Write(const TFrame& frame, const TFrame* alpha, std::string& error) override;
    bool WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetTypeKey() const override { return "tga24"; }
    bool IsTrueColor() const override { return true; }
};

void RegisterTgaAccessors(TFileAccessorManager& registry);

} // namespace quillet
