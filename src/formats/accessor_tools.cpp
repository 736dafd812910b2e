/*
 * Gives the built-in accessors shared message texts, a frame converted for an encoder, and an
 * alpha plane for true-colour files. FrameProgress sets the shared progress gauge and puts it back
 * to 0 when it is destroyed.
 */
#include "formats/accessor_tools.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor.h"
#include "formats/file.h"
#include "model/frame.h"

#include <algorithm>

#include <unistd.h>

#include <algorithm>

namespace quillet {

std::string FormatDescription(const std::string& key) {
    return Text("STRING_CONST.fileBoxDescription." + key);
}

std::string MemoryError(const std::string& fileName) {
    return Text("STRING_CONST.0016") + " [" + fileName + "]";
}

std::string NamedError(std::string error, const std::string& fileName) {
    // The name is added only to a non-empty message that lacks it, so an empty result still means
    // success and no message names the file twice.
    if (!error.empty() && error.find(fileName) == std::string::npos) error += " [" + fileName + "]";
    return error;
}

bool ImageForWriting(const TFrame& frame, const std::string& fileName, IndexedImage& image,
                     std::string& error) {
    if (FrameToImage(frame, image)) return true;
    error = MemoryError(fileName);
    return false;
}

FrameProgress::~FrameProgress() {
    services().progress->SetPercent(0);
}

bool FrameProgress::Step(int done, int total) {
    // The percentage is computed in 64 bits and clamped to 1..100. For example, 3 of 7 gives 42,
    // and a total of 0 counts as 1.
    services().progress->SetPercent(std::clamp(int(int64_t(done) * 100 / std::max(total, 1)), 1, 100));
    return services().progress->Cancelled();
}

void RemoveAlphaCompanion(const std::string& fileName) {
    ::unlink(AlphaFileName(fileName).c_str());
}

bool TrueColourAlpha(const TFrame& frame, const TFrame* alpha, int32_t transparent,
                     std::vector<uint8_t>& plane, bool& needed) {
    needed = alpha || (transparent >= 0 && transparent <= 255);
    if (!needed) return true;
    if (alpha) {
        plane = AlphaLevels(*alpha, frame.Width(), frame.Height());
        return !plane.empty();
    }
    // Without an alpha layer, the area is checked with MayAllocate before the plane is sized.
    const uint64_t area = uint64_t(frame.PixelCount());
    if (!MayAllocate(area)) return false;
    plane.resize(area);
    const uint8_t* pixels = frame.Pixels();
    for (uint64_t i = 0; i < area; ++i)
        plane[i] = pixels[i] == transparent ? 0 : 255;
    return true;
}

} // namespace quillet
