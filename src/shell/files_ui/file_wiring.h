// TFileWiring: the File menu's load and save commands in the main window. It owns the plain routines
// (TFileCommands) and their Qt host, connects the thirteen menu items by name, opens dropped and
// pending files the way File > Load does, and keeps the remembered folders, formats and reduction
// settings in the window's settings. Around every command: playback stopped, the pending drawing step
// ended, the wait cursor while it works, the views, tabs, title and recent files refreshed after it.
#pragma once

#include "shell/files_ui/file_commands_ui.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace quillet {

class IProgress;
class IEditorHost;
class TProject;

class TFileWiring : public QObject {
    Q_OBJECT
public:
    // Built at the end of the main window's constructor, after the editor wiring.
    explicit TFileWiring(IEditorHost& form);
    ~TFileWiring() override;

    TFileCommands& Commands() { return *commands_; }
    TQtFileCommandHost& Host();
    // Replaces the modal dialogs (tests answer them with scripted ones).
    void SetDialogs(std::unique_ptr<IFileDialogs> dialogs);
    // The file dialogs in use (the project file dialogs of the main window share them).
    IFileDialogs& Dialogs() { return *dialogs_; }

    // Opens a file as File > Load would: animations and images become projects, a palette goes into
    // the current project (without one it becomes the palette of new projects); anything else (project
    // files, unknown files) is left to the workspace's open flow.
    void OpenFile(const std::string& path);
    // The main window's pending list (command line, drops, hand-over); stops early on a cancel.
    void OpenPending(std::deque<std::string>& pending, IProgress* progress);
    // An entry of the recent-files menu.
    void OpenRecent(const std::string& path);

    // The save-all flow's file names, asked with the same dialogs, formats and folders as the menu's;
    // the chosen format's extension is added. Empty when cancelled.
    std::string AskImageFileName(const TProject& project);
    std::string AskAnimationFileName(const TProject& project);

private:
    class MenuHost;
    // Runs one command: stop playback, end the drawing step, wait cursor, then refresh and remember.
    void Run(const std::function<void()>& command);
    void ConnectMenu();
    // The remembered formats and reduction settings go to the settings after every command.
    void Remember();

    IEditorHost& form_;
    std::unique_ptr<IFileDialogs> dialogs_;
    std::unique_ptr<MenuHost> host_;
    std::unique_ptr<TFileCommands> commands_;
    bool running_ = false;
    bool opening_ = false;
};

} // namespace quillet
