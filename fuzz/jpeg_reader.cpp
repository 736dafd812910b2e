// Any bytes through the JPEG reader, quantised with and without dithering and onto a colour map; ink
// separations come back as true colour.
#include "capped_services.h"
#include "formats/jpeg_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    if (size < 1) return 0;
    // The last byte picks the options, so the fuzzer explores them too.
    const uint8_t pick = data[size - 1];
    quillet::JpegReadOptions options;
    options.colours = 2 + pick % 255;
    options.dither = (pick & 0x80) != 0;
    quillet::TPaletteEntries map{};
    for (int i = 0; i < 256; ++i)
        map[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
    if ((pick & 0x40) != 0) options.colourMap = &map;
    quillet::IndexedImage image;
    quillet::RgbaImage inks;
    std::string warning;
    quillet::DecodeJpeg(data, size - 1, options, image, &warning, &inks);
    return 0;
}
