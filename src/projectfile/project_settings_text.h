// The settings text of a project file: which project values go to which section and key, the
// defaults and older key names on reading, and the ranges every value read is brought into. The
// project file code (project_file.h) decides where the text lives and reads the content around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TIniText;
class TProject;
class TProjectManager;

// The project's type names in the text, by type number.
std::string ProjectTypeName(int type);
// Unknown names read as unspecified.
int ProjectTypeFromName(const std::string& name);

// Writing, section by section in the order of the text: the identification section and "settings" up
// to the pattern-repeat keys; for tile-map projects the tile keys and "tileMapExport"; then "options",
// "lighttable" and "files". Names of other files are stored relative to `projectFile`.
void WriteSettingsHead(const TProject& project, TIniText& ini);
void WriteTileSettings(const TProject& project, TIniText& ini, const std::string& projectFile);
void WriteSettingsTail(const TProject& project, TIniText& ini, const std::string& projectFile,
                       const TProjectManager* manager);

// What reading leaves for the content that follows the text.
struct TSettingsRead {
    bool alpha = false;
    bool spareFrame = false;
    bool mask = false;
    int64_t currentFrame = 1, firstFrame = 1, lastFrame = 1;
    int projectType = 0;
    // Tile-map projects.
    int32_t tileWidth = 16, tileHeight = 16, maxTiles = 256;
    bool mirrorX = false, mirrorY = false;
    int32_t tilesPerLine = -1;
    std::vector<std::string> connected; // absolute names
};

// Reads every key into the project (whose present values are the defaults of keys that are missing)
// except the frame-dependent ones, which wait in `read` for ApplyFrameSettings. Values outside the
// model's ranges are clamped or, where no clamp means anything (stencil strings, zooms), ignored.
void ReadSettings(TIniText& ini, TProject& project, const std::string& projectFile, TProjectManager* manager,
                  TSettingsRead& read);
// Once the frames exist: current frame, playback range and the frames' file names.
void ApplyFrameSettings(TIniText& ini, TProject& project, const TSettingsRead& read);

} // namespace quillet
