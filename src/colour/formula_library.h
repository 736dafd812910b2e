// The formula library: compiles a user expression once into a compact stack program and evaluates it
// per pixel in 32-bit signed integer arithmetic. Callers may rely on:
// - every accepted expression evaluates without allocation, recursion or string work; the evaluation
//   stack is a fixed array whose depth the compiler has proven sufficient;
// - +, -, * and unary minus wrap modulo 2^32; shifts take their count modulo 32; / and mod truncate towards
//   zero (mod keeps the dividend's sign); comparisons and logic give 0 or 1;
// - division or mod by zero and the one quotient that does not fit (-2147483648 / -1) are run-time errors:
//   Run returns false, the result is 0 and nothing else happens (no signal, no undefined behaviour);
// - an expression longer than kFormulaMaxLength characters, with a control character (line breaks
//   included), an unknown name, a syntax fault or nesting deeper than the stack is refused by Compile with a
//   message naming the 1-based character position;
// - names (variables, functions and the word operators and, or, xor, not, mod, div, shl, shr) ignore case.
//
// Syntax, loosest binding first: `or` `||` `xor` · `and` `&&` · `|` · `^` · `&` · `==` `=` `!=` `<>` ·
// `<` `<=` `>` `>=` · `<<` `>>` `shl` `shr` · `+` `-` · `*` `/` `div` `%` `mod` · unary `-` `+` `not` `!` `~`.
// Operands: decimal integers, variables, parentheses and the functions if(c, t, e) (only the chosen branch is
// evaluated; `and`/`or` skip their right side likewise), abs, min, max (two or more arguments), clamp(v, lo, hi)
// and sign.
//
// TFormulaLibrary is the interface the formula set talks to: one compiled program per slot (indexed, RGB
// channels, HSB channels) and the last error, in the shape the formula set expects.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

inline constexpr size_t kFormulaMaxLength = 256;
inline constexpr int kFormulaStackSize = 32;

// The variable sets, in the order the calculate calls pass them.
enum class TFormulaKind : uint8_t { Indexed = 0, Rgb = 1, Hsb = 2 };

enum : int {
    kIdxA = 0, kIdxB, kIdxX, kIdxY, kIdxWi, kIdxHe, kIdxBx, kIdxBy, kIdxBwi, kIdxBhe, kIdxGs, kIdxGe, kIdxFg,
    kIdxBg, kIdxCount
};
// RGB and HSB share one layout: a, b, three image and three brush components, x … ge, then the
// foreground's and background's three components.
enum : int {
    kColA = 0, kColB, kColA1, kColA2, kColA3, kColB1, kColB2, kColB3, kColX, kColY, kColWi, kColHe, kColBx,
    kColBy, kColBwi, kColBhe, kColGs, kColGe, kColFg1, kColFg2, kColFg3, kColBg1, kColBg2, kColBg3, kColCount
};
inline constexpr int kFormulaMaxVariables = kColCount;

// The names of a kind's variables, indexed as above.
const std::vector<std::string_view>& FormulaVariableNames(TFormulaKind kind);

struct TFormulaInstr {
    uint8_t op = 0;
    int32_t arg = 0;
};

// A compiled expression. Empty (never compiled) programs evaluate to 0.
class TFormulaProgram {
public:
    // Evaluates with vars holding the kind's variables. False on a run-time error (result then 0).
    bool Run(const int32_t* vars, int32_t& result) const;
    bool Empty() const { return code_.empty(); }
    size_t Size() const { return code_.size(); }
    int MaxDepth() const { return maxDepth_; }

private:
    friend class TFormulaCompiler;
    std::vector<TFormulaInstr> code_;
    int maxDepth_ = 0;
};

// Compiles text for a kind's variables. On failure program is left empty and error names the position.
bool CompileFormula(std::string_view text, TFormulaKind kind, TFormulaProgram& program, std::string& error);

// The run-time error texts of Run's failures.
std::string FormulaRunError();

class TFormulaLibrary {
public:
    // Forgets every compiled program and the last error.
    void initialize();
    void prepareIndexed(std::string_view expression);
    void prepareRgb(int channel, std::string_view expression);
    void prepareHsb(int channel, std::string_view expression);

    int32_t calculateIndexed(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he, int32_t bx,
                             int32_t by, int32_t bwi, int32_t bhe, int32_t gs, int32_t ge, int32_t fg, int32_t bg);

    // The per-pixel entry points behind the calculate calls: vars in the kind's order. False when the
    // program is missing (it did not compile) or the evaluation failed; the error is then recorded and the
    // result is 0.
    bool CalculateIndexed(const int32_t* vars, int32_t& result);
    bool CalculateRgb(int channel, const int32_t* vars, int32_t& result);
    bool CalculateHsb(int channel, const int32_t* vars, int32_t& result);

    // Empty when there was no error since the last reset.
    const std::string& getError() const { return error_; }
    void resetError() { error_.clear(); }

private:
    void Prepare(TFormulaProgram& program, TFormulaKind kind, std::string_view expression);
    bool Calculate(const TFormulaProgram& program, const int32_t* vars, int32_t& result);

    TFormulaProgram indexed_;
    std::array<TFormulaProgram, 3> rgb_;
    std::array<TFormulaProgram, 3> hsb_;
    std::array<bool, 7> refused_{}; // indexed, rgb 0..2, hsb 0..2: the last prepare failed
    std::string error_;
};

} // namespace quillet
