// The owning list of open projects, and the emergency backups written when an unexpected error
// escapes a command.
#pragma once

#include "model/project.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

// Writes a project file to path; returns an error text (empty = success). The project file writer
// lives in the storage library; the shell passes it in. It must not change the project (the project
// is handed over const), so a backup never changes the file name or the modified flag.
using TProjectWriter = std::function<std::string(const TProject& project, const std::string& path)>;

class TProjectManager {
public:
    TProjectManager() = default;
    ~TProjectManager();
    TProjectManager(const TProjectManager&) = delete;
    TProjectManager& operator=(const TProjectManager&) = delete;

    // A project with the defaults, its higher-level parts attached by the host, appended to the list.
    TProject* NewProject();
    TProject* FindById(int32_t id) const;
    // Exact comparison with the projects' file names.
    TProject* FindByFileName(const std::string& fileName) const;
    int IndexOf(const TProject* project) const;
    TProject* Get(int index) const;
    int Count() const { return int(projects_.size()); }
    // Destroys the project; light-table layers of the others that show it forget its id.
    void Remove(TProject* project);
    // Ignored when either index is out of range.
    void Move(int from, int to);

    // Every modified project at list position i is written to folder + "emergency_backup_<i>.qlp"
    // (with a number added when that name is taken; existing files are never replaced). One failure
    // does not stop the others. When at least one was written the user is told the folder. Returns the
    // paths written.
    std::vector<std::string> WriteEmergencyBackups(const std::string& folder, const TProjectWriter& writer);

private:
    std::vector<std::unique_ptr<TProject>> projects_;
};

// The user's data folder for the program: $XDG_DATA_HOME (when absolute) or ~/.local/share, then
// "Ostrel/Quillet 6/". Made on demand (mode 0700); empty when that fails.
std::string UserDataFolder();

} // namespace quillet
