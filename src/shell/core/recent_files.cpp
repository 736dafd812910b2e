/*
 * The recent-files vector is kept front first; Add reuses Remove to drop duplicates before
 * inserting, then trims the tail.
 */
#include "shell/core/recent_files.h"

#include <algorithm>

namespace quillet {

void RecentFiles::Add(const std::string& path) {
    if (path.empty()) return;
    Remove(path);
    entries_.insert(entries_.begin(), path);
    // A 26th entry pushes the oldest out.
    if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

void RecentFiles::Remove(const std::string& path) {
    // Every equal entry is erased.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
}

} // namespace quillet
