/*
 * Saves and restores the projects open at exit as an INI text with a [projects] section (a count,
 * then one project.<kind>.<tab index> value per tab that has a file) and a [brushes] section.
 * BuildSession turns projects into entries. WriteSessionFile serialises them and hands the text to
 * WriteFileAtomically after MakeFolders has created the parent folders. ReadSessionFile parses the
 * text back and puts the entries in tab order. UserConfigFolder picks the folder from the XDG
 * variable or HOME.
 */
#include "shell/core/session.h"

#include "base/texts.h"
#include "model/project.h"
#include "shell/core/open_project.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

// Lowercases ASCII only, so section and value names match in any case; other bytes, such as UTF-8,
// stay as they are.
std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Also strips the '\r' that getline leaves on CRLF lines; an all-blank line gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The variable counts only when it holds an absolute path; otherwise HOME plus the fallback is
// used, e.g. HOME=/home/u gives /home/u/.config with the application subfolder appended.
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::string base;
    if (value && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + fallback;
    }
    return base + "/Ostrel/Quillet 6";
}

} // namespace

// Placeholder entries have empty paths and are skipped, so the result can be shorter than count.
std::vector<std::string> Session::Paths() const {
    std::vector<std::string> paths;
    for (const auto& e : entries)
        if (!e.path.empty()) paths.push_back(e.path);
    return paths;
}

// Priority per project: its own file, then its animation file, then its image only when it has a
// single frame, else a placeholder; count includes the placeholders.
Session BuildSession(const std::vector<const TProject*>& projects, const std::string& brushContainer) {
    Session s;
    s.count = int(projects.size());
    for (const TProject* p : projects) {
        const std::string image = ImageFileOf(*p);
        if (HasProjectFile(*p))
            s.entries.push_back({"file", p->FileName()});
        else if (!p->animationFile.empty())
            s.entries.push_back({"animation", p->animationFile});
        else if (!image.empty() && p->FrameCount() == 1)
            s.entries.push_back({"image", image});
        else
            s.entries.push_back({"", ""}); // keeps the value indices equal to tab positions
    }
    s.brushContainer = brushContainer;
    return s;
}

std::string WriteSessionFile(const std::string& path, const Session& session) {
    // A brush container alone is enough to keep the file.
    bool anything = !session.brushContainer.empty();
    std::ostringstream text;
    text << "[projects]\ncount=" << session.count << "\n";
    // i is the tab position, so placeholders leave gaps: file, placeholder, image is written as
    // project.file.0 and project.image.2.
    for (size_t i = 0; i < session.entries.size(); ++i) {
        const auto& e = session.entries[i];
        if (e.kind.empty() || e.path.empty()) continue;
        // A value holds the rest of its line: a path with a line break cannot be kept.
        if (e.path.find_first_of("\r\n") != std::string::npos) continue;
        text << "project." << e.kind << "." << i << "=" << e.path << "\n";
        anything = true;
    }
    // With nothing to remember, the old file is deleted; a file that is already gone counts as
    // success.
    if (!anything) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            return Text("STRING_CONST.001F") + " [" + path + "]";
        return {};
    }
    text << "\n[brushes]\n";
    if (!session.brushContainer.empty() && session.brushContainer.find_first_of("\r\n") == std::string::npos)
        text << "brushContainer=" << session.brushContainer << "\n";
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return Text("STRING_CONST.001F") + " [" + path + "]";
    return WriteFileAtomically(path, text.str());
}

// The session is reset only after the file opens, so on failure the caller's session is left
// untouched.
bool ReadSessionFile(const std::string& path, Session& session) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    session = Session{};
    std::string line, section;
    std::vector<std::pair<int, SessionEntry>> found;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(line.substr(1, line.size() - 2));
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Lower(Trim(line.substr(0, eq)));
        // The value is everything after the first '=', and its leading spaces are kept.
        std::string value = line.substr(eq + 1);
        if (section == "projects") {
            if (name == "count") {
                session.count = std::atoi(value.c_str());
                continue;
            }
            // At most six digits, so atoi cannot overflow; a malformed index drops the whole line.
            for (const char* kind : {"file", "animation", "image"}) {
                std::string prefix = std::string("project.") + kind + ".";
                if (name.rfind(prefix, 0) == 0) {
                    std::string digits = name.substr(prefix.size());
                    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
                        digits.size() > 6)
                        break;
                    found.push_back({std::atoi(digits.c_str()), {kind, value}});
                }
            }
        } else if (section == "brushes" && name == "brushcontainer") {
            session.brushContainer = value;
        }
    }
    // A negative count read from the file becomes zero.
    if (session.count < 0) session.count = 0;
    // Only the first `count` positions were open projects; order the entries by position.
    for (int i = 0; i < session.count && i < 100000; ++i)
        for (const auto& [index, entry] : found)
            if (index == i) {
                // Only indices below count are kept, and the first entry found for a position
                // wins; positions with no entry are left out, so these entries have no
                // placeholders.
                session.entries.push_back(entry);
                break;
            }
    return true;
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

// Walks each prefix that ends before a slash, e.g. "/a/b" checks "/a" then "/a/b". A prefix that
// exists as a non-directory fails, and EEXIST is tolerated in case another process creates the
// folder first.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty()) continue;
        struct stat st {};
        if (stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The temporary file sits beside the target, so the rename replaces the target in one step. fsync
// runs before the rename so the data reaches disk before the name switches. On any failure the
// temporary file is removed and the old file is kept.
std::string WriteFileAtomically(const std::string& path, const std::string& data) {
    const std::string failure = Text("STRING_CONST.001F") + " [" + path + "]";
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return failure;
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        // Interrupted writes are retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(name.data());
        return failure;
    }
    return {};
}

} // namespace quillet
