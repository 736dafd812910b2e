/*
 * Checks the settings layer. TSettingsStore reads and writes an INI file of sections and keys.
 * ReadSettings fills a TSettings from a store, using defaults and range limits, and WriteSettings
 * writes one back. RunHint and TQtMessages keep "don't show again" answers in the Hints section,
 * and further helpers store dialog positions and control states. Tests often reopen the file with
 * a fresh store to prove that values reached the disk, and the last test has Python's configparser
 * read the same file.
 */
#include "shell/settings_support.h"
#include "shell/settings_ui/messages.h"
#include "shell/settings_ui/settings.h"
#include "support/fakes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SettingsTestApp();
        // Every test writes into this folder, so there is no point in going on without it.
        ASSERT_TRUE(dir_.isValid());
    }
    // The file name contains a space, so each test also covers paths with spaces.
    QString Ini() const { return dir_.filePath(QStringLiteral("Quillet 6.ini")); }
    void WriteIni(const QByteArray& content) {
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QTemporaryDir dir_;
};

// Reading an empty store gives the defaults and reports a first run. The undo folder comes from
// the argument with its trailing slash dropped, and PalSaveDir follows WorkDir.
TEST_F(SettingsTest, EmptyStoreReadsTheDefaults) {
    TSettingsStore store(Ini());
    const TSettings s = ReadSettings(store, QStringLiteral("/tmp/"));
    EXPECT_TRUE(s.FirstRun());
    // A few values whose defaults are easy to get wrong.
    EXPECT_EQ(s.layout.AnimWinLeft, -300);
    EXPECT_EQ(s.layout.BrushsLeft, -300);
    EXPECT_EQ(s.zoomLayout.ToolsTop, 99);
    EXPECT_EQ(s.zoomLayout.AnimWinLeft, 498);
    EXPECT_EQ(s.zoomLayout.BrushsLeft, 0);
    EXPECT_EQ(s.layout.MainWState, 2);
    EXPECT_EQ(s.app.transparencyPatternColor1, int(0xFFCCCCCC));
    EXPECT_EQ(s.app.transparencyPatternColor2, -1);
    EXPECT_EQ(s.app.UndoDir, QStringLiteral("/tmp"));
    EXPECT_EQ(s.app.ZoomLensWidth, 300);
    EXPECT_TRUE(s.app.SPHFullPal);
    EXPECT_FALSE(s.app.SPHAnimWindow);
    EXPECT_EQ(s.project.gifLoopCount, 32000);
    EXPECT_TRUE(s.project.saveImageWithLeastColors);
    EXPECT_EQ(s.project.backgroundColor, -1);
    EXPECT_EQ(s.presets.AVICO_dwQuality, -1);
    EXPECT_EQ(s.presets.ReduceNumColors, 256);
    EXPECT_EQ(s.presets.CurrentDitherLevel(), 32);
    EXPECT_EQ(s.dirs.WorkDir, QDir::homePath());
    EXPECT_EQ(s.dirs.PalSaveDir, s.dirs.WorkDir);
    EXPECT_TRUE(s.dirs.RecentFiles.isEmpty());

    // Only the undo folder and the folder set depend on the argument and the home folder. Every
    // other field must equal a default-built TSettings.
    TSettings expected;
    expected.app.UndoDir = QStringLiteral("/tmp");
    expected.dirs = s.dirs;
    EXPECT_TRUE(s == expected);
    EXPECT_FALSE(QFile::exists(Ini())); // reading writes nothing
}

// The written values include spaces, a comma inside a path and inside a history entry, and a
// negative-free layout value. Reading them back must give an equal object, and the file no longer
// counts as a first run.
TEST_F(SettingsTest, WrittenSettingsReadBackEqual) {
    TSettings s;
    s.app.UndoDir = QStringLiteral("/var/tmp/undo dir");
    s.app.JPEGQuality = 55;
    s.app.transparencyPatternColor1 = 0x00123456;
    s.prefs.AutoMove = false;
    s.layout.AnimWinLeft = 10;
    s.zoomLayout.MainWidth = 1234;
    s.project.redBits = 5;
    s.project.saveImageWithLeastColors = false;
    s.presets.PM_Dither_Index = 3;
    s.presets.newHistory = {QStringLiteral("100x100"), QStringLiteral("32x32, 4")};
    s.presets.defaultImageFileType = QStringLiteral("PNG");
    s.options.windowPosManuallyStored = 1;
    s.dirs.WorkDir = QStringLiteral("/home/u/work");
    s.dirs.FrameLoadDir = QStringLiteral("/home/u/pics, old");
    s.dirs.RecentFiles = {QStringLiteral("/a.qlp"), QStringLiteral("/b c.flc")};
    {
        TSettingsStore store(Ini());
        ASSERT_TRUE(WriteSettings(store, s));
    }
    TSettingsStore again(Ini());
    const TSettings back = ReadSettings(again, QStringLiteral("/tmp"));
    EXPECT_TRUE(back == s);
    EXPECT_FALSE(back.FirstRun());
    // A stored dither index of 3 gives the level 128.
    EXPECT_EQ(back.presets.CurrentDitherLevel(), 128);
}

TEST_F(SettingsTest, OldLeastColorNamesStillCount) {
    struct Case {
        const char* stored;
        bool expected;
    };
    // The new key alone is 0, yet either old key set to 1 still turns the option on. When the old
    // keys are missing they count as on, so only all three at 0 give false.
    const Case cases[] = {
        {"saveImageWithLeastColors=0\nsaveBmpWidthLeastColors=1\nsavePngWidthLeastColors=0\n", true},
        {"saveImageWithLeastColors=0\nsaveBmpWidthLeastColors=0\nsavePngWidthLeastColors=1\n", true},
        {"saveImageWithLeastColors=0\nsaveBmpWidthLeastColors=0\nsavePngWidthLeastColors=0\n", false},
        {"saveImageWithLeastColors=0\n", true}, // the older names default to on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The file is rewritten for each case, so no case sees keys left by the one before.
        WriteIni(QByteArray("[Preferences]\n") + c.stored);
        TSettingsStore store(Ini());
        TSettings s = ReadSettings(store, QStringLiteral("/tmp"));
        EXPECT_EQ(s.project.saveImageWithLeastColors, c.expected);
        ASSERT_TRUE(WriteSettings(store, s));
        // After a write both old keys are stored as 0, and the reread below still gives the same
        // result, so the new key alone carries the value.
        EXPECT_EQ(store.ReadInt(QStringLiteral("Preferences"), QStringLiteral("saveBmpWidthLeastColors"), -1),
                  0);
        EXPECT_EQ(store.ReadInt(QStringLiteral("Preferences"), QStringLiteral("savePngWidthLeastColors"), -1),
                  0);
        TSettingsStore again(Ini());
        EXPECT_EQ(ReadSettings(again, QStringLiteral("/tmp")).project.saveImageWithLeastColors, c.expected);
    }
}

// JPEGQuality 500 is capped at 100, the unreadable "abc" falls back to zoom 8, and MouseSpeed -3
// is raised to 1. The text "false" reads as false. Dither index 42 ends up on entry 9, whose
// stored 250 is returned. The recent files stop at the first gap: RecentFile2 is missing, so
// RecentFile3 is never read.
TEST_F(SettingsTest, BadAndOutOfRangeValues) {
    WriteIni("[Preferences]\nJPEGQuality=500\nDefaultZoom=abc\nMouseSpeed=-3\nAutoMove=0\nCenterAni=false\n"
             "[Presets]\nPM_Dither_Index=42\nPM_Dither_9=250\n"
             "[Directories]\nRecentFile0=/a\nRecentFile1=/b\nRecentFile3=/d\n");
    TSettingsStore store(Ini());
    TSettings s = ReadSettings(store, QStringLiteral("/tmp"));
    EXPECT_EQ(s.app.JPEGQuality, 100);
    EXPECT_EQ(s.app.DefaultZoom, 8);
    EXPECT_EQ(s.app.MouseSpeed, 1);
    EXPECT_FALSE(s.prefs.AutoMove);
    EXPECT_FALSE(s.prefs.CenterAni);
    EXPECT_EQ(s.presets.CurrentDitherLevel(), 250);
    EXPECT_EQ(s.dirs.RecentFiles, (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));

    // A shorter list must not leave older entries to be read back.
    s.dirs.RecentFiles = {QStringLiteral("/z")};
    ASSERT_TRUE(WriteSettings(store, s));
    EXPECT_EQ(ReadSettings(store, QStringLiteral("/tmp")).dirs.RecentFiles,
              QStringList{QStringLiteral("/z")});
}

// WriteSettings clears the Windows and Gradients sections but leaves sections it does not own.
// EraseAllSettings clears Preferences and still keeps Formulas.
TEST_F(SettingsTest, WriteErasesWindowsAndGradientsAndKeepsOtherSections) {
    WriteIni("[Windows]\nStale=1\n[Gradients]\nG1=1\n[Formulas]\nF1=x\n");
    TSettingsStore store(Ini());
    ASSERT_TRUE(WriteSettings(store, TSettings{}));
    EXPECT_FALSE(store.Has(QStringLiteral("Windows"), QStringLiteral("Stale")));
    EXPECT_FALSE(store.Has(QStringLiteral("Gradients"), QStringLiteral("G1")));
    EXPECT_EQ(store.ReadString(QStringLiteral("Formulas"), QStringLiteral("F1")), QStringLiteral("x"));

    EraseAllSettings(store);
    // Sync pushes the erase to the file before a second store opens it.
    ASSERT_TRUE(store.Sync());
    TSettingsStore again(Ini());
    EXPECT_TRUE(again.Names(QStringLiteral("Preferences")).isEmpty());
    EXPECT_EQ(again.ReadString(QStringLiteral("Formulas"), QStringLiteral("F1")), QStringLiteral("x"));
}

// The folder cannot be created under /proc, so the write has to report failure instead of
// succeeding quietly.
TEST_F(SettingsTest, UnwritableStoreReportsFailure) {
    TSettingsStore store(QStringLiteral("/proc/quillet-no-such/settings.ini"));
    EXPECT_FALSE(WriteSettings(store, TSettings{}));
}

// Each step calls the same hint once. forgetNegative true means a No answer is never stored, and
// expectShown says whether the box should appear. When the box is skipped, the remembered first
// answer is returned.
TEST_F(SettingsTest, HintAnswersAreRemembered) {
    struct Step {
        bool forgetNegative;
        Answer answer;
        bool dontShowAgain;
        bool expectShown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"remembered once checked", {{true, Answer::Yes, true, true}, {true, Answer::No, false, false}}},
        {"unchecked asks again", {{true, Answer::Yes, false, true}, {true, Answer::Yes, false, true}}},
        {"a No is never remembered", {{true, Answer::No, true, true}, {true, Answer::Yes, true, true}}},
        {"plain hint remembers Ok", {{false, Answer::Ok, true, true}, {false, Answer::Ok, true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsStore store(Ini());
        // All cases share one file, so the earlier case's remembered answers are cleared first.
        ResetHints(store);
        Answer firstAnswer = c.steps[0].answer;
        for (const auto& step : c.steps) {
            bool shown = false;
            Answer got = RunHint(store, QStringLiteral("importBrushColors"), step.forgetNegative, [&] {
                shown = true;
                return HintBoxResult{step.answer, step.dontShowAgain};
            });
            EXPECT_EQ(shown, step.expectShown);
            EXPECT_EQ(got, shown ? step.answer : firstAnswer);
        }
    }
    TSettingsStore store(Ini());
    RunHint(store, QStringLiteral("x"), false, [] { return HintBoxResult{Answer::Ok, true}; });
    // A plain hint answered Ok with the box checked stores 1 in both "xCheck" and "xResult".
    EXPECT_EQ(store.ReadInt(QStringLiteral("Hints"), QStringLiteral("xCheck"), -1), 1);
    EXPECT_EQ(store.ReadInt(QStringLiteral("Hints"), QStringLiteral("xResult"), -1), 1);
}

// The shell's message boxes answer through the store; the box itself is answered by the test.
class ScriptedMessages final : public TQtMessages {
public:
    using TQtMessages::TQtMessages;
    // runs counts the boxes shown, button is the answer each box returns, and check is put into
    // the box's check box before the answer.
    int runs = 0;
    QMessageBox::StandardButton button = QMessageBox::Yes;
    bool check = false;
    QString lastTitle, lastCheckText;

protected:
    // Overriding Run stands in for the modal loop. The check box is set first, so the caller reads
    // the scripted state from it.
    QMessageBox::StandardButton Run(QMessageBox& box) override {
        ++runs;
        lastTitle = box.windowTitle();
        if (box.checkBox()) {
            lastCheckText = box.checkBox()->text();
            box.checkBox()->setChecked(check);
        }
        return button;
    }
};

// The message boxes the product installs as the process's messages service: core code asks through
// services(), a checked "Don't show" answer outlives the store object (the next start reads the file),
// and a plain hint's Ok is remembered the same way.
TEST_F(SettingsTest, HintAnswerRememberedThroughTheInstalledService) {
    testing::FakeServices fakes;
    struct Case {
        const char* name;
        bool withQuestion;
        QMessageBox::StandardButton button;
        Answer answer;
    };
    const Case cases[] = {
        {"a question answered Yes", true, QMessageBox::Yes, Answer::Yes},
        {"a plain hint", false, QMessageBox::Ok, Answer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file means each case starts with nothing remembered.
        QFile::remove(Ini());
        int runs = 0;
        // Each pass is one start of the program: a new store on the same file. The second hint in
        // the first pass is answered from memory, and the second pass reads the answer from the
        // file.
        for (int start = 0; start < 2; ++start) {
            TSettingsStore store(Ini());
            ScriptedMessages messages(store);
            messages.check = true;
            messages.button = c.button;
            Services installed = services();
            installed.messages = &messages;
            // The scope installs the scripted box as the process's messages service until the end
            // of the pass.
            ScopedServices scope(installed);
            EXPECT_EQ(services().messages->Hint("autoTransparency", "text", c.withQuestion), c.answer);
            EXPECT_EQ(services().messages->Hint("autoTransparency", "text", c.withQuestion), c.answer);
            runs += messages.runs;
        }
        EXPECT_EQ(runs, 1) << "asked once, then remembered across both starts";
    }
}

// A Yes with "don't show" checked is shown once and then remembered. A No is asked again each
// time, so two more calls bring runs to 3. A box closed without any button counts as No.
TEST_F(SettingsTest, QtMessagesHintBox) {
    testing::FakeServices fakes;
    TSettingsStore store(Ini());
    ScriptedMessages messages(store);
    messages.check = true;
    EXPECT_EQ(messages.Hint("globalPalEnabled", "text", true), Answer::Yes);
    EXPECT_EQ(messages.lastTitle, QStringLiteral("Hint..."));
    EXPECT_EQ(messages.lastCheckText, QStringLiteral("Don't show this message again"));
    EXPECT_EQ(messages.Hint("globalPalEnabled", "text", true), Answer::Yes);
    EXPECT_EQ(messages.runs, 1);

    messages.button = QMessageBox::No;
    EXPECT_EQ(messages.Hint("other", "text", true), Answer::No);
    EXPECT_EQ(messages.Hint("other", "text", true), Answer::No);
    EXPECT_EQ(messages.runs, 3);

    messages.Show(MessageKind::Error, "boom");
    EXPECT_EQ(messages.lastTitle, QStringLiteral("Error"));
    messages.button = QMessageBox::NoButton; // the box was closed
    EXPECT_EQ(messages.AskYesNo("q?"), Answer::No);
}

// Each coordinate is checked on its own, and one that fails is replaced by the centred coordinate.
// Left 5000 and -1 fail and become 700. Top 1017 lies within 64 pixels of the bottom (1080 - 64 =
// 1016) and becomes 400. The point (1856, 1016) sits exactly on both limits and is kept, so the
// limits are inclusive.
TEST(DialogPlace, ClampsAgainstTheDesktop) {
    const QRect desktop(0, 0, 1920, 1080);
    const QPoint centred(700, 400);
    struct Case {
        std::optional<int> left, top;
        QPoint expected;
    };
    const Case cases[] = {
        {100, 200, {100, 200}},
        {5000, 200, {700, 200}}, // beyond the right edge: centred left, stored top kept
        {-1, 200, {700, 200}},
        {100, 1017, {100, 400}}, // within 64 pixels of the bottom
        {1856, 1016, {1856, 1016}},
        {std::nullopt, std::nullopt, {700, 400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampDialogPosition(c.left, c.top, desktop, centred), c.expected)
            << c.left.value_or(-999) << "," << c.top.value_or(-999);
    }
    // A second screen right of the first.
    EXPECT_EQ(ClampDialogPosition(2000, 10, QRect(1920, 0, 1280, 1024), QPoint(2500, 300)), QPoint(2000, 10));
    // Left 100 lies left of the second screen, which starts at x 1920, so it becomes the centred
    // 2500 while top 10 is kept.
    EXPECT_EQ(ClampDialogPosition(100, 10, QRect(1920, 0, 1280, 1024), QPoint(2500, 300)), QPoint(2500, 10));
}

TEST_F(SettingsTest, DialogPlaceRoundTrip) {
    TSettingsStore store(Ini());
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("ReduceDlg"));
    dialog.resize(300, 200);
    dialog.move(120, 80);
    // The position goes to the Dialogs section under keys of the form "dlg.<object name>.<edge>".
    StoreDialogPlace(store, &dialog, true);
    EXPECT_EQ(store.ReadInt(QStringLiteral("Dialogs"), QStringLiteral("dlg.ReduceDlg.left"), -1), 120);
    QDialog other;
    other.setObjectName(QStringLiteral("ReduceDlg"));
    // A different dialog with the same object name reads the stored place. Since (120, 80) fits
    // the desktop, the centred point (1, 1) is not used.
    RestoreDialogPlace(store, &other, QRect(0, 0, 1920, 1080), QPoint(1, 1), true);
    EXPECT_EQ(other.pos(), QPoint(120, 80));
    EXPECT_EQ(other.size(), QSize(300, 200));
}

// Control states are stored in a section named after the dialog's class and keyed by each
// control's object name. A disabled control is not saved.
TEST_F(SettingsTest, ControlStatesRoundTripOnADialog) {
    auto build = [](QDialog& d) {
        auto add = [&d](QWidget* w, const char* name) {
            w->setParent(&d);
            w->setObjectName(QString::fromLatin1(name));
        };
        add(new QCheckBox, "cbDither");
        add(new QRadioButton, "rbFirst");
        add(new QRadioButton, "rbSecond");
        auto* spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(7);
        add(spin, "seCount");
        add(new QLineEdit, "edName");
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        add(combo, "cbMode");
        auto* disabled = new QCheckBox;
        disabled->setEnabled(false);
        add(disabled, "cbDisabled");
        d.findChild<QRadioButton*>(QStringLiteral("rbFirst"))->setChecked(true);
    };
    TSettingsStore store(Ini());
    {
        QDialog d;
        build(d);
        d.show();
        d.findChild<QCheckBox*>(QStringLiteral("cbDither"))->setChecked(true);
        d.findChild<QRadioButton*>(QStringLiteral("rbSecond"))->setChecked(true);
        d.findChild<QSpinBox*>(QStringLiteral("seCount"))->setValue(42);
        d.findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("hello"));
        d.findChild<QComboBox*>(QStringLiteral("cbMode"))->setCurrentIndex(2);
        d.findChild<QCheckBox*>(QStringLiteral("cbDisabled"))->setChecked(true);
        SaveControlStates(store, &d);
    }
    EXPECT_FALSE(store.Has(QStringLiteral("QDialog"), QStringLiteral("cbDisabled")));
    QDialog d;
    build(d);
    LoadControlStates(store, &d);
    EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("cbDither"))->isChecked());
    EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("rbSecond"))->isChecked());
    EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("seCount"))->value(), 42);
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edName"))->text(), QStringLiteral("hello"));
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("cbMode"))->currentIndex(), 2);

    // What a reader must not take: an index beyond the list, an empty text, a missing spin value.
    store.WriteInt(QStringLiteral("QDialog"), QStringLiteral("cbMode"), 9);
    store.WriteString(QStringLiteral("QDialog"), QStringLiteral("edName"), QString());
    store.Remove(QStringLiteral("QDialog"), QStringLiteral("seCount"));
    QDialog fresh;
    build(fresh);
    LoadControlStates(store, &fresh);
    EXPECT_EQ(fresh.findChild<QComboBox*>(QStringLiteral("cbMode"))->currentIndex(), 0);
    EXPECT_EQ(fresh.findChild<QLineEdit*>(QStringLiteral("edName"))->text(), QString());
    EXPECT_EQ(fresh.findChild<QSpinBox*>(QStringLiteral("seCount"))->value(), 7);
}

// Another program reading our INI file: Python's configparser.
TEST_F(SettingsTest, IniIsReadableByConfigparser) {
    // A fixed interpreter path is used, and the test is skipped where it is missing.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python)) GTEST_SKIP() << "no /usr/bin/python3";
    TSettings s;
    s.app.UndoDir = QStringLiteral("/var/tmp/undo dir");
    s.app.JPEGQuality = 55;
    s.layout.AnimWinLeft = -12;
    s.dirs.RecentFiles = {QStringLiteral("/home/u/My Project.qlp")};
    {
        TSettingsStore store(Ini());
        // Key names with dots and dashes must survive as plain INI option names.
        store.WriteInt(QStringLiteral("Dialogs"), QStringLiteral("dlg.TReducecolDlg.top"), 33);
        store.WriteInt(QStringLiteral("Preferences"), QStringLiteral("drawgrid.layer-0.mode"), 2);
        RunHint(store, QStringLiteral("autoTransparency"), false, [] {
            return HintBoxResult{Answer::Ok, true};
        });
        ASSERT_TRUE(WriteSettings(store, s));
    }
    // interpolation=None keeps "%" literal and optionxform=str keeps the keys' case. Layout values
    // are read from the Windows section, with the zoom layout under a "Zoom_" prefix.
    const char* script = R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
def g(s, k): return c.get(s, k)
print('|'.join([g('Preferences','JPEGQuality'), g('Preferences','UndoDir'), g('Preferences','AutoMove'),
  g('Windows','AnimWinLeft'), g('Windows','Zoom_ToolsTop'), g('Directories','RecentFile0'),
  g('Dialogs','dlg.TReducecolDlg.top'), g('Preferences','drawgrid.layer-0.mode'),
  g('Hints','autoTransparencyCheck'), g('Hints','autoTransparencyResult'),
  g('Preferences','transparencyPatternColor1')]))
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), Ini()});
    // The process gets ten seconds to finish.
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The colour is stored as a signed decimal: 0xFFCCCCCC is 4291611852, and minus 2^32 that
    // gives -3355444.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("55|/var/tmp/undo dir|1|-12|99|/home/u/My Project.qlp|33|2|1|1|-3355444"));
}

} // namespace
} // namespace quillet
