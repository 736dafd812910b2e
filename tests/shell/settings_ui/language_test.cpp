/*
 * Checks the language layer. LoadLanguages merges the "quillet.lang" files found in a list of
 * folders and returns how many it read. Text and LanguageName look up the merged entries.
 * TranslateWindow walks a window's object tree and replaces titles, captions, hints, combo lists
 * and tab texts, using keys built from a class name and an object name. The fixture clears the
 * loaded texts before and after each test, so a language loaded by one test never reaches the
 * next. The application object must exist before any widget is built.
 */
#include "base/texts.h"
#include "shell/settings_support.h"
#include "shell/settings_ui/language.h"
#include "support/fakes.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Creates the folder first, because the test folders do not exist yet. A failed open stops only
// this helper, and the calling test goes on with the failure recorded.
void WriteLang(const QString& folder, const QByteArray& content) {
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(QStringLiteral("quillet.lang")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class LanguageTest : public ::testing::Test {
protected:
    // The QApplication has to exist before any widget is made. ResetTexts drops whatever language
    // an earlier test loaded.
    void SetUp() override {
        testing::SettingsTestApp();
        ResetTexts();
    }
    // Clearing again on the way out keeps a language loaded here from changing texts in later
    // suites that share the process.
    void TearDown() override { ResetTexts(); }
    // This is a fresh temporary folder for each test, removed when the fixture is destroyed.
    QTemporaryDir dir_;
    testing::FakeServices fakes_;
};

// Folders are given in rising priority. A key found in both files takes the later folder's value,
// while a key found only in the earlier folder still comes through.
TEST_F(LanguageTest, LaterFoldersWinAndNoFileMeansEnglish) {
    const QString data = dir_.filePath(QStringLiteral("data"));
    const QString user = dir_.filePath(QStringLiteral("user"));
    // Neither folder exists yet, so no file loads, the count is 0 and WindowTexts stays null,
    // which leaves every text in English.
    EXPECT_EQ(LoadLanguages({data, user}), 0);
    EXPECT_EQ(WindowTexts(), nullptr);
    // The file uses CRLF line endings, and its "^=" form of assignment still yields a value, as
    // the LanguageName check below shows.
    WriteLang(data, "quillet.languagename^=Deutsch\r\nSTRING_CONST.000B=Fehler\r\nSTRING_CONST.0013=Bitte "
                    "bestaetigen\r\n");
    WriteLang(user, "STRING_CONST.000B=Irrtum\r\n");
    EXPECT_EQ(LoadLanguages({data, user}), 2);
    EXPECT_EQ(Text("STRING_CONST.000B"), "Irrtum");
    EXPECT_EQ(Text("STRING_CONST.0013"), "Bitte bestaetigen");
    EXPECT_EQ(LanguageName(), "Deutsch");
}

// Keys are "<window class>.<object name>.<property>", for example "QMainWindow.New1.Hint" for the
// action's tooltip. This test covers each rule that can leave a text unchanged.
TEST_F(LanguageTest, TranslatesAWindowByObjectNames) {
    WriteLang(dir_.path(), "QMainWindow.Caption=Hauptfenster\r\n"
                           "QMainWindow.File1.Caption=&Datei\r\n"
                           "QMainWindow.New1.Caption=&Neu\r\n"
                           "QMainWindow.New1.Hint=Neues Projekt\r\n"
                           "QMainWindow.lblOne.Caption=X\r\n"
                           "QMainWindow.cbMatch.Items-Count^=2\r\n"
                           "QMainWindow.cbMatch.Items-0=eins\r\n"
                           "QMainWindow.cbMatch.Items-1=zwei\r\n"
                           "QMainWindow.cbOther.Items-Count^=3\r\n"
                           "QMainWindow.cbOther.Items-0=drei\r\n"
                           "QMainWindow.tsFirst.Caption=Erste\r\n"
                           "QMainWindow.btnKeep.Caption=Behalten\r\n"
                           "QMainWindow.btnSkipped.Caption=Nie\r\n"
                           "TPanel.btnInner.Caption=Innen\r\n");
    // Exactly one file must load, or every expectation below would only be checking the English
    // texts.
    ASSERT_EQ(LoadLanguages({dir_.path()}), 1);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Main"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* newProject = file->addAction(QStringLiteral("&New Project..."));
    newProject->setObjectName(QStringLiteral("New1"));
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    // Parenting each control to the central widget puts it inside the window's tree, where
    // TranslateWindow will find it by its object name.
    auto named = [&](QWidget* w, const char* name) {
        w->setParent(central);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* one = static_cast<QLabel*>(named(new QLabel(QStringLiteral("A")), "lblOne"));
    auto* untranslated = static_cast<QLabel*>(named(new QLabel(QStringLiteral("English")), "lblMissing"));
    auto* match = static_cast<QComboBox*>(named(new QComboBox, "cbMatch"));
    match->addItems({QStringLiteral("one"), QStringLiteral("two")});
    auto* other = static_cast<QComboBox*>(named(new QComboBox, "cbOther"));
    other->addItems({QStringLiteral("three"), QStringLiteral("four")});
    auto* tabs = static_cast<QTabWidget*>(named(new QTabWidget, "pages"));
    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("tsFirst"));
    tabs->addTab(first, QStringLiteral("First"));
    auto* keep = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Keep")), "btnKeep"));
    auto* skipped = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Skip")), "btnSkipped"));
    // A control that carries this property keeps its text even when the file has an entry for it.
    skipped->setProperty(kNoTranslateProperty, true);
    auto* panel = named(new QWidget, "panel");
    // Marking the panel makes it the root for its children's keys, in place of the main window.
    panel->setProperty(kTranslationRootProperty, true);
    // A marked panel keys its controls by its own class name; QWidget here, so the TPanel entry is not used.
    auto* inner = new QPushButton(QStringLiteral("Inner"), panel);
    inner->setObjectName(QStringLiteral("btnInner"));

    // One call translates the whole tree: the menus and actions reached through the menu bar, and
    // the widgets under the central widget.
    TranslateWindow(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hauptfenster"));
    EXPECT_EQ(file->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(newProject->text(), QStringLiteral("&Neu"));
    EXPECT_EQ(newProject->toolTip(), QStringLiteral("Neues Projekt"));
    EXPECT_EQ(one->text(), QStringLiteral("A"));                // one character: never translated
    EXPECT_EQ(untranslated->text(), QStringLiteral("English")); // no entry: the English text stays
    EXPECT_EQ(match->itemText(1), QStringLiteral("zwei"));
    EXPECT_EQ(other->itemText(0), QStringLiteral("three")); // count differs: list kept
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Erste"));
    EXPECT_EQ(keep->text(), QStringLiteral("Behalten"));
    EXPECT_EQ(skipped->text(), QStringLiteral("Skip"));
    EXPECT_EQ(inner->text(), QStringLiteral("Inner"));
    // The inner button takes its prefix from the marked panel's class, while the action takes its
    // prefix from the top window, even though the action sits in a menu.
    EXPECT_EQ(TranslationPrefix(inner), QStringLiteral("QWidget.btnInner"));
    EXPECT_EQ(TranslationPrefix(newProject), QStringLiteral("QMainWindow.New1"));
}

// No LoadLanguages call is made here, so there is no text table and TranslateWindow must leave
// every text as it is.
TEST_F(LanguageTest, WithoutLanguageNothingChanges) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Preferences"));
    TranslateWindow(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
}

} // namespace
} // namespace quillet
