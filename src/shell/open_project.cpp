/*
 * Turns a project's file fields into short names for its tab and for close questions, each cut to
 * the part after the last '/'.
 */
#include "shell/open_project.h"

namespace quillet {

std::string FileNamePart(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OpenProject::DisplayName() const {
    std::string name;
    // Only a fileName beginning with '/' counts as a project file path; otherwise animation and
    // image names are joined, e.g. "walk.flc|frame1.png".
    if (!fileName.empty() && fileName.front() == '/') {
        name = FileNamePart(fileName);
    } else {
        if (!animationFile.empty()) name = FileNamePart(animationFile);
        if (!imageFile.empty()) {
            if (!name.empty()) name += "|";
            name += FileNamePart(imageFile);
        }
        if (name.empty()) name = FileNamePart(fileName);
    }
    if (modified) name += "*";
    return name;
}

std::string OpenProject::ShortName() const {
    if (!fileName.empty()) return FileNamePart(fileName);
    if (!animationFile.empty()) return FileNamePart(animationFile);
    return FileNamePart(imageFile);
}

} // namespace quillet
