// The editor's file layer behind the workspace's flows (IProjectIo): project files through the project
// file library, pictures and animations through the format registry. The main window and the batch
// mode use it; tests give it temporary folders.
//
// Brush containers belong to the drawing library's container and its file, which plug in through
// `brushFiles` (and, for the member inside project files, through AddExtraMember); without them their
// loads and saves fail with the usual file error.
#pragma once

#include "projectfile/project_file.h"
#include "shell/core/workspace.h"

#include <functional>
#include <string>

namespace quillet {

class TFileAccessorManager;
class TProjectManager;

// The program-wide brush container's file, for the session and Save all modified.
struct TBrushContainerFiles {
    std::function<std::string(const std::string& path)> load;
    std::function<std::string(const std::string& path)> save;
};

class TProjectIo final : public IProjectIo {
public:
    TProjectIo(const TFileAccessorManager& registry, TProjectManager& projects);

    // A member of project files that a library above the project file keeps (the brush container).
    void AddExtraMember(IProjectExtraMember* member) { context_.extraMembers.push_back(member); }
    TBrushContainerFiles brushFiles;

    FileClaim Claim(const std::string& path) override;
    std::string LoadAnimation(const std::string& path, TProject& project) override;
    std::string LoadImage(const std::string& path, TProject& project) override;
    // Parts that could not be read are shown (one error box); only a file that could not be read at
    // all gives an error text, and the project is then left as it was.
    std::string LoadProject(const std::string& path, TProject& project) override;
    std::string SaveProject(const TProject& project, const std::string& path) override;
    // By the project's recorded format, else by the file's extension.
    std::string SaveAnimation(const TProject& project, const std::string& path) override;
    std::string SaveImage(const TProject& project, const std::string& path) override;
    std::string LoadBrushContainer(const std::string& path) override;
    std::string SaveBrushContainer(const std::string& path) override;

    const TProjectFileContext& Context() const { return context_; }

private:
    const TFileAccessorManager& registry_;
    TProjectFileContext context_;
};

} // namespace quillet
