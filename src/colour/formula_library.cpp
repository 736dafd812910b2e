/*
 * Compiles a short formula into a small bytecode and runs it against an array of integer
 * variables; the formula's kind (indexed, RGB or HSB) decides which variable names it may use.
 * TFormulaCompiler reads the text with a hand-written tokenizer and recursive descent. It emits
 * code directly, folds constant subexpressions as it goes and tracks the stack depth, so the stack
 * a program needs is known and checked at compile time. TFormulaProgram::Run keeps the top of the
 * stack in an accumulator and pushes only when a new operand arrives. TFormulaLibrary keeps one
 * program per kind and channel: the prepare methods compile and record which ones were refused,
 * the Calculate methods run them, and error_ keeps only the first message until initialize()
 * clears it.
 */
#include "colour/formula_library.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace quillet {

namespace {

// Opcodes. Binary operators come in three forms so that the common "operand op variable" and
// "operand op constant" shapes cost one dispatch instead of two: the right operand from the stack, the
// instruction's constant or the variable the instruction names.
enum : uint8_t {
    // Each opcode is one byte. Binary operators start at kOpBinary and take three consecutive
    // codes each, one per operand form.
    kOpEnd = 0,
    kOpConst,
    kOpVar,
    kOpNeg,
    kOpNot,
    kOpBitNot,
    kOpAbs,
    kOpSign,
    kOpBool,
    kOpJumpIfZero,    // pops the condition
    kOpAndJump,       // acc == 0: jump with acc kept (the result 0); else pop it
    kOpOrJump,        // acc != 0: acc = 1 and jump; else pop it
    kOpJump,
    kOpBinary = 16,
};
// The 19 binary operators fill opcodes 16 to 72. The order here is also the index ApplyBinary and
// Run switch on, so inserting an entry shifts every binary opcode above it.
enum : int {
    kAdd = 0, kSub, kMul, kDiv, kMod, kBitAnd, kBitOr, kBitXor, kShl, kShr, kEq, kNe, kLt, kLe, kGt, kGe, kMin,
    kMax, kLogicXor, kBinaryCount
};
enum : int { kFormStack = 0, kFormConst = 1, kFormVar = 2 };
static_assert(kOpBinary + kBinaryCount * 3 <= 256, "opcodes fit a byte");

// Example: kMul (2) in the variable form (2) gives 16 + 2 * 3 + 2 = 24.
constexpr uint8_t BinaryOp(int op, int form) {
    return uint8_t(kOpBinary + op * 3 + form);
}

// Bounds the recursion through parentheses, prefix operators and function calls. Deeply nested
// text then ends in an error message rather than in unbounded C++ recursion.
constexpr int kMaxNesting = 64;

// Keeps the low 32 bits. The literal 2147483648 becomes INT32_MIN here, so "-2147483648" folds
// back to INT32_MIN.
int32_t Wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

// Folding and the run time share one definition; false for the quotients that do not exist.
bool ApplyBinary(int op, int32_t l, int32_t r, int32_t& out) {
    switch (op) {
    case kAdd: out = int32_t(uint32_t(l) + uint32_t(r)); return true;
    case kSub: out = int32_t(uint32_t(l) - uint32_t(r)); return true;
    case kMul: out = int32_t(uint32_t(l) * uint32_t(r)); return true;
    case kDiv:
        if (r == 0 || (l == INT32_MIN && r == -1)) return false;
        out = l / r;
        return true;
    case kMod:
        if (r == 0 || (l == INT32_MIN && r == -1)) return false;
        out = l % r;
        return true;
    case kBitAnd: out = l & r; return true;
    case kBitOr: out = l | r; return true;
    case kBitXor: out = l ^ r; return true;
    case kShl: out = int32_t(uint32_t(l) << (uint32_t(r) & 31u)); return true;
    case kShr: out = l >> (uint32_t(r) & 31u); return true;
    case kEq: out = l == r; return true;
    case kNe: out = l != r; return true;
    case kLt: out = l < r; return true;
    case kLe: out = l <= r; return true;
    case kGt: out = l > r; return true;
    case kGe: out = l >= r; return true;
    case kMin: out = std::min(l, r); return true;
    case kMax: out = std::max(l, r); return true;
    case kLogicXor: out = (l != 0) != (r != 0); return true;
    default: return false;
    }
}

// Negation and abs go through uint32_t, so both map INT32_MIN to itself. Returns false for any
// opcode that is not unary.
bool ApplyUnary(uint8_t op, int32_t v, int32_t& out) {
    switch (op) {
    case kOpNeg: out = int32_t(0u - uint32_t(v)); return true;
    case kOpNot: out = v == 0; return true;
    case kOpBitNot: out = ~v; return true;
    case kOpAbs: out = v < 0 ? int32_t(0u - uint32_t(v)) : v; return true;
    case kOpSign: out = (v > 0) - (v < 0); return true;
    case kOpBool: out = v != 0; return true;
    default: return false;
    }
}

// Names and word operators are matched case-insensitively through this, so "MOD" and "Wi" are
// accepted.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// The position of a name in its list is the index kOpVar carries and the slot Run reads from the
// caller's vars array. Reordering a list therefore changes both compiled programs and what callers
// must pass. All names are lowercase because lookups compare the lowercased word. Any kind other
// than Rgb or Hsb gets the indexed names.
const std::vector<std::string_view>& FormulaVariableNames(TFormulaKind kind) {
    static const std::vector<std::string_view> indexed{"a",  "b",  "x",   "y",   "wi", "he", "bx",
                                                       "by", "bwi", "bhe", "gs", "ge", "fg", "bg"};
    static const std::vector<std::string_view> rgb{"a",  "b",  "ar",  "ag",  "ab", "br", "bg",  "bb",
                                                   "x",  "y",  "wi",  "he",  "bx", "by", "bwi", "bhe",
                                                   "gs", "ge", "fgr", "fgg", "fgb", "bgr", "bgg", "bgb"};
    static const std::vector<std::string_view> hsb{"a",  "b",  "ah",  "as",  "ab", "bh", "bs",  "bb",
                                                   "x",  "y",  "wi",  "he",  "bx", "by", "bwi", "bhe",
                                                   "gs", "ge", "fgh", "fgs", "fgb", "bgh", "bgs", "bgb"};
    switch (kind) {
    case TFormulaKind::Rgb: return rgb;
    case TFormulaKind::Hsb: return hsb;
    default: return indexed;
    }
}

// Recursive descent straight into code. depth_ follows the evaluation stack so that the program's
// worst case is known before it ever runs; barrier_ marks the last jump target, behind which no
// instruction may be rewritten by folding.
class TFormulaCompiler {
public:
    // names_ refers to one of the static lists above, so it outlives the compiler. text_ is a view
    // and must stay alive for the whole compile.
    TFormulaCompiler(std::string_view text, TFormulaKind kind) : text_(text), names_(FormulaVariableNames(kind)) {}

    // The program is reset first, so a refused formula leaves a default program behind. The length
    // and character checks run before any token is read. The depth check can only run after the
    // whole parse, because maxDepth_ is known only then. The final kOpEnd is what stops Run.
    bool Compile(TFormulaProgram& program, std::string& error) {
        program = TFormulaProgram();
        if (text_.size() > kFormulaMaxLength)
            return Fail(error, kFormulaMaxLength, "the formula is longer than 256 characters");
        for (size_t i = 0; i < text_.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text_[i]);
            if (c == '\n' || c == '\r') return Fail(error, i, "line break");
            if ((c < 32 && c != '\t') || c == 127) return Fail(error, i, "control character");
        }
        Next();
        // Catches text that is empty or only spaces and tabs.
        if (token_ == kTokEnd) return Fail(error, pos_, "empty formula");
        if (!Expression(0) || !Expect(kTokEnd, "end of the formula")) return Fail(error, errorPos_, message_);
        if (maxDepth_ > kFormulaStackSize) return Fail(error, deepPos_, "the formula is nested too deeply");
        Emit(kOpEnd, 0, 0);
        program.code_ = std::move(code_);
        program.maxDepth_ = maxDepth_;
        return true;
    }

private:
    enum Tok { kTokEnd, kTokNumber, kTokName, kTokOp, kTokLParen, kTokRParen, kTokComma, kTokBad };

    // Positions are shown 1-based: an error at index 0 reads "position 1".
    static bool Fail(std::string& error, size_t pos, std::string_view what) {
        error = "Formula error at position " + std::to_string(pos + 1) + ": " + std::string(what);
        return false;
    }

    // Only the first failure is stored; later errors raised while the calls return false up the
    // chain cannot replace it.
    bool Error(size_t pos, std::string message) {
        if (message_.empty()) {
            errorPos_ = pos;
            message_ = std::move(message);
        }
        return false;
    }

    // Skips spaces and tabs, then classifies one token starting at tokPos_. For names and
    // operators lowerWord_ holds the lowercase spelling. word_ keeps the original spelling of
    // names and numbers, and is cleared for word operators such as "mod" or "and", which become
    // kTokOp.
    void Next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
        tokPos_ = pos_;
        if (pos_ >= text_.size()) {
            token_ = kTokEnd;
            word_ = {};
            return;
        }
        const char c = text_[pos_];
        auto isName = [](char ch, bool first) {
            return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_' ||
                   (!first && std::isdigit(static_cast<unsigned char>(ch)));
        };
        if (std::isdigit(static_cast<unsigned char>(c))) {
            token_ = kTokNumber;
        } else if (isName(c, true)) {
            size_t end = pos_;
            while (end < text_.size() && isName(text_[end], false))
                ++end;
            word_ = text_.substr(pos_, end - pos_);
            pos_ = end;
            const std::string lower = Lower(word_);
            static const char* const wordOps[] = {"and", "or", "xor", "not", "mod", "div", "shl", "shr"};
            token_ = kTokName;
            for (const char* op : wordOps)
                if (lower == op) token_ = kTokOp;
            if (token_ == kTokOp) word_ = {};
            lowerWord_ = lower;
            return;
        } else if (c == '(') {
            token_ = kTokLParen;
        } else if (c == ')') {
            token_ = kTokRParen;
        } else if (c == ',') {
            token_ = kTokComma;
        } else {
            // Two-character operators are tried before single characters, so "<=" is never read as
            // "<" followed by "=".
            static const char* const twoChar[] = {"==", "!=", "<>", "<=", ">=", "<<", ">>", "&&", "||"};
            token_ = kTokOp;
            for (const char* op : twoChar)
                if (text_.substr(pos_, 2) == op) {
                    lowerWord_ = op;
                    pos_ += 2;
                    return;
                }
            // A character outside the operator set becomes kTokBad without advancing. Any parser
            // that reaches it fails, and the message quotes the character.
            if (std::string_view("+-*/%<>=!~&|^").find(c) == std::string_view::npos) {
                token_ = kTokBad;
                lowerWord_ = std::string(1, c);
                return;
            }
            lowerWord_ = std::string(1, c);
            ++pos_;
            return;
        }
        // A number token runs over every alphanumeric character, so "12ab" is one token, and
        // Primary rejects it as a bad number instead of reading a number followed by a name.
        if (token_ == kTokNumber) {
            size_t end = pos_;
            while (end < text_.size() && std::isalnum(static_cast<unsigned char>(text_[end])))
                ++end;
            word_ = text_.substr(pos_, end - pos_);
            pos_ = end;
            return;
        }
        lowerWord_ = std::string(1, c);
        ++pos_;
    }

    bool IsOp(std::string_view op) const { return token_ == kTokOp && lowerWord_ == op; }

    // Builds the "found ..." part of error messages: names and numbers as typed, other tokens by
    // their lowercase spelling.
    std::string Describe() const {
        switch (token_) {
        case kTokEnd: return "the end of the formula";
        case kTokNumber:
        case kTokName: return "\"" + std::string(word_) + "\"";
        default: return "\"" + lowerWord_ + "\"";
        }
    }

    // At the end of the text there is nothing to step over, so Next is not called.
    bool Expect(Tok tok, std::string_view what) {
        if (token_ != tok) return Error(tokPos_, std::string(what) + " expected, found " + Describe());
        if (tok != kTokEnd) Next();
        return true;
    }

    // Binary levels, loosest first; each entry maps an operator spelling to its code.
    struct OpName {
        const char* text;
        int op;
    };
    // Index 0 binds loosest. Shifts bind looser than addition, so "1 + 2 << 3" gives 24.
    // Comparisons bind tighter than "&", so "a & b == c" means a & (b == c). "=" is equality, not
    // assignment.
    static const std::vector<OpName>& Level(int level) {
        static const std::vector<std::vector<OpName>> levels{
            {{"or", -1}, {"||", -1}, {"xor", kLogicXor}},
            {{"and", -2}, {"&&", -2}},
            {{"|", kBitOr}},
            {{"^", kBitXor}},
            {{"&", kBitAnd}},
            {{"==", kEq}, {"=", kEq}, {"!=", kNe}, {"<>", kNe}},
            {{"<", kLt}, {"<=", kLe}, {">", kGt}, {">=", kGe}},
            {{"<<", kShl}, {">>", kShr}, {"shl", kShl}, {"shr", kShr}},
            {{"+", kAdd}, {"-", kSub}},
            {{"*", kMul}, {"/", kDiv}, {"div", kDiv}, {"%", kMod}, {"mod", kMod}},
        };
        return levels[size_t(level)];
    }
    // Must equal the number of rows in Level's table.
    static constexpr int kLevels = 10;

    // One recursion step per precedence level. The loop makes every level left-associative: "10 -
    // 3 - 2" gives 5.
    bool Expression(int level) {
        if (level == kLevels) return Unary();
        if (!Expression(level + 1)) return false;
        for (;;) {
            const OpName* found = nullptr;
            if (token_ == kTokOp)
                for (const OpName& name : Level(level))
                    if (lowerWord_ == name.text) found = &name;
            if (!found) return true;
            Next();
            if (found->op == -1 || found->op == -2) {
                // Short-circuit: the right side runs only when the left does not decide.
                const size_t jump = code_.size();
                Emit(found->op == -1 ? kOpOrJump : kOpAndJump, 0, -1);
                if (!Expression(level + 1)) return false;
                Emit(kOpBool, 0, 0);
                Land(jump);
                continue;
            }
            if (!Expression(level + 1)) return false;
            EmitBinary(found->op);
        }
    }

    // Prefix operators recurse right to left and bind tighter than every binary level, so "not a
    // and b" is (not a) and b, and "- - 5" folds to 5. kOpEnd only marks unary plus here. An
    // operator that is not a prefix, such as "*", falls to Primary, which reports "operand
    // expected".
    bool Unary() {
        if (token_ == kTokOp) {
            uint8_t op = 0;
            if (IsOp("-")) op = kOpNeg;
            else if (IsOp("not") || IsOp("!")) op = kOpNot;
            else if (IsOp("~")) op = kOpBitNot;
            else if (IsOp("+")) op = kOpEnd; // unary plus emits nothing
            else return Primary();
            const size_t at = tokPos_;
            if (++nesting_ > kMaxNesting) return Error(at, "the formula is nested too deeply");
            Next();
            if (!Unary()) return false;
            --nesting_;
            if (op != kOpEnd) EmitUnary(op);
            return true;
        }
        return Primary();
    }

    // Digits add up in 64 bits and are checked after each digit, so the value can never overflow
    // before the limit test. Without a minus sign, 2147483648 evaluates to -2147483648.
    bool Primary() {
        const size_t at = tokPos_;
        switch (token_) {
        case kTokNumber: {
            int64_t value = 0;
            for (char c : word_) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return Error(at, "bad number " + Describe());
                value = value * 10 + (c - '0');
                // 2147483648 is allowed so that the smallest value can be written with a minus sign.
                if (value > int64_t(INT32_MAX) + 1) return Error(at, "number too large " + Describe());
            }
            Next();
            EmitPush(kOpConst, Wrap(value));
            return true;
        }
        case kTokLParen: {
            if (++nesting_ > kMaxNesting) return Error(at, "the formula is nested too deeply");
            Next();
            if (!Expression(0) || !Expect(kTokRParen, "\")\"")) return false;
            --nesting_;
            return true;
        }
        case kTokName: return Name();
        case kTokEnd: return Error(at, "operand expected at the end of the formula");
        default: return Error(at, "operand expected, found " + Describe());
        }
    }

    // Variables are searched first, then the function table. A variable followed by "(" is
    // rejected. A name in neither list is an error.
    bool Name() {
        const size_t at = tokPos_;
        const std::string name = lowerWord_;
        const std::string shown(word_);
        for (size_t i = 0; i < names_.size(); ++i)
            if (name == names_[i]) {
                Next();
                if (token_ == kTokLParen) return Error(at, "\"" + shown + "\" is not a function");
                EmitPush(kOpVar, int32_t(i));
                return true;
            }
        struct Fn {
            const char* name;
            int minArgs, maxArgs;
        };
        static const Fn functions[] = {{"if", 3, 3},   {"abs", 1, 1},  {"sign", 1, 1},
                                       {"min", 2, 16}, {"max", 2, 16}, {"clamp", 3, 3}};
        const Fn* fn = nullptr;
        for (const Fn& f : functions)
            if (name == f.name) fn = &f;
        if (!fn) return Error(at, "unknown name \"" + shown + "\"");
        Next();
        if (token_ != kTokLParen) return Error(tokPos_, "\"(\" expected after \"" + shown + "\"");
        if (++nesting_ > kMaxNesting) return Error(at, "the formula is nested too deeply");
        Next();
        int args = 0;
        size_t elseJump = 0, endJump = 0;
        // The argument limit is checked before each argument is parsed: in "abs(1, 2)" the error
        // points at the 2.
        for (;;) {
            if (args == fn->maxArgs)
                return Error(tokPos_, "\"" + shown + "\" takes " + std::to_string(fn->maxArgs) +
                                          (fn->maxArgs == 1 ? " argument" : " arguments"));
            if (!Expression(0)) return false;
            ++args;
            // For if, kOpJumpIfZero pops the condition after it is computed. The then branch ends
            // with a jump past the else branch, and Land points the condition's jump at the else
            // branch. "if(c, 1, 2)" becomes Var c, JumpIfZero, Const 1, Jump, Const 2.
            if (name == "if") {
                if (args == 1) {
                    elseJump = code_.size();
                    Emit(kOpJumpIfZero, 0, -1);
                } else if (args == 2) {
                    endJump = code_.size();
                    // Counted as a pop: the else branch starts at the depth the then branch started at.
                    Emit(kOpJump, 0, -1);
                    Land(elseJump);
                }
            } else if (args > 1) {
                const bool lower = name == "min" || (name == "clamp" && args == 3);
                EmitBinary(lower ? kMin : kMax);
            }
            if (token_ != kTokComma) break;
            Next();
        }
        if (args < fn->minArgs)
            return Error(tokPos_, "\"" + shown + "\" takes " +
                                      (fn->minArgs == fn->maxArgs ? "" : "at least ") +
                                      std::to_string(fn->minArgs) + (fn->minArgs == 1 ? " argument" : " arguments"));
        if (!Expect(kTokRParen, "\")\"")) return false;
        --nesting_;
        // abs and sign are applied once the parenthesis closes, so "abs(-5)" folds to Const 5.
        if (name == "if") Land(endJump);
        else if (name == "abs") EmitUnary(kOpAbs);
        else if (name == "sign") EmitUnary(kOpSign);
        return true;
    }

    // depth_ simulates the run-time stack. deepPos_ remembers the token at which the depth first
    // went past kFormulaStackSize, so the error Compile reports points there.
    void Emit(uint8_t op, int32_t arg, int depthChange) {
        code_.push_back({op, arg});
        depth_ += depthChange;
        if (depth_ > maxDepth_) {
            maxDepth_ = depth_;
            if (maxDepth_ > kFormulaStackSize && deepPos_ == 0) deepPos_ = tokPos_;
        }
    }

    void EmitPush(uint8_t op, int32_t arg) { Emit(op, arg, +1); }

    // Points a forward jump here; nothing before this point may be folded away any more.
    void Land(size_t jump) {
        // The target is stored as an absolute instruction index; Run adds it to the code's base.
        code_[jump].arg = int32_t(code_.size());
        barrier_ = code_.size();
    }

    // An instruction before barrier_ may be the end of one branch only, and rewriting it would
    // change just that path. For "if(c, 1, 2) + 3" the Const 2 lies before the barrier, so the
    // addition stays in its stack form.
    bool Foldable(size_t index) const { return index >= barrier_ && index < code_.size(); }

    // When the operand is a lone foldable constant, the constant itself is rewritten and no
    // instruction is added: "-(3)" is one Const -3.
    void EmitUnary(uint8_t op) {
        const size_t last = code_.size() - 1;
        int32_t folded = 0;
        if (Foldable(last) && code_[last].op == kOpConst && ApplyUnary(op, code_[last].arg, folded)) {
            code_[last].arg = folded;
            return;
        }
        Emit(op, 0, 0);
    }

    // There are three outcomes. Two foldable constants become one Const. A lone constant or
    // variable on the right is removed and merged into the constant or variable form, which works
    // on acc. Anything else uses the stack form, which pops the left side. Example: "x * 2 + 1"
    // becomes Var x, Mul-const 2, Add-const 1, with a greatest depth of 1. Either of the first two
    // removes one push, hence --depth_.
    void EmitBinary(int op) {
        const size_t last = code_.size() - 1;
        if (Foldable(last) && (code_[last].op == kOpConst || code_[last].op == kOpVar)) {
            const TFormulaInstr right = code_[last];
            int32_t folded = 0;
            if (right.op == kOpConst && last >= 1 && Foldable(last - 1) && code_[last - 1].op == kOpConst &&
                ApplyBinary(op, code_[last - 1].arg, right.arg, folded)) {
                code_.pop_back();
                code_.back().arg = folded;
                --depth_;
                return;
            }
            code_.pop_back();
            --depth_;
            Emit(BinaryOp(op, right.op == kOpConst ? kFormConst : kFormVar), right.arg, 0);
            return;
        }
        Emit(BinaryOp(op, kFormStack), 0, -1);
    }

    std::string_view text_;
    const std::vector<std::string_view>& names_;
    // pos_ is the scan position; tokPos_ is where the current token starts and is the position
    // errors report.
    size_t pos_ = 0, tokPos_ = 0;
    Tok token_ = kTokEnd;
    std::string_view word_;
    std::string lowerWord_;
    std::vector<TFormulaInstr> code_;
    // nesting_ counts open parentheses, prefix operators and function calls against kMaxNesting.
    int depth_ = 0, maxDepth_ = 0, nesting_ = 0;
    size_t deepPos_ = 0, barrier_ = 0;
    size_t errorPos_ = 0;
    std::string message_;
};

// The error text is cleared first, so it is empty after a successful compile.
bool CompileFormula(std::string_view text, TFormulaKind kind, TFormulaProgram& program, std::string& error) {
    error.clear();
    TFormulaCompiler compiler(text, kind);
    return compiler.Compile(program, error);
}

std::string FormulaRunError() {
    return "Formula error: division by zero or a quotient out of range";
}

// A program that was never compiled has no code and yields 0 with success. vars must hold a value
// for every name of the kind compiled: variable indices are not checked here.
bool TFormulaProgram::Run(const int32_t* vars, int32_t& result) const {
    if (code_.empty()) {
        result = 0;
        return true;
    }
    // stack[0] receives the accumulator's meaningless start value at the first push.
    int32_t stack[kFormulaStackSize + 1];
    // sp counts used stack slots. Each push saves the old acc into stack[sp], so at depth N the
    // stack holds N - 1 values plus the initial value in slot 0. Compile already refused any
    // program whose depth exceeds kFormulaStackSize.
    int sp = 0;
    int32_t acc = 0;
    const TFormulaInstr* const base = code_.data();
    const TFormulaInstr* pc = base;

// In the stack form the right operand is the accumulator and the left one is popped. In the
// constant and variable forms the left operand is the accumulator.
#define QUILLET_BINARY(OP, L, R, BODY)                                                                           \
    case BinaryOp(OP, kFormStack): {                                                                             \
        const int32_t R = acc, L = stack[--sp];                                                                 \
        BODY;                                                                                                    \
        ++pc;                                                                                                    \
        break;                                                                                                   \
    }                                                                                                            \
    case BinaryOp(OP, kFormConst): {                                                                             \
        const int32_t L = acc, R = pc->arg;                                                                      \
        BODY;                                                                                                    \
        ++pc;                                                                                                    \
        break;                                                                                                   \
    }                                                                                                            \
    case BinaryOp(OP, kFormVar): {                                                                               \
        const int32_t L = acc, R = vars[pc->arg];                                                                \
        BODY;                                                                                                    \
        ++pc;                                                                                                    \
        break;                                                                                                   \
    }

    // Every instruction either advances pc or jumps forward. Only kOpEnd, which Compile always
    // appends, or a failure leaves the loop.
    for (;;) {
        switch (pc->op) {
        case kOpEnd: result = acc; return true;
        case kOpConst:
            stack[sp++] = acc;
            acc = pc->arg;
            ++pc;
            break;
        case kOpVar:
            stack[sp++] = acc;
            acc = vars[pc->arg];
            ++pc;
            break;
        case kOpNeg: acc = int32_t(0u - uint32_t(acc)); ++pc; break;
        case kOpNot: acc = acc == 0; ++pc; break;
        case kOpBitNot: acc = ~acc; ++pc; break;
        case kOpAbs: acc = acc < 0 ? int32_t(0u - uint32_t(acc)) : acc; ++pc; break;
        case kOpSign: acc = (acc > 0) - (acc < 0); ++pc; break;
        case kOpBool: acc = acc != 0; ++pc; break;
        // The pop brings back the value that was below the condition, so the branch that follows
        // pushes onto the same depth.
        case kOpJumpIfZero: {
            const int32_t c = acc;
            acc = stack[--sp];
            pc = c == 0 ? base + pc->arg : pc + 1;
            break;
        }
        case kOpAndJump:
            if (acc == 0) {
                pc = base + pc->arg;
            } else {
                acc = stack[--sp];
                ++pc;
            }
            break;
        case kOpOrJump:
            if (acc != 0) {
                acc = 1;
                pc = base + pc->arg;
            } else {
                acc = stack[--sp];
                ++pc;
            }
            break;
        case kOpJump: pc = base + pc->arg; break;
            QUILLET_BINARY(kAdd, l, r, acc = int32_t(uint32_t(l) + uint32_t(r)))
            QUILLET_BINARY(kSub, l, r, acc = int32_t(uint32_t(l) - uint32_t(r)))
            QUILLET_BINARY(kMul, l, r, acc = int32_t(uint32_t(l) * uint32_t(r)))
            QUILLET_BINARY(kDiv, l, r, if (r == 0 || (l == INT32_MIN && r == -1)) goto fail; acc = l / r)
            QUILLET_BINARY(kMod, l, r, if (r == 0 || (l == INT32_MIN && r == -1)) goto fail; acc = l % r)
            QUILLET_BINARY(kBitAnd, l, r, acc = l & r)
            QUILLET_BINARY(kBitOr, l, r, acc = l | r)
            QUILLET_BINARY(kBitXor, l, r, acc = l ^ r)
            QUILLET_BINARY(kShl, l, r, acc = int32_t(uint32_t(l) << (uint32_t(r) & 31u)))
            QUILLET_BINARY(kShr, l, r, acc = l >> (uint32_t(r) & 31u))
            QUILLET_BINARY(kEq, l, r, acc = l == r)
            QUILLET_BINARY(kNe, l, r, acc = l != r)
            QUILLET_BINARY(kLt, l, r, acc = l < r)
            QUILLET_BINARY(kLe, l, r, acc = l <= r)
            QUILLET_BINARY(kGt, l, r, acc = l > r)
            QUILLET_BINARY(kGe, l, r, acc = l >= r)
            QUILLET_BINARY(kMin, l, r, acc = l < r ? l : r)
            QUILLET_BINARY(kMax, l, r, acc = l > r ? l : r)
            QUILLET_BINARY(kLogicXor, l, r, acc = (l != 0) != (r != 0))
        default: goto fail; // never emitted
        }
    }
#undef QUILLET_BINARY
// Reached on a division or modulo that has no result, or on an unknown opcode; the result is
// forced to 0.
fail:
    result = 0;
    return false;
}

// refused_ uses slot 0 for indexed, 1 to 3 for the RGB channels and 4 to 6 for the HSB channels.
// Clearing error_ here is the only way to make a later error visible once one has been stored.
void TFormulaLibrary::initialize() {
    indexed_ = {};
    rgb_ = {};
    hsb_ = {};
    refused_ = {};
    error_.clear();
}

// A failed compile leaves the default program that Compile reset, and refused_ records that
// through Empty(). Across several prepare calls only the first compile error is kept.
void TFormulaLibrary::Prepare(TFormulaProgram& program, TFormulaKind kind, std::string_view expression) {
    std::string error;
    if (!CompileFormula(expression, kind, program, error) && error_.empty()) error_ = error;
}

void TFormulaLibrary::prepareIndexed(std::string_view expression) {
    Prepare(indexed_, TFormulaKind::Indexed, expression);
    refused_[0] = indexed_.Empty();
}

// A channel outside 0..2 is ignored and leaves the programs and refusal flags unchanged.
void TFormulaLibrary::prepareRgb(int channel, std::string_view expression) {
    if (channel < 0 || channel > 2) return;
    Prepare(rgb_[size_t(channel)], TFormulaKind::Rgb, expression);
    refused_[1 + size_t(channel)] = rgb_[size_t(channel)].Empty();
}

void TFormulaLibrary::prepareHsb(int channel, std::string_view expression) {
    if (channel < 0 || channel > 2) return;
    Prepare(hsb_[size_t(channel)], TFormulaKind::Hsb, expression);
    refused_[4 + size_t(channel)] = hsb_[size_t(channel)].Empty();
}

// A program that is empty (never prepared or refused) and a run that fails both give result 0 and
// false, and each stores its message only if no earlier error is held.
bool TFormulaLibrary::Calculate(const TFormulaProgram& program, const int32_t* vars, int32_t& result) {
    if (program.Empty()) {
        result = 0;
        if (error_.empty()) error_ = "Formula error: no formula prepared";
        return false;
    }
    if (program.Run(vars, result)) return true;
    if (error_.empty()) error_ = FormulaRunError();
    return false;
}

// The arguments fill the array in the order of the indexed name list. A failure returns 0 here, so
// callers must look at the stored error to tell it from a real 0.
int32_t TFormulaLibrary::calculateIndexed(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he,
                                          int32_t bx, int32_t by, int32_t bwi, int32_t bhe, int32_t gs,
                                          int32_t ge, int32_t fg, int32_t bg) {
    const int32_t vars[kIdxCount] = {a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge, fg, bg};
    int32_t result = 0;
    CalculateIndexed(vars, result);
    return result;
}

bool TFormulaLibrary::CalculateIndexed(const int32_t* vars, int32_t& result) {
    return Calculate(indexed_, vars, result);
}

bool TFormulaLibrary::CalculateRgb(int channel, const int32_t* vars, int32_t& result) {
    // A channel out of range is run as an empty program, so it reports "no formula prepared"
    // through the same path as an unprepared channel.
    if (channel < 0 || channel > 2) return Calculate(TFormulaProgram(), vars, result);
    return Calculate(rgb_[size_t(channel)], vars, result);
}

bool TFormulaLibrary::CalculateHsb(int channel, const int32_t* vars, int32_t& result) {
    if (channel < 0 || channel > 2) return Calculate(TFormulaProgram(), vars, result);
    return Calculate(hsb_[size_t(channel)], vars, result);
}

} // namespace quillet
