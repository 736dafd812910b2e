// Outside programs that judge our pictures: PIL, netpbm and ImageMagick. Each loader returns the
// picture as RGBA bytes (top-down rows), or false when the tool is missing or failed.
#pragma once

#include "formats/temp_folder.h"
#include "model/image_data.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quillet::testing {

inline const char* kPython = "/usr/bin/python3";
inline const char* kConvert = "/usr/bin/convert";
inline const char* kIdentify = "/usr/bin/identify";

inline bool HavePil() {
    return HaveTool(kPython) && Run(std::string(kPython) + " -c 'import PIL' 2>/dev/null");
}

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Quotes one shell word.
inline std::string Q(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// PIL conversions of several files in one interpreter start (which is the slow part): each file's
// RGBA goes to `scratch` + index. Returns false when PIL is missing or failed.
inline bool PilConvertAll(const std::vector<std::string>& files, const std::string& scratch) {
    if (!HavePil()) return false;
    const std::string script =
        "import sys\nfrom PIL import Image\nfor i, f in enumerate(sys.argv[2:]):\n"
        "    im = Image.open(f).convert('RGBA')\n"
        "    open(sys.argv[1] + str(i), 'wb').write(b'%d %d\\n' % im.size + im.tobytes())\n";
    StoreBytes(scratch + ".py", std::vector<uint8_t>(script.begin(), script.end()));
    std::string cmd = std::string(kPython) + " " + Q(scratch + ".py") + " " + Q(scratch);
    for (const auto& f : files)
        cmd += " " + Q(f);
    return Run(cmd + " 2>/dev/null");
}

// Reads the output of PilConvertAll for file number `index`.
inline bool PilResult(const std::string& scratch, size_t index, Rgba& out) {
    auto raw = LoadBytes(scratch + std::to_string(index));
    // The pixels start right after the first newline (a "\n" in a scanf format would also swallow
    // pixel bytes that happen to be white space).
    const auto newline = std::find(raw.begin(), raw.end(), uint8_t('\n'));
    if (newline == raw.end()) return false;
    int w = 0, h = 0;
    if (std::sscanf(std::string(raw.begin(), newline).c_str(), "%d %d", &w, &h) != 2) return false;
    out = {w, h, std::vector<uint8_t>(newline + 1, raw.end())};
    return out.bytes.size() == size_t(w) * size_t(h) * 4;
}

inline bool PilRgba(const std::string& file, const std::string& scratch, Rgba& out) {
    return PilConvertAll({file}, scratch) && PilResult(scratch, 0, out);
}

// Parses binary PPM (any maxval below 256 is scaled to 0..255).
inline bool ParsePpm(const std::vector<uint8_t>& raw, Rgba& out) {
    int w = 0, h = 0, maxval = 0, used = 0;
    std::string head(raw.begin(), raw.begin() + std::min<size_t>(raw.size(), 64));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval < 1 || maxval > 255)
        return false;
    ++used; // the single white-space byte after maxval
    if (raw.size() < size_t(used) + size_t(w) * h * 3) return false;
    out = {w, h, {}};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        for (int c = 0; c < 3; ++c)
            out.bytes.push_back(uint8_t((raw[used + i * 3 + c] * 255 + maxval / 2) / maxval));
        out.bytes.push_back(255);
    }
    return true;
}

// netpbm: `tool` (bmptopnm, pcxtoppm) converted to PPM.
inline bool NetpbmRgba(const std::string& tool, const std::string& file, const std::string& scratch,
                       Rgba& out) {
    if (!HaveTool("/usr/bin/" + tool) || !HaveTool("/usr/bin/ppmtoppm")) return false;
    if (!Run("/usr/bin/" + tool + " " + Q(file) + " 2>/dev/null | /usr/bin/ppmtoppm > " + Q(scratch) +
             " 2>/dev/null"))
        return false;
    return ParsePpm(LoadBytes(scratch), out);
}

inline bool MagickRgba(const std::string& file, const std::string& scratch, Rgba& out, int width,
                       int height) {
    if (!HaveTool(kConvert)) return false;
    if (!Run(std::string(kConvert) + " " + Q(file) + " -depth 8 RGBA:" + Q(scratch) + " 2>/dev/null"))
        return false;
    out = {width, height, LoadBytes(scratch)};
    return out.bytes.size() == size_t(width) * height * 4;
}

inline Rgba ToRgba(const IndexedImage& image) {
    Rgba out{image.width, image.height, {}};
    for (uint8_t index : image.pixels) {
        const auto& e = image.palette[index];
        out.bytes.insert(out.bytes.end(), {e.red, e.green, e.blue, 255});
    }
    return out;
}

inline Rgba ToRgba(const RgbaImage& image) {
    Rgba out{image.width, image.height, {}};
    for (size_t i = 0; i + 3 < image.bgra.size(); i += 4)
        out.bytes.insert(out.bytes.end(),
                         {image.bgra[i + 2], image.bgra[i + 1], image.bgra[i], image.bgra[i + 3]});
    return out;
}

// Output of a command line, for identify -verbose and the like.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// A binary PPM of `colours` distinct colours in a diagonal pattern, as the source of tool-made fixtures.
inline void WriteSourcePpm(const std::string& path, int width, int height, int colours) {
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = (x * 3 + y * 5 + x * y) % colours;
            bytes.insert(bytes.end(), {uint8_t(c * 53 + 7), uint8_t(c * 101 + 31), uint8_t(255 - c * 37)});
        }
    StoreBytes(path, bytes);
}

} // namespace quillet::testing
