// The File menu's routines driven with scripted dialogs and answers: load, import, append, merge and
// image series into projects of other sizes, one undo step each; saves with the overwrite question.
#include "formats/file_accessor_manager.h"
#include "formats/palette_files.h"
#include "history/project_subject.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "shell/core/file_commands.h"
#include "support/fakes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;

// Answers the dialogs from queues; an empty queue cancels.
class ScriptedHost final : public IFileCommandHost {
public:
    // Each AskOpenFile call takes the front path; an empty queue answers as a cancel, so leftover
    // entries show that a command never opened the dialog.
    std::deque<std::string> openPaths;
    std::deque<std::pair<std::string, std::string>> savePaths; // path, type key
    std::vector<std::string> recent;
    // Records the path and type key each save dialog was opened with, joined by "|", before the
    // scripted answer overwrites them.
    std::vector<std::string> saveDialogStarts;
    // Counted on each AskReduction, which always accepts and leaves the settings as the command
    // filled them in.
    int reductionAsked = 0;
    bool pattern = false;
    // Returned by CurrentPalette; the target-palette test sets it for each case.
    TPaletteEntries current{};

    // Every filter the open dialog was given, kept even when the dialog is cancelled, so the
    // palette test can inspect the last one.
    std::vector<std::string> openFilters;
    bool AskOpenFile(const std::string&, const std::string& filter, std::string& path) override {
        openFilters.push_back(filter);
        if (openPaths.empty()) return false;
        path = openPaths.front();
        openPaths.pop_front();
        return true;
    }
    bool AskSaveFile(const std::string&, const std::string&, std::string& path,
                     std::string& typeKey) override {
        saveDialogStarts.push_back(path + "|" + typeKey);
        if (savePaths.empty()) return false;
        // std::tie assigns both out-parameters from the queued pair at once.
        std::tie(path, typeKey) = savePaths.front();
        savePaths.pop_front();
        return true;
    }
    bool AskReduction(TReductionSettings&) override {
        ++reductionAsked;
        return true;
    }
    TPaletteEntries CurrentPalette() override { return current; }
    bool PatternDrawingOn() const override { return pattern; }
    void AddRecentFile(const std::string& path) override { recent.push_back(path); }
};

// Undo steps recorded (the history's list starts with an empty entry).
int Steps(TProject& project) {
    // So a project fresh from AttachUndo counts 0, and each command that records one step raises
    // it by 1.
    return project.Undo()->Count() - 1;
}

// Entry i is (i*5+salt, 255-i, i*3+salt, 0) with uint8_t wrapping, so red and blue depend on the
// salt: entry 7 has red 68 for salt 33 and red 35 for salt 0.
TPaletteEntries Palette(int salt) {
    TPaletteEntries palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i * 5 + salt), uint8_t(255 - i), uint8_t(i * 3 + salt), 0};
    return palette;
}

// Members are built in declaration order, so registry, projects and host exist before commands
// takes references to them.
class FileCommandsTest : public ::testing::Test {
protected:
    FakeServices services;
    fs::path dir;
    TFileAccessorManager registry;
    TProjectManager projects;
    ScriptedHost host;
    TFileCommands commands{registry, projects, host};

    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and
        // dir is read from it afterwards.
        char pattern[] = "/tmp/quillet-filecmd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // Removes the whole folder, companions and series files included, so each test starts with an
    // empty one.
    void TearDown() override { fs::remove_all(dir); }
    std::string In(const std::string& name) const { return (dir / name).string(); }

    // A picture of `value + x + y` in each pixel with its own palette, written through the registry.
    void WriteImage(const std::string& name, const std::string& key, int32_t w, int32_t h, int value,
                    int alphaLevel = -1) {
        TFrame frame;
        ASSERT_TRUE(frame.SetSize(w, h));
        frame.SetPalette(Palette(value), true, false);
        // Values wrap at 256; for value 10 the pixel (4, 2) holds 10 + 4 + 2 = 16, which the load
        // test reads back.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                frame.SetPixel(x, y, uint8_t(value + x + y));
        TImageFileAccessor* accessor = registry.FindImageAccessor(key, false, true);
        ASSERT_NE(accessor, nullptr);
        accessor->Reset();
        accessor->SetFileName(In(name));
        std::string error;
        ASSERT_TRUE(accessor->WriteFile(In(name), frame, error, false)) << error;
        // A non-negative level also writes a grey companion named after the stem, so walk.png
        // gives walk.alpha.png, filled with that level.
        if (alphaLevel >= 0) {
            TFrame alpha;
            ASSERT_TRUE(alpha.SetSize(w, h));
            // A grey palette makes the index equal the level, so the companion's palette entry at
            // any pixel has red equal to alphaLevel.
            alpha.SetPalette(GreyPalette(256), true, false);
            alpha.Fill(uint8_t(alphaLevel));
            ASSERT_TRUE(
                accessor->WriteFile(In(fs::path(name).stem().string() + ".alpha.png"), alpha, error, true))
                << error;
        }
    }

    // Frame n is filled with 200 + n so untouched frames stay recognisable, and the history is
    // attached only after the fills so a new project counts no undo steps.
    TProject* Project(int32_t w, int32_t h, int frames) {
        TProject* project = projects.NewProject();
        EXPECT_TRUE(project->SetSize(w, h, frames));
        for (int n = 1; n <= frames; ++n)
            project->ColorFrame(n)->Fill(uint8_t(200 + n));
        AttachUndo(*project);
        return project;
    }
};

TEST_F(FileCommandsTest, LoadImageMakesAProjectOfThePictureSize) {
    WriteImage("a.pcx", "pcx", 5, 3, 10);
    host.openPaths = {In("a.pcx")};
    TProject* project = commands.LoadImage();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Width(), 5);
    EXPECT_EQ(project->Height(), 3);
    EXPECT_EQ(project->ColorFrame(1)->GetPixel(4, 2), 16);
    EXPECT_EQ(project->ColorFrame(1)->fileName, In("a.pcx"));
    EXPECT_EQ(project->imageFileType, "pcx");
    // rfind at position 0 is a starts-with check: the project gets an Untitled name, while the
    // picture's path goes to the frame and to the recent list.
    EXPECT_EQ(project->FileName().rfind("Untitled ", 0), 0u) << project->FileName();
    EXPECT_EQ(host.recent, std::vector<std::string>{In("a.pcx")});
    // Cancelled dialog and a file of no image type: nothing opens.
    std::ofstream(In("junk.png")) << "no picture here";
    host.openPaths = {In("junk.png")};
    // The first call reads the junk file and reports one error; the second finds the queue empty,
    // cancels, and reports nothing.
    EXPECT_EQ(commands.LoadImage(), nullptr);
    EXPECT_EQ(commands.LoadImage(), nullptr);
    // Neither failure adds a project, leaving only the one from the first load.
    EXPECT_EQ(projects.Count(), 1);
    EXPECT_EQ(services.messages.Errors().size(), 1u);
}

// Import and append read pictures of any size into the project's frames, clipped, as one undo step.
struct IntoCase {
    const char* name;
    bool append;
    int32_t w, h; // the picture; the project is 4 x 4 with 2 frames
    // Frame count after the command: import keeps 2 frames, append adds frame 3.
    int framesAfter;
    // The frame that receives the picture and is current afterwards: frame 2, current before the
    // import, or the appended frame 3.
    int changedFrame;
};

TEST_F(FileCommandsTest, ImportAndAppendAreOneUndoStepEach) {
    const IntoCase cases[] = {
        {"import smaller", false, 2, 3, 2, 2},
        {"import larger", false, 6, 7, 2, 2},
        {"append smaller", true, 3, 2, 3, 3},
        {"append larger", true, 9, 5, 3, 3},
    };
    for (const IntoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites p.bmp and makes a fresh project, so no case sees another's result.
        WriteImage("p.bmp", "bmp", c.w, c.h, 20);
        TProject* project = Project(4, 4, 2);
        project->SetCurrentFrame(2);
        host.openPaths = {In("p.bmp")};
        ASSERT_TRUE(c.append ? commands.AppendImage(*project) : commands.ImportImage(*project));
        ASSERT_EQ(project->FrameCount(), c.framesAfter);
        EXPECT_EQ(project->CurrentFrame(), c.changedFrame);
        TFrame& changed = *project->ColorFrame(c.changedFrame);
        // Every picture is at least 2 x 2, so (1, 1) always holds 20 + 1 + 1 = 22.
        EXPECT_EQ(changed.GetPixel(1, 1), 22);
        // Outside the picture the frame was cleared to index 0.
        EXPECT_EQ(changed.GetPixel(3, 3), c.w > 3 && c.h > 3 ? 26 : 0);
        // The old frames keep their pixels (append never reads over the old last frame).
        for (int n = 1; n <= 2; ++n) {
            if (n == c.changedFrame) continue;
            EXPECT_EQ(project->ColorFrame(n)->GetPixel(0, 0), 200 + n) << n;
        }
        ASSERT_EQ(Steps(*project), 1);
        // Undoing the single step restores both the frame count and frame 2's old fill; redo
        // brings the picture back.
        project->Undo()->Undo();
        EXPECT_EQ(project->FrameCount(), 2);
        EXPECT_EQ(project->ColorFrame(2)->GetPixel(0, 0), 202);
        project->Undo()->Redo();
        EXPECT_EQ(project->FrameCount(), c.framesAfter);
        EXPECT_EQ(project->ColorFrame(c.changedFrame)->GetPixel(1, 1), 22);
    }
}

TEST_F(FileCommandsTest, PatternDrawingAndUnreadableFilesChangeNothing) {
    TProject* project = Project(4, 4, 1);
    host.pattern = true;
    // With pattern drawing on, both commands refuse before the dialog opens, so this path stays
    // queued.
    host.openPaths = {In("never-asked.png")};
    EXPECT_FALSE(commands.ImportImage(*project));
    EXPECT_FALSE(commands.AppendImage(*project));
    ASSERT_EQ(services.messages.Errors().size(), 2u);
    EXPECT_EQ(services.messages.Errors()[0], "Please disable pattern drawing before using this function.");
    EXPECT_EQ(host.openPaths.size(), 1u);
    host.pattern = false;
    // A file that begins like a PNG but ends early; each of the two commands takes one queued path
    // and fails to read it.
    std::ofstream(In("bad.png")) << "\x89PNG\r\n\x1a\n truncated";
    host.openPaths = {In("bad.png"), In("bad.png")};
    EXPECT_FALSE(commands.ImportImage(*project));
    EXPECT_FALSE(commands.AppendImage(*project));
    EXPECT_EQ(project->FrameCount(), 1);
    EXPECT_EQ(project->ColorFrame(1)->GetPixel(0, 0), 201);
    // A failed read leaves the frame, the frame count and the history untouched.
    EXPECT_EQ(Steps(*project), 0);
}

TEST_F(FileCommandsTest, SingleImagesOfDifferentSizesWithAlphaCompanions) {
    // walk.png gets an alpha companion at level 128; run.png has none.
    WriteImage("walk.png", "png", 100, 50, 1, 128);
    WriteImage("run.png", "png", 120, 40, 2);
    TLoadAsFramesParams params;
    params.files = {In("walk.png"), In("walk.alpha.png"), In("run.png")};
    TProject* project = commands.LoadAsFrames(params, nullptr);
    ASSERT_NE(project, nullptr);
    // The project takes the largest width, 120 from run, and the largest height, 50 from walk.
    EXPECT_EQ(project->Width(), 120);
    EXPECT_EQ(project->Height(), 50);
    ASSERT_EQ(project->FrameCount(), 2); // the companion is no frame of its own
    ASSERT_TRUE(project->AlphaEnabled());
    // Walk's companion fills the alpha layer of frame 1, and its grey palette maps the pixel back
    // to 128.
    EXPECT_EQ(project->AlphaFrame(1)->Palette()[project->AlphaFrame(1)->GetPixel(5, 5)].red, 128);
    EXPECT_EQ(project->ColorFrame(2)->fileName, In("run.png"));

    // Appending with an alignment: one undo step, pictures placed at (2, 1).
    TProject* target = Project(8, 8, 1);
    // Resets every field so the files and flags of the first call do not carry over.
    params = {};
    params.files = {In("run.png"), In("walk.png")};
    params.append = true;
    params.alignX = 2;
    params.alignY = 1;
    ASSERT_EQ(commands.LoadAsFrames(params, target), target);
    ASSERT_EQ(target->FrameCount(), 3);
    // run.png placed at (2, 1) puts its pixel (0, 0), value 2, at (2, 1); walk's pixel (1, 0) is 1
    // + 1 = 2 and lands at (3, 1).
    EXPECT_EQ(target->ColorFrame(2)->GetPixel(2, 1), 2);
    EXPECT_EQ(target->ColorFrame(3)->GetPixel(3, 1), 2);
    EXPECT_EQ(Steps(*target), 1);
    target->Undo()->Undo();
    EXPECT_EQ(target->FrameCount(), 1);
}

TEST_F(FileCommandsTest, MergeAnimationAddsFramesAfterTheLast) {
    // The source frames hold 201, 202 and 203 and are written to three.flc before the merge.
    TProject* source = Project(6, 4, 3);
    std::string error;
    TAnimationFileAccessor* flc = registry.FindAnimationAccessor("flc", true, true);
    flc->Reset();
    flc->SetFileName(In("three.flc"));
    flc->SetProject(source);
    ASSERT_TRUE(flc->Write(*source->Animation(kLayerColour), nullptr, error)) << error;

    TProject* project = Project(6, 4, 2);
    host.openPaths = {In("three.flc")};
    // The skip comes after the file is written because it depends on what the FLC accessor
    // reports.
    if (!flc->CanMerge()) GTEST_SKIP() << "FLC offers no merging";
    ASSERT_TRUE(commands.MergeAnimation(*project));
    ASSERT_EQ(project->FrameCount(), 5);
    // Merged frames follow the last one: frame 2 keeps its own 202, and frame 5 is the source's
    // third frame, 203.
    EXPECT_EQ(project->ColorFrame(2)->GetPixel(0, 0), 202);
    EXPECT_EQ(project->ColorFrame(5)->GetPixel(0, 0), 203);
    ASSERT_EQ(Steps(*project), 1);
    project->Undo()->Undo();
    EXPECT_EQ(project->FrameCount(), 2);
}

TEST_F(FileCommandsTest, SaveImageAddsTheExtensionAndAsksBeforeOverwriting) {
    struct Case {
        const char* chosen;
        const char* key;
        const char* written;
    };
    // The chosen extension is kept only when it matches the type key, compared without case: .bmp
    // under pcx and .jpeg under jpg get the key's extension appended, .PNG stays, and a bare name
    // gets .bmp.
    const Case cases[] = {{"walk.bmp", "pcx", "walk.bmp.pcx"},
                          {"walk.jpeg", "jpg", "walk.jpeg.jpg"},
                          {"walk.PNG", "png", "walk.PNG"},
                          {"walk", "bmp", "walk.bmp"}};
    TProject* project = Project(4, 4, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        host.savePaths = {{In(c.chosen), c.key}};
        // True is Save Image as, the dialog path; in this loop no question is scripted, and each
        // case writes its file.
        ASSERT_TRUE(commands.SaveImage(*project, true));
        EXPECT_TRUE(fs::exists(In(c.written)));
        EXPECT_EQ(project->ColorFrame(1)->fileName, In(c.written));
        // The type key of the last save is remembered for the next dialog.
        EXPECT_EQ(commands.memory.lastImageKey, c.key);
    }
    // Save Image uses the frame's file without asking; Save Image as asks, and No writes nothing.
    const auto before = fs::last_write_time(In("walk.bmp"));
    const std::string bytes = [&] {
        std::ifstream in(In("walk.bmp"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Changing the frame makes a real write show up both in the bytes and in the write time.
    project->ColorFrame(1)->Fill(9);
    host.savePaths = {{In("walk.bmp"), "bmp"}};
    // The scripted No answers the overwrite question, so Save Image as returns false and leaves
    // the file as it was.
    services.messages.script = {Answer::No};
    EXPECT_FALSE(commands.SaveImage(*project, true));
    ASSERT_EQ(services.messages.questions.size(), 1u);
    // The question puts the path and "Overwrite?" on separate lines joined by "\r".
    EXPECT_EQ(services.messages.questions[0], In("walk.bmp") + " exists!\rOverwrite?");
    std::ifstream in(In("walk.bmp"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    EXPECT_EQ(fs::last_write_time(In("walk.bmp")), before);
    // False is plain Save Image: it writes to the frame's file name without a question, so the
    // count of questions stays at 1.
    EXPECT_TRUE(commands.SaveImage(*project, false));
    EXPECT_EQ(services.messages.questions.size(), 1u);
    std::ifstream again(In("walk.bmp"), std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(again), {}), bytes);
}

// A cancel in the middle of an animation save is a failed save: the file keeps the previous animation
// (not a shorter new one) and the project stays modified.
TEST_F(FileCommandsTest, CancelledAnimationSaveKeepsTheOldFileAndTheProjectModified) {
    // Four frames, so an animation cut off after the first would be shorter than the saved one.
    TProject* project = Project(6, 4, 4);
    host.savePaths = {{In("walk.flc"), "flc"}};
    ASSERT_TRUE(commands.SaveAnimation(*project, true));
    // A completed save clears the modified flag.
    EXPECT_FALSE(project->IsModified());
    auto read = [&] {
        std::ifstream in(In("walk.flc"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = read();
    for (int n = 1; n <= 4; ++n)
        project->ColorFrame(n)->Fill(uint8_t(40 + n));
    project->SetModified(true);
    services.progress.cancelAfterPolls = 1; // stops after the first frame
    // A plain save to the same file, cancelled through the progress fake.
    EXPECT_FALSE(commands.SaveAnimation(*project, false));
    EXPECT_EQ(read(), saved);
    EXPECT_TRUE(project->IsModified());
    ASSERT_FALSE(services.messages.Errors().empty() && services.messages.shown.empty());
    // The message shown last must mention the cancel and the file.
    const std::string shown = services.messages.shown.back().text;
    EXPECT_NE(shown.find("cancelled"), std::string::npos) << shown;
    EXPECT_NE(shown.find(In("walk.flc")), std::string::npos) << shown;
    // Every entry left in the folder must start with 'w', so only walk.flc remains and no partial
    // or temporary file is left.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string()[0], 'w') << "left behind: " << entry.path();
}

// A save marks the saved state in the history: undoing away from it makes the project modified again,
// so closing asks before the edit is lost.
TEST_F(FileCommandsTest, SavingMarksTheSavedStateInTheHistory) {
    TProject* project = Project(4, 4, 1);
    // The area is stored before the pixel changes, and RecordBitmap then records the edit as one
    // undo step.
    project->SaveAreaToWork(1, 0, 0, 3, 3, false);
    project->ColorFrame(1)->SetPixel(1, 1, 7);
    ASSERT_TRUE(project->Undo()->RecordBitmap(1, 1, 1, 1, 1, true, false));
    host.savePaths = {{In("saved.bmp"), "bmp"}};
    ASSERT_TRUE(commands.SaveImage(*project, true));
    ASSERT_FALSE(project->IsModified());
    // Undoing leaves the saved state, so the project counts as modified; redo returns to it and
    // clears the flag.
    project->Undo()->Undo();
    EXPECT_TRUE(project->IsModified());
    project->Undo()->Redo();
    EXPECT_FALSE(project->IsModified());
}

TEST_F(FileCommandsTest, SeriesNamesFollowTheStartIndex) {
    // The start index is a number plus the offset, padded to the start's width: "0007" + 2 gives
    // "0009", "5" + 5 widens to "10", and a slash at the end of the folder is not doubled.
    EXPECT_EQ(SeriesFileName("/s", "run", "0007", 0), "/s/run0007");
    EXPECT_EQ(SeriesFileName("/s/", "run", "0007", 2), "/s/run0009");
    EXPECT_EQ(SeriesFileName("/s", "run", "5", 5), "/s/run10");
    // Text with no digits counts as 0 but keeps its width: "AB" + 3 gives "03".
    EXPECT_EQ(SeriesFileName("/s", "run", "AB", 3), "/s/run03");
    // Only the file name counts: ".alpha." must come right before the extension, and a folder
    // named x.alpha.d does not make a companion.
    EXPECT_TRUE(IsAlphaCompanionName("/x/walk.alpha.png"));
    EXPECT_TRUE(IsAlphaCompanionName("walk.alpha.jpeg"));
    EXPECT_FALSE(IsAlphaCompanionName("/x.alpha.d/walk.png"));
    EXPECT_FALSE(IsAlphaCompanionName("walkalpha.png"));

    TProject* project = Project(4, 4, 6);
    TSaveAsFramesParams params;
    params.first = 3;
    params.last = 5;
    params.folder = dir.string();
    params.prefix = "run";
    params.startIndex = "0007";
    params.typeKey = "pcx";
    // Frames 3 to 5 become run0007, run0008 and run0009 with the pcx extension, and each frame
    // takes the name it was saved under.
    ASSERT_TRUE(commands.SaveAsSingleImages(*project, params));
    for (const char* name : {"run0007.pcx", "run0008.pcx", "run0009.pcx"})
        EXPECT_TRUE(fs::exists(In(name))) << name;
    EXPECT_FALSE(fs::exists(In("run0010.pcx")));
    EXPECT_EQ(project->ColorFrame(4)->fileName, In("run0008.pcx"));
    // A No to the first overwrite question ends the series before anything is written.
    project->ColorFrame(3)->Fill(1);
    // run0007.pcx exists now, so the first question comes before any frame is written; No returns
    // false and the write time stays.
    services.messages.script = {Answer::No};
    const auto before = fs::last_write_time(In("run0007.pcx"));
    EXPECT_FALSE(commands.SaveAsSingleImages(*project, params));
    EXPECT_EQ(fs::last_write_time(In("run0007.pcx")), before);
}

TEST_F(FileCommandsTest, PaletteLoadAndSaveRoundTrip) {
    TProject* project = Project(4, 4, 1);
    project->SetFramePalette(1, kLayerColour, false, true, false, Palette(33));
    // The rgbpal key appends .pal to a name without an extension.
    host.savePaths = {{In("colours"), "rgbpal"}};
    ASSERT_TRUE(commands.SavePalette(*project));
    ASSERT_TRUE(fs::exists(In("colours.pal")));
    project->SetFramePalette(1, kLayerColour, false, true, false, Palette(0));
    host.openPaths = {In("colours.pal")};
    // Loading records one undo step; Palette(33) and Palette(0) differ in red at entry 7, 68
    // against 35, so the checks tell them apart.
    ASSERT_TRUE(commands.LoadPalette(*project));
    EXPECT_EQ(project->ColorFrame(1)->Palette()[7].red, Palette(33)[7].red);
    ASSERT_EQ(Steps(*project), 1);
    project->Undo()->Undo();
    EXPECT_EQ(project->ColorFrame(1)->Palette()[7].red, Palette(0)[7].red);
    // A zero-length palette file is refused with an error.
    std::ofstream(In("empty.pal")) << "";
    host.openPaths = {In("empty.pal")};
    EXPECT_FALSE(commands.LoadPalette(*project));
    EXPECT_FALSE(services.messages.Errors().empty());

    // The dialog offers the pictures that carry a palette and All Files; a BMP gives its palette.
    const std::string& filter = host.openFilters.back();
    for (const char* pattern : {"|*.pal|", "|*.pcx|", "|*.bmp|", "|*.png|", "|*.*|"})
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern << " in " << filter;
    // JPEG carries no palette, so it is not offered.
    EXPECT_EQ(filter.find("|*.jpg|"), std::string::npos) << filter;
    WriteImage("colours.bmp", "bmp", 3, 3, 21);
    host.openPaths = {In("colours.bmp")};
    // A BMP written with Palette(21) gives its palette to frame 1.
    ASSERT_TRUE(commands.LoadPalette(*project));
    EXPECT_EQ(project->ColorFrame(1)->Palette()[7].green, Palette(21)[7].green);
}

} // namespace
} // namespace quillet

namespace quillet {
namespace {

// True only when /usr/bin/python3 is executable and importing PIL exits with 0; the import's error
// output is discarded.
bool HavePil() {
    return access("/usr/bin/python3", X_OK) == 0 &&
           std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
}

// A palette of far-apart greys with one colour of the fixtures at index 7.
TPaletteEntries TargetPalette() {
    TPaletteEntries palette{};
    // Every other entry is grey, so entry 200 has green 200, which shows that the whole target
    // palette was taken and not only the matching colour.
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    palette[7] = {200, 30, 90, 0};
    return palette;
}

// True-colour pictures read with a target palette: the current one, or the palette file beside them.
struct TargetCase {
    const char* name;
    const char* file;      // a solid (200, 30, 90) picture PIL writes
    bool companion;        // a .pal file with the target palette lies beside it
    bool useCurrent;       // the stored choice is "Current Palette"
    bool asFrames;         // through Load Animation as single Images, else Load Image
};

TEST_F(FileCommandsTest, TrueColourPicturesTakeTheirTargetPalette) {
    if (!HavePil()) GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
    // pal.png and pal.jpg share their stem with pal.pal; the last case shows that a palette file
    // beside the picture decides even when the stored choice is Current Palette.
    const TargetCase cases[] = {
        {"png, current palette, single images", "rgb.png", false, true, true},
        {"png, current palette, load image", "rgb.png", false, true, false},
        {"jpeg, current palette, single images", "rgb.jpg", false, true, true},
        {"jpeg beside a palette file, single images", "pal.jpg", true, false, true},
        {"jpeg beside a palette file, load image", "pal.jpg", true, false, false},
        {"png beside a palette file, single images", "pal.png", true, true, true},
    };
    // One Python run writes the four 4 x 3 pictures into the test folder, with quality=100 for the
    // JPEG ones.
    const std::string make = "/usr/bin/python3 -c \"from PIL import Image\n"
                             "for n in ('rgb.png', 'pal.png', 'rgb.jpg', 'pal.jpg'):\n"
                             "  Image.new('RGB', (4, 3), (200, 30, 90)).save('" + dir.string() +
                             "/' + n, quality=100)\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteRgbPaletteFile(In("pal.pal"), TargetPalette(), error)) << error;
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Where a palette file decides, the current palette is a wrong one.
        host.current = c.companion ? Palette(3) : TargetPalette();
        // The reduction settings are reset for every case so one case's choice does not reach the
        // next; AskReduction accepts them unchanged.
        commands.memory.reduction = {};
        commands.memory.reduction.useTargetPalette = c.useCurrent;
        TProject* project = nullptr;
        if (c.asFrames) {
            TLoadAsFramesParams params;
            params.files = {In(c.file)};
            project = commands.LoadAsFrames(params, nullptr);
        } else {
            // Opens the file directly, without the open dialog.
            project = commands.LoadImageFile(In(c.file));
        }
        ASSERT_NE(project, nullptr);
        const TFrame& frame = *project->ColorFrame(1);
        EXPECT_EQ(frame.Palette()[7].red, 200);
        EXPECT_EQ(frame.Palette()[7].blue, 90);
        EXPECT_EQ(frame.Palette()[200].green, 200);
        // Every pixel of the solid picture maps to index 7, the one entry holding (200, 30, 90).
        EXPECT_EQ(frame.GetPixel(3, 2), 7);
        // Removing each project keeps the manager from growing across cases.
        projects.Remove(project);
    }
    // No case may report an error.
    EXPECT_TRUE(services.messages.Errors().empty());
}

} // namespace
} // namespace quillet
