// Any bytes through the three palette readers.
#include "formats/palette_files.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quillet::PaletteFileKind;
    // Each reader gets the same bytes with a fresh zeroed palette and empty error; results are
    // discarded, so only a crash fails the run.
    for (auto kind : {PaletteFileKind::Rgb, PaletteFileKind::Rgb555, PaletteFileKind::Riff}) {
        quillet::TPaletteEntries palette{};
        std::string error;
        quillet::DecodePaletteFile(kind, {data, size}, "fuzz.pal", palette, error);
    }
    return 0;
}
