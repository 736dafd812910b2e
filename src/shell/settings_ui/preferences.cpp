/*
 * Holds the preferences window's two halves and the function that joins them.
 * TPreferencesController checks and stores the edited values, TPreferencesDlg builds the tabbed
 * form and moves values in and out of its controls, and RunPreferences wires the two together. The
 * dialog loads a TPreferencesValues snapshot, edits only widgets, and hands a fresh snapshot back
 * from Values(); nothing reaches the settings until Confirm accepts it. Most check boxes and spin
 * boxes come from the kChecks and kSpins tables, which Load and Values walk to find each control
 * by object name. The dialog's buttons emit signals that RunPreferences answers with the
 * controller, the registrar and the message boxes.
 */
#include "shell/settings_ui/preferences.h"

#include "base/tempdir.h"
#include "base/texts.h"
#include "drawing/tool_state.h"
#include "shell/settings_ui/filetypes.h"
#include "shell/settings_ui/frame_modifier.h"
#include "shell/settings_ui/language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

// ---- Controller ----

bool IsUsableUndoFolder(const QString& folder) {
    // A usable undo folder must exist, be a directory, and allow both entering (the executable
    // bit) and writing.
    QFileInfo info(folder);
    return info.exists() && info.isDir() && info.isExecutable() && info.isWritable();
}

TPreferencesController::TPreferencesController(TSettingsStore& store, TSettings& settings,
                                               IMessages& messages)
    : store_(store), settings_(settings), messages_(messages) {}

bool UseUndoFolder(const QString& folder) {
    return UseTempBase(folder.toStdString());
}

// Shortcuts and file types stay empty here; RunPreferences fills them from the menu and the
// registrar.
TPreferencesValues TPreferencesController::Current() const {
    TPreferencesValues values;
    values.prefs = settings_.prefs;
    values.app = settings_.app;
    values.project = settings_.project;
    values.frameModifier = ReadFrameModifier(store_);
    return values;
}

// Validation comes first, and each failure returns before anything is stored. A bad undo folder
// keeps the dialog where it is, while a missing or unloadable default palette sends it to the
// first page. An empty undo folder means keep the current one, so it skips the check and is
// restored after the copy below.
TPreferencesController::Outcome TPreferencesController::Confirm(const TPreferencesValues& values) {
    const QString undoDir = values.app.UndoDir;
    if (!undoDir.isEmpty() && !IsUsableUndoFolder(undoDir)) {
        messages_.Show(MessageKind::Warning, Text("STRING_CONST.error.undoDirNotFound"),
                       Text("STRING_CONST.000B"));
        return Outcome::Stay;
    }
    const QString palette = values.app.DefaultPalette;
    if (!palette.isEmpty()) {
        if (!QFileInfo(palette).isFile()) {
            messages_.Show(MessageKind::Warning, Text("STRING_CONST.error.defaultPaletteNotFound"),
                           Text("STRING_CONST.warning.title"));
            return Outcome::StayOnFirstPage;
        }
        // The palette is loaded only when a loader is set and the path differs from the stored
        // one, so confirming an unchanged palette never reloads it.
        if (loadDefaultPalette && palette != settings_.app.DefaultPalette) {
            std::string error = loadDefaultPalette(palette);
            if (!error.empty()) {
                messages_.Show(MessageKind::Error, error);
                return Outcome::StayOnFirstPage;
            }
        }
    }

    // Both flags are taken before settings_ is overwritten, since they compare against the old
    // values.
    const bool undoMoved = !undoDir.isEmpty() && undoDir != settings_.app.UndoDir;
    const bool patternChanged =
        values.app.transparencyPatternColor1 != settings_.app.transparencyPatternColor1 ||
        values.app.transparencyPatternColor2 != settings_.app.transparencyPatternColor2;
    const QString oldUndoDir = settings_.app.UndoDir;
    settings_.prefs = values.prefs;
    settings_.app = values.app;
    // Keeps the previous undo folder when the field was left empty: an old "/tmp/u" with empty
    // text stays "/tmp/u".
    if (undoDir.isEmpty()) settings_.app.UndoDir = oldUndoDir;
    settings_.project = values.project;
    // The callback runs only for a real move to a new, non-empty folder.
    if (undoMoved && undoFolderChanged) undoFolderChanged(undoDir);

    StoreShortcuts(store_, values.shortcuts, false);
    WriteFrameModifier(store_, values.frameModifier);
    // Everything reaches the disk now, in one replacement of the file, not only at exit.
    if (!WriteSettings(store_, settings_))
        messages_.Show(MessageKind::Error,
                       Text("STRING_CONST.001F") + " [" + store_.FileName().toStdString() + "]");
    // Changed transparency pattern colours are stored now, and the warning tells the user that a
    // restart is needed for them.
    if (patternChanged) messages_.Show(MessageKind::Warning, Text("STRING_CONST.warning.restartNeeded"));
    return Outcome::Accepted;
}

// Returns false without touching anything unless the user answers Yes. After the erase, Sync
// flushes the store before ReadSettings rebuilds settings_ from it. The in-memory settings thus
// become what the emptied store reads back as.
bool TPreferencesController::ResetEntireSettings(const QString& temporaryFolder) {
    if (messages_.AskYesNo(Text("STRING_CONST.confirmation.resetAllSettings"),
                           Text("STRING_CONST.warning.title")) != Answer::Yes)
        return false;
    EraseAllSettings(store_);
    store_.Sync();
    settings_ = ReadSettings(store_, temporaryFolder);
    messages_.Show(MessageKind::Information, Text("STRING_CONST.general.info.restartToReset"));
    return true;
}

void TPreferencesController::LoadFactoryShortcuts(std::vector<TShortcutRow>& rows) const {
    // Fills the rows through LoadShortcuts with its flag set. RunPreferences then reloads the
    // dialog with them and keeps the other edited values.
    LoadShortcuts(store_, rows, true);
}

// As with ResetEntireSettings, only a Yes resets, and Sync writes the cleared hints at once.
bool TPreferencesController::ResetHintsQuestions() {
    if (messages_.AskYesNo(Text("STRING_CONST.confirmation.resetHints"),
                           Text("STRING_CONST.warning.title")) != Answer::Yes)
        return false;
    ResetHints(store_);
    store_.Sync();
    return true;
}

// ---- Dialog ----

namespace {

// One row per check box: its tab, its object name (also part of its translation key), its English
// caption, and a function returning the TPreferencesValues field it edits. Load and Values can
// therefore read and write any field through one loop.
struct CheckControl {
    int page;
    const char* name;
    const char* caption;
    bool& (*ref)(TPreferencesValues&);
};

// Works like CheckControl and adds the spin box's inclusive range; a value outside it is clamped
// by setValue when loaded.
struct SpinControl {
    int page;
    const char* name;
    const char* caption;
    int min, max;
    int& (*ref)(TPreferencesValues&);
};

// Page indices into the constructor's page arrays, whose order must match pageNames and
// pageCaptions. Pages from kMousePage on are built but kept off the tab bar.
enum Page {
    kDirectoriesPage,
    kControlsPage,
    kWindowsPage,
    kMiscPage,
    kExportPage,
    kProjectPage,
    kMousePage,
    kLensPage
};

// Expands to an aggregate initializer whose captureless lambda converts to the plain function
// pointer held in `ref`.
#define QL_CHECK(page, name, caption, expr)                                                                  \
    {                                                                                                        \
        page, name, caption, [](TPreferencesValues& v) -> bool& { return v.expr; }                           \
    }
#define QL_SPIN(page, name, caption, lo, hi, expr)                                                           \
    {                                                                                                        \
        page, name, caption, lo, hi, [](TPreferencesValues& v) -> int& { return v.expr; }                    \
    }

// Object names must stay unique across both tables, because Load and Values look controls up by
// name with findChild. The constructor also finds cbExtraKeyUsage by its name here.
const CheckControl kChecks[] = {
    QL_CHECK(kControlsPage, "cbCoordinatesStartWithOne", "Coordinate Display starts with 1 instead of 0",
             app.coordinatesStartWithOne),
    QL_CHECK(kControlsPage, "cbSingleDot",
             "Activate single Dot Paint Tool after Brush Capture or Container Pickup", prefs.SingleDot),
    QL_CHECK(kControlsPage, "cbAutoTransparency", "Autotransparency when creating a rectangular Brush",
             prefs.AutoTransparency),
    QL_CHECK(kControlsPage, "cbCenteredCircles", "Create centered Circles", prefs.CenteredCircles),
    QL_CHECK(kControlsPage, "cbSnapCut", "Correct rectangular Brush Cutting when using Lock Grid ",
             prefs.SnapCut),
    QL_CHECK(kControlsPage, "cbExtraKeyUsage", "Enable extra Key Usage", app.supportExtraKeyUsage),
    QL_CHECK(kWindowsPage, "cbCenterAni", "Center Animation Window during Playback", prefs.CenterAni),
    QL_CHECK(kWindowsPage, "cbAutoMove", "Auto-move Windows when moving Application Window", prefs.AutoMove),
    QL_CHECK(kWindowsPage, "cbUpdateMagnify", "Update Magnify Window when cycling Gradients",
             prefs.UpdateMagnify),
    QL_CHECK(kWindowsPage, "cbHorizTools", "Horizontal Toolbox", prefs.HorizTools),
    QL_CHECK(kWindowsPage, "cbSpaceHide", "Space Bar hides:", app.SpaceHide),
    QL_CHECK(kWindowsPage, "cbSPHAnimWindow", "Animation Window", app.SPHAnimWindow),
    QL_CHECK(kWindowsPage, "cbSPHToolPanel", "Toolbox", app.SPHToolPanel),
    QL_CHECK(kWindowsPage, "cbSPHBrushContainer", "Brush Container", app.SPHBrushContainer),
    QL_CHECK(kWindowsPage, "cbSPHFullPal", "Palette Editor", app.SPHFullPal),
    QL_CHECK(kWindowsPage, "cbSPHInfoPanel", "Info Panel", app.SPHInfoPanel),
    QL_CHECK(kWindowsPage, "cbSPHControlPanel", "Animation Control Panel", app.SPHControlPanel),
    QL_CHECK(kMiscPage, "cbNewOnStartup", "Display \"New Project\" Dialog on Startup", prefs.NewOnStartup),
    QL_CHECK(kMiscPage, "cbShowStartupTips", "Show Startup Tips", app.showStartupTips),
    QL_CHECK(kMiscPage, "cbShowSplashScreen", "Show Splash Screen on Startup", app.showSplashScreen),
    QL_CHECK(kExportPage, "cbJPEGProgressive", "Progressive Encoding", app.JPEGProgressive),
    QL_CHECK(kExportPage, "cbPNGProgressive", "Interlaced", app.PNGProgressive),
    QL_CHECK(kProjectPage, "cbUseFps", "Show Playback Speed as Frames per Second", project.useFps),
    QL_CHECK(kProjectPage, "cbSaveImageWithLeastColors", "Save Images with least Colors",
             project.saveImageWithLeastColors),
    QL_CHECK(kProjectPage, "cbSaveTrueColorWithPalette", "Save True Color Images with Palette",
             project.saveTrueColorWithPalette),
    QL_CHECK(kProjectPage, "cbEqualPalettesColor", "Global Color Palette", project.equalPalettesColor),
    QL_CHECK(kProjectPage, "cbEqualPalettesAlpha", "Global Alpha Palette", project.equalPalettesAlpha),
    QL_CHECK(kProjectPage, "cbStretchChannels", "Stretch Channels", project.stretchChannels),
    QL_CHECK(kProjectPage, "cbLoopGif", "Loop GIF Animations", project.loopGif),
    QL_CHECK(kProjectPage, "cbOptimizeGifColors", "Optimize GIF Colors", project.optimizeGifColors),
    QL_CHECK(kProjectPage, "cbExpandDelayForAVI", "Expand Delays for AVI", project.expandDelayForAVI),
};

// The seBackgroundColor range starts at -1, so -1 can be stored alongside 0 to 255.
const SpinControl kSpins[] = {
    QL_SPIN(kControlsPage, "seBrushScale", "Brush Scale (%)", 1, 50, app.BrushScale),
    QL_SPIN(kControlsPage, "seDefaultZoom", "Default Zoom", 1, 32, app.DefaultZoom),
    QL_SPIN(kExportPage, "seJPEGQuality", "Quality (0-100):", 0, 100, app.JPEGQuality),
    QL_SPIN(kProjectPage, "seRedBits", "Red Bits", 1, 8, project.redBits),
    QL_SPIN(kProjectPage, "seGreenBits", "Green Bits", 1, 8, project.greenBits),
    QL_SPIN(kProjectPage, "seBlueBits", "Blue Bits", 1, 8, project.blueBits),
    QL_SPIN(kProjectPage, "seAlphaBits", "Alpha Bits", 1, 8, project.alphaBits),
    QL_SPIN(kProjectPage, "seCursorHotSpotX", "Cursor Hot Spot X", 0, 32767, project.cursorHotSpotX),
    QL_SPIN(kProjectPage, "seCursorHotSpotY", "Cursor Hot Spot Y", 0, 32767, project.cursorHotSpotY),
    QL_SPIN(kProjectPage, "seGifLoopCount", "GIF Loop Count", 0, 65535, project.gifLoopCount),
    QL_SPIN(kProjectPage, "seAutoBackupFiles", "Backup Files", 0, 99, project.autoBackupFiles),
    QL_SPIN(kProjectPage, "seAutoBackupTime", "Backup Interval (min)", 1, 1440, project.autoBackupTime),
    QL_SPIN(kProjectPage, "seBackgroundColor", "Background Color", -1, 255, project.backgroundColor),
    QL_SPIN(kMousePage, "seMouseSpeed", "Mouse Speed", 1, 7, app.MouseSpeed),
    QL_SPIN(kLensPage, "seZoomLensWidth", "Width", 50, 300, app.ZoomLensWidth),
    QL_SPIN(kLensPage, "seZoomLensHeight", "Height", 50, 300, app.ZoomLensHeight),
    QL_SPIN(kLensPage, "seZoomLensScale", "Scale", 2, 10, app.ZoomLensScale),
};

#undef QL_CHECK
#undef QL_SPIN

// Gives six upper-case hex digits of the low 24 bits, zero-padded: 0x12ABCDEF shows as "ABCDEF"
// and 255 as "0000FF".
QString ColorText(int color) {
    return QStringLiteral("%1").arg(uint32_t(color) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// The edited colour: the loaded value when the text still shows it (its unused high byte kept).
int ColorFromText(const QString& text, int loaded) {
    bool ok = false;
    uint32_t rgb = text.trimmed().toUInt(&ok, 16);
    // Text that does not parse or exceeds 24 bits, or that equals the loaded low 24 bits, returns
    // loaded untouched. Otherwise the new RGB replaces only the low 24 bits: loaded 0x7F000000
    // with text "00FF00" gives 0x7F00FF00.
    if (!ok || rgb > 0xFFFFFFu || (uint32_t(loaded) & 0xFFFFFFu) == rgb) return loaded;
    return int((uint32_t(loaded) & 0xFF000000u) | rgb);
}

// Creates a child of `parent` with an object name, which findChild and the translation keys later
// rely on.
template <typename T> T* Named(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TPreferencesDlg::TPreferencesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PreferencesDlg"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto* layout = new QVBoxLayout(this);
    pages_ = Named<QTabWidget>(this, "PageControl");
    layout->addWidget(pages_);
    // Parent of the Mouse and Reading-Lens pages, which are built like the others but never added
    // as tabs. Being hidden, it keeps them owned and off screen.
    hiddenPages_ = new QWidget(this);
    hiddenPages_->hide();

    const char* pageNames[] = {"tsDirectories", "tsControls",        "tsWindows", "tsMisc",
                               "tsExport",      "tsProjectDefaults", "tsMouse",   "tsReadingLens"};
    const char* pageCaptions[] = {"Directories / Undo", "Controls",         "Windows", "Miscellaneous",
                                  "JPEG/PNG Export",    "Project Defaults", "Mouse",   "Reading-Lens"};
    QWidget* page[8];
    QFormLayout* form[8];
    for (int i = 0; i < 8; ++i) {
        // Pages below kMousePage start without a parent; addTab later reparents them into the tab
        // widget.
        page[i] = Named<QWidget>(i >= kMousePage ? hiddenPages_ : nullptr, pageNames[i]);
        form[i] = new QFormLayout(page[i]);
    }

    undoDir_ = Named<QLineEdit>(page[kDirectoriesPage], "editUndoDir");
    form[kDirectoriesPage]->addRow(new QLabel(QStringLiteral("Undo Folder:"), page[kDirectoriesPage]),
                                   undoDir_);
    defaultPalette_ = Named<QLineEdit>(page[kDirectoriesPage], "editDefaultPalette");
    form[kDirectoriesPage]->addRow(new QLabel(QStringLiteral("Default Palette:"), page[kDirectoriesPage]),
                                   defaultPalette_);
    auto* browseUndo = Named<QPushButton>(page[kDirectoriesPage], "btnBrowseUndoDir");
    browseUndo->setText(QStringLiteral("Browse..."));
    form[kDirectoriesPage]->addRow(QString(), browseUndo);
    // Browse opens at the folder currently typed and changes the field only when a folder is
    // picked; a cancelled dialog returns an empty string.
    connect(browseUndo, &QPushButton::clicked, this, [this] {
        QString dir = QFileDialog::getExistingDirectory(this, QString(), undoDir_->text());
        if (!dir.isEmpty()) undoDir_->setText(dir);
    });

    for (const auto& c : kChecks) {
        auto* box = Named<QCheckBox>(page[c.page], c.name);
        box->setText(QString::fromUtf8(c.caption));
        form[c.page]->addRow(box);
    }
    for (const auto& s : kSpins) {
        auto* spin = Named<QSpinBox>(page[s.page], s.name);
        spin->setRange(s.min, s.max);
        form[s.page]->addRow(new QLabel(QString::fromUtf8(s.caption), page[s.page]), spin);
    }
    frameModifier_ = Named<QComboBox>(page[kControlsPage], "cbFrameModifier");
    // Each item's data holds the modifier bits, so Load finds the item by data and Values reads it
    // back.
    frameModifier_->addItem(QString::fromStdString(Text("STRING_CONST.tool.preferences.modifier.alt")), int(kToolAlt));
    frameModifier_->addItem(QString::fromStdString(Text("STRING_CONST.tool.preferences.modifier.ctrl")),
                            int(kToolCtrl));
    frameModifier_->setToolTip(QString::fromStdString(Text("STRING_CONST.tool.preferences.frameModifier.hint")));
    form[kControlsPage]->addRow(
        new QLabel(QString::fromStdString(Text("STRING_CONST.tool.preferences.frameModifier")), page[kControlsPage]),
        frameModifier_);
    patternColor1_ = Named<QLineEdit>(page[kMiscPage], "editPatternColor1");
    patternColor2_ = Named<QLineEdit>(page[kMiscPage], "editPatternColor2");
    // The mask admits six hex digits, the format ColorText writes and ColorFromText parses.
    for (QLineEdit* edit : {patternColor1_, patternColor2_})
        edit->setInputMask(QStringLiteral("HHHHHH"));
    form[kMiscPage]->addRow(new QLabel(QStringLiteral("Transparency Pattern:"), page[kMiscPage]),
                            patternColor1_);
    form[kMiscPage]->addRow(QString(), patternColor2_);
    auto* resetAll = Named<QPushButton>(page[kMiscPage], "btnResetSettings");
    resetAll->setText(QStringLiteral("Reset entire Settings"));
    auto* resetHints = Named<QPushButton>(page[kMiscPage], "btnResetHints");
    resetHints->setText(QStringLiteral("Reset Hints/Questions"));
    form[kMiscPage]->addRow(resetAll);
    form[kMiscPage]->addRow(resetHints);
    connect(resetAll, &QPushButton::clicked, this, &TPreferencesDlg::resetEntireSettingsRequested);
    connect(resetHints, &QPushButton::clicked, this, &TPreferencesDlg::resetHintsRequested);

    // Shortcuts.
    auto* shortcutPage = Named<QWidget>(nullptr, "tsShortcuts");
    auto* shortcutLayout = new QVBoxLayout(shortcutPage);
    shortcutList_ = Named<QTreeWidget>(shortcutPage, "lvShortcuts");
    shortcutList_->setHeaderLabels(
        {QStringLiteral("Menu/Category"), QStringLiteral("Operation"), QStringLiteral("Shortcut")});
    shortcutList_->setRootIsDecorated(false);
    shortcutLayout->addWidget(shortcutList_);
    auto* keyRow = new QHBoxLayout;
    keyField_ = Named<QKeySequenceEdit>(shortcutPage, "hkShortcut");
    keyRow->addWidget(keyField_);
    // Buttons for keys the key editor cannot record. Pressing one puts its shortcut into the field
    // and commits it to the current row at once.
    const std::pair<const char*, int> extraKeys[] = {
        {"btnLeftWinKey", kVkLeftWin}, {"btnRightWinKey", kVkRightWin}, {"btnAppKey", kVkApps}};
    for (const auto& [name, vk] : extraKeys) {
        auto* button = Named<QPushButton>(shortcutPage, name);
        button->setText(ShortcutText(vk));
        keyRow->addWidget(button);
        extraKeyButtons_ << button;
        // `vk = vk` copies the structured binding into the lambda, since a binding itself could
        // not be captured before C++20.
        connect(button, &QPushButton::clicked, this, [this, vk = vk] {
            SetKeyField(vk);
            emit commitRequested();
        });
    }
    shortcutLayout->addLayout(keyRow);
    // Finishing an edit in the key field commits it to the selected row, as an extra key button
    // does.
    connect(keyField_, &QKeySequenceEdit::editingFinished, this, &TPreferencesDlg::commitRequested);
    auto* fileRow = new QHBoxLayout;
    const std::tuple<const char*, const char*, void (TPreferencesDlg::*)()> fileButtons[] = {
        {"btnSaveShortcuts", "Save to File", &TPreferencesDlg::exportShortcutsRequested},
        {"btnLoadShortcuts", "Load from File", &TPreferencesDlg::importShortcutsRequested},
        {"btnDefaultShortcuts", "Reset to default", &TPreferencesDlg::factoryShortcutsRequested}};
    for (const auto& [name, caption, signal] : fileButtons) {
        auto* button = Named<QPushButton>(shortcutPage, name);
        button->setText(QString::fromLatin1(caption));
        fileRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, signal);
    }
    shortcutLayout->addLayout(fileRow);
    // Selecting a row shows its shortcut in the key field. The tree row index doubles as the index
    // into shortcuts_.rows, so both must stay in the same order.
    connect(shortcutList_, &QTreeWidget::currentItemChanged, this, [this] {
        int row = shortcutList_->indexOfTopLevelItem(shortcutList_->currentItem());
        if (row >= 0) SetKeyField(shortcuts_.rows[size_t(row)].shortcut);
    });

    // File types.
    auto* typesPage = Named<QWidget>(nullptr, "tsFileTypes");
    auto* typesLayout = new QVBoxLayout(typesPage);
    fileTypes_ = Named<QListWidget>(typesPage, "clbFileTypes");
    // Adds one checkable item per registerable type, in RegisterableFileTypes() order; Load and
    // Values match items to flags by that index.
    for (const auto& type : RegisterableFileTypes()) {
        auto* item = new QListWidgetItem(type.description, fileTypes_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    typesLayout->addWidget(fileTypes_);
    auto* saveTypes = Named<QPushButton>(typesPage, "btnSaveFileTypes");
    saveTypes->setText(QStringLiteral("Save"));
    typesLayout->addWidget(saveTypes);
    connect(saveTypes, &QPushButton::clicked, this, &TPreferencesDlg::saveFileTypesRequested);

    // Tabs end up as Directories, Controls, Windows, Miscellaneous, JPEG/PNG Export, Shortcuts,
    // Project Defaults, File Types. From Project Defaults on, tab indices are one higher than
    // their Page values, while index 0 stays Directories.
    for (int i = 0; i < kMousePage; ++i) {
        pages_->addTab(page[i], QString::fromLatin1(pageCaptions[i]));
        if (i == kExportPage) pages_->addTab(shortcutPage, QStringLiteral("Shortcuts"));
    }
    pages_->addTab(typesPage, QStringLiteral("File Types"));
    for (int i = kMousePage; i < 8; ++i)
        page[i]->setWindowTitle(QString::fromLatin1(pageCaptions[i]));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true); // Enter confirms
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPreferencesDlg::okRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The check box comes from kChecks and is found by its object name; the extra key buttons
    // follow its state.
    connect(findChild<QCheckBox*>(QStringLiteral("cbExtraKeyUsage")), &QCheckBox::toggled, this,
            [this] { RefreshExtraKeyButtons(); });
    // Translation runs last, once every named child and tab exists, so all of them get their keys.
    TranslateWindow(this);
}

// loaded_ keeps the snapshot so that Values() returns unchanged every field the dialog has no
// control for. The copy v is needed because the ref functions take a non-const TPreferencesValues.
void TPreferencesDlg::Load(const TPreferencesValues& values) {
    loaded_ = values;
    TPreferencesValues v = values;
    for (const auto& c : kChecks)
        findChild<QCheckBox*>(QString::fromLatin1(c.name))->setChecked(c.ref(v));
    for (const auto& s : kSpins)
        findChild<QSpinBox*>(QString::fromLatin1(s.name))->setValue(s.ref(v));
    undoDir_->setText(values.app.UndoDir);
    defaultPalette_->setText(values.app.DefaultPalette);
    loadedColor1_ = values.app.transparencyPatternColor1;
    loadedColor2_ = values.app.transparencyPatternColor2;
    patternColor1_->setText(ColorText(loadedColor1_));
    patternColor2_->setText(ColorText(loadedColor2_));
    // A modifier value with no matching item (findData gives -1) selects the first item, Alt.
    frameModifier_->setCurrentIndex(std::max(0, frameModifier_->findData(values.frameModifier)));

    // The list is rebuilt from the rows in order, which keeps each tree row index equal to its
    // rows index.
    shortcuts_.rows = values.shortcuts;
    shortcutList_->clear();
    for (const auto& row : shortcuts_.rows)
        new QTreeWidgetItem(shortcutList_, {row.category, row.operation, ShortcutText(row.shortcut)});
    // Items without a flag, as when values.fileTypes is shorter than the list, stay unchecked.
    for (int i = 0; i < fileTypes_->count(); ++i)
        fileTypes_->item(i)->setCheckState(
            size_t(i) < values.fileTypes.size() && values.fileTypes[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    RefreshExtraKeyButtons();
    // Each load opens the Miscellaneous page.
    pages_->setCurrentIndex(kMiscPage);
}

// Starts from the loaded snapshot, so fields without a control pass through. The undo and palette
// paths are trimmed, and colours keep their loaded value unless their text changed.
TPreferencesValues TPreferencesDlg::Values() const {
    TPreferencesValues v = loaded_;
    for (const auto& c : kChecks)
        c.ref(v) = findChild<QCheckBox*>(QString::fromLatin1(c.name))->isChecked();
    for (const auto& s : kSpins)
        s.ref(v) = findChild<QSpinBox*>(QString::fromLatin1(s.name))->value();
    v.app.UndoDir = undoDir_->text().trimmed();
    v.app.DefaultPalette = defaultPalette_->text().trimmed();
    v.app.transparencyPatternColor1 = ColorFromText(patternColor1_->text(), loadedColor1_);
    v.app.transparencyPatternColor2 = ColorFromText(patternColor2_->text(), loadedColor2_);
    v.shortcuts = shortcuts_.rows;
    v.frameModifier = frameModifier_->currentData().toInt();
    v.fileTypes.clear();
    for (int i = 0; i < fileTypes_->count(); ++i)
        v.fileTypes.push_back(fileTypes_->item(i)->checkState() == Qt::Checked);
    return v;
}

void TPreferencesDlg::SelectShortcutRow(int row) {
    if (row >= 0 && row < shortcutList_->topLevelItemCount())
        shortcutList_->setCurrentItem(shortcutList_->topLevelItem(row));
}

// Clears extraKey_ first, so an ordinary key replaces a remembered extra key. Only the low byte
// picks the key, so a Win or Apps key counts as extra whatever the higher bits hold.
void TPreferencesDlg::SetKeyField(int shortcut) {
    extraKey_ = 0;
    const int vk = shortcut & 0xFF;
    if (vk == kVkLeftWin || vk == kVkRightWin || vk == kVkApps) {
        // The key editor cannot record these keys; the field remembers them itself.
        extraKey_ = shortcut;
        keyField_->setKeySequence(QKeySequence(ShortcutToKey(shortcut)));
        return;
    }
    QKeyCombination key = ShortcutToKey(shortcut);
    // A shortcut that maps to Qt::Key_unknown clears the field instead of showing an unknown key.
    keyField_->setKeySequence(key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key));
}

// Does nothing without a selected row. The shortcut is the remembered extra key if one is set,
// else the first key of the sequence, or 0 for an empty field. The other user is found before
// Commit, because a swap changes that row's entry. On Swapped both rows are redrawn, and on
// Declined the field shows the row's shortcut again.
void TPreferencesDlg::CommitKeyField(IMessages& messages) {
    int row = shortcutList_->indexOfTopLevelItem(shortcutList_->currentItem());
    if (row < 0) return;
    const QKeySequence sequence = keyField_->keySequence();
    int shortcut = extraKey_ != 0 ? extraKey_ : sequence.isEmpty() ? 0 : KeyToShortcut(sequence[0]);
    const int other = shortcuts_.FindUser(shortcut, row);
    const ShortcutCommit result = shortcuts_.Commit(size_t(row), shortcut, messages);
    RefreshShortcutRow(row);
    if (result == ShortcutCommit::Swapped) RefreshShortcutRow(other);
    if (result == ShortcutCommit::Declined) SetKeyField(shortcuts_.rows[size_t(row)].shortcut);
}

void TPreferencesDlg::RefreshShortcutRow(int row) {
    if (row < 0 || row >= shortcutList_->topLevelItemCount()) return;
    shortcutList_->topLevelItem(row)->setText(2, ShortcutText(shortcuts_.rows[size_t(row)].shortcut));
}

void TPreferencesDlg::RefreshExtraKeyButtons() {
    const bool enabled = findChild<QCheckBox*>(QStringLiteral("cbExtraKeyUsage"))->isChecked();
    for (QWidget* button : extraKeyButtons_)
        button->setEnabled(enabled);
}

// Builds and runs the modal dialog and returns true when OK was accepted. The menu's shortcut rows
// and the current file type registrations are collected first and kept in `before`. The lambdas
// capture locals by reference; they are connected with the dialog as context, and the dialog lives
// only inside this function.
bool RunPreferences(QWidget* parent, TPreferencesController& controller, IMessages& messages,
                    const QList<QAction*>& menuBarActions, TFileTypeRegistrar& registrar) {
    TPreferencesDlg dialog(parent);
    TPreferencesValues values = controller.Current();
    values.shortcuts = CollectShortcutRows(menuBarActions);
    for (const auto& type : RegisterableFileTypes())
        values.fileTypes.push_back(registrar.IsRegistered(type.Extension()));
    const TPreferencesValues before = values;
    dialog.Load(values);

    QObject::connect(&dialog, &TPreferencesDlg::okRequested, &dialog, [&] {
        // The key field is committed first, so a shortcut typed but not yet committed is part of
        // the confirmed values.
        dialog.CommitKeyField(messages);
        switch (controller.Confirm(dialog.Values())) {
        case TPreferencesController::Outcome::Accepted:
            dialog.accept();
            break;
        case TPreferencesController::Outcome::StayOnFirstPage:
            // Tab 0 is the Directories page, which holds the default palette field.
            dialog.Pages()->setCurrentIndex(0);
            break;
        case TPreferencesController::Outcome::Stay:
            break;
        }
    });
    QObject::connect(&dialog, &TPreferencesDlg::resetEntireSettingsRequested, &dialog, [&] {
        // A reset closes the dialog by rejecting it, so RunPreferences returns false and puts back
        // the menu's earlier shortcuts.
        if (controller.ResetEntireSettings(QDir::tempPath())) dialog.reject();
    });
    QObject::connect(&dialog, &TPreferencesDlg::commitRequested, &dialog,
                     [&] { dialog.CommitKeyField(messages); });
    QObject::connect(&dialog, &TPreferencesDlg::factoryShortcutsRequested, &dialog, [&] {
        // The current edits are taken first, so a factory reset of the shortcuts keeps every other
        // unsaved change when the dialog reloads.
        TPreferencesValues current = dialog.Values();
        controller.LoadFactoryShortcuts(current.shortcuts);
        dialog.Load(current);
    });
    QObject::connect(&dialog, &TPreferencesDlg::resetHintsRequested, &dialog,
                     [&] { controller.ResetHintsQuestions(); });
    QObject::connect(&dialog, &TPreferencesDlg::saveFileTypesRequested, &dialog, [&] {
        // File types are registered at once from the checked items, whether or not the dialog ends
        // with OK.
        std::string error = registrar.Apply(dialog.Values().fileTypes);
        if (!error.empty()) messages.Show(MessageKind::Error, error);
    });
    const QString filter = QString::fromStdString(Text("STRING_CONST.general.shortCut.fileFilter"));
    QObject::connect(&dialog, &TPreferencesDlg::exportShortcutsRequested, &dialog, [&] {
        QString path = QFileDialog::getSaveFileName(&dialog, QString(), QString(), filter);
        if (path.isEmpty()) return;
        // A name without the ".scc" ending, in any letter case, gets it appended: "keys" becomes
        // "keys.scc", while "KEYS.SCC" stays as it is.
        if (!path.endsWith(QLatin1String(".scc"), Qt::CaseInsensitive)) path += QStringLiteral(".scc");
        std::string error = ExportShortcuts(path, dialog.Shortcuts().rows);
        if (!error.empty()) messages.Show(MessageKind::Error, error);
    });
    QObject::connect(&dialog, &TPreferencesDlg::importShortcutsRequested, &dialog, [&] {
        QString path = QFileDialog::getOpenFileName(&dialog, QString(), QString(), filter);
        if (path.isEmpty()) return;
        TPreferencesValues current = dialog.Values();
        // The rows are imported into a copy, and the dialog reloads only on success, so a failed
        // import leaves the list as it was.
        std::string error = ImportShortcuts(path, current.shortcuts);
        if (!error.empty())
            messages.Show(MessageKind::Error, error);
        else
            dialog.Load(current);
    });

    if (dialog.exec() == QDialog::Accepted) {
        // The accepted rows are applied to the menu actions; Confirm has already stored them.
        ApplyShortcutRows(dialog.Values().shortcuts, menuBarActions);
        return true;
    }
    // Cancel: the menu keeps the shortcuts noted when the list was built.
    ApplyShortcutRows(before.shortcuts, menuBarActions);
    return false;
}

} // namespace quillet
