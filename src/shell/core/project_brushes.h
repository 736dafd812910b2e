// The project's own brush container as a member of project files (".brc" inside the archive, or beside
// a plain project file). A project whose container was never used, or holds no brush, stores none.
// Loading fills the project's container (attached on first use) and leaves it unmodified; its file
// name stays empty, so a project's container never points at a temporary file.
#pragma once

#include "projectfile/project_file.h"

namespace quillet {

class TProjectBrushesMember final : public IProjectExtraMember {
public:
    std::string Extension() const override { return "brc"; }
    bool Present(const TProject& project) const override;
    std::string Save(const TProject& project, const std::string& path) override;
    std::string Load(TProject& project, const std::string& path) override;
};

// After the project was saved to its own file: its container counts as saved too.
void MarkProjectBrushesSaved(TProject& project);

} // namespace quillet
