/*
 * Keeps the open projects of the shell in order on top of the project manager: which one is
 * current, opening files into new projects, saving them and closing them with the questions a user
 * must answer first. Every open path creates the project in the manager before reading it and
 * discards it again when the read fails, so only loaded projects reach Opened and the
 * notifications. Closing goes through Destroy, which announces the project on projectClosing
 * before the manager removes it. Playback state comes from the optional playbackState and
 * stopPlayback callbacks, and Activate, the close flows and QueryExit refuse or stop while the
 * current project plays.
 */
#include "shell/core/workspace.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/project_manager.h"
#include "shell/core/project_brushes.h"
#include "shell/core/session.h"

#include <algorithm>
#include <cstdio>

namespace quillet {
namespace {

// Shared title of the error boxes and of some warnings in this file.
std::string ErrorTitle() {
    return Text("STRING_CONST.000B");
}

} // namespace

// Classifies a file by its first 4096 bytes at most: "qlp" when the project marker appears
// anywhere in them or they start with "[se", "qlpzip" when they start with "PK", empty when
// unknown. `error` is set, and the result is empty, only when the file cannot be opened, reading
// fails or it is empty.
std::string IdentifyProjectFile(const std::string& path, std::string& error) {
    error.clear();
    const std::string failure = Text("STRING_CONST.001A") + " [" + path + "]";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = failure;
        return {};
    }
    std::string head(4096, '\0');
    size_t got = std::fread(head.data(), 1, head.size(), f);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || got == 0) {
        error = failure;
        return {};
    }
    // Trimming to the bytes read keeps the zero padding out of the searches; a 10-byte file is
    // searched as 10 bytes.
    head.resize(got);
    if (head.find("[_ident_ql_project]") != std::string::npos || head.rfind("[se", 0) == 0) return "qlp";
    if (head.rfind("PK", 0) == 0) return "qlpzip";
    return {};
}

TWorkspace::TWorkspace(TProjectManager& projects, IProjectIo& io, IShellPrompter& prompter)
    : projects_(projects), io_(io), prompter_(prompter) {}
TWorkspace::~TWorkspace() = default;

int TWorkspace::Count() const {
    return projects_.Count();
}

// A snapshot of the manager's list, so callers may destroy projects while they iterate over it.
std::vector<TProject*> TWorkspace::Projects() const {
    std::vector<TProject*> list;
    for (int i = 0; i < projects_.Count(); ++i)
        list.push_back(projects_.Get(i));
    return list;
}

int TWorkspace::IndexOf(const TProject* project) const {
    return project ? projects_.IndexOf(project) : -1;
}

TProject* TWorkspace::FindById(int id) const {
    return projects_.FindById(id);
}

// Without a playbackState callback every project counts as idle.
int TWorkspace::StateOf(const TProject& project) const {
    return playbackState ? playbackState(project) : kStateIdle;
}

bool TWorkspace::AnyModified() const {
    for (TProject* p : Projects())
        if (p->IsModified()) return true;
    return false;
}

// The project is in the manager from here on but not yet announced by onProjectsChanged or made
// current.
TProject& TWorkspace::Create() {
    TProject& project = *projects_.NewProject();
    if (projectCreated) projectCreated(project);
    return project;
}

void TWorkspace::Opened(TProject& project) {
    // A project discarded during loading is no longer managed and is ignored.
    if (IndexOf(&project) < 0) return;
    onProjectsChanged.Emit();
    Activate(&project, true);
}

void TWorkspace::Discard(TProject& project) {
    // The current project is left alone here.
    if (&project == current_) return; // shown projects leave through the close flows
    Destroy(&project);
}

void TWorkspace::Destroy(TProject* project) {
    projectClosing.Emit(*project);
    projects_.Remove(project);
}

// Returns false for null or unmanaged projects. Playback of the current project stops before the
// check for the same project, so re-activating a playing project also stops it; `force` re-emits
// onCurrentChanged for an unchanged project.
bool TWorkspace::Activate(TProject* project, bool force) {
    if (IndexOf(project) < 0) return false;
    if (current_ && StateOf(*current_) != kStateIdle && stopPlayback) stopPlayback();
    if (project == current_ && !force) return true;
    current_ = project;
    onCurrentChanged.Emit();
    return true;
}

void TWorkspace::NextProject() {
    const int n = Count();
    if (n < 2) return;
    // With no current project IndexOf gives -1, so this picks index 0.
    Activate(projects_.Get((IndexOf(current_) + 1) % n));
}

void TWorkspace::PreviousProject() {
    const int n = Count();
    if (n < 2) return;
    // Wraps around: with 3 projects and the current at index 0 this picks (0 - 1 + 3) % 3 = 2;
    // with no current project it picks index n - 2.
    Activate(projects_.Get((IndexOf(current_) - 1 + n) % n));
}

bool TWorkspace::Move(int from, int to) {
    const int n = Count();
    // Out-of-range indices and a move onto itself change nothing and send no notification.
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
    projects_.Move(from, to);
    onProjectsChanged.Emit();
    return true;
}

void TWorkspace::Remove(TProject* project) {
    const int i = IndexOf(project);
    if (i < 0) return;
    const bool wasCurrent = project == current_;
    // The current pointer never dangles, not even inside the notifications.
    if (wasCurrent) current_ = nullptr;
    Destroy(project);
    onProjectsChanged.Emit();
    if (!wasCurrent) return;
    if (Count() == 0) {
        onCurrentChanged.Emit();
        return;
    }
    // The neighbour: the project after the closed one, or the one before when it was last.
    Activate(projects_.Get(std::min(i, Count() - 1)), true);
}

// Writes the project in the format `kind` names and, only on success, records the path in the
// matching field, clears the modified flag, adds the path to the recent list and asks for new
// titles.
bool TWorkspace::SaveAs(TProject& project, const std::string& path, FileClaim kind) {
    std::string error;
    switch (kind) {
    case FileClaim::None:
        // The copies rotate only when the file itself is written again, never on a save to a new name.
        if (HasProjectFile(project) && path == project.FileName()) {
            const std::string rotation = project.RotateAutoBackups();
            // A rotation problem is only reported; the save still goes ahead.
            if (!rotation.empty()) services().messages->Show(MessageKind::Warning, rotation, ErrorTitle());
        }
        error = io_.SaveProject(project, path);
        break;
    case FileClaim::Animation:
        error = io_.SaveAnimation(project, path);
        break;
    case FileClaim::Image:
        error = io_.SaveImage(project, path);
        break;
    }
    // On failure nothing about the project changes, so it stays modified.
    if (!error.empty()) {
        services().messages->Show(MessageKind::Error, error, ErrorTitle());
        return false;
    }
    switch (kind) {
    case FileClaim::None:
        // Only a project-file save marks the project and its brushes saved.
        project.SetFileName(path);
        project.saved = true;
        MarkProjectBrushesSaved(project);
        break;
    case FileClaim::Animation:
        project.animationFile = path;
        break;
    case FileClaim::Image:
        project.imageFile = path;
        break;
    }
    project.SetModified(false);
    recent_.Add(path);
    onTitlesChanged.Emit();
    return true;
}

bool TWorkspace::SaveProjectTo(TProject& project, const std::string& path) {
    return SaveAs(project, path, FileClaim::None);
}

bool TWorkspace::CloseProject(TProject* project) {
    // Unmanaged or playing projects are not closed.
    if (IndexOf(project) < 0 || StateOf(*project) != kStateIdle) return false;
    if (project->IsModified()) {
        Answer a = services().messages->AskYesNoCancel(
            Text("STRING_CONST.shell.question.saveProject", {ShortName(*project)}),
            Text("STRING_CONST.warning.title"));
        if (a == Answer::Cancel) return false;
        // No falls through and closes without saving.
        if (a == Answer::Yes) {
            // An empty path means the user cancelled the file dialog, and the close stops.
            std::string path =
                HasProjectFile(*project) ? project->FileName() : prompter_.AskProjectFileName(*project);
            if (path.empty()) return false;
            // A failed save keeps the project open: its changes exist nowhere else.
            if (!SaveProjectTo(*project, path)) return false;
        }
    }
    Remove(project);
    return true;
}

bool TWorkspace::CloseAllOthers() {
    if (!current_ || StateOf(*current_) != kStateIdle) return false;
    // The current project is saved along with the others, although it stays open.
    if (!SaveAllModified(true)) return false;
    // Destroy instead of Remove sends one onProjectsChanged for all of them, and the forced
    // Activate then re-announces the current project.
    for (TProject* p : Projects())
        if (p != current_) Destroy(p);
    onProjectsChanged.Emit();
    Activate(current_, true);
    return true;
}

bool TWorkspace::CloseAll() {
    if (current_ && StateOf(*current_) != kStateIdle) return false;
    if (!SaveAllModified(true)) return false;
    // Cleared before the projects are destroyed so current_ never points at a destroyed project.
    current_ = nullptr;
    for (TProject* p : Projects())
        Destroy(p);
    onProjectsChanged.Emit();
    onCurrentChanged.Emit();
    return true;
}

// The brush container is handled first, then the projects; every Cancel, empty file name or failed
// save returns false. A No to the first question keeps the projects unsaved and still returns
// true, so the caller goes ahead.
bool TWorkspace::SaveAllModified(bool askFirst) {
    auto& messages = *services().messages;
    if (brushes_.modified) {
        Answer a = messages.AskYesNoCancel(Text("STRING_CONST.shell.question.saveBrushContainer"),
                                           Text("STRING_CONST.warning.title"));
        // Cancel stops: unsaved brushes are never dropped without a clear No.
        if (a == Answer::Cancel) return false;
        if (a == Answer::Yes) {
            std::string path = prompter_.AskBrushContainerFileName();
            if (path.empty()) return false;
            std::string error = io_.SaveBrushContainer(path);
            if (!error.empty()) {
                messages.Show(MessageKind::Error, error, ErrorTitle());
                return false;
            }
            brushes_.modified = false;
            brushes_.fileName = path;
            recent_.Add(path);
        }
    }
    if (!AnyModified()) return true;
    if (askFirst) {
        Answer a = messages.AskYesNoCancel(Text("STRING_CONST.shell.question.saveAll"),
                                           Text("STRING_CONST.confirmation.title"));
        if (a == Answer::Cancel) return false;
        if (a == Answer::No) return true;
    }
    // The save-all options are asked only when a modified project has no project file; otherwise
    // the default choice applies.
    SaveAllChoice choice = SaveAllChoice::NewProjectFiles;
    const std::vector<TProject*> list = Projects();
    bool untitled = std::any_of(list.begin(), list.end(),
                                [](const TProject* p) { return p->IsModified() && !HasProjectFile(*p); });
    if (untitled && !prompter_.AskSaveAllOptions(choice)) return false;
    // Stops at the first failure; projects saved before it stay saved.
    for (TProject* p : list) {
        if (!p->IsModified()) continue;
        if (!SaveOneForSaveAll(*p, choice)) return false;
    }
    return true;
}

// A project with a project file is written there. Otherwise, unless the choice asks for new
// project files, its animation file and then its image file are reused; FilesElseAskForFileName
// then asks for an image name for one frame or fewer, an animation name for more, and any other
// choice asks for a project file name.
bool TWorkspace::SaveOneForSaveAll(TProject& p, SaveAllChoice choice) {
    if (HasProjectFile(p)) return SaveAs(p, p.FileName(), FileClaim::None);
    const std::string image = ImageFileOf(p);
    if (choice != SaveAllChoice::NewProjectFiles) {
        if (!p.animationFile.empty()) return SaveAs(p, p.animationFile, FileClaim::Animation);
        if (!image.empty()) return SaveAs(p, image, FileClaim::Image);
    }
    if (choice == SaveAllChoice::FilesElseAskForFileName) {
        bool single = p.FrameCount() <= 1;
        std::string path = single ? prompter_.AskImageFileName(p) : prompter_.AskAnimationFileName(p);
        if (path.empty()) return false;
        return SaveAs(p, path, single ? FileClaim::Image : FileClaim::Animation) && !p.IsModified();
    }
    std::string path = prompter_.AskProjectFileName(p);
    if (path.empty()) return false;
    return SaveAs(p, path, FileClaim::None);
}

ExitVerdict TWorkspace::QueryExit(bool pluginRunning) {
    if (pluginRunning) {
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.shell.error.pluginRunning"),
                                  Text("STRING_CONST.014B"));
        return ExitVerdict::RefusePluginRunning;
    }
    // Exit stops playback first; only what still runs after that refuses.
    if (current_ && StateOf(*current_) != kStateIdle && stopPlayback) stopPlayback();
    if (current_ && StateOf(*current_) != kStateIdle) return ExitVerdict::RefuseBusy;
    if (!SaveAllModified(true)) return ExitVerdict::RefuseCancelled;
    return ExitVerdict::Accept;
}

bool TWorkspace::OpenProjectFile(const std::string& path) {
    // A project file that is open already is only shown.
    if (TProject* open = projects_.FindByFileName(path); open && IndexOf(open) >= 0) return Activate(open);
    TProject& project = Create();
    const std::string error = io_.LoadProject(path, project);
    if (!error.empty()) {
        // Discard removes the half-loaded project before the error box appears.
        Discard(project);
        services().messages->Show(MessageKind::Error, error, ErrorTitle());
        return false;
    }
    project.SetFileName(path);
    project.saved = true;
    project.SetModified(false);
    recent_.Add(path);
    Opened(project);
    return true;
}

// Unclaimed paths must identify as a project file and go through OpenProjectFile; claimed paths
// are read by the claiming loader into a new project.
void TWorkspace::OpenPath(const std::string& path) {
    auto& messages = *services().messages;
    const FileClaim claim = io_.Claim(path);
    if (claim == FileClaim::None) {
        std::string identifyError;
        std::string type = IdentifyProjectFile(path, identifyError);
        if (!identifyError.empty()) {
            messages.Show(MessageKind::Warning, identifyError, Text("STRING_CONST.014B"));
            return;
        }
        if (type.empty()) {
            messages.Show(MessageKind::Error, Text("STRING_CONST.shell.error.unknownFileType", {path}),
                          ErrorTitle());
            return;
        }
        OpenProjectFile(path);
        return;
    }
    // The project joins the manager before it is read (a reader may look at the other projects);
    // a failed read takes it out again before anyone sees it.
    TProject& project = Create();
    std::string error;
    switch (claim) {
    case FileClaim::Animation:
        error = io_.LoadAnimation(path, project);
        break;
    case FileClaim::Image:
        error = io_.LoadImage(path, project);
        break;
    case FileClaim::None:
        error = io_.LoadProject(path, project);
        break;
    }
    if (!error.empty()) {
        Discard(project);
        messages.Show(MessageKind::Error, error, ErrorTitle());
        return;
    }
    switch (claim) {
    case FileClaim::Animation:
        project.animationFile = path;
        project.SetFileName(path);
        break;
    case FileClaim::Image:
        project.imageFile = path;
        // The path is given to the first colour frame only when that frame has no file name of its
        // own.
        if (TFrame* first = project.ColorFrame(1); first && first->fileName.empty()) first->fileName = path;
        project.SetFileName(path);
        break;
    case FileClaim::None:
        project.SetFileName(path);
        project.saved = true;
        break;
    }
    project.SetModified(false);
    recent_.Add(path);
    Opened(project);
}

// Unlike OpenPath, a file of unknown type is skipped without any message.
void TWorkspace::OpenRecent(const std::string& path) {
    if (io_.Claim(path) != FileClaim::None) return OpenPath(path);
    std::string error;
    std::string type = IdentifyProjectFile(path, error);
    if (!error.empty()) {
        services().messages->Show(MessageKind::Warning, error, ErrorTitle());
        return;
    }
    if (!type.empty()) OpenPath(path);
}

// opening_ makes a nested call return at once, leaving its paths to the running loop. Cancelling
// leaves the unopened paths in `pending`.
void TWorkspace::OpenPending(std::deque<std::string>& pending, IProgress* progress) {
    if (opening_) return;
    opening_ = true;
    while (!pending.empty()) {
        if (progress && progress->Cancelled()) break;
        // Copied before pop_front, which would invalidate a reference to the front.
        std::string path = pending.front();
        pending.pop_front();
        OpenPath(path);
    }
    opening_ = false;
}

std::string TWorkspace::WriteSession(const std::string& path) const {
    std::vector<const TProject*> list;
    for (TProject* p : Projects())
        list.push_back(p);
    // The session also records the brush container's file name.
    return WriteSessionFile(path, BuildSession(list, brushes_.fileName));
}

bool TWorkspace::OfferSession(const std::string& path) {
    Session session;
    // An unreadable session or one with no projects is not offered.
    if (!ReadSessionFile(path, session) || session.count <= 0) return false;
    std::string list;
    for (const auto& p : session.Paths())
        list += p + "\n";
    Answer a = services().messages->AskYesNo(Text("STRING_CONST.shell.question.reloadSession") + list,
                                             Text("STRING_CONST.confirmation.title"));
    if (a != Answer::Yes) {
        // Declining deletes the session file, so it is not offered again.
        std::remove(path.c_str());
        return false;
    }
    // Each path goes through OpenRecent, so unknown types are skipped silently; the session counts
    // as restored even when some files fail to open.
    for (const auto& p : session.Paths())
        OpenRecent(p);
    if (!session.brushContainer.empty()) {
        std::string error = io_.LoadBrushContainer(session.brushContainer);
        if (!error.empty())
            services().messages->Show(MessageKind::Error, error, ErrorTitle());
        else
            brushes_.fileName = session.brushContainer;
    }
    return true;
}

std::vector<std::string> TWorkspace::WriteEmergencyBackups(const std::string& folder) {
    // When the folder cannot be created nothing is written and the list is empty.
    if (!MakeFolders(folder)) return {};
    return projects_.WriteEmergencyBackups(folder, [this](const TProject& project, const std::string& path) {
        return io_.SaveProject(project, path);
    });
}

} // namespace quillet
