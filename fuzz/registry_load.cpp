// Any bytes through the registry's load path: detection, then the animation, image and palette
// accessors it names, reading into frames smaller and larger than the file's (clipped copies) and
// with an alpha layer.
#include "base/services.h"
#include "capped_services.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "model/animation.h"
#include "model/frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class QuietMessages final : public quillet::IMessages {
public:
    void Show(quillet::MessageKind, const std::string&, const std::string&) override {}
    quillet::Answer AskYesNo(const std::string&, const std::string&) override { return quillet::Answer::No; }
    quillet::Answer AskYesNoCancel(const std::string&, const std::string&) override {
        return quillet::Answer::Cancel;
    }
    quillet::Answer Hint(const std::string&, const std::string&, bool) override {
        return quillet::Answer::No;
    }
};

// A budget just above what the largest clipped frames below need, so a header promising a huge
// picture is refused at once instead of having megabytes filled first; no message boxes.
quillet::Services& FuzzServices() {
    static quillet::fuzz::FixedBudget memory(uint64_t(4) << 20);
    static QuietMessages messages;
    static quillet::Services services = [] {
        quillet::Services s = quillet::services();
        s.memory = &memory;
        s.messages = &messages;
        return s;
    }();
    return services;
}

// The input reaches the readers from memory under this name: no file is written per run.
constexpr const char* kInput = "/nonexistent/quillet-fuzz/input";

int32_t Side(int32_t fileSide, int32_t cap) {
    return std::clamp(fileSide, 1, cap);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(FuzzServices());
    static quillet::TFileAccessorManager registry;
    const quillet::TByteSpanFile input(kInput, {data, size});
    std::string error;
    if (quillet::TAnimationFileAccessor* accessor =
            registry.FindAnimationAccessorForFile(kInput, false, error)) {
        accessor->Reset();
        accessor->SetFileName(kInput);
        if (accessor->ReadOwnInfo(error) && accessor->GetWidth() <= 4096 && accessor->GetHeight() <= 4096) {
            const int frames = std::clamp(accessor->GetFrameCount(), 1, 6);
            quillet::TAnimation colour(nullptr, Side(accessor->GetWidth() - 1, 300),
                                       Side(accessor->GetHeight() + 1, 300));
            quillet::TAnimation alpha(nullptr, colour.Width(), colour.Height());
            if (colour.SetFrameCount(frames, false, false) && alpha.SetFrameCount(frames, false, false)) {
                accessor->regionLeft = 1;
                accessor->regionTop = -1;
                accessor->Read(colour, &alpha, error);
            }
        }
    }
    if (quillet::TImageFileAccessor* accessor = registry.FindImageAccessorForFile(kInput, error)) {
        accessor->Reset();
        accessor->SetFileName(kInput);
        if (accessor->ReadOwnInfo(error) && accessor->GetWidth() <= 4096 && accessor->GetHeight() <= 4096) {
            quillet::TFrame frame, alpha;
            const int32_t width = Side(accessor->GetWidth() + 1, 300),
                          height = Side(accessor->GetHeight() - 1, 300);
            if (frame.SetSize(width, height) && alpha.SetSize(width, height)) {
                accessor->reduction.colours = 16;
                accessor->Read(frame, &alpha, error);
            }
        }
    }
    if (quillet::TPaletteFileAccessor* accessor = registry.FindPaletteAccessorForFile(kInput, error)) {
        quillet::TPaletteEntries palette{};
        accessor->ReadPalette(kInput, palette, error);
    }
    return 0;
}
