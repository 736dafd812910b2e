// The formula set: loading and saving the Formulas section with bounded values, the built-in formulas,
// which expressions each button prepares, the palette search after evaluation and the dialog's check.
#include "colour/formulas.h"
#include "model/palette.h"
#include "model/project_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

// The settings section in memory; a value that is not a number reads as the fallback.
class MapStore final : public TPropertyContainerFacade {
public:
    // Every value is keyed as "section/key". Set below writes into the Formulas section, where the
    // loading and saving under test read and write.
    std::map<std::string, std::string> values;
    // Only the text "1" reads as true; any other stored text reads as false, not as the fallback.
    bool ReadBool(const std::string& s, const std::string& k, bool d) override {
        auto it = values.find(s + "/" + k);
        return it == values.end() ? d : it->second == "1";
    }
    // std::stoll parses a leading number, so "12ab" reads as 12. Text without a leading number, or
    // one out of range, throws and yields the fallback.
    int64_t ReadInteger(const std::string& s, const std::string& k, int64_t d) override {
        auto it = values.find(s + "/" + k);
        if (it == values.end()) return d;
        try {
            return std::stoll(it->second);
        } catch (...) {
            return d;
        }
    }
    std::string ReadString(const std::string& s, const std::string& k, const std::string& d) override {
        auto it = values.find(s + "/" + k);
        return it == values.end() ? d : it->second;
    }
    void WriteBool(const std::string& s, const std::string& k, bool v) override { values[s + "/" + k] = v ? "1" : "0"; }
    void WriteInteger(const std::string& s, const std::string& k, int64_t v) override {
        values[s + "/" + k] = std::to_string(v);
    }
    void WriteString(const std::string& s, const std::string& k, const std::string& v) override {
        values[s + "/" + k] = v;
    }
    bool ValueExists(const std::string& s, const std::string& k) override { return values.count(s + "/" + k) > 0; }
    void Set(const std::string& key, const std::string& value) { values["Formulas/" + key] = value; }
};

// Lists the titles in order and marks built-in formulas with a trailing "*", so one comparison
// checks order, titles and which entries are built-in.
std::vector<std::string> Titles(const TMathLib& lib) {
    std::vector<std::string> titles;
    for (const TFormula& f : lib.Formulas())
        titles.push_back(f.title + (f.builtIn ? "*" : ""));
    return titles;
}

// The built-in formulas in the order a fresh TMathLib holds them.
const std::vector<std::string> kBuiltInTitles{"Diagonal Gradient*", "Single Step Shade*", "Gradient Brighten*",
                                              "Scanline*",          "Gradient Invert*",   "Conditional Paint*"};

// Loading reads indices 0 to count, one more than count, so index 4 is read and index 5 is not;
// index 2 has no title and yields nothing. The entry at index 1 titled like a built-in is taken as
// that built-in and keeps its place. The built-ins not met are appended afterwards in their own
// order.
TEST(FormulaSet, LoadingReadsStoredFormulasThenAddsMissingBuiltIns) {
    MapStore store;
    // Index 2 held a built-in formula when this was saved, so nothing is stored under it.
    store.Set("count", "4");
    store.Set("selected", "1");
    store.Set("formula.0.title", "Mine");
    store.Set("formula.0.type", "1");
    store.Set("formula.0.formulaRed", "ar / 2");
    store.Set("formula.0.limitToGradient", "1");
    store.Set("formula.0.ditherType", "2");
    store.Set("formula.1.title", "Scanline");
    store.Set("formula.1.formulaIndexed", "a");
    store.Set("formula.3.title", "Other");
    store.Set("formula.3.formulaIndexed", "b");
    store.Set("formula.4.title", "Beyond the count but read (count + 1 indices)");
    store.Set("formula.4.formulaIndexed", "0");
    store.Set("formula.5.title", "Not read");
    TMathLib lib;
    lib.LoadFormulas(store);
    EXPECT_EQ(Titles(lib), (std::vector<std::string>{"Mine", "Scanline*", "Other",
                                                     "Beyond the count but read (count + 1 indices)",
                                                     "Diagonal Gradient*", "Single Step Shade*",
                                                     "Gradient Brighten*", "Gradient Invert*",
                                                     "Conditional Paint*"}));
    const TFormula& mine = lib.Formulas()[0];
    EXPECT_EQ(mine.type, kFormulaRgb);
    EXPECT_EQ(mine.red, "ar / 2");
    EXPECT_TRUE(mine.limitToGradient);
    EXPECT_EQ(mine.ditherType, 2);
    EXPECT_FALSE(mine.Broken());
    // The stored copy of a built-in formula is replaced by the real one.
    EXPECT_EQ(lib.Formulas()[1].indexed, "if( (y mod 2) == 1, a, b )");
    // The stored type "1" read as kFormulaRgb above, and the stored selection 1 becomes the
    // current index.
    EXPECT_EQ(lib.Current(), 1);

    // Saving writes the user's formulas under their indices, never the built-in ones, and clears what an
    // index now holding a built-in formula had stored.
    MapStore saved;
    saved.Set("formula.1.title", "stale");
    // count covers all nine formulas, built-ins included. The stale title at index 1, now a
    // built-in's place, is blanked, yet no key is created at index 4, which also holds a built-in.
    lib.SaveFormulas(saved);
    EXPECT_EQ(saved.values["Formulas/count"], "9");
    EXPECT_EQ(saved.values["Formulas/selected"], "1");
    EXPECT_EQ(saved.values["Formulas/formula.0.formulaRed"], "ar / 2");
    EXPECT_EQ(saved.values["Formulas/formula.1.title"], "");
    EXPECT_EQ(saved.values.count("Formulas/formula.4.formulaIndexed"), 0u);
    // Built-in formulas are not stored, so after a reload they follow the user's formulas.
    TMathLib again;
    // Reading indices 0 to 9 finds titles only for the three user formulas, so all six built-ins
    // are appended after them and Scanline leaves position 1.
    again.LoadFormulas(saved);
    EXPECT_EQ(Titles(again), (std::vector<std::string>{"Mine", "Other",
                                                       "Beyond the count but read (count + 1 indices)",
                                                       "Diagonal Gradient*", "Single Step Shade*",
                                                       "Gradient Brighten*", "Scanline*", "Gradient Invert*",
                                                       "Conditional Paint*"}));
}

// Out-of-range stored values must be bounded. A selection outside the list becomes 0, an unknown
// type or dither becomes 0, a huge or negative count still reads from index 0 only what exists,
// and a title is cut to kFormulaTitleMax. Six formulas means built-ins only; seven means one user
// formula plus the built-ins.
TEST(FormulaSet, StoredValuesAreBoundedBeforeUse) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        size_t formulas;
        int current;
        uint8_t type, dither;
        // 0 marks the cases without a user formula, whose fields are not checked.
        size_t titleLength;
    };
    const std::string longTitle(300, 't');
    const Case cases[] = {
        {"empty section: built-ins only, first current", {}, 6, 0, 0, 0, 0},
        {"selected beyond the list", {{"selected", "77"}}, 6, 0, 0, 0, 0},
        {"negative selected", {{"selected", "-5"}}, 6, 0, 0, 0, 0},
        {"unknown type and dither become 0",
         {{"count", "1"}, {"formula.0.title", "T"}, {"formula.0.type", "9"}, {"formula.0.ditherType", "-3"},
          {"formula.0.formulaIndexed", "a"}},
         7, 0, 0, 0, 1},
        {"huge count is capped", {{"count", "2000000000"}, {"formula.0.title", "T"}, {"formula.0.formulaIndexed", "a"}},
         7, 0, 0, 0, 1},
        {"negative count reads index 0 only", {{"count", "-4"}, {"formula.0.title", "T"}, {"formula.0.formulaIndexed", "a"}},
         7, 0, 0, 0, 1},
        {"over-long title is cut", {{"count", "0"}, {"formula.0.title", longTitle}, {"formula.0.formulaIndexed", "a"}},
         7, 0, 0, 0, kFormulaTitleMax},
    };
    for (const Case& c : cases) {
        MapStore store;
        for (const auto& [k, v] : c.values)
            store.Set(k, v);
        TMathLib lib;
        lib.LoadFormulas(store);
        EXPECT_EQ(lib.Formulas().size(), c.formulas) << c.name;
        EXPECT_EQ(lib.Current(), c.current) << c.name;
        if (c.titleLength == 0) continue;
        EXPECT_EQ(lib.Formulas()[0].type, c.type) << c.name;
        EXPECT_EQ(lib.Formulas()[0].ditherType, c.dither) << c.name;
        EXPECT_EQ(lib.Formulas()[0].title.size(), c.titleLength) << c.name;
    }
}

// formulaIndexed2 is the stored right-button indexed text, as the repair through indexedRight
// below shows. The unknown function "gone" starts at position 5. That error is kept with the
// formula, which still loads, is flagged Broken and refuses preparation.
TEST(FormulaSet, AStoredFormulaThatNoLongerCompilesIsKeptMarkedAndRefused) {
    MapStore store;
    store.Set("count", "1");
    store.Set("selected", "0");
    store.Set("formula.0.title", "Old");
    store.Set("formula.0.formulaIndexed", "a + 1");
    store.Set("formula.0.formulaIndexed2", "a + gone(3)");
    TMathLib lib;
    lib.LoadFormulas(store);
    ASSERT_EQ(lib.Formulas()[0].title, "Old");
    EXPECT_TRUE(lib.Formulas()[0].Broken());
    EXPECT_NE(lib.Formulas()[0].brokenError.find("position 5"), std::string::npos) << lib.Formulas()[0].brokenError;
    // Refused for either button, every time, with a message naming the formula.
    for (int i = 0; i < 2; ++i) {
        // The plain button is refused as well, although its own text "a + 1" compiles: a broken
        // formula is refused as a whole.
        EXPECT_FALSE(lib.Prepare(false));
        // Each refused Prepare leaves a message for TakeLastError, so the title is found on both
        // rounds.
        const std::string error = lib.TakeLastError();
        EXPECT_NE(error.find("\"Old\""), std::string::npos) << error;
    }
    // Kept: saving writes it back unchanged.
    MapStore saved;
    lib.SaveFormulas(saved);
    EXPECT_EQ(saved.values["Formulas/formula.0.formulaIndexed2"], "a + gone(3)");
    // Mended through the dialog's Replace, it is usable again.
    TFormula fixed = lib.Formulas()[0];
    fixed.indexedRight = "a + 3";
    // Replace stores the corrected copy of this user formula and clears the broken mark.
    ASSERT_TRUE(lib.Replace(0, fixed));
    EXPECT_FALSE(lib.Formulas()[0].Broken());
    EXPECT_TRUE(lib.Prepare(true));
}

// PreparedTexts gives the channel count and the texts a button will compile. In the RGB cases an
// empty green or blue takes the red text of the same button, and a button without right texts uses
// the left ones. In the HSB case an empty right channel takes that channel's left text, so only
// saturation differs.
TEST(FormulaSet, EachButtonPreparesItsExpressionsWithTheEmptyOnesFilledIn) {
    TFormula rgb;
    rgb.type = kFormulaRgb;
    rgb.red = "r0";
    TFormula hsb;
    hsb.type = kFormulaHsb;
    hsb.hue = "h";
    hsb.saturation = "s";
    hsb.brightness = "v";
    hsb.saturationRight = "s2";
    TFormula indexed;
    indexed.indexed = "i";
    struct Case {
        const char* name;
        TFormula formula;
        bool right;
        std::vector<std::string> texts;
    };
    TFormula rgbRight = rgb;
    rgbRight.redRight = "r1";
    rgbRight.blueRight = "b1";
    TFormula indexedRight = indexed;
    indexedRight.indexedRight = "i2";
    const Case cases[] = {
        {"RGB red only, left", rgb, false, {"r0", "r0", "r0"}},
        {"RGB red only, right", rgb, true, {"r0", "r0", "r0"}},
        {"RGB right red and blue", rgbRight, true, {"r1", "r1", "b1"}},
        {"HSB right falls back per channel", hsb, true, {"h", "s2", "v"}},
        {"HSB left", hsb, false, {"h", "s", "v"}},
        {"indexed right empty", indexed, true, {"i"}},
        {"indexed right", indexedRight, true, {"i2"}},
    };
    for (const Case& c : cases) {
        const TPreparedTexts t = PreparedTexts(c.formula, c.right);
        ASSERT_EQ(size_t(t.channels), c.texts.size()) << c.name;
        for (int i = 0; i < t.channels; ++i)
            EXPECT_EQ(t.text[i], c.texts[size_t(i)]) << c.name << " channel " << i;
    }
}

// Palette: index i is the colour (i, 255 - i, 2i mod 256).
TPalette TestPalette() {
    TPalette palette;
    // Red equals the index, so every entry is distinct; blue wraps once i reaches 128.
    for (int i = 0; i < 256; ++i)
        palette.SetColorRGB(i, i, 255 - i, (2 * i) % 256);
    return palette;
}

TEST(FormulaSet, EvaluationSearchesThePaletteAsTheFormulaAsks) {
    TPalette palette = TestPalette();
    // a and b are 40 and 90, and the gradient runs from 100 to 110, as the cases below rely on.
    TFormulaPixel pixel{40, 90, 3, 4, 16, 16, 1, 2, 8, 8, 100, 110, 7, 9};
    struct Case {
        const char* name;
        TFormula formula;
        int expected;
    };
    TFormula red;
    red.type = kFormulaRgb;
    red.red = "(ar + br) / 2";
    red.green = "(ag + bg) / 2";
    red.blue = "(ab + bb) / 2";
    TFormula limited = red;
    limited.limitToGradient = true;
    TFormula indexed;
    indexed.indexed = "a + b + 300";
    TFormula clampRgb;
    clampRgb.type = kFormulaRgb;
    clampRgb.red = "ar * 100"; // all channels far above 255: clamped, nearest to white-ish (255,255,255)
    // Worked example for the first case: frame colour 40 is (40, 215, 80) and brush colour 90 is
    // (90, 165, 180), so the averages (65, 190, 130) are exactly entry 65. Limited to the
    // gradient, the nearest entry inside 100..110 is 100. The indexed sum 430 keeps its low 8
    // bits, 174.
    const Case cases[] = {
        {"RGB average of frame and brush colours", red, 65},
        {"limited to the gradient 100..110", limited, 100},
        {"indexed keeps the low 8 bits", indexed, (40 + 90 + 300) & 0xFF},
        {"RGB results are clamped to 0..255", clampRgb, palette.NearestColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        TMathLib lib;
        // Add makes the new formula current, so Prepare compiles it.
        lib.Add(c.formula);
        ASSERT_TRUE(lib.Prepare(false)) << c.name << ": " << lib.TakeLastError();
        uint8_t index = 0;
        ASSERT_TRUE(lib.Evaluate(pixel, palette, index)) << c.name << ": " << lib.TakeLastError();
        EXPECT_EQ(index, c.expected) << c.name;
    }
}

// b - 2 is 0 for the first two pixels, so both evaluations fail and the index keeps 77. The
// message is recorded once, and the second TakeLastError returns an empty string. With b = 4 the
// result is 6 / 2 = 3.
TEST(FormulaSet, AnEvaluationErrorLeavesTheIndexAndReportsOnce) {
    TPalette palette = TestPalette();
    TMathLib lib;
    TFormula f;
    f.title = "Divide";
    f.indexed = "a / (b - 2)";
    lib.Add(f);
    ASSERT_TRUE(lib.Prepare(false));
    uint8_t index = 77;
    EXPECT_FALSE(lib.Evaluate({5, 2}, palette, index));
    EXPECT_FALSE(lib.Evaluate({6, 2}, palette, index));
    EXPECT_EQ(index, 77);
    EXPECT_NE(lib.TakeLastError().find("division by zero"), std::string::npos);
    EXPECT_EQ(lib.TakeLastError(), "");
    EXPECT_TRUE(lib.Evaluate({6, 4}, palette, index));
    EXPECT_EQ(index, 3);
    // Without a current formula nothing is prepared.
    lib.SetCurrent(-1);
    EXPECT_FALSE(lib.Prepare(false));
    EXPECT_FALSE(lib.Evaluate({6, 4}, palette, index));
}

// Switching buttons selects the other text, giving 11 and then 9 for a = 10. After Replace changes
// the right text, the next Prepare uses it: 10 - 5 = 5.
TEST(FormulaSet, PrepareCompilesAgainOnlyAfterAChange) {
    TPalette palette = TestPalette();
    TMathLib lib;
    TFormula f;
    f.indexed = "a + 1";
    f.indexedRight = "a - 1";
    lib.Add(f);
    uint8_t index = 0;
    ASSERT_TRUE(lib.Prepare(false));
    ASSERT_TRUE(lib.Evaluate({10}, palette, index));
    EXPECT_EQ(index, 11);
    ASSERT_TRUE(lib.Prepare(true));
    ASSERT_TRUE(lib.Evaluate({10}, palette, index));
    EXPECT_EQ(index, 9);
    f.indexedRight = "a - 5";
    ASSERT_TRUE(lib.Replace(lib.Current(), f));
    ASSERT_TRUE(lib.Prepare(true));
    ASSERT_TRUE(lib.Evaluate({10}, palette, index));
    EXPECT_EQ(index, 5);
}

// A fresh set holds the six built-ins, and Replace refuses a built-in. Add appends at index 6 and
// makes it current, and deleting the current formula makes index 0 current. Deleting a built-in
// lasts only until the next load, which adds it back.
TEST(FormulaSet, BuiltInFormulasCannotBeReplacedAndDeletingMakesTheFirstCurrent) {
    TMathLib lib;
    EXPECT_EQ(Titles(lib), kBuiltInTitles);
    EXPECT_FALSE(lib.Replace(0, TFormula{}));
    TFormula f;
    f.title = "New";
    f.indexed = "a";
    lib.Add(f);
    EXPECT_EQ(lib.Current(), 6);
    lib.Delete(6);
    EXPECT_EQ(lib.Current(), 0);
    lib.Delete(0); // a built-in one goes until the next load
    EXPECT_EQ(lib.Formulas().size(), 5u);
    MapStore store;
    lib.SaveFormulas(store);
    TMathLib again;
    again.LoadFormulas(store);
    EXPECT_EQ(again.Formulas().size(), 6u);
}

// TMathLib::Check compiles and runs the texts of both buttons with fixed sample values, and
// returns an empty string when both pass. At the sample, y - 4 and bg - 40 are both 0, which is
// why those cases report a division by zero.
TEST(FormulaSet, TheCheckRunsBothButtonsWithTheSampleValues) {
    TPalette palette = TestPalette();
    struct Case {
        const char* name;
        const char* plain;
        const char* right;
        const char* error; // empty: accepted
    };
    // The sample values: a=1 b=2 x=3 y=4 wi=5 he=6 bx=1 by=2 bwi=3 bhe=4 gs=10 ge=20 fg=30 bg=40.
    const Case cases[] = {
        {"fine", "a + b", "", ""},
        {"syntax", "a +", "", "position 4"},
        {"unknown name", "a + q", "", "unknown name \"q\""},
        {"divides by zero at the sample", "x / (y - 4)", "", "division by zero"},
        {"right button divides by zero", "a", "a / (bg - 40)", "division by zero"},
        {"line break", "a\nb", "", "line break"},
    };
    for (const Case& c : cases) {
        TFormula f;
        f.indexed = c.plain;
        f.indexedRight = c.right;
        const std::string error = TMathLib::Check(f, palette);
        // An empty expected message means the formula must be accepted.
        if (*c.error == 0)
            EXPECT_EQ(error, "") << c.name;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << " gave: " << error;
    }
    // Every built-in formula must pass the check.
    for (const TFormula& builtIn : BuiltInFormulas())
        EXPECT_EQ(TMathLib::Check(builtIn, palette), "") << builtIn.title;
}

} // namespace
} // namespace quillet
