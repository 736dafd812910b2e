// Byte-level file access for the format readers and writers: a buffered reader with 64-bit positions,
// unbuffered writes, and a helper that saves through a temporary file so a failed save never
// damages the file it was meant to replace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFile {
public:
    static constexpr int64_t kBufferSize = 1048576;

    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Binds the name for the next OpenRead/CreateWrite/Erase; clears a pending error first.
    void AssignName(const std::string& name);
    const std::string& Name() const { return name_; }

    // Opens the existing file for reading only.
    bool OpenRead();
    // Creates or truncates the file, open for reading and writing.
    bool CreateWrite();
    bool IsOpen() const { return fd_ >= 0; }

    // Copies up to `count` bytes; `delivered` tells how many arrived (fewer only at the end of the file
    // or on an error). Returns false only on an operating-system error.
    bool Read(void* destination, int64_t count, int64_t& delivered);
    // True only when all `count` bytes arrived.
    bool ReadExact(void* destination, int64_t count);

    // Writes at the current position, past the read buffer. `written` < count means failure.
    bool Write(const void* source, int64_t count, int64_t& written);
    bool WriteAll(const void* source, int64_t count);

    // Moves to `position` (bytes from the start); empties the buffer. The end flag is set exactly when
    // the position is at or beyond the file size.
    bool Seek(int64_t position);
    // Position of the next byte to be read or written.
    int64_t GetPosition() const;
    bool Skip(int64_t count) { return Seek(GetPosition() + count); }
    // File size in bytes, -1 when not open or the size cannot be had.
    int64_t GetSize() const;
    bool AtEnd() const { return end_ && readIndex_ >= bufferCount_; }

    // Failures of Close and Erase are ignored, as nothing useful can follow them.
    void Close();
    // Deletes the (closed) file of the bound name.
    void Erase();

    // errno of the last failing call (0 when none since AssignName); text for logs and reports.
    int LastErrorCode() const { return error_; }
    std::string LastErrorText() const;

    // Takes over an already open descriptor (used by TSafeSave for its temporary file).
    void Adopt(int fd, const std::string& name);
    // The descriptor, for fsync/fchmod and the like (-1 when closed).
    int Handle() const { return fd_; }

private:
    bool Fill();
    void DropBuffer();
    bool Fail();

    std::string name_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t bufferCount_ = 0;
    int64_t readIndex_ = 0;
    int64_t filePosition_ = 0; // position of the descriptor, i.e. just past the buffered bytes
    bool end_ = false;
    int error_ = 0;
};

// Writes a file by way of a temporary file in the same folder. Commit renames it over the target only
// after every write succeeded; anything else (an error, a cancel, an early return) removes the
// temporary file and leaves the old target byte for byte as it was.
class TSafeSave {
public:
    explicit TSafeSave(std::string target);
    ~TSafeSave();
    TSafeSave(const TSafeSave&) = delete;
    TSafeSave& operator=(const TSafeSave&) = delete;

    // Creates the temporary file; false when the folder is not writable.
    bool Begin();
    TFile& File() { return file_; }
    // Flushes, closes and renames over the target. The new file keeps the old file's permission bits
    // when there was one. False leaves the old file untouched.
    bool Commit();
    // Removes the temporary file without touching the target.
    void Abandon();
    const std::string& Target() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
    TFile file_;
    bool active_ = false;
};

// Whole-file helpers built on the two classes above. ReadWholeFile asks the memory budget before
// allocating; errors come back as the text table's message followed by " [file name]".
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes, std::string& error);
bool SaveWholeFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error);

// The alpha companion's name: ".alpha" inserted before the last dot of the file name itself (never a
// dot in a folder name); a name without an extension gets ".alpha" appended.
std::string AlphaFileName(const std::string& name);
// The name with its extension (if any) replaced by `extension` (given with its dot, e.g. ".pal").
std::string ReplaceExtension(const std::string& name, const std::string& extension);
// Lower-case extension of the file name, with its dot ("" when there is none).
std::string LowerExtension(const std::string& name);

} // namespace quillet
