// Any bytes through the icon and animated-cursor readers: as an icon, and as an animated cursor whose
// every step's icon is decoded; what decodes as an icon is written again and must read back the same.
#include "capped_services.h"
#include "formats/ico_codec.h"

#include "base/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    std::string error;
    quillet::AniFile ani;
    if (quillet::ScanAni({data, size}, "fuzz.ani", ani, error))
        for (uint32_t icon : ani.sequence) {
            if (icon >= ani.icons.size()) std::abort();
            quillet::IcoPicture picture;
            quillet::DecodeIco(ani.icons[icon], "fuzz.ani", picture, error);
        }
    quillet::IcoPicture picture;
    if (!quillet::DecodeIco({data, size}, "fuzz.ico", picture, error) || !picture.isIndexed) return 0;
    if (picture.indexed.pixels.size() != size_t(picture.indexed.width) * size_t(picture.indexed.height) ||
        picture.mask.size() != picture.indexed.pixels.size())
        std::abort();
    quillet::IcoWriteOptions options;
    std::vector<uint8_t> out;
    if (!quillet::EncodeIco(picture.indexed, options, out)) return 0;
    quillet::IcoPicture again;
    if (!quillet::DecodeIco(out, "again.ico", again, error) || again.indexed.pixels != picture.indexed.pixels)
        std::abort();
    return 0;
}
