// The BMF bitmap-font image accessor over the BMF codec, and the registration of the family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

// An accessor that both reads and writes BMF and can supply the file's palette; its extension and
// type key are both bmf.
class TImageFileAccessorBmf : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error, bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "bmf"; }
    std::string GetTypeKey() const override { return "bmf"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanProvidePalette() const override { return true; }
};

// Adds one TImageFileAccessorBmf to the registry, which owns it through the unique_ptr.
void RegisterBmfAccessors(TFileAccessorManager& registry);

} // namespace quillet
