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

void RemoveAtExit() {
    // A forked child that exits must not take its parent's folder with it.
    if (gDir.empty() || getpid() != gOwner) return;
    std::error_code ignored;
    std::filesystem::remove_all(gDir, ignored);
}

std::string BaseFolder() {
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] == '/') {
        struct stat info {};
        if (stat(env, &info) == 0 && S_ISDIR(info.st_mode)) return env;
    }
    return "/tmp";
}

} // namespace

std::string PrivateTempDir() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gDir.empty() && gOwner == getpid()) return gDir;

    std::string pattern = BaseFolder();
    if (pattern.back() != '/') pattern += '/';
    pattern += "quillet-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return {};

    static bool registered = false;
    if (!registered) registered = std::atexit(RemoveAtExit) == 0;
    gDir = name.data();
    gOwner = getpid();
    return gDir;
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
