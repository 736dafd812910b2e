// The plain setting records of a project: lock grid, pattern repetition, light-table layers and display
// grids, plus the key/value facade through which grids are read and written in both the user's
// preferences and project files. Every size that comes from outside is bounded here before it reaches
// fixed storage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillet {

class TSymmetry; // drawing library

template <class T> struct TPartDeleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* part) const {
        if (destroy) destroy(part);
    }
};
// An owned object whose type is defined in a library above this one: it comes with its destroy function.
template <class T> using TAttached = std::unique_ptr<T, TPartDeleter<T>>;

// Wraps a new object of a complete type; call it where T is complete.
template <class T> TAttached<T> Attach(T* part) {
    return TAttached<T>(part, TPartDeleter<T>{[](T* p) { delete p; }});
}

// Snap grid and symmetry.
struct TLockGridSettings {
    int32_t snapXStep = 32;
    int32_t snapYStep = 32;
    int32_t alignTop = 0;
    int32_t alignLeft = 0;
    bool snapX = false; // the flag pair
    bool snapY = false;
    TAttached<TSymmetry> symmetry;
};

// What the project needs to know of pattern repetition; the drawing library's processor keeps these in
// step while it is active.
struct TPatternRepeat {
    bool active = false;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
};

struct TLightTableLayer {
    static constexpr size_t kMaxNameLength = 32;
    std::string projectFile; // empty: the own project
    int32_t projectId = 0;   // 0: not loaded
    uint8_t frameMode = 1;   // 1 relative to the current frame, 2 fixed frame
    int32_t x = 0;
    int32_t opacity = 100; // 1..100
    bool enabled = true;
    int32_t transparentColor = -1;
    bool shapeColorEnabled = false;
    uint8_t shapeRed = 0, shapeGreen = 0, shapeBlue = 0;
    std::string name;

    // Bounded setters for values read from files.
    void SetName(const std::string& text);
    void SetOpacity(int64_t percent);
};

struct TLightTableSettings {
    static constexpr int kMaxLayers = 32;
    bool enabled = false;
    bool useBackgroundColor = false;
    uint8_t backgroundRed = 0, backgroundGreen = 0, backgroundBlue = 0;
    int layerCount = 1;
    std::array<TLightTableLayer, kMaxLayers> layers{};

    // count is cut to 1..32.
    void SetLayerCount(int64_t count);
};

struct TGridLayer {
    // Largest pattern a grid layer holds (pattern width x height cells).
    static constexpr int64_t kMaxPatternCells = 49156;
    uint32_t color = 0xA0A0A0; // colour reference, red in the low byte
    bool enabled = false;
    uint8_t mode = 0; // 0 box grid, 1 pattern
    bool horizontalRule = true;
    bool verticalRule = true;
    int32_t boxWidth = 16;
    int32_t boxHeight = 16;
    int32_t patternWidth = 0;
    int32_t patternHeight = 0;
    std::vector<uint8_t> patternCells; // row by row, patternWidth x patternHeight

    // False (nothing changed) unless 1 <= width, height and width * height <= kMaxPatternCells; cells
    // shorter than the pattern are padded with 0, longer ones cut.
    bool SetPattern(int64_t width, int64_t height, std::span<const uint8_t> cells);
    void SetBox(int64_t width, int64_t height);
};

struct TDisplayGrids {
    static constexpr int kMaxLayers = 17;
    std::array<TGridLayer, kMaxLayers> layers{};
    int count = 10;
    bool enabled = false;
    bool patternRepeatEnabled = true;
    uint32_t patternRepeatColor = 0x808080;

    TDisplayGrids() { SetDefaults(); }
    // Two isometric pattern grids, box grids of 64 ... 8 and a one-pixel grid.
    void SetDefaults();
};

// Two-way key/value access to either the settings store or an INI text.
class TPropertyContainerFacade {
public:
    virtual ~TPropertyContainerFacade() = default;
    virtual bool ReadBool(const std::string& section, const std::string& key, bool fallback) = 0;
    virtual int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) = 0;
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& fallback) = 0;
    virtual void WriteBool(const std::string& section, const std::string& key, bool value) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& key, int64_t value) = 0;
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual bool ValueExists(const std::string& section, const std::string& key) = 0;
};

// The "drawgrid.*" and "patternrepeatgrid*" keys. Reading keeps the defaults when no grid count is
// stored; grids beyond 17, patterns beyond the cell limit and grids without a mode key are skipped.
void ReadDisplayGrids(TPropertyContainerFacade& store, const std::string& section, TDisplayGrids& grids);
void WriteDisplayGrids(TPropertyContainerFacade& store, const std::string& section,
                       const TDisplayGrids& grids);

} // namespace quillet
