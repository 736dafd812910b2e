// The PCX image accessor over the PCX codec, and the registration of the PCX family.
#pragma once

#include "formats/accessor.h"

namespace quillet {

class TFileAccessorManager;

// Every capability query answers true, and the extension and type key are both "pcx".
class TImageFileAccessorPcx : public TImageFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "pcx"; }
    std::string GetTypeKey() const override { return "pcx"; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    // True because ReadInfo fills palette_ from the 768-byte palette block at the end of the file.
    bool CanProvidePalette() const override { return true; }
};

void RegisterPcxAccessors(TFileAccessorManager& registry);

} // namespace quillet
