// Reducing a 4000×3000 photo-like picture to 256 and to 16 colours, next to ImageMagick's
// `convert -colors` and pngquant on the same picture. Every contender is timed for the whole
// process: reading the picture, reducing it and (for the outside tools) writing the result.
// The PSNR of each result is reported as a counter.
#include "colour/fixtures.h"
#include "colour/reduce.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace quillet;
using namespace quillet::testing;

// Both tools are looked up at fixed paths and checked with Executable before they are run.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPngquant = "/usr/bin/pngquant";

// The picture, made once: ImageMagick's fractal plasma, softened and given grain, in PPM and PNG.
struct Picture {
    std::string ppm, png;
    RgbaImage image;
    // This stays false unless the picture was made and read back at its full width of 4000.
    bool ok = false;
    Picture() {
        const std::string dir = ScratchDir();
        ppm = dir + "/photo.ppm";
        png = dir + "/photo.png";
        // With convert present, one command makes the plasma, adds grain and writes both the PPM
        // and the PNG. Without convert, only a PPM is written, and Pngquant then skips because it
        // also needs convert.
        if (Executable(kConvert)) {
            ok = RunCommand(std::string(kConvert) +
                            " -size 4000x3000 -seed 7 plasma:fractal -blur 0x3 -seed 2 -attenuate 0.3"
                            " +noise Gaussian -depth 8 -write " +
                            ppm + " " + png) == 0;
        } else {
            ok = WritePpm(ppm, MakePlasma(4000, 3000, 7));
        }
        // The PPM read back here is the reference image for every PSNR counter.
        if (auto read = ReadPpm(ppm)) image = std::move(*read);
        ok = ok && image.width == 4000;
    }
};

const Picture& ThePicture() {
    static const Picture picture;
    return picture;
}

// range(0) is the colour count, 256 or 16. Each round rereads the PPM so that reading is timed, as
// it is for the outside tools.
void Ours(benchmark::State& state) {
    const Picture& picture = ThePicture();
    if (!picture.ok) return state.SkipWithError("no picture");
    const int colours = int(state.range(0));
    IndexedImage frame;
    for (auto _ : state) {
        auto image = ReadPpm(picture.ppm);
        frame.width = image->width;
        frame.height = image->height;
        // The frame is resized to the picture and zeroed before each reduction.
        frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
        // An empty string means success, and anything else ends the benchmark with that message.
        const std::string error =
            ReduceBitmapToFrame(*image, frame, colours, false, TReductionOption::NearestColor);
        if (!error.empty()) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    // PSNR is taken from the frame left by the last round.
    state.counters["PSNR"] = Psnr(picture.image, frame);
}

void OursDithered(benchmark::State& state) {
    const Picture& picture = ThePicture();
    if (!picture.ok) return state.SkipWithError("no picture");
    IndexedImage frame;
    for (auto _ : state) {
        auto image = ReadPpm(picture.ppm);
        frame.width = image->width;
        frame.height = image->height;
        frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
        // Same as Ours, but with error diffusion instead of the nearest colour.
        ReduceBitmapToFrame(*image, frame, int(state.range(0)), false, TReductionOption::ErrorDiffusion);
    }
    state.counters["PSNR"] = Psnr(picture.image, frame);
}

void Convert(benchmark::State& state) {
    const Picture& picture = ThePicture();
    if (!picture.ok || !Executable(kConvert)) return state.SkipWithError("no ImageMagick");
    const std::string out = ScratchDir() + "/convert.ppm";
    // +dither turns dithering off, which matches the nearest-colour reduction in Ours.
    const std::string command = std::string(kConvert) + " " + picture.ppm + " +dither -colors " +
                                std::to_string(state.range(0)) + " " + out;
    for (auto _ : state)
        if (RunCommand(command) != 0) return state.SkipWithError("convert failed");
    // The result file from the last round is read back to score its PSNR.
    if (auto result = ReadPpm(out)) state.counters["PSNR"] = Psnr(picture.image, *result);
}

void Pngquant(benchmark::State& state) {
    const Picture& picture = ThePicture();
    if (!picture.ok || !Executable(kPngquant) || !Executable(kConvert))
        return state.SkipWithError("no pngquant");
    const std::string out = ScratchDir() + "/pngquant.png";
    // --nofs turns off Floyd–Steinberg dithering, and --force lets each round overwrite the
    // previous output.
    const std::string command = std::string(kPngquant) + " --force --nofs --output " + out + " " +
                                std::to_string(state.range(0)) + " " + picture.png;
    for (auto _ : state)
        if (RunCommand(command) != 0) return state.SkipWithError("pngquant failed");
    const std::string back = ScratchDir() + "/pngquant.ppm";
    // The PNG result is turned back into a PPM after timing ends, only to score its PSNR.
    if (RunCommand(std::string(kConvert) + " " + out + " -depth 8 " + back) == 0)
        if (auto result = ReadPpm(back)) state.counters["PSNR"] = Psnr(picture.image, *result);
}

// The outside tools run two rounds instead of three, and every run uses wall time because the
// tools run as child processes.
BENCHMARK(Ours)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OursDithered)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Convert)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Pngquant)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
