// The 256-colour palette of the editor: colour storage with greyscale mode and channel bit depths,
// RGB <-> HSB conversion, nearest-colour searches (plain and dithered), the lookup tables of the
// tinting paint modes, and the editing operations of the palette editor (ramps, sorts, greying).
#pragma once

#include "model/palette_entry.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillet {

// Index mapping produced by reordering operations: mapping[p] is the old index of the entry that now
// sits at position p, or -1 when position p was not touched.
using TIndexMapping = std::array<int, 256>;
using TPaletteSelection = std::array<bool, 256>;
using TCompanionValues = std::array<uint32_t, 256>;

// Channel bit depths of a project (1..8 bits each) and whether reduced values are stretched back to
// the full 0..255 range.
struct TChannelDepths {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    bool stretch = true;
};

// What a palette needs from the project it belongs to. The project implements this.
class IPaletteProjectLink {
public:
    virtual ~IPaletteProjectLink() = default;
    virtual TChannelDepths ChannelDepths() const = 0;
    // True while the project's alpha layer (not its colour layer) is being edited.
    virtual bool EditingAlphaLayer() const = 0;
};

// Dither kinds of the searches and gradients.
enum : int { kDitherNone = 0, kDitherOrdered = 1, kDitherJittered = 2 };

// Keeps the top `bits` bits of value; with stretch the result is scaled so that the largest reduced
// value becomes 255.
int QuantizeChannel(int value, int bits, bool stretch);

// hue in degrees (0..360, 360 counts as 0), saturation and brightness in percent.
void HSBToRGB(int hue, int saturation, int brightness, int& red, int& green, int& blue);
void RGBToHSB(int red, int green, int blue, int& hue, int& saturation, int& brightness);

// Six upper-case hexadecimal digits of (first << 16) + (second << 8) + third.
std::string ColorToHex(int first, int second, int third);

int AdjustBrightness(int value, int percent);
int AdjustContrast(int value, int percent);

// The grey of the palette editor: Round(0.3 R + 0.59 G + 0.11 B).
int GrayValue(const TPaletteEntry& entry);
// Greys every entry in place with GrayValue.
void GrayEntries(TPaletteEntries& entries);

// Packings of 32-bit colours: a colour reference is 0x00BBGGRR, packed RGB is 0x00RRGGBB.
inline uint32_t MakeColorRef(int red, int green, int blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}
inline uint32_t MakePackedRGB(int red, int green, int blue) {
    return uint32_t(blue & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(red & 0xFF) << 16;
}

// Nearest entry of a whole palette: an exact match first, then the least squared RGB distance,
// the lowest index on ties.
int NearestEntry(const TPaletteEntries& entries, int red, int green, int blue);

class TPalette {
public:
    TPalette();

    TPaletteEntries& GetEntries() { return entries_; }
    const TPaletteEntries& GetEntries() const { return entries_; }
    void SetEntries(const TPaletteEntries& entries);
    void SetDefault();

    bool Greyscale() const { return greyscale_; }
    void SetGreyscale(bool on) { greyscale_ = on; }
    void SetProjectLink(const IPaletteProjectLink* link) { link_ = link; }
    const IPaletteProjectLink* ProjectLink() const { return link_; }

    void SetColor(int index, uint32_t colorRef);
    void SetColorRGB(int index, int red, int green, int blue);
    void SetColorHSB(int index, int hue, int saturation, int brightness);
    uint32_t GetColor(int index) const;
    uint32_t GetColorPacked(int index) const;
    void GetRGB(int index, int& red, int& green, int& blue) const;
    void GetHSB(int index, int& hue, int& saturation, int& brightness) const;

    // The conversions with this palette's channel quantisation applied when a project is linked.
    void ToRGB(int hue, int saturation, int brightness, int& red, int& green, int& blue) const;
    void ToHSB(int red, int green, int blue, int& hue, int& saturation, int& brightness) const;

    void MakeRamp(int first, int count);
    void MakeHSBRamp(int first, int count);
    void SetGrayRamp(int count);

    int NearestColor(int red, int green, int blue) const;
    int NearestColorPacked(uint32_t packedRGB) const;
    int NearestInRange(int red, int green, int blue, int first, int last) const;
    int NearestInRangeDithered(int red, int green, int blue, int first, int last, int ditherKind, int64_t x,
                               int64_t y);
    int NearestDithered(int red, int green, int blue, int ditherKind, int64_t x, int64_t y);
    int NearestColorHSB(int hue, int saturation, int brightness) const;
    int NearestInRangeHSB(int hue, int saturation, int brightness, int first, int last) const;
    int NearestInRangeDitheredHSB(int hue, int saturation, int brightness, int first, int last,
                                  int ditherKind, int64_t x, int64_t y);
    int NearestDitheredHSB(int hue, int saturation, int brightness, int ditherKind, int64_t x, int64_t y);
    int MixColors(int a, int b, double fraction) const;
    // Spread of the colours first..last used to scale dithering; cached until the palette changes.
    int64_t DitherSpread(int first, int last);

    // The paint-mode tables. Each build is skipped when the table is still valid for the same key.
    void BuildBrightenTable(int percent);
    void BuildDarkenTable(int percent);
    void BuildTranslucentTable(int color, int percent);
    void BuildColorizeTable(int color);
    void BuildGrayTable();
    void BuildHueShiftTable(int percent);
    void BuildSaturationTable(int percent);
    void BuildInvertTable();
    void BuildDifferenceTable(int color);
    int MapColor(int index) const { return modeTable_[index & 0xFF]; }
    const std::array<uint8_t, 256>& ModeTable() const { return modeTable_; }
    const std::string& TableKey() const { return tableKey_; }
    // How many tables were really computed (not skipped) since construction.
    int64_t TableBuilds() const { return tableBuilds_; }

    void ReverseRange(int first, int last, TIndexMapping& mapping);
    void ReverseSelectedRuns(const TPaletteSelection& selection, int blockLength, TIndexMapping& mapping);
    void GraySelected(const TPaletteSelection& selection);
    void InvertSelected(const TPaletteSelection& selection);
    void FillSelected(const TPaletteSelection& selection, int red, int green, int blue);
    // kind: 0 brightness, 1 hue, 2 saturation, 3 nearest-neighbour chain from white, 4 companion value,
    // 5 colours used by `pixels` first (in order of first occurrence), the rest in their old order.
    void SortRange(int first, int last, TIndexMapping& mapping, std::span<const uint8_t> pixels,
                   TCompanionValues& companion, const TPaletteSelection& selection, int kind);
    // kind: 0 colour chain from white, 1 hue, 2 saturation, 3 brightness (all descending).
    void ArrangeAll(int kind, TIndexMapping* mapping = nullptr);

    // Marks the mode table dirty and forgets the dither spread.
    void Changed();

private:
    // True when the table must be computed for key; then the caller fills it and calls TableBuilt.
    bool TableNeedsBuild(const std::string& key) const;
    void TableBuilt(const std::string& key);
    void QuantizeRGB(int& red, int& green, int& blue) const;
    int DitheredSearch(int red, int green, int blue, int first, int last, int64_t spread, int ditherKind,
                       int64_t x, int64_t y) const;

    TPaletteEntries entries_{};
    std::array<uint8_t, 256> modeTable_{};
    bool tableDirty_ = true;
    std::string tableKey_;
    int spreadKey_ = -1;
    int64_t spread_ = 0;
    bool greyscale_ = false;
    const IPaletteProjectLink* link_ = nullptr;
    int64_t tableBuilds_ = 0;
};

} // namespace quillet
