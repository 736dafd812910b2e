// Any bytes as a project file, in either form. What loads must save again and load back with the same
// size and frame count.
#include "capped_services.h"
#include "base/tempdir.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "projectfile/project_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    const std::string path = quillet::MakeTempFile("fuzz-", ".qlp");
    if (path.empty()) return 0;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    quillet::TProjectManager manager;
    quillet::TProject& project = *manager.NewProject();
    const quillet::TProjectLoadResult result = quillet::LoadProjectFile(path, project, {&manager, {}});
    unlink(path.c_str());
    if (!result.Ok()) return 0;
    const std::string again = quillet::MakeTempFile("fuzz-again-", ".qlp");
    if (again.empty()) return 0;
    if (!quillet::SaveProjectFile(project, again, {&manager, {}}).empty()) {
        unlink(again.c_str());
        return 0; // a project the budget cannot write out again
    }
    quillet::TProject& back = *manager.NewProject();
    const quillet::TProjectLoadResult second = quillet::LoadProjectFile(again, back, {&manager, {}});
    unlink(again.c_str());
    if (!second.Ok() || back.Width() != project.Width() || back.Height() != project.Height() ||
        back.FrameCount() != project.FrameCount())
        std::abort();
    return 0;
}
