// File names a project file stores for other files (the projects shown as layers, connected tile-map
// projects): relative to the project file's folder when they share a root, so a folder of projects can
// be moved as a whole. Stored names may come from older files that used "\" as the separator; reading
// takes either separator.
#pragma once

#include <string>

namespace quillet {

// The name to store for `other` in the project file `projectFile` (both absolute): a name that is
// relative already stays as it is; a file in the project's folder is its bare name; otherwise "../"
// once for every folder of the project's path below the common part, then the rest of other's path
// (/a/x/p.qlp refers to /a/b/c/o.qlp as ../b/c/o.qlp). With nothing in common but the root, the
// absolute name.
std::string RelativeProjectPath(const std::string& projectFile, const std::string& other);

// The absolute name of a stored name: absolute names stay (with "/" separators); relative ones are
// appended to the project file's folder, each ".." removing the folder before it (never above the
// root) and "." steps dropped. Empty stays empty.
std::string ResolveProjectPath(const std::string& projectFile, const std::string& stored);

} // namespace quillet
