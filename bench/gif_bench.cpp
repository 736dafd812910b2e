// GIF encoding and decoding of a 300-frame 640x480 animation, side by side with giflib in the same
// process (decoding our file; encoding every frame whole, as giflib leaves optimisation to its caller)
// and with gifsicle -O1 optimising giflib's file (whole process). Sizes are reported as counters;
// "giflib_over_ours" above 1 means we are faster, "ours_over_gifsicle_O1" below 1 means our file is
// smaller.
#include "base/services.h"
#include "formats/gif_codec.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quillet::IndexedImage;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// mkdtemp replaces the XXXXXX in place with a unique name, which is why it is given the string's
// own buffer. The folder is made once, and the benchmark binary aborts if mkdtemp fails.
std::string Folder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-gifbench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return pattern;
    }();
    return folder;
}

// Frame i: bands of colour with a moving 64 x 64 block and a drifting noise strip, one palette.
const std::vector<IndexedImage>& Frames() {
    // All 300 frames of 640 × 480 bytes, about 92 MB in total, are built once and shared by every
    // encode.
    static std::vector<IndexedImage> frames = [] {
        std::vector<IndexedImage> out(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            IndexedImage& f = out[size_t(i)];
            f.width = kWidth;
            f.height = kHeight;
            f.pixels.resize(size_t(kWidth) * kHeight);
            // Each frame gets the same palette, so one global table describes the whole animation;
            // GiflibEncode takes it from frame 0.
            for (int c = 0; c < 256; ++c)
                f.palette[size_t(c)] = {uint8_t(c), uint8_t((c * 3) & 255), uint8_t(255 - c), 0};
            // The background value is (y / 16) * 4 + x / 64. For example, x = 130 and y = 40 give
            // 2 * 4 + 2 = 10, and the largest value is 29 * 4 + 9 = 125.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    f.pixels[size_t(y) * kWidth + size_t(x)] = uint8_t((y / 16) * 4 + (x / 64));
            // The block moves 5 px right and 3 px down per frame. The modulo wraps it so it stays
            // inside the frame. For example, frame 200 gives bx = 1000 % 576 = 424 and by = 600 %
            // 416 = 184.
            const int bx = (i * 5) % (kWidth - 64), by = (i * 3) % (kHeight - 64);
            for (int y = by; y < by + 64; ++y)
                for (int x = bx; x < bx + 64; ++x)
                    f.pixels[size_t(y) * kWidth + size_t(x)] = uint8_t(100 + ((x ^ y) & 15));
            // The noise is seeded from the frame index, so the frames are repeatable while each
            // one differs. seed >> 28 lies in 0..15, giving strip values 200..215 in every other
            // column of 8 rows.
            uint32_t seed = uint32_t(i) * 2654435761u;
            const int sy = (i * 2) % (kHeight - 8);
            for (int y = sy; y < sy + 8; ++y)
                for (int x = 0; x < kWidth; x += 2) {
                    seed = seed * 1103515245u + 12345u;
                    f.pixels[size_t(y) * kWidth + size_t(x)] = uint8_t(200 + (seed >> 28));
                }
        }
        return out;
    }();
    return frames;
}

// Every frame is given the same delay value and default options. The whole animation is encoded
// anew on each call.
std::vector<uint8_t> Ours() {
    quillet::GifWriteOptions options;
    return quillet::EncodeGif(Frames(), std::vector<uint16_t>(kFrames, 40), options);
}

void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// giflib writing every frame whole with the same global table and delays.
std::string GiflibEncode() {
    const std::string name = Folder() + "/giflib.gif";
    int error = 0;
    // Passing false means giflib does not refuse an existing file, so a file left by an earlier
    // run is overwritten.
    GifFileType* gif = EGifOpenFileName(name.c_str(), false, &error);
    if (!gif) std::abort();
    GifColorType colours[256];
    for (int c = 0; c < 256; ++c) {
        const auto& e = Frames()[0].palette[size_t(c)];
        colours[c] = {e.red, e.green, e.blue};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // Selects GIF89, which the graphics control extensions written below need.
    EGifSetGifVersion(gif, true);
    // Colour resolution 8, background index 0, and the 256-entry global map built above.
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    for (const IndexedImage& f : Frames()) {
        // GIF delays are in hundredths of a second, so 4 means 40 ms. The fields are no disposal
        // method, no user input and no transparent colour.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 4, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        // Each frame covers the full screen at 0,0, is not interlaced, and has no local map.
        EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
        // Rows are written one at a time. The const_cast is there only because EGifPutLine takes a
        // non-const pointer.
        for (int y = 0; y < kHeight; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(f.pixels.data() + size_t(y) * kWidth), kWidth);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return name;
}

// giflib reading a file into its raster images (composition is left to its caller).
void GiflibDecode(const std::string& name) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(name.c_str(), &error);
    // DGifSlurp decodes every image into SavedImages. Reading one byte of the last raster then
    // keeps the decode observable.
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    benchmark::DoNotOptimize(gif->SavedImages[gif->ImageCount - 1].RasterBits[0]);
    DGifCloseFile(gif, &error);
}

// Only our encoder runs in the timed loop. giflib and gifsicle each run once afterwards under
// steady_clock, and their results go into counters.
void BM_Encode(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    for (auto _ : state)
        bytes = Ours();
    state.counters["bytes"] = double(bytes.size());
    const auto start = std::chrono::steady_clock::now();
    const std::string giflib = GiflibEncode();
    const double giflibSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string optimised = Folder() + "/gifsicle.gif";
    const auto gsStart = std::chrono::steady_clock::now();
    // The command runs through the shell, so its time includes process start-up. A non-zero exit
    // aborts the whole binary.
    if (std::system(("gifsicle -O1 " + giflib + " -o " + optimised).c_str()) != 0) std::abort();
    const double gifsicleSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - gsStart).count();
    state.counters["giflib_whole_frames_s"] = giflibSeconds;
    state.counters["gifsicle_O1_s"] = gifsicleSeconds;
    state.counters["giflib_bytes"] = double(std::filesystem::file_size(giflib));
    state.counters["gifsicle_O1_bytes"] = double(std::filesystem::file_size(optimised));
    // For example, 2.0 MB for ours against 2.5 MB from gifsicle gives 0.8.
    state.counters["ours_over_gifsicle_O1"] = double(bytes.size()) / double(std::filesystem::file_size(optimised));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Decode(benchmark::State& state) {
    // The file is written once from a fresh encode and then read back into memory, so the timed
    // decode reads no file.
    const std::string name = Folder() + "/ours.gif";
    Save(name, Ours());
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    double ourSeconds = 0;
    // Each round opens a new decoder and reads frames into one reused image until Done. Any error
    // aborts.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        quillet::GifDecoder decoder;
        if (!decoder.Open(bytes).empty()) std::abort();
        IndexedImage frame;
        uint16_t delay = 0;
        while (!decoder.Done())
            if (!decoder.ReadFrame(frame, delay).empty()) std::abort();
        benchmark::DoNotOptimize(frame.pixels.data());
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // ourSeconds becomes the average per round. giflib decodes the same file once, so a giflib
    // time of 0.9 s against ours at 0.3 s gives giflib_over_ours = 3.
    ourSeconds /= double(state.iterations());
    const auto start = std::chrono::steady_clock::now();
    GiflibDecode(name);
    const double giflibSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["giflib_s"] = giflibSeconds;
    state.counters["giflib_over_ours"] = giflibSeconds / ourSeconds;
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
