// The session file: which projects were open at exit, offered again at the next start.
// An INI text in the user's config folder, always replaced atomically.
#pragma once

#include <string>
#include <vector>

namespace quillet {

class TProject;

struct SessionEntry {
    // "file" (a project file), "animation" or "image"; the value name is "project." + kind + "." + index.
    std::string kind;
    std::string path;
};

struct Session {
    // Number of projects that were open. A project without any file has an entry with empty kind
    // and path, which is not written.
    int count = 0;
    std::vector<SessionEntry> entries;
    std::string brushContainer;

    bool Empty() const { return entries.empty() && brushContainer.empty(); }
    // Every path to reopen, in tab order.
    std::vector<std::string> Paths() const;
};

// What to remember of each open project, in tab order.
Session BuildSession(const std::vector<const TProject*>& projects, const std::string& brushContainer);

// Writes the session, or deletes the file when there is nothing to remember. Empty = success, else
// the error text. The previous file stays intact when writing fails.
std::string WriteSessionFile(const std::string& path, const Session& session);

// False when the file is missing or unreadable.
bool ReadSessionFile(const std::string& path, Session& session);

// "<XDG config home>/Ostrel/Quillet 6" (not created). The data folder is the model's UserDataFolder().
std::string UserConfigFolder();
// Creates the folder and its parents (mode 0700 for new ones); false on failure.
bool MakeFolders(const std::string& folder);

// Writes `data` to `path` through a fresh temporary file in the same folder renamed over the target.
std::string WriteFileAtomically(const std::string& path, const std::string& data);

} // namespace quillet
