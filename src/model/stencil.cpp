/*
 * Keeps the stencil as a 256-entry table of 0/1 flags indexed by palette index, with a lazily
 * computed has-members flag that every mutator invalidates through Changed. The table converts to
 * and from a text of '0' and '1'. It is written into the selection mask row by row: a pixel whose
 * palette index is a member gets a clear bit, and every other pixel a set bit.
 */
#include "model/stencil.h"

#include "model/boolean_map.h"
#include "model/frame.h"

#include <algorithm>
#include <vector>

namespace quillet {

void TStencil::Clear() {
    table_.fill(0);
    Changed();
}

void TStencil::Invert() {
    for (auto& entry : table_)
        entry = entry ? 0 : 1;
    Changed();
}

bool TStencil::Contains(int index) const {
    return index >= 0 && index < kEntries && table_[size_t(index)] != 0;
}

void TStencil::Add(int index) {
    if (index < 0 || index >= kEntries) return;
    table_[size_t(index)] = 1;
    Changed();
}

void TStencil::Remove(int index) {
    if (index < 0 || index >= kEntries) return;
    table_[size_t(index)] = 0;
    Changed();
}

bool TStencil::HasMembers() const {
    if (!cacheValid_) {
        // This is recomputed only after a change. HasMembers is const, so the two cache fields are
        // mutable.
        hasMembers_ = std::any_of(table_.begin(), table_.end(), [](uint8_t e) { return e != 0; });
        cacheValid_ = true;
    }
    return hasMembers_;
}

void TStencil::SetTable(const TTable& table) {
    for (size_t i = 0; i < table_.size(); ++i)
        table_[i] = table[i] ? 1 : 0;
    Changed();
}

std::string TStencil::ToString() const {
    std::string text(kEntries, '0');
    for (size_t i = 0; i < table_.size(); ++i)
        if (table_[i]) text[i] = '1';
    return text;
}

void TStencil::FromString(std::string_view text) {
    // The table is cleared first so that a short text leaves the tail as non-members; "0101" makes
    // indices 1 and 3 the only members.
    table_.fill(0);
    const size_t count = std::min(text.size(), table_.size());
    for (size_t i = 0; i < count; ++i)
        table_[i] = text[i] == '1' ? 1 : 0;
    Changed();
}

void TStencil::ApplyToMask(TBooleanMap& mask, const TFrame& frame) const {
    mask.Clear();
    ApplyToMaskArea(mask, frame, MakeRect(0, 0, frame.Width(), frame.Height()));
}

void TStencil::ApplyToMaskArea(TBooleanMap& mask, const TFrame& frame, const TRectangle& rect) const {
    if (!HasArea(rect)) return;
    // The area is clipped to both the frame and the mask, so Row(y) and WriteLine stay inside
    // each.
    TRectangle area = Intersect(rect, MakeRect(0, 0, frame.Width(), frame.Height()));
    area = Intersect(area, MakeRect(0, 0, mask.Width(), mask.Height()));
    if (area.width <= 0 || area.height <= 0) return;
    // One row buffer is reused for every row. Each frame pixel value (0..255) indexes the table
    // directly.
    std::vector<uint8_t> bits(size_t(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const uint8_t* row = frame.Row(y) + area.left;
        for (int32_t i = 0; i < area.width; ++i)
            bits[size_t(i)] = table_[row[i]] ? 0 : 1;
        mask.WriteLine(area.left, y, area.width, bits.data());
    }
}

} // namespace quillet
