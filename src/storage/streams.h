// Block-compressed file streams for the program's private spill files (undo data, the previous-mask
// file). The byte stream is cut into blocks of a caller-chosen size; each block is stored LZO1X
// compressed, or as it is where compression does not pay:
//
//   kind (1 byte: 1 compressed, anything else stored), raw length (int32 LE, 1..block size),
//   [kind 1 only: compressed length (int32 LE, 1..raw length - 1)], data.
//
// There is no file header; a record starts at a block boundary because its writer flushes at its end,
// so several records can share one file, each found again by the position stored after its writer's
// Flush. A reader must use a block size at least as large as the writer's.
//
// Failures come back as false results; GetLastError gives the message (already translated).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFileWriter {
public:
    virtual ~TFileWriter() = default;
    // With `create` the file is created or truncated; otherwise an existing file is opened at its start.
    virtual bool Open(const std::string& fileName, bool create) = 0;
    // Buffers the bytes, writing every block that fills up. False at the first failed block.
    virtual bool Write(const void* data, int64_t size) = 0;
    // Writes the buffered bytes as one block (nothing when empty).
    virtual bool Flush() = 0;
    // Absolute position for the next block; pending bytes are flushed first.
    virtual bool Seek(int64_t position) = 0;
    // Position after the last flushed block; 0 when no file is open.
    virtual int64_t GetPosition() = 0;
    virtual void GetLastError(std::string& text) const = 0;
    // Flushes and closes the file; false if either failed. Clients call it (or Flush) themselves so
    // that a failure reaches them rather than the destructor.
    virtual bool Close() = 0;
};

class TFileReader {
public:
    virtual ~TFileReader() = default;
    virtual bool Open(const std::string& fileName) = 0;
    // Absolute position of the next block to read; anything still buffered is dropped.
    virtual bool Seek(int64_t position) = 0;
    // Delivers exactly `size` bytes or fails; after a failure the reader's position is undefined.
    virtual bool Read(void* destination, int64_t size) = 0;
    virtual void GetLastError(std::string& text) const = 0;
};

class TCompressedFileWriter final : public TFileWriter {
public:
    // `blockSize` must be at least 1; every full block carries exactly that many raw bytes.
    explicit TCompressedFileWriter(int32_t blockSize);
    // Flushes and closes a file that is still open; a failure then goes to the error box, as nobody
    // is left to hear it.
    ~TCompressedFileWriter() override;
    TCompressedFileWriter(const TCompressedFileWriter&) = delete;
    TCompressedFileWriter& operator=(const TCompressedFileWriter&) = delete;

    bool Open(const std::string& fileName, bool create) override;
    bool Write(const void* data, int64_t size) override;
    bool Flush() override;
    bool Seek(int64_t position) override;
    int64_t GetPosition() override;
    void GetLastError(std::string& text) const override { text = lastError_; }
    bool Close() override;

private:
    bool Fail(std::string message);
    bool WriteBytes(const void* data, size_t size);

    int fd_ = -1;
    std::string fileName_;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t fill_ = 0;
    const int32_t blockSize_;
    std::string lastError_;
};

class TCompressedFileReader final : public TFileReader {
public:
    explicit TCompressedFileReader(int32_t blockSize);
    ~TCompressedFileReader() override;
    TCompressedFileReader(const TCompressedFileReader&) = delete;
    TCompressedFileReader& operator=(const TCompressedFileReader&) = delete;

    bool Open(const std::string& fileName) override;
    bool Seek(int64_t position) override;
    bool Read(void* destination, int64_t size) override;
    void GetLastError(std::string& text) const override { text = lastError_; }

private:
    bool Fail(std::string message);
    bool LoadBlock();
    // Reads up to `size` bytes; -1 on an I/O error (message set), else the count (short at the end).
    int64_t ReadBytes(void* destination, size_t size);

    int fd_ = -1;
    std::string fileName_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::vector<uint8_t> packed_; // compressed bytes of the current block, kept for the next one
    int64_t count_ = 0;
    int64_t position_ = 0;
    const int32_t blockSize_;
    std::string lastError_;
};

} // namespace quillet
