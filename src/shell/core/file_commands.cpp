/*
 * Carries out the file commands: opening pictures and animations as new projects, importing,
 * appending and merging them into an open project, loading many files as frames, and saving
 * frames, animations, frame series and palettes. Each operation finds an accessor in the registry
 * by file or type key, prepares it with Prepare, reads the header with ReadOwnInfo, asks the host
 * for a colour reduction when the data is true colour, and then reads or writes frames. After a
 * successful read it records undo, transparency and file names, and tells the host. The `memory`
 * member carries the reduction choice, the last used type keys and the untitled counter from one
 * command to the next.
 */
#include "shell/core/file_commands.h"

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
#include <charconv>
#include <filesystem>

namespace quillet {
namespace {

// Lowers byte by byte. The cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only the last path component is kept, e.g. "a/b/walk.png" gives "walk.png".
std::string FileNamePart(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

void Error(const std::string& text) {
    services().messages->Show(MessageKind::Error, text);
}
void Warning(const std::string& text) {
    // Unlike Error, this passes an explicit title. Per-file load failures and save failures use
    // it.
    services().messages->Show(MessageKind::Warning, text, Text("STRING_CONST.filecmd.title.error"));
}

// More than 8 bits per pixel cannot go into an indexed frame as is, so a reduction is needed. For
// example, 24 gives true and 8 gives false.
bool TrueColour(int bitsPerPixel) {
    return bitsPerPixel > 8;
}

// Index 0 in the colour frame, fully opaque in the alpha frame.
void ClearFrames(TProject& project, int frame, uint8_t colourIndex) {
    // Frames are numbered from 1. The alpha frame is null when the project has no alpha layer,
    // which is why it is checked.
    project.ColorFrame(frame)->Fill(colourIndex);
    if (TFrame* alpha = project.AlphaFrame(frame)) alpha->Fill(uint8_t(alpha->OpaqueIndex()));
}

int Layers(const TProject& project) {
    // The layer mask handed to the undo records, so that they cover the alpha frames only when
    // that layer exists.
    return project.AlphaEnabled() ? kBothLayerBits : kColourLayerBit;
}

void TakeTransparency(TProject& project, int32_t transparent) {
    // Accessors report -1 for "no transparent colour". Any value outside 0..255 leaves the project
    // as it was, so this never turns transparency off. For example, -1 changes nothing, while 12
    // makes index 12 transparent.
    if (transparent < 0 || transparent > 255) return;
    project.transparentColor = uint8_t(transparent);
    project.SetTransparency(true);
}

void UpdateEqualPalettes(TProject& project) {
    // Recomputes, for frames 1..FrameCount, whether all frames share one palette. The alpha layer
    // is checked only when it is enabled.
    project.SetEqualPalettes(kLayerColour,
                             project.Animation(kLayerColour)->PalettesEqual(1, project.FrameCount()));
    if (project.AlphaEnabled())
        project.SetEqualPalettes(kLayerAlpha,
                                 project.Animation(kLayerAlpha)->PalettesEqual(1, project.FrameCount()));
}

std::string FolderOf(const std::string& path) {
    // "dir/a.png" gives "dir/" and "a.png" gives "". The empty result is what makes the save
    // commands show their dialog for a bare name.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? folder : folder + "/";
}

std::string WithoutExtension(const std::string& path) {
    // Drops only the last extension and keeps the folder, e.g. "dir/a.png" gives "dir/a".
    std::filesystem::path p(path);
    return (p.parent_path() / p.stem()).string();
}

// The registry's accessors outlive the projects they serve: the one they served last may be closed
// by now, and Reset reads its save flags, so the project is set before anything else.
template <class Accessor>
void Prepare(Accessor& accessor, const std::string& path, TProject* project) {
    accessor.SetProject(project);
    accessor.Reset();
    accessor.SetFileName(path);
}

} // namespace

// Appends the extension unless the name already ends in it. Case is ignored, and at most three
// characters of the current extension are compared. For example, "pic.PNG" with "png" stays as it
// is, "pic.bmp" becomes "pic.bmp.png", and "pic" becomes "pic.png".
std::string WithFormatExtension(const std::string& path, const std::string& extension) {
    const std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    const std::string current = dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1, 3));
    if (current == Lower(extension)) return path;
    return path + "." + extension;
}

std::string SeriesFileName(const std::string& folder, const std::string& prefix,
                           const std::string& startIndex, int offset) {
    // startIndex must be a whole non-negative number. Empty, partly numeric or negative text
    // counts as 0.
    int64_t start = 0;
    const auto [ptr, ec] = std::from_chars(startIndex.data(), startIndex.data() + startIndex.size(), start);
    if (ec != std::errc() || ptr != startIndex.data() + startIndex.size() || start < 0) start = 0;
    std::string number = std::to_string(start + offset);
    // The number is zero-padded to the width of the startIndex text. For example, "007" with
    // offset 5 gives "012", and "abc" with offset 2 gives "002" (start 0, padded to three). Folder
    // "out" and prefix "walk" then give "out/walk012".
    if (number.size() < startIndex.size()) number.insert(0, startIndex.size() - number.size(), '0');
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + prefix + number;
}

bool IsAlphaCompanionName(const std::string& path) {
    // The base name, whatever the length of the extension: walk.alpha.png, walk.alpha.jpeg.
    const std::string stem = std::filesystem::path(FileNamePart(path)).stem().string();
    // There must be something before ".alpha": "x.alpha.png" matches, but ".alpha.png" has the
    // stem ".alpha" of length 6 and does not.
    return stem.size() > 6 && Lower(stem.substr(stem.size() - 6)) == ".alpha";
}

TFileCommands::TFileCommands(const TFileAccessorManager& registry, TProjectManager& projects,
                             IFileCommandHost& host)
    : registry_(registry), projects_(projects), host_(host) {}

std::string TFileCommands::UntitledName() {
    // The counter is increased before use, so each call gives the next number.
    return Text("STRING_CONST.UNTITLED") + " " + std::to_string(++memory.untitledCounter);
}

TProject* TFileCommands::NewProject(int32_t width, int32_t height, int frames, bool alpha) {
    TProject* project = projects_.NewProject();
    // The host hears of the project before its size is set, so a failing SetSize or EnableAlpha
    // below still gets the project removed through DropProject.
    if (project) host_.ProjectCreated(*project);
    // The alpha layer is created with 8 bits. Any failure removes the project, shows the no-memory
    // error and returns nullptr. DropProject ignores a null project, so a failed NewProject is
    // covered too.
    if (project && project->SetSize(width, height, frames) &&
        (!alpha || project->EnableAlpha(true, false, 8)))
        return project;
    DropProject(project);
    Error(Text("STRING_CONST.filecmd.error.noMemory"));
    return nullptr;
}

void TFileCommands::DropProject(TProject* project) {
    if (project) projects_.Remove(project);
}

void TFileCommands::SettleReduction(TImageFileAccessor& accessor) {
    // Starts from the stored choice every time, so a palette file found for one picture does not
    // carry over to the next.
    accessor.reduction = memory.reduction;
    if (!TrueColour(accessor.GetBitsPerPixel())) return;
    // A palette file beside a true-colour picture names the colours it is reduced to, whatever the
    // stored choice; readers that decode straight to indices (JPEG) only see it through the settings.
    TPaletteEntries companion{};
    if (accessor.PaletteFileExists() && accessor.ReadPaletteFile(companion)) {
        accessor.reduction.targetPalette = companion;
        accessor.reduction.useTargetPalette = true;
        accessor.reduction.option = TReductionOption::NearestColor;
        accessor.reduction.colours = 256;
    } else if (accessor.reduction.useTargetPalette) {
        // A chosen target palette is the host's current palette at read time, not the palette from
        // when the choice was stored.
        accessor.reduction.targetPalette = host_.CurrentPalette();
    }
}

bool TFileCommands::ReadImageInto(TImageFileAccessor& accessor, TProject& project, int frame,
                                  bool askReduction) {
    // The question is skipped when a palette file exists, because SettleReduction then uses that
    // file. Cancelling returns false without a message. Callers that have already asked pass
    // askReduction false.
    if (askReduction && TrueColour(accessor.GetBitsPerPixel()) && !accessor.PaletteFileExists() &&
        !host_.AskReduction(memory.reduction))
        return false;
    SettleReduction(accessor);
    std::string error;
    if (!accessor.Read(*project.ColorFrame(frame), project.AlphaFrame(frame), error)) {
        Error(error);
        return false;
    }
    return true;
}

// Import and Append: the picture is read into frames of the project's size, clipped.
bool TFileCommands::ImportInto(TProject& project, int frame, const std::string& path, bool asAppend) {
    std::string error;
    // An empty error with no accessor means no format claims the file, which gets the generic "not
    // an image" text.
    TImageFileAccessor* accessor = registry_.FindImageAccessorForFile(path, error);
    if (!error.empty() || !accessor) {
        Error(error.empty() ? Text("STRING_CONST.filecmd.error.notImage") : error);
        return false;
    }
    Prepare(*accessor, path, &project);
    // Reads the header only: size, depth, alpha, palette and transparency. The pixels come later,
    // in ReadImageInto.
    if (!accessor->ReadOwnInfo(error)) {
        Error(error);
        return false;
    }
    // The whole frame rectangle. It is used for the work copy, the restore and the undo record,
    // whatever the picture's size.
    const int32_t x2 = project.Width() - 1, y2 = project.Height() - 1;
    if (asAppend) {
        // The new frame goes after the last one, and the picture into that new frame only.
        frame = project.FrameCount() + 1;
        // The accessor is already tied to this project by Prepare. The new frame is inserted at
        // FrameCount()+1, whatever frame the caller passed.
        if (!project.InsertFrame(frame)) {
            Error(Text("STRING_CONST.filecmd.error.noMemory"));
            return false;
        }
    } else {
        // Keeps the current frame's pixels so that a failed read can put them back with
        // RestoreAreaFromWork.
        project.SaveAreaToWork(frame, 0, 0, x2, y2, true);
    }
    // Clearing first means any part of the frame the picture does not cover keeps index 0 and full
    // opacity.
    ClearFrames(project, frame, 0);
    if (!ReadImageInto(*accessor, project, frame, true)) {
        // Nothing half-read stays behind.
        if (asAppend)
            project.DeleteFrame(frame);
        else
            project.RestoreAreaFromWork(0, 0, x2, y2);
        return false;
    }
    // Undo is recorded only after a successful read, so a cancelled or failed import leaves no
    // undo step.
    if (TUndo* undo = project.Undo()) {
        if (asAppend) {
            undo->BeginMultiFrame(TMultiFrameOperation::InsertFrames);
            undo->AddMultiFrame(frame, {}, Layers(project), true);
            undo->EndMultiFrame();
        } else {
            undo->RecordFrame(frame, 0, 0, x2, y2, true, project.AlphaEnabled());
        }
    }
    TakeTransparency(project, accessor->GetTransparentColor());
    project.SetCurrentFrame(frame);
    TFrame& target = *project.ColorFrame(frame);
    // The frame remembers its source, which lets SaveImage write back to it without a dialog.
    target.fileName = path;
    target.fileType = accessor->GetTypeKey();
    project.imageFile = path;
    project.imageFileType = accessor->GetTypeKey();
    project.SetModified(true);
    UpdateEqualPalettes(project);
    host_.AddRecentFile(path);
    return true;
}

TProject* TFileCommands::LoadImage() {
    std::string path;
    // Cancelling the dialog returns nullptr with no message.
    if (!host_.AskOpenFile("Open Frame/Picture", registry_.OpenImageFilter(), path)) return nullptr;
    return LoadImageFile(path);
}

TProject* TFileCommands::LoadImageFile(const std::string& path) {
    std::string error;
    TImageFileAccessor* accessor = registry_.FindImageAccessorForFile(path, error);
    if (!error.empty() || !accessor) {
        Error(error.empty() ? Text("STRING_CONST.filecmd.error.notImage") : error);
        return nullptr;
    }
    Prepare(*accessor, path, nullptr);
    if (!accessor->ReadOwnInfo(error)) {
        Error(error);
        return nullptr;
    }
    // The reduction is asked before the project is made, so a cancel leaves nothing to remove.
    if (TrueColour(accessor->GetBitsPerPixel()) && !accessor->PaletteFileExists() &&
        !host_.AskReduction(memory.reduction))
        return nullptr;
    // The project is sized to the picture and has one frame. It gets an alpha layer only when the
    // file carries alpha.
    TProject* project = NewProject(accessor->GetWidth(), accessor->GetHeight(), 1, accessor->HasAlpha());
    if (!project) return nullptr;
    accessor->SetProject(project);
    ClearFrames(*project, 1, 0);
    // Passes false because the reduction question was already asked above.
    if (!ReadImageInto(*accessor, *project, 1, false)) {
        DropProject(project);
        return nullptr;
    }
    TakeTransparency(*project, accessor->GetTransparentColor());
    // The project gets an untitled name, while the picture's path is kept on frame 1 and in
    // imageFile, so a later project save does not overwrite the picture.
    project->SetFileName(UntitledName());
    project->ColorFrame(1)->fileName = path;
    project->ColorFrame(1)->fileType = accessor->GetTypeKey();
    project->imageFile = path;
    project->imageFileType = accessor->GetTypeKey();
    host_.ProjectOpened(*project);
    host_.AddRecentFile(path);
    return project;
}

bool TFileCommands::ImportImage(TProject& project) {
    // Import, append and merge are all refused while pattern drawing is on.
    if (host_.PatternDrawingOn()) {
        Error(Text("STRING_CONST.filecmd.error.patternDrawing"));
        return false;
    }
    std::string path;
    if (!host_.AskOpenFile("Open Frame/Picture", registry_.OpenImageFilter(), path)) return false;
    return ImportInto(project, project.CurrentFrame(), path, false);
}

bool TFileCommands::AppendImage(TProject& project) {
    if (host_.PatternDrawingOn()) {
        Error(Text("STRING_CONST.filecmd.error.patternDrawing"));
        return false;
    }
    std::string path;
    if (!host_.AskOpenFile("Open Frame/Picture", registry_.OpenImageFilter(), path)) return false;
    // ImportInto works out the target frame itself when appending, so the frame passed here does
    // not decide it.
    return ImportInto(project, project.FrameCount() + 1, path, true);
}

TProject* TFileCommands::LoadAnimation() {
    std::string path;
    if (!host_.AskOpenFile("Open Animation", registry_.OpenAnimationFilter(), path)) return nullptr;
    return LoadAnimationFile(path);
}

TAnimationFileAccessor* TFileCommands::OpenAnimationAccessor(const std::string& path, bool merging) {
    std::string error;
    TAnimationFileAccessor* accessor = registry_.FindAnimationAccessorForFile(path, false, error);
    // A still bitmap or PNG asked for as an animation is taken for a strip whose grid is asked for.
    if (!accessor && error.empty()) accessor = registry_.FindAnimationAccessorForFile(path, true, error);
    // A merge also needs CanMerge, not just CanRead.
    if (!error.empty() || !accessor || !accessor->CanRead() || (merging && !accessor->CanMerge())) {
        Error(error.empty() ? Text("STRING_CONST.filecmd.error.notAnimation") : error);
        return nullptr;
    }
    Prepare(*accessor, path, nullptr);
    if (!accessor->ReadOwnInfo(error)) {
        Error(error);
        return nullptr;
    }
    // The key is stored even when the reduction question is cancelled next, so it becomes the
    // default type for a later SaveAnimation.
    memory.lastAnimationKey = accessor->GetTypeKey();
    // Unlike the picture path, a palette file beside the animation is not looked for here.
    if (TrueColour(accessor->GetBitsPerPixel()) && !host_.AskReduction(memory.reduction)) return nullptr;
    accessor->reduction = memory.reduction;
    if (accessor->reduction.useTargetPalette) accessor->reduction.targetPalette = host_.CurrentPalette();
    return accessor;
}

TProject* TFileCommands::LoadAnimationFile(const std::string& path) {
    TAnimationFileAccessor* accessor = OpenAnimationAccessor(path, false);
    if (!accessor) return nullptr;
    std::string error;
    TProject* project = NewProject(accessor->GetWidth(), accessor->GetHeight(),
                                   std::max(1, accessor->GetFrameCount()), accessor->HasAlpha());
    if (!project) return nullptr;
    accessor->SetProject(project);
    if (!accessor->Read(*project->Animation(kLayerColour),
                        project->AlphaEnabled() ? project->Animation(kLayerAlpha) : nullptr, error)) {
        Error(error);
        DropProject(project);
        return nullptr;
    }
    TakeTransparency(*project, accessor->GetTransparentColor());
    project->SetFileName(UntitledName());
    project->animationFile = path;
    project->animationFileType = accessor->GetTypeKey();
    UpdateEqualPalettes(*project);
    host_.ProjectOpened(*project);
    host_.AddRecentFile(path);
    return project;
}

bool TFileCommands::MergeAnimation(TProject& project) {
    if (host_.PatternDrawingOn()) {
        Error(Text("STRING_CONST.filecmd.error.patternDrawing"));
        return false;
    }
    std::string path;
    if (!host_.AskOpenFile("Merge Animation", registry_.OpenAnimationFilter(), path)) return false;
    TAnimationFileAccessor* accessor = OpenAnimationAccessor(path, true);
    if (!accessor) return false;
    std::string error;
    // The merged frames go after the existing ones. frameOffset and count tell the accessor where
    // to write and how many frames.
    const int oldCount = project.FrameCount();
    const int added = std::max(1, accessor->GetFrameCount());
    // The frame total is capped at 9999. For example, 9990 frames plus 20 merged is refused with
    // the no-memory message, and nothing changes.
    if (oldCount + added > 9999 || !project.SetFrameCount(oldCount + added, false, true)) {
        Error(Text("STRING_CONST.filecmd.error.noMemory"));
        return false;
    }
    // The new frames are cleared, so frames the file does not fill stay at index 0 and opaque.
    for (int n = oldCount + 1; n <= oldCount + added; ++n)
        ClearFrames(project, n, 0);
    accessor->SetProject(&project);
    accessor->frameOffset = oldCount;
    accessor->count = added;
    const bool ok = accessor->Read(*project.Animation(kLayerColour),
                                   project.AlphaEnabled() ? project.Animation(kLayerAlpha) : nullptr, error);
    if (!ok) {
        // The project goes back to its frames before the merge.
        project.SetFrameCount(oldCount, false, false);
        Error(error);
        return false;
    }
    if (TUndo* undo = project.Undo()) {
        undo->BeginMultiFrame(TMultiFrameOperation::InsertFrames);
        for (int n = oldCount + 1; n <= oldCount + added; ++n)
            undo->AddMultiFrame(n, {}, Layers(project), true);
        undo->EndMultiFrame();
    }
    project.SetModified(true);
    UpdateEqualPalettes(project);
    host_.AddRecentFile(path);
    return true;
}

TProject* TFileCommands::LoadAsFrames(const TLoadAsFramesParams& params, TProject* current) {
    // Appending needs an open project. Without one the files always go into a new project.
    const bool append = params.append && current;
    if (append && host_.PatternDrawingOn()) {
        Error(Text("STRING_CONST.filecmd.error.patternDrawing"));
        return nullptr;
    }
    struct Listed {
        std::string path, key;
    };
    std::vector<Listed> listed;
    int32_t width = 0, height = 0;
    bool alpha = false, transparency = false;
    // First pass: only the headers are read. Files that fail are warned about and skipped, so
    // `listed` may be shorter than params.files. The pass also collects the largest size and
    // whether any file has alpha or transparency.
    for (const std::string& path : params.files) {
        std::string error;
        TImageFileAccessor* accessor = registry_.FindImageAccessorForFile(path, error);
        if (!error.empty()) {
            Warning(error + " (" + path + ")");
            continue;
        }
        if (!accessor) {
            Warning(Text("STRING_CONST.filecmd.error.notForOperation") + "\r\n\r\n (" + path + ")");
            continue;
        }
        Prepare(*accessor, path, nullptr);
        if (!accessor->ReadOwnInfo(error)) {
            Warning(error + " (" + path + ")");
            continue;
        }
        // A ".alpha" companion is not a frame of its own. It is skipped after its header has been
        // checked.
        if (IsAlphaCompanionName(path)) continue; // read together with its picture
        if (!append) {
            // The size grows only when a file is bigger than the running maximum, and the new
            // maximum adds the alignment offset. For example, widths 100 and 120 with alignX 4
            // give 104 and then 124.
            if (accessor->GetWidth() > width) width = accessor->GetWidth() + params.alignX;
            if (accessor->GetHeight() > height) height = accessor->GetHeight() + params.alignY;
        }
        alpha = alpha || accessor->HasAlpha();
        transparency = transparency || accessor->GetTransparentColor() >= 0;
        listed.push_back({path, accessor->GetTypeKey()});
    }
    // When any file has alpha, transparent colours from the files are not taken into the project.
    if (alpha) transparency = false;
    // Returns nullptr when no file passed the first pass. The warnings already explain why.
    if (listed.empty()) return nullptr;
    TProject* project = current;
    int frame = 1;
    if (append) {
        frame = current->FrameCount() + 1;
        // Appending grows the current project by the number of listed files, capped at 9999 frames
        // like the merge.
        const int total = current->FrameCount() + int(listed.size());
        if (total > 9999 || !current->SetFrameCount(total, false, true)) {
            Error(Text("STRING_CONST.filecmd.error.noMemory"));
            return nullptr;
        }
    } else {
        project =
            NewProject(std::clamp(width, 1, 32768), std::clamp(height, 1, 32768), int(listed.size()), alpha);
        if (!project) return nullptr;
        project->SetFileName(UntitledName());
    }
    const int firstNew = frame;
    IProgress& progress = *services().progress;
    for (const Listed& item : listed) {
        // The percentage counts files already done. For example, four files report 0, 25, 50 and
        // 75.
        progress.SetPercent(int(int64_t(frame - firstNew) * 100 / int64_t(listed.size())));
        // The accessor is found again by the key from the first pass. Registry accessors are
        // shared, so it is prepared again for this file and project before reading.
        TImageFileAccessor* accessor = registry_.FindImageAccessor(item.key, true, false);
        std::string error;
        // New frames start as the project's background index here, not index 0 as in the
        // single-file commands.
        ClearFrames(*project, frame, uint8_t(project->BackgroundIndex()));
        Prepare(*accessor, item.path, project);
        bool ok = accessor->ReadOwnInfo(error);
        if (ok) {
            SettleReduction(*accessor);
            // With an alignment, the picture is read into temporary frames of its own size. It is
            // then copied into the project frame at (alignX, alignY), and the picture's palette
            // goes with it.
            if (params.alignX != 0 || params.alignY != 0) {
                TFrame colour, alphaFrame;
                const bool withAlpha = project->AlphaEnabled() && accessor->HasAlpha();
                ok = colour.SetSize(accessor->GetWidth(), accessor->GetHeight()) &&
                     (!withAlpha || alphaFrame.SetSize(accessor->GetWidth(), accessor->GetHeight())) &&
                     accessor->Read(colour, withAlpha ? &alphaFrame : nullptr, error);
                if (ok) {
                    TFrame& target = *project->ColorFrame(frame);
                    colour.CopyAreaToAt(target, 0, 0, colour.Width() - 1, colour.Height() - 1, params.alignX,
                                        params.alignY);
                    target.SetPalette(colour.Palette(), true, false);
                    if (withAlpha)
                        alphaFrame.CopyAreaToAt(*project->AlphaFrame(frame), 0, 0, alphaFrame.Width() - 1,
                                                alphaFrame.Height() - 1, params.alignX, params.alignY);
                }
            } else {
                ok = accessor->Read(*project->ColorFrame(frame), project->AlphaFrame(frame), error);
            }
        }
        // A failed file shows its error but does not stop the loop. Its frame keeps the background
        // fill and still records the file name and type.
        if (!ok) Error(error);
        if (ok && transparency) TakeTransparency(*project, accessor->GetTransparentColor());
        project->ColorFrame(frame)->fileName = item.path;
        project->ColorFrame(frame)->fileType = item.key;
        ++frame;
    }
    progress.SetPercent(0);
    // Only appending records undo and marks the project modified. A new project starts unmodified.
    if (append) {
        if (TUndo* undo = project->Undo()) {
            undo->BeginMultiFrame(TMultiFrameOperation::InsertFrames);
            for (int n = firstNew; n < frame; ++n)
                undo->AddMultiFrame(n, {}, Layers(*project), true);
            undo->EndMultiFrame();
        }
        project->SetModified(true);
    }
    project->SetCurrentFrame(firstNew);
    UpdateEqualPalettes(*project);
    host_.ProjectOpened(*project);
    return project;
}

TFileKind TFileCommands::ClassifyFile(const std::string& path) const {
    std::string error;
    // Animation formats are tried first, so a file readable both ways opens as an animation. The
    // strip fallback is not used here, so still pictures classify as images.
    TAnimationFileAccessor* animation = registry_.FindAnimationAccessorForFile(path, false, error);
    if (error.empty() && animation && animation->CanRead()) return TFileKind::Animation;
    error.clear();
    if (registry_.FindImageAccessorForFile(path, error) && error.empty()) return TFileKind::Image;
    return TFileKind::None;
}

TFileKind TFileCommands::OpenFile(const std::string& path) {
    const TFileKind kind = ClassifyFile(path);
    // The kind is returned even when the load that follows fails. The load shows its own errors.
    switch (kind) {
    case TFileKind::Animation:
        LoadAnimationFile(path);
        break;
    case TFileKind::Image:
        LoadImageFile(path);
        break;
    case TFileKind::None:
        break;
    }
    return kind;
}

bool TFileCommands::AskOverwrite(const std::string& path) {
    // A missing file needs no question. An existing one is overwritten only on Yes.
    if (!std::filesystem::exists(path)) return true;
    return services().messages->AskYesNo(Text("STRING_CONST.filecmd.question.exists", {path}),
                                         Text("STRING_CONST.filecmd.title.confirm")) == Answer::Yes;
}

bool TFileCommands::WriteFrame(TImageFileAccessor& accessor, TProject& project, int frame,
                               const std::string& path) {
    Prepare(accessor, path, &project);
    // -1 tells the accessor to write no transparent colour.
    accessor.SetTransparentColor(project.TransparencyEnabled() ? int32_t(project.transparentColor) : -1);
    std::string error;
    if (!accessor.Write(*project.ColorFrame(frame), project.AlphaFrame(frame), error)) {
        Warning(error);
        return false;
    }
    return true;
}

bool TFileCommands::SaveImage(TProject& project, bool askName) {
    TFrame& frame = *project.ColorFrame(project.CurrentFrame());
    // A frame that was never saved or loaded uses the last image type that was written.
    std::string typeKey = frame.fileType.empty() ? memory.lastImageKey : frame.fileType;
    std::string path = frame.fileName;
    const bool known = registry_.FindImageAccessor(frame.fileType, false, true) != nullptr;
    // The dialog appears when asked for, when the frame's name has no folder, or when its type has
    // no writer. Otherwise the frame is written back to its own file.
    const bool showDialog = askName || FolderOf(frame.fileName).empty() || !known;
    if (showDialog) {
        path = WithoutExtension(frame.fileName);
        if (!host_.AskSaveFile("Save Frame/Picture", registry_.SaveImageFilter(), path, typeKey))
            return false;
    }
    TImageFileAccessor* accessor = registry_.FindImageAccessor(typeKey, false, true);
    if (!accessor) {
        Warning(Text("STRING_CONST.formats.error.cannotWrite"));
        return false;
    }
    path = WithFormatExtension(path, accessor->GetExtension());
    memory.lastImageKey = typeKey;
    // Overwriting is asked about only after the dialog. A save back to the frame's known file
    // replaces it without a question.
    if (showDialog && !AskOverwrite(path)) return false;
    if (!WriteFrame(*accessor, project, project.CurrentFrame(), path)) return false;
    frame.fileName = path;
    frame.fileType = typeKey;
    // A one-frame project is treated as the picture itself, so saving the frame can clear its
    // modified flag. That happens only when the project has no file name or `saved` is false.
    if (project.FrameCount() == 1) {
        project.imageFile = path;
        project.imageFileType = typeKey;
        if (project.FileName().empty() || !project.saved) project.SetModified(false);
    }
    host_.AddRecentFile(path);
    return true;
}

bool TFileCommands::SaveAnimation(TProject& project, bool askName) {
    std::string typeKey =
        project.animationFileType.empty() ? memory.lastAnimationKey : project.animationFileType;
    std::string path = project.animationFile;
    const bool known = registry_.FindAnimationAccessor(project.animationFileType, false, true) != nullptr;
    const bool showDialog = askName || FolderOf(path).empty() || !known;
    if (showDialog) {
        // With no animation file yet, the dialog starts from the project's name without its
        // extension.
        path = WithoutExtension(project.animationFile.empty() ? project.FileName() : project.animationFile);
        if (!host_.AskSaveFile("Save Animation", registry_.SaveAnimationFilter(), path, typeKey))
            return false;
    }
    TAnimationFileAccessor* accessor = registry_.FindAnimationAccessor(typeKey, false, true);
    if (!accessor) {
        Warning(Text("STRING_CONST.formats.error.cannotWrite"));
        return false;
    }
    path = WithFormatExtension(path, accessor->GetExtension());
    memory.lastAnimationKey = typeKey;
    if (showDialog && !AskOverwrite(path)) return false;
    Prepare(*accessor, path, &project);
    std::string error;
    if (!accessor->Write(*project.Animation(kLayerColour),
                         project.AlphaEnabled() ? project.Animation(kLayerAlpha) : nullptr, error)) {
        Warning(error);
        return false;
    }
    project.animationFile = path;
    project.animationFileType = typeKey;
    if (!project.saved) project.SetModified(false);
    host_.AddRecentFile(path);
    return true;
}

bool TFileCommands::SaveAsSingleImages(TProject& project, const TSaveAsFramesParams& params) {
    TImageFileAccessor* accessor = registry_.FindImageAccessor(params.typeKey, false, true);
    if (!accessor) {
        Warning(Text("STRING_CONST.formats.error.cannotWrite"));
        return false;
    }
    // The range is clamped into the project. For example, first 0 and last 50 with 10 frames
    // writes frames 1..10, and last below first becomes first.
    const int first = std::clamp(params.first, 1, project.FrameCount());
    const int last = std::clamp(params.last, first, project.FrameCount());
    bool allWritten = true;
    IProgress& progress = *services().progress;
    for (int n = first; n <= last; ++n) {
        // A cancelled series keeps the files written so far; each of them is complete.
        if (n > first && progress.Cancelled()) {
            allWritten = false;
            break;
        }
        progress.SetPercent(int(int64_t(n - first) * 100 / (last - first + 1)));
        // File numbers count from startIndex, not from the frame number. Prefix "f" with
        // startIndex "01" for frames 3..5 gives f01, f02 and f03, plus the extension.
        const std::string path =
            WithFormatExtension(SeriesFileName(params.folder, params.prefix, params.startIndex, n - first),
                                accessor->GetExtension());
        // Declining an overwrite stops the whole series and returns false. Files already written
        // stay.
        if (!AskOverwrite(path)) {
            progress.SetPercent(0);
            return false;
        }
        // A failed write is warned about and makes the result false. The frame keeps its old file
        // name.
        if (!WriteFrame(*accessor, project, n, path)) {
            allWritten = false;
            continue; // the series goes on
        }
        project.ColorFrame(n)->fileName = path;
        project.ColorFrame(n)->fileType = params.typeKey;
    }
    progress.SetPercent(0);
    return allWritten;
}

bool TFileCommands::LoadPalette(TProject& project) {
    std::string path;
    if (!host_.AskOpenFile("Open RGB-Table", LoadPaletteFilter(), path)) return false;
    return LoadPaletteFile(project, path);
}

std::string TFileCommands::LoadPaletteFilter() const {
    std::string filter = registry_.PaletteFilter();
    for (const TImageFileAccessor* image : registry_.ReadableImages())
        if (image->CanProvidePalette()) filter += image->GetDescription() + "|*." + image->GetExtension() + "|";
    // The "All Files" pair of the open filters' fixed entries.
    const std::string fixed = Text("STRING_CONST.102a");
    const size_t end = fixed.find('|', fixed.find('|') + 1);
    return filter + fixed.substr(0, end) + "|";
}

bool TFileCommands::LoadPaletteFile(TProject& project, const std::string& path) {
    TPaletteEntries palette{};
    std::string error;
    TImageFileAccessor* image = registry_.FindImageAccessorForFile(path, error);
    // Image formats that can provide a palette are tried before the palette file formats.
    if (image && image->CanProvidePalette()) {
        Prepare(*image, path, &project);
        if (!image->ReadOwnInfo(error)) {
            Error(error);
            return false;
        }
        if (!image->HasPaletteData()) {
            Error(Text("STRING_CONST.filecmd.error.noPaletteData"));
            return false;
        }
        palette = image->GetPalette();
    } else {
        // The error from the image lookup is cleared, so only the palette lookup's error can be
        // reported.
        error.clear();
        TPaletteFileAccessor* accessor = registry_.FindPaletteAccessorForFile(path, error);
        if (!accessor) {
            Error(error.empty() ? Text("STRING_CONST.filecmd.error.noPaletteData") : error);
            return false;
        }
        if (!accessor->ReadPalette(path, palette, error)) {
            Error(error);
            return false;
        }
    }
    // The palette goes to the layer being edited. The undo record is taken before SetFramePalette
    // changes it.
    const int layer = project.EditingAlphaLayer() ? kLayerAlpha : kLayerColour;
    if (TUndo* undo = project.Undo()) undo->RecordPalette(project.CurrentFrame(), layer, false, false);
    project.SetFramePalette(project.CurrentFrame(), layer, false, false, false, palette);
    project.SetModified(true);
    return true;
}

bool TFileCommands::SavePalette(TProject& project) {
    // The dialog is always shown, and it starts with the last palette type that was used.
    std::string path, typeKey = memory.lastPaletteKey;
    if (!host_.AskSaveFile("Save RGB-Table", registry_.PaletteFilter(), path, typeKey)) return false;
    TPaletteFileAccessor* accessor = registry_.FindPaletteAccessor(typeKey);
    if (!accessor) {
        Warning(Text("STRING_CONST.formats.error.cannotWrite"));
        return false;
    }
    path = WithFormatExtension(path, accessor->GetExtension());
    memory.lastPaletteKey = typeKey;
    if (!AskOverwrite(path)) return false;
    const int layer = project.EditingAlphaLayer() ? kLayerAlpha : kLayerColour;
    // Writes the palette of the current frame of the layer being edited.
    const TFrame* frame = project.Animation(layer)->Frame(project.CurrentFrame());
    std::string error;
    if (!accessor->WritePalette(path, frame->Palette(), error)) {
        Error(error);
        return false;
    }
    return true;
}

} // namespace quillet
