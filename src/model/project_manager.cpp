/*
 * Keeps the open projects as a vector of owned pointers, whose order is the list order used by
 * Get, IndexOf and Move and by the names of emergency backups. NewProject appends a project and
 * hands out a raw pointer that stays valid until Remove or the manager's destruction, because
 * reordering moves only the owning pointers. Remove also clears the removed id from light-table
 * layers of the remaining projects. Emergency backups first reserve each file name by creating the
 * file exclusively, then let the caller's writer fill it. UserDataFolder finds and creates the
 * per-user data directory under the XDG data home or the home folder.
 */
#include "model/project_manager.h"

#include "base/services.h"
#include "base/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

TProjectManager::~TProjectManager() {
    // Later projects may show earlier ones in their light tables; order does not matter for freeing.
    projects_.clear();
}

TProject* TProjectManager::NewProject() {
    projects_.push_back(std::make_unique<TProject>());
    // The raw pointer comes from the vector's element; later erases and inserts move only the
    // unique_ptr, so this address stays valid while the project is owned here.
    TProject* project = projects_.back().get();
    project->manager_ = this;
    ProjectHost().AttachParts(*project);
    return project;
}

// Linear search; the first project with that id is returned, nullptr when none matches.
TProject* TProjectManager::FindById(int32_t id) const {
    for (const auto& project : projects_)
        if (project->Id() == id) return project.get();
    return nullptr;
}

// Strings are compared byte for byte, so another spelling of the same path (case, relative form,
// extra slashes) is not found.
TProject* TProjectManager::FindByFileName(const std::string& fileName) const {
    for (const auto& project : projects_)
        if (project->FileName() == fileName) return project.get();
    return nullptr;
}

// Compares addresses only; -1 for a pointer not owned here, nullptr included.
int TProjectManager::IndexOf(const TProject* project) const {
    for (size_t i = 0; i < projects_.size(); ++i)
        if (projects_[i].get() == project) return int(i);
    return -1;
}

// A negative or too large index gives nullptr instead of reading outside the vector.
TProject* TProjectManager::Get(int index) const {
    return index >= 0 && index < Count() ? projects_[size_t(index)].get() : nullptr;
}

void TProjectManager::Remove(TProject* project) {
    const int index = IndexOf(project);
    if (index < 0) return;
    // The id must be read before erase, because erasing the unique_ptr destroys the project.
    const int32_t id = project->Id();
    projects_.erase(projects_.begin() + index);
    // A layer keeps its file name, so it finds the project again when it is reopened.
    for (const auto& other : projects_)
        for (int k = 0; k < other->lightTable.layerCount; ++k)
            if (other->lightTable.layers[size_t(k)].projectId == id)
                other->lightTable.layers[size_t(k)].projectId = 0;
}

// Erase then insert makes `to` the final position: moving 0 to 2 in [A,B,C] gives [B,C,A].
void TProjectManager::Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
    auto project = std::move(projects_[size_t(from)]);
    projects_.erase(projects_.begin() + from);
    projects_.insert(projects_.begin() + to, std::move(project));
}

namespace {

// Reserves a fresh file name in folder: base + ".qlp", else base + "_2.qlp" and so on. The empty file
// is created exclusively, so no existing file is ever replaced.
std::string ReserveName(const std::string& folder, const std::string& base) {
    // Up to 999 names are tried: attempt 1 uses base unchanged, attempt 3 gives base_3 plus the
    // project extension.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string path = folder + base;
        if (attempt > 1) path.append(1, '_').append(std::to_string(attempt));
        path.append(kProjectExtension);
        // O_EXCL makes the open fail with EEXIST when the name already exists, so checking and
        // creating are a single step; mode 0600 gives access to the owner only.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        // Any other error, such as a missing folder or no permission, ends the search with an
        // empty result rather than trying more names.
        if (errno != EEXIST) return {};
    }
    return {};
}

} // namespace

std::vector<std::string> TProjectManager::WriteEmergencyBackups(const std::string& folder,
                                                                const TProjectWriter& writer) {
    std::vector<std::string> written;
    if (folder.empty() || !writer) return written;
    std::string directory = folder;
    // A missing trailing slash is added so ReserveName can simply concatenate: "/var/x" becomes
    // "/var/x/".
    if (directory.back() != '/') directory += '/';
    for (int i = 0; i < Count(); ++i) {
        const TProject& project = *projects_[size_t(i)];
        // Unmodified projects are skipped but still counted by i, so names follow list positions:
        // if only the second project is modified, its file is emergency_backup_1.
        if (!project.IsModified()) continue;
        const std::string path = ReserveName(directory, "emergency_backup_" + std::to_string(i));
        if (path.empty()) continue;
        // A non-empty error text means the write failed; the reserved and possibly partly written
        // file is deleted so no broken backup is left behind.
        if (!writer(project, path).empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            continue;
        }
        written.push_back(path);
    }
    // The user is told once for the whole run, and only when at least one backup exists.
    if (!written.empty()) ShowError(Text("STRING_CONST.general.error.emergencyBackupCreated", {directory}));
    return written;
}

std::string UserDataFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; an unset, empty or relative one falls back to the
    // home folder.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // HOME is used when absolute, otherwise the home directory from the password entry of the
        // real user id; with neither, the result is empty.
        if (!home || home[0] != '/') {
            const passwd* entry = getpwuid(getuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.local/share";
    }
    const std::string folder = base + "/Ostrel/Quillet 6/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    // create_directories uses the default mode under the process umask, so the mode is set
    // afterwards, on the last folder only; parent folders keep theirs.
    chmod(folder.c_str(), 0700);
    return folder;
}

} // namespace quillet
