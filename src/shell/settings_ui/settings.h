// The per-user settings store (QSettings, INI format, "Ostrel" / "Quillet 6") and the settings the shell
// keeps in memory. Values are written as text: integers and colours as decimal numbers, booleans as 0/1, so
// the file stays readable by other programs. A missing or unparsable value reads as its default.
#pragma once

#include "base/services.h"
#include "model/project_settings.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QWidget;

namespace quillet {

class TProject;

// The boolean preferences most windows look at.
struct TPreferences {
    bool CenterAni = true;
    bool HorizTools = false;
    bool AutoMove = true;
    bool SnapCut = true;
    bool NewOnStartup = false;
    bool CenteredCircles = true;
    bool AutoTransparency = true;
    bool SingleDot = true;
    bool UpdateMagnify = true;
    bool operator==(const TPreferences&) const = default;
};

// Section `Directories`. Empty dialog folders stand for the working folder.
struct TDirectories {
    QString AppDir; // written only, for other programs
    QString WorkDir;
    QString FrameLoadDir, FrameSaveDir, AniLoadDir, AniSaveDir, BrushLoadDir, BrushSaveDir;
    QString AnimBrushLoadDir, AnimBrushSaveDir, PalLoadDir, PalSaveDir, StenLoadDir, StenSaveDir;
    QStringList RecentFiles; // most recent first
    bool operator==(const TDirectories&) const = default;
};

// One set of window positions (section `Windows`; the alternative set carries the prefix "Zoom_").
struct TWindowLayout {
    int MainTop = 0, MainLeft = 0, MainWidth = 640, MainHeight = 480, MainWState = 2;
    int ToolsTop = 0, ToolsLeft = 0, ToolsVisible = 0, ToolsHorizontal = 0;
    int MagnifyTop = 0, MagnifyLeft = 62, MagnifyWidth = 432, MagnifyHeight = 298, MagnifyWState = 0;
    int AnimWinTop = 97, AnimWinLeft = -300, AnimWinWidth = 145, AnimWinHeight = 144, AnimWinVisible = 0;
    int PaletteTop = 0, PaletteLeft = 0, PaletteWidth = 160, PaletteHeight = 160, PaletteVisible = 0;
    int BrushsTop = 0, BrushsLeft = -300, BrushsWidth = 200, BrushsHeight = 200, BrushsVisible = 0;
    int InfoVisible = 1, ControlVisible = 1;
    bool operator==(const TWindowLayout&) const = default;
    static TWindowLayout AlternativeDefaults();
};

// The rest of section `Preferences` that belongs to the program rather than to projects.
struct TAppPreferences {
    bool PNGProgressive = false;
    bool coordinatesStartWithOne = false;
    int ZoomLensWidth = 300, ZoomLensHeight = 150, ZoomLensScale = 2;
    int BrushScale = 1;
    int DefaultZoom = 8;
    bool supportExtraKeyUsage = false;
    bool SpaceHide = true;
    bool SPHAnimWindow = false, SPHToolPanel = false, SPHBrushContainer = true, SPHFullPal = true;
    bool SPHInfoPanel = false, SPHControlPanel = false;
    QString UndoDir; // empty until read: then the system temporary folder
    QString DefaultPalette;
    int MouseSpeed = 4;
    int JPEGQuality = 80;
    bool JPEGProgressive = false;
    bool showStartupTips = true;
    int mouseWheelOption = 0;
    bool showSplashScreen = true;
    int transparencyPatternColor1 = int(0xFFCCCCCC), transparencyPatternColor2 = -1;
    bool operator==(const TAppPreferences&) const = default;
};

// Section `Preferences`, the values every new project starts with (the project file uses the same names).
struct TProjectDefaults {
    bool useFps = false;
    bool saveImageWithLeastColors = true;
    bool saveTrueColorWithPalette = true;
    bool equalPalettesColor = true, equalPalettesAlpha = true;
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    bool stretchChannels = false;
    int cursorHotSpotX = 0, cursorHotSpotY = 0;
    bool loopGif = true;
    int gifLoopCount = 32000;
    bool optimizeGifColors = false;
    bool expandDelayForAVI = true;
    int autoBackupFiles = 0, autoBackupTime = 30;
    int backgroundColor = -1;
    bool operator==(const TProjectDefaults&) const = default;
};

// Section `Presets`: last used values of dialogs and tools.
struct TPresets {
    int PM_Brighten = 25, PM_Translucent = 63, PM_Saturation = 25, PM_Hue = 25;
    int PM_Dither[10] = {32, 64, 96, 128, 160, 192, 224, 232, 240, 248};
    int PM_Dither_Index = 0;
    int New_Width = 100, New_Height = 100, New_FrameCount = 1;
    QStringList newHistory; // at most 20 lines
    bool Auto_Update_ColorDlg = false, Auto_Update_GradDlg = false, Auto_Update_PalDlg = false;
    int defaultBGColor = 0;
    int FloodFillMode = 0; // read only
    int FloodFillDither = 0, FloodFillTolerance = 0;
    bool FloodFillIsolated = true;
    int FX_Type = 0, FX_FirstFrame = 1, FX_LastFrame = 1, FX_Value = 1;
    int RGB_ColorExpand = 1;
    int BrushSprayRadius = 10, BrushSprayPressure = 80, BrushSprayType = 1, BrushSprayStep = 5,
        BrushSprayFlat = 0;
    int NearestColor = 0, ErrorDiffusion = 1, ReduceNumColors = 256, OptimizedPalette = 1, CustomPalette = 0;
    int AVICO_dwFlags = 14, AVICO_fccHandler = 0, AVICO_dwQuality = -1, AVICO_dwKeyFrameEvery = -1;
    int AVICO_dwBytesPerSecond = 0, AVICO_dwInterleaveEvery = 1;
    int DotSpaces = 1;
    int TIM_TileWidth = 8, TIM_TileHeight = 8, TIM_TileColorCount = 4, TIM_TilePaletteCount = 8;
    int TIM_IgnoreTransparentIndex = 0; // read only
    int ToolMagicWandUseBackgroundColor = 1, ToolMagicWandTolerance = 0;
    QString defaultImageFileType, defaultAnimationFileType, defaultPaletteFileType;
    bool rewindAnimbrush = false;
    bool showMaskSelection = true;
    bool autoUpdateStencilOnSwitch = true;
    int lockGridX = 8, lockGridY = 8;
    bool allowMagnifyWindowBelowOne = true, allowAnimWindowBelowOne = true;
    bool operator==(const TPresets&) const = default;

    // The dither level in use: the preset chosen by PM_Dither_Index.
    int CurrentDitherLevel() const;
};

// Section `Options`.
struct TOptions {
    int animMagnify = 0;
    int windowPosManuallyStored = 0;
    bool operator==(const TOptions&) const = default;
};

struct TSettings {
    TDirectories dirs;
    TWindowLayout layout;
    TWindowLayout zoomLayout = TWindowLayout::AlternativeDefaults();
    TPreferences prefs;
    TAppPreferences app;
    TProjectDefaults project;
    TPresets presets;
    TOptions options;
    bool operator==(const TSettings&) const = default;

    // True when no window layout was ever stored (first run).
    bool FirstRun() const { return layout.AnimWinLeft == -300; }
};

// Sections and values of the store. Sections are QSettings groups; "Dialogs" and "Hints" are groups too.
class TSettingsStore {
public:
    // The real user's store.
    TSettingsStore();
    // A store in the given INI file (tests, other profiles).
    explicit TSettingsStore(const QString& iniPath);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    QString FileName() const;

    bool Has(const QString& section, const QString& name) const;
    int ReadInt(const QString& section, const QString& name, int fallback) const;
    bool ReadBool(const QString& section, const QString& name, bool fallback) const;
    QString ReadString(const QString& section, const QString& name, const QString& fallback = {}) const;
    void WriteInt(const QString& section, const QString& name, int value);
    void WriteBool(const QString& section, const QString& name, bool value);
    void WriteString(const QString& section, const QString& name, const QString& value);
    void Remove(const QString& section, const QString& name);
    void EraseSection(const QString& section);
    QStringList Names(const QString& section) const;

    // Writes everything changed so far to disk in one atomic replacement of the file. False on failure.
    bool Sync();

private:
    std::unique_ptr<QSettings> settings_;
};

// The store seen through the core's key/value interface (the formula set reads and writes through it).
class TSettingsStoreFacade final : public TPropertyContainerFacade {
public:
    explicit TSettingsStoreFacade(TSettingsStore& store) : store_(store) {}
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) override;
    int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) override;
    void WriteBool(const std::string& section, const std::string& key, bool value) override;
    void WriteInteger(const std::string& section, const std::string& key, int64_t value) override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
    bool ValueExists(const std::string& section, const std::string& key) override;

private:
    TSettingsStore& store_;
};

// Reads every section (clearing the recent files first). `temporaryFolder` is UndoDir's default.
TSettings ReadSettings(const TSettingsStore& store, const QString& temporaryFolder);
// Erases `Gradients` and `Windows`, writes every section and syncs once. False when the file could not be
// written.
bool WriteSettings(TSettingsStore& store, const TSettings& settings);
// Only the project defaults (preferences dialog OK, "Save as Default").
void WriteProjectDefaults(TSettingsStore& store, const TProjectDefaults& defaults);
// Gives a project the stored defaults: every project the editor makes, empty or loaded from a file.
void ApplyProjectDefaults(const TProjectDefaults& defaults, TProject& project);
TProjectDefaults ReadProjectDefaults(const TSettingsStore& store);

// Bitmap-font text spacing per font (section `Presets`).
int FontSpace(const TSettingsStore& store, const QString& fontName);
int FontLineGap(const TSettingsStore& store, const QString& fontName);
void WriteFontSpacing(TSettingsStore& store, const QString& fontName, int space, int lineGap);

// "Reset entire Settings": erases every section the program owns.
void EraseAllSettings(TSettingsStore& store);

// ---- Hint answers ----

// Button numbers as the store keeps them (the numbering older stores used).
int AnswerToStored(Answer answer);
std::optional<Answer> AnswerFromStored(int value);

struct HintBoxResult {
    Answer answer;
    bool dontShowAgain;
};

// The hint box's memory: returns the remembered answer when the user asked not to be asked again,
// otherwise runs `show` and remembers its answer. With `forgetNegative`, a No or Cancel is never
// remembered.
Answer RunHint(TSettingsStore& store, const QString& name, bool forgetNegative,
               const std::function<HintBoxResult()>& show);
void ResetHints(TSettingsStore& store);

// ---- Dialog places and control states ----

// Where a dialog goes: a stored coordinate that is missing, negative or within 64 pixels of the desktop's
// far edge is replaced by the centred one.
QPoint ClampDialogPosition(std::optional<int> storedLeft, std::optional<int> storedTop, const QRect& desktop,
                           const QPoint& centred);

// The dialog's key: its object name, or its class name without namespace.
QString DialogName(const QWidget* dialog);
void RestoreDialogPlace(const TSettingsStore& store, QWidget* dialog, const QRect& desktop,
                        const QPoint& centred, bool resizable);
void StoreDialogPlace(TSettingsStore& store, const QWidget* dialog, bool resizable);

// Remembered states of a dialog's enabled, named controls (check and radio buttons, spin boxes, line edits,
// combo boxes), in the section named after the dialog's class.
void LoadControlStates(const TSettingsStore& store, QWidget* dialog);
void SaveControlStates(TSettingsStore& store, const QWidget* dialog);

} // namespace quillet
