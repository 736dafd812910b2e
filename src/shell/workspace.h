// The open projects and the flows that act on them: activate, close, save all, exit, open by path,
// session and recent files. Plain C++: questions go through services().messages, file dialogs through
// IShellPrompter and all file work through IProjectIo, so tests script every answer.
#pragma once

#include "shell/open_project.h"
#include "shell/recent_files.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class IProgress;

enum class FileClaim { None, Animation, Image };

// Reading and writing of projects, images, animations and the brush container. Every call returns an
// error text, empty on success. The flows update the project record after a successful save.
class IProjectIo {
public:
    virtual ~IProjectIo() = default;
    // Which registered format, if any, reads the file.
    virtual FileClaim Claim(const std::string& path) = 0;
    virtual std::string LoadAnimation(const std::string& path, OpenProject& project) = 0;
    virtual std::string LoadImage(const std::string& path, OpenProject& project) = 0;
    virtual std::string LoadProject(const std::string& path, OpenProject& project) = 0;
    virtual std::string SaveProject(const OpenProject& project, const std::string& path) = 0;
    virtual std::string SaveAnimation(const OpenProject& project, const std::string& path) = 0;
    virtual std::string SaveImage(const OpenProject& project, const std::string& path) = 0;
    virtual std::string LoadBrushContainer(const std::string& path) = 0;
    virtual std::string SaveBrushContainer(const std::string& path) = 0;
};

enum class SaveAllChoice {
    NewProjectFiles,           // "Always create new Project Files where unspecified yet"
    FilesElseNewProjectFiles,  // "Save Image and Animation Files where specified, otherwise create new Project Files"
    FilesElseAskForFileName,   // "... otherwise ask for Image or Animation File Name"
};

// The dialogs the flows need. A returned empty name means the user cancelled.
class IShellPrompter {
public:
    virtual ~IShellPrompter() = default;
    virtual std::string AskProjectFileName(const OpenProject& project) = 0;
    virtual std::string AskImageFileName(const OpenProject& project) = 0;
    virtual std::string AskAnimationFileName(const OpenProject& project) = 0;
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

class TWorkspace {
public:
    TWorkspace(IProjectIo& io, IShellPrompter& prompter);
    ~TWorkspace();

    const std::vector<std::unique_ptr<OpenProject>>& Projects() const { return projects_; }
    std::vector<const OpenProject*> ProjectsInOrder() const;
    OpenProject* Current() const { return current_; }
    int IndexOf(const OpenProject* project) const;
    OpenProject* FindById(int id) const;

    // Appends the project (giving it an id) and makes it current.
    OpenProject& Add(std::unique_ptr<OpenProject> project);
    // Makes `project` current; refused (false) for a project not in the list.
    bool Activate(OpenProject* project, bool force = false);
    // Wrap around; nothing with fewer than two projects.
    void NextProject();
    void PreviousProject();
    // Moves a project in the tab order; ignored when either index is out of range.
    bool Move(int from, int to);

    // The close flows; false when the user stopped them or a save failed.
    bool CloseProject(OpenProject* project);
    bool CloseAllOthers();
    bool CloseAll();
    // "Save all modified"; `askFirst` for exit and the close-all flows. True means "go on".
    bool SaveAllModified(bool askFirst);
    // Saves as a project file; shows the error text and returns false on failure.
    bool SaveProjectTo(OpenProject& project, const std::string& path);
    // The close query of the main window.
    ExitVerdict QueryExit(bool pluginRunning);

    // Opens one path as the pending-open list does: registered animation, image, then project files.
    void OpenPath(const std::string& path);
    // Opens an entry of the recent-files menu (quieter about unknown files).
    void OpenRecent(const std::string& path);
    // Opens and empties the list, stopping early when `progress` reports a cancel.
    void OpenPending(std::deque<std::string>& pending, IProgress* progress);

    // The session: written at exit, offered once at start (true when the user reloaded it).
    std::string WriteSession(const std::string& path) const;
    bool OfferSession(const std::string& path);

    // Writes a copy of every modified project into `folder` under fresh names; returns the paths written.
    // The projects keep their names and modified flags.
    std::vector<std::string> WriteEmergencyBackups(const std::string& folder);

    RecentFiles& Recent() { return recent_; }
    BrushContainerState& Brushes() { return brushes_; }
    bool AnyModified() const;

    // Change notifications for the window: the project list or order, the current project, titles.
    std::function<void()> onProjectsChanged;
    std::function<void()> onCurrentChanged;
    std::function<void()> onTitlesChanged;

private:
    bool SaveOneForSaveAll(OpenProject& project, SaveAllChoice choice);
    bool SaveAs(OpenProject& project, const std::string& path, FileClaim kind);
    void Remove(OpenProject* project);
    void Notify(const std::function<void()>& f) const {
        if (f) f();
    }

    IProjectIo& io_;
    IShellPrompter& prompter_;
    std::vector<std::unique_ptr<OpenProject>> projects_;
    OpenProject* current_ = nullptr;
    int nextId_ = 1;
    RecentFiles recent_;
    BrushContainerState brushes_;
    bool opening_ = false;
};

} // namespace quillet
