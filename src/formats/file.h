// Byte-level file access for the format readers and writers: a buffered reader with 64-bit positions,
// unbuffered writes, and a helper that saves through a temporary file so a failed save never
// damages the file it was meant to replace. A name can be bound to bytes in memory for a while
// (TByteSpanFile), so every reader can be driven without a file on disk.
//
// Saving follows three rules: a symbolic link is saved through (its target gets the new bytes), a
// target the user may not write is refused as opening it for writing would be, and temporary files
// of our own naming left beside a target by a killed save go when the next save of it succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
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

    // Opens the existing file (or the bytes bound to the name by a TByteSpanFile) for reading only.
    bool OpenRead();
    // Creates or truncates the file, open for reading and writing.
    bool CreateWrite();
    bool IsOpen() const { return fd_ >= 0 || span_ != nullptr; }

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
    const uint8_t* span_ = nullptr; // reading bytes bound to the name instead of a descriptor
    int64_t spanSize_ = 0;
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

    // Creates the temporary file; false when the folder is not writable or the target is write
    // protected. A symbolic link target is followed first: the file it names is what gets replaced.
    bool Begin();
    TFile& File() { return file_; }
    // Flushes, closes and renames over the target. The new file keeps the old file's permission bits
    // when there was one. False leaves the old file untouched. Success also removes stale temporary
    // files of this target.
    bool Commit();
    // Removes the temporary file without touching the target.
    void Abandon();
    // The file that is replaced: the given name with symbolic links followed (after Begin).
    const std::string& Target() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
    TFile file_;
    bool active_ = false;
};

// Binds `name` to `bytes` for this object's lifetime: TFile::OpenRead of that name (and so every reader
// built on it) reads the bytes instead of a file. The bytes must outlive the object. Meant for input
// that is already in memory (fuzzing, checks of a byte buffer); names are compared exactly.
class TByteSpanFile {
public:
    TByteSpanFile(std::string name, std::span<const uint8_t> bytes);
    ~TByteSpanFile();
    TByteSpanFile(const TByteSpanFile&) = delete;
    TByteSpanFile& operator=(const TByteSpanFile&) = delete;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// The file a save of `name` replaces: symbolic links followed (relative ones from their own folder),
// also when the last one dangles. A loop of links gives the name itself.
std::string ResolveSaveTarget(const std::string& name);
// True when `name` is an existing file that the user may not write: no write permission bit set at
// all (also for root, who could write it anyway), or no permission for this user.
bool IsWriteProtected(const std::string& name);
// A private temporary name beside `target` in the naming pattern of our saves, created empty and
// held locked through `fd` (closing it releases the name for the stale-file sweep). Empty on failure.
std::string ReserveTemporaryBeside(const std::string& target, int& fd);
// Removes files of our temporary naming pattern beside `target` that no running save holds.
void RemoveStaleTemporaries(const std::string& target);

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
