/*
 * Holds the formula list and its current entry, stores them in the settings section and turns the
 * current formula into palette indices pixel by pixel. LoadFormulas reads the stored formulas and
 * uses CompileError to mark each one that fails to compile, then merges in the built-ins. Every
 * edit bumps the generation through Invalidate. Prepare compiles the texts that PreparedTexts
 * picks for the button into library_ and caches the outcome by generation, index and button;
 * Evaluate relies on that outcome. Errors from both reach lastError_ through Remember, which keeps
 * only the first until TakeLastError empties it.
 */
#include "colour/formulas.h"

#include "base/texts.h"
#include "model/palette.h"
#include "model/project_settings.h"

#include <algorithm>

namespace quillet {

namespace {

const char* const kSection = "Formulas";

// The settings value names of the expression fields, in TFormula's order.
struct Field {
    const char* key;
    std::string TFormula::*member;
};
// One table drives SameContent, LoadFormulas and SaveFormulas through member pointers, so an
// expression field added here is compared, read and written alike.
const Field kFields[] = {
    {".formulaIndexed", &TFormula::indexed},
    {".formulaIndexed2", &TFormula::indexedRight},
    {".formulaRed", &TFormula::red},
    {".formulaGreen", &TFormula::green},
    {".formulaBlue", &TFormula::blue},
    {".formulaRed2", &TFormula::redRight},
    {".formulaGreen2", &TFormula::greenRight},
    {".formulaBlue2", &TFormula::blueRight},
    {".formulaHue", &TFormula::hue},
    {".formulaSaturation", &TFormula::saturation},
    {".formulaBrightness", &TFormula::brightness},
    {".formulaHue2", &TFormula::hueRight},
    {".formulaSaturation2", &TFormula::saturationRight},
    {".formulaBrightness2", &TFormula::brightnessRight},
};

// Builds the stored value name; for example, Key(3, ".formulaRed") gives "formula.3.formulaRed".
std::string Key(int index, const char* name) {
    return "formula." + std::to_string(index) + name;
}

// Checks every expression that Prepare could compile for either button.
std::string CompileError(const TFormula& formula) {
    // Both buttons are tried with the texts after PreparedTexts' fallbacks, so an empty
    // right-button field is checked as the plain expression it stands in for. The first message
    // wins, and an empty result means every expression compiled.
    for (bool right : {false, true}) {
        const TPreparedTexts texts = PreparedTexts(formula, right);
        for (int c = 0; c < texts.channels; ++c) {
            // The program is scratch: only whether compilation succeeds matters, and it is
            // discarded.
            TFormulaProgram program;
            std::string error;
            if (!CompileFormula(texts.text[c], texts.kind, program, error)) return error;
        }
    }
    return {};
}

// RGB results are cut to 0..255 before the palette search; for example, 300 gives 255 and -5 gives
// 0.
int ClampChannel(int32_t v) {
    return int(std::clamp<int32_t>(v, 0, 255));
}

} // namespace

// The expression fields come from kFields; builtIn and brokenError are not compared.
bool TFormula::SameContent(const TFormula& other) const {
    for (const Field& f : kFields)
        if (this->*f.member != other.*f.member) return false;
    return title == other.title && type == other.type && limitToGradient == other.limitToGradient &&
           ditherType == other.ditherType;
}

std::vector<TFormula> BuiltInFormulas() {
    std::vector<TFormula> list(6);
    // Helper for the indexed built-ins; the title is looked up in the text table under the given
    // key.
    auto indexed = [](TFormula& f, const char* key, const char* plain, const char* right) {
        f.title = Text(std::string("STRING_CONST.mathlib.formula.") + key);
        f.type = kFormulaIndexed;
        f.indexed = plain;
        f.indexedRight = right;
        f.builtIn = true;
    };
    // With gs 10 and ge 13 the range has 4 entries, so (x+y) mod 4 + 10 cycles through 10, 11, 12,
    // 13 along each diagonal.
    indexed(list[0], "diagonalGradient", "(x+y) mod ((ge-gs)+1) + gs", "abs(x-y) mod ((ge-gs)+1) + gs");
    // Moves a pixel inside the gradient one index up (down on the right button) and leaves it
    // where it would pass the end. For example, with gs 10 and ge 13, a=13 stays 13 on the plain
    // button.
    indexed(list[1], "singleStepShade", "if(a>=gs and a<ge, a + 1, a)", "if(a>gs and a<=ge, a - 1, a)");
    // HSB brightness is shifted by 10, up on the plain button and down on the right. The empty
    // right hue and saturation fall back to the plain ones in PreparedTexts, and the result is
    // searched only within the gradient.
    TFormula& brighten = list[2];
    brighten.title = Text("STRING_CONST.mathlib.formula.gradientBrighten");
    brighten.type = kFormulaHsb;
    brighten.hue = "ah";
    brighten.saturation = "as";
    brighten.brightness = "ab + 10";
    brighten.brightnessRight = "ab - 10";
    brighten.limitToGradient = true;
    brighten.builtIn = true;
    // Odd rows take the frame pixel a and even rows the brush pixel b; the right button swaps
    // them.
    indexed(list[3], "scanline", "if( (y mod 2) == 1, a, b )", "if( (y mod 2) == 0, a, b )");
    // The right expression is empty, so both buttons run the plain one. For example, with gs 10,
    // ge 13 and a 11 the result is 13 - 1 = 12, while a 13 is left as it is.
    indexed(list[4], "gradientInvert", "if(a>=gs and a<ge, ge - (a-gs), a)", "");
    // Where the frame and brush pixels match, this paints the foreground index (the background
    // index on the right button).
    indexed(list[5], "conditionalPaint", "if( a==b, fg, a )", "if( a==b, bg, a )");
    return list;
}

TPreparedTexts PreparedTexts(const TFormula& f, bool right) {
    TPreparedTexts t;
    auto either = [](const std::string& first, const std::string& fallback) {
        return first.empty() ? fallback : first;
    };
    switch (f.type) {
    case kFormulaRgb: {
        t.kind = TFormulaKind::Rgb;
        t.channels = 3;
        const std::string r = right ? either(f.redRight, f.red) : f.red;
        t.text[0] = r;
        // On the right button an empty green or blue takes the chosen red (the right red, else the
        // plain red), not the plain green or blue.
        t.text[1] = either(right ? f.greenRight : f.green, r);
        t.text[2] = either(right ? f.blueRight : f.blue, r);
        break;
    }
    case kFormulaHsb:
        t.kind = TFormulaKind::Hsb;
        t.channels = 3;
        // Each HSB channel falls back only to its own plain expression, never to hue.
        t.text[0] = right ? either(f.hueRight, f.hue) : f.hue;
        t.text[1] = right ? either(f.saturationRight, f.saturation) : f.saturation;
        t.text[2] = right ? either(f.brightnessRight, f.brightness) : f.brightness;
        break;
    // Any other type value compiles as one indexed expression.
    default:
        t.text[0] = right ? either(f.indexedRight, f.indexed) : f.indexed;
        break;
    }
    return t;
}

TMathLib::TMathLib() : formulas_(BuiltInFormulas()) {}

const TFormula* TMathLib::CurrentFormula() const {
    // Returns null while nothing is current (-1) or the index points past the list.
    return current_ >= 0 && size_t(current_) < formulas_.size() ? &formulas_[size_t(current_)] : nullptr;
}

void TMathLib::SetCurrent(int index) {
    // Invalidates even when the index is unchanged, so the next Prepare recompiles.
    current_ = index >= 0 && size_t(index) < formulas_.size() ? index : -1;
    Invalidate();
}

void TMathLib::Add(const TFormula& formula) {
    formulas_.push_back(formula);
    // The copy is always a user formula and is not compile-checked here, so a bad expression is
    // reported by Prepare rather than marked broken.
    formulas_.back().builtIn = false;
    formulas_.back().brokenError.clear();
    current_ = int(formulas_.size()) - 1;
    Invalidate();
}

bool TMathLib::Replace(int index, const TFormula& formula) {
    // Built-in entries cannot be overwritten. The new content is compile-checked at once, so
    // Prepare later refuses a broken replacement with its message.
    if (index < 0 || size_t(index) >= formulas_.size() || formulas_[size_t(index)].builtIn) return false;
    formulas_[size_t(index)] = formula;
    formulas_[size_t(index)].builtIn = false;
    formulas_[size_t(index)].brokenError = CompileError(formula);
    Invalidate();
    return true;
}

void TMathLib::Delete(int index) {
    if (index < 0 || size_t(index) >= formulas_.size()) return;
    // Built-in entries can be removed too. Whichever entry went, current moves to the first
    // formula, or to -1 when the list is empty.
    formulas_.erase(formulas_.begin() + index);
    current_ = formulas_.empty() ? -1 : 0;
    Invalidate();
}

void TMathLib::LoadFormulas(TPropertyContainerFacade& store) {
    formulas_.clear();
    // A missing count reads as 100, and the clamp keeps a damaged value within
    // 0..kFormulaStoreMax.
    const int64_t count = std::clamp<int64_t>(store.ReadInteger(kSection, "count", 100), 0, kFormulaStoreMax);
    // Reads indices 0 through count inclusive; indices with an empty or missing title, such as the
    // blanked slots of built-ins, are skipped.
    for (int i = 0; i <= int(count); ++i) {
        TFormula f;
        f.title = store.ReadString(kSection, Key(i, ".title"), "");
        if (f.title.empty()) continue;
        if (f.title.size() > kFormulaTitleMax) f.title.resize(kFormulaTitleMax);
        const int64_t type = store.ReadInteger(kSection, Key(i, ".type"), 0);
        // An unknown type falls back to indexed, and an unknown dither type falls back to 0 below.
        f.type = uint8_t(type >= 0 && type <= 2 ? type : 0);
        for (const Field& field : kFields)
            f.*field.member = store.ReadString(kSection, Key(i, field.key), "");
        f.limitToGradient = store.ReadBool(kSection, Key(i, ".limitToGradient"), false);
        const int64_t dither = store.ReadInteger(kSection, Key(i, ".ditherType"), 0);
        f.ditherType = dither >= 0 && dither <= 2 ? uint8_t(dither) : 0;
        // Stored formulas that no longer compile stay in the list but carry the reason.
        f.brokenError = CompileError(f);
        formulas_.push_back(std::move(f));
    }
    // Built-ins are matched by title only. The first stored entry with the same title is
    // overwritten in place and keeps its position; otherwise the built-in is appended.
    for (TFormula& builtIn : BuiltInFormulas()) {
        auto same = std::find_if(formulas_.begin(), formulas_.end(),
                                 [&](const TFormula& f) { return f.title == builtIn.title; });
        if (same != formulas_.end()) {
            // The stored copy of a built-in formula gives way to the real one.
            *same = builtIn;
        } else {
            formulas_.push_back(std::move(builtIn));
        }
    }
    const int64_t selected = store.ReadInteger(kSection, "selected", -1);
    // The built-ins ensure the list is not empty, so the fallback 0 is a valid index.
    current_ = selected >= 0 && selected < int64_t(formulas_.size()) ? int(selected) : 0;
    // The old compiled programs belong to the previous list; dropping them and bumping the
    // generation makes the next Prepare compile afresh.
    library_.initialize();
    Invalidate();
}

void TMathLib::SaveFormulas(TPropertyContainerFacade& store) const {
    // Each user formula is written under its list index, so the indices held by built-ins become
    // gaps.
    for (size_t i = 0; i < formulas_.size(); ++i) {
        const TFormula& f = formulas_[i];
        if (f.builtIn) continue;
        const int index = int(i);
        store.WriteString(kSection, Key(index, ".title"), f.title);
        store.WriteInteger(kSection, Key(index, ".type"), f.type);
        for (const Field& field : kFields)
            store.WriteString(kSection, Key(index, field.key), f.*field.member);
        store.WriteBool(kSection, Key(index, ".limitToGradient"), f.limitToGradient);
        store.WriteInteger(kSection, Key(index, ".ditherType"), f.ditherType);
    }
    // An index that now holds a built-in formula must not bring back what was stored there before.
    for (size_t i = 0; i < formulas_.size(); ++i)
        if (formulas_[i].builtIn && store.ValueExists(kSection, Key(int(i), ".title")))
            store.WriteString(kSection, Key(int(i), ".title"), "");
    // May be -1 when nothing is current; LoadFormulas then selects the first formula.
    store.WriteInteger(kSection, "selected", current_);
    store.WriteInteger(kSection, "count", int64_t(formulas_.size()));
}

void TMathLib::Remember(const std::string& error) {
    // Keeps only the first error until TakeLastError takes it.
    if (lastError_.empty()) lastError_ = error;
}

bool TMathLib::Prepare(bool right) {
    // A cache hit needs the same generation, formula and button. A cached failure re-reports its
    // message, so a caller that already took the error still learns why drawing is refused; the
    // no-formula case has no message.
    if (preparedGeneration_ == generation_ && preparedIndex_ == current_ && preparedRight_ == right) {
        if (!preparedOk_ && !preparedError_.empty()) Remember(preparedError_);
        return preparedOk_;
    }
    preparedGeneration_ = generation_;
    preparedIndex_ = current_;
    preparedRight_ = right;
    // Cleared before any early return, so the cache reports every outcome below, failures
    // included, on the next call.
    preparedOk_ = false;
    preparedError_.clear();
    const TFormula* formula = CurrentFormula();
    if (!formula) return false;
    if (formula->Broken()) {
        // Broken formulas are refused with their title and stored reason, without compiling.
        preparedError_ = Text("STRING_CONST.mathlib.error.broken", {formula->title, formula->brokenError});
        Remember(preparedError_);
        return false;
    }
    const TPreparedTexts texts = PreparedTexts(*formula, right);
    // Cleared first so that the check after the loop sees only errors from these channels.
    library_.resetError();
    for (int c = 0; c < texts.channels; ++c) {
        switch (texts.kind) {
        case TFormulaKind::Rgb: library_.prepareRgb(c, texts.text[c]); break;
        case TFormulaKind::Hsb: library_.prepareHsb(c, texts.text[c]); break;
        default: library_.prepareIndexed(texts.text[c]); break;
        }
    }
    // Every channel is prepared even after one fails, and any error fails the whole formula.
    if (!library_.getError().empty()) {
        preparedError_ = library_.getError();
        Remember(preparedError_);
        // The library's copy is cleared so TakeLastError does not report it a second time.
        library_.resetError();
        return false;
    }
    // Evaluate picks the variable layout from this.
    preparedKind_ = texts.kind;
    preparedOk_ = true;
    return true;
}

bool TMathLib::Evaluate(const TFormulaPixel& p, TPalette& palette, uint8_t& index) {
    const TFormula* formula = CurrentFormula();
    // Only preparedOk_ is checked, so Prepare must have run for the current formula and button
    // since the last change.
    if (!formula || !preparedOk_) return false;
    int32_t result[3] = {0, 0, 0};
    bool ok = true;
    if (preparedKind_ == TFormulaKind::Indexed) {
        const int32_t vars[kIdxCount] = {p.a,  p.b,   p.x,   p.y,  p.wi, p.he, p.bx,
                                         p.by, p.bwi, p.bhe, p.gs, p.ge, p.fg, p.bg};
        ok = library_.CalculateIndexed(vars, result[0]);
        // Only the low byte is kept; for example, 257 gives 1 and -1 gives 255.
        if (ok) index = uint8_t(result[0] & 0xFF);
    } else {
        const bool rgb = preparedKind_ == TFormulaKind::Rgb;
        // The listed values follow kCol order up to ge. The component slots and the rest start at
        // 0 and are filled by components below.
        int32_t vars[kColCount] = {p.a, p.b, 0, 0, 0, 0, 0, 0, p.x, p.y, p.wi, p.he, p.bx, p.by, p.bwi, p.bhe, p.gs,
                                   p.ge};
        // Masks the index to 0..255, then writes that palette entry's three RGB or HSB components
        // into slots at, at+1 and at+2.
        auto components = [&](int colour, int at) {
            int c1, c2, c3;
            if (rgb)
                palette.GetRGB(colour & 0xFF, c1, c2, c3);
            else
                palette.GetHSB(colour & 0xFF, c1, c2, c3);
            vars[at] = c1;
            vars[at + 1] = c2;
            vars[at + 2] = c3;
        };
        components(p.a, kColA1);
        components(p.b, kColB1);
        components(p.fg, kColFg1);
        components(p.bg, kColBg1);
        // Stops at the first failing channel; later results stay 0 and are not used.
        for (int c = 0; c < 3 && ok; ++c)
            ok = rgb ? library_.CalculateRgb(c, vars, result[c]) : library_.CalculateHsb(c, vars, result[c]);
        if (ok) {
            const int kind = formula->ditherType;
            int found;
            if (rgb) {
                const int r = ClampChannel(result[0]), g = ClampChannel(result[1]), b = ClampChannel(result[2]);
                // With limitToGradient the search is limited to indices gs..ge; the dithered
                // searches also take the pixel position.
                if (formula->limitToGradient)
                    found = kind == kDitherNone ? palette.NearestInRange(r, g, b, p.gs, p.ge)
                                                : palette.NearestInRangeDithered(r, g, b, p.gs, p.ge, kind, p.x, p.y);
                else
                    found = kind == kDitherNone ? palette.NearestColor(r, g, b)
                                                : palette.NearestDithered(r, g, b, kind, p.x, p.y);
            } else {
                // Hue turns round; saturation and brightness are percentages.
                const int h = int(((result[0] % 360) + 360) % 360);
                // Saturation and brightness are clamped, so 120 gives 100; the hue above wraps, so
                // -30 gives 330 and 370 gives 10.
                const int s = int(std::clamp<int32_t>(result[1], 0, 100));
                const int v = int(std::clamp<int32_t>(result[2], 0, 100));
                if (formula->limitToGradient)
                    found = kind == kDitherNone
                                ? palette.NearestInRangeHSB(h, s, v, p.gs, p.ge)
                                : palette.NearestInRangeDitheredHSB(h, s, v, p.gs, p.ge, kind, p.x, p.y);
                else
                    found = kind == kDitherNone ? palette.NearestColorHSB(h, s, v)
                                                : palette.NearestDitheredHSB(h, s, v, kind, p.x, p.y);
            }
            index = uint8_t(found & 0xFF);
        }
    }
    if (!ok) {
        // The first error is kept and the library's copy cleared, so one failure is reported once.
        Remember(library_.getError());
        library_.resetError();
    }
    return ok;
}

std::string TMathLib::TakeLastError() {
    std::string error;
    error.swap(lastError_);
    if (error.empty()) {
        // Falls back to an error the library holds that Remember never saw.
        error = library_.getError();
        library_.resetError();
    }
    return error;
}

std::string TMathLib::Check(const TFormula& formula, TPalette& palette) {
    // A throwaway set: the built-ins from its constructor are replaced by the one formula under
    // test.
    TMathLib test;
    test.formulas_ = {formula};
    // Unmarked so that Prepare compiles the expressions instead of refusing on a stored broken
    // mark.
    test.formulas_[0].builtIn = false;
    test.formulas_[0].brokenError.clear();
    test.current_ = 0;
    test.library_.initialize();
    // Sample values in TFormulaPixel order: a 1, b 2, x 3, y 4, wi 5, he 6, bx 1, by 2, bwi 3, bhe
    // 4, gs 10, ge 20, fg 30, bg 40. For example, a div (b-2) fails here as a division by zero.
    const TFormulaPixel sample{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 10, 20, 30, 40};
    for (bool right : {false, true}) {
        test.Invalidate();
        uint8_t index = 0;
        // The plain button is tried first, and a compile or run-time failure on either button
        // returns that button's first error.
        if (!test.Prepare(right) || !test.Evaluate(sample, palette, index)) return test.TakeLastError();
    }
    return {};
}

} // namespace quillet
