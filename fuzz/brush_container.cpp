// Any bytes as a brush container file; what loads is written again.
#include "brushes/brush_container_file.h"
#include "capped_services.h"
#include "drawing/brush_container.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::TBrushContainer container;
    std::string error;
    quillet::DecodeBrushContainer(container, std::span<const uint8_t>(data, size), "fuzz.brc", error);
    std::vector<uint8_t> out;
    quillet::EncodeBrushContainer(container, out, error);
    return 0;
}
