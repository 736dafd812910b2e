/*
 * Helpers for the colour tests. MakePlasma builds smooth BGRA images and MakeDistinctColours
 * builds images that repeat a fixed number of colours. Psnr scores an indexed or RGBA result
 * against a reference over the red, green and blue channels only. ReadPpm and WritePpm convert
 * between binary PPM files and BGRA pixels. RunCommand, Executable and ScratchDir run an external
 * program, check that a path is executable and give one temporary folder per process.
 */
#include "colour/fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::testing {

// Each channel is 0.5 plus sines and cosines of the normalised position, clamped to 0..1 and
// scaled to 0..255. Alpha is always 255, and pixels are stored blue, green, red, alpha.
RgbaImage MakePlasma(int32_t width, int32_t height, uint32_t seed) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.bgra.resize(size_t(width) * size_t(height) * 4);
    // Scales the frequencies by the seed: seed 0 gives 1.0 and seed 1 gives 1.37, so every seed
    // draws a different pattern.
    const double s = 0.37 * seed + 1.0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double r = 0.5 + 0.25 * std::sin(6.1 * u * s + 2.0 * v) + 0.25 * std::sin(9.0 * u * v + s);
            const double g = 0.5 + 0.3 * std::sin(5.3 * v + 3.1 * u * u * s) + 0.2 * std::cos(11.0 * (u - v));
            const double b = 0.5 + 0.35 * std::cos(4.0 * (u + v) * s) + 0.15 * std::sin(17.0 * u + 13.0 * v);
            uint8_t* p = &image.bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(std::lround(std::clamp(b, 0.0, 1.0) * 255));
            p[1] = uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255));
            p[2] = uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 255));
            p[3] = 255;
        }
    return image;
}

RgbaImage MakeDistinctColours(int32_t width, int32_t height, int colours) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.bgra.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        // Pixel i takes colour i % colours, so colours must be positive. Pixels that many apart
        // match, and the multiply spreads neighbouring numbers across bytes 1..3 of the product
        // (the low byte is dropped).
        const uint32_t c = uint32_t(i % size_t(colours)) * 2654435761u;
        image.bgra[i * 4] = uint8_t(c >> 8);
        image.bgra[i * 4 + 1] = uint8_t(c >> 16);
        image.bgra[i * 4 + 2] = uint8_t(c >> 24);
        image.bgra[i * 4 + 3] = 255;
    }
    return image;
}

namespace {
// Identical images have zero squared error and get 99 in place of an infinite score. With a mean
// squared error of 1 (squares == samples) the result is 10 * log10(65025), about 48.1.
double PsnrOfSquares(double squares, double samples) {
    if (squares == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * samples / squares);
}
} // namespace

// Takes its size from the reference; the indexed image must hold at least that many pixels. BGRA
// byte 2 is red and byte 0 is blue.
double Psnr(const RgbaImage& reference, const IndexedImage& indexed) {
    double squares = 0;
    const size_t n = size_t(reference.width) * size_t(reference.height);
    for (size_t i = 0; i < n; ++i) {
        const auto& e = indexed.palette[indexed.pixels[i]];
        const int d[3] = {reference.bgra[i * 4 + 2] - e.red, reference.bgra[i * 4 + 1] - e.green,
                          reference.bgra[i * 4] - e.blue};
        squares += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
    return PsnrOfSquares(squares, 3.0 * double(n));
}

double Psnr(const RgbaImage& reference, const RgbaImage& other) {
    double squares = 0;
    const size_t n = size_t(reference.width) * size_t(reference.height);
    for (size_t i = 0; i < n * 4; ++i) {
        // Skips every fourth byte (alpha), so only colour differences count, as in the indexed
        // version.
        if (i % 4 == 3) continue;
        const int d = reference.bgra[i] - other.bgra[i];
        squares += d * d;
    }
    return PsnrOfSquares(squares, 3.0 * double(n));
}

std::optional<RgbaImage> ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    // Accepts only binary P6 files with maxval 255 and positive size. A header comment makes a
    // number read fail, and the function then returns nullopt.
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 || width <= 0 ||
        height <= 0)
        return std::nullopt;
    // Skips the single whitespace byte between maxval and the pixel data.
    in.get();
    RgbaImage image;
    image.width = width;
    image.height = height;
    std::string rgb(size_t(width) * size_t(height) * 3, '\0');
    // A file shorter than width * height * 3 data bytes gives nullopt, not a partial image.
    if (!in.read(rgb.data(), std::streamsize(rgb.size()))) return std::nullopt;
    image.bgra.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        image.bgra[i * 4] = uint8_t(rgb[i * 3 + 2]);
        image.bgra[i * 4 + 1] = uint8_t(rgb[i * 3 + 1]);
        image.bgra[i * 4 + 2] = uint8_t(rgb[i * 3]);
        image.bgra[i * 4 + 3] = 255;
    }
    return image;
}

// Drops alpha and writes red, green, blue. The result reflects the stream state after every write,
// so an unopenable path gives false.
bool WritePpm(const std::string& path, const RgbaImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i) {
        const char rgb[3] = {char(image.bgra[i * 4 + 2]), char(image.bgra[i * 4 + 1]),
                             char(image.bgra[i * 4])};
        out.write(rgb, 3);
    }
    return bool(out);
}

// Runs the line through the shell and collects its standard output until end of file; a null
// `output` discards it. The result is the exit code, or -1 when popen fails or the child did not
// exit normally.
int RunCommand(const std::string& commandLine, std::string* output) {
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output) output->append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The function-local static is built on the first call. Its destructor runs at program exit. If
// mkdtemp fails the path stays empty, so every call returns an empty string and nothing is
// removed.
std::string ScratchDir() {
    // Made on first use, removed with everything in it when the program ends.
    struct Dir {
        std::string path;
        Dir() {
            std::string pattern = (std::filesystem::temp_directory_path() / "quillet-colour-XXXXXX").string();
            if (mkdtemp(pattern.data())) path = pattern;
        }
        ~Dir() {
            // Removal errors go into the error code so that the destructor does not throw.
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Dir dir;
    return dir.path;
}

} // namespace quillet::testing
