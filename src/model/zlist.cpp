/*
 * Ring buffer in which head_ is the next value to pop and tail_ the next free slot. One slot
 * always stays unused, so head_ == tail_ means empty.
 */
#include "model/zlist.h"

#include "base/services.h"

#include <new>

namespace quillet {

TZList::TZList() : slots_(kInitialSlots, 0) {}

bool TZList::Push(int32_t value) {
    // The queue is full when advancing tail would meet head; it then doubles, e.g. from 12288 to
    // 24576 slots.
    if ((tail_ + 1) % slots_.size() == head_ && !Grow()) return false;
    slots_[tail_] = value;
    tail_ = (tail_ + 1) % slots_.size();
    return true;
}

int32_t TZList::Pop() {
    if (head_ == tail_) return kEmpty;
    int32_t value = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    return value;
}

bool TZList::Grow() {
    const size_t pending = Pending();
    const size_t bigger = slots_.size() * 2;
    // MayAllocate is asked before allocating, and bad_alloc also returns false; either way the
    // queue is left unchanged.
    if (!MayAllocate(uint64_t(bigger) * sizeof(int32_t))) return false;
    std::vector<int32_t> grown;
    try {
        grown.resize(bigger);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Pending values are copied oldest first to the start, so head_ becomes 0 and tail_ the count.
    for (size_t i = 0; i < pending; ++i)
        grown[i] = slots_[(head_ + i) % slots_.size()];
    slots_.swap(grown);
    head_ = 0;
    tail_ = pending;
    return true;
}

} // namespace quillet
