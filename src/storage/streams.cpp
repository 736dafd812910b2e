/*
 * Reads and writes a byte stream as a run of block records. Each record is a kind byte and a
 * little-endian int32 raw length; kind 1 adds an int32 compressed length and the compressed bytes,
 * while kind 0 stores the raw bytes. The writer gathers data in a buffer of blockSize_ bytes and
 * turns it into a record whenever the buffer fills, and on Flush, Seek and Close. The reader loads
 * one record at a time into its own buffer and copies out of it. Both allocate their buffer on the
 * first nonempty transfer, report failure by returning false with a message in lastError_, and
 * retry system calls interrupted by a signal.
 */
#include "storage/streams.h"

#include "base/services.h"
#include "base/texts.h"
#include "crunch/crunch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace quillet {
namespace {

constexpr uint8_t kStored = 0;
constexpr uint8_t kCompressed = 1;
constexpr size_t kHeaderSize = 5;      // kind + raw length
constexpr size_t kPackedFieldSize = 4; // compressed length of a kind 1 block

std::string WithFile(const char* key, const std::string& fileName) {
    return Text(key) + " [" + fileName + "]";
}

// Little-endian, low byte first: 0x01020304 becomes 04 03 02 01. Values are cut to 32 bits.
void PutInt32(uint8_t* out, int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

// A set top bit yields a negative result, which LoadBlock rejects as a length below 1.
int32_t GetInt32(const uint8_t* in) {
    return static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                uint32_t(in[3]) << 24);
}

// Returns null when the memory budget refuses or when the nothrow new fails, so callers test a
// single result.
std::unique_ptr<uint8_t[]> AllocateBlock(int32_t blockSize) {
    if (!MayAllocate(uint64_t(blockSize))) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(blockSize)]);
}

// Output of memCompress must be released with memFree, not delete.
struct CrunchBlock {
    void operator()(void* block) const { memFree(block); }
};

} // namespace

// ---- writer ----

TCompressedFileWriter::TCompressedFileWriter(int32_t blockSize) : blockSize_(blockSize) {}

TCompressedFileWriter::~TCompressedFileWriter() {
    // A destructor cannot return the failure, so a failed final flush or close is shown to the
    // user here.
    if (fd_ >= 0 && !Close()) ShowError(lastError_);
}

bool TCompressedFileWriter::Fail(std::string message) {
    lastError_ = std::move(message);
    return false;
}

bool TCompressedFileWriter::Open(const std::string& fileName, bool create) {
    // Closing an earlier file flushes its pending block; if that fails, the new file is not
    // opened.
    if (fd_ >= 0 && !Close()) return false;
    lastError_.clear();
    fill_ = 0;
    if (blockSize_ < 1) return Fail(Text("STRING_CONST.storage.error.invalidBlockSize"));
    // Spill data is private to this user: created 0600.
    const int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
    int fd;
    // Without create, an existing file is opened untruncated and writing starts at offset 0 over
    // its old bytes.
    do
        fd = ::open(fileName.c_str(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(WithFile("STRING_CONST.001A", fileName));
    fd_ = fd;
    fileName_ = fileName;
    return true;
}

// write may transfer fewer bytes than asked, so the loop advances until all are out. A return of 0
// counts as failure so the loop cannot spin forever.
bool TCompressedFileWriter::WriteBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool TCompressedFileWriter::Write(const void* data, int64_t size) {
    lastError_.clear();
    if (fd_ < 0) return Fail(Text("STRING_CONST.general.error.fileNotOpened"));
    if (size < 0 || (data == nullptr && size > 0))
        return Fail(Text("STRING_CONST.storage.error.invalidSize"));
    if (size == 0) return true;
    if (!buffer_) {
        buffer_ = AllocateBlock(blockSize_);
        if (!buffer_) return Fail(Text("STRING_CONST.0016"));
    }
    const auto* source = static_cast<const uint8_t*>(data);
    int64_t remaining = size;
    while (remaining > 0) {
        // Fills the rest of the current block. With 65536-byte blocks, fill_ 60000 and size 10000,
        // 5536 bytes are copied, the block is flushed, and 4464 bytes start the next one.
        const int64_t chunk = std::min<int64_t>(remaining, blockSize_ - fill_);
        std::memcpy(buffer_.get() + fill_, source + (size - remaining), size_t(chunk));
        fill_ += chunk;
        remaining -= chunk;
        // After a failed flush the bytes not yet copied are dropped, and the caller sees false.
        if (fill_ >= blockSize_ && !Flush()) return false;
    }
    return true;
}

bool TCompressedFileWriter::Flush() {
    lastError_.clear();
    if (fd_ < 0) return Fail(Text("STRING_CONST.general.error.fileNotOpened"));
    if (fill_ == 0) return true;
    const int64_t rawLength = fill_;
    // The block leaves the buffer whatever happens: after a failure the caller abandons the record.
    fill_ = 0;

    // Compression is an optimisation: when memory is short the block is simply stored.
    std::unique_ptr<void, CrunchBlock> packed;
    int32_t packedLength = 0;
    // A budget estimate for the compressor; if it is refused, the block is stored raw. For 65536
    // raw bytes with 8-byte pointers it is 65536 + 4096 + 67 + 131072 = 200771.
    const uint64_t compressMemory =
        uint64_t(rawLength) + uint64_t(rawLength) / 16 + 67 + 16384 * sizeof(void*);
    if (MayAllocate(compressMemory)) {
        void* output = nullptr;
        packedLength = memCompress(buffer_.get(), int32_t(rawLength), &output);
        packed.reset(output);
        // A non-positive result or a missing output buffer also falls back to a stored block.
        if (packedLength <= 0 || !packed) packedLength = 0;
    }

    uint8_t header[kHeaderSize + kPackedFieldSize];
    header[0] = packedLength > 0 ? kCompressed : kStored;
    // The raw length follows the kind byte. The packed-length field exists only for kind 1
    // records, so a stored record's header is 5 bytes and a compressed one's is 9.
    PutInt32(header + 1, rawLength);
    size_t headerSize = kHeaderSize;
    if (packedLength > 0) {
        PutInt32(header + kHeaderSize, packedLength);
        headerSize += kPackedFieldSize;
    }
    const bool written =
        WriteBytes(header, headerSize) && (packedLength > 0 ? WriteBytes(packed.get(), size_t(packedLength))
                                                            : WriteBytes(buffer_.get(), size_t(rawLength)));
    // The record may be half written; fill_ is already 0, so a retry will not write it again.
    if (!written) return Fail(WithFile("STRING_CONST.001F", fileName_));
    return true;
}

bool TCompressedFileWriter::Seek(int64_t position) {
    lastError_.clear();
    if (fd_ < 0) return Fail(Text("STRING_CONST.general.error.fileNotOpened"));
    // Bytes still buffered belong where the previous position pointed.
    if (!Flush()) return false;
    if (position < 0 || ::lseek(fd_, off_t(position), SEEK_SET) < 0)
        return Fail(Text("STRING_CONST.storage.error.invalidPosition"));
    return true;
}

// Returns the file offset, which counts record headers and compressed bytes and excludes data
// still buffered. A closed file or failed lseek gives 0.
int64_t TCompressedFileWriter::GetPosition() {
    if (fd_ < 0) return 0;
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    return position < 0 ? 0 : int64_t(position);
}

bool TCompressedFileWriter::Close() {
    if (fd_ < 0) return true;
    // The descriptor is closed and cleared even when the flush fails; the flush's message is kept
    // in preference to the close's.
    const bool flushed = Flush();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (flushed && !closed) return Fail(WithFile("STRING_CONST.001F", fileName_));
    return flushed;
}

// ---- reader ----

TCompressedFileReader::TCompressedFileReader(int32_t blockSize) : blockSize_(blockSize) {}

TCompressedFileReader::~TCompressedFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool TCompressedFileReader::Fail(std::string message) {
    lastError_ = std::move(message);
    return false;
}

bool TCompressedFileReader::Open(const std::string& fileName) {
    lastError_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Emptying the buffer state keeps bytes from a previous file from being served.
    count_ = position_ = 0;
    if (blockSize_ < 1) return Fail(Text("STRING_CONST.storage.error.invalidBlockSize"));
    int fd;
    do
        fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(WithFile("STRING_CONST.001A", fileName));
    fd_ = fd;
    fileName_ = fileName;
    return true;
}

bool TCompressedFileReader::Seek(int64_t position) {
    lastError_.clear();
    if (fd_ < 0) return Fail(Text("STRING_CONST.general.error.fileNotOpened"));
    if (position < 0 || ::lseek(fd_, off_t(position), SEEK_SET) < 0)
        return Fail(Text("STRING_CONST.storage.error.invalidPosition"));
    // What was buffered came from the old position.
    count_ = position_ = 0;
    return true;
}

// Returns the bytes actually read, fewer only at end of file, or -1 with the message already set.
int64_t TCompressedFileReader::ReadBytes(void* destination, size_t size) {
    auto* bytes = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd_, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            lastError_ = WithFile("STRING_CONST.0037", fileName_);
            return -1;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    return int64_t(done);
}

bool TCompressedFileReader::LoadBlock() {
    const std::string endOfFile = Text("STRING_CONST.general.error.unexpectedEOF");
    uint8_t header[kHeaderSize];
    int64_t got = ReadBytes(header, kHeaderSize);
    if (got < 0) return false;
    if (got < int64_t(kHeaderSize)) return Fail(endOfFile);
    const int32_t rawLength = GetInt32(header + 1);
    // A raw length above blockSize_ would overflow buffer_. Any kind byte other than kCompressed
    // is read as a stored block.
    if (rawLength > blockSize_) return Fail(Text("STRING_CONST.general.error.compressionTypeMismatch"));
    if (rawLength < 1) return Fail(Text("STRING_CONST.general.error.decompressionFailed"));

    if (header[0] == kCompressed) {
        uint8_t field[kPackedFieldSize];
        got = ReadBytes(field, kPackedFieldSize);
        if (got < 0) return false;
        if (got < int64_t(kPackedFieldSize)) return Fail(endOfFile);
        const int32_t packedLength = GetInt32(field);
        // A compressed block is always shorter than its data; anything else is damage.
        if (packedLength < 1 || packedLength >= rawLength)
            return Fail(Text("STRING_CONST.general.error.decompressionFailed"));
        // packed_ only grows and is reused by later records.
        if (packed_.size() < size_t(packedLength)) {
            if (!MayAllocate(uint64_t(packedLength))) return Fail(Text("STRING_CONST.0016"));
            try {
                packed_.resize(size_t(packedLength));
            } catch (const std::bad_alloc&) {
                return Fail(Text("STRING_CONST.0016"));
            }
        }
        got = ReadBytes(packed_.data(), size_t(packedLength));
        if (got < 0) return false;
        if (got < packedLength) return Fail(endOfFile);
        // The block is accepted only if decompression yields exactly rawLength bytes.
        if (memDecompress(packed_.data(), packedLength, buffer_.get(), rawLength) != rawLength)
            return Fail(Text("STRING_CONST.general.error.decompressionFailed"));
    } else {
        got = ReadBytes(buffer_.get(), size_t(rawLength));
        if (got < 0) return false;
        if (got < rawLength) return Fail(endOfFile);
    }
    // count_ is set only after the whole record loaded, so a failure leaves the buffer empty.
    count_ = rawLength;
    position_ = 0;
    return true;
}

bool TCompressedFileReader::Read(void* destination, int64_t size) {
    lastError_.clear();
    if (fd_ < 0) return Fail(Text("STRING_CONST.general.error.fileNotOpened"));
    if (size < 0 || (destination == nullptr && size > 0))
        return Fail(Text("STRING_CONST.storage.error.invalidSize"));
    if (size == 0) return true;
    if (!buffer_) {
        buffer_ = AllocateBlock(blockSize_);
        if (!buffer_) return Fail(Text("STRING_CONST.0016"));
    }
    auto* target = static_cast<uint8_t*>(destination);
    int64_t remaining = size;
    while (remaining > 0) {
        // Copies across record boundaries. With count_ 100, position_ 90 and size 30, 10 bytes
        // come from this block, then a new block is loaded for the last 20.
        if (position_ == count_) {
            // A failed block leaves nothing behind that a later Read could mistake for data.
            count_ = position_ = 0;
            if (!LoadBlock()) return false;
        }
        const int64_t n = std::min(count_ - position_, remaining);
        std::memcpy(target + (size - remaining), buffer_.get() + position_, size_t(n));
        position_ += n;
        remaining -= n;
    }
    return true;
}

} // namespace quillet
