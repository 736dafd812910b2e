// What the shell's flows need to know about one open project. This is the shell's view of a project
// until the model's TProject is wired in: the close, save-all and session flows read and write only
// these fields, so the switch is a matter of mapping them.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

// Playback states; most commands act only while a project is idle.
inline constexpr int kStateIdle = 5;

struct OpenProject {
    int id = 0;
    // Full path of the project file, or the name of the image the project was made from.
    std::string fileName;
    // True once the project was saved to or loaded from a project file at fileName.
    bool savedAsProject = false;
    // The animation file the project was loaded from or last saved to (empty when none).
    std::string animationFile;
    // The image file of the current frame (empty when none).
    std::string imageFile;
    bool modified = false;
    int state = kStateIdle;
    int64_t width = 16;
    int64_t height = 16;
    int frameCount = 1;
    int currentFrame = 1;
    bool tileMap = false;
    bool hasAlpha = false;
    // Set while the alpha layer, not the colour layer, is being edited.
    bool editingAlpha = false;

    // Tab text: the project file's name, else the animation and image file names joined by "|",
    // with "*" while modified.
    std::string DisplayName() const;
    // The file a close question names.
    std::string ShortName() const;
};

// The file-name part of a path.
std::string FileNamePart(const std::string& path);

} // namespace quillet
