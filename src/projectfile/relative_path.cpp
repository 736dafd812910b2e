/*
 * Converts the names a project file stores for other files between absolute and project-relative
 * form, working only on "/"-separated strings and never on the file system. Folder cuts a name
 * back to its folder and Split breaks it into segments. RelativeProjectPath compares two folders
 * character by character, and ResolveProjectPath rebuilds an absolute name segment by segment.
 */
#include "projectfile/relative_path.h"

#include <vector>

namespace quillet {
namespace {

// Keeps the trailing slash: "/a/x/p.qlp" gives "/a/x/", and a name without a slash gives empty.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Empty segments from leading, trailing or doubled slashes are dropped, so "/a//b/" gives a, b.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

} // namespace

std::string RelativeProjectPath(const std::string& projectFile, const std::string& other) {
    if (other.empty() || other.front() != '/') return other;
    const std::string home = Folder(projectFile);
    if (home.empty() || home.front() != '/') return other;
    const std::string otherFolder = Folder(other);
    if (otherFolder == home) return other.substr(home.size());
    // The common part, cut back to its last separator.
    size_t common = 0;
    while (common < home.size() && common < otherFolder.size() && home[common] == otherFolder[common])
        ++common;
    // The match may stop inside a name (/a/bc/ and /a/bd/ share /a/b), so the cut goes back to the
    // last slash at or before it; a cut at 0 leaves only the root in common.
    const size_t cut = home.rfind('/', common == 0 ? 0 : common - 1);
    if (cut == std::string::npos || cut == 0) return other; // only the root in common
    std::string result;
    for (size_t i = cut + 1; i < home.size(); ++i)
        if (home[i] == '/') result += "../";
    return result + other.substr(cut + 1);
}

std::string ResolveProjectPath(const std::string& projectFile, const std::string& storedIn) {
    if (storedIn.empty()) return {};
    std::string stored = storedIn;
    for (char& c : stored)
        if (c == '\\') c = '/';
    const bool absolute = stored.front() == '/';
    std::vector<std::string> parts = absolute ? std::vector<std::string>{} : Split(Folder(projectFile));
    for (const std::string& part : Split(stored)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." at the root is dropped, so /../x resolves to /x.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

} // namespace quillet
