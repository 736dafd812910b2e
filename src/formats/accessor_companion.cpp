#include "formats/accessor_companion.h"

#include "base/texts.h"
#include "formats/file.h"
#include "formats/palette_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace quillet {

namespace {

std::string Named(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}

// Why `target` cannot be replaced, or empty. Checked before anything is written, so a save that
// cannot finish never starts.
std::string Obstacle(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Named("STRING_CONST.001F", target);
    if (IsWriteProtected(target)) return Named("STRING_CONST.001A", target);
    return {};
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A second name for the file's present contents, beside it; empty when there is no file. A hard link
// costs nothing; where the file system has none, a copy does. `lock` holds the name against the sweep
// of stale temporaries (the file's own save sweeps right after it commits) until it is closed.
std::string KeepOld(const std::string& target, int& lock, bool& failed) {
    failed = false;
    lock = -1;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    int fd = -1;
    std::string backup = ReserveTemporaryBeside(target, fd);
    if (backup.empty()) {
        failed = true;
        return {};
    }
    ::close(fd);
    ::unlink(backup.c_str());
    bool kept = ::link(target.c_str(), backup.c_str()) == 0;
    if (!kept) {
        std::vector<uint8_t> bytes;
        std::string ignored;
        kept = ReadWholeFile(target, bytes, ignored) && SaveWholeFile(backup, bytes, ignored);
    }
    if (kept) lock = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) return backup;
    if (lock >= 0) ::close(lock);
    lock = -1;
    ::unlink(backup.c_str());
    failed = true;
    return {};
}

struct Staged {
    std::string target; // the file replaced (links followed)
    std::string shown;  // the name the user gave
    std::string staged; // the new contents, empty for a removal
    std::string backup; // the old contents while the save runs
    int backupLock = -1;
    bool replaced = false;
};

} // namespace

bool SaveFileSet(const std::string& fileName, const CompanionWriter& main,
                 const std::vector<SaveCompanion>& companions, std::string& error) {
    error.clear();
    const std::string target = ResolveSaveTarget(fileName);
    if (error = Obstacle(target); !error.empty()) return false;
    std::vector<Staged> set;
    Staged mainFile;
    mainFile.target = target;
    mainFile.shown = fileName;
    auto dropBackup = [](Staged& s) {
        if (!s.backup.empty()) ::unlink(s.backup.c_str());
        if (s.backupLock >= 0) ::close(s.backupLock);
        s.backup.clear();
        s.backupLock = -1;
    };
    auto dropStaged = [&] {
        for (Staged& s : set) {
            if (!s.staged.empty()) ::unlink(s.staged.c_str());
            dropBackup(s);
        }
        dropBackup(mainFile);
    };
    for (const SaveCompanion& companion : companions) {
        Staged s;
        s.shown = companion.name;
        s.target = ResolveSaveTarget(companion.name);
        if (companion.write) {
            if (error = Obstacle(s.target); !error.empty()) {
                dropStaged();
                return false;
            }
            int fd = -1;
            s.staged = ReserveTemporaryBeside(s.target, fd);
            if (s.staged.empty()) {
                error = Named("STRING_CONST.001A", s.shown);
                dropStaged();
                return false;
            }
            const bool written = companion.write(s.staged, error);
            ::close(fd);
            if (!written) {
                Replace(error, s.staged, s.shown);
                ::unlink(s.staged.c_str());
                dropStaged();
                return false;
            }
        }
        set.push_back(std::move(s));
    }
    // The old file and the companions about to be replaced get a second name, so that a companion
    // refusing its place can still undo the whole save.
    bool cannotKeep = false;
    mainFile.backup = KeepOld(target, mainFile.backupLock, cannotKeep);
    for (Staged& s : set)
        if (!s.staged.empty() && !cannotKeep) s.backup = KeepOld(s.target, s.backupLock, cannotKeep);
    if (cannotKeep) {
        dropStaged();
        error = Named("STRING_CONST.001A", fileName);
        return false;
    }
    if (!main(fileName, error)) {
        dropStaged();
        return false;
    }
    struct stat st {};
    const bool haveMode = ::stat(target.c_str(), &st) == 0;
    const Staged* refused = nullptr;
    for (Staged& s : set) {
        if (s.staged.empty()) continue;
        // A companion gets the permissions the file itself has.
        if (haveMode) ::chmod(s.staged.c_str(), st.st_mode & 07777);
        if (::rename(s.staged.c_str(), s.target.c_str()) != 0) {
            refused = &s;
            break;
        }
        s.staged.clear();
        s.replaced = true;
    }
    if (refused) {
        // Undo in reverse: the companions already in place, then the file itself.
        bool restored = true;
        auto putBack = [](Staged& s) {
            const bool ok = s.backup.empty() ? ::unlink(s.target.c_str()) == 0
                                             : ::rename(s.backup.c_str(), s.target.c_str()) == 0;
            if (ok) s.backup.clear();
            return ok;
        };
        for (auto it = set.rbegin(); it != set.rend(); ++it)
            if (it->replaced) restored = putBack(*it) && restored;
        restored = putBack(mainFile) && restored;
        const std::string companionName = refused->shown;
        dropStaged();
        if (restored)
            error = Text("STRING_CONST.formats.error.companionRestored", {companionName, fileName});
        else
            error = Text("STRING_CONST.formats.error.companionMismatch", {fileName, companionName});
        return false;
    }
    dropBackup(mainFile);
    for (Staged& s : set) {
        dropBackup(s);
        if (s.replaced)
            RemoveStaleTemporaries(s.target);
        else
            ::unlink(s.target.c_str()); // a companion of an earlier save would no longer match
    }
    return true;
}

bool SaveWithCompanion(const std::string& fileName, const CompanionWriter& main,
                       const CompanionWriter& companion, std::string& error) {
    return SaveFileSet(fileName, main, {{AlphaFileName(fileName), companion}}, error);
}

bool SaveTrueColourSet(const std::string& fileName, const CompanionWriter& main, const TPaletteEntries* palette,
                       std::string& error) {
    std::vector<SaveCompanion> companions{{AlphaFileName(fileName), nullptr}};
    if (palette)
        companions.push_back({ReplaceExtension(fileName, ".pal"), [palette](const std::string& file, std::string& message) {
                                  return WriteRgbPaletteFile(file, *palette, message);
                              }});
    return SaveFileSet(fileName, main, companions, error);
}

} // namespace quillet
