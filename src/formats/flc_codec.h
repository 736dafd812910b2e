// FLI/FLC animation codec on plain pixel planes. The reader decodes frame by frame into a plane the
// caller keeps between calls (delta frames patch the previous picture); the writer takes frames one by
// one and closes the loop with a ring frame. Both work on a file or on a byte vector in memory.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFile;
class TSafeSave;

constexpr int kFlcMaxFrames = 9999;
constexpr int32_t kFlcMaxSide = 32768;

// What the 128-byte header says, after checking.
struct FlcHeader {
    int32_t width = 0;
    int32_t height = 0;
    int frameCount = 0;     // frames to read: the header's count capped at kFlcMaxFrames and at the
                            // number of 16-byte frame headers the file's length can hold (at least 1)
    int fileFrameCount = 0; // the header's count as stored
    uint16_t speed = 0;     // default delay (ms in FLC, 1/70 s in FLI, taken unchanged)
    bool isFlc = false;     // magic 0xAF12; 0xAF11 is FLI
};

class FlcReader {
public:
    FlcReader();
    ~FlcReader();
    FlcReader(const FlcReader&) = delete;
    FlcReader& operator=(const FlcReader&) = delete;

    // Opens the file and checks its header. Returns an error text, empty on success.
    std::string Open(const std::string& fileName);
    // The same on bytes already in memory (project files, undo data, fuzzing).
    std::string OpenMemory(std::vector<uint8_t> bytes);

    const FlcHeader& Header() const { return header_; }
    int FramesRead() const { return framesRead_; }
    bool Done() const { return framesRead_ >= header_.frameCount; }

    // Decodes the next frame. `plane` is resized to the FLIC size on the first frame and must keep the
    // previous picture on later calls; `palette` receives the running palette (entries not set by the
    // file stay black). `delay` is the frame's own delay or the header speed. On an error the plane keeps
    // what was decoded before it, and no further frame can be read.
    std::string ReadFrame(IndexedImage& plane, uint16_t& delay);

private:
    std::string ReadHeader();
    bool ReadBytes(void* destination, int64_t count);
    bool SeekTo(int64_t position);
    std::string DecodeChunks(IndexedImage& plane, uint16_t chunkCount, int64_t bodySize);

    std::unique_ptr<TFile> file_;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    int64_t position_ = 0; // memory read position
    int64_t size_ = 0;
    std::string name_;

    FlcHeader header_;
    int framesRead_ = 0;
    int64_t nextFrame_ = 128;
    bool failed_ = false;
    uint8_t palette_[768] = {};
    std::vector<uint8_t> block_;
};

class FlcWriter {
public:
    FlcWriter();
    ~FlcWriter(); // abandons an unfinished file: the old target stays as it was
    FlcWriter(const FlcWriter&) = delete;
    FlcWriter& operator=(const FlcWriter&) = delete;

    // Starts a file (written through a temporary file, renamed on Finish) or a memory image of
    // `width` × `height`, taken from (left, top) of every frame added.
    std::string Create(const std::string& fileName, int32_t width, int32_t height, int32_t left = 0,
                       int32_t top = 0);
    std::string CreateMemory(int32_t width, int32_t height, int32_t left = 0, int32_t top = 0);

    // Appends one frame. The frame must cover the rectangle given at creation; at most kFlcMaxFrames.
    std::string AddFrame(const IndexedImage& frame, uint16_t delay);

    // Writes the ring frame (when there are two frames or more) and the final header, then renames the
    // temporary file over the target. Stopping early (a cancel) and calling Finish gives a consistent file.
    std::string Finish();

    int FramesWritten() const { return frames_; }
    // The finished memory image.
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    std::string Start(int32_t width, int32_t height, int32_t left, int32_t top);
    std::string Emit(const std::vector<uint8_t>& bytes);
    void EncodeFirst(const uint8_t* pixels, const uint8_t* rgb, uint16_t delay);
    void EncodeDelta(const uint8_t* previous, const uint8_t* next, const uint8_t* nextRgb, uint16_t delay);

    std::unique_ptr<TSafeSave> save_;
    std::vector<uint8_t> bytes_;
    bool inMemory_ = false;
    bool open_ = false;
    std::string name_;

    int32_t width_ = 0, height_ = 0, left_ = 0, top_ = 0;
    int frames_ = 0;
    int64_t written_ = 0;
    int64_t secondFrameOffset_ = 0;
    uint16_t firstDelay_ = 0;
    std::vector<uint8_t> first_, previous_, current_;
    uint8_t firstRgb_[768] = {};
    uint8_t runningRgb_[768] = {};
    std::vector<uint8_t> out_; // the frame being built
};

// Whole-animation helpers on memory: every frame as its own full picture with the running palette.
std::string DecodeFlc(std::vector<uint8_t> bytes, std::vector<IndexedImage>& frames,
                      std::vector<uint16_t>& delays);
std::string EncodeFlc(const std::vector<IndexedImage>& frames, const std::vector<uint16_t>& delays,
                      std::vector<uint8_t>& bytes);

} // namespace quillet
