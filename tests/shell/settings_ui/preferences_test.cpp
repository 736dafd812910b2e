/*
 * Checks the preferences dialog, its controller and the file-type registrar. TPreferencesDlg puts
 * a TPreferencesValues into controls on eight tab pages with Load, and builds it back from them
 * with Values. TPreferencesController checks the chosen folders and palette in Confirm, then
 * writes through the shared TSettingsStore and also updates the TSettings it was given. It asks
 * the messages service before either reset, and the fake's scripted answers are used up in order.
 * TFileTypeRegistrar writes per-user registrations under an XDG data folder, for one executable
 * path. Before each test the fixture reads settings from a store on a temporary INI file.
 */
#include "base/tempdir.h"
#include "base/texts.h"
#include "shell/settings_support.h"
#include "shell/settings_ui/filetypes.h"
#include "shell/settings_ui/preferences.h"
#include "support/fakes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace quillet {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SettingsTestApp();
        ResetTexts();
        // The INI file is not created by opening the store: the Confirm test checks that it is
        // still absent after a rejected Confirm.
        store_ = std::make_unique<TSettingsStore>(dir_.filePath(QStringLiteral("s.ini")));
        // The second argument supplies the default undo folder; the settings tests show a trailing
        // slash being dropped from it.
        settings_ = ReadSettings(*store_, QDir::tempPath());
    }
    QTemporaryDir dir_;
    std::unique_ptr<TSettingsStore> store_;
    TSettings settings_;
    testing::FakeServices fakes_;
};

// The test first loads values and expects them back unchanged. It then changes every control,
// expects each field to move, and finally loads the changed values into a second dialog to check
// the round trip.
TEST_F(PreferencesTest, EveryPageLoadsAndSavesItsControls) {
    TPreferencesValues values;
    values.app.UndoDir = QStringLiteral("/var/tmp");
    // The list must be as long as RegisterableFileTypes, which holds 12 entries. Index 8 is
    // ".qlp".
    values.fileTypes.assign(RegisterableFileTypes().size(), false);
    values.fileTypes[8] = true;
    TPreferencesDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.Pages()->count(), 8);
    dialog.Load(values);
    // After Load the dialog is expected to show the Miscellaneous tab, whichever page was open
    // before.
    EXPECT_EQ(dialog.Pages()->tabText(dialog.Pages()->currentIndex()), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(dialog.Values().prefs, values.prefs);
    EXPECT_EQ(dialog.Values().app, values.app);
    EXPECT_EQ(dialog.Values().project, values.project);
    EXPECT_EQ(dialog.Values().fileTypes, values.fileTypes);

    // Flip every check box and move every spin box, hidden pages included.
    const auto checks = dialog.findChildren<QCheckBox*>();
    // findChildren also finds controls on pages that are not visible, so every page is covered.
    const auto spins = dialog.findChildren<QSpinBox*>();
    EXPECT_GE(checks.size(), 30);
    EXPECT_GE(spins.size(), 17);
    for (QCheckBox* box : checks)
        box->setChecked(!box->isChecked());
    for (QSpinBox* spin : spins)
        spin->setValue(spin->value() == spin->minimum() ? spin->maximum() : spin->minimum());
    // Six hex digits set only the low 24 bits. Starting from 0xFFCCCCCC, the stored result is
    // 0xFFA0B0C0.
    dialog.findChild<QLineEdit*>(QStringLiteral("editPatternColor1"))->setText(QStringLiteral("A0B0C0"));
    const TPreferencesValues changed = dialog.Values();
    // Every field of TPreferences has a control.
    const TPreferences& p = changed.prefs;
    // A default-built TPreferences is a fair baseline, because values.prefs was never changed
    // before Load.
    const TPreferences d;
    EXPECT_NE(p.CenterAni, d.CenterAni);
    EXPECT_NE(p.HorizTools, d.HorizTools);
    EXPECT_NE(p.AutoMove, d.AutoMove);
    EXPECT_NE(p.SnapCut, d.SnapCut);
    EXPECT_NE(p.NewOnStartup, d.NewOnStartup);
    EXPECT_NE(p.CenteredCircles, d.CenteredCircles);
    EXPECT_NE(p.AutoTransparency, d.AutoTransparency);
    EXPECT_NE(p.SingleDot, d.SingleDot);
    EXPECT_NE(p.UpdateMagnify, d.UpdateMagnify);
    EXPECT_NE(changed.app.MouseSpeed, values.app.MouseSpeed);
    EXPECT_NE(changed.app.ZoomLensScale, values.app.ZoomLensScale);
    EXPECT_NE(changed.project.gifLoopCount, values.project.gifLoopCount);
    EXPECT_EQ(changed.app.transparencyPatternColor1, int(0xFFA0B0C0)); // the unused high byte stays
    // Only the first colour field was edited, so the second keeps its -1.
    EXPECT_EQ(changed.app.transparencyPatternColor2, -1);

    TPreferencesDlg again;
    again.Load(changed);
    EXPECT_EQ(again.Values().prefs, changed.prefs);
    EXPECT_EQ(again.Values().app, changed.app);
    EXPECT_EQ(again.Values().project, changed.project);
}

// The test gives row 0 a key that row 1 already uses. One scripted Yes to the conflict question
// swaps the two: row 0 gets Ctrl+Z and row 1 takes row 0's old Ctrl+N.
TEST_F(PreferencesTest, ShortcutPageCommitsWithSwap) {
    TPreferencesValues values;
    // Each shortcut value is a modifier constant plus the key's character code.
    values.shortcuts = {
        {QStringLiteral("New1"), QStringLiteral("File"), QStringLiteral("New"), {}, kShortcutCtrl + 'N'},
        {QStringLiteral("Undo1"), QStringLiteral("Edit"), QStringLiteral("Undo"), {}, kShortcutCtrl + 'Z'}};
    TPreferencesDlg dialog;
    dialog.Load(values);
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lvShortcuts"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Column 2 of the list shows the shortcut as key text.
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Ctrl+N"));
    dialog.SelectShortcutRow(0);
    dialog.SetKeyField(kShortcutCtrl + 'Z');
    // Exactly one answer is queued, for the single question that CommitKeyField asks about the
    // clash.
    fakes_.messages.script.push_back(Answer::Yes);
    dialog.CommitKeyField(fakes_.messages);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(dialog.Values().shortcuts[1].shortcut, kShortcutCtrl + 'N');

    // The Windows-key buttons only work while extra keys are enabled, and their key survives the field.
    auto* extra = dialog.findChild<QCheckBox*>(QStringLiteral("cbExtraKeyUsage"));
    auto* winButton = dialog.findChild<QWidget*>(QStringLiteral("btnLeftWinKey"));
    // The check box alone decides whether the Windows-key buttons are enabled.
    extra->setChecked(false);
    EXPECT_FALSE(winButton->isEnabled());
    extra->setChecked(true);
    EXPECT_TRUE(winButton->isEnabled());
    dialog.SelectShortcutRow(1);
    dialog.SetKeyField(kVkLeftWin);
    // No other row uses this key, so the commit asks nothing and the queue stays empty.
    dialog.CommitKeyField(fakes_.messages);
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("Left WinKey"));
}

// Confirm has three outcomes. A missing undo folder gives Stay, and a missing palette gives
// StayOnFirstPage without writing anything. Valid values give Accepted: the values are written at
// once, the palette is loaded once, and new spill files are redirected. A later colour change is
// still Accepted but adds a restart notice.
TEST_F(PreferencesTest, ConfirmChecksFoldersAndWritesOnce) {
    TPreferencesController controller(*store_, settings_, fakes_.messages);
    std::vector<QString> loadedPalettes;
    // The hook records every palette path that Confirm hands it, so the test can count the calls.
    controller.loadDefaultPalette = [&](const QString& path) {
        loadedPalettes.push_back(path);
        return std::string();
    };
    // The product's own folder callback: later spill files go to the chosen folder.
    struct BackToTheDefaultFolder {
        // Resetting the temporary base in a destructor restores the default spill folder for later
        // tests, even when an assertion leaves this test early.
        ~BackToTheDefaultFolder() { UseTempBase({}); }
    } restore;
    // This file is made before Confirm, so the test can check that existing spill files are not
    // moved.
    const std::string spilledBefore = MakeTempFile("ql_undo_");
    ASSERT_FALSE(spilledBefore.empty());
    // The working folder is saved so the test can check that Confirm does not leave it changed.
    const QString cwd = QDir::currentPath();

    TPreferencesValues values = controller.Current();
    values.app.UndoDir = dir_.filePath(QStringLiteral("missing"));
    EXPECT_EQ(controller.Confirm(values), TPreferencesController::Outcome::Stay);
    ASSERT_EQ(fakes_.messages.shown.size(), 1u);
    EXPECT_EQ(fakes_.messages.shown[0].text, "The selected undo directory does not exist!");
    EXPECT_EQ(fakes_.messages.shown[0].title, "Error");

    values.app.UndoDir = dir_.path();
    values.app.DefaultPalette = dir_.filePath(QStringLiteral("none.pal"));
    // The undo folder is valid now, so the palette check is reached. Nothing is written while any
    // check fails.
    EXPECT_EQ(controller.Confirm(values), TPreferencesController::Outcome::StayOnFirstPage);
    EXPECT_EQ(fakes_.messages.shown.back().text, "The selected default Palette does not exist!");
    EXPECT_FALSE(QFile::exists(store_->FileName()));

    // An empty file is enough here, because the hook stands in for the real palette loading.
    QFile palette(dir_.filePath(QStringLiteral("my.pal")));
    ASSERT_TRUE(palette.open(QIODevice::WriteOnly));
    palette.close();
    values.app.DefaultPalette = palette.fileName();
    values.app.JPEGQuality = 33;
    values.prefs.CenterAni = false;
    values.project.redBits = 4;
    values.shortcuts = {{QStringLiteral("New1"), {}, {}, {}, kShortcutAlt + 'N'}};
    EXPECT_EQ(controller.Confirm(values), TPreferencesController::Outcome::Accepted);
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(loadedPalettes, std::vector<QString>{palette.fileName()});
    const std::string spilledAfter = MakeTempFile("ql_undo_");
    // Keeping every component but the last two turns "<dir>/<private folder>/ql_undo_x" into
    // "<dir>". New spill files therefore land one folder below the chosen undo folder.
    EXPECT_EQ(QString::fromStdString(spilledAfter).section(QLatin1Char('/'), 0, -3), dir_.path()) << spilledAfter;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(spilledBefore))) << "earlier files keep their places";
    EXPECT_EQ(QString::fromStdString(PrivateTempDir()).section(QLatin1Char('/'), 0, -2), dir_.path());
    // The controller holds the fixture's TSettings by reference, so the accepted values show up
    // there too.
    EXPECT_EQ(settings_.app.JPEGQuality, 33);

    // Already on disk, before any exit.
    TSettingsStore disk(store_->FileName());
    const TSettings read = ReadSettings(disk, QDir::tempPath());
    EXPECT_EQ(read.app.JPEGQuality, 33);
    EXPECT_FALSE(read.prefs.CenterAni);
    EXPECT_EQ(read.project.redBits, 4);
    EXPECT_EQ(read.app.UndoDir, dir_.path());
    // Shortcuts are stored in the ShortCuts section, keyed by the entry's name.
    EXPECT_EQ(disk.ReadInt(QStringLiteral("ShortCuts"), QStringLiteral("New1"), 0), kShortcutAlt + 'N');

    // The count is taken now so the test can check that exactly one new message follows.
    const size_t before = fakes_.messages.shown.size();
    // Changing this colour is a change that needs a restart, so Confirm adds the notice while
    // still accepting.
    values.app.transparencyPatternColor2 = 0x00FF00;
    EXPECT_EQ(controller.Confirm(values), TPreferencesController::Outcome::Accepted);
    ASSERT_EQ(fakes_.messages.shown.size(), before + 1);
    EXPECT_EQ(fakes_.messages.shown.back().text,
              "You changed Settings that will need a Software Restart to apply completely!");
}

// Each reset button asks a question first. A No leaves both the store and the in-memory settings
// alone. Resetting hints removes only the Hints keys. Resetting everything restores defaults in
// memory, deletes the Preferences keys, keeps the Formulas section and tells the user to restart.
TEST_F(PreferencesTest, ResetButtonsAskFirst) {
    TPreferencesController controller(*store_, settings_, fakes_.messages);
    settings_.app.JPEGQuality = 12;
    ASSERT_TRUE(WriteSettings(*store_, settings_));
    // A hint answered with "don't show again" checked writes a Hints key, which gives the hint
    // reset something to remove.
    RunHint(*store_, QStringLiteral("colorRemapAfterSort"), false, [] {
        return HintBoxResult{Answer::Ok, true};
    });
    store_->WriteString(QStringLiteral("Formulas"), QStringLiteral("F"), QStringLiteral("keep"));

    // Two No answers are queued, one for each question, and they are used up in order.
    fakes_.messages.script = {Answer::No, Answer::No};
    EXPECT_FALSE(controller.ResetHintsQuestions());
    EXPECT_FALSE(controller.ResetEntireSettings(QDir::tempPath()));
    EXPECT_TRUE(store_->Has(QStringLiteral("Hints"), QStringLiteral("colorRemapAfterSortCheck")));
    EXPECT_EQ(settings_.app.JPEGQuality, 12);

    fakes_.messages.script = {Answer::Yes};
    EXPECT_TRUE(controller.ResetHintsQuestions());
    EXPECT_FALSE(store_->Has(QStringLiteral("Hints"), QStringLiteral("colorRemapAfterSortCheck")));
    EXPECT_EQ(store_->ReadInt(QStringLiteral("Preferences"), QStringLiteral("JPEGQuality"), 0), 12);

    fakes_.messages.script = {Answer::Yes};
    EXPECT_TRUE(controller.ResetEntireSettings(QDir::tempPath()));
    // 80 is the default JPEG quality, which replaces the 12 that was written earlier.
    EXPECT_EQ(settings_.app.JPEGQuality, 80);
    EXPECT_FALSE(store_->Has(QStringLiteral("Preferences"), QStringLiteral("JPEGQuality")));
    EXPECT_EQ(store_->ReadString(QStringLiteral("Formulas"), QStringLiteral("F")), QStringLiteral("keep"));
    EXPECT_EQ(fakes_.messages.shown.back().text, "The Application must be restarted to reset all Settings.");
    EXPECT_EQ(fakes_.messages.questions.back(),
              "If you continue all Program Settings will be reset! Continue?");
}

// Registrations belong to one executable path. A registrar with another path looks at the same
// data folder and sees nothing registered.
TEST_F(PreferencesTest, FileTypesRegisterForTheUser) {
    const QString data = dir_.filePath(QStringLiteral("xdg-data"));
    TFileTypeRegistrar registrar(data, QStringLiteral("/opt/quillet dir/bin/quillet"));
    const auto& types = RegisterableFileTypes();
    // The checks below rely on this order: index 0 is ".flc", 7 is ".png" and 8 is ".qlp".
    ASSERT_EQ(types.size(), 12u);
    EXPECT_EQ(types[0].Extension(), QStringLiteral(".flc"));
    EXPECT_EQ(types[8].Extension(), QStringLiteral(".qlp"));
    EXPECT_FALSE(registrar.IsRegistered(QStringLiteral(".qlp")));

    std::vector<bool> checked(types.size(), false);
    checked[8] = true; // qlp
    checked[7] = true; // png
    // ".flc" shares its MIME type with ".fli", yet only the checked ".flc" gets registered and no
    // "*.fli" glob appears.
    checked[0] = true; // flc, sharing its type with fli
    // Apply returns an error text, and an empty string means it succeeded.
    ASSERT_EQ(registrar.Apply(checked), "");
    EXPECT_TRUE(registrar.IsRegistered(QStringLiteral(".qlp")));
    EXPECT_TRUE(registrar.IsRegistered(QStringLiteral(".png")));
    EXPECT_TRUE(registrar.IsRegistered(QStringLiteral(".flc")));
    EXPECT_FALSE(registrar.IsRegistered(QStringLiteral(".fli")));
    EXPECT_FALSE(registrar.IsRegistered(QStringLiteral(".gif")));
    EXPECT_FALSE(
        TFileTypeRegistrar(data, QStringLiteral("/usr/bin/other")).IsRegistered(QStringLiteral(".qlp")));

    // The desktop's own tool reads our package.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        QFile globs(data + QStringLiteral("/mime/globs2"));
        ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
        const QByteArray content = globs.readAll();
        EXPECT_TRUE(content.contains("application/x-quillet-project:*.qlp")) << content.constData();
        EXPECT_TRUE(content.contains("video/x-flic:*.flc"));
        EXPECT_FALSE(content.contains("*.fli"));
    }

    // Unchecking every type removes all registrations, and with them the desktop file.
    ASSERT_EQ(registrar.Apply(std::vector<bool>(types.size(), false)), "");
    EXPECT_FALSE(registrar.IsRegistered(QStringLiteral(".qlp")));
    EXPECT_FALSE(QFile::exists(registrar.DesktopFile()));

    // A data folder that cannot be created: the registration's error text.
    TFileTypeRegistrar broken(QStringLiteral("/proc/no-such/data"), QStringLiteral("/usr/bin/quillet"));
    // When the data folder cannot be created under /proc, Apply returns this fixed text instead of
    // an empty string.
    EXPECT_EQ(broken.Apply(checked),
              "To register file associations you need to start this application with administrator rights.");
}

} // namespace
} // namespace quillet
