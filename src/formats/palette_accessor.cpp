/*
 * Registers the three palette accessors and forwards their reads and writes to the palette file
 * functions with each accessor's own kind. Both calls clear `error` first.
 */
#include "formats/palette_accessor.h"

#include "formats/accessor_tools.h"
#include "formats/file_accessor_manager.h"

#include <memory>

namespace quillet {

void RegisterPaletteAccessors(TFileAccessorManager& registry) {
    registry.AddPaletteAccessor(std::make_unique<TRGBPaletteFileAccessor>());
    registry.AddPaletteAccessor(std::make_unique<TRGB555PaletteFileAccessor>());
    registry.AddPaletteAccessor(std::make_unique<TMSPaletteFileAccessor>());
}

// The description is looked up by the subclass's type key, so each kind gets its own text.
std::string TPaletteFileAccessorOf::GetDescription() const {
    return FormatDescription(GetTypeKey());
}

bool TPaletteFileAccessorOf::ReadPalette(const std::string& fileName, TPaletteEntries& palette,
                                         std::string& error) {
    error.clear();
    return ReadPaletteFile(kind_, fileName, palette, error);
}

bool TPaletteFileAccessorOf::WritePalette(const std::string& fileName, const TPaletteEntries& palette,
                                          std::string& error) {
    error.clear();
    return WritePaletteFile(kind_, fileName, palette, error);
}

} // namespace quillet
