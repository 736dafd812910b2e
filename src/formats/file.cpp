#include "formats/file.h"

#include "base/services.h"
#include "base/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

TFile::TFile() = default;

TFile::~TFile() {
    Close();
}

void TFile::AssignName(const std::string& name) {
    error_ = 0;
    name_ = name;
}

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
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail();
    struct stat st {};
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
    fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail();
    return true;
}

void TFile::Adopt(int fd, const std::string& name) {
    Close();
    DropBuffer();
    error_ = 0;
    name_ = name;
    fd_ = fd;
    filePosition_ = 0;
}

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
    if (bufferCount_ < kBufferSize) end_ = true;
    return true;
}

bool TFile::Read(void* destination, int64_t count, int64_t& delivered) {
    delivered = 0;
    if (count <= 0) return true;
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    while (delivered < count) {
        if (readIndex_ >= bufferCount_) {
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
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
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
    return filePosition_ - bufferCount_ + readIndex_;
}

int64_t TFile::GetSize() const {
    if (fd_ < 0) return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

void TFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    DropBuffer();
    filePosition_ = 0;
}

void TFile::Erase() {
    Close();
    if (!name_.empty()) ::unlink(name_.c_str());
}

std::string TFile::LastErrorText() const {
    return error_ == 0 ? std::string() : std::strerror(error_);
}

// ---------------------------------------------------------------------------------------------

TSafeSave::TSafeSave(std::string target) : target_(std::move(target)) {}

TSafeSave::~TSafeSave() {
    Abandon();
}

bool TSafeSave::Begin() {
    Abandon();
    // Same folder as the target, so the final rename never crosses file systems.
    std::string folder, base = target_;
    if (auto slash = target_.rfind('/'); slash != std::string::npos) {
        folder = target_.substr(0, slash + 1);
        base = target_.substr(slash + 1);
    }
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        file_.AssignName(target_);
        return false;
    }
    temporary_ = name.data();
    file_.Adopt(fd, temporary_);
    active_ = true;
    return true;
}

bool TSafeSave::Commit() {
    if (!active_ || !file_.IsOpen()) return false;
    mode_t mode = 0666;
    {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;
    int fd = file_.Handle();
    bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    file_.Close();
    if (ok) ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        Abandon();
        return false;
    }
    active_ = false;
    temporary_.clear();
    return true;
}

void TSafeSave::Abandon() {
    if (!active_) return;
    file_.Close();
    ::unlink(temporary_.c_str());
    temporary_.clear();
    active_ = false;
}

// ---------------------------------------------------------------------------------------------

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
    if (!file.Read(bytes.data(), size, delivered) || delivered != size) {
        bytes.clear();
        error = WithName("STRING_CONST.0037", name);
        return false;
    }
    return true;
}

bool SaveWholeFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) {
    error.clear();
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
