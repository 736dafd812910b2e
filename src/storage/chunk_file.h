// Chunk files: a flat run of named records, each "name (4 bytes), length (int32 LE, counting these 8
// header bytes), data", with no file header, padding or nesting. The writer streams a chunk's data from
// its source (memory blocks or a whole file) through one transfer buffer and patches the length in
// afterwards, so a source never needs to know its size in advance. The reader hands out one chunk at a
// time: a fixed-size prefix through ReadData, the rest copied out to a file or a byte vector.
//
// Both ends work on a file or on bytes in memory (a chunk file inside another file, fuzzing). Every
// operation reports through a TChunkFileError and never throws. The reader trusts no length: a chunk
// shorter than its header, or reaching past the end of the bytes it was opened on, is code 7, and no
// read of a chunk's data goes past that chunk's end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillet {

enum : uint8_t {
    kChunkOk = 0,
    kChunkNotOpen = 1,     // "File is not opened for reading."
    kChunkCannotOpen = 2,  // a file cannot be opened or created; detail: that file
    kChunkReadFailed = 3,  // detail: the chunk file
    kChunkWriteFailed = 4, // detail: the file being written
    kChunkBadName = 5,     // a name that is not four characters; detail: the name
    kChunkSeekFailed = 6,
    kChunkBadLength = 7, // a length below the header size or past the end; detail: the chunk's name
};

struct TChunkFileError {
    uint8_t code = kChunkOk;
    std::string detail;
    bool Ok() const { return code == kChunkOk; }
};

// The user's message for a status: the code's text, then " (detail)" when both are non-empty.
void ChunkFileErrorToText(const TChunkFileError& error, std::string& text);
std::string ChunkFileErrorToText(const TChunkFileError& error);

constexpr int32_t kChunkHeaderSize = 8;
constexpr int32_t kChunkTransferSize = 128000;

// ---- data sources of one chunk

// Delivers its leading memory block (not owned), then nothing.
class TChunkCreator {
public:
    virtual ~TChunkCreator() = default;
    void SetData(const void* data, int32_t length);
    // Copies up to `capacity` bytes to `destination`; `length` 0 means the source is exhausted.
    virtual void GetNextData(uint8_t* destination, int32_t capacity, TChunkFileError& error, int32_t& length);

    void SetStartPosition(int64_t position) { startPosition_ = position; }
    int64_t GetStartPosition() const { return startPosition_; }
    void SetChunkLength(int64_t length) { chunkLength_ = length; }
    int64_t GetChunkLength() const { return chunkLength_; }

protected:
    const uint8_t* data_ = nullptr;
    int32_t dataLength_ = 0;
    int32_t delivered_ = 0;
    int64_t startPosition_ = -1;
    int64_t chunkLength_ = 0;
};

// After the leading data, the whole of a named file (opened on first need, closed on destruction).
class TFileBasedChunkCreator : public TChunkCreator {
public:
    ~TFileBasedChunkCreator() override;
    void SetFileName(const std::string& name);
    void GetNextData(uint8_t* destination, int32_t capacity, TChunkFileError& error, int32_t& length) override;

private:
    void CloseFile();
    std::string fileName_;
    int fd_ = -1;
};

// After the leading data, a second memory block (not owned).
class TMemoryBasedChunkCreator : public TChunkCreator {
public:
    void SetMemory(const void* data, int64_t length);
    void GetNextData(uint8_t* destination, int32_t capacity, TChunkFileError& error, int32_t& length) override;

private:
    const uint8_t* memory_ = nullptr;
    int64_t memoryLength_ = 0;
    int64_t memoryDelivered_ = 0;
};

// ---- the writer

class TChunkFileCreator {
public:
    TChunkFileCreator();
    ~TChunkFileCreator();
    TChunkFileCreator(const TChunkFileCreator&) = delete;
    TChunkFileCreator& operator=(const TChunkFileCreator&) = delete;

    // Creates (or truncates) the file; code 2 with the name on failure.
    void Open(const std::string& fileName, TChunkFileError& error);
    // Writes into a byte vector instead; TakeBytes hands it over.
    void OpenMemory(TChunkFileError& error);
    // Appends one chunk holding everything `source` delivers. A source error or a failed write ends
    // it with the length field left at 0.
    void AddChunk(const std::string& name, TChunkCreator& source, TChunkFileError& error);
    int64_t GetPosition() const;
    void SeekTo(int64_t position, TChunkFileError& error);
    // Closes the file (or ends the memory image) and forgets its name; code 4 when the final flush of
    // the file failed.
    void Close(TChunkFileError& error);
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    bool Write(const void* data, int64_t count);

    std::vector<uint8_t> transfer_;
    int fd_ = -1;
    bool inMemory_ = false;
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
    std::string fileName_;
};

// ---- the reader

class TChunkFileReader {
public:
    TChunkFileReader() = default;
    virtual ~TChunkFileReader();
    TChunkFileReader(const TChunkFileReader&) = delete;
    TChunkFileReader& operator=(const TChunkFileReader&) = delete;

    void Open(const std::string& fileName, TChunkFileError& error);
    // Reads `bytes` in place (they must outlive the reader); `name` stands in for the file's name in
    // messages.
    void OpenMemory(std::span<const uint8_t> bytes, const std::string& name);
    // Exactly `count` bytes (count ≤ capacity) or code 3.
    virtual void Read(uint8_t* destination, int64_t capacity, TChunkFileError& error, int64_t count);
    int64_t GetPosition() const;
    int64_t GetSize() const;
    void SeekTo(int64_t position, TChunkFileError& error);
    void Close(TChunkFileError& error);
    const std::string& FileName() const { return fileName_; }

private:
    int fd_ = -1;
    std::span<const uint8_t> memory_;
    bool inMemory_ = false;
    int64_t position_ = 0;
    int64_t size_ = 0;
    std::string fileName_;
};

class TChunkReader {
public:
    virtual ~TChunkReader() = default;
    // Reads the name and length at the reader's position and checks the length against the header
    // size and the bytes there are. After any failure the name is empty.
    virtual void ReadHeader(TChunkFileReader& reader, TChunkFileError& error);
    // Reads `count` bytes of the chunk's data; code 7 when they would pass the chunk's end.
    virtual void ReadData(uint8_t* destination, int64_t capacity, TChunkFileError& error, int64_t count);
    // Moves the reader to the start of the next chunk.
    void SkipRest(TChunkFileError& error);
    // Bytes of this chunk not read yet.
    int64_t Remaining() const;

    void GetName(std::string& text) const { text = name_; }
    const std::string& Name() const { return name_; }
    int64_t GetChunkLength() const { return chunkLength_; }
    int64_t GetStartPosition() const { return startPosition_; }

protected:
    int64_t startPosition_ = -1;
    int64_t chunkLength_ = 0;
    std::string name_;
    TChunkFileReader* reader_ = nullptr;
};

class TFileBasedChunkReader : public TChunkReader {
public:
    // Copies the rest of the chunk into a new file (an existing one is truncated); afterwards the
    // reader stands at the next chunk.
    void ExtractToFile(const std::string& fileName, TChunkFileError& error);
    // The same into memory, asking the memory budget first.
    void ExtractToBytes(std::vector<uint8_t>& bytes, TChunkFileError& error);
};

} // namespace quillet
