/*
 * The project's brush container is saved and restored as an extra member of project files. It is
 * encoded to bytes with the brush container file format and written to or read from the given
 * path. Present decides whether the member is stored at all; Save and Load return an empty string
 * on success, else an error text.
 */
#include "shell/core/project_brushes.h"

#include "base/texts.h"
#include "brushes/brush_container_file.h"
#include "drawing/brush_container.h"
#include "model/project.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace quillet {

bool TProjectBrushesMember::Present(const TProject& project) const {
    return project.Brushes() && !project.Brushes()->IsEmpty();
}

std::string TProjectBrushesMember::Save(const TProject& project, const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    // With no container, nothing is written and no error is reported.
    if (!project.Brushes()) return {};
    if (!EncodeBrushContainer(*project.Brushes(), bytes, error)) return error;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // The stream is checked after close, so a failed final flush also counts as a write error.
    if (!out) return Text("STRING_CONST.001A") + " [" + path + "]";
    return {};
}

std::string TProjectBrushesMember::Load(TProject& project, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Text("STRING_CONST.001A") + " [" + path + "]";
    // The whole file is read into memory before decoding.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // The decoder fills the project's own container in place.
    TBrushContainer& container = BrushContainerOf(project);
    if (!DecodeBrushContainer(container, bytes, path, error)) return error;
    return {};
}

void MarkProjectBrushesSaved(TProject& project) {
    if (TBrushContainer* container = project.Brushes()) container->SetModified(false);
}

} // namespace quillet
