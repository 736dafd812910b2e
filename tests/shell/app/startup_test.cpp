/*
 * Tests the shell's start-up path against one shared QApplication. The main window opens with the
 * product title and is translated from language files loaded before it is built. The splash and
 * display-depth checks decide whether start-up goes on, and the tips dialog wraps around its
 * numbered tips. Help maps window classes to local pages and opens only files inside its folder,
 * answering with the About box otherwise. Batch mode prints the version or rejects unknown options
 * through its exit code.
 */
#include "base/services.h"
#include "base/texts.h"
#include "base/version.h"
#include "shell/app/help.h"
#include "shell/app/mainwindow.h"
#include "shell/app/startup_ui.h"
#include "shell/core/batch.h"
#include "shell/settings_ui/language.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace quillet {
namespace {

// Creates the application on the first call and returns the same one afterwards; each GUI test
// calls it first because widgets need a QApplication to exist. argc and argv are static because
// QApplication keeps referring to them for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other exit handlers crashes once QTest made its
    // input devices.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(MainWindow, OpensAndClosesWithProductTitle) {
    App();
    QTemporaryDir dir; // never the user's own settings and session
    MainFormOptions options;
    options.settingsFile = dir.filePath("settings.ini");
    options.sessionFile = dir.filePath("session.cfg");
    TMainForm form(options);
    form.show();
    // The title is exactly the text-table entry, and that entry must begin with the product name.
    EXPECT_EQ(form.windowTitle(), QString::fromStdString(Text("STRING_CONST.100C")));
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8(kProductName)));
    // A fresh window with no open work accepts the close request, so close() returns true.
    EXPECT_TRUE(form.close());
}

// The language files are loaded before the first window, and every window is translated as it is made:
// the menu items by their names, the floating tool windows by their own class.
TEST(MainWindow, TranslatedAsItIsCreated) {
    App();
    QTemporaryDir dir;
    {
        // One name=value entry per line with CRLF ends. Keys are a class name, component and
        // property, a bare class name for a tool window's caption, or STRING_CONST. plus a text
        // key. The inner block closes the file so its contents are written before LoadLanguages
        // reads the folder.
        QFile lang(dir.filePath("quillet.lang"));
        ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
        lang.write("TMainForm.New1.Caption=&Neues Projekt...\r\n"
                   "TMainForm.Exit1.Caption=&Beenden\r\n"
                   "TToolbox.Caption=Werkzeug\r\n"
                   "TBrushForms.Caption=Pinselbehälter\r\n"
                   "STRING_CONST.shell.window.palette=Palette\r\n"
                   "STRING_CONST.UNTITLED=Unbenannt\r\n");
    }
    // LoadLanguages returns how many language files it found in the listed folders: here the
    // single file.
    ASSERT_EQ(LoadLanguages({dir.path()}), 1);
    MainFormOptions options;
    options.settingsFile = dir.filePath("settings.ini");
    options.sessionFile = dir.filePath("session.cfg");
    {
        TMainForm form(options);
        EXPECT_EQ(form.Command("New1")->text(), "&Neues Projekt...");
        EXPECT_EQ(form.Command("Exit1")->text(), "&Beenden");
        // Each tool window has a key of its own; without an entry its caption comes from the text table.
        EXPECT_EQ(form.ToolWindow("Toolbox")->windowTitle(), "Werkzeug");
        EXPECT_EQ(form.ToolWindow("BrushForms")->windowTitle(), QString::fromUtf8("Pinselbehälter"));
        EXPECT_EQ(form.ToolWindow("DlgFloatingPalette")->windowTitle(), "Palette");
        // Animation and Magnify have no entry in the file, so their English captions remain.
        EXPECT_EQ(form.ToolWindow("AnimationWindow")->windowTitle(), "Animation");
        EXPECT_EQ(form.ToolWindow("magnifyWindow")->windowTitle(), "Magnify");
        // Texts the file has no entry for stay English.
        EXPECT_EQ(form.Command("About1")->text(), "&About...");
        // Run-time texts come from the same table.
        form.NewProject();
        // A new project's name is the translated untitled text followed by its number, here 1.
        EXPECT_EQ(form.Workspace().Current()->DisplayName(), "Unbenannt 1");
    }
    // The form is destroyed by the inner block first; ResetTexts then drops the German table so
    // later tests see English texts.
    ResetTexts();
}

TEST(Startup, SplashAndScreenDepth) {
    // The splash is wanted only when the first flag is set and the second, timed start-up, is not.
    EXPECT_TRUE(SplashWanted(true, false));
    EXPECT_FALSE(SplashWanted(false, false));
    EXPECT_FALSE(SplashWanted(true, true)); // start-up being timed
    struct Row {
        int depth;
        bool enough;
    };
    // Depths under 8 bits are refused with one message; 8 bits or more pass without any message.
    for (const Row& r :
         {Row{1, false}, Row{4, false}, Row{8, true}, Row{16, true}, Row{24, true}, Row{32, true}}) {
        SCOPED_TRACE(r.depth);
        // A fresh set of fakes per row, so the message count belongs to that depth alone.
        testing::FakeServices services;
        EXPECT_EQ(CheckDisplayDepth(r.depth, services.messages), r.enough);
        ASSERT_EQ(services.messages.shown.size(), r.enough ? 0u : 1u);
        if (!r.enough) {
            EXPECT_EQ(services.messages.shown[0].text,
                      "You must set up your grafics-device using 256 colors or more!");
        }
    }
}

TEST(Startup, SplashGoesAtAClick) {
    App();
    // QPointer turns null once the splash deletes itself, which the last check relies on.
    QPointer<TIntroForm> splash = new TIntroForm;
    splash->show();
    splash->SetStatus("Setting Preferences...");
    EXPECT_EQ(splash->Status(), "Setting Preferences...");
    QSignalSpy finished(splash.data(), &TIntroForm::Finished);
    QTest::mouseClick(splash.data(), Qt::LeftButton);
    // Deletion through deleteLater is a posted event; flushing DeferredDelete runs it here without
    // an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(splash.isNull());
}

TEST(Startup, TipsWrapBothWays) {
    App();
    const int count = TipCount();
    // At least two tips are needed so that stepping forward and back reach different tips.
    ASSERT_GE(count, 2);
    // Starting at tip count shows the last tip; tips are numbered 1 to count.
    TDlgStartupTips tips(true, count, nullptr);
    EXPECT_TRUE(tips.ShowAtStartup());
    auto* text = tips.findChild<QLabel*>("lblTip");
    EXPECT_EQ(text->text().toStdString(), Text("STRING_CONST.tips.tip." + std::to_string(count)));
    // Next from the last tip wraps to tip 1.
    tips.findChild<QPushButton*>("btnNext")->click();
    EXPECT_EQ(tips.CurrentTip(), 1);
    EXPECT_EQ(text->text().toStdString(), Text("STRING_CONST.tips.tip.1"));
    tips.findChild<QPushButton*>("btnPrevious")->click();
    // Previous from tip 1 wraps to count, and the second Previous gives count - 1; with 5 tips: 1,
    // 5, 4.
    tips.findChild<QPushButton*>("btnPrevious")->click();
    EXPECT_EQ(tips.CurrentTip(), count - 1);
    // A start beyond the tips there are wraps too.
    EXPECT_EQ(TDlgStartupTips(false, count + 2, nullptr).CurrentTip(), 2);
}

TEST(Help, PageTableAndLocalPagesOnly) {
    App();
    struct Row {
        const char* window;
        const char* page;
    };
    // Several window classes share one page, and a class not in the table gives an empty page
    // name.
    for (const Row& r : {Row{"TMainForm", "Workspace.htm"}, Row{"TmagnifyWindow", "Workspace.htm"},
                         Row{"TToolbox", "Toolbox.htm"}, Row{"TToolCirclePaletteDlg", "Toolbox.htm"},
                         Row{"TTileZoomWindow", "TilePaletteDlg.htm"}, Row{"TAboutBox", "index.htm"},
                         Row{"TDlgStartupTips", "GettingStarted.htm"}, Row{"TSomethingElse", ""}}) {
        SCOPED_TRACE(r.window);
        EXPECT_EQ(HelpPage(r.window), r.page);
    }
    QTemporaryDir dir;
    // Empty files are enough, since only their existence is checked.
    for (const char* page : {"Toolbox.htm", "secret.htm"}) {
        QFile file(dir.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget parent;
    QStringList opened;
    // The opener callback stands in for launching a browser; it records each URL and reports
    // success.
    THelpDesk help(&parent, dir.path(), [&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    EXPECT_TRUE(help.ShowPage("Toolbox.htm"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("Toolbox.htm")).toString());
    // Missing pages and names that leave the folder open nothing; the About box answers instead.
    EXPECT_FALSE(help.ShowPage("Missing.htm"));
    // The path climbs out of the folder and back into it to an existing file, yet it is still
    // refused.
    EXPECT_FALSE(help.ShowPage("../" + QFileInfo(dir.path()).fileName().toStdString() + "/secret.htm"));
    EXPECT_EQ(opened.size(), 1);
    // The fallback About box is created as a child of the parent passed to the help desk.
    EXPECT_NE(parent.findChild<TAboutBox*>(), nullptr);
}

TEST(Batch, VersionAndBadArguments) {
    ::testing::internal::CaptureStdout();
    // Exit code 0 with the product name, a space, the version and a newline on stdout; "-b" is
    // accepted like "--batch", and an unknown option gives exit code 2.
    EXPECT_EQ(RunBatch({"--batch", "--version"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kProductName) + " " + kVersion + "\n");
    EXPECT_EQ(RunBatch({"-b", "--frobnicate"}), 2);
}

} // namespace
} // namespace quillet
