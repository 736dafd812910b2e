/*
 * Shell-side helpers that read a TProject's names and save state. ShortName falls back from the
 * project's file name to its animation file, then to ImageFileOf, which itself falls back from the
 * recorded image file to the source name of colour frame 1.
 */
#include "shell/core/open_project.h"

#include "model/project.h"

namespace quillet {

std::string FileNamePart(const std::string& path) {
    auto slash = path.find_last_of('/');
    // With no slash the whole path is returned; a trailing slash gives an empty string ("a/b/"
    // gives "").
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasProjectFile(const TProject& project) {
    // A relative or empty file name fails even when the saved flag is set.
    return project.saved && !project.FileName().empty() && project.FileName().front() == '/';
}

std::string ImageFileOf(const TProject& project) {
    if (!project.imageFile.empty()) return project.imageFile;
    const TAnimation* colour = project.Animation(kLayerColour);
    // A missing colour animation or frame 1 gives an empty name rather than a null dereference.
    const TFrame* first = colour ? colour->Frame(1) : nullptr;
    return first ? first->fileName : std::string();
}

std::string ShortName(const TProject& project) {
    if (!project.FileName().empty()) return FileNamePart(project.FileName());
    if (!project.animationFile.empty()) return FileNamePart(project.animationFile);
    return FileNamePart(ImageFileOf(project));
}

} // namespace quillet
