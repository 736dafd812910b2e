#include "base/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillet {
namespace {

std::mutex gMutex;
std::string gDir;
pid_t gOwner = 0;
// the folder the private folder is made under; empty: the environment's
std::string gBase;
// private folders made before the current one, under an earlier base
std::vector<std::string> gEarlier;

void RemoveAtExit() {
    // A forked child that exits must not take its parent's folders with it.
    if (gDir.empty() || getpid() != gOwner) return;
    std::error_code ignored;
    std::filesystem::remove_all(gDir, ignored);
    for (const std::string& dir : gEarlier)
        std::filesystem::remove_all(dir, ignored);
}

std::string BaseFolder() {
    if (!gBase.empty()) return gBase;
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] == '/') {
        struct stat info {};
        if (stat(env, &info) == 0 && S_ISDIR(info.st_mode)) return env;
    }
    return "/tmp";
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A new private folder under base; empty when it cannot be made.
std::string MakePrivateFolder(const std::string& base) {
    std::string pattern = base;
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += "quillet-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return {};
    static bool registered = false;
    if (!registered) registered = std::atexit(RemoveAtExit) == 0;
    return name.data();
}

} // namespace

std::string PrivateTempDir() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gDir.empty() && gOwner == getpid()) {
        struct stat info {};
        if (stat(gDir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return gDir;
        // Removed behind our back (with the undo folder, say): a new one is made.
        gEarlier.push_back(gDir);
    } else if (gOwner != getpid()) {
        // A forked child makes its own; its parent's folders are not its to remove.
        gEarlier.clear();
    }
    std::string made = MakePrivateFolder(BaseFolder());
    if (made.empty() && !gBase.empty()) {
        // The chosen folder is gone or closed to us: the environment's serves.
        gBase.clear();
        made = MakePrivateFolder(BaseFolder());
    }
    if (made.empty()) return {};
    gDir = made;
    gOwner = getpid();
    return gDir;
}

bool UseTempBase(const std::string& base) {
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string wanted = WithoutTrailingSlash(base);
    const std::string before = gBase;
    gBase = wanted;
    const std::string folder = WithoutTrailingSlash(BaseFolder());
    gBase = before;
    const bool current = !gDir.empty() && gOwner == getpid();
    if (current && WithoutTrailingSlash(std::filesystem::path(gDir).parent_path().string()) == folder) {
        gBase = wanted;
        return true;
    }
    const std::string made = MakePrivateFolder(folder);
    if (made.empty()) return false;
    if (current) gEarlier.push_back(gDir);
    gDir = made;
    gOwner = getpid();
    gBase = wanted;
    return true;
}

std::string MakeTempFile(std::string_view prefix, std::string_view suffix) {
    const std::string dir = PrivateTempDir();
    if (dir.empty() || prefix.find('/') != std::string_view::npos ||
        suffix.find('/') != std::string_view::npos)
        return {};
    std::string path = dir + "/";
    path.append(prefix);
    path += "XXXXXX";
    path.append(suffix);
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // mkstemps opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    close(fd);
    return name.data();
}

} // namespace quillet
