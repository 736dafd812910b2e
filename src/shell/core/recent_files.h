// The recent-files list: most recent first, at most 25 entries, no duplicates.
#pragma once

#include <string>
#include <vector>

namespace quillet {

class RecentFiles {
public:
    static constexpr size_t kMaxEntries = 25;

    // Moves `path` to the front (removing an equal entry) and drops what falls beyond the limit.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    void Clear() { entries_.clear(); }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

} // namespace quillet
