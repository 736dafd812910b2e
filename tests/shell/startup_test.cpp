#include "base/texts.h"
#include "base/version.h"
#include "shell/batch.h"
#include "shell/mainwindow.h"

#include <QApplication>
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

TEST(Batch, VersionAndBadArguments) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunBatch({"--batch", "--version"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kProductName) + " " + kVersion + "\n");
    EXPECT_EQ(RunBatch({"-b", "--frobnicate"}), 2);
}

} // namespace
} // namespace quillet
