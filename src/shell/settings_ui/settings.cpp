/*
 * Keeps the program's settings in an INI file through QSettings. Static tables pair each key with
 * its section and an accessor into TSettings, so ReadSettings and WriteSettings go over the same
 * names in the same way, and integer values that have a range are clamped on reading.
 * TSettingsStore wraps QSettings so that numbers and flags are stored as plain text, and
 * TSettingsStoreFacade offers the same store through std::string. The rest uses that store for
 * remembered hint answers, dialog positions and the states of named dialog controls. WriteSettings
 * ends with Sync and reports whether the file could be written.
 */
#include "shell/settings_ui/settings.h"

#include "model/project.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>

namespace quillet {
namespace {

// Section names. The tables below hold references to these strings, which is sound because they
// are defined earlier in this same file and so are initialised first.
const QString kDirectories = QStringLiteral("Directories");
const QString kWindows = QStringLiteral("Windows");
const QString kPreferences = QStringLiteral("Preferences");
const QString kPresets = QStringLiteral("Presets");
const QString kOptions = QStringLiteral("Options");
const QString kDialogs = QStringLiteral("Dialogs");
const QString kHints = QStringLiteral("Hints");

// Joins section and name with '/', which QSettings reads as a group and a key inside it, so
// "Presets" and "New_Width" become the key New_Width under the [Presets] group of the INI file.
QString Key(const QString& section, const QString& name) {
    return section + QLatin1Char('/') + name;
}

// Integer values: name, where the value lives, the range a reader accepts (values outside are clamped).
struct IntValue {
    const QString& section;
    const char* name;
    int& (*ref)(TSettings&);
    int min, max;
    bool written;
};

struct BoolValue {
    const QString& section;
    const char* name;
    bool& (*ref)(TSettings&);
};

struct StringValue {
    const QString& section;
    const char* name;
    QString& (*ref)(TSettings&);
};

// Because the test is min != max, any range with equal ends is treated as no range at all.
constexpr int kAny = 0; // marker: no range
// The three integer macros differ only in range and the written flag; `expr` is a member path
// inside TSettings, such as app.ZoomLensWidth.
#define QL_INT(sec, name, expr)                                                                              \
    {                                                                                                        \
        sec, name, [](TSettings& s) -> int& { return s.expr; }, kAny, kAny, true                             \
    }
#define QL_RANGE(sec, name, expr, lo, hi)                                                                    \
    {                                                                                                        \
        sec, name, [](TSettings& s) -> int& { return s.expr; }, lo, hi, true                                 \
    }
// Read-only rows are still read and clamped like the others, but WriteSettings skips them, so what
// the file already holds for them stays untouched.
#define QL_READONLY(sec, name, expr)                                                                         \
    {                                                                                                        \
        sec, name, [](TSettings& s) -> int& { return s.expr; }, kAny, kAny, false                            \
    }
#define QL_BOOL(sec, name, expr)                                                                             \
    {                                                                                                        \
        sec, name, [](TSettings& s) -> bool& { return s.expr; }                                              \
    }
#define QL_STRING(sec, name, expr)                                                                           \
    {                                                                                                        \
        sec, name, [](TSettings& s) -> QString& { return s.expr; }                                           \
    }

// Order does not matter here. Each row is read and written on its own, and a key that is missing
// leaves the field at its TSettings default.
const IntValue kInts[] = {
    QL_RANGE(kPreferences, "ZoomLensWidth", app.ZoomLensWidth, 50, 300),
    QL_RANGE(kPreferences, "ZoomLensHeight", app.ZoomLensHeight, 50, 300),
    QL_RANGE(kPreferences, "ZoomLensScale", app.ZoomLensScale, 2, 10),
    QL_RANGE(kPreferences, "BrushScale", app.BrushScale, 1, 50),
    QL_RANGE(kPreferences, "DefaultZoom", app.DefaultZoom, 1, 32),
    QL_RANGE(kPreferences, "MouseSpeed", app.MouseSpeed, 1, 7),
    QL_RANGE(kPreferences, "JPEGQuality", app.JPEGQuality, 0, 100),
    QL_RANGE(kPreferences, "mouseWheelOption", app.mouseWheelOption, 0, 4),
    QL_INT(kPreferences, "transparencyPatternColor1", app.transparencyPatternColor1),
    QL_INT(kPreferences, "transparencyPatternColor2", app.transparencyPatternColor2),
    QL_INT(kPresets, "PM_Brighten", presets.PM_Brighten),
    QL_INT(kPresets, "PM_Translucent", presets.PM_Translucent),
    QL_INT(kPresets, "PM_Saturation", presets.PM_Saturation),
    QL_INT(kPresets, "PM_Hue", presets.PM_Hue),
    QL_INT(kPresets, "PM_Dither_0", presets.PM_Dither[0]),
    QL_INT(kPresets, "PM_Dither_1", presets.PM_Dither[1]),
    QL_INT(kPresets, "PM_Dither_2", presets.PM_Dither[2]),
    QL_INT(kPresets, "PM_Dither_3", presets.PM_Dither[3]),
    QL_INT(kPresets, "PM_Dither_4", presets.PM_Dither[4]),
    QL_INT(kPresets, "PM_Dither_5", presets.PM_Dither[5]),
    QL_INT(kPresets, "PM_Dither_6", presets.PM_Dither[6]),
    QL_INT(kPresets, "PM_Dither_7", presets.PM_Dither[7]),
    QL_INT(kPresets, "PM_Dither_8", presets.PM_Dither[8]),
    QL_INT(kPresets, "PM_Dither_9", presets.PM_Dither[9]),
    QL_RANGE(kPresets, "PM_Dither_Index", presets.PM_Dither_Index, 0, 9),
    QL_INT(kPresets, "New_Width", presets.New_Width),
    QL_INT(kPresets, "New_Height", presets.New_Height),
    QL_INT(kPresets, "New_FrameCount", presets.New_FrameCount),
    QL_INT(kPresets, "defaultBGColor", presets.defaultBGColor),
    QL_READONLY(kPresets, "FloodFillMode", presets.FloodFillMode),
    QL_INT(kPresets, "FloodFillDither", presets.FloodFillDither),
    QL_INT(kPresets, "FloodFillTolerance", presets.FloodFillTolerance),
    QL_INT(kPresets, "FX_Type", presets.FX_Type),
    QL_INT(kPresets, "FX_FirstFrame", presets.FX_FirstFrame),
    QL_INT(kPresets, "FX_LastFrame", presets.FX_LastFrame),
    QL_INT(kPresets, "FX_Value", presets.FX_Value),
    QL_INT(kPresets, "RGB_ColorExpand", presets.RGB_ColorExpand),
    QL_INT(kPresets, "BrushSprayRadius", presets.BrushSprayRadius),
    QL_INT(kPresets, "BrushSprayPressure", presets.BrushSprayPressure),
    QL_INT(kPresets, "BrushSprayType", presets.BrushSprayType),
    QL_INT(kPresets, "BrushSprayStep", presets.BrushSprayStep),
    QL_INT(kPresets, "BrushSprayFlat", presets.BrushSprayFlat),
    QL_INT(kPresets, "NearestColor", presets.NearestColor),
    QL_INT(kPresets, "ErrorDiffusion", presets.ErrorDiffusion),
    QL_INT(kPresets, "ReduceNumColors", presets.ReduceNumColors),
    QL_INT(kPresets, "OptimizedPalette", presets.OptimizedPalette),
    QL_INT(kPresets, "CustomPalette", presets.CustomPalette),
    QL_INT(kPresets, "AVICO_dwFlags", presets.AVICO_dwFlags),
    QL_INT(kPresets, "AVICO_fccHandler", presets.AVICO_fccHandler),
    QL_INT(kPresets, "AVICO_dwQuality", presets.AVICO_dwQuality),
    QL_INT(kPresets, "AVICO_dwKeyFrameEvery", presets.AVICO_dwKeyFrameEvery),
    QL_INT(kPresets, "AVICO_dwBytesPerSecond", presets.AVICO_dwBytesPerSecond),
    QL_INT(kPresets, "AVICO_dwInterleaveEvery", presets.AVICO_dwInterleaveEvery),
    QL_INT(kPresets, "DotSpaces", presets.DotSpaces),
    QL_INT(kPresets, "TIM_TileWidth", presets.TIM_TileWidth),
    QL_INT(kPresets, "TIM_TileHeight", presets.TIM_TileHeight),
    QL_INT(kPresets, "TIM_TileColorCount", presets.TIM_TileColorCount),
    QL_INT(kPresets, "TIM_TilePaletteCount", presets.TIM_TilePaletteCount),
    QL_READONLY(kPresets, "TIM_IgnoreTransparentIndex", presets.TIM_IgnoreTransparentIndex),
    QL_INT(kPresets, "ToolMagicWandUseBackgroundColor", presets.ToolMagicWandUseBackgroundColor),
    QL_INT(kPresets, "ToolMagicWandTolerance", presets.ToolMagicWandTolerance),
    QL_INT(kPresets, "lockGridX", presets.lockGridX),
    QL_INT(kPresets, "lockGridY", presets.lockGridY),
    QL_INT(kOptions, "animMagnify", options.animMagnify),
    QL_INT(kOptions, "windowPosManuallyStored", options.windowPosManuallyStored),
};

// Flags read through ReadBool, so any nonzero number or the text "true" counts as set.
const BoolValue kBools[] = {
    QL_BOOL(kPreferences, "CenterAni", prefs.CenterAni),
    QL_BOOL(kPreferences, "HorizTools", prefs.HorizTools),
    QL_BOOL(kPreferences, "AutoMove", prefs.AutoMove),
    QL_BOOL(kPreferences, "SnapCut", prefs.SnapCut),
    QL_BOOL(kPreferences, "NewOnStartup", prefs.NewOnStartup),
    QL_BOOL(kPreferences, "CenteredCircles", prefs.CenteredCircles),
    QL_BOOL(kPreferences, "AutoTransparency", prefs.AutoTransparency),
    QL_BOOL(kPreferences, "SingleDot", prefs.SingleDot),
    QL_BOOL(kPreferences, "UpdateMagnify", prefs.UpdateMagnify),
    QL_BOOL(kPreferences, "PNGProgressive", app.PNGProgressive),
    QL_BOOL(kPreferences, "coordinatesStartWithOne", app.coordinatesStartWithOne),
    QL_BOOL(kPreferences, "supportExtraKeyUsage", app.supportExtraKeyUsage),
    QL_BOOL(kPreferences, "SpaceHide", app.SpaceHide),
    QL_BOOL(kPreferences, "SPHAnimWindow", app.SPHAnimWindow),
    QL_BOOL(kPreferences, "SPHToolPanel", app.SPHToolPanel),
    QL_BOOL(kPreferences, "SPHBrushContainer", app.SPHBrushContainer),
    QL_BOOL(kPreferences, "SPHFullPal", app.SPHFullPal),
    QL_BOOL(kPreferences, "SPHInfoPanel", app.SPHInfoPanel),
    QL_BOOL(kPreferences, "SPHControlPanel", app.SPHControlPanel),
    QL_BOOL(kPreferences, "JPEGProgressive", app.JPEGProgressive),
    QL_BOOL(kPreferences, "showStartupTips", app.showStartupTips),
    QL_BOOL(kPreferences, "showSplashScreen", app.showSplashScreen),
    QL_BOOL(kPresets, "Auto_Update_ColorDlg", presets.Auto_Update_ColorDlg),
    QL_BOOL(kPresets, "Auto_Update_GradDlg", presets.Auto_Update_GradDlg),
    QL_BOOL(kPresets, "Auto_Update_PalDlg", presets.Auto_Update_PalDlg),
    QL_BOOL(kPresets, "FloodFill.isolated", presets.FloodFillIsolated),
    QL_BOOL(kPresets, "rewindAnimbrush", presets.rewindAnimbrush),
    QL_BOOL(kPresets, "showMaskSelection", presets.showMaskSelection),
    QL_BOOL(kPresets, "autoUpdateStencilOnSwitch", presets.autoUpdateStencilOnSwitch),
    QL_BOOL(kPresets, "allowMagnifyWindowBelowOne", presets.allowMagnifyWindowBelowOne),
    QL_BOOL(kPresets, "allowAnimWindowBelowOne", presets.allowAnimWindowBelowOne),
};

// The project defaults (the project file uses the same names).
const IntValue kProjectInts[] = {
    QL_RANGE(kPreferences, "redBits", project.redBits, 1, 8),
    QL_RANGE(kPreferences, "greenBits", project.greenBits, 1, 8),
    QL_RANGE(kPreferences, "blueBits", project.blueBits, 1, 8),
    QL_RANGE(kPreferences, "alphaBits", project.alphaBits, 1, 8),
    QL_INT(kPreferences, "cursorHotSpotX", project.cursorHotSpotX),
    QL_INT(kPreferences, "cursorHotSpotY", project.cursorHotSpotY),
    QL_INT(kPreferences, "gifLoopCount", project.gifLoopCount),
    QL_INT(kPreferences, "autoBackupFiles", project.autoBackupFiles),
    QL_INT(kPreferences, "autoBackupTime", project.autoBackupTime),
    QL_INT(kPreferences, "backgroundColor", project.backgroundColor),
};

// Project flags, read and written only through ReadProjectDefaults and WriteProjectDefaults.
const BoolValue kProjectBools[] = {
    QL_BOOL(kPreferences, "useFps", project.useFps),
    QL_BOOL(kPreferences, "saveTrueColorWithPalette", project.saveTrueColorWithPalette),
    QL_BOOL(kPreferences, "equalPalettesColor", project.equalPalettesColor),
    QL_BOOL(kPreferences, "equalPalettesAlpha", project.equalPalettesAlpha),
    QL_BOOL(kPreferences, "stretchChannels", project.stretchChannels),
    QL_BOOL(kPreferences, "loopGif", project.loopGif),
    QL_BOOL(kPreferences, "optimizeGifColors", project.optimizeGifColors),
    QL_BOOL(kPreferences, "expandDelayForAVI", project.expandDelayForAVI),
};

// A string that is missing keeps its TSettings default. UndoDir gets a further fallback, the
// temporary folder, inside ReadSettings.
const StringValue kStrings[] = {
    QL_STRING(kPreferences, "UndoDir", app.UndoDir),
    QL_STRING(kPreferences, "DefaultPalette", app.DefaultPalette),
    QL_STRING(kPresets, "defaultImageFileType", presets.defaultImageFileType),
    QL_STRING(kPresets, "defaultAnimationFileType", presets.defaultAnimationFileType),
    QL_STRING(kPresets, "defaultPaletteFileType", presets.defaultPaletteFileType),
};

// The dialog folders; each defaults to the working folder.
const StringValue kDialogFolders[] = {
    QL_STRING(kDirectories, "FrameLoadDir", dirs.FrameLoadDir),
    QL_STRING(kDirectories, "FrameSaveDir", dirs.FrameSaveDir),
    QL_STRING(kDirectories, "AniLoadDir", dirs.AniLoadDir),
    QL_STRING(kDirectories, "AniSaveDir", dirs.AniSaveDir),
    QL_STRING(kDirectories, "BrushLoadDir", dirs.BrushLoadDir),
    QL_STRING(kDirectories, "BrushSaveDir", dirs.BrushSaveDir),
    QL_STRING(kDirectories, "AnimBrushLoadDir", dirs.AnimBrushLoadDir),
    QL_STRING(kDirectories, "AnimBrushSaveDir", dirs.AnimBrushSaveDir),
    QL_STRING(kDirectories, "PalLoadDir", dirs.PalLoadDir),
    QL_STRING(kDirectories, "PalSaveDir", dirs.PalSaveDir),
    QL_STRING(kDirectories, "StenLoadDir", dirs.StenLoadDir),
    QL_STRING(kDirectories, "StenSaveDir", dirs.StenSaveDir),
};

#undef QL_INT
#undef QL_RANGE
#undef QL_READONLY
#undef QL_BOOL
#undef QL_STRING

// A layout row uses a pointer to member, so one table serves both the normal and the Zoom_ copy of
// TWindowLayout.
struct LayoutValue {
    const char* name;
    int TWindowLayout::*field;
};

// `#name` makes the field name also the key text, so renaming a TWindowLayout field renames its
// key in the file.
#define QL_LAYOUT(name)                                                                                      \
    { #name, &TWindowLayout::name }
const LayoutValue kLayout[] = {
    QL_LAYOUT(MainTop),        QL_LAYOUT(MainLeft),      QL_LAYOUT(MainWidth),
    QL_LAYOUT(MainHeight),     QL_LAYOUT(MainWState),    QL_LAYOUT(ToolsTop),
    QL_LAYOUT(ToolsLeft),      QL_LAYOUT(ToolsVisible),  QL_LAYOUT(ToolsHorizontal),
    QL_LAYOUT(MagnifyTop),     QL_LAYOUT(MagnifyLeft),   QL_LAYOUT(MagnifyWidth),
    QL_LAYOUT(MagnifyHeight),  QL_LAYOUT(MagnifyWState), QL_LAYOUT(AnimWinTop),
    QL_LAYOUT(AnimWinLeft),    QL_LAYOUT(AnimWinWidth),  QL_LAYOUT(AnimWinHeight),
    QL_LAYOUT(AnimWinVisible), QL_LAYOUT(PaletteTop),    QL_LAYOUT(PaletteLeft),
    QL_LAYOUT(PaletteWidth),   QL_LAYOUT(PaletteHeight), QL_LAYOUT(PaletteVisible),
    QL_LAYOUT(BrushsTop),      QL_LAYOUT(BrushsLeft),    QL_LAYOUT(BrushsWidth),
    QL_LAYOUT(BrushsHeight),   QL_LAYOUT(BrushsVisible), QL_LAYOUT(InfoVisible),
    QL_LAYOUT(ControlVisible),
};
#undef QL_LAYOUT

// Older names of saveImageWithLeastColors; read, and written as 0 so they no longer count.
const char* const kOldLeastColorNames[] = {"saveBmpWidthLeastColors", "savePngWidthLeastColors"};

// Turns a stored value into an int. A missing value gives nullopt, surrounding spaces are trimmed,
// and "true" or "false" in any case become 1 or 0. For example " 42 " gives 42, "TRUE" gives 1,
// and "abc" or an empty value gives nullopt, so the caller uses its fallback.
std::optional<int> ParseInt(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const QString text = value.toString().trimmed();
    int number = text.toInt(&ok);
    if (ok) return number;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return 1;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0;
    return std::nullopt;
}

} // namespace

// Starts from the default TWindowLayout and moves only the tools, animation and brush windows.
// ReadSettings uses it as the fallback for every Zoom_ layout key.
TWindowLayout TWindowLayout::AlternativeDefaults() {
    TWindowLayout layout;
    layout.ToolsTop = 99;
    layout.ToolsLeft = 4;
    layout.AnimWinTop = 99;
    layout.AnimWinLeft = 498;
    layout.BrushsLeft = 0;
    return layout;
}

// The index is clamped before the array is read, so a stored index of 12 reads PM_Dither[9] and -3
// reads PM_Dither[0].
int TPresets::CurrentDitherLevel() const {
    return PM_Dither[std::clamp(PM_Dither_Index, 0, 9)];
}

// ---- Store ----

TSettingsStore::TSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Ostrel"), QStringLiteral("Quillet 6"))) {}

// Opens the INI file at the path given, not the per-user default that the other constructor uses.
TSettingsStore::TSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Defaulted here, where QSettings is a complete type, so the unique_ptr can delete it.
TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::FileName() const {
    return settings_->fileName();
}

// True only when the key itself exists; the value it holds plays no part.
bool TSettingsStore::Has(const QString& section, const QString& name) const {
    return settings_->contains(Key(section, name));
}

namespace {
// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

bool TSettingsStoreFacade::ReadBool(const std::string& section, const std::string& key, bool fallback) {
    return store_.ReadBool(Q(section), Q(key), fallback);
}

// Reads the text and parses it as an int. Text that is not an int, including a number outside int
// range, yields `fallback`.
int64_t TSettingsStoreFacade::ReadInteger(const std::string& section, const std::string& key, int64_t fallback) {
    const std::optional<int> value = ParseInt(store_.ReadString(Q(section), Q(key), {}));
    return value ? *value : fallback;
}

std::string TSettingsStoreFacade::ReadString(const std::string& section, const std::string& key,
                                             const std::string& fallback) {
    return store_.ReadString(Q(section), Q(key), Q(fallback)).toStdString();
}

void TSettingsStoreFacade::WriteBool(const std::string& section, const std::string& key, bool value) {
    store_.WriteBool(Q(section), Q(key), value);
}

// Written as decimal text, the same form that WriteInt uses.
void TSettingsStoreFacade::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
    store_.WriteString(Q(section), Q(key), QString::number(value));
}

void TSettingsStoreFacade::WriteString(const std::string& section, const std::string& key,
                                       const std::string& value) {
    store_.WriteString(Q(section), Q(key), Q(value));
}

// Maps to TSettingsStore::Has, so a key with an empty value still exists.
bool TSettingsStoreFacade::ValueExists(const std::string& section, const std::string& key) {
    return store_.Has(Q(section), Q(key));
}

// Whatever cannot be parsed, or is missing, gives `fallback`. A value written by QSettings as a
// bool therefore still reads as 1 or 0.
int TSettingsStore::ReadInt(const QString& section, const QString& name, int fallback) const {
    return ParseInt(settings_->value(Key(section, name))).value_or(fallback);
}

// The fallback goes through ReadInt as 1 or 0, and any nonzero result means true, so a stored 2 or
// -1 reads as true.
bool TSettingsStore::ReadBool(const QString& section, const QString& name, bool fallback) const {
    return ReadInt(section, name, fallback ? 1 : 0) != 0;
}

// Returns the fallback only when the key is missing. A key that is present is returned as stored,
// even when it holds nothing.
QString TSettingsStore::ReadString(const QString& section, const QString& name,
                                   const QString& fallback) const {
    QVariant value = settings_->value(Key(section, name));
    return value.isValid() ? value.toString() : fallback;
}

void TSettingsStore::WriteInt(const QString& section, const QString& name, int value) {
    // As text, so the INI file holds a plain number rather than a typed variant.
    settings_->setValue(Key(section, name), QString::number(value));
}

// Stored as 1 or 0, the same text form the integer readers expect.
void TSettingsStore::WriteBool(const QString& section, const QString& name, bool value) {
    WriteInt(section, name, value ? 1 : 0);
}

void TSettingsStore::WriteString(const QString& section, const QString& name, const QString& value) {
    settings_->setValue(Key(section, name), value);
}

void TSettingsStore::Remove(const QString& section, const QString& name) {
    settings_->remove(Key(section, name));
}

// Removing a group name in QSettings also removes every key beneath it.
void TSettingsStore::EraseSection(const QString& section) {
    settings_->remove(section);
}

// The group has to be closed again before returning, or every later Key() lookup would resolve
// inside `section`. childKeys lists only the direct keys, not subgroups.
QStringList TSettingsStore::Names(const QString& section) const {
    settings_->beginGroup(section);
    QStringList names = settings_->childKeys();
    settings_->endGroup();
    return names;
}

bool TSettingsStore::Sync() {
    // QSettings writes the whole file to a temporary and renames it over the old one.
    settings_->sync();
    // The status reflects the most recent sync, so a failed write or an unreadable file gives
    // false.
    return settings_->status() == QSettings::NoError;
}

// ---- Reading and writing all settings ----

TProjectDefaults ReadProjectDefaults(const TSettingsStore& store) {
    // A default TSettings gives the accessors something to point into, and its project fields
    // serve as the fallbacks.
    TSettings s;
    for (const auto& v : kProjectBools)
        v.ref(s) = store.ReadBool(v.section, QString::fromLatin1(v.name), v.ref(s));
    for (const auto& v : kProjectInts) {
        int value = store.ReadInt(v.section, QString::fromLatin1(v.name), v.ref(s));
        // Clamped where a range is set, for example redBits stored as 12 becomes 8 and 0 becomes
        // 1.
        v.ref(s) = v.min != v.max ? std::clamp(value, v.min, v.max) : value;
    }
    // The current name defaults to true, and a false value can be overturned by either older name.
    // Because of the short circuit the older names are read only while `least` is false. Their
    // fallback is true, so with saveImageWithLeastColors=0 and the older names missing, the result
    // is true. Once WriteProjectDefaults has stored them as 0, a stored 0 holds.
    bool least = store.ReadBool(kPreferences, QStringLiteral("saveImageWithLeastColors"), true);
    for (const char* old : kOldLeastColorNames)
        least = least || store.ReadBool(kPreferences, QString::fromLatin1(old), true);
    s.project.saveImageWithLeastColors = least;
    return s.project;
}

// Reads everything into a fresh TSettings. Each missing or unparsable value keeps its default, and
// the project defaults, layouts, folders, recent files and history are each read by their own
// rules below.
TSettings ReadSettings(const TSettingsStore& store, const QString& temporaryFolder) {
    TSettings s;
    for (const auto& v : kInts) {
        int& field = v.ref(s);
        int value = store.ReadInt(v.section, QString::fromLatin1(v.name), field);
        field = v.min != v.max ? std::clamp(value, v.min, v.max) : value;
    }
    for (const auto& v : kBools)
        v.ref(s) = store.ReadBool(v.section, QString::fromLatin1(v.name), v.ref(s));
    for (const auto& v : kStrings)
        v.ref(s) = store.ReadString(v.section, QString::fromLatin1(v.name), v.ref(s));
    s.project = ReadProjectDefaults(store);

    // Trailing slashes are dropped but a single "/" is kept, so "/tmp//" becomes "/tmp" and "/"
    // stays "/". The result is used only when no UndoDir is stored.
    QString tempFolder = temporaryFolder;
    while (tempFolder.size() > 1 && tempFolder.endsWith(QLatin1Char('/')))
        tempFolder.chop(1);
    if (s.app.UndoDir.isEmpty()) s.app.UndoDir = tempFolder;

    // The normal layout falls back to its own defaults. The Zoom_ copy falls back to
    // AlternativeDefaults instead, so the two start out with different window places.
    const TWindowLayout alternative = TWindowLayout::AlternativeDefaults();
    for (const auto& v : kLayout) {
        const QString name = QString::fromLatin1(v.name);
        s.layout.*v.field = store.ReadInt(kWindows, name, s.layout.*v.field);
        s.zoomLayout.*v.field = store.ReadInt(kWindows, QStringLiteral("Zoom_") + name, alternative.*v.field);
    }

    s.dirs.AppDir = store.ReadString(kDirectories, QStringLiteral("AppDir"));
    s.dirs.WorkDir = store.ReadString(kDirectories, QStringLiteral("WorkDir"));
    // The home folder replaces an empty WorkDir before the dialog folders are read, so that each
    // of them can fall back to it.
    if (s.dirs.WorkDir.isEmpty()) s.dirs.WorkDir = QDir::homePath();
    for (const auto& v : kDialogFolders)
        v.ref(s) = store.ReadString(v.section, QString::fromLatin1(v.name), s.dirs.WorkDir);
    s.dirs.RecentFiles.clear();
    // Recent files are read from RecentFile0 upward and the reading stops at the first missing
    // number. With RecentFile0, RecentFile1 and RecentFile3 present, only the first two are read.
    for (int i = 0;; ++i) {
        const QString name = QStringLiteral("RecentFile%1").arg(i);
        if (!store.Has(kDirectories, name)) break;
        s.dirs.RecentFiles.append(store.ReadString(kDirectories, name));
    }

    // The history is one string with one entry per line. Empty parts are skipped, a trailing '\r'
    // from CRLF text is cut off, and only the first 20 entries are kept.
    const QString history = store.ReadString(kPresets, QStringLiteral("newHistory"));
    s.presets.newHistory = history.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : s.presets.newHistory)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    while (s.presets.newHistory.size() > 20)
        s.presets.newHistory.removeLast();
    return s;
}

// Mirrors ReadProjectDefaults through the same tables, wrapping the defaults in a TSettings
// because the accessors take one.
void WriteProjectDefaults(TSettingsStore& store, const TProjectDefaults& defaults) {
    TSettings s;
    s.project = defaults;
    for (const auto& v : kProjectBools)
        store.WriteBool(v.section, QString::fromLatin1(v.name), v.ref(s));
    for (const auto& v : kProjectInts)
        store.WriteInt(v.section, QString::fromLatin1(v.name), v.ref(s));
    store.WriteBool(kPreferences, QStringLiteral("saveImageWithLeastColors"),
                    defaults.saveImageWithLeastColors);
    // Writing the older names as false stops them from turning saveImageWithLeastColors back on
    // the next time the defaults are read.
    for (const char* old : kOldLeastColorNames)
        store.WriteBool(kPreferences, QString::fromLatin1(old), false);
}

// Works on a copy because the table accessors need a non-const TSettings. Everything is first set
// in QSettings and then put on disk by the single Sync at the end, whose result is returned.
bool WriteSettings(TSettingsStore& store, const TSettings& settings) {
    TSettings s = settings;
    // The Windows section is erased so that only the layout keys written below remain there.
    // Gradients is erased and not written again here.
    store.EraseSection(QStringLiteral("Gradients"));
    store.EraseSection(kWindows);
    // Rows made with QL_READONLY are skipped, so their stored text is left alone.
    for (const auto& v : kInts)
        if (v.written) store.WriteInt(v.section, QString::fromLatin1(v.name), v.ref(s));
    for (const auto& v : kBools)
        store.WriteBool(v.section, QString::fromLatin1(v.name), v.ref(s));
    for (const auto& v : kStrings)
        store.WriteString(v.section, QString::fromLatin1(v.name), v.ref(s));
    WriteProjectDefaults(store, s.project);

    for (const auto& v : kLayout) {
        const QString name = QString::fromLatin1(v.name);
        store.WriteInt(kWindows, name, s.layout.*v.field);
        store.WriteInt(kWindows, QStringLiteral("Zoom_") + name, s.zoomLayout.*v.field);
    }

    store.WriteString(kDirectories, QStringLiteral("AppDir"), s.dirs.AppDir);
    store.WriteString(kDirectories, QStringLiteral("WorkDir"), s.dirs.WorkDir);
    for (const auto& v : kDialogFolders)
        store.WriteString(v.section, QString::fromLatin1(v.name), v.ref(s));
    // Entries are written as RecentFile0 through RecentFileN-1, with no gaps, matching the way
    // ReadSettings stops at the first missing number.
    int index = 0;
    for (; index < s.dirs.RecentFiles.size(); ++index)
        store.WriteString(kDirectories, QStringLiteral("RecentFile%1").arg(index), s.dirs.RecentFiles[index]);
    // A shorter list than last time must not leave older entries behind to be read back.
    for (;; ++index) {
        const QString name = QStringLiteral("RecentFile%1").arg(index);
        if (!store.Has(kDirectories, name)) break;
        store.Remove(kDirectories, name);
    }

    // Cut to 20 entries with the same limit ReadSettings applies, then joined with '\n'.
    QStringList history = s.presets.newHistory.mid(0, 20);
    store.WriteString(kPresets, QStringLiteral("newHistory"), history.join(QLatin1Char('\n')));
    return store.Sync();
}

// Per-font keys in Presets take the form "font.<name>.space". A font with nothing stored gets 2,
// and a line gap of 4 below.
int FontSpace(const TSettingsStore& store, const QString& fontName) {
    return store.ReadInt(kPresets, QStringLiteral("font.") + fontName + QStringLiteral(".space"), 2);
}

int FontLineGap(const TSettingsStore& store, const QString& fontName) {
    return store.ReadInt(kPresets, QStringLiteral("font.") + fontName + QStringLiteral(".lineGap"), 4);
}

void WriteFontSpacing(TSettingsStore& store, const QString& fontName, int space, int lineGap) {
    store.WriteInt(kPresets, QStringLiteral("font.") + fontName + QStringLiteral(".space"), space);
    store.WriteInt(kPresets, QStringLiteral("font.") + fontName + QStringLiteral(".lineGap"), lineGap);
}

// Erases the nine sections listed, each with all of its keys. Other sections, such as Gradients or
// the per-class control sections, stay.
void EraseAllSettings(TSettingsStore& store) {
    for (const char* section : {"Hints", "Dialogs", "Options", "paletteEditor", "Preferences", "Presets",
                                "Windows", "Directories", "ShortCuts"})
        store.EraseSection(QString::fromLatin1(section));
}

// ---- Hints ----

int AnswerToStored(Answer answer) {
    // Each answer has a fixed stored number that AnswerFromStored reads back. A value outside the
    // enum is stored as Cancel's 2.
    switch (answer) {
    case Answer::Ok:
        return 1;
    case Answer::Cancel:
        return 2;
    case Answer::Yes:
        return 6;
    case Answer::No:
        return 7;
    }
    return 2;
}

// 3 is also read as Cancel. Any other number gives nullopt, which makes RunHint show the box
// again.
std::optional<Answer> AnswerFromStored(int value) {
    switch (value) {
    case 1:
        return Answer::Ok;
    case 2:
        return Answer::Cancel;
    case 3:
        return Answer::Cancel; // abort
    case 6:
        return Answer::Yes;
    case 7:
        return Answer::No;
    default:
        return std::nullopt;
    }
}

// The box is skipped only when both keys exist, the Check flag is set and the Result decodes. In
// that case the remembered answer comes back without calling `show`.
Answer RunHint(TSettingsStore& store, const QString& name, bool forgetNegative,
               const std::function<HintBoxResult()>& show) {
    const QString check = name + QStringLiteral("Check");
    const QString result = name + QStringLiteral("Result");
    if (store.Has(kHints, check) && store.Has(kHints, result) && store.ReadBool(kHints, check, false)) {
        if (auto stored = AnswerFromStored(store.ReadInt(kHints, result, 0))) return *stored;
    }
    HintBoxResult answer = show();
    // When `forgetNegative` is set, a No or Cancel removes both keys, so the box appears again
    // next time even if "don't show again" was ticked.
    if (forgetNegative && (answer.answer == Answer::No || answer.answer == Answer::Cancel)) {
        store.Remove(kHints, check);
        store.Remove(kHints, result);
    } else {
        // The answer is stored every time, but it is reused only when the Check flag was written
        // as true.
        store.WriteBool(kHints, check, answer.dontShowAgain);
        store.WriteInt(kHints, result, AnswerToStored(answer.answer));
    }
    return answer.answer;
}

// Removing the whole Hints section clears every remembered answer and Check flag at once.
void ResetHints(TSettingsStore& store) {
    store.EraseSection(kHints);
}

// ---- Dialog places ----

QPoint ClampDialogPosition(std::optional<int> storedLeft, std::optional<int> storedTop, const QRect& desktop,
                           const QPoint& centred) {
    // A stored coordinate is kept only if it lies within [origin, origin + extent - 64], which
    // keeps at least 64 pixels of the dialog on the desktop. The sum is done in int64_t so it
    // cannot overflow. On a desktop at left 0 with width 1920, a stored 1900 is over the 1856
    // limit and gives the centred x, and -10 gives it too.
    auto pick = [](std::optional<int> stored, int origin, int extent, int fallback) {
        if (!stored || *stored < origin || int64_t(*stored) > int64_t(origin) + extent - 64) return fallback;
        return *stored;
    };
    return {pick(storedLeft, desktop.left(), desktop.width(), centred.x()),
            pick(storedTop, desktop.top(), desktop.height(), centred.y())};
}

// Uses the object name when there is one, and otherwise the class name after its last ':', so
// "ns::Dlg" gives "Dlg".
QString DialogName(const QWidget* dialog) {
    if (!dialog->objectName().isEmpty()) return dialog->objectName();
    QString name = QString::fromLatin1(dialog->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

void RestoreDialogPlace(const TSettingsStore& store, QWidget* dialog, const QRect& desktop,
                        const QPoint& centred, bool resizable) {
    const QString prefix = QStringLiteral("dlg.") + DialogName(dialog);
    // A missing key gives nullopt, not a number, which makes ClampDialogPosition use the centred
    // point.
    auto stored = [&](const char* suffix) -> std::optional<int> {
        const QString name = prefix + QString::fromLatin1(suffix);
        if (!store.Has(kDialogs, name)) return std::nullopt;
        return store.ReadInt(kDialogs, name, 0);
    };
    // Size is applied only when both stored values exist and are positive. Each is cut to the
    // desktop size first.
    if (resizable) {
        auto width = stored(".width");
        auto height = stored(".height");
        if (width && height && *width > 0 && *height > 0)
            dialog->resize(std::min(*width, desktop.width()), std::min(*height, desktop.height()));
    }
    dialog->move(ClampDialogPosition(stored(".left"), stored(".top"), desktop, centred));
}

// Stores the dialog's current x, y and, when resizable, its size under "dlg.<name>." keys in
// Dialogs, the same keys RestoreDialogPlace reads.
void StoreDialogPlace(TSettingsStore& store, const QWidget* dialog, bool resizable) {
    const QString prefix = QStringLiteral("dlg.") + DialogName(dialog);
    store.WriteInt(kDialogs, prefix + QStringLiteral(".left"), dialog->x());
    store.WriteInt(kDialogs, prefix + QStringLiteral(".top"), dialog->y());
    if (resizable) {
        store.WriteInt(kDialogs, prefix + QStringLiteral(".width"), dialog->width());
        store.WriteInt(kDialogs, prefix + QStringLiteral(".height"), dialog->height());
    }
}

// ---- Control states ----

namespace {

// Always the class name, unlike DialogName, which prefers the object name. Two dialogs of the same
// class therefore share one section.
QString ClassSection(const QWidget* dialog) {
    QString name = QString::fromLatin1(dialog->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// Collects every named descendant, not only direct children. Qt's own "qt_" widgets are skipped,
// and so are disabled ones, so a disabled control is neither restored nor saved.
QList<QWidget*> RememberedControls(const QWidget* dialog) {
    QList<QWidget*> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isEnabled()) continue;
        // A spin box's inner line edit is part of the spin box, not a control of its own.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
        // Widgets inside a combo box, such as the line edit of an editable one, belong to the
        // combo box.
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
        controls.append(w);
    }
    return controls;
}

} // namespace

void LoadControlStates(const TSettingsStore& store, QWidget* dialog) {
    const QString section = ClassSection(dialog);
    for (QWidget* w : RememberedControls(dialog)) {
        const QString name = w->objectName();
        // Radio buttons are only ever switched on. Checking one in an exclusive group switches the
        // others off, and an exclusive group cannot be left with nothing checked anyway.
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            if (store.ReadInt(section, name, 0) != 0) radio->setChecked(true);
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            // A check box with nothing stored is cleared, because the fallback is 0.
            check->setChecked(store.ReadInt(section, name, 0) != 0);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // A spin box is changed only when its key exists, so a missing key keeps the value set
            // in the dialog.
            if (store.Has(section, name)) spin->setValue(store.ReadInt(section, name, spin->value()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // When the stored text is missing or empty, the field keeps what it had.
            const QString text = store.ReadString(section, name);
            if (!text.isEmpty()) edit->setText(text);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // An index that is missing (-1) or out of range leaves the combo box's selection as it
            // was.
            int index = store.ReadInt(section, name, -1);
            if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
        }
    }
}

void SaveControlStates(TSettingsStore& store, const QWidget* dialog) {
    const QString section = ClassSection(dialog);
    for (QWidget* w : RememberedControls(dialog)) {
        const QString name = w->objectName();
        // Push buttons are also QAbstractButton but are not saved. Only radio buttons and check
        // boxes are written, as 1 or 0.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w))
                store.WriteInt(section, name, button->isChecked() ? 1 : 0);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            store.WriteInt(section, name, spin->value());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            store.WriteString(section, name, edit->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            store.WriteInt(section, name, combo->currentIndex());
        }
    }
}

// Copies each project default into the project. saveImageWithLeastColors goes to saveLeastColors,
// and the two equal-palette flags go through SetEqualPalettes, one for the colour layers and one
// for the alpha layers.
void ApplyProjectDefaults(const TProjectDefaults& d, TProject& project) {
    project.useFps = d.useFps;
    project.saveLeastColors = d.saveImageWithLeastColors;
    project.saveTrueColorWithPalette = d.saveTrueColorWithPalette;
    project.SetEqualPalettes(kLayerColour, d.equalPalettesColor);
    project.SetEqualPalettes(kLayerAlpha, d.equalPalettesAlpha);
    project.depths.redBits = d.redBits;
    project.depths.greenBits = d.greenBits;
    project.depths.blueBits = d.blueBits;
    project.depths.alphaBits = d.alphaBits;
    project.depths.stretch = d.stretchChannels;
    project.hotSpotX = d.cursorHotSpotX;
    project.hotSpotY = d.cursorHotSpotY;
    project.loopGif = d.loopGif;
    project.gifLoopCount = d.gifLoopCount;
    project.optimizeGifColors = d.optimizeGifColors;
    project.expandDelayForAvi = d.expandDelayForAVI;
    project.autoBackupFiles = d.autoBackupFiles;
    project.autoBackupTime = d.autoBackupTime;
    project.backgroundColor = d.backgroundColor;
}

} // namespace quillet
