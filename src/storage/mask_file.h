// Files of selection masks kept by the program for itself: the previous mask of a project, written when
// the mask is switched off and read back when it is switched on again. The file holds width and height
// (int32 LE each) and the mask's packed bit rows, through the block-compressed writer; it lives in the
// process's private folder under a name no other process can take.
//
// TStorageProjectHost gives the model these files through its project host, so the model itself never
// reaches for storage; hosts that serve the editor or tests derive from it.
#pragma once

#include "model/project.h"

#include <string>

namespace quillet {

class TBooleanMap;

// Writes `mask` to `path` (created or truncated). False on any failure; the partial file is removed.
bool WriteMaskFile(const std::string& path, const TBooleanMap& mask);

// Reads a mask file into `mask`, which must already have the size the caller expects. Anything but
// Restored leaves `mask` as it was.
TPreviousMaskRead ReadMaskFile(const std::string& path, TBooleanMap& mask);

class TStorageProjectHost : public IProjectHost {
public:
    std::string WritePreviousMask(int projectId, const TBooleanMap& mask) override;
    TPreviousMaskRead ReadPreviousMask(const std::string& path, TBooleanMap& mask) override;
};

} // namespace quillet
