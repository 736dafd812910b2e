// Installs the storage layer's project host for one test, so projects keep their previous mask in a file
// as they do in the editor (the model alone keeps none).
#pragma once

#include "storage/mask_file.h"

namespace quillet::testing {

struct MaskFileHost {
    TStorageProjectHost host;
    IProjectHost* previous = SetProjectHost(&host);
    MaskFileHost() = default;
    MaskFileHost(const MaskFileHost&) = delete;
    MaskFileHost& operator=(const MaskFileHost&) = delete;
    ~MaskFileHost() { SetProjectHost(previous); }
};

} // namespace quillet::testing
