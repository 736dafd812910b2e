// The open projects and the flows that act on them: activate, close, save all, exit, open by path,
// session and recent files. Plain C++: questions go through services().messages, file dialogs through
// IShellPrompter and all file work through IProjectIo, so tests script every answer.
#pragma once

#include "base/signal.h"
#include "shell/core/open_project.h"
#include "shell/core/recent_files.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class IProgress;
class TProject;
class TProjectManager;

enum class FileClaim { None, Animation, Image };

// Reading and writing of projects, images, animations and the brush container. Every call returns an
// error text, empty on success. Loads fill a fresh project of the manager; the flows record the file
// names and the modified flag after a successful load or save. Saves never change the project.
class IProjectIo {
public:
    virtual ~IProjectIo() = default;
    // Which registered format, if any, reads the file.
    virtual FileClaim Claim(const std::string& path) = 0;
    virtual std::string LoadAnimation(const std::string& path, TProject& project) = 0;
    virtual std::string LoadImage(const std::string& path, TProject& project) = 0;
    virtual std::string LoadProject(const std::string& path, TProject& project) = 0;
    virtual std::string SaveProject(const TProject& project, const std::string& path) = 0;
    virtual std::string SaveAnimation(const TProject& project, const std::string& path) = 0;
    virtual std::string SaveImage(const TProject& project, const std::string& path) = 0;
    virtual std::string LoadBrushContainer(const std::string& path) = 0;
    virtual std::string SaveBrushContainer(const std::string& path) = 0;
};

enum class SaveAllChoice {
    NewProjectFiles,          // "Always create new Project Files where unspecified yet"
    FilesElseNewProjectFiles, // "Save Image and Animation Files where specified, otherwise create new Project
                              // Files"
    FilesElseAskForFileName,  // "... otherwise ask for Image or Animation File Name"
};

// The dialogs the flows need. A returned empty name means the user cancelled.
class IShellPrompter {
public:
    virtual ~IShellPrompter() = default;
    virtual std::string AskProjectFileName(const TProject& project) = 0;
    virtual std::string AskImageFileName(const TProject& project) = 0;
    virtual std::string AskAnimationFileName(const TProject& project) = 0;
    virtual std::string AskBrushContainerFileName() = 0;
    // "Project save Options"; false on Cancel.
    virtual bool AskSaveAllOptions(SaveAllChoice& choice) = 0;
};

// Project-file identification: "qlp", "qlpzip" or empty; `error` gets the text when the file
// cannot be read.
std::string IdentifyProjectFile(const std::string& path, std::string& error);

struct BrushContainerState {
    bool modified = false;
    std::string fileName;
};

enum class ExitVerdict { Accept, RefusePluginRunning, RefuseBusy, RefuseCancelled };

// The open projects in tab order (the project manager owns them; this keeps the current one as a
// non-owning pointer) and the flows that act on them.
class TWorkspace {
public:
    TWorkspace(TProjectManager& projects, IProjectIo& io, IShellPrompter& prompter);
    ~TWorkspace();

    TProjectManager& Manager() const { return projects_; }
    int Count() const;
    // In tab order (the manager's order).
    std::vector<TProject*> Projects() const;
    TProject* Current() const { return current_; }
    int IndexOf(const TProject* project) const;
    TProject* FindById(int id) const;
    // The playback state of a project (kStateIdle when nothing plays it).
    int StateOf(const TProject& project) const;

    // A fresh project appended to the manager but not shown yet: fill it, then Opened() or Discard().
    TProject& Create();
    // Shows a project the manager holds (new tab) and makes it current.
    void Opened(TProject& project);
    // Destroys a project that was never shown (a failed load or creation).
    void Discard(TProject& project);
    // Makes `project` current; refused (false) for a project not in the list.
    bool Activate(TProject* project, bool force = false);
    // Wrap around; nothing with fewer than two projects.
    void NextProject();
    void PreviousProject();
    // Moves a project in the tab order; ignored when either index is out of range.
    bool Move(int from, int to);

    // The close flows; false when the user stopped them or a save failed.
    bool CloseProject(TProject* project);
    bool CloseAllOthers();
    bool CloseAll();
    // "Save all modified"; `askFirst` for exit and the close-all flows. True means "go on".
    bool SaveAllModified(bool askFirst);
    // Saves as a project file; shows the error text and returns false on failure.
    bool SaveProjectTo(TProject& project, const std::string& path);
    // The close query of the main window.
    ExitVerdict QueryExit(bool pluginRunning);

    // Opens one path as the pending-open list does: registered animation, image, then project files.
    void OpenPath(const std::string& path);
    // "Load Project": a project file that is open already is shown, else it is read into a new
    // project that becomes current. A failure shows the loader's message; false then.
    bool OpenProjectFile(const std::string& path);
    // Opens an entry of the recent-files menu (quieter about unknown files).
    void OpenRecent(const std::string& path);
    // Opens and empties the list, stopping early when `progress` reports a cancel.
    void OpenPending(std::deque<std::string>& pending, IProgress* progress);

    // The session: written at exit, offered once at start (true when the user reloaded it).
    std::string WriteSession(const std::string& path) const;
    bool OfferSession(const std::string& path);

    // Writes a copy of every modified project into `folder` under fresh names (the manager's backups);
    // returns the paths written. The projects keep their names and modified flags.
    std::vector<std::string> WriteEmergencyBackups(const std::string& folder);

    RecentFiles& Recent() { return recent_; }
    BrushContainerState& Brushes() { return brushes_; }
    bool AnyModified() const;

    // Change notifications for the window and the editor behind it: the project list or order, the
    // current project, titles, and the last call before a project is destroyed.
    TSignal<> onProjectsChanged;
    TSignal<> onCurrentChanged;
    TSignal<> onTitlesChanged;
    TSignal<TProject&> projectClosing;
    // Playback, which lives in the editor: the state of a project (unset: always idle) and stopping it.
    // One answer each, so plain hooks.
    std::function<int(const TProject&)> playbackState;
    // A project was made to be filled from a file (the stored defaults go in first); may be unset.
    std::function<void(TProject&)> projectCreated;
    std::function<void()> stopPlayback;

private:
    bool SaveOneForSaveAll(TProject& project, SaveAllChoice choice);
    bool SaveAs(TProject& project, const std::string& path, FileClaim kind);
    void Remove(TProject* project);
    void Destroy(TProject* project);

    TProjectManager& projects_;
    IProjectIo& io_;
    IShellPrompter& prompter_;
    TProject* current_ = nullptr;
    RecentFiles recent_;
    BrushContainerState brushes_;
    bool opening_ = false;
};

} // namespace quillet
