// RIFF AVI video on plain pictures: a reader of the uncompressed (8-bit with palette, 16, 24 and 32 bits,
// bit fields included) and RLE8 video forms as other programs write them, and a writer of the same forms
// with an idx1 index and the OpenDML extension (further 'AVIX' RIFF chunks with their own indexes) once a
// RIFF chunk would outgrow its limit. Only the first video stream is read; audio and other streams are
// skipped. The reader checks every chunk size against the bytes really there and every picture size
// against the model's limits; the writer goes through a temporary file, so a failed or abandoned file
// never replaces the old one.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFile;
class TSafeSave;

constexpr int kAviMaxFrames = 9999;
// Where a RIFF chunk of a written file ends and the next 'AVIX' chunk begins.
constexpr int64_t kAviRiffLimit = int64_t(1) << 30;

// The written pixel forms. The 8-bit forms store one palette for the whole stream.
enum class TAviForm { Rgb24, Rgb32, Rgb16, Indexed8, Rle8 };

// The form a compressor handler code stands for: 0 (no compressor) and unknown codes write 24-bit
// frames; "mrle" and "RLE8" RLE8; "DIB8", "DB16" and "DB32" the other uncompressed depths.
TAviForm AviFormOfHandler(uint32_t handler);
uint32_t AviHandlerOfForm(TAviForm form);

// The compressor options remembered between saves (the settings' "AVICO_" values). Only the handler
// (which form is written) and the key-frame spacing of RLE8 apply to the forms written here.
struct TAviCompressorOptions {
    uint32_t flags = 14;
    uint32_t handler = 0;
    int32_t quality = -1;
    int32_t keyFrameEvery = -1; // RLE8: every n-th frame whole, the others as changes (-1, 0, 1: all whole)
    int32_t bytesPerSecond = 0;
    int32_t interleaveEvery = 1;
};

// What the headers say about the video stream, after checking.
struct AviInfo {
    int32_t width = 0;
    int32_t height = 0;
    int frameCount = 0;  // video samples found in the movie lists (at most kAviMaxFrames)
    int bitsPerPixel = 0;
    uint32_t compression = 0; // 0 uncompressed, 1 RLE8, 3 bit fields
    uint32_t scale = 0, rate = 0;
    uint32_t microSecondsPerFrame = 0;
    uint16_t delay = 0;  // milliseconds per sample: round(1000 × scale / rate), else the main header's
    int paletteColours = 0;
    bool topDown = false;
};

// Milliseconds per sample for a stream rate of rate / scale samples a second (the main header's
// microseconds per frame when the rate is 0); 0 when neither says; at most 65535.
uint16_t AviDelay(uint32_t scale, uint32_t rate, uint32_t microSecondsPerFrame);

// One decoded sample: an indexed picture for the 8-bit forms, a true-colour one otherwise.
struct AviFrame {
    bool indexed = false;
    IndexedImage indexedImage;
    RgbaImage rgba;
};

class AviReader {
public:
    AviReader();
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    // Opens the file and reads its headers and indexes. Returns an error text, empty on success.
    std::string Open(const std::string& fileName);
    std::string OpenMemory(std::vector<uint8_t> bytes);
    const AviInfo& Info() const { return info_; }

    // Decodes the next sample. RLE8 samples patch the previous picture, an empty sample repeats it and
    // palette changes apply from the sample that follows them. On an error nothing further is read.
    std::string ReadFrame(AviFrame& frame);

private:
    struct Sample {
        int64_t offset = 0; // of the data
        uint32_t size = 0;
        bool paletteChange = false;
    };
    std::string Parse();
    bool ReadAt(int64_t offset, void* destination, int64_t count);
    std::string ParseHeaders(int64_t begin, int64_t end);
    std::string ParseStreamList(int64_t begin, int64_t end, int stream);
    void ScanMovie(int64_t begin, int64_t end, int depth);
    void ApplyPaletteChange(const std::vector<uint8_t>& bytes);
    std::string Decode(const std::vector<uint8_t>& bytes, AviFrame& frame);

    std::unique_ptr<TFile> file_;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    int64_t size_ = 0;

    AviInfo info_;
    int videoStream_ = -1;
    bool haveFormat_ = false;
    uint32_t masks_[3] = {};
    TPaletteEntries palette_{};
    std::vector<Sample> samples_;
    size_t next_ = 0;
    int framesRead_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> plane_; // the running 8-bit picture (RLE8 patches it)
    AviFrame last_;
    bool haveLast_ = false;
};

struct AviWriteOptions {
    TAviForm form = TAviForm::Rgb24;
    uint32_t rate = 50;
    uint32_t scale = 1;
    int keyFrameEvery = 1;
    int64_t riffLimit = kAviRiffLimit; // smaller values only to try the OpenDML path without a huge file
};

class AviWriter {
public:
    AviWriter();
    ~AviWriter(); // abandons an unfinished file: the old target stays as it was
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Starts a file (through a temporary file, renamed on Finish) or a memory image of width × height.
    // The 8-bit forms take `palette` as the stream's palette.
    std::string Create(const std::string& fileName, int32_t width, int32_t height, const AviWriteOptions& options,
                       const TPaletteEntries& palette);
    std::string CreateMemory(int32_t width, int32_t height, const AviWriteOptions& options,
                             const TPaletteEntries& palette);

    // Appends the picture (of the created size) as `repeat` samples (at least 1). The 8-bit forms refuse a
    // picture whose palette differs from the stream's.
    std::string AddFrame(const IndexedImage& picture, int repeat = 1);
    // Closes the indexes and headers and renames the temporary file over the target.
    std::string Finish();
    int SamplesWritten() const { return samples_; }
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    struct IndexEntry {
        int64_t offset; // of the chunk header
        uint32_t size;
        bool key;
    };
    struct RiffPart {
        int64_t riffStart = 0;
        int64_t moviStart = 0; // of the LIST header
        std::vector<IndexEntry> entries;
        int64_t indexOffset = 0; // of its standard index chunk
        uint32_t indexSize = 0;
    };
    std::string Start(int32_t width, int32_t height, const AviWriteOptions& options, const TPaletteEntries& palette);
    bool Emit(const std::vector<uint8_t>& bytes);
    bool Patch(int64_t offset, const std::vector<uint8_t>& bytes);
    bool CloseRiff();
    bool OpenAvix();
    void EncodeSample(const IndexedImage& picture, bool key, std::vector<uint8_t>& data);

    std::unique_ptr<TSafeSave> save_;
    std::vector<uint8_t> bytes_;
    bool inMemory_ = false;
    bool open_ = false;
    std::string name_;

    int32_t width_ = 0, height_ = 0;
    AviWriteOptions options_;
    TPaletteEntries palette_{};
    int64_t written_ = 0;
    int samples_ = 0;
    int pictures_ = 0;
    std::vector<RiffPart> parts_;
    int64_t superIndexOffset_ = 0;
    int64_t mainHeaderOffset_ = 0;
    int64_t streamHeaderOffset_ = 0;
    int64_t extendedHeaderOffset_ = 0;
    std::vector<uint8_t> previous_; // the last picture's pixels, for RLE8 change frames
};

// Whole-file helpers on memory: every sample as a true-colour picture (indexed ones through their
// palette), and the writer over a list of pictures.
std::string DecodeAvi(std::vector<uint8_t> bytes, std::vector<RgbaImage>& frames, uint16_t& delay);
std::string EncodeAvi(const std::vector<IndexedImage>& frames, const AviWriteOptions& options,
                      std::vector<uint8_t>& bytes);

// The stream rate for a range of frame delays (milliseconds): each delay taken down to a multiple of 20;
// the step h is the greatest common divisor of those that are not 0 (20 when all are), taken back to a
// divisor of 1000 above one second and to 20 below 20 ms. rate / scale = 1000 / h, reduced.
void AviRateForDelays(const std::vector<uint16_t>& delays, uint32_t& rate, uint32_t& scale);
// How many samples a frame of `delay` milliseconds is written as at rate / scale: round half to even of
// (delay taken down to a multiple of 20) × rate / (1000 × scale), at least 1.
int AviRepeatsForDelay(uint16_t delay, uint32_t rate, uint32_t scale);

} // namespace quillet
