// Quality of the optimised palettes next to outside tools: ImageMagick's `convert -colors` and the
// median cut of Python's PIL, by PSNR of the reduced picture without dithering.
#include "colour/reduce.h"

#include "colour/fixtures.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace quillet {
namespace {

using namespace quillet::testing;

// Measures how close the in-house reduction comes to outside tools. For each picture, one convert
// run writes the 8-bit source and its undithered 256- and 16-colour reductions into a scratch
// directory. A single Python run then prints PIL's median-cut PSNR for every source, in the same
// order. The test reduces each source itself with ReduceBitmapToFrame and prints a comparison
// table. It fails only when its PSNR falls more than half a decibel below PIL's, and it is skipped
// when either tool is absent.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPython = "/usr/bin/python3";

// Prints one "count psnr" line per path and count, 256 before 16 as in kCounts, which the reading
// loop relies on; an identical result is reported as 99.0 instead of an infinite value.
constexpr const char* kPilMedianCut = R"(
import math, sys
from PIL import Image
for path in sys.argv[1:]:
    image = Image.open(path).convert('RGB')
    original = image.tobytes()
    for n in (256, 16):
        reduced = image.quantize(colors=n, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
        result = reduced.convert('RGB').tobytes()
        squares = sum((a - b) * (a - b) for a, b in zip(original, result))
        print(n, 99.0 if squares == 0 else 10 * math.log10(255 * 255 * len(original) / squares))
)";

// Needs not just an import of PIL but also its Image.Quantize enum, which the script uses; if
// either is missing the exit status is non-zero and the test skips.
bool PilAvailable() {
    return Executable(kPython) &&
           RunCommand(std::string(kPython) + " -c 'from PIL import Image; Image.Quantize' 2>/dev/null") == 0;
}

TEST(ReductionQuality, NotWorseThanMedianCutOfOutsideTools) {
    if (!Executable(kConvert)) GTEST_SKIP() << "ImageMagick's convert is not installed";
    if (!PilAvailable()) GTEST_SKIP() << "/usr/bin/python3 with PIL is not installed";
    FakeServices fakes;
    const std::string dir = ScratchDir();
    ASSERT_FALSE(dir.empty());
    const std::string script = dir + "/pil_median_cut.py";
    {
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(kPilMedianCut, f);
        std::fclose(f);
    }

    // Pictures made by ImageMagick now, plus one of our own.
    struct Picture {
        const char* name;
        const char* convertArgs; // empty: our own plasma
    };
    const Picture pictures[] = {
        {"plasma fractal", "-size 160x120 -seed 4 plasma:fractal"},
        {"noisy photo-like",
         "-size 160x120 -seed 9 plasma:fractal -blur 0x2 -seed 3 -attenuate 0.4 +noise Gaussian"},
        {"rose photo", "rose:"},
        {"logo graphic", "logo: -resize 160x120"},
        {"generated waves", ""},
    };
    // One convert call per picture makes it and reduces it both ways; one Python call measures
    // PIL on them all.
    const int kCounts[] = {256, 16};
    // Scratch paths are picture index, dash, role: picture 2's 16-colour output is dir/2-16.ppm.
    auto file = [&](size_t picture, const std::string& what) {
        return dir + "/" + std::to_string(picture) + "-" + what + ".ppm";
    };
    std::string pilCommand = std::string(kPython) + " " + script;
    for (size_t i = 0; i < std::size(pictures); ++i) {
        SCOPED_TRACE(pictures[i].name);
        // Empty convert arguments mean there is no generator for convert; the picture is written
        // from MakePlasma first and convert then reads that file as its input.
        std::string source = *pictures[i].convertArgs ? pictures[i].convertArgs : file(i, "ours");
        if (!*pictures[i].convertArgs) {
            ASSERT_TRUE(WritePpm(source, MakePlasma(160, 120, 5)));
        }
        // The escaped parentheses apply the 256-colour reduction to a clone and then delete it, so
        // the 16-colour reduction still starts from the full-colour source rather than from 256
        // colours.
        ASSERT_EQ(RunCommand(std::string(kConvert) + " " + source + " -depth 8 -write " + file(i, "source") +
                             " \\( +clone +dither -colors 256 -write " + file(i, "256") +
                             " +delete \\) +dither -colors 16 " + file(i, "16")),
                  0);
        pilCommand += " " + file(i, "source");
    }
    std::string pilOutput;
    ASSERT_EQ(RunCommand(pilCommand, &pilOutput), 0);
    std::istringstream pilLines(pilOutput);

    std::ostringstream table;
    table << "\n"
          << "picture              colours   ours   convert   PIL median cut\n";
    for (size_t i = 0; i < std::size(pictures); ++i) {
        SCOPED_TRACE(pictures[i].name);
        const auto image = ReadPpm(file(i, "source"));
        ASSERT_TRUE(image.has_value());
        for (int n : kCounts) {
            IndexedImage frame;
            frame.width = image->width;
            frame.height = image->height;
            frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
            ASSERT_EQ(ReduceBitmapToFrame(*image, frame, n, false, TReductionOption::NearestColor), "");
            const double ours = Psnr(*image, frame);
            const auto byConvert = ReadPpm(file(i, std::to_string(n)));
            ASSERT_TRUE(byConvert.has_value());
            const double convert = Psnr(*image, *byConvert);
            int pilCount = 0;
            double pil = 0;
            // PIL's lines arrive in picture order, then in kCounts order; the count check catches
            // any drift between the Python output and this loop.
            ASSERT_TRUE(pilLines >> pilCount >> pil);
            ASSERT_EQ(pilCount, n);
            char row[160];
            std::snprintf(row, sizeof row, "%-20s %7d %6.2f %9.2f %16.2f\n", pictures[i].name, n, ours,
                          convert, pil);
            table << row;
            // Only PIL is a bound, with half a decibel of slack; convert's figures are shown in
            // the table but not asserted.
            EXPECT_GE(ours, pil - 0.5) << n << " colours";
        }
    }
    std::printf("%s", table.str().c_str());
}

} // namespace
} // namespace quillet
