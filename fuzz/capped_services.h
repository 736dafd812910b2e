// A few bytes of input may promise a huge picture; a small memory budget makes such inputs fail fast
// instead of exhausting the fuzzer's memory. The budget is a plain limit per request: asking the
// system for its free memory on every request would cost more than most inputs take to decode.
#pragma once

#include "base/services.h"

#include <cstdint>

namespace quillet::fuzz {

class FixedBudget final : public IMemoryBudget {
public:
    explicit FixedBudget(uint64_t cap) : cap_(cap) {}
    uint64_t FreeBytes() override { return cap_; }
    bool MayAllocate(uint64_t bytes) override { return bytes <= cap_; }

private:
    uint64_t cap_;
};

// 4 MB: far more than any seed needs, and little enough that filling it is cheap when a hostile header
// promises just less.
inline const Services& CappedServices() {
    static FixedBudget memory(uint64_t(4) << 20);
    static Services capped = [] {
        Services s = services();
        s.memory = &memory;
        return s;
    }();
    return capped;
}

} // namespace quillet::fuzz
