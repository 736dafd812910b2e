/*
 * Writes and reads the ZIP container of a project through libzip. A save adds each member's file
 * to an archive under a temporary name next to the target, syncs it and renames it over the
 * target. A load opens the archive with consistency checks and walks its entries in order,
 * refusing the whole archive on any bad name, duplicate, oversized, encrypted or corrupt member.
 * On failure it unlinks every file it had created. The save fault hook is a process-wide function
 * object; when it is empty, InjectedSaveFault returns 0 and every step runs for real.
 */
#include "projectfile/project_archive.h"

#include "base/texts.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

// A function-local static, so the hook exists on first use from any caller; it starts empty.
TSaveFault& Fault() {
    static TSaveFault fault;
    return fault;
}

std::string ZipError(const std::string& what, int code) {
    return Text("STRING_CONST.projectFile.error.zip", {what, std::to_string(code)});
}

std::string UnzipError(const std::string& what, const std::string& reason) {
    return Text("STRING_CONST.projectFile.error.unzip", {what, reason});
}

// "/home/u/p.qlp" gives "/home/u", "/p.qlp" gives "/", and "p.qlp" gives "." (the working folder).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncPath(const std::string& path, bool directory) {
    const int fd = open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems refuse fsync on a directory with EINVAL or EBADF; for a folder that is not
    // taken as a failure.
    const bool ok = fsync(fd) == 0 || (directory && (errno == EINVAL || errno == EBADF));
    close(fd);
    return ok;
}

} // namespace

void SetSaveFaultForTesting(TSaveFault fault) {
    Fault() = std::move(fault);
}

int InjectedSaveFault(std::string_view step) {
    return Fault() ? Fault()(step) : 0;
}

bool IsBareMemberName(std::string_view name) {
    // Refuses "." and "..", and any name holding a separator or drive colon, so each name is used
    // as a single file in the extraction folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

std::string WriteProjectArchive(const std::string& target, const std::vector<TArchiveMember>& members) {
    const std::string failure = Text("STRING_CONST.001F") + " [" + target + "]";
    // The new archive is built beside the target so the final rename stays within one file system.
    std::string pattern = target + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    // mkstemp creates the file with a unique name and replaces the six X's in the buffer; the
    // descriptor is closed because zip_open reopens the name.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return failure + " " + std::strerror(errno);
    close(fd);
    const std::string temp(temporary.data());
    // Every failure after this point removes the temporary file, so the target is left as it was.
    auto fail = [&](const std::string& text) {
        unlink(temp.c_str());
        return text;
    };
    int code = 0;
    // ZIP_TRUNCATE makes libzip start an empty archive in the empty file mkstemp made.
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return fail(ZipError(target, code));
    for (const TArchiveMember& member : members) {
        if (!IsBareMemberName(member.name)) {
            zip_discard(archive);
            return fail(ZipError(target, ZIP_ER_INVAL));
        }
        // Length -1 takes the whole file; libzip reads it only when the archive is closed, so
        // member files must stay in place until zip_close.
        zip_source_t* source = zip_source_file(archive, member.file.c_str(), 0, -1);
        if (!source) {
            const int error = zip_error_code_zip(zip_get_error(archive));
            zip_discard(archive);
            return fail(ZipError(target, error));
        }
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The source is freed only when zip_file_add fails; after a successful add the archive
            // owns it.
            zip_source_free(source);
            const int error = zip_error_code_zip(zip_get_error(archive));
            zip_discard(archive);
            return fail(ZipError(target, error));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    if (const int injected = InjectedSaveFault("archive")) {
        zip_discard(archive);
        return fail(failure + " " + std::strerror(injected));
    }
    // zip_close writes the whole archive; its errors are the most likely ones, such as unreadable
    // member files or a full disk.
    if (zip_close(archive) != 0) {
        const int error = zip_error_code_zip(zip_get_error(archive));
        zip_discard(archive);
        return fail(ZipError(target, error));
    }
    // Temporary files are private; the project file gets the mode of the file it replaces, or the
    // user's default for a new file.
    struct stat old {};
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        // Keeps only the permission bits of the file being replaced, such as 0644.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set and at once restored; with a mask of
        // 022 a new file gets 0644.
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    chmod(temp.c_str(), mode);
    int injected = InjectedSaveFault("sync");
    // The data is flushed before the rename, so the name never points at an archive whose bytes
    // are not yet on disk.
    if (injected || !SyncPath(temp, false))
        return fail(failure + " " + std::strerror(injected ? injected : errno));
    injected = InjectedSaveFault("rename");
    if (injected || rename(temp.c_str(), target.c_str()) != 0)
        return fail(failure + " " + std::strerror(injected ? injected : errno));
    // The folder is synced so the rename itself survives a crash. Its result is not checked
    // because the new file is already in place.
    SyncPath(FolderOf(target), true);
    return {};
}

std::string ExtractProjectArchive(const std::string& path, const std::string& folder, const TMemberLimit& limit,
                                  std::vector<std::string>& extracted) {
    extracted.clear();
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the central directory against the local headers when
    // opening.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return UnzipError(path, reason);
    }
    std::string error;
    std::set<std::string> seen;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<char> buffer(1 << 16);
    // The loop also stops once error is set; every failure below sets it and breaks.
    for (zip_int64_t i = 0; i < count && error.empty(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            error = UnzipError(path, zip_strerror(archive));
            break;
        }
        const std::string name = st.name;
        // Also refuses any name holding "..", even inside a longer name such as "a..b".
        if (!IsBareMemberName(name) || name.find("..") != std::string::npos) {
            error = UnzipError(path, Text("STRING_CONST.projectFile.error.memberName", {name}));
            break;
        }
        if (!seen.insert(name).second) {
            error = UnzipError(path, Text("STRING_CONST.projectFile.error.duplicateMember", {name}));
            break;
        }
        // With no limit function every member gets 0, so all are skipped and nothing is extracted.
        const uint64_t allowed = limit ? limit(name) : 0;
        if (allowed == 0) continue;
        // The stated size is checked before anything is written; the read loop below checks the
        // bytes actually produced as well.
        if (st.size > allowed) {
            error = UnzipError(path, Text("STRING_CONST.projectFile.error.memberTooLarge", {name}));
            break;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            error = UnzipError(path, Text("STRING_CONST.projectFile.error.encrypted", {name}));
            break;
        }
        zip_file_t* member = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!member) {
            error = UnzipError(path, zip_strerror(archive));
            break;
        }
        const std::string target = folder + "/" + name;
        // O_EXCL refuses a file that already exists in the folder, so no member can overwrite
        // another file.
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            zip_fclose(member);
            error = UnzipError(path, std::strerror(errno));
            break;
        }
        // The name is recorded as soon as the file exists, so a member that fails half-way is
        // still removed in the cleanup below.
        extracted.push_back(name);
        uint64_t total = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(member, buffer.data(), buffer.size());
            if (got < 0) {
                error = UnzipError(path, zip_file_strerror(member));
                break;
            }
            if (got == 0) break;
            total += uint64_t(got);
            // libzip stops at the stated size; this guards against a reader that would not.
            if (total > st.size || total > allowed) {
                error = UnzipError(path, Text("STRING_CONST.projectFile.error.memberTooLarge", {name}));
                break;
            }
            for (zip_int64_t done = 0; done < got;) {
                const ssize_t n = write(fd, buffer.data() + done, size_t(got - done));
                // A write cut short by a signal is retried; a return of 0 with no error is taken
                // as failing with the current errno.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    error = UnzipError(path, std::strerror(errno));
                    break;
                }
                done += n;
            }
            if (!error.empty()) break;
        }
        // Fewer bytes than the stated size means a truncated member.
        if (error.empty() && total != st.size)
            error = UnzipError(path, Text("STRING_CONST.projectFile.error.memberTruncated", {name}));
        if (close(fd) != 0 && error.empty()) error = UnzipError(path, std::strerror(errno));
        if (zip_fclose(member) != 0 && error.empty()) error = UnzipError(path, zip_strerror(archive));
    }
    zip_discard(archive);
    // On any error every file this call created is removed and the list is emptied, so the caller
    // sees nothing extracted.
    if (!error.empty()) {
        for (const std::string& name : extracted)
            unlink((folder + "/" + name).c_str());
        extracted.clear();
    }
    return error;
}

} // namespace quillet
