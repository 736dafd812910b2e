// A few bytes of input may promise a huge picture; a small memory budget makes such inputs fail fast
// instead of exhausting the fuzzer's memory.
#pragma once

#include "base/services.h"

#include <cstdint>

namespace quillet::fuzz {

inline const Services& CappedServices() {
    static auto memory = MakeSystemMemoryBudget(uint64_t(64) << 20);
    static Services capped = [] {
        Services s = services();
        s.memory = memory.get();
        return s;
    }();
    return capped;
}

} // namespace quillet::fuzz
