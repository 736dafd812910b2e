// The workspace's flows on the real file layer in a temporary folder: what save-all, backups, the
// session and failed saves leave on disk.
#include "drawing/brush.h"
#include "drawing/brush_container.h"
#include "formats/temp_folder.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "shell/core/project_brushes.h"
#include "shell/core/project_io.h"
#include "shell/core/session.h"
#include "shell/core/workspace.h"
#include "formats/file_accessor_manager.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <deque>

namespace quillet {
namespace {

using testing::LoadBytes;
using testing::TempFolder;

// Answers every file-name question from one shared queue, front first, so a test must queue names
// in the order the workspace asks for them. Save-all options are always accepted with `choice`.
class ScriptedPrompter final : public IShellPrompter {
public:
    std::deque<std::string> names;
    SaveAllChoice choice = SaveAllChoice::NewProjectFiles;
    std::string AskProjectFileName(const TProject&) override { return Next(); }
    std::string AskImageFileName(const TProject&) override { return Next(); }
    std::string AskAnimationFileName(const TProject&) override { return Next(); }
    std::string AskBrushContainerFileName() override { return Next(); }
    // Never reports a cancel, so `SaveAllModified` always goes on with the option preset in
    // `choice`.
    bool AskSaveAllOptions(SaveAllChoice& c) override {
        c = choice;
        return true;
    }

private:
    // An empty queue gives an empty name, which is what the workspace receives when a test queued
    // too few names.
    std::string Next() {
        if (names.empty()) return {};
        std::string n = names.front();
        names.pop_front();
        return n;
    }
};

// Members are built in declaration order, so `io` needs `registry` and `manager` above it, and
// `workspace` needs `manager`, `io` and `prompter` above it. Moving a member below one that uses
// it would hand an unbuilt object to a constructor.
struct RealLayer : ::testing::Test {
    testing::FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
    TProjectManager manager;
    TProjectIo io{registry, manager};
    ScriptedPrompter prompter;
    TWorkspace workspace{manager, io, prompter};

    // Sizes the project to 6 x 5 with `frames` frames and sets pixel (n, 1) of frame n to `ink`.
    // For example, Add(2, 10) puts 10 at (1, 1) of frame 1 and at (2, 1) of frame 2, which are the
    // pixels the later checks read back.
    TProject& Add(int frames, uint8_t ink) {
        TProject& p = workspace.Create();
        EXPECT_TRUE(p.SetSize(6, 5, frames));
        for (int n = 1; n <= frames; ++n)
            p.ColorFrame(n)->SetPixel(n, 1, ink);
        // Marked modified so that save-all, close and emergency backups treat it as unsaved work;
        // `Opened` then registers it with the workspace.
        p.SetModified(true);
        workspace.Opened(p);
        return p;
    }
};

// The titled project is saved once so it has a project file, then marked modified again. The other
// two carry only an animation or image file and type. No names are queued, so every target comes
// from those fields.
TEST_F(RealLayer, SaveAllWritesProjectAnimationAndImageFiles) {
    TProject& titled = Add(2, 10);
    ASSERT_TRUE(workspace.SaveProjectTo(titled, folder / "titled.qlp"));
    titled.SetModified(true);
    TProject& animation = Add(3, 20);
    animation.animationFile = folder / "walk.flc";
    animation.animationFileType = "flc";
    TProject& image = Add(1, 30);
    image.imageFile = folder / "still.png";
    image.imageFileType = "png";
    prompter.choice = SaveAllChoice::FilesElseNewProjectFiles;
    ASSERT_TRUE(workspace.SaveAllModified(false));
    EXPECT_FALSE(workspace.AnyModified());
    // The streamed text is built only when the check fails, which means Errors() is non-empty and
    // [0] exists.
    EXPECT_TRUE(services.messages.Errors().empty()) << services.messages.Errors()[0];
    // Each file reads back through the same layer as its own kind.
    struct Check {
        std::string path;
        FileClaim claim;
        int frames;
        uint8_t ink;
    } checks[] = {{folder / "titled.qlp", FileClaim::None, 2, 10},
                  {folder / "walk.flc", FileClaim::Animation, 3, 20},
                  {folder / "still.png", FileClaim::Image, 1, 30}};
    for (const Check& c : checks) {
        EXPECT_EQ(io.Claim(c.path), c.claim) << c.path;
        // Created through the manager rather than the workspace, so the read-back projects are not
        // opened in the workspace.
        TProject& back = *manager.NewProject();
        // The loader is chosen from the claim: None means a project file, Animation and Image use
        // their own readers.
        const std::string error = c.claim == FileClaim::None        ? io.LoadProject(c.path, back)
                                  : c.claim == FileClaim::Animation ? io.LoadAnimation(c.path, back)
                                                                    : io.LoadImage(c.path, back);
        ASSERT_EQ(error, "") << c.path;
        EXPECT_EQ(back.FrameCount(), c.frames) << c.path;
        EXPECT_EQ(back.ColorFrame(1)->GetPixel(1, 1), c.ink) << c.path;
    }
}

// Three backups are kept and the interval is 0, so each of the four saves to a.qlp rotates them.
// After the fourth save, #1 holds the third version, #2 the second and #3 the first; the oldest
// drops off, so no #4 appears.
TEST_F(RealLayer, BackupsRotateOnSavesToTheOwnFileOnly) {
    TProject& project = Add(1, 1);
    project.autoBackupFiles = 3;
    project.autoBackupTime = 0;
    const std::string file = folder / "a.qlp";
    std::vector<std::vector<uint8_t>> versions;
    for (uint8_t ink = 1; ink <= 4; ++ink) {
        project.ColorFrame(1)->SetPixel(0, 0, ink);
        ASSERT_TRUE(workspace.SaveProjectTo(project, file));
        versions.push_back(LoadBytes(file));
    }
    EXPECT_EQ(LoadBytes(folder / "a-backup#1.qlp"), versions[2]);
    EXPECT_EQ(LoadBytes(folder / "a-backup#2.qlp"), versions[1]);
    EXPECT_EQ(LoadBytes(folder / "a-backup#3.qlp"), versions[0]);
    EXPECT_FALSE(std::filesystem::exists(folder / "a-backup#4.qlp"));
    // A save under another name makes no copies of the old file there.
    ASSERT_TRUE(workspace.SaveProjectTo(project, folder / "b.qlp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b-backup#1.qlp"));
}

// A plain file named "file" makes "file/b.qlp" impossible to create, because its parent folder is
// a file.
TEST_F(RealLayer, AFailedSaveKeepsNameAndModifiedFlag) {
    TProject& project = Add(1, 1);
    ASSERT_TRUE(workspace.SaveProjectTo(project, folder / "a.qlp"));
    project.SetModified(true);
    testing::StoreBytes(folder / "file", {'x'});
    // The save fails, so the project keeps its old name and its modified flag, and exactly one
    // error that names the target is reported.
    EXPECT_FALSE(workspace.SaveProjectTo(project, folder / "file/b.qlp"));
    EXPECT_EQ(project.FileName(), folder / "a.qlp");
    EXPECT_TRUE(project.IsModified());
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    EXPECT_NE(services.messages.Errors()[0].find("b.qlp"), std::string::npos);
}

// `saved` has a file and is unmodified, while `untitled` is modified and has no file. Only the
// untitled project gets an emergency backup, and writing it changes neither its flag nor its
// position.
TEST_F(RealLayer, EmergencyBackupsAndTheSessionReopenRealFiles) {
    TProject& saved = Add(2, 5);
    ASSERT_TRUE(workspace.SaveProjectTo(saved, folder / "saved.qlp"));
    TProject& untitled = Add(1, 6);
    const std::vector<std::string> backups = workspace.WriteEmergencyBackups(folder / "rescue");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(untitled.IsModified());
    EXPECT_EQ(workspace.IndexOf(&untitled), 1);
    EXPECT_NE(backups[0].find("emergency_backup_1"), std::string::npos);
    TProject& back = *manager.NewProject();
    ASSERT_EQ(io.LoadProject(backups[0], back), "");
    EXPECT_EQ(back.ColorFrame(1)->GetPixel(1, 1), 6);
    // The scratch project is removed from the manager again before the session is written.
    manager.Remove(&back);
    // The session names the saved project; reloading it opens the file.
    ASSERT_EQ(workspace.WriteSession(folder / "session.cfg"), "");
    // The answers are used in this order: the first by `CloseAll`, the second by `OfferSession`.
    services.messages.script = {Answer::No, Answer::Yes}; // close all without saving, then reload
    workspace.CloseAll();
    ASSERT_TRUE(workspace.OfferSession(folder / "session.cfg"));
    // Only the project with a file comes back from the session, and it reopens with its second
    // frame's pixel intact.
    ASSERT_EQ(workspace.Count(), 1);
    EXPECT_EQ(workspace.Current()->FileName(), folder / "saved.qlp");
    EXPECT_EQ(workspace.Current()->ColorFrame(2)->GetPixel(2, 1), 5);
}

} // namespace
} // namespace quillet

namespace quillet {
namespace {

// The project's own brush container travels inside the project file; saving the project to its file
// counts as saving the container, and the loaded container names no file of its own.
TEST_F(RealLayer, TheProjectsBrushContainerTravelsInsideTheProjectFile) {
    // Registered with the I/O layer before anything is saved or loaded, so project files write and
    // read the brush member. The local must stay alive for every call in this test.
    TProjectBrushesMember member;
    io.AddExtraMember(&member);
    TProject& p = Add(1, 10);
    TZBrush brush;
    ASSERT_TRUE(brush.MakeEllipseBrush(5, 3));
    // Storing a brush in the project's container marks the project itself modified, as the next
    // check expects.
    TBrushContainer& brushes = BrushContainerOf(p);
    ASSERT_TRUE(brushes.StoreBrush(9, brush));
    EXPECT_TRUE(p.IsModified());
    ASSERT_TRUE(workspace.SaveProjectTo(p, folder / "brushes.qlp"));
    // Saving the project clears the container's flag as well as the project's.
    EXPECT_FALSE(brushes.Modified());
    EXPECT_FALSE(p.IsModified());

    TProject& loaded = workspace.Create();
    ASSERT_EQ(io.LoadProject(folder / "brushes.qlp", loaded), "");
    ASSERT_NE(loaded.Brushes(), nullptr);
    // Slot 9 must come back as the 5 x 3 ellipse, compared pixel by pixel with the first frame of
    // the original slot; slot 8 stays empty.
    const TBrushSlot& slot = loaded.Brushes()->Slot(9);
    ASSERT_FALSE(slot.Empty());
    EXPECT_EQ(slot.Width(), 5);
    EXPECT_EQ(slot.Height(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(slot.frames[0]->GetPixel(x, y), brushes.Slot(9).frames[0]->GetPixel(x, y)) << x << "," << y;
    EXPECT_TRUE(loaded.Brushes()->Slot(8).Empty());
    // The container is stored inside the project file, so it has no file name of its own after
    // loading.
    EXPECT_EQ(loaded.Brushes()->FileName(), "");
    EXPECT_FALSE(loaded.Brushes()->Modified());
    EXPECT_TRUE(services.messages.Errors().empty());

    // A project without brushes stores no member.
    TProject& plain = Add(1, 20);
    ASSERT_TRUE(workspace.SaveProjectTo(plain, folder / "plain.qlp"));
    TProject& again = workspace.Create();
    ASSERT_EQ(io.LoadProject(folder / "plain.qlp", again), "");
    // Either outcome is accepted: no container at all, or an empty one.
    EXPECT_TRUE(again.Brushes() == nullptr || again.Brushes()->IsEmpty());
}

} // namespace
} // namespace quillet
