/*
 * IProjectIo is implemented on top of the format registry and the project file library. Picture
 * and animation loads find an accessor for the path, read its own info first, size the project
 * (with alpha when the file has it) and only then read pixels. Saves pick an accessor by the
 * project's recorded type key, else by the path's extension. Each method returns an empty string
 * on success and an error text otherwise, and registry accessors are rebound by Prepare to the
 * current project and path before each use.
 */
#include "shell/core/project_io.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file_accessor_manager.h"
#include "history/undo.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_manager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quillet {
namespace {

// The registry's accessors outlive the projects they served; the project comes first so Reset reads
// the right save flags.
template <class Accessor>
void Prepare(Accessor& accessor, const std::string& path, TProject* project) {
    accessor.SetProject(project);
    accessor.Reset();
    accessor.SetFileName(path);
}

std::string FileError(const std::string& path) {
    return Text("STRING_CONST.001A") + " [" + path + "]";
}

std::string Extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The leading dot is dropped and the rest lowercased: "photo.PNG" gives "png", and a path with
    // no extension gives "".
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

TProjectIo::TProjectIo(const TFileAccessorManager& registry, TProjectManager& projects) : registry_(registry) {
    context_.manager = &projects;
}

FileClaim TProjectIo::Claim(const std::string& path) {
    std::string error;
    TAnimationFileAccessor* animation = registry_.FindAnimationAccessorForFile(path, false, error);
    // Animation is tried first, so a file readable both ways is claimed as an animation; the
    // accessor must also be able to read.
    if (error.empty() && animation && animation->CanRead()) return FileClaim::Animation;
    error.clear();
    // The error is cleared first so the animation lookup's text cannot spoil this test.
    if (registry_.FindImageAccessorForFile(path, error) && error.empty()) return FileClaim::Image;
    return FileClaim::None;
}

std::string TProjectIo::LoadAnimation(const std::string& path, TProject& project) {
    std::string error;
    TAnimationFileAccessor* accessor = registry_.FindAnimationAccessorForFile(path, false, error);
    // A lookup that fails without saying why gets the generic file error.
    if (!accessor) return error.empty() ? FileError(path) : error;
    Prepare(*accessor, path, &project);
    // Size, alpha and frame count come from this header read; the project is resized before any
    // pixels are read.
    if (!accessor->ReadOwnInfo(error)) return error;
    const bool alpha = accessor->HasAlpha();
    if ((alpha && !project.EnableAlpha(true, false, 8)) ||
        !project.SetSize(accessor->GetWidth(), accessor->GetHeight(), std::max(1, accessor->GetFrameCount())))
        return Text("STRING_CONST.projectFile.error.tooLarge");
    // The alpha layer is passed only when the file has alpha.
    if (!accessor->Read(*project.Animation(kLayerColour), alpha ? project.Animation(kLayerAlpha) : nullptr, error))
        return error;
    // The key recorded here is what SaveAnimation looks up first.
    project.animationFileType = accessor->GetTypeKey();
    return {};
}

std::string TProjectIo::LoadImage(const std::string& path, TProject& project) {
    std::string error;
    TImageFileAccessor* accessor = registry_.FindImageAccessorForFile(path, error);
    if (!accessor) return error.empty() ? FileError(path) : error;
    Prepare(*accessor, path, &project);
    if (!accessor->ReadOwnInfo(error)) return error;
    const bool alpha = accessor->HasAlpha();
    if ((alpha && !project.EnableAlpha(true, false, 8)) ||
        !project.SetSize(accessor->GetWidth(), accessor->GetHeight(), 1))
        return Text("STRING_CONST.projectFile.error.tooLarge");
    if (!accessor->Read(*project.ColorFrame(1), alpha ? project.AlphaFrame(1) : nullptr, error)) return error;
    project.imageFileType = accessor->GetTypeKey();
    // The frame's own type is recorded too, because SaveImage prefers it over the project's.
    project.ColorFrame(1)->fileType = accessor->GetTypeKey();
    return {};
}

std::string TProjectIo::LoadProject(const std::string& path, TProject& project) {
    const TProjectLoadResult result = LoadProjectFile(path, project, context_);
    if (!result.Ok()) return result.fatal;
    // Building the project from the file is no step the user can undo: the history starts empty.
    if (TUndo* undo = project.Undo()) undo->Clear();
    if (!result.parts.empty()) {
        std::string text;
        for (const std::string& part : result.parts)
            text += (text.empty() ? "" : "\r\n\r\n") + part;
        services().messages->Show(MessageKind::Error, text, Text("STRING_CONST.000B"));
    }
    return {};
}

std::string TProjectIo::SaveProject(const TProject& project, const std::string& path) {
    return SaveProjectFile(project, path, context_);
}

std::string TProjectIo::SaveAnimation(const TProject& constProject, const std::string& path) {
    // Accessors take the project for its frame times and save flags; they change nothing in it.
    TProject& project = const_cast<TProject&>(constProject);
    TAnimationFileAccessor* accessor = registry_.FindAnimationAccessor(project.animationFileType, false, true);
    if (!accessor)
        for (TAnimationFileAccessor* candidate : registry_.WritableAnimations())
            if (Extension(path) == candidate->GetExtension()) accessor = candidate;
    if (!accessor) return Text("STRING_CONST.filecmd.batch.error.noWriter", {Extension(path)});
    Prepare(*accessor, path, &project);
    std::string error;
    // Success is judged only by the error text Write leaves behind.
    accessor->Write(*project.Animation(kLayerColour),
                    project.AlphaEnabled() ? project.Animation(kLayerAlpha) : nullptr, error);
    return error;
}

std::string TProjectIo::SaveImage(const TProject& constProject, const std::string& path) {
    TProject& project = const_cast<TProject&>(constProject);
    // Only the current frame is saved as the picture.
    const int n = project.CurrentFrame();
    const TFrame* frame = project.ColorFrame(n);
    // The frame's own type key wins over the project-wide one.
    std::string key = frame && !frame->fileType.empty() ? frame->fileType : project.imageFileType;
    TImageFileAccessor* accessor = registry_.FindImageAccessor(key, false, true);
    if (!accessor)
        for (TImageFileAccessor* candidate : registry_.WritableImages())
            if (!accessor && Extension(path) == candidate->GetExtension()) accessor = candidate;
    if (!accessor) return Text("STRING_CONST.filecmd.batch.error.noWriter", {Extension(path)});
    Prepare(*accessor, path, &project);
    // A value of -1 means no transparent colour.
    accessor->SetTransparentColor(project.TransparencyEnabled() ? int32_t(project.transparentColor) : -1);
    std::string error;
    accessor->Write(*project.ColorFrame(n), project.AlphaEnabled() ? project.AlphaFrame(n) : nullptr, error);
    return error;
}

std::string TProjectIo::LoadBrushContainer(const std::string& path) {
    // Without a hook, the load fails with the usual file error.
    return brushFiles.load ? brushFiles.load(path) : FileError(path);
}

std::string TProjectIo::SaveBrushContainer(const std::string& path) {
    return brushFiles.save ? brushFiles.save(path) : FileError(path);
}

} // namespace quillet
