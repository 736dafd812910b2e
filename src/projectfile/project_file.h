// Project files (".qlp"): the archive form, a ZIP holding the settings text "~quillet.qlp" (Windows INI
// dialect) beside the project's content in the program's own formats (the animation as FLC with its
// alpha companion, the mask as a 1-bit BMP, the tile library as BMPs with its tile codes and one simple
// map per frame, and members of other libraries through IProjectExtraMember); and the older plain
// form, a bare settings text whose content files lie beside it. The undo history is not stored.
//
// What callers may rely on:
// - A save never changes the project (emergency backups share it) and never harms the previous file:
//   everything is written into a private folder first, the archive is built under a temporary name
//   beside the target, and only a complete archive is renamed over it.
// - A load reads into the project it is given (the caller made it with the user's defaults, which are
//   the "current" values keys fall back to). Only the known member names are extracted, into a
//   private folder removed afterwards; every value read is checked or clamped to the model's ranges.
// - Errors are texts. A load that cannot begin (unreadable file, unknown form, refused archive) gives a
//   fatal text and leaves the project untouched; a part that fails later (animation, mask, members,
//   tile data) is reported in `parts` and left empty or default, as the user expects of a project
//   that is opened with what could be read.
#pragma once

#include <string>
#include <vector>

namespace quillet {

class TProject;
class TProjectManager;

inline constexpr const char* kSettingsMember = "~quillet.qlp";

// A member that belongs to a library above this one (the brush container). `Extension` names it:
// "~quillet." + extension in the archive, the project file's name with that extension in the plain
// form. Save writes the project's part to a new file at `path` (a false `Present` skips the member);
// Load reads it back into the project.
class IProjectExtraMember {
public:
    virtual ~IProjectExtraMember() = default;
    virtual std::string Extension() const = 0;
    virtual bool Present(const TProject& project) const { return true; }
    virtual std::string Save(const TProject& project, const std::string& path) = 0;
    virtual std::string Load(TProject& project, const std::string& path) = 0;
};

struct TProjectFileContext {
    // Other open projects (layers and connected tile maps refer to them by file name); may be null.
    TProjectManager* manager = nullptr;
    std::vector<IProjectExtraMember*> extraMembers;
};

enum class ProjectFileForm { None, Plain, Archive };

// The form by the first bytes of the file. False with the "Error opening File!" text when the file
// cannot be read; true with form None for a file of no known form.
bool DetectProjectFileForm(const std::string& path, std::string& error, ProjectFileForm& form);

// The archive form. Returns an error text (empty = success).
std::string SaveProjectFile(const TProject& project, const std::string& path, const TProjectFileContext& context = {});
// The plain form: the settings text at `path`, the content files beside it (each replaced atomically).
std::string SavePlainProjectFile(const TProject& project, const std::string& path,
                                 const TProjectFileContext& context = {});

struct TProjectLoadResult {
    std::string fatal;              // nothing was read into the project
    std::vector<std::string> parts; // parts that could not be read; the project holds the rest
    bool Ok() const { return fatal.empty(); }
};

// Either form into `project`, which the caller made fresh (one frame). The file name, the saved flag
// and the modified flag are left to the caller.
TProjectLoadResult LoadProjectFile(const std::string& path, TProject& project,
                                   const TProjectFileContext& context = {});

} // namespace quillet
