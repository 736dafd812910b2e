// The palette accessors over the three palette file formats, and the registration of the palette family.
#pragma once

#include "formats/accessor.h"
#include "formats/palette_files.h"

namespace quillet {

class TFileAccessorManager;

// Shared accessor for every palette kind. The kind a subclass passes selects the byte layout for
// reading and writing, so subclasses add only a type key. All kinds report the extension pal.
class TPaletteFileAccessorOf : public TPaletteFileAccessor {
public:
    explicit TPaletteFileAccessorOf(PaletteFileKind kind) : kind_(kind) {}
    std::string GetExtension() const override { return "pal"; }
    std::string GetDescription() const override;
    bool ReadPalette(const std::string& fileName, TPaletteEntries& palette, std::string& error) override;
    bool WritePalette(const std::string& fileName, const TPaletteEntries& palette,
                      std::string& error) override;

private:
    // Fixed at construction; decides the file layout in both directions.
    PaletteFileKind kind_;
};

class TRGBPaletteFileAccessor : public TPaletteFileAccessorOf {
public:
    TRGBPaletteFileAccessor() : TPaletteFileAccessorOf(PaletteFileKind::Rgb) {}
    std::string GetTypeKey() const override { return "rgbpal"; }
};

class TRGB555PaletteFileAccessor : public TPaletteFileAccessorOf {
public:
    TRGB555PaletteFileAccessor() : TPaletteFileAccessorOf(PaletteFileKind::Rgb555) {}
    std::string GetTypeKey() const override { return "rgb555pal"; }
};

class TMSPaletteFileAccessor : public TPaletteFileAccessorOf {
public:
    // The RIFF kind: a RIFF file with a PAL chunk of four-byte entries.
    TMSPaletteFileAccessor() : TPaletteFileAccessorOf(PaletteFileKind::Riff) {}
    std::string GetTypeKey() const override { return "mspal"; }
};

void RegisterPaletteAccessors(TFileAccessorManager& registry);

} // namespace quillet
