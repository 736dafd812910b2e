/*
 * Provides colour arithmetic (channel quantising, HSB and RGB conversion, brightness, contrast,
 * grey value, nearest-entry search) and TPalette, which holds 256 entries. Colour writes go
 * through SetColor, which quantises to link_'s channel depths, honours greyscale mode and calls
 * Changed. Changed invalidates the single cached paint-mode table and the cached dither spread, so
 * both are recomputed on next use. All searches are exhaustive distance scans. The editing
 * operations fill a mapping where mapping[p] is the old index whose colour now sits at p, so
 * pixels can be re-indexed afterwards.
 */
#include "model/palette.h"

#include "base/numeric.h"
#include "base/services.h"
#include "model/dither.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// kMasks[b] keeps the top b bits of a channel byte.
constexpr int kMasks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

int ClampIndex(int index) {
    return Clamp(index, 0, 255);
}

int64_t SquaredDistance(const TPaletteEntry& e, int red, int green, int blue) {
    int64_t dr = int64_t(e.red) - red, dg = int64_t(e.green) - green, db = int64_t(e.blue) - blue;
    return dr * dr + dg * dg + db * db;
}

// Maps 0..1 to 0..255 with rounding; 0.5 gives Trunc(128.0) = 128.
int HsbChannel(double x) {
    return int(std::min<int64_t>(ClampByte(Trunc(x * 255.0 + 0.5)), 255));
}

} // namespace

// Example: value 200 with 3 bits gives 200 & 0xE0 = 192, and stretched 192 * 255 / 224 = 218. With
// 0 bits every value becomes 0, and stretching then divides by 1.
int QuantizeChannel(int value, int bits, bool stretch) {
    int mask = kMasks[Clamp(bits, 0, 8)];
    int v = value & mask;
    if (stretch) v = v * 255 / (mask == 0 ? 1 : mask);
    return v;
}

// Hue is in degrees, saturation and brightness in percent. Example: hue 90, 100, 100 gives h =
// 1.5, sector 1, f = 0.5, q = 0.5, so (128, 255, 0).
void HSBToRGB(int hue, int saturation, int brightness, int& red, int& green, int& blue) {
    double s = saturation / 100.0;
    double v = brightness / 100.0;
    if (hue == 360) hue = 0;
    if (s == 0) {
        red = green = blue = HsbChannel(v);
        return;
    }
    double h = hue / 60.0;
    int64_t sector = Trunc(h);
    double f = h - double(sector);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        break; // a hue outside 0..359 gives black
    }
    red = HsbChannel(r);
    green = HsbChannel(g);
    blue = HsbChannel(b);
}

// Greys (maxc == minc) have s = 0 and keep hue 0. Example: (255, 128, 0) gives v = 1, s = 1 and h
// = (128/255) * 60 ≈ 30, so (30, 100, 100).
void RGBToHSB(int red, int green, int blue, int& hue, int& saturation, int& brightness) {
    int maxc = std::max({red, green, blue});
    int minc = std::min({red, green, blue});
    double v = maxc / 255.0;
    double delta = v - minc / 255.0;
    double s = v == 0 ? 0.0 : delta / v;
    double h = 0;
    if (s != 0) {
        double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
        if (maxc == red)
            h = (g - b) / delta;
        else if (maxc == green)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h *= 60;
        if (h < 0) h += 360;
    }
    hue = int(Round(h));
    saturation = int(Round(s * 100));
    brightness = int(Round(v * 100));
}

// Each argument is cut to its low byte; (255, 128, 0) gives "FF8000". The 8-byte buffer holds the
// 6 digits and the terminator.
std::string ColorToHex(int first, int second, int third) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X",
                  unsigned((first & 0xFF) << 16 | (second & 0xFF) << 8 | (third & 0xFF)));
    return text;
}

// A negative percent scales toward 0 and a positive one moves by that share of the headroom to
// 255. Value 100 gives 177 at +50 and 50 at -50.
int AdjustBrightness(int value, int percent) {
    int64_t v = percent < 0 ? value + Trunc(value * double(percent) / 100)
                            : value + Trunc(percent * double(255 - value) / 100);
    return ClampByte(v);
}

// A negative percent pulls toward 128. A positive one pushes values below 128 toward 0 and the
// rest toward 255. Examples: 64 at +50 gives 32, 200 at +50 gives 227, 200 at -50 gives 164.
int AdjustContrast(int value, int percent) {
    int64_t v;
    if (percent < 0)
        v = value + Trunc(percent * double(value - 128) / 100);
    else if (value < 128)
        v = value - Trunc(value * double(percent) / 100);
    else
        v = value + Trunc(percent * double(255 - value) / 100);
    return ClampByte(v);
}

// The weights sum to 1.0, so white stays 255 and black 0.
int GrayValue(const TPaletteEntry& e) {
    return ClampByte(Round(0.3 * e.red + 0.59 * e.green + 0.11 * e.blue));
}

void GrayEntries(TPaletteEntries& entries) {
    for (auto& e : entries) {
        auto v = uint8_t(GrayValue(e));
        e.red = e.green = e.blue = v;
    }
}

// An exact match returns at once; otherwise the strict comparison makes the lowest index win ties.
int NearestEntry(const TPaletteEntries& entries, int red, int green, int blue) {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < 256; ++i) {
        int64_t d = SquaredDistance(entries[i], red, green, blue);
        if (d == 0) return i;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------

TPalette::TPalette() {
    for (int i = 0; i < 256; ++i)
        entries_[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    Changed();
}

// Every entry write must end here, or the cached mode table and dither spread would describe the
// old colours.
void TPalette::Changed() {
    tableDirty_ = true;
    spreadKey_ = -1;
}

// Copies directly without quantising; only the flag and the greyscale rule are applied.
void TPalette::SetEntries(const TPaletteEntries& entries) {
    entries_ = entries;
    for (auto& e : entries_) {
        e.flag = 1;
        if (greyscale_) e.green = e.blue = e.red;
    }
    Changed();
}

// Starts from the grey ramp; greyscale mode keeps just that. Each put is quantised through
// SetColorRGB. Each ramp reads whatever its endpoints hold at that moment, so the order of puts
// and ramps fixes the result. For example, index 8 is interpolated between 0xC0C0C0 at 7 and the
// still-grey entry 9.
void TPalette::SetDefault() {
    for (int i = 0; i < 256; ++i)
        entries_[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 1};
    Changed();
    if (greyscale_) return;

    // rgb is 0xRRGGBB.
    auto put = [this](int index, uint32_t rgb) {
        SetColorRGB(index, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    };
    // Inclusive bounds; only the entries strictly between a and b are rewritten.
    auto ramp = [this](int a, int b) { MakeRamp(a, b - a + 1); };
    const uint32_t low[8] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0};
    for (int i = 0; i < 8; ++i)
        put(i, low[i]);
    ramp(7, 9);
    const uint32_t high[8] = {0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 8; ++i)
        put(248 + i, high[i]);
    ramp(245, 247);
    const uint32_t primaries[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    for (int i = 0; i < 6; ++i)
        put(10 + i, primaries[i]);

    struct RampSpec {
        int first;
        uint32_t firstColour;
        int last;
        uint32_t lastColour;
    };
    const RampSpec ramps[] = {
        {16, 0xEFEFEF, 31, 0x232323},   {32, 0xFF0000, 47, 0x400000},   {48, 0xFFDADA, 55, 0xFF0000},
        {56, 0xFCA85C, 63, 0x9C4C00},   {64, 0xFCFCD8, 79, 0x404000},   {80, 0xD0FC5C, 87, 0x609C00},
        {88, 0xD8FCD8, 95, 0x00FC00},   {96, 0x00FF00, 111, 0x044000},  {112, 0xE8FFFF, 127, 0x004040},
        {128, 0x5CBCFC, 135, 0x005C9C}, {136, 0xE8E8FF, 143, 0x0005FF}, {144, 0x0000FF, 159, 0x000040},
        {160, 0xF0DAFF, 175, 0x2A0040}, {176, 0xFFDAFF, 191, 0x400040}, {192, 0xFFEADF, 207, 0xCA7F4F},
        {208, 0xBF7A4A, 223, 0x2A200F},
    };
    for (const auto& r : ramps) {
        put(r.first, r.firstColour);
        put(r.last, r.lastColour);
        ramp(r.first, r.last);
    }
    // 224..245 runs red, green, blue and back to red, the three ramps sharing their endpoints 231
    // and 238.
    put(224, 0xFF0000);
    put(231, 0x00FF00);
    put(238, 0x0000FF);
    put(245, 0xFF0000);
    ramp(224, 231);
    ramp(231, 238);
    ramp(238, 245);
}

// Without a link the channels pass unchanged. While the alpha layer is being edited, all three
// channels use the alpha depth.
void TPalette::QuantizeRGB(int& red, int& green, int& blue) const {
    if (!link_) return;
    TChannelDepths d = link_->ChannelDepths();
    if (link_->EditingAlphaLayer()) {
        red = QuantizeChannel(red, d.alphaBits, d.stretch);
        green = QuantizeChannel(green, d.alphaBits, d.stretch);
        blue = QuantizeChannel(blue, d.alphaBits, d.stretch);
    } else {
        red = QuantizeChannel(red, d.redBits, d.stretch);
        green = QuantizeChannel(green, d.greenBits, d.stretch);
        blue = QuantizeChannel(blue, d.blueBits, d.stretch);
    }
}

// Indices outside 0..255 are ignored here, while the getters clamp them. colorRef carries red in
// its low byte and blue in bits 16..23. Greyscale mode copies the quantised red into green and
// blue.
void TPalette::SetColor(int index, uint32_t colorRef) {
    if (index < 0 || index > 255) return;
    int red = colorRef & 0xFF, green = colorRef >> 8 & 0xFF, blue = colorRef >> 16 & 0xFF;
    QuantizeRGB(red, green, blue);
    if (greyscale_) green = blue = red;
    entries_[index] = {uint8_t(red), uint8_t(green), uint8_t(blue), 1};
    Changed();
}

void TPalette::SetColorRGB(int index, int red, int green, int blue) {
    SetColor(index, MakeColorRef(red, green, blue));
}

// In greyscale mode brightness alone decides the grey; hue and saturation are not used.
void TPalette::SetColorHSB(int index, int hue, int saturation, int brightness) {
    int red, green, blue;
    if (greyscale_) {
        red = green = blue = HsbChannel(brightness / 100.0);
    } else {
        ToRGB(hue, saturation, brightness, red, green, blue);
    }
    SetColorRGB(index, red, green, blue);
}

uint32_t TPalette::GetColor(int index) const {
    const auto& e = entries_[ClampIndex(index)];
    return MakeColorRef(e.red, e.green, e.blue);
}

uint32_t TPalette::GetColorPacked(int index) const {
    const auto& e = entries_[ClampIndex(index)];
    return MakePackedRGB(e.red, e.green, e.blue);
}

void TPalette::GetRGB(int index, int& red, int& green, int& blue) const {
    const auto& e = entries_[ClampIndex(index)];
    red = e.red;
    green = e.green;
    blue = e.blue;
}

void TPalette::GetHSB(int index, int& hue, int& saturation, int& brightness) const {
    const auto& e = entries_[ClampIndex(index)];
    ToHSB(e.red, e.green, e.blue, hue, saturation, brightness);
}

void TPalette::ToRGB(int hue, int saturation, int brightness, int& red, int& green, int& blue) const {
    HSBToRGB(hue, saturation, brightness, red, green, blue);
    QuantizeRGB(red, green, blue);
}

void TPalette::ToHSB(int red, int green, int blue, int& hue, int& saturation, int& brightness) const {
    QuantizeRGB(red, green, blue);
    RGBToHSB(red, green, blue, hue, saturation, brightness);
}

// The endpoints are read once and keep their colours, and interior entries are rounded linear
// steps. Example: first 10, count 5, red 0 → 100 gives 25, 50, 75 at 11..13. The count is cut at
// the palette's end, and 2 or fewer does nothing.
void TPalette::MakeRamp(int first, int count) {
    if (first < 0 || first > 255) return;
    count = std::min(count, 256 - first);
    if (count <= 2) return;
    int last = first + count - 1;
    const TPaletteEntry b = entries_[first], c = entries_[last];
    auto step = [count](int from, int to, int e) {
        return from + int(Round(double(to - from) * e / (count - 1)));
    };
    for (int e = 1; e <= count - 2; ++e)
        SetColorRGB(first + e, step(b.red, c.red, e), step(b.green, c.green, e), step(b.blue, c.blue, e));
}

// Steps truncate, and hue is interpolated without wrapping: a ramp from hue 0 to 300 passes
// through 150 instead of crossing 360.
void TPalette::MakeHSBRamp(int first, int count) {
    if (first < 0 || first > 255) return;
    count = std::min(count, 256 - first);
    if (count <= 2) return;
    int h1, s1, b1, h2, s2, b2;
    GetHSB(first, h1, s1, b1);
    GetHSB(first + count - 1, h2, s2, b2);
    auto step = [count](int from, int to, int e) {
        return from + int(Trunc(double(to - from) * e / (count - 1)));
    };
    for (int e = 1; e <= count - 2; ++e)
        SetColorHSB(first + e, step(h1, h2, e), step(s1, s2, e), step(b1, b2, e));
}

// Example: count 3 gives 0, 127, 255 and leaves entries 3..255 black. Entries are written
// directly, without quantising or the greyscale rule.
void TPalette::SetGrayRamp(int count) {
    count = Clamp(count, 0, 256);
    for (auto& e : entries_)
        e = {0, 0, 0, 1};
    // A one-entry ramp is just black; the general formula would divide by zero.
    for (int b = 0; b < count; ++b) {
        auto v = uint8_t(count > 1 ? b * 255 / (count - 1) : 0);
        entries_[b] = {v, v, v, 1};
    }
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Searches

int TPalette::NearestColor(int red, int green, int blue) const {
    return NearestEntry(entries_, red, green, blue);
}

int TPalette::NearestColorPacked(uint32_t packed) const {
    return NearestColor(packed >> 16 & 0xFF, packed >> 8 & 0xFF, packed & 0xFF);
}

// The initial best exceeds the largest possible distance (3 × 255² = 195075), so the first entry
// is always accepted. The red and red+green partial sums skip entries that are already too far.
// Because last < first becomes last = first, a reversed range searches one entry only.
int TPalette::NearestInRange(int red, int green, int blue, int first, int last) const {
    first = ClampIndex(first);
    last = ClampIndex(last);
    if (last < first) last = first;
    int result = first;
    int64_t best = 0x10000000;
    for (int i = first; i <= last; ++i) {
        const auto& e = entries_[i];
        int64_t dr = int64_t(e.red) - red;
        int64_t d = dr * dr;
        if (d > best) continue; // partial distance already too far
        int64_t dg = int64_t(e.green) - green;
        d += dg * dg;
        if (d > best) continue;
        int64_t db = int64_t(e.blue) - blue;
        d += db * db;
        if (d == 0) return i;
        // Among equally near entries the later one wins.
        if (d <= best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// The result is cached per (first, last) pair until Changed. Each pair of entries closer than the
// current spread but more than 9 apart sets spread to twice their truncated distance, so the
// result follows pair order. For example, distances 40 then 30 give 80 then 60. With no pair more
// than 9 apart the initial value is returned.
int64_t TPalette::DitherSpread(int first, int last) {
    first = ClampIndex(first);
    last = ClampIndex(last);
    if (last < first) std::swap(first, last);
    int key = first << 8 | last;
    if (key == spreadKey_) return spread_;
    int64_t spread = 0x10000000;
    for (int i = first; i <= last; ++i) {
        for (int j = i + 1; j <= last; ++j) {
            const auto& b = entries_[j];
            int64_t d = Trunc(std::sqrt(double(SquaredDistance(entries_[i], b.red, b.green, b.blue))));
            if (d < spread && d > 9) spread = 2 * d;
        }
    }
    spreadKey_ = key;
    spread_ = spread;
    return spread;
}

// With ordered dithering all three channels get the same offset, the spread times the matrix value
// at (y, x). Otherwise each channel gets its own randomly shifted lookup, on top of any shift the
// caller made.
int TPalette::DitheredSearch(int red, int green, int blue, int first, int last, int64_t spread, int kind,
                             int64_t x, int64_t y) const {
    int channels[3] = {red, green, blue};
    for (int& c : channels) {
        double offset = 0;
        if (kind == kDitherOrdered) {
            offset = double(spread) * SignedDither16(y, x);
        } else {
            int64_t r1 = services().random->Next(4), r2 = services().random->Next(4);
            offset = double(spread) * SignedDither16(y + r1, x + r2);
        }
        c = ClampByte(Trunc(c + offset));
    }
    // first < 0 selects the whole-palette rule (exact, then nearest, lowest index on ties).
    if (first < 0) return NearestColor(channels[0], channels[1], channels[2]);
    return NearestInRange(channels[0], channels[1], channels[2], first, last);
}

int TPalette::NearestInRangeDithered(int red, int green, int blue, int first, int last, int kind, int64_t x,
                                     int64_t y) {
    if (kind != kDitherOrdered && kind != kDitherJittered)
        return NearestInRange(red, green, blue, first, last);
    // The spread comes from the cache filled by DitherSpread, keyed on the unclamped-then-ordered
    // range.
    int64_t spread = DitherSpread(first, last);
    if (kind == kDitherJittered) {
        x += services().random->Next(4);
        y += services().random->Next(4);
    }
    return DitheredSearch(red, green, blue, ClampIndex(first), ClampIndex(last), spread, kind, x, y);
}

int TPalette::NearestDithered(int red, int green, int blue, int kind, int64_t x, int64_t y) {
    if (kind != kDitherOrdered && kind != kDitherJittered) return NearestColor(red, green, blue);
    // first = -1 sends DitheredSearch to the whole-palette search.
    return DitheredSearch(red, green, blue, -1, -1, DitherSpread(0, 255), kind, x, y);
}

int TPalette::NearestColorHSB(int hue, int saturation, int brightness) const {
    int r, g, b;
    ToRGB(hue, saturation, brightness, r, g, b);
    return NearestColor(r, g, b);
}

int TPalette::NearestInRangeHSB(int hue, int saturation, int brightness, int first, int last) const {
    int r, g, b;
    ToRGB(hue, saturation, brightness, r, g, b);
    return NearestInRange(r, g, b, first, last);
}

int TPalette::NearestInRangeDitheredHSB(int hue, int saturation, int brightness, int first, int last,
                                        int kind, int64_t x, int64_t y) {
    int r, g, b;
    ToRGB(hue, saturation, brightness, r, g, b);
    return NearestInRangeDithered(r, g, b, first, last, kind, x, y);
}

int TPalette::NearestDitheredHSB(int hue, int saturation, int brightness, int kind, int64_t x, int64_t y) {
    int r, g, b;
    ToRGB(hue, saturation, brightness, r, g, b);
    return NearestDithered(r, g, b, kind, x, y);
}

// Fraction 0 gives a's colour and 1 gives b's. The mix then resolves to the nearest existing
// entry, which need not be a or b; reds 0 and 100 at 0.5 look for red 50.
int TPalette::MixColors(int a, int b, double fraction) const {
    const auto& ea = entries_[ClampIndex(a)];
    const auto& eb = entries_[ClampIndex(b)];
    auto mix = [fraction](int from, int to) { return ClampByte(Round(from + (to - from) * fraction)); };
    return NearestColor(mix(ea.red, eb.red), mix(ea.green, eb.green), mix(ea.blue, eb.blue));
}

// ---------------------------------------------------------------------------------------------
// Paint-mode tables

bool TPalette::TableNeedsBuild(const std::string& key) const {
    // One table is cached at a time, so alternating between two modes or parameters rebuilds on
    // every switch.
    return tableDirty_ || key != tableKey_;
}

void TPalette::TableBuilt(const std::string& key) {
    tableKey_ = key;
    tableDirty_ = false;
    ++tableBuilds_;
}

// Brighten truncates the offset while Darken rounds it: 10 % gives +25 here but −26 there.
void TPalette::BuildBrightenTable(int percent) {
    std::string key = "Brighten" + std::to_string(percent);
    if (!TableNeedsBuild(key)) return;
    int a = int(Trunc(percent * 255.0 / 100));
    for (int i = 0; i < 256; ++i) {
        const auto& e = entries_[i];
        modeTable_[i] =
            uint8_t(NearestColor(ClampByte(e.red + a), ClampByte(e.green + a), ClampByte(e.blue + a)));
    }
    TableBuilt(key);
}

void TPalette::BuildDarkenTable(int percent) {
    std::string key = "Darken" + std::to_string(percent);
    if (!TableNeedsBuild(key)) return;
    int a = int(Round(percent * 255.0 / 100));
    for (int i = 0; i < 256; ++i) {
        const auto& e = entries_[i];
        modeTable_[i] =
            uint8_t(NearestColor(ClampByte(e.red - a), ClampByte(e.green - a), ClampByte(e.blue - a)));
    }
    TableBuilt(key);
}

// percent is the weight of each entry's own colour: at 30 each channel is 0.3 of the entry plus
// 0.7 of the chosen colour.
void TPalette::BuildTranslucentTable(int color, int percent) {
    std::string key = "Translucent" + std::to_string(color) + "-" + std::to_string(percent);
    if (!TableNeedsBuild(key)) return;
    const auto& c = entries_[ClampIndex(color)];
    double t = percent / 100.0;
    auto mix = [t](int p, int q) { return ClampByte(Round(p * t + q * (1 - t))); };
    for (int i = 0; i < 256; ++i) {
        const auto& e = entries_[i];
        modeTable_[i] = uint8_t(NearestColor(mix(e.red, c.red), mix(e.green, c.green), mix(e.blue, c.blue)));
    }
    TableBuilt(key);
}

// Each entry keeps its brightness and takes the hue and saturation of `color`.
void TPalette::BuildColorizeTable(int color) {
    std::string key = "Colorize" + std::to_string(color);
    if (!TableNeedsBuild(key)) return;
    int hc, sc, bc;
    GetHSB(ClampIndex(color), hc, sc, bc);
    for (int i = 0; i < 256; ++i) {
        int h, s, b, r, g, bl;
        GetHSB(i, h, s, b);
        ToRGB(hc, sc, b, r, g, bl);
        modeTable_[i] = uint8_t(NearestColor(r, g, bl));
    }
    TableBuilt(key);
}

void TPalette::BuildGrayTable() {
    std::string key = "Gray";
    if (!TableNeedsBuild(key)) return;
    for (int i = 0; i < 256; ++i) {
        int v = GrayValue(entries_[i]);
        modeTable_[i] = uint8_t(NearestColor(v, v, v));
    }
    TableBuilt(key);
}

// percent is a share of the full circle, so 25 adds 90°. A result of exactly 360 is left for
// HSBToRGB, which treats it as 0.
void TPalette::BuildHueShiftTable(int percent) {
    std::string key = "HueShift" + std::to_string(percent);
    if (!TableNeedsBuild(key)) return;
    for (int i = 0; i < 256; ++i) {
        int h, s, b, r, g, bl;
        GetHSB(i, h, s, b);
        int shifted = int(Trunc(percent / 100.0 * 360 + h));
        if (shifted > 360) shifted -= 360;
        if (shifted < 0) shifted += 360;
        ToRGB(shifted, s, b, r, g, bl);
        modeTable_[i] = uint8_t(NearestColor(r, g, bl));
    }
    TableBuilt(key);
}

// percent is added as saturation points, and the sum is clamped to 0..100.
void TPalette::BuildSaturationTable(int percent) {
    std::string key = "Saturation" + std::to_string(percent);
    if (!TableNeedsBuild(key)) return;
    for (int i = 0; i < 256; ++i) {
        int h, s, b, r, g, bl;
        GetHSB(i, h, s, b);
        int saturated = Clamp<int>(int(Trunc(double(percent) + s)), 0, 100);
        ToRGB(h, saturated, b, r, g, bl);
        modeTable_[i] = uint8_t(NearestColor(r, g, bl));
    }
    TableBuilt(key);
}

void TPalette::BuildInvertTable() {
    std::string key = "Invert";
    if (!TableNeedsBuild(key)) return;
    for (int i = 0; i < 256; ++i) {
        const auto& e = entries_[i];
        modeTable_[i] = uint8_t(NearestColor(255 - e.red, 255 - e.green, 255 - e.blue));
    }
    TableBuilt(key);
}

void TPalette::BuildDifferenceTable(int color) {
    std::string key = "Difference" + std::to_string(color);
    if (!TableNeedsBuild(key)) return;
    const auto& c = entries_[ClampIndex(color)];
    for (int i = 0; i < 256; ++i) {
        const auto& e = entries_[i];
        modeTable_[i] = uint8_t(
            NearestColor(std::abs(e.red - c.red), std::abs(e.green - c.green), std::abs(e.blue - c.blue)));
    }
    TableBuilt(key);
}

// ---------------------------------------------------------------------------------------------
// Editing operations

void TPalette::ReverseRange(int first, int last, TIndexMapping& mapping) {
    mapping.fill(-1);
    if (first < 0) {
        first = 0;
        last = 255;
    }
    first = ClampIndex(first);
    last = ClampIndex(last);
    if (last < first) std::swap(first, last);
    for (int p = first; p <= last; ++p)
        mapping[p] = first + last - p;
    std::reverse(entries_.begin() + first, entries_.begin() + last + 1);
    Changed();
}

// Each maximal run of selected positions is reversed on its own, and runs stop at block
// boundaries. Example: block length 16 with 14..18 selected reverses 14..15 and 16..18 separately.
// A block length outside 1..256 means one block.
void TPalette::ReverseSelectedRuns(const TPaletteSelection& selection, int blockLength,
                                   TIndexMapping& mapping) {
    mapping.fill(-1);
    if (blockLength <= 0 || blockLength > 256) blockLength = 256;
    for (int block = 0; block < 256; block += blockLength) {
        int blockEnd = std::min(block + blockLength, 256);
        int p = block;
        while (p < blockEnd) {
            if (!selection[p]) {
                ++p;
                continue;
            }
            int runEnd = p;
            while (runEnd + 1 < blockEnd && selection[runEnd + 1])
                ++runEnd;
            for (int q = p; q <= runEnd; ++q)
                mapping[q] = p + runEnd - q;
            std::reverse(entries_.begin() + p, entries_.begin() + runEnd + 1);
            p = runEnd + 1;
        }
    }
    Changed();
}

// Each write goes through SetColorRGB, so quantising and the greyscale rule apply and Changed runs
// per entry.
void TPalette::GraySelected(const TPaletteSelection& selection) {
    for (int i = 0; i < 256; ++i) {
        if (!selection[i]) continue;
        int v = GrayValue(entries_[i]);
        SetColorRGB(i, v, v, v);
    }
}

void TPalette::InvertSelected(const TPaletteSelection& selection) {
    for (int i = 0; i < 256; ++i) {
        if (!selection[i]) continue;
        const auto e = entries_[i];
        SetColorRGB(i, 255 - e.red, 255 - e.green, 255 - e.blue);
    }
}

void TPalette::FillSelected(const TPaletteSelection& selection, int red, int green, int blue) {
    for (int i = 0; i < 256; ++i)
        if (selection[i]) SetColorRGB(i, red, green, blue);
}

// Kinds 0, 1, 2 and 4 sort the selected positions in the range by descending grey, hue, saturation
// or companion value. Kind 3 chains nearest colours from white, and kind 5 puts the frame's
// colours first. Unselected positions in the range map to themselves and those outside to -1. An
// unknown kind returns after that without changing entries. Companion values move with their
// colours.
void TPalette::SortRange(int first, int last, TIndexMapping& mapping, std::span<const uint8_t> pixels,
                         TCompanionValues& companion, const TPaletteSelection& selection, int kind) {
    mapping.fill(-1);
    if (first < 0) {
        first = 0;
        last = 255;
    }
    first = ClampIndex(first);
    last = ClampIndex(last);
    if (last < first) std::swap(first, last);
    for (int p = first; p <= last; ++p)
        mapping[p] = p;

    const TPaletteEntries old = entries_;
    const TCompanionValues oldCompanion = companion;
    std::vector<int> positions; // the participating positions, ascending
    for (int p = first; p <= last; ++p)
        if (selection[p]) positions.push_back(p);

    // The keys and mapping are swapped together, so mapping[p] becomes the old index with the p-th
    // largest key. Example: positions 3, 5, 7 with keys 10, 30, 20 end with mapping 5, 7, 3.
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) {
        std::array<int64_t, 256> key{};
        for (int p : positions) {
            int h, s, b;
            switch (kind) {
            case 0:
                key[p] = GrayValue(entries_[p]);
                break;
            case 1:
                GetHSB(p, h, s, b), key[p] = h;
                break;
            case 2:
                GetHSB(p, h, s, b), key[p] = s;
                break;
            default:
                key[p] = companion[p];
                break;
            }
        }
        // Exchange sort into descending order; equal keys keep no particular order.
        for (size_t j = 0; j < positions.size(); ++j) {
            for (size_t k = j + 1; k < positions.size(); ++k) {
                int a = positions[j], b = positions[k];
                if (key[a] < key[b]) {
                    std::swap(key[a], key[b]);
                    std::swap(mapping[a], mapping[b]);
                }
            }
        }
    } else if (kind == 3 || kind == 5) {
        std::vector<int> order; // old indices in their new order
        std::array<bool, 256> taken{};
        // Greedy chain from white: each step takes the untaken old colour nearest the previous
        // pick, the lowest position winning ties.
        if (kind == 3) {
            int r = 255, g = 255, b = 255;
            for (size_t n = 0; n < positions.size(); ++n) {
                int best = -1;
                int64_t bestDistance = INT64_MAX;
                for (int p : positions) {
                    if (taken[p]) continue;
                    int64_t d = SquaredDistance(old[p], r, g, b);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = p;
                    }
                }
                taken[best] = true;
                order.push_back(best);
                r = old[best].red, g = old[best].green, b = old[best].blue;
            }
        } else {
            // Colours of the frame first, in order of first occurrence; the others keep their
            // relative order, so the result is a permutation that a remap can follow and undo.
            std::array<bool, 256> participates{};
            for (int p : positions)
                participates[p] = true;
            // The scan stops once every participating index has been seen; pixel values outside
            // the selection are ignored.
            for (uint8_t v : pixels) {
                if (participates[v] && !taken[v]) {
                    taken[v] = true;
                    order.push_back(v);
                    if (order.size() == positions.size()) break;
                }
            }
            for (int p : positions)
                if (!taken[p]) order.push_back(p);
        }
        for (size_t n = 0; n < positions.size(); ++n)
            mapping[positions[n]] = order[n];
    } else {
        return;
    }

    // The moved colours are written through SetColorRGB, so quantising and the greyscale rule
    // apply to them.
    for (int p : positions) {
        int from = mapping[p];
        companion[p] = oldCompanion[from];
        SetColorRGB(p, old[from].red, old[from].green, old[from].blue);
    }
}

// Permutes all 256 entries. Kind 0 builds a nearest-colour chain from white that restarts after
// black, and kinds 1..3 sort by descending hue, saturation or grey. Any other kind leaves the
// palette alone and reports a mapping of all -1.
void TPalette::ArrangeAll(int kind, TIndexMapping* mappingOut) {
    TIndexMapping mapping;
    for (int p = 0; p < 256; ++p)
        mapping[p] = p;
    const TPaletteEntries old = entries_;
    if (kind == 0) {
        std::array<bool, 256> taken{};
        int r = 255, g = 255, b = 255;
        int counter = 1;
        for (int n = 0; n < 256; ++n) {
            int best = -1;
            int64_t bestDistance = INT64_MAX;
            for (int p = 0; p < 256; ++p) {
                if (taken[p]) continue;
                int64_t d = SquaredDistance(old[p], r, g, b);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = p;
                }
            }
            taken[best] = true;
            mapping[n] = best;
            const auto& e = old[best];
            if (e.red == 0 && e.green == 0 && e.blue == 0) {
                // From black the chain would wander; restart it at the next primary-ish colour.
                r = counter & 1 ? 255 : 0;
                g = counter & 2 ? 255 : 0;
                b = counter & 4 ? 255 : 0;
                ++counter;
            } else {
                r = e.red, g = e.green, b = e.blue;
            }
        }
    } else if (kind >= 1 && kind <= 3) {
        std::array<int64_t, 256> key{};
        for (int p = 0; p < 256; ++p) {
            int h, s, b;
            GetHSB(p, h, s, b);
            key[p] = kind == 1 ? h : kind == 2 ? s : GrayValue(old[p]);
        }
        for (int j = 0; j < 256; ++j) {
            for (int k = j + 1; k < 256; ++k) {
                if (key[j] < key[k]) {
                    std::swap(key[j], key[k]);
                    std::swap(mapping[j], mapping[k]);
                }
            }
        }
    } else {
        if (mappingOut) mappingOut->fill(-1);
        return;
    }
    // Unlike SortRange, entries are copied directly, so nothing is quantised; only the flag is
    // forced to 1.
    for (int p = 0; p < 256; ++p) {
        entries_[p] = old[mapping[p]];
        entries_[p].flag = 1;
    }
    Changed();
    if (mappingOut) *mappingOut = mapping;
}

} // namespace quillet
