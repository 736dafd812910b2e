// Any head through type detection, as a file of exactly that size and as the head of a larger one,
// under names that switch the extension rules on.
#include "formats/detect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> head(data, std::min<size_t>(size, quillet::kDetectHeadBytes));
    for (const char* name : {"f.tga", "f.pal", "f.cel", "f.cut", "f.bmp"}) {
        quillet::DetectContext context;
        context.fileName = name;
        context.fileSize = int64_t(size);
        quillet::DetectTypeKey(head, context);
        context.fileSize = int64_t(size) + 100000;
        context.imageMode = false;
        context.stripLayoutExists = true;
        quillet::DetectTypeKey(head, context);
    }
    return 0;
}
