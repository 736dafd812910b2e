// The ZIP container of project files, through libzip. Writing builds the archive under a fresh
// temporary name in the target's folder and renames it over the target only when it is complete and
// on disk, so a failed or interrupted save leaves the previous file byte-identical. Reading extracts
// only members the caller knows, each into a private folder and within a size the caller allows;
// hostile archives (paths in names, duplicates, encryption, oversized or corrupt members) are refused
// as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct TArchiveMember {
    std::string name; // bare name inside the archive
    std::string file; // where its bytes are now
};

// Deflate at level 9, no directories, no comment. Returns an error text (empty = success).
std::string WriteProjectArchive(const std::string& target, const std::vector<TArchiveMember>& members);

// The largest size allowed for a member name, or 0 for a name that is not extracted (it is skipped).
using TMemberLimit = std::function<uint64_t(const std::string& name)>;

// Extracts the accepted members into `folder` (which must exist and be private); `extracted` receives
// their names. Returns an error text (empty = success); on failure nothing is left in the folder by
// this call's members.
std::string ExtractProjectArchive(const std::string& archive, const std::string& folder, const TMemberLimit& limit,
                                  std::vector<std::string>& extracted);

// True for a name that can only mean one file in one folder: no "/", "\", ":" or NUL, not "." or "..",
// not empty.
bool IsBareMemberName(std::string_view name);

// Test seam: called at each named step of a save ("member", "archive", "sync", "rename"); a non-zero
// result is taken as that errno failing the step. Null in the program.
using TSaveFault = std::function<int(std::string_view step)>;
void SetSaveFaultForTesting(TSaveFault fault);
int InjectedSaveFault(std::string_view step);

} // namespace quillet
