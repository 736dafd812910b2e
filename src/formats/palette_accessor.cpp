#include "formats/palette_accessors.h"

#include "base/texts.h"

namespace quillet {

std::string TPaletteFileAccessorOf::GetDescription() const {
    return Text("STRING_CONST.fileBoxDescription." + GetTypeKey());
}

bool TPaletteFileAccessorOf::ReadPalette(const std::string& fileName, TPaletteEntries& palette) {
    lastError_.clear();
    return ReadPaletteFile(kind_, fileName, palette, lastError_);
}

bool TPaletteFileAccessorOf::WritePalette(const std::string& fileName, const TPaletteEntries& palette) {
    lastError_.clear();
    return WritePaletteFile(kind_, fileName, palette, lastError_);
}

} // namespace quillet
