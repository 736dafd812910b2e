// The project flows of the main window, driven without widgets: scripted questions (FakeMessages),
// scripted file dialogs and a fake file layer that can be told to fail.
#include "base/texts.h"
#include "model/project_manager.h"
#include "shell/core/session.h"
#include "shell/core/workspace.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;

// One save seen by FakeIo: kind names the save method that ran ("project", "animation", "image" or
// "brushes") and path is its target. The defaulted == lets tests compare whole vectors of saves,
// in call order.
struct SaveRecord {
    std::string kind;
    std::string path;
    bool operator==(const SaveRecord&) const = default;
};

// Every load and save checks `failing` before doing anything. A successful save is appended to
// `saves`, so tests can assert the exact order of writes and that a failed save left no record. An
// empty returned string means success; any other string is the error text.
class FakeIo final : public IProjectIo {
public:
    std::vector<SaveRecord> saves;
    std::set<std::string> failing; // paths whose save or load fails
    // Each brush container load path, in call order. The path is pushed before the failure check,
    // so failing loads are listed too.
    std::vector<std::string> brushLoads;

    // Decides by extension alone: ".flc" is an animation, ".png" an image, anything else None. A
    // ".qlp" path therefore gets None here; PendingOpen still opens such a file, by its content.
    FileClaim Claim(const std::string& path) override {
        if (path.ends_with(".flc")) return FileClaim::Animation;
        if (path.ends_with(".png")) return FileClaim::Image;
        return FileClaim::None;
    }
    // The three loaders share Load and differ only in the frame count they hand to SetSize: 5, 1
    // and 2.
    std::string LoadAnimation(const std::string& path, TProject& p) override { return Load(path, p, 5); }
    std::string LoadImage(const std::string& path, TProject& p) override { return Load(path, p, 1); }
    std::string LoadProject(const std::string& path, TProject& p) override { return Load(path, p, 2); }
    std::string SaveProject(const TProject&, const std::string& path) override {
        return Save("project", path);
    }
    std::string SaveAnimation(const TProject&, const std::string& path) override {
        return Save("animation", path);
    }
    std::string SaveImage(const TProject&, const std::string& path) override { return Save("image", path); }
    std::string LoadBrushContainer(const std::string& path) override {
        brushLoads.push_back(path);
        return failing.count(path) ? "Error reading File! [" + path + "]" : "";
    }
    std::string SaveBrushContainer(const std::string& path) override { return Save("brushes", path); }

private:
    // The failure check comes first, so a failing path leaves the project as it was. Otherwise the
    // project is sized 8x8, and a false SetSize yields "no memory".
    std::string Load(const std::string& path, TProject& p, int frames) {
        if (failing.count(path)) return "Error reading File! [" + path + "]";
        return p.SetSize(8, 8, frames) ? "" : "no memory";
    }
    // A failing path returns the write error and records nothing, so `saves` holds only writes
    // that succeeded.
    std::string Save(const char* kind, const std::string& path) {
        if (failing.count(path)) return "Error writing File! [" + path + "]";
        saves.push_back({kind, path});
        return {};
    }
};

// All four file dialogs draw from one shared queue, so the names in a test must be listed in the
// order the flow asks for them.
class FakePrompter final : public IShellPrompter {
public:
    std::deque<std::string> names;  // answers of the file dialogs in order; "" cancels
    std::vector<std::string> asked; // which dialog was shown: "project", "image", "animation", "brushes"
    bool optionsOk = true;
    SaveAllChoice choice = SaveAllChoice::NewProjectFiles;
    int optionsShown = 0;

    std::string AskProjectFileName(const TProject&) override { return Next("project"); }
    std::string AskImageFileName(const TProject&) override { return Next("image"); }
    std::string AskAnimationFileName(const TProject&) override { return Next("animation"); }
    std::string AskBrushContainerFileName() override { return Next("brushes"); }
    // Writes the scripted choice into c even when returning false, so a cancelled options dialog
    // still leaves c set. optionsShown counts every call.
    bool AskSaveAllOptions(SaveAllChoice& c) override {
        ++optionsShown;
        c = choice;
        return optionsOk;
    }

private:
    // Logs which dialog was asked, then pops the next name. An empty queue yields "", the cancel
    // answer, so any dialog a test did not plan for is cancelled.
    std::string Next(const char* which) {
        asked.push_back(which);
        if (names.empty()) return {};
        std::string n = names.front();
        names.pop_front();
        return n;
    }
};

// A project as the flows see it: "titled" ones were saved as project files.
struct ProjectSpec {
    std::string name;
    bool modified = false;
    bool titled = false;
    std::string animation = {};
    std::string image = {};
    // Frame count given to SetSize; the save-all tests show one frame leading to an image dialog
    // and more frames to an animation dialog.
    int frames = 1;
};

// Members are built in declaration order, so manager, io and prompter exist before workspace takes
// references to them. Moving workspace above them would hand it unbuilt objects.
struct Fixture {
    FakeServices services;
    FakeIo io;
    FakePrompter prompter;
    TProjectManager manager;
    TWorkspace workspace{manager, io, prompter};
    std::map<int, int> states; // playback state by project id; idle when missing

    // The playback hook reads `states` through `this` at each call, so a test can change a
    // project's state at any point and the workspace sees it at once.
    Fixture() {
        workspace.playbackState = [this](const TProject& p) {
            auto it = states.find(p.Id());
            return it == states.end() ? kStateIdle : it->second;
        };
    }

    // A titled project gets "/work/<name>.qlp" and saved=true; an untitled one keeps the bare
    // name. SetModified runs after the other setters, so the spec's flag is the final state.
    // Opened then registers the project with the workspace.
    TProject& Add(const ProjectSpec& spec) {
        TProject& p = workspace.Create();
        EXPECT_TRUE(p.SetSize(8, 8, spec.frames));
        p.SetFileName(spec.titled ? "/work/" + spec.name + ".qlp" : spec.name);
        p.saved = spec.titled;
        p.animationFile = spec.animation;
        p.imageFile = spec.image;
        p.SetModified(spec.modified);
        workspace.Opened(p);
        return p;
    }

    // ShortName of each project in tab order: "a.qlp" for titled ones, the bare name for untitled
    // ones.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const TProject* p : workspace.Projects())
            n.push_back(ShortName(*p));
        return n;
    }
};

// ---- Close project ----

struct CloseCase {
    const char* what;
    bool modified;
    bool titled;
    std::vector<Answer> answers;
    std::deque<std::string> dialogNames;
    bool saveFails;
    bool closed;
    std::vector<SaveRecord> saves;
};

// Each row scripts the answer to the save question and the name dialog, and may make the save to
// /work/a.qlp fail. The question count must equal the scripted answers: one question for a
// modified project, none for an unmodified one.
TEST(CloseProject, DecisionTable) {
    const CloseCase cases[] = {
        {"unmodified closes without asking", false, true, {}, {}, false, true, {}},
        {"Cancel keeps it open", true, true, {Answer::Cancel}, {}, false, false, {}},
        {"No discards", true, true, {Answer::No}, {}, false, true, {}},
        {"Yes saves to its project file",
         true,
         true,
         {Answer::Yes},
         {},
         false,
         true,
         {{"project", "/work/a.qlp"}}},
        {"Yes on an untitled project asks for a name",
         true,
         false,
         {Answer::Yes},
         {"/tmp/n.qlp"},
         false,
         true,
         {{"project", "/tmp/n.qlp"}}},
        {"cancelled name dialog keeps it open", true, false, {Answer::Yes}, {""}, false, false, {}},
        {"failed save keeps it open and modified", true, true, {Answer::Yes}, {}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.services.messages.script.assign(c.answers.begin(), c.answers.end());
        f.prompter.names = c.dialogNames;
        // Only the titled path can fail, so only titled rows are affected. A failed save must keep
        // the project open and modified, and show one error.
        if (c.saveFails) f.io.failing.insert("/work/a.qlp");
        TProject& p = f.Add({"a", c.modified, c.titled});
        EXPECT_EQ(f.workspace.CloseProject(&p), c.closed);
        EXPECT_EQ(f.workspace.Projects().size(), c.closed ? 0u : 1u);
        EXPECT_EQ(f.io.saves, c.saves);
        EXPECT_EQ(f.services.messages.questions.size(), c.answers.size());
        if (c.saveFails) {
            EXPECT_TRUE(p.IsModified());
            ASSERT_EQ(f.services.messages.Errors().size(), 1u);
        }
        if (c.closed) {
            EXPECT_EQ(f.workspace.Current(), nullptr);
        }
    }
}

// State 0 replaces the idle fallback for this project. CloseProject must refuse, and the project
// stays in the workspace.
TEST(CloseProject, RefusedWhilePlaying) {
    Fixture f;
    TProject& p = f.Add({"a", false});
    f.states[p.Id()] = 0;
    EXPECT_FALSE(f.workspace.CloseProject(&p));
    EXPECT_EQ(f.workspace.Projects().size(), 1u);
}

// Tabs a, b, c. Closing a (first) shows b, the next one. Closing b shows c, the next one. Closing
// c (last) shows b, the previous one. So the next tab is preferred and the previous one is used at
// the end.
TEST(CloseProject, NeighbourShownAfterClose) {
    struct Row {
        int closeIndex; // which of a, b, c (made current first)
        std::string shown;
    };
    for (const Row& r : {Row{0, "b"}, Row{1, "c"}, Row{2, "b"}}) {
        SCOPED_TRACE(r.closeIndex);
        Fixture f;
        for (const char* n : {"a", "b", "c"})
            f.Add({n, false});
        // Projects() is in the order of Add, so index 0 is a.
        TProject* victim = f.workspace.Projects()[size_t(r.closeIndex)];
        f.workspace.Activate(victim);
        ASSERT_TRUE(f.workspace.CloseProject(victim));
        ASSERT_NE(f.workspace.Current(), nullptr);
        EXPECT_EQ(ShortName(*f.workspace.Current()), r.shown);
    }
    // Closing the only project must leave no current project and still signal the change.
    Fixture f;
    int changes = 0;
    const TConnection listening = f.workspace.onCurrentChanged.Connect([&] { ++changes; });
    TProject& only = f.Add({"a", false});
    ASSERT_TRUE(f.workspace.CloseProject(&only));
    EXPECT_EQ(f.workspace.Current(), nullptr);
    EXPECT_EQ(changes, 2); // activated, then the no-project state
}

// ---- Save all modified / close all / exit ----

struct SaveAllCase {
    const char* what;
    bool brushesModified;
    std::vector<Answer> answers; // brush question (when asked), then "You have unsaved changes"
    std::deque<std::string> dialogNames;
    bool optionsOk;
    SaveAllChoice choice;
    // Paths whose saves fail. Each one must produce exactly one error message.
    std::vector<std::string> failing;
    // Whether QueryExit accepts (true) or refuses as cancelled (false).
    bool goOn;
    std::vector<SaveRecord> saves;
};

// Projects: t (titled, modified), anim (untitled, from an animation file, modified), pic (untitled, one
// frame from an image, modified), fresh (untitled, no file, three frames, modified), clean (unmodified).
void AddSaveAllProjects(Fixture& f) {
    // Specs: name, modified, titled, animation, image, frames. "clean" is titled and unmodified,
    // so no flow should touch it.
    f.Add({"t", true, true});
    f.Add({"anim", true, false, "/work/anim.flc", {}, 4});
    f.Add({"pic", true, false, {}, "/work/pic.png", 1});
    f.Add({"fresh", true, false, {}, {}, 3});
    f.Add({"clean", false, true});
}

// The same five projects are used each time; only the answers, dialog names, options choice and
// failing paths vary. With NewProjectFiles, t goes to its own file and anim, pic and fresh each
// ask for a project name, in tab order. With FilesElseNewProjectFiles, anim and pic go back to
// their own .flc and .png, and only fresh, which has neither, asks. With FilesElseAskForFileName,
// fresh with three frames gets an animation dialog.
TEST(SaveAllModified, ExitDecisionTable) {
    using A = Answer;
    using C = SaveAllChoice;
    const SaveAllCase cases[] = {
        {"Cancel on the brush question stops",
         true,
         {A::Cancel},
         {},
         true,
         C::NewProjectFiles,
         {},
         false,
         {}},
        {"cancelled brush dialog stops", true, {A::Yes}, {""}, true, C::NewProjectFiles, {}, false, {}},
        {"failed brush save stops",
         true,
         {A::Yes},
         {"/b.brc"},
         true,
         C::NewProjectFiles,
         {"/b.brc"},
         false,
         {}},
        {"No to brushes, Cancel to projects",
         true,
         {A::No, A::Cancel},
         {},
         true,
         C::NewProjectFiles,
         {},
         false,
         {}},
        {"No to projects goes on without saving", false, {A::No}, {}, true, C::NewProjectFiles, {}, true, {}},
        {"Cancel on the options dialog stops", false, {A::Yes}, {}, false, C::NewProjectFiles, {}, false, {}},
        {"new project files for every untitled one",
         false,
         {A::Yes},
         {"/n/anim.qlp", "/n/pic.qlp", "/n/fresh.qlp"},
         true,
         C::NewProjectFiles,
         {},
         true,
         {{"project", "/work/t.qlp"},
          {"project", "/n/anim.qlp"},
          {"project", "/n/pic.qlp"},
          {"project", "/n/fresh.qlp"}}},
        {"own files first, then project files",
         true,
         {A::Yes, A::Yes},
         {"/b.brc", "/n/fresh.qlp"},
         true,
         C::FilesElseNewProjectFiles,
         {},
         true,
         {{"brushes", "/b.brc"},
          {"project", "/work/t.qlp"},
          {"animation", "/work/anim.flc"},
          {"image", "/work/pic.png"},
          {"project", "/n/fresh.qlp"}}},
        {"own files first, then ask for an animation name",
         false,
         {A::Yes},
         {"/n/fresh.flc"},
         true,
         C::FilesElseAskForFileName,
         {},
         true,
         {{"project", "/work/t.qlp"},
          {"animation", "/work/anim.flc"},
          {"image", "/work/pic.png"},
          {"animation", "/n/fresh.flc"}}},
        {"a cancelled name stops the rest",
         false,
         {A::Yes},
         {""},
         true,
         C::NewProjectFiles,
         {},
         false,
         {{"project", "/work/t.qlp"}}},
        {"a failing save stops the rest",
         false,
         {A::Yes},
         {},
         true,
         C::FilesElseNewProjectFiles,
         {"/work/anim.flc"},
         false,
         {{"project", "/work/t.qlp"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        AddSaveAllProjects(f);
        f.workspace.Brushes().modified = c.brushesModified;
        f.services.messages.script.assign(c.answers.begin(), c.answers.end());
        f.prompter.names = c.dialogNames;
        f.prompter.optionsOk = c.optionsOk;
        f.prompter.choice = c.choice;
        f.io.failing.insert(c.failing.begin(), c.failing.end());

        // The argument is the plugin flag: passing true makes QueryExit refuse at once (see
        // Exit.RefusalsComeBeforeQuestions).
        EXPECT_EQ(f.workspace.QueryExit(false), c.goOn ? ExitVerdict::Accept : ExitVerdict::RefuseCancelled);
        EXPECT_EQ(f.io.saves, c.saves);
        EXPECT_EQ(f.services.messages.questions.size(), c.answers.size());
        EXPECT_EQ(f.services.messages.Errors().size(), c.failing.size());
        // Cancel on the brush question must leave the brush container marked modified.
        if (c.brushesModified && !c.answers.empty() && c.answers[0] == Answer::Cancel) {
            EXPECT_TRUE(f.workspace.Brushes().modified);
        }
        // Whatever failed or was not reached is still modified; what was saved is not.
        for (const TProject* p : f.workspace.Projects()) {
            bool saved = false;
            for (const auto& s : f.io.saves)
                saved =
                    saved || s.path == p->FileName() || s.path == p->animationFile || s.path == p->imageFile;
            if (ShortName(*p) != "clean.qlp") {
                EXPECT_EQ(p->IsModified(), !saved) << ShortName(*p);
            }
        }
    }
}

// The only modified project is titled, so it is saved straight to its file. No question is asked
// first and no options dialog appears. The unmodified untitled "u" is left alone.
TEST(SaveAllModified, MenuCommandDoesNotAskFirstAndSkipsOptionsWhenAllTitled) {
    Fixture f;
    f.Add({"t", true, true});
    f.Add({"u", false, false});
    EXPECT_TRUE(f.workspace.SaveAllModified(false));
    EXPECT_TRUE(f.services.messages.questions.empty());
    EXPECT_EQ(f.prompter.optionsShown, 0);
    EXPECT_EQ(f.io.saves, (std::vector<SaveRecord>{{"project", "/work/t.qlp"}}));
}

// An untitled one-frame project under FilesElseAskForFileName gets the image dialog, and the
// chosen name becomes its imageFile.
TEST(SaveAllModified, OneFrameProjectAsksForImageName) {
    Fixture f;
    f.Add({"one", true, false, {}, {}, 1});
    f.prompter.names = {"/n/one.png"};
    f.prompter.choice = SaveAllChoice::FilesElseAskForFileName;
    EXPECT_TRUE(f.workspace.SaveAllModified(false));
    EXPECT_EQ(f.prompter.asked, std::vector<std::string>{"image"});
    EXPECT_EQ(f.workspace.Projects()[0]->imageFile, "/n/one.png");
}

// Order of checks: the plugin refusal comes first, with its message. Then a busy project refuses
// exit before any save question, even though the project is modified. Once it is idle, answering
// No accepts the exit.
TEST(Exit, RefusalsComeBeforeQuestions) {
    Fixture f;
    TProject& p = f.Add({"a", true, true});
    EXPECT_EQ(f.workspace.QueryExit(true), ExitVerdict::RefusePluginRunning);
    ASSERT_EQ(f.services.messages.shown.size(), 1u);
    EXPECT_EQ(f.services.messages.shown[0].text, "A plugin is still running!");
    f.states[p.Id()] = 0;
    EXPECT_EQ(f.workspace.QueryExit(false), ExitVerdict::RefuseBusy);
    EXPECT_TRUE(f.services.messages.questions.empty());
    f.states[p.Id()] = kStateIdle;
    f.services.messages.script = {Answer::No};
    EXPECT_EQ(f.workspace.QueryExit(false), ExitVerdict::Accept);
}

// Exit stops what plays before it asks anything; a project still busy after that keeps the window open.
TEST(Exit, StopsPlaybackFirst) {
    Fixture f;
    TProject& p = f.Add({"a", true, false});
    int stops = 0;
    bool stopWorks = true;
    f.workspace.stopPlayback = [&] {
        ++stops;
        if (stopWorks) f.states[p.Id()] = kStateIdle;
    };
    f.states[p.Id()] = 0;
    EXPECT_EQ(f.workspace.QueryExit(false), ExitVerdict::Accept);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(f.states[p.Id()], kStateIdle);
    // Idle: nothing to stop.
    EXPECT_EQ(f.workspace.QueryExit(false), ExitVerdict::Accept);
    EXPECT_EQ(stops, 1);
    stopWorks = false;
    f.states[p.Id()] = 0;
    EXPECT_EQ(f.workspace.QueryExit(false), ExitVerdict::RefuseBusy);
    EXPECT_EQ(stops, 2);
}

// With b current, Cancel keeps all three tabs. No discards a and c, and b stays current. CloseAll
// answered No then empties the workspace and leaves no current project.
TEST(CloseAll, OthersKeepCurrentAndCancelKeepsAll) {
    Fixture f;
    for (const char* n : {"a", "b", "c"})
        f.Add({n, true, true});
    f.workspace.Activate(f.workspace.Projects()[1]);
    f.services.messages.script = {Answer::Cancel};
    EXPECT_FALSE(f.workspace.CloseAllOthers());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a.qlp", "b.qlp", "c.qlp"}));
    f.services.messages.script = {Answer::No};
    EXPECT_TRUE(f.workspace.CloseAllOthers());
    EXPECT_EQ(f.Names(), std::vector<std::string>{"b.qlp"});
    EXPECT_EQ(ShortName(*f.workspace.Current()), "b.qlp");
    f.services.messages.script = {Answer::No};
    EXPECT_TRUE(f.workspace.CloseAll());
    EXPECT_TRUE(f.workspace.Projects().empty());
    EXPECT_EQ(f.workspace.Current(), nullptr);
}

// ---- Tabs ----

TEST(Tabs, NextPreviousWrapAndMoveKeepsCurrent) {
    // Each Add makes the new project current, so after c is added, Next wraps from the last tab to
    // a and Previous wraps back from a to c. Move(2, 0) puts c first while it stays current. Index
    // 3 with three tabs and index -1 are rejected.
    Fixture f;
    f.Add({"a", false});
    f.workspace.NextProject(); // one tab: nothing
    EXPECT_EQ(ShortName(*f.workspace.Current()), "a");
    f.Add({"b", false});
    f.Add({"c", false});
    f.workspace.NextProject();
    EXPECT_EQ(ShortName(*f.workspace.Current()), "a");
    f.workspace.PreviousProject();
    EXPECT_EQ(ShortName(*f.workspace.Current()), "c");
    EXPECT_TRUE(f.workspace.Move(2, 0));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(ShortName(*f.workspace.Current()), "c");
    EXPECT_FALSE(f.workspace.Move(0, 3));
    EXPECT_FALSE(f.workspace.Move(-1, 0));
}

// A name with the .qlp extension is shown by itself. Row two, whose file name matches its
// animation, joins the animation and image names with '|'. A trailing '*' marks a modified
// project. ShortName always follows the file name alone.
TEST(Tabs, DisplayNames) {
    struct Row {
        std::string fileName, animation, image;
        bool modified;
        std::string shown;
    };
    const Row rows[] = {
        {"/p/x.qlp", "/a/y.flc", "", false, "x.qlp"},
        {"y.flc", "/a/y.flc", "/i/z.png", true, "y.flc|z.png*"},
        {"z.png", "", "/i/z.png", false, "z.png"},
        {"untitled", "", "", true, "untitled*"},
    };
    for (const auto& r : rows) {
        TProject p;
        p.SetFileName(r.fileName);
        p.animationFile = r.animation;
        p.ColorFrame(1)->fileName = r.image;
        p.SetModified(r.modified);
        EXPECT_EQ(p.DisplayName(), r.shown);
        EXPECT_EQ(ShortName(p), FileNamePart(r.fileName));
    }
}

// ---- Recent files ----

TEST(RecentFilesList, LimitAndMoveToFront) {
    // The list is capped at 25 entries, newest first. The 26th add drops /f1 from the back.
    // Re-adding /f10 moves it to the front instead of duplicating it, so the size stays 25.
    RecentFiles recent;
    for (int i = 1; i <= 25; ++i)
        recent.Add("/f" + std::to_string(i));
    ASSERT_EQ(recent.Entries().size(), 25u);
    EXPECT_EQ(recent.Entries().back(), "/f1");
    recent.Add("/f26");
    ASSERT_EQ(recent.Entries().size(), 25u);
    EXPECT_EQ(recent.Entries().front(), "/f26");
    EXPECT_EQ(recent.Entries().back(), "/f2"); // the oldest dropped
    recent.Add("/f10");
    ASSERT_EQ(recent.Entries().size(), 25u);
    EXPECT_EQ(recent.Entries()[0], "/f10");
    EXPECT_EQ(recent.Entries()[1], "/f26");
    EXPECT_EQ(std::count(recent.Entries().begin(), recent.Entries().end(), "/f10"), 1);
}

// a.flc loads and is recorded. bad.png fails and is not recorded. Saving to a.qlp puts that path
// at the front.
TEST(RecentFilesList, SuccessfulLoadsAndSavesAreAdded) {
    Fixture f;
    f.io.failing.insert("/x/bad.png");
    f.workspace.OpenPath("/x/a.flc");
    f.workspace.OpenPath("/x/bad.png");
    f.workspace.SaveProjectTo(*f.workspace.Current(), "/x/a.qlp");
    EXPECT_EQ(f.workspace.Recent().Entries(), (std::vector<std::string>{"/x/a.qlp", "/x/a.flc"}));
}

// ---- Opening files ----

class TempDir {
public:
    // mkdtemp creates the directory and rewrites the trailing XXXXXX in the buffer it is given, so
    // it needs the writable copy in `pattern`.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "mainwin_test_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    // Removes the whole tree, including any files the tests wrote into it.
    ~TempDir() { fs::remove_all(path_); }
    // Returns a string, so `dir / "f"` can be passed straight to functions that take std::string
    // paths.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Binary mode writes the bytes unchanged. The temporary stream closes at the end of the statement,
// so the file is complete before the test reads it.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(ProjectFileIdentification, Table) {
    TempDir dir;
    struct Row {
        const char* what;
        std::string content;
        std::string type;
        bool error;
    };
    const Row rows[] = {
        {"ident line anywhere in the head", "; comment\n[_ident_ql_project]\n", "qlp", false},
        {"settings section first", "[settings]\nx=1\n", "qlp", false},
        {"zip archive", std::string("PK\x03\x04", 4) + "rest", "qlpzip", false},
        {"ident beyond 4096 bytes is not seen", std::string(5000, ' ') + "[_ident_ql_project]", "", false},
        {"other text", "hello", "", false},
        {"empty file", "", "", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = dir / "f";
        WriteFile(path, r.content);
        std::string error;
        EXPECT_EQ(IdentifyProjectFile(path, error), r.type);
        EXPECT_EQ(!error.empty(), r.error);
    }
    std::string error;
    EXPECT_EQ(IdentifyProjectFile(dir / "missing", error), "");
    EXPECT_EQ(error, "Error opening File! [" + (dir / "missing") + "]");
}

// Processed in order: broken.flc fails (error shown) and the rest continue. b.png opens as an
// image project. p.qlp is recognised by content and opens as a saved project. notes.txt gets the
// unknown-type message. gone.dat gives a warning. The deque is drained, leaving two projects and
// three messages.
TEST(PendingOpen, UnreadableFirstFileStillOpensTheOthers) {
    TempDir dir;
    Fixture f;
    WriteFile(dir / "p.qlp", "[_ident_ql_project]\n");
    WriteFile(dir / "notes.txt", "plain text");
    f.io.failing.insert("/x/broken.flc");
    std::deque<std::string> pending = {"/x/broken.flc", "/x/b.png", dir / "p.qlp", dir / "notes.txt",
                                       dir / "gone.dat"};
    f.workspace.OpenPending(pending, nullptr);
    EXPECT_TRUE(pending.empty());
    ASSERT_EQ(f.workspace.Projects().size(), 2u);
    EXPECT_EQ(f.workspace.Projects()[0]->imageFile, "/x/b.png");
    EXPECT_TRUE(f.workspace.Projects()[1]->saved);
    const auto& shown = f.services.messages.shown;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Error reading File! [/x/broken.flc]");
    EXPECT_EQ(shown[1].text, "Unknown File type! (" + (dir / "notes.txt") + ")");
    EXPECT_EQ(shown[2].kind, MessageKind::Warning);
    EXPECT_EQ(shown[2].text, "Error opening File! [" + (dir / "gone.dat") + "]");
}

// Cancel takes effect after the first poll, so a.png opens and b.png and c.png stay queued for a
// later call.
TEST(PendingOpen, CancelStopsBetweenFiles) {
    Fixture f;
    f.services.progress.cancelAfterPolls = 1;
    std::deque<std::string> pending = {"/a.png", "/b.png", "/c.png"};
    f.workspace.OpenPending(pending, &f.services.progress);
    EXPECT_EQ(f.workspace.Projects().size(), 1u);
    EXPECT_EQ(pending.size(), 2u);
}

// ---- Session file ----

TEST(SessionFile, RoundTripKeepsPositionsAndKinds) {
    // count covers all five projects. Only those with a usable file are listed: the project file
    // of t, the animation of anim, and the one-frame image of pic. Keys keep tab positions (0, 2,
    // 3), so the listed entries keep their place. A space in a path is written as is. The missing
    // cfg folder is created.
    TempDir dir;
    Fixture f;
    f.Add({"t", false, true});
    f.Add({"nothing", true}); // no file at all: counted, not listed
    f.Add({"anim", false, false, "/a/x y.flc", {}, 4});
    f.Add({"pic", false, false, {}, "/i/p.png", 1});
    f.Add({"multi", false, false, {}, "/i/m.png", 3}); // several frames: not an image
    f.workspace.Brushes().fileName = "/b/set.brc";
    std::string path = dir / "cfg/session.cfg";
    ASSERT_EQ(f.workspace.WriteSession(path), "");

    Session back;
    ASSERT_TRUE(ReadSessionFile(path, back));
    EXPECT_EQ(back.count, 5);
    EXPECT_EQ(back.Paths(), (std::vector<std::string>{"/work/t.qlp", "/a/x y.flc", "/i/p.png"}));
    EXPECT_EQ(back.brushContainer, "/b/set.brc");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("project.file.0=/work/t.qlp\n"), std::string::npos);
    EXPECT_NE(text.find("project.animation.2=/a/x y.flc\n"), std::string::npos);
    EXPECT_NE(text.find("project.image.3=/i/p.png\n"), std::string::npos);
    // Written through a temporary file that was renamed: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "cfg"), fs::directory_iterator()), 1);
}

// When no project has a file to remember, writing the session removes the old file and still
// reports success.
TEST(SessionFile, NothingToRememberDeletesTheFile) {
    TempDir dir;
    Fixture f;
    std::string path = dir / "session.cfg";
    WriteFile(path, "[projects]\ncount=1\nproject.file.0=/old.qlp\n");
    f.Add({"nothing", true});
    ASSERT_EQ(f.workspace.WriteSession(path), "");
    EXPECT_FALSE(fs::exists(path));
}

// The reader ignores case in section and key names and accepts CRLF line ends. It skips an index
// that is not a number, an index not below count (5 with count 2), and a line without '='. A
// missing file makes it return false.
TEST(SessionFile, ReaderIgnoresJunkAndEntriesBeyondCount) {
    TempDir dir;
    std::string path = dir / "s.cfg";
    WriteFile(path, "[Projects]\r\nCOUNT=2\r\nproject.file.0=/a.qlp\r\nproject.image.x=/bad\r\n"
                    "project.image.5=/beyond.png\r\nnoequals\r\nproject.animation.1=/b.flc\r\n");
    Session s;
    ASSERT_TRUE(ReadSessionFile(path, s));
    EXPECT_EQ(s.Paths(), (std::vector<std::string>{"/a.qlp", "/b.flc"}));
    EXPECT_FALSE(ReadSessionFile(dir / "missing", s));
}

// Yes: the question lists the files in index order, both projects open, the brush container is
// loaded, and the file is kept. The second block reuses that file: No opens nothing, deletes the
// file, and returns false.
TEST(SessionFile, OfferedSessionReloadsOrIsDeleted) {
    TempDir dir;
    std::string path = dir / "session.cfg";
    const std::string content =
        "[projects]\ncount=2\nproject.image.0=/i/a.png\nproject.animation.1=/a/b.flc\n"
        "[brushes]\nbrushContainer=/b/c.brc\n";
    {
        Fixture f;
        WriteFile(path, content);
        f.services.messages.script = {Answer::Yes};
        EXPECT_TRUE(f.workspace.OfferSession(path));
        ASSERT_EQ(f.services.messages.questions.size(), 1u);
        EXPECT_EQ(f.services.messages.questions[0],
                  "There is a saved session. Reload?\n\nFiles:\n/i/a.png\n/a/b.flc\n");
        EXPECT_EQ(f.workspace.Projects().size(), 2u);
        EXPECT_EQ(f.io.brushLoads, std::vector<std::string>{"/b/c.brc"});
        EXPECT_TRUE(fs::exists(path));
    }
    {
        Fixture f;
        f.services.messages.script = {Answer::No};
        EXPECT_FALSE(f.workspace.OfferSession(path));
        EXPECT_TRUE(f.workspace.Projects().empty());
        EXPECT_FALSE(fs::exists(path));
    }
}

// An absolute XDG_CONFIG_HOME is used as the base. A relative value is ignored in favour of a
// ".config" path. The variable is restored at the end; the checks are EXPECTs, so a failure does
// not skip the restore.
TEST(SessionFile, FolderFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdgcfg", 1);
    EXPECT_EQ(UserConfigFolder(), "/tmp/xdgcfg/Ostrel/Quillet 6");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_NE(UserConfigFolder().find("/.config/Ostrel/Quillet 6"), std::string::npos);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// ---- Emergency backups ----

TEST(EmergencyBackups, UniqueNamesAndProjectsUntouched) {
    // Two projects are modified, a and b, so each call writes two backups. Two calls in quick
    // succession still give four distinct names, all in the given folder. Projects keep their file
    // names and modified flags, and the recent list stays empty.
    TempDir dir;
    Fixture f;
    f.Add({"a", true, true});
    f.Add({"clean", false, true});
    f.Add({"b", true});
    std::string folder = dir / "data/Ostrel";
    auto first = f.workspace.WriteEmergencyBackups(folder);
    auto second = f.workspace.WriteEmergencyBackups(folder); // same clock second: still fresh names
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), 4u);
    for (const auto& p : all)
        EXPECT_EQ(fs::path(p).parent_path(), fs::path(folder));
    EXPECT_EQ(f.workspace.Projects()[0]->FileName(), "/work/a.qlp");
    EXPECT_TRUE(f.workspace.Projects()[0]->IsModified());
    EXPECT_TRUE(f.workspace.Projects()[2]->IsModified());
    EXPECT_TRUE(f.workspace.Recent().Entries().empty());
}

} // namespace
} // namespace quillet
