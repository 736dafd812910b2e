/*
 * Keeps the ordered list of open projects, the current one, recent files and the brush container's
 * state, and runs the flows that add, close, save and open projects. List and current-project
 * changes go through Add, Activate, Move and Remove, which fire the notification callbacks. Every
 * save funnels into SaveAs, which updates a project's file record only after the writer succeeds.
 * Questions go through services().messages and the prompter, whose empty answer means cancel, so a
 * flow the user backs out of returns false and leaves projects open.
 */
#include "shell/workspace.h"

#include "base/services.h"
#include "base/texts.h"
#include "shell/session.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillet {
namespace {

std::string ErrorTitle() { return Text("STRING_CONST.000B"); }

} // namespace

// Reads at most the first 4096 bytes and decides by content alone: the project marker anywhere in
// them or a leading "[se" gives "qlp", and a leading "PK", as zip archives begin, gives "qlpzip".
// An unopenable, unreadable or empty file sets `error`; a readable file of another kind returns
// empty with `error` empty, which callers treat as an unknown type.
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
    head.resize(got);
    if (head.find("[_ident_ql_project]") != std::string::npos || head.rfind("[se", 0) == 0) return "qlp";
    if (head.rfind("PK", 0) == 0) return "qlpzip";
    return {};
}

TWorkspace::TWorkspace(IProjectIo& io, IShellPrompter& prompter) : io_(io), prompter_(prompter) {}
TWorkspace::~TWorkspace() = default;

std::vector<const OpenProject*> TWorkspace::ProjectsInOrder() const {
    std::vector<const OpenProject*> list;
    for (const auto& p : projects_) list.push_back(p.get());
    return list;
}

int TWorkspace::IndexOf(const OpenProject* project) const {
    for (size_t i = 0; i < projects_.size(); ++i)
        if (projects_[i].get() == project) return int(i);
    return -1;
}

OpenProject* TWorkspace::FindById(int id) const {
    for (const auto& p : projects_)
        if (p->id == id) return p.get();
    return nullptr;
}

bool TWorkspace::AnyModified() const {
    return std::any_of(projects_.begin(), projects_.end(), [](const auto& p) { return p->modified; });
}

OpenProject& TWorkspace::Add(std::unique_ptr<OpenProject> project) {
    // Ids count up from 1 and are never reused, so FindById stays unambiguous after projects
    // close.
    project->id = nextId_++;
    projects_.push_back(std::move(project));
    OpenProject& added = *projects_.back();
    // The list notification comes before Activate's current-project notification, so the window
    // knows the new tab before switching to it.
    Notify(onProjectsChanged);
    Activate(&added, true);
    return added;
}

bool TWorkspace::Activate(OpenProject* project, bool force) {
    if (IndexOf(project) < 0) return false;
    // Leaving a project, or re-activating it, always drops it back to idle, even when no switch
    // follows.
    if (current_ && current_->state != kStateIdle) current_->state = kStateIdle;
    if (project == current_ && !force) return true;
    current_ = project;
    Notify(onCurrentChanged);
    return true;
}

void TWorkspace::NextProject() {
    if (projects_.size() < 2) return;
    int i = IndexOf(current_);
    // With three projects and the current at index 2, (2 + 1) % 3 = 0 wraps to the first; with no
    // current project IndexOf gives -1 and the first project is chosen.
    Activate(projects_[size_t((i + 1) % int(projects_.size()))].get());
}

void TWorkspace::PreviousProject() {
    if (projects_.size() < 2) return;
    int n = int(projects_.size());
    int i = IndexOf(current_);
    // Adding n before the modulo keeps the index non-negative: from index 0 of three, (0 - 1 + 3)
    // % 3 = 2.
    Activate(projects_[size_t((i - 1 + n) % n)].get());
}

bool TWorkspace::Move(int from, int to) {
    int n = int(projects_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
    auto moved = std::move(projects_[size_t(from)]);
    // Erasing first means `to` counts in the shortened list: moving 0 to 2 in [A, B, C] gives [B,
    // C], then [B, C, A]. The current pointer stays valid because only the owning pointers move.
    projects_.erase(projects_.begin() + from);
    projects_.insert(projects_.begin() + to, std::move(moved));
    Notify(onProjectsChanged);
    return true;
}

void TWorkspace::Remove(OpenProject* project) {
    int i = IndexOf(project);
    if (i < 0) return;
    // Erasing destroys the project, so whether it was current must be known before; `project` must
    // not be used after the erase.
    bool wasCurrent = project == current_;
    projects_.erase(projects_.begin() + i);
    Notify(onProjectsChanged);
    if (!wasCurrent) return;
    current_ = nullptr;
    if (projects_.empty()) {
        Notify(onCurrentChanged);
        return;
    }
    // The neighbour: the project after the closed one, or the one before when it was last.
    int next = std::min(i, int(projects_.size()) - 1);
    // Closing index 1 of three leaves two, so next = min(1, 1) = 1, the former third project;
    // closing index 2 gives min(2, 1) = 1.
    Activate(projects_[size_t(next)].get(), true);
}

// The first switch writes and the second records where the project now lives. Only a project-file
// save sets savedAsProject, which later lets CloseProject and Save All reuse fileName without
// asking. On failure the record and modified flag stay as they were.
bool TWorkspace::SaveAs(OpenProject& project, const std::string& path, FileClaim kind) {
    std::string error;
    switch (kind) {
    case FileClaim::None: error = io_.SaveProject(project, path); break;
    case FileClaim::Animation: error = io_.SaveAnimation(project, path); break;
    case FileClaim::Image: error = io_.SaveImage(project, path); break;
    }
    if (!error.empty()) {
        services().messages->Show(MessageKind::Error, error, ErrorTitle());
        return false;
    }
    switch (kind) {
    case FileClaim::None:
        project.fileName = path;
        project.savedAsProject = true;
        break;
    case FileClaim::Animation: project.animationFile = path; break;
    case FileClaim::Image: project.imageFile = path; break;
    }
    project.modified = false;
    recent_.Add(path);
    Notify(onTitlesChanged);
    return true;
}

bool TWorkspace::SaveProjectTo(OpenProject& project, const std::string& path) {
    return SaveAs(project, path, FileClaim::None);
}

bool TWorkspace::CloseProject(OpenProject* project) {
    if (IndexOf(project) < 0 || project->state != kStateIdle) return false;
    if (project->modified) {
        Answer a = services().messages->AskYesNoCancel(
            Text("STRING_CONST.shell.question.saveProject", {project->ShortName()}),
            Text("STRING_CONST.warning.title"));
        if (a == Answer::Cancel) return false;
        if (a == Answer::Yes) {
            // The stored name is reused only when it is an absolute path from an earlier
            // project-file save; anything else asks for a name, and an empty answer cancels the
            // close.
            std::string path = project->savedAsProject && !project->fileName.empty() && project->fileName[0] == '/'
                                   ? project->fileName
                                   : prompter_.AskProjectFileName(*project);
            if (path.empty()) return false;
            // A failed save keeps the project open: its changes exist nowhere else.
            if (!SaveProjectTo(*project, path)) return false;
        }
    }
    Remove(project);
    return true;
}

bool TWorkspace::CloseAllOthers() {
    if (!current_ || current_->state != kStateIdle) return false;
    if (!SaveAllModified(true)) return false;
    OpenProject* keep = current_;
    std::vector<std::unique_ptr<OpenProject>> kept;
    // Only the current project is moved into `kept`; assigning the new vector destroys all the
    // others.
    for (auto& p : projects_)
        if (p.get() == keep) kept.push_back(std::move(p));
    projects_ = std::move(kept);
    Notify(onProjectsChanged);
    Activate(keep, true);
    return true;
}

bool TWorkspace::CloseAll() {
    if (current_ && current_->state != kStateIdle) return false;
    if (!SaveAllModified(true)) return false;
    projects_.clear();
    current_ = nullptr;
    Notify(onProjectsChanged);
    Notify(onCurrentChanged);
    return true;
}

bool TWorkspace::SaveAllModified(bool askFirst) {
    auto& messages = *services().messages;
    // The brush container is asked about on its own, even when askFirst is false; No leaves it
    // modified and goes on to the projects.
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
        // No means go on without saving any project.
        if (a == Answer::No) return true;
    }
    SaveAllChoice choice = SaveAllChoice::NewProjectFiles;
    // The save-all options matter only for a modified project without a project file of its own,
    // so they are asked only when such a project exists; otherwise NewProjectFiles stays.
    bool untitled = std::any_of(projects_.begin(), projects_.end(),
                                [](const auto& p) { return p->modified && !p->savedAsProject; });
    if (untitled && !prompter_.AskSaveAllOptions(choice)) return false;
    // Pointers, not positions: a save never reorders, but keep the walk independent of the list.
    for (OpenProject* p : [&] {
             std::vector<OpenProject*> list;
             for (auto& q : projects_) list.push_back(q.get());
             return list;
         }()) {
        if (!p->modified) continue;
        // The first failed or cancelled save stops the walk; projects saved before it stay saved.
        if (!SaveOneForSaveAll(*p, choice)) return false;
    }
    return true;
}

// Targets in order: the known project file; then, unless the choice is NewProjectFiles, the
// animation file before the image file; then, for FilesElseAskForFileName, a new image name for a
// single frame (frameCount <= 1) or an animation name otherwise; last, a new project-file name.
bool TWorkspace::SaveOneForSaveAll(OpenProject& p, SaveAllChoice choice) {
    if (p.savedAsProject && !p.fileName.empty()) return SaveAs(p, p.fileName, FileClaim::None);
    if (choice != SaveAllChoice::NewProjectFiles) {
        if (!p.animationFile.empty()) return SaveAs(p, p.animationFile, FileClaim::Animation);
        if (!p.imageFile.empty()) return SaveAs(p, p.imageFile, FileClaim::Image);
    }
    if (choice == SaveAllChoice::FilesElseAskForFileName) {
        bool single = p.frameCount <= 1;
        std::string path = single ? prompter_.AskImageFileName(p) : prompter_.AskAnimationFileName(p);
        if (path.empty()) return false;
        return SaveAs(p, path, single ? FileClaim::Image : FileClaim::Animation) && !p.modified;
    }
    std::string path = prompter_.AskProjectFileName(p);
    if (path.empty()) return false;
    return SaveAs(p, path, FileClaim::None);
}

ExitVerdict TWorkspace::QueryExit(bool pluginRunning) {
    // A running plugin or a busy project refuses exit before any save question is asked.
    if (pluginRunning) {
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.shell.error.pluginRunning"),
                                  Text("STRING_CONST.014B"));
        return ExitVerdict::RefusePluginRunning;
    }
    if (current_ && current_->state != kStateIdle) return ExitVerdict::RefuseBusy;
    if (!SaveAllModified(true)) return ExitVerdict::RefuseCancelled;
    return ExitVerdict::Accept;
}

void TWorkspace::OpenPath(const std::string& path) {
    auto& messages = *services().messages;
    auto project = std::make_unique<OpenProject>();
    std::string error;
    // Registered animation and image formats are tried before project identification, so a file
    // they claim is never opened as a project. On any failure the new project is discarded and
    // never added.
    switch (io_.Claim(path)) {
    case FileClaim::Animation:
        error = io_.LoadAnimation(path, *project);
        if (error.empty()) project->animationFile = path;
        break;
    case FileClaim::Image:
        error = io_.LoadImage(path, *project);
        if (error.empty()) project->imageFile = path;
        break;
    case FileClaim::None: {
        std::string identifyError;
        std::string type = IdentifyProjectFile(path, identifyError);
        // An unreadable file is only a warning; a readable file of unknown type is an error naming
        // the path.
        if (!identifyError.empty()) {
            messages.Show(MessageKind::Warning, identifyError, Text("STRING_CONST.014B"));
            return;
        }
        if (type.empty()) {
            messages.Show(MessageKind::Error, Text("STRING_CONST.shell.error.unknownFileType", {path}), ErrorTitle());
            return;
        }
        error = io_.LoadProject(path, *project);
        if (error.empty()) {
            project->fileName = path;
            project->savedAsProject = true;
        }
        break;
    }
    }
    if (!error.empty()) {
        messages.Show(MessageKind::Error, error, ErrorTitle());
        return;
    }
    project->modified = false;
    recent_.Add(path);
    Add(std::move(project));
}

void TWorkspace::OpenRecent(const std::string& path) {
    // Unlike OpenPath, an unclaimed file of unknown type is passed over without a message; only a
    // read failure is reported.
    if (io_.Claim(path) != FileClaim::None) return OpenPath(path);
    std::string error;
    std::string type = IdentifyProjectFile(path, error);
    if (!error.empty()) {
        services().messages->Show(MessageKind::Warning, error, ErrorTitle());
        return;
    }
    if (!type.empty()) OpenPath(path);
}

void TWorkspace::OpenPending(std::deque<std::string>& pending, IProgress* progress) {
    // Cancelled processes pending events, which can start another open; the flag makes such a
    // nested call return at once and leave its list untouched.
    if (opening_) return;
    opening_ = true;
    while (!pending.empty()) {
        // Cancel is checked before each path, so paths not yet opened stay in `pending`.
        if (progress && progress->Cancelled()) break;
        std::string path = pending.front();
        pending.pop_front();
        OpenPath(path);
    }
    opening_ = false;
}

std::string TWorkspace::WriteSession(const std::string& path) const {
    return WriteSessionFile(path, BuildSession(ProjectsInOrder(), brushes_.fileName));
}

bool TWorkspace::OfferSession(const std::string& path) {
    Session session;
    if (!ReadSessionFile(path, session) || session.count <= 0) return false;
    std::string list;
    for (const auto& p : session.Paths()) list += p + "\n";
    Answer a = services().messages->AskYesNo(Text("STRING_CONST.shell.question.reloadSession") + list,
                                             Text("STRING_CONST.confirmation.title"));
    if (a != Answer::Yes) {
        // Declining deletes the session file, so it is not offered again.
        std::remove(path.c_str());
        return false;
    }
    // OpenRecent skips entries of unknown type silently; the brush container's file name is
    // recorded only when it loaded.
    for (const auto& p : session.Paths()) OpenRecent(p);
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
    std::vector<std::string> written;
    if (!MakeFolders(folder)) return written;
    const int64_t stamp = services().clock->NowUnix();
    for (size_t i = 0; i < projects_.size(); ++i) {
        const OpenProject& p = *projects_[i];
        if (!p.modified) continue;
        // Claim a fresh name exclusively so a backup never replaces another one (an earlier crash,
        // another process), then let the writer replace the empty placeholder.
        std::string path;
        // O_EXCL makes open fail when the name exists, so suffixed names are tried, for example
        // <folder>/emergency_backup_<stamp>_<pid>_2_1.qlp for the third project's second try.
        for (int attempt = 0; attempt < 1000 && path.empty(); ++attempt) {
            std::string candidate = folder + "/emergency_backup_" + std::to_string(stamp) + "_" +
                                    std::to_string(getpid()) + "_" + std::to_string(i) +
                                    (attempt ? "_" + std::to_string(attempt) : "") + ".qlp";
            int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                close(fd);
                path = candidate;
            }
        }
        // A project with no free name after 1000 tries gets no backup; a failed write removes its
        // placeholder so no empty backup is left.
        if (path.empty()) continue;
        // The writer works on a copy: the project keeps its file name and modified flag.
        if (io_.SaveProject(p, path).empty())
            written.push_back(path);
        else
            std::remove(path.c_str());
    }
    return written;
}

} // namespace quillet
