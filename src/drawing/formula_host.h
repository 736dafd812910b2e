// What the Formula paint mode needs from a formula set, so that drawing does not depend on where the
// formulas live. The brush calls Prepare(right) at the start of every Formula stamp and paints nothing
// when it fails; then Evaluate once per pixel the stroke has not changed yet, leaving the pixel as it was
// when Evaluate fails. TakeLastError hands the first error of the work just done to whoever shows it.
// TFormulaBinding adapts any set with that shape (the program's formula set, test doubles) to the interface.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

class TPalette;

// One pixel's inputs, in the formula variables' order.
struct TFormulaArgs {
    int32_t a = 0, b = 0;     // frame pixel and brush pixel (a fill's colour)
    int32_t x = 0, y = 0;     // frame position
    int32_t wi = 0, he = 0;   // frame size
    int32_t bx = 0, by = 0;   // position within the brush (fills: the frame position)
    int32_t bwi = 0, bhe = 0; // brush size (fills: the frame size)
    int32_t gs = 0, ge = 0;   // current gradient's first and last index
    int32_t fg = 0, bg = 0;   // foreground and background colour
};

class IPixelFormula {
public:
    virtual ~IPixelFormula() = default;
    virtual bool Prepare(bool right) = 0;
    virtual bool Evaluate(const TFormulaArgs& args, TPalette& palette, uint8_t& index) = 0;
    virtual std::string TakeLastError() = 0;
};

// The formula set Formula mode paints with, program-wide like the paint-mode settings; null (the
// default) makes Formula stamps paint nothing. The caller keeps it alive while it is set.
void SetPaintFormula(IPixelFormula* formula);
IPixelFormula* PaintFormula();

// TPixel: an aggregate with TFormulaArgs' fields in the same order.
template <class TSet, class TPixel>
class TFormulaBinding final : public IPixelFormula {
public:
    explicit TFormulaBinding(TSet& set) : set_(set) {}
    bool Prepare(bool right) override { return set_.Prepare(right); }
    bool Evaluate(const TFormulaArgs& p, TPalette& palette, uint8_t& index) override {
        const TPixel pixel{p.a, p.b, p.x, p.y, p.wi, p.he, p.bx, p.by, p.bwi, p.bhe, p.gs, p.ge, p.fg, p.bg};
        return set_.Evaluate(pixel, palette, index);
    }
    std::string TakeLastError() override { return set_.TakeLastError(); }

private:
    TSet& set_;
};

} // namespace quillet
