// What the shell's flows read from an open project (the model's TProject): the playback state that
// gates most commands, and the names the questions and the session use.
#pragma once

#include <string>

namespace quillet {

class TProject;

// Playback states; most commands act only while a project is idle.
inline constexpr int kStateIdle = 5;

// The file-name part of a path.
std::string FileNamePart(const std::string& path);

// True when the project was saved to or loaded from a project file it can be saved to again: its file
// name is a full path.
bool HasProjectFile(const TProject& project);

// The file a close question names: the project's file name, else its animation, else its image file.
std::string ShortName(const TProject& project);

// The image file of a project made from one picture: its own record, else the name its first frame
// came from.
std::string ImageFileOf(const TProject& project);

} // namespace quillet
