/*
 * Loads and saves stencil tables as 256 raw bytes, one per palette index.
 */
#include "formats/stencil_file.h"

#include "base/texts.h"
#include "formats/file.h"

#include <cstdint>
#include <vector>

namespace quillet {

bool ReadStencilFile(const std::string& name, StencilTable& table, std::string& error) {
    error.clear();
    TFile file;
    file.AssignName(name);
    if (!file.OpenRead()) {
        error = Text("STRING_CONST.formats.error.stencilLoading");
        return false;
    }
    // The size is checked before any byte is read, so a file of any other length fails without
    // touching the table.
    if (file.GetSize() != 256) {
        error = Text("STRING_CONST.formats.error.stencilInvalid");
        return false;
    }
    uint8_t bytes[256];
    if (!file.ReadExact(bytes, 256)) {
        error = Text("STRING_CONST.formats.error.stencilLoading");
        return false;
    }
    // The table is filled only after all 256 bytes were read, so a failed read leaves it
    // unchanged.
    for (size_t i = 0; i < 256; ++i)
        table[i] = bytes[i] != 0;
    return true;
}

bool WriteStencilFile(const std::string& name, const StencilTable& table, std::string& error) {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < 256; ++i)
        bytes[i] = table[i] ? 1 : 0;
    // Whatever message the save produced is replaced with the stencil saving text.
    if (!SaveWholeFile(name, bytes, error)) {
        error = Text("STRING_CONST.formats.error.stencilSaving");
        return false;
    }
    return true;
}

std::string StencilSaveName(const std::string& chosen) {
    // The extension is compared in lower case, so "shape.STN" is kept as it is and "shape" becomes
    // "shape.stn".
    return LowerExtension(chosen) == ".stn" ? chosen : chosen + ".stn";
}

} // namespace quillet
