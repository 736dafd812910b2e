/*
 * TFile wraps a POSIX descriptor, reading through an internal buffer and keeping a logical
 * position apart from the descriptor's. A TFile can instead read from a byte span that
 * TByteSpanFile has registered under its name in a process-wide table guarded by a mutex.
 * TSafeSave writes into a locked temporary in the target's folder, then sets its permissions,
 * syncs it and renames it over the target. After that it sweeps unlocked temporaries left by
 * earlier saves of the same target. ReadWholeFile and SaveWholeFile combine these for whole-file
 * loads and saves, and the remaining functions derive related names from a path.
 */
#include "formats/file.h"

#include "base/services.h"
#include "base/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// A process-wide map from file names to byte spans the caller owns, guarded by its mutex; a name
// found here is opened from memory instead of from disk.
struct SpanTable {
    std::mutex lock;
    std::map<std::string, std::span<const uint8_t>> spans;
};

// The function-local static is built on first use, and C++ makes that construction thread-safe.
SpanTable& Spans() {
    static SpanTable table;
    return table;
}

bool FindSpan(const std::string& name, std::span<const uint8_t>& bytes) {
    SpanTable& table = Spans();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.spans.empty()) return false;
    auto it = table.spans.find(name);
    if (it == table.spans.end()) return false;
    bytes = it->second;
    return true;
}

} // namespace

// Registers the bytes under the name until the destructor runs. The map holds only a span, so the
// bytes must stay valid for as long as the registration and any TFile reading them. Registering a
// name again replaces its span.
TByteSpanFile::TByteSpanFile(std::string name, std::span<const uint8_t> bytes) : name_(std::move(name)) {
    SpanTable& table = Spans();
    std::lock_guard<std::mutex> guard(table.lock);
    table.spans[name_] = bytes;
}

// Files already opened from the span keep their own pointer to the bytes after this erase.
TByteSpanFile::~TByteSpanFile() {
    SpanTable& table = Spans();
    std::lock_guard<std::mutex> guard(table.lock);
    table.spans.erase(name_);
}

TFile::TFile() = default;

TFile::~TFile() {
    Close();
}

void TFile::AssignName(const std::string& name) {
    error_ = 0;
    name_ = name;
}

// Falls back to EIO when errno is 0, so a failure always leaves error_ non-zero; returning false
// lets callers write return Fail().
bool TFile::Fail() {
    error_ = errno != 0 ? errno : EIO;
    return false;
}

void TFile::DropBuffer() {
    bufferCount_ = 0;
    readIndex_ = 0;
    end_ = false;
}

bool TFile::OpenRead() {
    Close();
    DropBuffer();
    filePosition_ = 0;
    // A registered span takes priority over a disk file of the same name.
    if (std::span<const uint8_t> bytes; FindSpan(name_, bytes)) {
        // An empty span still opens: a static byte stands in for the data pointer.
        static const uint8_t kEmpty = 0;
        span_ = bytes.empty() ? &kEmpty : bytes.data();
        spanSize_ = int64_t(bytes.size());
        end_ = spanSize_ == 0;
        return true;
    }
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail();
    struct stat st {};
    // Opening a directory read-only can succeed, so fstat is used to reject it with EISDIR.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        errno = EISDIR;
        return Fail();
    }
    return true;
}

bool TFile::CreateWrite() {
    Close();
    DropBuffer();
    filePosition_ = 0;
    // The file is opened for reading as well and truncated, so an existing file is emptied.
    fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail();
    return true;
}

// Takes ownership of an open descriptor, which Close will later close.
void TFile::Adopt(int fd, const std::string& name) {
    Close();
    DropBuffer();
    error_ = 0;
    name_ = name;
    fd_ = fd;
    filePosition_ = 0;
}

// Reads until the buffer is full or the descriptor reaches end of file, retrying after signals.
// filePosition_ tracks how far the descriptor has read, which is ahead of the caller's position by
// the unread buffered bytes.
bool TFile::Fill() {
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    bufferCount_ = 0;
    readIndex_ = 0;
    while (bufferCount_ < kBufferSize) {
        ssize_t got = ::read(fd_, buffer_.get() + bufferCount_, size_t(kBufferSize - bufferCount_));
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        if (got == 0) break;
        bufferCount_ += got;
        filePosition_ += got;
    }
    // A short fill can only mean end of file, so later reads stop once this buffer is drained.
    if (bufferCount_ < kBufferSize) end_ = true;
    return true;
}

bool TFile::Read(void* destination, int64_t count, int64_t& delivered) {
    delivered = 0;
    if (count <= 0) return true;
    if (span_) {
        // A position past the end, which Seek allows, clamps the delivered count to 0.
        delivered = std::clamp<int64_t>(spanSize_ - filePosition_, 0, count);
        if (delivered > 0) std::memcpy(destination, span_ + filePosition_, size_t(delivered));
        filePosition_ += delivered;
        end_ = filePosition_ >= spanSize_;
        return true;
    }
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    while (delivered < count) {
        if (readIndex_ >= bufferCount_) {
            // Delivering fewer bytes is not an error; callers compare delivered with count, as
            // ReadExact does.
            if (end_) break;
            if (!Fill()) return false;
            if (bufferCount_ == 0) break;
        }
        int64_t n = std::min(count - delivered, bufferCount_ - readIndex_);
        std::memcpy(out + delivered, buffer_.get() + readIndex_, size_t(n));
        readIndex_ += n;
        delivered += n;
    }
    return true;
}

bool TFile::ReadExact(void* destination, int64_t count) {
    int64_t delivered = 0;
    return Read(destination, count, delivered) && delivered == count;
}

bool TFile::Write(const void* source, int64_t count, int64_t& written) {
    written = 0;
    // Files opened from a span have no descriptor, so they reject writes with EBADF.
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (count <= 0) return true;
    // Bytes already buffered for reading sit ahead of the logical position: write where the caller
    // believes it is, not where read-ahead left the descriptor.
    if (bufferCount_ > 0 && !Seek(GetPosition())) return false;
    const auto* in = static_cast<const uint8_t*>(source);
    while (written < count) {
        // Writes in chunks of at most 1 GiB. A zero-byte write is reported as ENOSPC rather than
        // retried forever.
        ssize_t put = ::write(fd_, in + written, size_t(std::min<int64_t>(count - written, 1 << 30)));
        if (put < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        if (put == 0) {
            errno = ENOSPC;
            return Fail();
        }
        written += put;
        filePosition_ += put;
    }
    return true;
}

bool TFile::WriteAll(const void* source, int64_t count) {
    int64_t written = 0;
    return Write(source, count, written) && written == count;
}

bool TFile::Seek(int64_t position) {
    if (span_) {
        // For a span this only moves the position; seeking past the end is allowed, and later
        // reads then deliver nothing.
        DropBuffer();
        if (position < 0) {
            error_ = EINVAL;
            return false;
        }
        filePosition_ = position;
        end_ = position >= spanSize_;
        return true;
    }
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // Dropping the read-ahead first keeps GetPosition equal to the new offset.
    DropBuffer();
    if (position < 0) {
        errno = EINVAL;
        return Fail();
    }
    off_t at = ::lseek(fd_, off_t(position), SEEK_SET);
    if (at < 0) return Fail();
    filePosition_ = at;
    int64_t size = GetSize();
    end_ = size >= 0 && position >= size;
    return true;
}

int64_t TFile::GetPosition() const {
    // Example: if a fill from offset 0 brought in 4096 bytes and 100 of them have been read, this
    // gives 4096 - 4096 + 100 = 100. For span files the buffer stays empty, so the result is
    // filePosition_ itself.
    return filePosition_ - bufferCount_ + readIndex_;
}

int64_t TFile::GetSize() const {
    if (span_) return spanSize_;
    if (fd_ < 0) return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// It is safe to call more than once, and it resets every state, so the same object can be opened
// again.
void TFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    span_ = nullptr;
    spanSize_ = 0;
    DropBuffer();
    filePosition_ = 0;
}

void TFile::Erase() {
    Close();
    // Removes the file by name after closing it; a file with an empty name is left alone.
    if (!name_.empty()) ::unlink(name_.c_str());
}

std::string TFile::LastErrorText() const {
    // Empty when no failure has been recorded since the last AssignName or Adopt.
    return error_ == 0 ? std::string() : std::strerror(error_);
}

// ---------------------------------------------------------------------------------------------

TSafeSave::TSafeSave(std::string target) : target_(std::move(target)) {}

TSafeSave::~TSafeSave() {
    Abandon();
}

// Begin must succeed before File() is written and Commit is called; any earlier temporary is
// dropped first.
bool TSafeSave::Begin() {
    Abandon();
    // Saving through a symbolic link replaces the file it points to, not the link itself.
    target_ = ResolveSaveTarget(target_);
    file_.AssignName(target_);
    // Renaming over the target would succeed even where opening it for writing is refused.
    if (IsWriteProtected(target_)) return false;
    int fd = -1;
    temporary_ = ReserveTemporaryBeside(target_, fd);
    if (temporary_.empty()) return false;
    file_.Adopt(fd, temporary_);
    active_ = true;
    return true;
}

bool TSafeSave::Commit() {
    if (!active_ || !file_.IsOpen()) return false;
    // A new target gets 0666 minus the umask, as a plain create would. umask can only be read by
    // setting it, so it is set and then restored at once.
    mode_t mode = 0666;
    {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    struct stat st {};
    // An existing target passes its permission bits on to the replacement file.
    if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;
    int fd = file_.Handle();
    // The fsync comes before the rename, so the target name never points at data that is not yet
    // on disk.
    bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Renamed while still open (and so locked), so no sweep of another save can take it first.
    if (ok) ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        Abandon();
        return false;
    }
    file_.Close();
    active_ = false;
    temporary_.clear();
    // Temporaries left by earlier, killed saves of this target are removed only after a successful
    // commit.
    RemoveStaleTemporaries(target_);
    return true;
}

void TSafeSave::Abandon() {
    // This also runs from the destructor, so a save that is never committed leaves no temporary
    // behind.
    if (!active_) return;
    file_.Close();
    ::unlink(temporary_.c_str());
    temporary_.clear();
    active_ = false;
}

// ---------------------------------------------------------------------------------------------

namespace {

// "." + base name + "." + six characters of mkstemp's alphabet.
bool IsOurTemporary(const std::string& entry, const std::string& base) {
    // Example: for the base "pic.cut", the name ".pic.cut.Ab12Cd" has 7 + 8 = 15 characters and
    // passes.
    if (entry.size() != base.size() + 8 || entry[0] != '.' || entry.compare(1, base.size(), base) != 0 ||
        entry[base.size() + 1] != '.')
        return false;
    for (size_t i = base.size() + 2; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The folder keeps its trailing slash, so folder + name rebuilds a path, and with no slash the
// folder is empty. Example: "/x" gives "/" and "x".
void SplitPath(const std::string& path, std::string& folder, std::string& base) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string ResolveSaveTarget(const std::string& name) {
    std::string current = name;
    // The kernel's own limit on links in one lookup.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A missing path or any non-link ends the walk, so a dangling link resolves to the path it
        // names.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // readlink adds no terminator, so only the returned length is used; a reported size of 0
        // gets a 255-byte buffer.
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size() - 1);
        if (length <= 0) return current;
        std::string next(link.data(), size_t(length));
        // A relative link is resolved from the folder of the link itself.
        if (next[0] != '/') {
            std::string folder, base;
            SplitPath(current, folder, base);
            next = folder + next;
        }
        current = next;
    }
    // A chain longer than 40 links falls back to the name as given.
    return name;
}

bool IsWriteProtected(const std::string& name) {
    struct stat st {};
    // A path that does not exist is not protected, since saving will create it.
    if (::stat(name.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0 || ::access(name.c_str(), W_OK) != 0;
}

std::string ReserveTemporaryBeside(const std::string& target, int& fd) {
    // Same folder as the target, so the final rename never crosses file systems.
    std::string folder, base;
    SplitPath(target, folder, base);
    // mkostemp replaces the six X characters, which gives the names IsOurTemporary recognises.
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // The caller sees failure as an empty name together with a negative fd.
    if (fd < 0) return {};
    // Held for as long as the save runs: the sweep of stale files skips every locked one.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return name.data();
}

void RemoveStaleTemporaries(const std::string& target) {
    std::string folder, base;
    SplitPath(target, folder, base);
    // An empty folder means the current directory.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsOurTemporary(entry->d_name, base)) continue;
        const std::string path = folder + entry->d_name;
        struct stat st {};
        // Only regular files owned by this user are touched; lstat and O_NOFOLLOW keep symbolic
        // links from being followed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A save that is still running holds its file locked; one killed by a signal holds nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

namespace {
std::string WithName(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}
} // namespace

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes, std::string& error) {
    error.clear();
    TFile file;
    file.AssignName(name);
    if (!file.OpenRead()) {
        error = WithName("STRING_CONST.001A", name);
        return false;
    }
    int64_t size = file.GetSize();
    if (size < 0) {
        error = WithName("STRING_CONST.0037", name);
        return false;
    }
    // The size is checked with MayAllocate before resizing, and a bad_alloc from the resize is
    // reported as the same memory error.
    if (!MayAllocate(uint64_t(size))) {
        error = WithName("STRING_CONST.0016", name);
        return false;
    }
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        error = WithName("STRING_CONST.0016", name);
        return false;
    }
    int64_t delivered = 0;
    // On a short read, for example when the file shrinks while it is read, bytes is cleared so no
    // partial content is returned.
    if (!file.Read(bytes.data(), size, delivered) || delivered != size) {
        bytes.clear();
        error = WithName("STRING_CONST.0037", name);
        return false;
    }
    return true;
}

bool SaveWholeFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) {
    error.clear();
    // If any step fails, the TSafeSave destructor removes the temporary and the target is not
    // renamed over.
    TSafeSave save(name);
    if (!save.Begin()) {
        error = WithName("STRING_CONST.001A", name);
        return false;
    }
    if (!save.File().WriteAll(bytes.data(), int64_t(bytes.size())) || !save.Commit()) {
        error = WithName("STRING_CONST.001F", name);
        return false;
    }
    return true;
}

std::string AlphaFileName(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= start) return name + ".alpha";
    return name.substr(0, dot) + ".alpha" + name.substr(dot);
}

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // Only the last extension is replaced: "x.tar.gz" with ".pal" gives "x.tar.pal", and a name
    // without an extension gets it appended.
    if (dot == std::string::npos || dot <= start) return name + extension;
    return name.substr(0, dot) + extension;
}

std::string LowerExtension(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= start) return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

} // namespace quillet
