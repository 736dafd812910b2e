// The formula library: values against golden results, compile errors with their positions, run-time
// errors that must not trap, and the bounds of the evaluation stack.
#include "colour/formula_library.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// One golden case: the formula text and its value. The value is held as int64_t and narrowed to
// int32_t only when compared, so the expected column can be written as plain literals such as
// -2147483648.
struct ValueCase {
    const char* text;
    int64_t expected;
};

// Computed by tests/colour/formula_golden.py: each case evaluated in Python with every intermediate
// value wrapped through ctypes.c_int32 (C-style truncating division and mod, shift counts modulo 32).
// Variables: a=7 b=200 x=13 y=4 wi=320 he=200 bx=3 by=2 bwi=16 bhe=8 gs=16 ge=31 fg=15 bg=0.
const ValueCase kValues[] = {
    {"1 + 2 * 3", 7},
    {"(1 + 2) * 3", 9},
    {"2147483647 + 1", -2147483648},
    {"-2147483648 - 1", 2147483647},
    {"65536 * 65536", 0},
    {"100000 * 100000", 1410065408},
    {"-7 / 2", -3},
    {"-7 mod 3", -1},
    {"7 % -3", 1},
    {"7 div 2", 3},
    {"x + y * a - b", -159},
    {"a - b - x", -206},
    {"100 / 7 / 2", 7},
    {"1 << 31", -2147483648},
    {"1 shl 33", 2},
    {"-16 >> 2", -4},
    {"-1 shr 31", -1},
    {"5 & 3 | 8", 9},
    {"5 | 3 ^ 6", 5},
    {"6 ^ 3 & 5", 7},
    {"~0", -1},
    {"not 0", 1},
    {"not 5", 0},
    {"!x", 0},
    {"a < b and b < 255", 1},
    {"a > b or x == 13", 1},
    {"1 or 1/0", 1},
    {"0 and 1/0", 0},
    {"3 and 4", 1},
    {"1 xor 1", 0},
    {"0 xor 7", 1},
    {"1 + 2 == 3", 1},
    {"1 < 2 == 1", 1},
    {"a <> b", 1},
    {"a != 7", 0},
    {"a = 7", 1},
    {"if(a > 5, 10, 20)", 10},
    {"if(0, 1/0, 42)", 42},
    {"abs(-5)", 5},
    {"abs(-2147483648)", -2147483648},
    {"min(3, x, a)", 3},
    {"max(a, b, 1000)", 1000},
    {"clamp(b, gs, ge)", 31},
    {"clamp(-3, 0, 10)", 0},
    {"sign(-9)", -1},
    {"sign(0)", 0},
    {"sign(x)", 1},
    {"-a * -b", 1400},
    {"- - 5", 5},
    {"-(2147483647 + 1)", -2147483648},
    {"(x+y) mod ((ge-gs)+1) + gs", 17},
    {"IF(A >= GS AND A < GE, A + 1, A)", 7},
    {"2 + 3 << 1", 10},
    {"1 << 2 < 5", 1},
    {"bhe * bwi - by * bx", 122},
    {"wi * he * 100000", 2105032704},
    {"x*x*x*x*x*x*x*x*x", 2014564781},
    {"(a + b) * (x - y) / (wi - he)", 15},
    {"if(a, if(b, 1, 2), 3) + if(fg > bg, fg, bg)", 16},
};

// The variables of the golden comment in its order: a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge,
// fg, bg. The array is sized by kIdxCount, so a change in that count must be matched here.
const int32_t kIndexedVars[kIdxCount] = {7, 200, 13, 4, 320, 200, 3, 2, 16, 8, 16, 31, 15, 0};

// Compiles every golden case as an indexed formula and runs it once on kIndexedVars, also
// requiring Run to succeed. That requirement gives the short-circuit cases their point: a division
// by zero makes Run fail, so "1 or 1/0" and "if(0, 1/0, 42)" pass only because the faulting
// operand is never evaluated. Worked example: "100000 * 100000" is 10000000000, and taking away 2
// * 4294967296 leaves 1410065408.
TEST(FormulaLibrary, ExpressionsGiveTheGoldenValuesInWrappingArithmetic) {
    for (const ValueCase& c : kValues) {
        TFormulaProgram program;
        std::string error;
        ASSERT_TRUE(CompileFormula(c.text, TFormulaKind::Indexed, program, error)) << c.text << ": " << error;
        // The compiled program's stack depth must fit the fixed evaluation stack for every
        // accepted formula.
        EXPECT_LE(program.MaxDepth(), kFormulaStackSize) << c.text;
        // A sentinel no case expects, so a Run that left the result untouched fails the
        // comparison.
        int32_t result = 12345;
        EXPECT_TRUE(program.Run(kIndexedVars, result)) << c.text;
        EXPECT_EQ(result, int32_t(c.expected)) << c.text;
    }
}

// Checks name lookup per formula kind. Each colour slot holds 100 plus its index, so a result
// names the slot it read: "bgb" giving 123 means slot 23, and "as + bs" adds slots 3 and 6. A
// refused name must be reported as an unknown name.
TEST(FormulaLibrary, EachKindKnowsOnlyItsOwnVariables) {
    struct Case {
        const char* text;
        TFormulaKind kind;
        bool accepted;
        int32_t expected;
    };
    // RGB and HSB share one layout: a, b, image components, brush components, x … ge, fg and bg components.
    int32_t colourVars[kColCount];
    for (int i = 0; i < kColCount; ++i)
        colourVars[i] = 100 + i;
    const Case cases[] = {
        {"bg", TFormulaKind::Indexed, true, 0},
        {"bg", TFormulaKind::Rgb, true, 106},   // the brush pixel's green, not the background
        {"bgb", TFormulaKind::Rgb, true, 123},  // the background's blue
        {"ab", TFormulaKind::Rgb, true, 104},   // the image pixel's blue
        {"ab", TFormulaKind::Hsb, true, 104},   // the image pixel's brightness
        {"as + bs", TFormulaKind::Hsb, true, 103 + 106},
        {"fgs", TFormulaKind::Hsb, true, 119},
        {"ge - gs", TFormulaKind::Rgb, true, 1},
        {"fg", TFormulaKind::Rgb, false, 0},
        {"ar", TFormulaKind::Indexed, false, 0},
        {"ar", TFormulaKind::Hsb, false, 0},
        {"ah", TFormulaKind::Rgb, false, 0},
    };
    for (const Case& c : cases) {
        TFormulaProgram program;
        std::string error;
        const bool ok = CompileFormula(c.text, c.kind, program, error);
        EXPECT_EQ(ok, c.accepted) << c.text << " " << int(c.kind) << ": " << error;
        // A refused case has no value to compare, so only its message is checked.
        if (!ok) {
            EXPECT_NE(error.find("unknown name"), std::string::npos) << error;
            continue;
        }
        int32_t result = 0;
        // Indexed formulas read the indexed layout, where bg is the last variable and holds 0; RGB
        // and HSB read the shared colour layout.
        EXPECT_TRUE(program.Run(c.kind == TFormulaKind::Indexed ? kIndexedVars : colourVars, result));
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

// Every refused text must fail with a message containing the expected 1-based position, and must
// leave the program empty. A position may lie one past the text, as "a +" failing at 4. The
// over-long case fails at 257, the first character beyond the limit.
TEST(FormulaLibrary, FaultyExpressionsAreRefusedWithThePosition) {
    // deepStack nests 40 pending "a+(" groups and deepParens 70 bare parentheses, and the unary
    // case below chains 100 minus signs. All three must hit the nesting limit.
    std::string deepStack, deepParens(70, '('), tooLong(257, '1');
    for (int i = 0; i < 40; ++i)
        deepStack += "a+(";
    deepStack += "a" + std::string(40, ')');
    deepParens += "a" + std::string(70, ')');
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "position 1: empty formula"},
        {"a +", "position 4: operand expected"},
        {"a + foo", "position 5: unknown name \"foo\""},
        {"a\n+ 1", "position 2: line break"},
        {"a +\r1", "position 4: line break"},
        {"a\t+\x01", "position 4: control character"},
        {tooLong, "position 257: the formula is longer than 256 characters"},
        {"(a", "position 3: \")\" expected"},
        {"a b", "position 3: end of the formula expected, found \"b\""},
        {"1 $ 2", "position 3: end of the formula expected, found \"$\""},
        {"99999999999", "position 1: number too large"},
        {"2147483649", "position 1: number too large"},
        {"12ab", "position 1: bad number"},
        {"abs(1, 2)", "position 8: \"abs\" takes 1 argument"},
        {"if(1, 2)", "position 8: \"if\" takes 3 arguments"},
        {"min(1)", "position 6: \"min\" takes at least 2 arguments"},
        {"a(1)", "position 1: \"a\" is not a function"},
        {"abs 1", "position 5: \"(\" expected after \"abs\""},
        {"* 2", "position 1: operand expected, found \"*\""},
        {deepStack, "the formula is nested too deeply"},
        {deepParens, "the formula is nested too deeply"},
        {std::string(100, '-') + "1", "the formula is nested too deeply"},
    };
    for (const Case& c : cases) {
        TFormulaProgram program;
        std::string error;
        EXPECT_FALSE(CompileFormula(c.text, TFormulaKind::Indexed, program, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
        EXPECT_TRUE(program.Empty());
    }
    // Exactly 256 characters are fine.
    TFormulaProgram program;
    std::string error;
    // 255 spaces and one digit make exactly 256 characters, the longest accepted length. The same
    // program and error are then reused for the smallest int32 literal, which is accepted while
    // 2147483649 is refused.
    EXPECT_TRUE(CompileFormula(std::string(255, ' ') + "1", TFormulaKind::Indexed, program, error)) << error;
    EXPECT_TRUE(CompileFormula("-2147483648", TFormulaKind::Indexed, program, error)) << error;
}

// Division faults that show only at run time: zero divisors that come from variable values (b -
// 200, y - 4), -2147483648 divided by -1 or taken mod a - 8 = -1, and faults inside if, and, min
// where the faulting operand is actually evaluated. Each text compiles, then Run must return false
// and turn the result from 99 into 0.
TEST(FormulaLibrary, DivisionFaultsAreErrorsNotSignals) {
    const char* const faults[] = {
        "a / (b - 200)", "x mod 0", "x % (y - 4)", "-2147483648 / -1", "(0 - 2147483647 - 1) mod (a - 8)",
        "if(a, 1 / 0, 0)", "1 and 1 / 0", "min(3, 4 / 0)",
    };
    for (const char* text : faults) {
        TFormulaProgram program;
        std::string error;
        ASSERT_TRUE(CompileFormula(text, TFormulaKind::Indexed, program, error)) << text << ": " << error;
        int32_t result = 99;
        EXPECT_FALSE(program.Run(kIndexedVars, result)) << text;
        EXPECT_EQ(result, 0) << text;
    }
}

// TFormulaLibrary keeps the first error message until resetError. A run-time division by zero is
// recorded and yields 0, and a later compile error does not replace that message.
TEST(FormulaLibrary, TheLibraryKeepsTheFirstErrorUntilReset) {
    TFormulaLibrary library;
    library.initialize();
    library.prepareIndexed("a + 1");
    EXPECT_EQ(library.getError(), "");
    EXPECT_EQ(library.calculateIndexed(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 8);

    library.prepareIndexed("a / b");
    EXPECT_EQ(library.calculateIndexed(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    const std::string first = library.getError();
    EXPECT_NE(first.find("division by zero"), std::string::npos) << first;
    library.prepareIndexed("a +");
    EXPECT_EQ(library.getError(), first) << "the first error stays until reset";
    library.resetError();
    EXPECT_EQ(library.getError(), "");
    // A refused expression leaves no program behind: calculations fail instead of using an old one.
    int32_t result = 5;
    EXPECT_FALSE(library.CalculateIndexed(kIndexedVars, result));
    EXPECT_EQ(result, 0);

    // Channels 0 to 2 each get their own RGB program. resetError then clears whatever the
    // preparation calls recorded, before the calculations are checked.
    library.prepareRgb(0, "ar + 1");
    library.prepareRgb(1, "ag + 2");
    library.prepareRgb(2, "bgb");
    library.prepareRgb(3, "1"); // no such channel: ignored
    library.resetError();
    // Only the slots the three programs read are set: 10 + 1, 20 + 2 and 30 give the expected
    // values.
    int32_t vars[kColCount] = {};
    vars[kColA1] = 10;
    vars[kColA2] = 20;
    vars[kColBg3] = 30;
    const int32_t expected[3] = {11, 22, 30};
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(library.CalculateRgb(c, vars, result));
        EXPECT_EQ(result, expected[c]);
    }
    // Channel 3 holds no program, so its calculation fails.
    EXPECT_FALSE(library.CalculateRgb(3, vars, result));
}

} // namespace
} // namespace quillet
