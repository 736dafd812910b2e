/*
 * Writes and reads files of named chunks, each a four-byte name, a little-endian 32-bit length
 * that counts the header too, and the data. TChunkFileCreator writes to a file descriptor or a
 * growing memory buffer; AddChunk pulls a chunk's data from a TChunkCreator source in
 * transfer-sized pieces, then seeks back to patch the length. TChunkFileReader reads a regular
 * file or a caller's byte span, checking every read against the size, and TChunkReader walks one
 * chunk at a time, refusing reads past its end. Failures come back as a TChunkFileError code and
 * detail, which ChunkFileErrorToText turns into text.
 */
#include "storage/chunk_file.h"

#include "base/services.h"
#include "base/texts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

// Indexed by error code; entry 0 is never looked up because ChunkFileErrorToText returns early for
// success, and the assertion keeps the table as long as the codes up to kChunkBadLength.
const char* const kCodeKeys[] = {
    nullptr,
    "STRING_CONST.chunkFile.error.notOpened",
    "STRING_CONST.chunkFile.error.cannotOpen",
    "STRING_CONST.chunkFile.error.read",
    "STRING_CONST.chunkFile.error.write",
    "STRING_CONST.chunkFile.error.wrongName",
    "STRING_CONST.chunkFile.error.operationFailed",
    "STRING_CONST.chunkFile.error.badLength",
};
static_assert(std::size(kCodeKeys) == kChunkBadLength + 1);

void Set(TChunkFileError& error, uint8_t code, std::string detail = {}) {
    error.code = code;
    error.detail = std::move(detail);
}

bool WriteAllFd(int fd, const uint8_t* data, int64_t count) {
    while (count > 0) {
        // Each call is capped at 1 << 30 bytes; an interrupted call is retried, and a call that
        // moves nothing counts as failure.
        const ssize_t n = ::write(fd, data, size_t(std::min<int64_t>(count, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= n;
    }
    return true;
}

bool ReadAllFd(int fd, uint8_t* data, int64_t count) {
    while (count > 0) {
        const ssize_t n = ::read(fd, data, size_t(std::min<int64_t>(count, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        // A zero read means the file ended before `count` bytes, which fails the whole read.
        if (n <= 0) return false;
        data += n;
        count -= n;
    }
    return true;
}

// Assembled unsigned, low byte first, then cast, so a set top bit gives a negative value that
// ReadHeader refuses; bytes 10 00 00 00 give 16.
int32_t GetInt32(const uint8_t* in) {
    return static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                uint32_t(in[3]) << 24);
}

} // namespace

void ChunkFileErrorToText(const TChunkFileError& error, std::string& text) {
    text.clear();
    if (error.code == kChunkOk) return;
    // Codes beyond the table fall back to the read-failure text; a detail such as a file name is
    // appended in parentheses.
    text = error.code < std::size(kCodeKeys) ? Text(kCodeKeys[error.code]) : Text(kCodeKeys[kChunkReadFailed]);
    if (!text.empty() && !error.detail.empty()) text += " (" + error.detail + ")";
}

std::string ChunkFileErrorToText(const TChunkFileError& error) {
    std::string text;
    ChunkFileErrorToText(error, text);
    return text;
}

// ---- sources

void TChunkCreator::SetData(const void* data, int32_t length) {
    // Only the pointer is kept, so the data must outlive the chunk's writing; null data or a
    // negative length delivers nothing.
    data_ = static_cast<const uint8_t*>(data);
    dataLength_ = data ? std::max(length, 0) : 0;
    delivered_ = 0;
}

void TChunkCreator::GetNextData(uint8_t* destination, int32_t capacity, TChunkFileError& error,
                                int32_t& length) {
    // Hands out min(capacity, rest) and then 0: 10 bytes read with capacity 4 come as 4, 4, 2, 0.
    // It never sets `error`.
    length = std::max(0, std::min(capacity, dataLength_ - delivered_));
    if (length > 0) std::memcpy(destination, data_ + delivered_, size_t(length));
    delivered_ += length;
}

TFileBasedChunkCreator::~TFileBasedChunkCreator() {
    CloseFile();
}

void TFileBasedChunkCreator::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TFileBasedChunkCreator::SetFileName(const std::string& name) {
    CloseFile();
    fileName_ = name;
}

void TFileBasedChunkCreator::GetNextData(uint8_t* destination, int32_t capacity, TChunkFileError& error,
                                         int32_t& length) {
    TChunkCreator::GetNextData(destination, capacity, error, length);
    // The block set by SetData goes out first; once it is used up the file is opened on first need
    // and read piece by piece, and a read of 0 at its end ends the chunk.
    if (length > 0 || fileName_.empty()) return;
    if (fd_ < 0) {
        fd_ = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            Set(error, kChunkCannotOpen, fileName_);
            return;
        }
    }
    ssize_t n;
    do {
        n = ::read(fd_, destination, size_t(std::max(capacity, 0)));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Set(error, kChunkReadFailed, fileName_);
        return;
    }
    length = int32_t(n);
}

void TMemoryBasedChunkCreator::SetMemory(const void* data, int64_t length) {
    memory_ = static_cast<const uint8_t*>(data);
    memoryLength_ = data ? std::max<int64_t>(length, 0) : 0;
    memoryDelivered_ = 0;
}

void TMemoryBasedChunkCreator::GetNextData(uint8_t* destination, int32_t capacity, TChunkFileError& error,
                                           int32_t& length) {
    TChunkCreator::GetNextData(destination, capacity, error, length);
    if (length > 0) return;
    // After the base block, the 64-bit memory block is served; bounding by capacity keeps each
    // piece within int32.
    length = int32_t(std::max<int64_t>(0, std::min<int64_t>(capacity, memoryLength_ - memoryDelivered_)));
    if (length > 0) std::memcpy(destination, memory_ + memoryDelivered_, size_t(length));
    memoryDelivered_ += length;
}

// ---- writer

TChunkFileCreator::TChunkFileCreator() = default;

TChunkFileCreator::~TChunkFileCreator() {
    if (fd_ >= 0) ::close(fd_);
}

void TChunkFileCreator::Open(const std::string& fileName, TChunkFileError& error) {
    TChunkFileError ignored;
    // Any earlier file or buffer is closed first, its close error dropped.
    Close(ignored);
    Set(error, kChunkOk);
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        Set(error, kChunkCannotOpen, fileName);
        return;
    }
    fileName_ = fileName;
    position_ = 0;
}

void TChunkFileCreator::OpenMemory(TChunkFileError& error) {
    TChunkFileError ignored;
    Close(ignored);
    Set(error, kChunkOk);
    inMemory_ = true;
    bytes_.clear();
    position_ = 0;
}

bool TChunkFileCreator::Write(const void* data, int64_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (inMemory_) {
        // The buffer grows only when writing past its end, after MayAllocate agrees; writes inside
        // it overwrite, which the length patch in AddChunk relies on.
        const auto end = size_t(position_ + count);
        if (end > bytes_.size()) {
            if (!MayAllocate(end - bytes_.size())) return false;
            bytes_.resize(end);
        }
        std::memcpy(bytes_.data() + position_, p, size_t(count));
    } else if (!WriteAllFd(fd_, p, count)) {
        return false;
    }
    position_ += count;
    return true;
}

void TChunkFileCreator::AddChunk(const std::string& name, TChunkCreator& source, TChunkFileError& error) {
    Set(error, kChunkOk);
    if (fd_ < 0 && !inMemory_) {
        Set(error, kChunkNotOpen);
        return;
    }
    if (name.size() != 4) {
        Set(error, kChunkBadName, name);
        return;
    }
    // `start` is the header's offset, so the stored length covers header and data.
    const int64_t start = position_;
    source.SetStartPosition(start);
    const std::string target = inMemory_ ? std::string() : fileName_;
    uint8_t header[kChunkHeaderSize] = {};
    std::memcpy(header, name.data(), 4);
    // The header goes out with a zero length field, as the length is known only after all data has
    // been pulled.
    if (!Write(header, kChunkHeaderSize)) {
        Set(error, kChunkWriteFailed, target);
        return;
    }
    // The transfer buffer is allocated once and reused by later chunks.
    if (transfer_.empty()) transfer_.resize(kChunkTransferSize);
    for (;;) {
        int32_t length = 0;
        source.GetNextData(transfer_.data(), kChunkTransferSize, error, length);
        // A source error or a zero-length piece ends the data.
        if (!error.Ok() || length <= 0) break;
        if (!Write(transfer_.data(), length)) {
            Set(error, kChunkWriteFailed, target);
            break;
        }
    }
    if (!error.Ok()) return;
    const int64_t end = position_;
    const int64_t length = end - start;
    // The length field is a signed 32-bit count; a longer chunk could never be read back.
    if (length > INT32_MAX) {
        Set(error, kChunkWriteFailed, target);
        return;
    }
    source.SetChunkLength(length);
    // Seek to the length field, write it low byte first, then return to the end so the next chunk
    // follows; a chunk of 100 data bytes stores kChunkHeaderSize + 100.
    SeekTo(start + 4, error);
    if (!error.Ok()) return;
    const uint8_t field[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    if (!Write(field, 4)) {
        Set(error, kChunkWriteFailed, target);
        return;
    }
    SeekTo(end, error);
}

int64_t TChunkFileCreator::GetPosition() const {
    // -1 marks a creator with neither a file nor a buffer open.
    return fd_ < 0 && !inMemory_ ? -1 : position_;
}

void TChunkFileCreator::SeekTo(int64_t position, TChunkFileError& error) {
    Set(error, kChunkOk);
    if (fd_ < 0 && !inMemory_) {
        Set(error, kChunkNotOpen);
        return;
    }
    if (inMemory_) {
        // A memory seek may reach the buffer's end but not go beyond it.
        if (position < 0 || position > int64_t(bytes_.size())) {
            Set(error, kChunkSeekFailed);
            return;
        }
        position_ = position;
        return;
    }
    // lseek must land on exactly the asked offset.
    if (position < 0 || ::lseek(fd_, off_t(position), SEEK_SET) != off_t(position)) {
        Set(error, kChunkSeekFailed);
        return;
    }
    position_ = position;
}

void TChunkFileCreator::Close(TChunkFileError& error) {
    Set(error, kChunkOk);
    // A failing close is reported as a write failure.
    if (fd_ >= 0 && ::close(fd_) != 0) Set(error, kChunkWriteFailed, fileName_);
    fd_ = -1;
    inMemory_ = false;
    fileName_.clear();
}

// ---- reader

TChunkFileReader::~TChunkFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

void TChunkFileReader::Open(const std::string& fileName, TChunkFileError& error) {
    TChunkFileError ignored;
    Close(ignored);
    Set(error, kChunkOk);
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Only regular files are accepted; the size is taken once here and bounds every later read and
    // seek.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        Set(error, kChunkCannotOpen, fileName);
        return;
    }
    fileName_ = fileName;
    size_ = int64_t(info.st_size);
    position_ = 0;
}

void TChunkFileReader::OpenMemory(std::span<const uint8_t> bytes, const std::string& name) {
    TChunkFileError ignored;
    Close(ignored);
    inMemory_ = true;
    // A span is a view, so the caller's bytes must stay alive while they are read; `name` serves
    // only as the detail in error texts.
    memory_ = bytes;
    size_ = int64_t(bytes.size());
    position_ = 0;
    fileName_ = name;
}

void TChunkFileReader::Read(uint8_t* destination, int64_t capacity, TChunkFileError& error, int64_t count) {
    Set(error, kChunkOk);
    if (fd_ < 0 && !inMemory_) {
        Set(error, kChunkNotOpen);
        return;
    }
    // A count over capacity or beyond the bytes left fails before anything is read: with size 100
    // and position 90, a count of 20 fails.
    if (count < 0 || count > capacity || count > size_ - position_) {
        Set(error, kChunkReadFailed, fileName_);
        return;
    }
    if (inMemory_) {
        if (count > 0) std::memcpy(destination, memory_.data() + position_, size_t(count));
    } else if (!ReadAllFd(fd_, destination, count)) {
        // The descriptor's position is unknown now; the next seek sets it again.
        position_ = int64_t(::lseek(fd_, 0, SEEK_CUR));
        Set(error, kChunkReadFailed, fileName_);
        return;
    }
    position_ += count;
}

int64_t TChunkFileReader::GetPosition() const {
    return fd_ < 0 && !inMemory_ ? -1 : position_;
}

int64_t TChunkFileReader::GetSize() const {
    return fd_ < 0 && !inMemory_ ? 0 : size_;
}

void TChunkFileReader::SeekTo(int64_t position, TChunkFileError& error) {
    Set(error, kChunkOk);
    if (fd_ < 0 && !inMemory_) {
        Set(error, kChunkNotOpen);
        return;
    }
    // Seeking to exactly the end is allowed, so SkipRest after the last chunk succeeds.
    if (position < 0 || position > size_ ||
        (!inMemory_ && ::lseek(fd_, off_t(position), SEEK_SET) != off_t(position))) {
        Set(error, kChunkSeekFailed);
        return;
    }
    position_ = position;
}

void TChunkFileReader::Close(TChunkFileError& error) {
    Set(error, kChunkOk);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inMemory_ = false;
    memory_ = {};
    size_ = 0;
    position_ = 0;
    fileName_.clear();
}

// ---- chunk readers

void TChunkReader::ReadHeader(TChunkFileReader& reader, TChunkFileError& error) {
    reader_ = &reader;
    // The start is taken before the header, as the writer counts it, so start + length is the
    // chunk's end.
    startPosition_ = reader.GetPosition();
    chunkLength_ = 0;
    name_.clear();
    uint8_t header[kChunkHeaderSize];
    reader.Read(header, kChunkHeaderSize, error, kChunkHeaderSize);
    if (!error.Ok()) return;
    const std::string name(reinterpret_cast<const char*>(header), 4);
    const int64_t length = GetInt32(header + 4);
    // A length shorter than the header or reaching past the file is refused: at start 0 in a
    // 16-byte file a length of 20 fails. The name then stays empty, so Remaining reports 0.
    if (length < kChunkHeaderSize || startPosition_ + length > reader.GetSize()) {
        Set(error, kChunkBadLength, name);
        return;
    }
    name_ = name;
    chunkLength_ = length;
}

int64_t TChunkReader::Remaining() const {
    if (!reader_ || name_.empty()) return 0;
    // Clamped at 0 once the position has passed the chunk's end.
    return std::max<int64_t>(0, startPosition_ + chunkLength_ - reader_->GetPosition());
}

void TChunkReader::ReadData(uint8_t* destination, int64_t capacity, TChunkFileError& error, int64_t count) {
    Set(error, kChunkOk);
    if (!reader_) {
        Set(error, kChunkNotOpen);
        return;
    }
    // Keeps reads from running into the next chunk.
    if (count > Remaining()) {
        Set(error, kChunkBadLength, name_);
        return;
    }
    reader_->Read(destination, capacity, error, count);
}

void TChunkReader::SkipRest(TChunkFileError& error) {
    Set(error, kChunkOk);
    if (!reader_) {
        Set(error, kChunkNotOpen);
        return;
    }
    // Jumps to the chunk's end however much was read, so the next ReadHeader starts at the
    // following chunk.
    reader_->SeekTo(startPosition_ + chunkLength_, error);
}

void TFileBasedChunkReader::ExtractToFile(const std::string& fileName, TChunkFileError& error) {
    Set(error, kChunkOk);
    if (!reader_) {
        Set(error, kChunkNotOpen);
        return;
    }
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Set(error, kChunkCannotOpen, fileName);
        return;
    }
    std::vector<uint8_t> transfer(kChunkTransferSize);
    // Copies the unread rest of the chunk in transfer-sized pieces, stopping at the first read or
    // write error.
    int64_t remaining = Remaining();
    while (remaining > 0) {
        const int64_t n = std::min<int64_t>(remaining, kChunkTransferSize);
        reader_->Read(transfer.data(), kChunkTransferSize, error, n);
        if (!error.Ok()) break;
        if (!WriteAllFd(fd, transfer.data(), n)) {
            Set(error, kChunkWriteFailed, fileName);
            break;
        }
        remaining -= n;
    }
    // A close error is reported only when no earlier error is already set.
    if (::close(fd) != 0 && error.Ok()) Set(error, kChunkWriteFailed, fileName);
}

void TFileBasedChunkReader::ExtractToBytes(std::vector<uint8_t>& bytes, TChunkFileError& error) {
    Set(error, kChunkOk);
    bytes.clear();
    if (!reader_) {
        Set(error, kChunkNotOpen);
        return;
    }
    const int64_t remaining = Remaining();
    // MayAllocate is asked before sizing the vector for the rest of the chunk; on any failure
    // `bytes` ends empty.
    if (!MayAllocate(uint64_t(remaining))) {
        Set(error, kChunkReadFailed, reader_->FileName());
        return;
    }
    bytes.resize(size_t(remaining));
    reader_->Read(bytes.data(), remaining, error, remaining);
    if (!error.Ok()) bytes.clear();
}

} // namespace quillet
