// Project files through the main window's own menu items, on the real file layer in a temporary
// folder: Save Project and its dialog, Load Project, the files a user drops, names on the command line,
// recent entries and the session, the close, save-all and exit questions answered Yes.
#include "history/undo.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "projectfile/project_file.h"
#include "shell/app/mainwindow.h"
#include "shell/editor_window.h"
#include "shell/files_ui/file_commands_ui.h"
#include "shell/files_ui/file_wiring.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillet {
namespace {

// Drives project saving and loading through the main window's own actions against real files in a
// temporary folder. Make builds the window and swaps in ScriptedDialogs, so every file dialog
// takes its answer from a queued path, while questions are answered from services.messages.script.
// SaveElsewhere writes fixture projects through the file layer with no window involved. Each test
// then checks the workspace, the bytes on disk, the recent list and the reported errors.
QApplication& App() { return testing::OffscreenApplication("projectwin_tests"); }

struct AppFirst {
    AppFirst() { App(); }
};

// Answers the file dialogs from lists; an empty list cancels.
class ScriptedDialogs final : public IFileDialogs {
public:
    // Queues consumed front first, one entry per dialog call; starts records the folder each open
    // or save dialog was given, both kinds together in call order.
    std::deque<QString> opens, saves;
    std::vector<QString> starts;
    QString OpenFileName(QWidget*, const QString&, const QString& folder, const QString&) override {
        starts.push_back(folder);
        return Next(opens);
    }
    QString SaveFileName(QWidget*, const QString&, const QString& start, const QString&, QString&) override {
        starts.push_back(start);
        return Next(saves);
    }
    // The remaining dialogs are not scripted: each returns false and leaves its arguments
    // untouched.
    bool Quantize(QWidget*, TQuantizeSettings&) override { return false; }
    bool LoadAsFrames(QWidget*, const TLoadAsFramesSetup&, TLoadAsFramesParams&, QString&) override { return false; }
    bool SaveAsFrames(QWidget*, const TSaveAsFramesSetup&, TSaveAsFramesParams&) override { return false; }

private:
    // Popping the front means a second dialog call gets the second queued path, so opens {x, x}
    // answers two Load Project runs with the same file.
    static QString Next(std::deque<QString>& list) {
        if (list.empty()) return {};
        QString next = list.front();
        list.pop_front();
        return next;
    }
};

// Reads the whole file as raw bytes so a file's content can be compared before and after an
// action; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bases are built in declaration order, so AppFirst creates the QApplication before
// testing::EditorWindow is constructed.
struct ProjectWindow : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;
    ScriptedDialogs* dialogs = nullptr;

    // Called at the start of each test and again after Close; the window owns the dialogs object,
    // so the raw dialogs pointer is only valid while that window lives.
    void Make() {
        ASSERT_TRUE(MakeWindow());
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        form->FileWiring()->SetDialogs(std::move(scripted));
    }
    void TearDown() override { Close(); }
    // Gives a std::string path inside the temporary folder for std::filesystem and fstream checks.
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // A failed ASSERT here returns only from Run, not from the test, so the test continues after a
    // missing or disabled action.
    void Run(const char* item) {
        QAction* action = form->Command(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    // A project of the window saved to `name` through the real layer, then closed again.
    void SaveElsewhere(int32_t width, int frames, const char* name) {
        // A separate manager keeps this project out of the window's workspace; pixel 42 at (1, 1)
        // of frame 1 marks the file for later checks, and an empty result string means the save
        // succeeded.
        TProjectManager manager;
        TProject& project = *manager.NewProject();
        ASSERT_TRUE(project.SetSize(width, 8, frames));
        project.ColorFrame(1)->SetPixel(1, 1, 42);
        ASSERT_EQ(SaveProjectFile(project, Path(name)), "");
    }
};

TEST_F(ProjectWindow, DrawSaveQuitAndTheSessionBringsThePictureBack) {
    Make();
    ASSERT_TRUE(NewProject(16, 12, 2));
    Drag({{2, 3}, {6, 3}, {9, 6}});
    ASSERT_TRUE(project->IsModified());
    ASSERT_TRUE(project->EnableMask(true));
    project->GetMask()->SetBit(5, 5);
    // Palette entry 200 becomes {1, 2, 3, 0}; after reloading, its blue is checked as 3.
    TPaletteEntries palette = project->ColorFrame(1)->Palette();
    palette[200] = {1, 2, 3, 0};
    project->ColorFrame(1)->SetPalette(palette, true, false);
    project->grids.enabled = true;
    project->grids.layers[3].color = 0x010203;
    // Snapshot of frame 1 taken before saving, 16 × 12 = 192 bytes read from Pixels(), compared
    // after the reload.
    const std::vector<uint8_t> pixels(project->ColorFrame(1)->Pixels(), project->ColorFrame(1)->Pixels() + 16 * 12);
    // Save Project on an untitled project asks for a name; the suffix is added.
    dialogs->saves = {dir.filePath("drawing")};
    Run("miSaveProject");
    const std::string file = Path("drawing.qlp");
    // On failure, the first reported error is streamed into the message to explain why no file was
    // written.
    ASSERT_TRUE(std::filesystem::exists(file)) << (services.messages.Errors().empty() ? "" : services.messages.Errors()[0]);
    EXPECT_FALSE(project->IsModified());
    EXPECT_EQ(project->FileName(), file);
    EXPECT_NE(form->windowTitle().indexOf("drawing.qlp"), -1);
    EXPECT_EQ(form->Workspace().Recent().Entries().front(), file);
    // Quit; the next start offers the session and Yes opens the project again.
    ASSERT_TRUE(form->close());
    Close();
    // Yes is queued before the new window is made, so it answers the session question that window
    // asks.
    services.messages.script = {Answer::Yes};
    Make();
    // The window offers the session at its first idle moment.
    for (int i = 0; i < 100 && form->Workspace().Count() < 1; ++i)
        QTest::qWait(10);
    // Exactly one question must have been asked, and it must name the saved file.
    ASSERT_EQ(services.messages.questions.size(), 1u);
    EXPECT_NE(services.messages.questions[0].find(file), std::string::npos);
    ASSERT_EQ(form->Workspace().Count(), 1);
    TProject& back = *form->Workspace().Current();
    EXPECT_EQ(back.FileName(), file);
    EXPECT_FALSE(back.IsModified());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back.ColorFrame(1)->Pixels()));
    EXPECT_EQ(back.ColorFrame(1)->Palette()[200].blue, 3);
    ASSERT_TRUE(back.HasMask());
    EXPECT_TRUE(back.GetMask()->GetBit(5, 5));
    EXPECT_FALSE(back.GetMask()->GetBit(5, 6));
    EXPECT_TRUE(back.grids.enabled);
    EXPECT_EQ(back.grids.layers[3].color, 0x010203u);
    // A reloaded project has only its leading undo entry, so triggering Undo1 must leave the
    // pixels as they were.
    ASSERT_NE(back.Undo(), nullptr);
    EXPECT_EQ(back.Undo()->Count(), 1); // the empty leading entry only
    form->Command("Undo1")->trigger();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back.ColorFrame(1)->Pixels())) << "nothing to undo";
    EXPECT_TRUE(services.messages.Errors().empty());
}

TEST_F(ProjectWindow, LoadProjectOpensOnceAndReportsBadFiles) {
    Make();
    SaveElsewhere(24, 3, "other.qlp");
    // Two paths are queued because Load Project runs twice in this test.
    dialogs->opens = {dir.filePath("other.qlp"), dir.filePath("other.qlp")};
    Run("miLoadProject");
    ASSERT_EQ(form->Workspace().Count(), 1);
    TProject* first = form->Workspace().Current();
    EXPECT_EQ(first->Width(), 24);
    EXPECT_EQ(first->FrameCount(), 3);
    EXPECT_EQ(first->ColorFrame(1)->GetPixel(1, 1), 42);
    // The same file again only shows the open project.
    ASSERT_TRUE(form->NewProject(8, 8, 1, false));
    Run("miLoadProject");
    EXPECT_EQ(form->Workspace().Count(), 2);
    EXPECT_EQ(form->Workspace().Current(), first);
    // A file that is no project: the loader's message, and nothing opens.
    std::ofstream(Path("fake.qlp")) << "GIF89a";
    dialogs->opens = {dir.filePath("fake.qlp")};
    Run("miLoadProject");
    EXPECT_EQ(form->Workspace().Count(), 2);
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    EXPECT_EQ(services.messages.Errors()[0], "Could not load Project due to an invalid File.\r\n\r\n" + Path("fake.qlp"));
}

TEST_F(ProjectWindow, DroppedHandedOverAndRecentProjectFilesOpen) {
    Make();
    SaveElsewhere(10, 1, "a.qlp");
    SaveElsewhere(11, 1, "b.qlp");
    SaveElsewhere(12, 1, "c.qlp");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("a.qlp"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    // The drop only queues the file; it opens later, so the loop waits up to about one second (100
    // × 10 ms).
    EXPECT_EQ(form->PendingFiles().size(), 1u);
    for (int i = 0; i < 100 && form->Workspace().Count() < 1; ++i)
        QTest::qWait(10);
    ASSERT_EQ(form->Workspace().Count(), 1);
    EXPECT_EQ(form->Workspace().Current()->Width(), 10);
    // A hand-over opens at once: the count is checked with no wait.
    form->ReceiveHandOver({dir.filePath("b.qlp")});
    ASSERT_EQ(form->Workspace().Count(), 2);
    EXPECT_EQ(form->Workspace().Current()->Width(), 11);
    form->FileWiring()->OpenRecent(Path("c.qlp"));
    ASSERT_EQ(form->Workspace().Count(), 3);
    EXPECT_EQ(form->Workspace().Current()->Width(), 12);
    // Opening from the recent list moves that entry to the front.
    EXPECT_EQ(form->Workspace().Recent().Entries().front(), Path("c.qlp"));
    EXPECT_TRUE(services.messages.Errors().empty());
}

TEST_F(ProjectWindow, CloseSaveAllAndExitAnsweredYesReallySave) {
    Make();
    ASSERT_TRUE(NewProject(8, 8, 1));
    dialogs->saves = {dir.filePath("one.qlp")};
    Run("miSaveProjectas");
    ASSERT_TRUE(std::filesystem::exists(Path("one.qlp")));
    // Snapshot of the first save, so the later comparison shows that closing with Yes rewrote the
    // file.
    const std::vector<uint8_t> saved = Bytes(Path("one.qlp"));
    // Close with changes -> Yes writes the project file before the project goes.
    project->ColorFrame(1)->SetPixel(0, 0, 99);
    project->SetModified(true);
    services.messages.script = {Answer::Yes};
    Run("miCloseProject");
    EXPECT_EQ(form->Workspace().Count(), 0);
    EXPECT_NE(Bytes(Path("one.qlp")), saved);
    dialogs->opens = {dir.filePath("one.qlp")};
    Run("miLoadProject");
    ASSERT_EQ(form->Workspace().Count(), 1);
    EXPECT_EQ(form->Workspace().Current()->ColorFrame(1)->GetPixel(0, 0), 99);
    // The open dialog started in the folder the project was saved to.
    EXPECT_EQ(dialogs->starts.back(), dir.path());
    // Save all modified, then Exit -> Yes.
    TProject& loaded = *form->Workspace().Current();
    loaded.ColorFrame(1)->SetPixel(1, 0, 7);
    loaded.SetModified(true);
    // Saves every modified project without a dialog, because loaded already has its file name.
    Run("miSaveModifiedProjects");
    EXPECT_FALSE(loaded.IsModified());
    loaded.ColorFrame(1)->SetPixel(2, 0, 8);
    loaded.SetModified(true);
    services.messages.script = {Answer::Yes};
    // The exit question is answered Yes, so pixel (2, 0) = 8 must reach the file along with the
    // earlier 7.
    ASSERT_TRUE(form->close());
    TProjectManager manager;
    TProject& check = *manager.NewProject();
    ASSERT_TRUE(LoadProjectFile(Path("one.qlp"), check).Ok());
    EXPECT_EQ(check.ColorFrame(1)->GetPixel(1, 0), 7);
    EXPECT_EQ(check.ColorFrame(1)->GetPixel(2, 0), 8);
    // The streamed Errors()[0] is evaluated only when the expectation fails, that is, when the
    // list is non-empty.
    EXPECT_TRUE(services.messages.Errors().empty()) << services.messages.Errors()[0];
}

TEST_F(ProjectWindow, SaveAsAsksBeforeReplacingAndAFailedSaveKeepsTheProjectModified) {
    Make();
    ASSERT_TRUE(NewProject(8, 8, 1));
    project->SetModified(true);
    std::ofstream(Path("taken.qlp")) << "keep me";
    // No answers the replace question, so taken.qlp must keep its seven bytes and the project
    // stays modified.
    services.messages.script = {Answer::No};
    dialogs->saves = {dir.filePath("taken.qlp")};
    Run("miSaveProjectas");
    EXPECT_EQ(Bytes(Path("taken.qlp")), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_TRUE(project->IsModified());
    // A folder that cannot be written: the error, and the project stays as it was.
    dialogs->saves = {dir.filePath("taken.qlp/inside.qlp")};
    Run("miSaveProjectas");
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    EXPECT_TRUE(project->IsModified());
    // After the failed save, the project must not take the attempted name.
    EXPECT_EQ(project->FileName().find("inside"), std::string::npos);
}

} // namespace
} // namespace quillet
