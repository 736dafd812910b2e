#include "formats/accessor_companion.h"

#include "base/texts.h"
#include "formats/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quillet {

namespace {

// A fresh, private name beside `target` (same folder, so the final rename stays on one file system).
std::string ReserveBeside(const std::string& target) {
    std::string folder, base = target;
    if (auto slash = target.rfind('/'); slash != std::string::npos) {
        folder = target.substr(0, slash + 1);
        base = target.substr(slash + 1);
    }
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name.data();
}

} // namespace

bool SaveWithCompanion(const std::string& fileName, const CompanionWriter& main,
                       const CompanionWriter& companion, std::string& error) {
    error.clear();
    const std::string companionName = AlphaFileName(fileName);
    std::string staged;
    if (companion) {
        staged = ReserveBeside(companionName);
        if (staged.empty()) {
            error = Text("STRING_CONST.001A") + " [" + companionName + "]";
            return false;
        }
        if (!companion(staged, error)) {
            ::unlink(staged.c_str());
            return false;
        }
    }
    if (!main(fileName, error)) {
        if (!staged.empty()) ::unlink(staged.c_str());
        return false;
    }
    if (staged.empty()) {
        ::unlink(companionName.c_str()); // a companion of an earlier save would no longer match
        return true;
    }
    // The companion gets the permissions the file itself has.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) ::chmod(staged.c_str(), st.st_mode & 07777);
    if (::rename(staged.c_str(), companionName.c_str()) != 0) {
        ::unlink(staged.c_str());
        error = Text("STRING_CONST.001F") + " [" + companionName + "]";
        return false;
    }
    return true;
}

} // namespace quillet
