#include "base/texts.h"
#include "base/version.h"
#include "shell/batch.h"
#include "shell/language.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

TEST(MainWindow, OpensAndClosesWithProductTitle) {
    App();
    QTemporaryDir dir; // never the user's own settings and session
    MainFormOptions options;
    options.settingsFile = dir.filePath("settings.ini");
    options.sessionFile = dir.filePath("session.cfg");
    TMainForm form(options);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromStdString(Text("STRING_CONST.100C")));
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8(kProductName)));
    EXPECT_TRUE(form.close());
}

// The language files are loaded before the first window, and every window is translated as it is made:
// the menu items by their names, the floating tool windows by their own class.
TEST(MainWindow, TranslatedAsItIsCreated) {
    App();
    QTemporaryDir dir;
    {
        QFile lang(dir.filePath("quillet.lang"));
        ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
        lang.write("TMainForm.New1.Caption=&Neues Projekt...\r\n"
                   "TMainForm.Exit1.Caption=&Beenden\r\n"
                   "QDockWidget.Caption=Werkzeug\r\n"
                   "STRING_CONST.UNTITLED=Unbenannt\r\n");
    }
    ASSERT_EQ(LoadLanguages({dir.path()}), 1);
    MainFormOptions options;
    options.settingsFile = dir.filePath("settings.ini");
    options.sessionFile = dir.filePath("session.cfg");
    {
        TMainForm form(options);
        EXPECT_EQ(form.Command("New1")->text(), "&Neues Projekt...");
        EXPECT_EQ(form.Command("Exit1")->text(), "&Beenden");
        EXPECT_EQ(form.ToolWindow("Toolbox")->windowTitle(), "Werkzeug");
        // Texts the file has no entry for stay English.
        EXPECT_EQ(form.Command("About1")->text(), "&About...");
        // Run-time texts come from the same table.
        form.NewProject();
        EXPECT_EQ(form.Workspace().Current()->DisplayName(), "Unbenannt 1");
    }
    ResetTexts();
}

TEST(Batch, VersionAndBadArguments) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunBatch({"--batch", "--version"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kProductName) + " " + kVersion + "\n");
    EXPECT_EQ(RunBatch({"-b", "--frobnicate"}), 2);
}

} // namespace
} // namespace quillet
