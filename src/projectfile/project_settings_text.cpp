/*
 * Turns a project's settings into keys of an INI-style text and back, section by section
 * ("settings", "options", "lighttable", "files", "tileMapExport"). WriteSettingsHead,
 * WriteTileSettings and WriteSettingsTail each write their own keys into one shared TIniText.
 * ReadSettings reads all of them in one pass. It stores plain values straight into the project,
 * clamped to the model's ranges, and passes the values that depend on the loaded content (alpha,
 * project type, frame numbers, spare frame, mask, tile setup) out through TSettingsRead.
 * ApplyFrameSettings must run after the frames exist, because it uses those saved frame numbers
 * and clamps them to the real frame count.
 */
#include "projectfile/project_settings_text.h"

#include "drawing/lockgrid.h"
#include "drawing/lockgrid_settings.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "projectfile/ini_text.h"
#include "projectfile/relative_path.h"
#include "tiles/tile_engine.h"

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

// The ident section only carries "version", written as 2; the other names are the sections the
// keys are grouped under.
constexpr const char* kIdent = "_ident_ql_project";
constexpr const char* kSettings = "settings";
constexpr const char* kOptions = "options";
constexpr const char* kLightTable = "lighttable";
constexpr const char* kFiles = "files";
constexpr const char* kTileExport = "tileMapExport";

// The index in this table is the project type number. The static_assert keeps the table's last
// entry in step with kProjectBitmapFont.
constexpr const char* kTypeNames[] = {"unspecified", "animatedGif", "windowsCursor",
                                      "windowsIcon", "tileMap",     "bitmapFont"};
static_assert(std::size(kTypeNames) == kProjectBitmapFont + 1);

// Clamps in 64 bits before narrowing, so an oversized file value such as 5000000000 becomes `high`
// instead of wrapping. Example: Clamp32(300, 0, 255) gives 255.
int32_t Clamp32(int64_t value, int64_t low, int64_t high) {
    return int32_t(std::clamp(value, low, high));
}

std::string N(int n) {
    return std::to_string(n);
}

// Only a saved project whose name is an absolute path (leading '/') can be found again from
// another file; other names are not paths.
bool HasSavedFile(const TProject& project) {
    return project.saved && !project.FileName().empty() && project.FileName().front() == '/';
}

// Zooms the views can show; anything else keeps the current zoom.
bool UsableZoom(double zoom) {
    // The check also rejects NaN and infinity. The lower bound is 1/64 = 0.015625, so a stored
    // 0.01 leaves the caller's zoom in place.
    return std::isfinite(zoom) && zoom >= 1.0 / 64 && zoom <= 1024;
}

// The stencil text holds "0" and "1" only; anything else is not a stencil this program wrote.
bool UsableStencil(const std::string& text) {
    // At most 256 characters, so an overlong or foreign value never reaches Stencil().FromString.
    return text.size() <= 256 && text.find_first_not_of("01") == std::string::npos;
}

// Writes keys such as "gradient_3.start", "gradient_3.end", "gradient_3.speed" and
// "gradient_3.enabled" for n from 1 to kGradientCount.
void WriteGradients(TProject& project, TIniText& ini, int layer, const char* prefix) {
    for (int n = 1; n <= TProject::kGradientCount; ++n) {
        const TGradient& g = project.GradientOf(layer, n);
        const std::string key = prefix + N(n);
        ini.WriteInteger(kSettings, key + ".start", g.start);
        ini.WriteInteger(kSettings, key + ".end", g.end);
        ini.WriteInteger(kSettings, key + ".speed", g.speed);
        ini.WriteBool(kSettings, key + ".enabled", g.enabled);
    }
}

// Each gradient's current value is the fallback, so a missing key leaves it unchanged. Start and
// end are clamped to 0..255 and applied together through SetRange; speed is clamped to 0..1000.
void ReadGradients(TProject& project, TIniText& ini, int layer, const char* prefix) {
    for (int n = 1; n <= TProject::kGradientCount; ++n) {
        TGradient& g = project.GradientOf(layer, n);
        const std::string key = prefix + N(n);
        const int start = Clamp32(ini.ReadInteger(kSettings, key + ".start", g.start), 0, 255);
        const int end = Clamp32(ini.ReadInteger(kSettings, key + ".end", g.end), 0, 255);
        g.SetRange(start, end);
        g.speed = Clamp32(ini.ReadInteger(kSettings, key + ".speed", g.speed), 0, 1000);
        g.enabled = ini.ReadBool(kSettings, key + ".enabled", g.enabled);
    }
}

std::string LayerKey(int n, const char* key) {
    // Example: LayerKey(2, "opacity") gives "layer2_opacity".
    return "layer" + N(n) + "_" + key;
}

} // namespace

std::string ProjectTypeName(int type) {
    // Any number outside the table is written as "unspecified".
    return type >= 0 && type < int(std::size(kTypeNames)) ? kTypeNames[type] : kTypeNames[0];
}

int ProjectTypeFromName(const std::string& name) {
    // An unknown name reads as kProjectUnspecified, so a file of a newer or foreign type still
    // loads as a plain project.
    for (int i = 0; i < int(std::size(kTypeNames)); ++i)
        if (name == kTypeNames[i]) return i;
    return kProjectUnspecified;
}

void WriteSettingsHead(const TProject& constProject, TIniText& ini) {
    // Gradient access is not const in the model; nothing here changes the project.
    TProject& project = const_cast<TProject&>(constProject);
    // Alpha gradients are written only when alpha is enabled, which matches ReadSettings reading
    // them only when "enableAlpha" is true.
    ini.WriteInteger(kIdent, "version", 2);
    ini.WriteBool(kSettings, "enableAlpha", project.AlphaEnabled());
    ini.WriteString(kSettings, "projectType", ProjectTypeName(project.projectType));
    ini.WriteFloat(kSettings, "zoomLevel", project.zoomLevel);
    ini.WriteFloat(kSettings, "zoomLevelAnimWindow", project.zoomLevelAnimWindow);
    ini.WriteInteger(kSettings, "pixelWidth", project.pixelWidth);
    ini.WriteInteger(kSettings, "pixelHeight", project.pixelHeight);
    ini.WriteInteger(kSettings, "pixelWidthAnimWindow", project.animPixelWidth);
    ini.WriteInteger(kSettings, "pixelHeightAnimWindow", project.animPixelHeight);
    ini.WriteBool(kSettings, "pixelSizeAnimWindowLinked", project.animAspectLinked);
    ini.WriteInteger(kSettings, "viewPortLeft", project.viewportLeft);
    ini.WriteInteger(kSettings, "viewPortTop", project.viewportTop);
    ini.WriteInteger(kSettings, "firstFrame", project.firstFrame);
    ini.WriteInteger(kSettings, "lastFrame", project.lastFrame);
    ini.WriteInteger(kSettings, "currentFrame", project.CurrentFrame());
    ini.WriteBool(kSettings, "enableTransparency", project.TransparencyEnabled());
    ini.WriteInteger(kSettings, "transparentColor", project.transparentColor);
    WriteGradients(project, ini, kLayerColour, "gradient_");
    if (project.AlphaEnabled()) WriteGradients(project, ini, kLayerAlpha, "alphaGradient_");
    // The spare-frame flag comes from the colour layer's animation alone.
    ini.WriteBool(kSettings, "spareFrame", project.Animation(kLayerColour)->HasSpareFrame());
    ini.WriteString(kSettings, "stencil", project.Stencil().ToString());
    const TLockGridSettings& grid = project.lockGrid;
    ini.WriteInteger(kSettings, "snapgrid.xstep", grid.snapXStep);
    ini.WriteInteger(kSettings, "snapgrid.ystep", grid.snapYStep);
    ini.WriteInteger(kSettings, "snapgrid.alignTop", grid.alignTop);
    ini.WriteInteger(kSettings, "snapgrid.alignLeft", grid.alignLeft);
    const TSymmetry defaultSymmetry;
    // Without a symmetry or pattern object, the values of a default-constructed one are written,
    // so every key is present in each file.
    const TSymmetry& symmetry = grid.symmetry ? *grid.symmetry : defaultSymmetry;
    ini.WriteInteger(kSettings, "snapgrid.symmetry.centerX", symmetry.CentreX());
    ini.WriteInteger(kSettings, "snapgrid.symmetry.centerY", symmetry.CentreY());
    ini.WriteInteger(kSettings, "snapgrid.symmetry.numDots", symmetry.Dots());
    ini.WriteInteger(kSettings, "snapgrid.symmetry.symmetryType", symmetry.GetKind());
    const TPatternDrawProcessor defaultPattern;
    const TPatternDrawProcessor& pattern = project.PatternProcessor() ? *project.PatternProcessor() : defaultPattern;
    ini.WriteInteger(kSettings, "patternrepeat.repeat.x", pattern.repeatX);
    ini.WriteInteger(kSettings, "patternrepeat.repeat.y", pattern.repeatY);
    ini.WriteInteger(kSettings, "patternrepeat.shiftValue", pattern.shift);
    ini.WriteInteger(kSettings, "patternrepeat.shiftDivider", pattern.relation);
    ini.WriteInteger(kSettings, "patternrepeat.shiftMode", pattern.shiftMode);
    WriteDisplayGrids(ini, kSettings, project.grids);
}

void WriteTileSettings(const TProject& project, TIniText& ini, const std::string& projectFile) {
    // Writes nothing unless the project is a tile map and has an engine.
    const TTileMapEngine* engine = EngineOf(&project);
    if (!project.IsTileMap() || !engine) return;
    ini.WriteInteger(kSettings, "tileMapping.tileWidth", engine->TileWidth());
    ini.WriteInteger(kSettings, "tileMapping.tileHeight", engine->TileHeight());
    ini.WriteInteger(kSettings, "tileMapping.maxTileCount", engine->Library().MaxTileCount());
    ini.WriteBool(kSettings, "tileMapping.allowMirrorX", engine->AllowMirrorX());
    ini.WriteBool(kSettings, "tileMapping.allowMirrorY", engine->AllowMirrorY());
    // Entries are numbered by `written`, not by the engine's index, so the stored keys have no
    // gaps and the count matches them. Example: connected "/a.qlp", "Untitled", "/b.qlp" become
    // ".0" and ".1" with a count of 2.
    int written = 0;
    for (int i = 0; i < engine->Connected().Count(); ++i) {
        const std::string& name = engine->Connected().Entry(i).fileName;
        // Only projects that were saved have a name another session can find.
        if (name.empty() || name.front() != '/') continue;
        // Names are stored relative to this project's file; ReadSettings resolves them against the
        // same file.
        ini.WriteString(kSettings, "tileMapping.connectedProject." + N(written++),
                        RelativeProjectPath(projectFile, name));
    }
    ini.WriteInteger(kSettings, "tileMapping.connectedProjects", written);
    // Goes in its own section. ReadSettings reads it back only for tile-map projects.
    ini.WriteInteger(kTileExport, "limitTilesPerLineInLibrary", engine->exportTilesPerLine);
}

void WriteSettingsTail(const TProject& project, TIniText& ini, const std::string& projectFile,
                       const TProjectManager* manager) {
    ini.WriteInteger(kOptions, "redBits", project.depths.redBits);
    ini.WriteInteger(kOptions, "greenBits", project.depths.greenBits);
    ini.WriteInteger(kOptions, "blueBits", project.depths.blueBits);
    ini.WriteInteger(kOptions, "alphaBits", project.depths.alphaBits);
    ini.WriteBool(kOptions, "stretchChannels", project.depths.stretch);
    ini.WriteInteger(kOptions, "cursorHotSpotX", project.hotSpotX);
    ini.WriteInteger(kOptions, "cursorHotSpotY", project.hotSpotY);
    ini.WriteInteger(kOptions, "gifLoopCount", project.gifLoopCount);
    ini.WriteBool(kOptions, "loopGif", project.loopGif);
    ini.WriteBool(kOptions, "optimizeGifColors", project.optimizeGifColors);
    ini.WriteBool(kOptions, "useFps", project.useFps);
    ini.WriteBool(kOptions, "saveImageWithLeastColors", project.saveLeastColors);
    ini.WriteBool(kOptions, "saveTrueColorWithPalette", project.saveTrueColorWithPalette);
    ini.WriteInteger(kOptions, "backgroundColor", project.backgroundColor);
    ini.WriteBool(kOptions, "equalPalettesColor", project.EqualPalettes(kLayerColour));
    ini.WriteBool(kOptions, "equalPalettesAlpha", project.EqualPalettes(kLayerAlpha));
    ini.WriteBool(kOptions, "expandDelayForAVI", project.expandDelayForAvi);
    ini.WriteInteger(kOptions, "autoBackupFiles", project.autoBackupFiles);
    ini.WriteInteger(kOptions, "autoBackupTime", project.autoBackupTime);

    const TLightTableSettings& table = project.lightTable;
    ini.WriteBool(kLightTable, "enabled", table.enabled);
    ini.WriteInteger(kLightTable, "backgroundColorRed", table.backgroundRed);
    ini.WriteInteger(kLightTable, "backgroundColorGreen", table.backgroundGreen);
    ini.WriteInteger(kLightTable, "backgroundColorBlue", table.backgroundBlue);
    ini.WriteBool(kLightTable, "useBackgroundColor", table.useBackgroundColor);
    // Only the first layerCount layers are written, clamped to 0..kMaxLayers. Stored layers are
    // renumbered from 0 so the keys have no gaps.
    int stored = 0;
    for (int k = 0; k < std::clamp(table.layerCount, 0, TLightTableSettings::kMaxLayers); ++k) {
        const TLightTableLayer& layer = table.layers[size_t(k)];
        std::string file;
        // A layer of this project is written with an empty file name, and ReadSettings maps an
        // empty name back to the loading project.
        const bool own = layer.projectId == project.Id() || (layer.projectId == 0 && layer.projectFile.empty());
        if (!own) {
            // A layer of a project that is not open, or was never saved, has nothing to refer to.
            const TProject* other = manager && layer.projectId != 0 ? manager->FindById(layer.projectId) : nullptr;
            if (!other || !HasSavedFile(*other)) continue;
            file = RelativeProjectPath(projectFile, other->FileName());
        }
        const int n = stored++;
        ini.WriteString(kLightTable, LayerKey(n, "projectFilename"), file);
        ini.WriteInteger(kLightTable, LayerKey(n, "frameMode"), layer.frameMode);
        ini.WriteInteger(kLightTable, LayerKey(n, "frameX"), layer.x);
        ini.WriteInteger(kLightTable, LayerKey(n, "opacity"), layer.opacity);
        ini.WriteBool(kLightTable, LayerKey(n, "enabled"), layer.enabled);
        ini.WriteInteger(kLightTable, LayerKey(n, "transparentColor"), layer.transparentColor);
        ini.WriteBool(kLightTable, LayerKey(n, "shapeColorEnabled"), layer.shapeColorEnabled);
        ini.WriteInteger(kLightTable, LayerKey(n, "shapeColorRed"), layer.shapeRed);
        ini.WriteInteger(kLightTable, LayerKey(n, "shapeColorGreen"), layer.shapeGreen);
        ini.WriteInteger(kLightTable, LayerKey(n, "shapeColorBlue"), layer.shapeBlue);
        ini.WriteString(kLightTable, LayerKey(n, "name"), layer.name);
    }
    // With no stored layers the count key is left out; ReadSettings defaults it to 0.
    if (stored > 0) ini.WriteInteger(kLightTable, "layerCount", stored);

    // The strip rows are only meaningful with an animation file, so all three keys are skipped
    // together.
    if (!project.animationFile.empty()) {
        ini.WriteString(kFiles, "animationFile", project.animationFile);
        ini.WriteString(kFiles, "animationFileType", project.animationFileType);
        ini.WriteInteger(kFiles, "animationStripRows", project.animationStripRows);
    }
    if (!project.imageFile.empty()) {
        ini.WriteString(kFiles, "imageFile", project.imageFile);
        ini.WriteString(kFiles, "imageFileType", project.imageFileType);
    }
    const TAnimation& frames = *project.Animation(kLayerColour);
    // Keys use the 1-based frame number, so frames without a file leave gaps. ApplyFrameSettings
    // reads by the same number.
    for (int n = 1; n <= frames.Count(); ++n) {
        const TFrame* frame = frames.Frame(n);
        if (!frame || frame->fileName.empty()) continue;
        ini.WriteString(kFiles, "frameFile" + N(n), frame->fileName);
        ini.WriteString(kFiles, "imageFileType" + N(n), frame->fileType);
    }
}

void ReadSettings(TIniText& ini, TProject& project, const std::string& projectFile, TProjectManager* manager,
                  TSettingsRead& read) {
    read.alpha = ini.ReadBool(kSettings, "enableAlpha", false);
    read.projectType = ProjectTypeFromName(ini.ReadString(kSettings, "projectType", "unspecified"));
    const double zoom = ini.ReadFloat(kSettings, "zoomLevel", project.zoomLevel);
    if (UsableZoom(zoom)) project.zoomLevel = float(zoom);
    const double animZoom = ini.ReadFloat(kSettings, "zoomLevelAnimWindow", project.zoomLevelAnimWindow);
    if (UsableZoom(animZoom)) project.zoomLevelAnimWindow = float(animZoom);
    // These pixel sizes fall back to 1, not to the current value, and are kept within 1..64.
    project.pixelWidth = Clamp32(ini.ReadInteger(kSettings, "pixelWidth", 1), 1, 64);
    project.pixelHeight = Clamp32(ini.ReadInteger(kSettings, "pixelHeight", 1), 1, 64);
    project.animPixelWidth = Clamp32(ini.ReadInteger(kSettings, "pixelWidthAnimWindow", 1), 1, 64);
    project.animPixelHeight = Clamp32(ini.ReadInteger(kSettings, "pixelHeightAnimWindow", 1), 1, 64);
    project.animAspectLinked = ini.ReadBool(kSettings, "pixelSizeAnimWindowLinked", project.animAspectLinked);
    project.viewportLeft = Clamp32(ini.ReadInteger(kSettings, "viewPortLeft", project.viewportLeft), 0, 32767);
    project.viewportTop = Clamp32(ini.ReadInteger(kSettings, "viewPortTop", project.viewportTop), 0, 32767);
    // Frame numbers are stored unchecked here; ApplyFrameSettings clamps them once the frame count
    // is known.
    read.firstFrame = ini.ReadInteger(kSettings, "firstFrame", project.firstFrame);
    read.lastFrame = ini.ReadInteger(kSettings, "lastFrame", project.lastFrame);
    read.currentFrame = ini.ReadInteger(kSettings, "currentFrame", project.CurrentFrame());
    const bool transparency = ini.ReadBool(kSettings, "enableTransparency", project.TransparencyEnabled());
    project.transparentColor =
        uint8_t(Clamp32(ini.ReadInteger(kSettings, "transparentColor", project.transparentColor), 0, 255));
    // The flag is applied only after the transparent colour has been stored, so SetTransparency
    // sees the colour read from the file.
    project.SetTransparency(transparency);
    ReadGradients(project, ini, kLayerColour, "gradient_");
    if (read.alpha) ReadGradients(project, ini, kLayerAlpha, "alphaGradient_");
    read.spareFrame = ini.ReadBool(kSettings, "spareFrame", false);
    // A stencil that fails UsableStencil leaves the current stencil as it is.
    const std::string stencil = ini.ReadString(kSettings, "stencil", project.Stencil().ToString());
    if (UsableStencil(stencil)) project.Stencil().FromString(stencil);

    TLockGridSettings& grid = project.lockGrid;
    // The grid values pass through TLockGrid::Clamp before they are copied into the settings.
    // Missing steps default to 32.
    TLockGrid limits;
    limits.cellWidth = Clamp32(ini.ReadInteger(kSettings, "snapgrid.xstep", 32), 0, 1 << 20);
    limits.cellHeight = Clamp32(ini.ReadInteger(kSettings, "snapgrid.ystep", 32), 0, 1 << 20);
    limits.alignTop = Clamp32(ini.ReadInteger(kSettings, "snapgrid.alignTop", 0), -32768, 32768);
    limits.alignLeft = Clamp32(ini.ReadInteger(kSettings, "snapgrid.alignLeft", 0), -32768, 32768);
    limits.Clamp();
    grid.snapXStep = limits.cellWidth;
    grid.snapYStep = limits.cellHeight;
    grid.alignTop = limits.alignTop;
    grid.alignLeft = limits.alignLeft;
    // If no symmetry object can be had, its keys are ignored. Centres are kept within
    // -8192..16384.
    if (TSymmetry* symmetry = EnsureSymmetry(grid)) {
        symmetry->SetCentre(Clamp32(ini.ReadInteger(kSettings, "snapgrid.symmetry.centerX", 0), -8192, 16384),
                            Clamp32(ini.ReadInteger(kSettings, "snapgrid.symmetry.centerY", 0), -8192, 16384));
        symmetry->SetDots(ini.ReadInteger(kSettings, "snapgrid.symmetry.numDots", symmetry->Dots()));
        symmetry->SetKind(Clamp32(ini.ReadInteger(kSettings, "snapgrid.symmetry.symmetryType", 0), 0, 255));
    }
    // Likewise skipped without a pattern processor. Missing repeats default to 5, and the final
    // Clamp applies the processor's own limits.
    if (TPatternDrawProcessor* pattern = EnsurePatternProcessor(project)) {
        pattern->repeatX = Clamp32(ini.ReadInteger(kSettings, "patternrepeat.repeat.x", 5), -1000000, 1000000);
        pattern->repeatY = Clamp32(ini.ReadInteger(kSettings, "patternrepeat.repeat.y", 5), -1000000, 1000000);
        pattern->shift = Clamp32(ini.ReadInteger(kSettings, "patternrepeat.shiftValue", 0), -1000000, 1000000);
        pattern->relation = Clamp32(ini.ReadInteger(kSettings, "patternrepeat.shiftDivider", 0), -1000000, 1000000);
        pattern->shiftMode = Clamp32(ini.ReadInteger(kSettings, "patternrepeat.shiftMode", 0), 0, 255);
        pattern->Clamp();
    }
    ReadDisplayGrids(ini, kSettings, project.grids);
    read.mask = ini.ReadBool(kSettings, "mask", false);

    // Tile keys are read only for tile-map projects; for others the `read` tile fields keep
    // whatever they held.
    if (read.projectType == kProjectTileMap) {
        read.tileWidth = Clamp32(ini.ReadInteger(kSettings, "tileMapping.tileWidth", 16), 0, 1 << 16);
        read.tileHeight = Clamp32(ini.ReadInteger(kSettings, "tileMapping.tileHeight", 16), 0, 1 << 16);
        // Between 4 and 16384 tiles; a missing key gives 256.
        read.maxTiles = Clamp32(ini.ReadInteger(kSettings, "tileMapping.maxTileCount", 256), 4, 16384);
        read.mirrorX = ini.ReadBool(kSettings, "tileMapping.allowMirrorX", false);
        read.mirrorY = ini.ReadBool(kSettings, "tileMapping.allowMirrorY", false);
        // At most kMaxEntries names are read. Empty names are skipped and the rest resolved
        // against this project's file.
        const int count = Clamp32(ini.ReadInteger(kSettings, "tileMapping.connectedProjects", 0), 0,
                                  TConnectedMapProjectSettings::kMaxEntries);
        for (int i = 0; i < count; ++i) {
            const std::string name = ini.ReadString(kSettings, "tileMapping.connectedProject." + N(i), "");
            if (!name.empty()) read.connected.push_back(ResolveProjectPath(projectFile, name));
        }
        read.tilesPerLine = Clamp32(ini.ReadInteger(kTileExport, "limitTilesPerLineInLibrary", -1), -1, 32768);
        // Zero is treated like -1. Example: a stored 0 becomes -1, and 40 stays 40.
        if (read.tilesPerLine == 0) read.tilesPerLine = -1;
    }

    TChannelDepths& depths = project.depths;
    // A depth outside 2..8 becomes 8 rather than the nearest bound. Example: 1 gives 8, 9 gives 8,
    // and 5 stays 5.
    auto bits = [&](const char* key, int current) {
        const int64_t value = ini.ReadInteger(kOptions, key, current);
        return value < 2 || value > 8 ? 8 : int(value);
    };
    depths.redBits = bits("redBits", depths.redBits);
    depths.greenBits = bits("greenBits", depths.greenBits);
    depths.blueBits = bits("blueBits", depths.blueBits);
    depths.alphaBits = bits("alphaBits", depths.alphaBits);
    depths.stretch = ini.ReadBool(kOptions, "stretchChannels", depths.stretch);
    project.hotSpotX = Clamp32(ini.ReadInteger(kOptions, "cursorHotSpotX", project.hotSpotX), 0, 32767);
    project.hotSpotY = Clamp32(ini.ReadInteger(kOptions, "cursorHotSpotY", project.hotSpotY), 0, 32767);
    project.gifLoopCount = Clamp32(ini.ReadInteger(kOptions, "gifLoopCount", project.gifLoopCount), 0, 65535);
    project.loopGif = ini.ReadBool(kOptions, "loopGif", project.loopGif);
    project.optimizeGifColors = ini.ReadBool(kOptions, "optimizeGifColors", project.optimizeGifColors);
    project.useFps = ini.ReadBool(kOptions, "useFps", project.useFps);
    bool least = ini.ReadBool(kOptions, "saveImageWithLeastColors", project.saveLeastColors);
    // Either of these two other keys being true turns the option on, whatever
    // "saveImageWithLeastColors" says.
    if (ini.ReadBool(kOptions, "saveBmpWidthLeastColors", false) ||
        ini.ReadBool(kOptions, "savePngWidthLeastColors", false))
        least = true;
    project.saveLeastColors = least;
    project.saveTrueColorWithPalette =
        ini.ReadBool(kOptions, "saveTrueColorWithPalette", project.saveTrueColorWithPalette);
    // The range -1..255 keeps -1 as a possible value beside the palette indices.
    project.backgroundColor = Clamp32(ini.ReadInteger(kOptions, "backgroundColor", project.backgroundColor), -1, 255);
    // A single "equalPalettes" key, when present, sets only the colour layer, and the alpha layer
    // keeps its current value. Otherwise the two separate keys are read.
    if (ini.ValueExists(kOptions, "equalPalettes")) {
        project.SetEqualPalettes(kLayerColour,
                                 ini.ReadBool(kOptions, "equalPalettes", project.EqualPalettes(kLayerColour)));
    } else {
        project.SetEqualPalettes(kLayerColour,
                                 ini.ReadBool(kOptions, "equalPalettesColor", project.EqualPalettes(kLayerColour)));
        project.SetEqualPalettes(kLayerAlpha,
                                 ini.ReadBool(kOptions, "equalPalettesAlpha", project.EqualPalettes(kLayerAlpha)));
    }
    project.expandDelayForAvi = ini.ReadBool(kOptions, "expandDelayForAVI", project.expandDelayForAvi);
    // Backup count is kept in 0..99 and backup time in 0..10080.
    project.autoBackupFiles = Clamp32(ini.ReadInteger(kOptions, "autoBackupFiles", project.autoBackupFiles), 0, 99);
    project.autoBackupTime =
        Clamp32(ini.ReadInteger(kOptions, "autoBackupTime", project.autoBackupTime), 0, 7 * 24 * 60);

    // Section "files".
    project.animationFile = ini.ReadString(kFiles, "animationFile", project.animationFile);
    project.animationFileType = ini.ReadString(kFiles, "animationFileType", project.animationFileType);
    // "animationStripRows" is preferred; "animStripRows" is read only when it is absent. Either is
    // clamped to 0..9999.
    const int64_t rows = ini.ValueExists(kFiles, "animationStripRows")
                             ? ini.ReadInteger(kFiles, "animationStripRows", project.animationStripRows)
                             : ini.ReadInteger(kFiles, "animStripRows", project.animationStripRows);
    project.animationStripRows = Clamp32(rows, 0, 9999);
    project.imageFile = ini.ReadString(kFiles, "imageFile", project.imageFile);
    project.imageFileType = ini.ReadString(kFiles, "imageFileType", project.imageFileType);

    // Section "lighttable".
    TLightTableSettings& table = project.lightTable;
    table.enabled = ini.ReadBool(kLightTable, "enabled", table.enabled);
    table.backgroundRed = uint8_t(Clamp32(ini.ReadInteger(kLightTable, "backgroundColorRed", table.backgroundRed), 0, 255));
    table.backgroundGreen =
        uint8_t(Clamp32(ini.ReadInteger(kLightTable, "backgroundColorGreen", table.backgroundGreen), 0, 255));
    table.backgroundBlue =
        uint8_t(Clamp32(ini.ReadInteger(kLightTable, "backgroundColorBlue", table.backgroundBlue), 0, 255));
    table.useBackgroundColor = ini.ReadBool(kLightTable, "useBackgroundColor", table.useBackgroundColor);
    // Layers are gathered in a local array first. Entries with an unusable frame mode are skipped,
    // and the rest are packed to the front.
    const int stored = Clamp32(ini.ReadInteger(kLightTable, "layerCount", 0), 0, TLightTableSettings::kMaxLayers);
    std::array<TLightTableLayer, TLightTableSettings::kMaxLayers> layers{};
    int count = 0;
    for (int n = 0; n < stored; ++n) {
        TLightTableLayer layer;
        const int64_t mode = ini.ReadInteger(kLightTable, LayerKey(n, "frameMode"), layer.frameMode);
        if (mode != 1 && mode != 2) continue; // 0 is no layer; no other mode exists
        layer.frameMode = uint8_t(mode);
        const std::string file =
            ResolveProjectPath(projectFile, ini.ReadString(kLightTable, LayerKey(n, "projectFilename"), ""));
        // An empty name, or one that resolves to this file, means this project. Any other file
        // keeps its path, plus the id of that project if the manager has it open, otherwise 0.
        if (file.empty() || file == projectFile) {
            layer.projectId = project.Id();
        } else {
            layer.projectFile = file;
            const TProject* other = manager ? manager->FindByFileName(file) : nullptr;
            layer.projectId = other ? other->Id() : 0;
        }
        layer.x = Clamp32(ini.ReadInteger(kLightTable, LayerKey(n, "frameX"), layer.x), -9999, 9999);
        // Opacity goes through SetOpacity unclamped; the frame offset is clamped to -9999..9999.
        layer.SetOpacity(ini.ReadInteger(kLightTable, LayerKey(n, "opacity"), layer.opacity));
        layer.enabled = ini.ReadBool(kLightTable, LayerKey(n, "enabled"), layer.enabled);
        // The layer's transparent colour falls back to -1, not to the layer's default, and stays
        // within -1..255.
        layer.transparentColor = Clamp32(ini.ReadInteger(kLightTable, LayerKey(n, "transparentColor"), -1), -1, 255);
        layer.shapeColorEnabled = ini.ReadBool(kLightTable, LayerKey(n, "shapeColorEnabled"), layer.shapeColorEnabled);
        layer.shapeRed = uint8_t(Clamp32(ini.ReadInteger(kLightTable, LayerKey(n, "shapeColorRed"), 0), 0, 255));
        layer.shapeGreen = uint8_t(Clamp32(ini.ReadInteger(kLightTable, LayerKey(n, "shapeColorGreen"), 0), 0, 255));
        layer.shapeBlue = uint8_t(Clamp32(ini.ReadInteger(kLightTable, LayerKey(n, "shapeColorBlue"), 0), 0, 255));
        layer.SetName(ini.ReadString(kLightTable, LayerKey(n, "name"), layer.name));
        layers[size_t(count++)] = layer;
    }
    // The table is replaced only when at least one layer was read, so a file without layers keeps
    // the caller's layers.
    if (count > 0) {
        table.layers = layers;
        table.SetLayerCount(count);
    }
}

void ApplyFrameSettings(TIniText& ini, TProject& project, const TSettingsRead& read) {
    // Must run after the frames are loaded. Frame file names are read by 1-based number, keeping
    // the frame's own value when the key is missing.
    const int64_t frames = project.FrameCount();
    for (int n = 1; n <= frames; ++n) {
        TFrame* frame = project.Animation(kLayerColour)->Frame(n);
        if (!frame) continue;
        frame->fileName = ini.ReadString(kFiles, "frameFile" + N(n), frame->fileName);
        frame->fileType = ini.ReadString(kFiles, "imageFileType" + N(n), frame->fileType);
    }
    // Clamped to the loaded frames. Example: with 10 frames and stored first 0, last 50, current
    // 12, the result is first 1, last 10, current 10.
    project.SetCurrentFrame(int(std::clamp<int64_t>(read.currentFrame, 1, frames)));
    project.firstFrame = int32_t(std::clamp<int64_t>(read.firstFrame, 1, frames));
    // The last frame is bounded below by the clamped first frame, so last is never before first.
    project.lastFrame = int32_t(std::clamp<int64_t>(read.lastFrame, project.firstFrame, frames));
}

} // namespace quillet
