// The formula set: the user's formulas and the six built-in ones, the current formula, their storage in
// the `Formulas` settings section, and the per-pixel evaluation through the formula library followed by
// the palette search. Callers may rely on:
// - values read from the store are bounded before use (count, selected, type, dither type, text lengths);
//   a stored formula whose expressions no longer compile is kept in the list but marked broken, and
//   Prepare refuses it with a message naming it;
// - Prepare compiles only when the current formula, its content or the button changed since the last
//   call, so a stamp may call it every time;
// - Evaluate never throws and never leaves a value undefined: an evaluation error returns false with the
//   pixel's index untouched and keeps the first error text for TakeLastError;
// - built-in formulas are never written to the store and cannot be replaced.
#pragma once

#include "colour/formula_library.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TPalette;
class TPropertyContainerFacade;

inline constexpr size_t kFormulaTitleMax = 80;
// More stored formulas than this are not read: a damaged count must not make loading crawl.
inline constexpr int kFormulaStoreMax = 1000;

enum : uint8_t { kFormulaIndexed = 0, kFormulaRgb = 1, kFormulaHsb = 2 };

struct TFormula {
    std::string title;
    uint8_t type = kFormulaIndexed;
    std::string indexed, indexedRight;
    std::string red, green, blue;
    std::string redRight, greenRight, blueRight;
    std::string hue, saturation, brightness;
    std::string hueRight, saturationRight, brightnessRight;
    bool limitToGradient = false;
    uint8_t ditherType = 0; // kDitherNone, kDitherOrdered, kDitherJittered
    bool builtIn = false;
    // Set when the formula was loaded and one of its expressions does not compile; the text says why.
    std::string brokenError;

    bool Broken() const { return !brokenError.empty(); }
    // The same content (not the marks builtIn and brokenError).
    bool SameContent(const TFormula& other) const;
};

// The six built-in formulas with their titles from the text table.
std::vector<TFormula> BuiltInFormulas();

// One pixel's inputs, named as the formulas name them.
struct TFormulaPixel {
    int32_t a = 0, b = 0;         // frame and brush pixel indices
    int32_t x = 0, y = 0;         // frame position
    int32_t wi = 0, he = 0;       // frame size
    int32_t bx = 0, by = 0;       // position within the brush
    int32_t bwi = 0, bhe = 0;     // brush size
    int32_t gs = 0, ge = 0;       // current gradient's first and last index
    int32_t fg = 0, bg = 0;       // foreground and background indices
};

// The expression of each channel that Prepare(right) compiles, after the empty-channel substitutions.
struct TPreparedTexts {
    TFormulaKind kind = TFormulaKind::Indexed;
    int channels = 1;
    std::string text[3];
};
TPreparedTexts PreparedTexts(const TFormula& formula, bool right);

class TMathLib {
public:
    // Starts with the built-in formulas, the first one current.
    TMathLib();

    const std::vector<TFormula>& Formulas() const { return formulas_; }
    int Current() const { return current_; }
    const TFormula* CurrentFormula() const;
    // Out-of-range indices make no formula current.
    void SetCurrent(int index);

    // Appends and makes current.
    void Add(const TFormula& formula);
    // False for built-in formulas and bad indices.
    bool Replace(int index, const TFormula& formula);
    // Removes the entry (a built-in one comes back at the next load); the first formula becomes current.
    void Delete(int index);

    void LoadFormulas(TPropertyContainerFacade& store);
    void SaveFormulas(TPropertyContainerFacade& store) const;

    // Compiles the current formula's expressions for the button. False when no formula is current or it
    // does not compile; the error is then kept for TakeLastError (nothing may be drawn).
    bool Prepare(bool right);
    // The new palette index for one pixel; false on an evaluation error (index untouched).
    bool Evaluate(const TFormulaPixel& pixel, TPalette& palette, uint8_t& index);
    // The first error since the last call, then forgets it.
    std::string TakeLastError();

    // The dialog's test: the formula's plain expressions, then its right-button ones, evaluated once with
    // fixed sample values against palette. Empty when both work, else the first error.
    static std::string Check(const TFormula& formula, TPalette& palette);

    TFormulaLibrary& Library() { return library_; }

private:
    void Invalidate() { ++generation_; }
    void Remember(const std::string& error);

    std::vector<TFormula> formulas_;
    int current_ = 0;
    TFormulaLibrary library_;
    std::string lastError_;
    // What the library holds compiled: which formula (by generation) and for which button.
    uint64_t generation_ = 1;
    uint64_t preparedGeneration_ = 0;
    int preparedIndex_ = -1;
    bool preparedRight_ = false;
    bool preparedOk_ = false;
    std::string preparedError_;
    TFormulaKind preparedKind_ = TFormulaKind::Indexed;
};

} // namespace quillet
