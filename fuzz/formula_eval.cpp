// Any text through the formula compiler, and every program it accepts through the evaluator with
// variables at the edges of the 32-bit range. The first byte picks the variable set.
#include "colour/formula_library.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    if (size == 0) return 0;
    const auto kind = TFormulaKind(data[0] % 3);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TFormulaProgram program;
    std::string error;
    if (!CompileFormula(text, kind, program, error)) {
        if (error.empty() || !program.Empty()) std::abort();
        return 0;
    }
    if (program.MaxDepth() > kFormulaStackSize) std::abort();
    const int32_t edges[] = {0, 1, -1, 255, INT32_MAX, INT32_MIN};
    int32_t vars[kFormulaMaxVariables];
    for (int32_t edge : edges) {
        for (int i = 0; i < kFormulaMaxVariables; ++i)
            vars[i] = edge;
        int32_t result = 0;
        if (!program.Run(vars, result) && result != 0) std::abort();
    }
    for (int i = 0; i < kFormulaMaxVariables; ++i)
        vars[i] = int32_t(uint32_t(data[size_t(i) % size]) * 16777619u);
    int32_t result = 0;
    program.Run(vars, result);
    return 0;
}
