// First-in-first-out queue of 32-bit values for flood fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet {

// A ring buffer that starts with 12288 slots and grows when full, so a fill over a large frame never
// overwrites pending entries.
class TZList {
public:
    static constexpr int32_t kEmpty = -32768;
    static constexpr size_t kInitialSlots = 0x3000;

    TZList();
    void Reset() { head_ = tail_ = 0; }
    // False only when the queue was full and could not grow (the value is then dropped).
    bool Push(int32_t value);
    // The oldest value, or kEmpty when nothing is pending.
    int32_t Pop();
    bool IsEmpty() const { return head_ == tail_; }
    size_t Pending() const { return (tail_ + slots_.size() - head_) % slots_.size(); }

private:
    bool Grow();
    std::vector<int32_t> slots_;
    size_t head_ = 0;
    size_t tail_ = 0;
};

} // namespace quillet
