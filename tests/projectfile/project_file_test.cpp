// Saving and loading whole projects: round trips of every part, the archive's members as outside
// tools see them, the plain form, and saves that fail half-way.
#include "projectfile/project_fixtures.h"

#include "base/texts.h"
#include "drawing/lockgrid_settings.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "formats/temp_folder.h"
#include "projectfile/project_archive.h"
#include "projectfile/project_file.h"
#include "support/fakes.h"
#include "tiles/tile_engine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

using testing::Capture;
using testing::LoadBytes;
using testing::TempFolder;

// A member of the brush-container kind: its bytes name the project's frame count.
class CountingMember final : public IProjectExtraMember {
public:
    // The archive stores this member as "~quillet.brc". Save writes two bytes, 'B' and the frame
    // count cut to uint8_t, so 256 frames would store 0. Load keeps the raw bytes in `loaded` for
    // the test to compare.
    std::string Extension() const override { return "brc"; }
    std::string Save(const TProject& project, const std::string& path) override {
        testing::StoreBytes(path, {uint8_t('B'), uint8_t(project.FrameCount())});
        return {};
    }
    std::string Load(TProject& project, const std::string& path) override {
        loaded = LoadBytes(path);
        return {};
    }
    std::vector<uint8_t> loaded;
};

// The names come from Python's zipfile namelist in archive order, one per printed line.
std::vector<std::string> ArchiveNames(const std::string& path) {
    const std::string out = Capture("/usr/bin/python3 -c \"import zipfile,sys; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" + path + "'");
    std::vector<std::string> names;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        // Empty pieces are skipped, so an archive with no members, which prints one blank line,
        // gives an empty list.
        if (end > start) names.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// `name` becomes the suffix of the test name. `build` changes the fresh 32 x 24, three-frame
// project before it is saved.
struct RoundTrip {
    const char* name;
    std::function<void(TProjectManager&, TProject&)> build;
};

// Frames are painted after the spare frame exists, so the round trip compares painted content with
// the spare frame present.
void WithSpare(TProjectManager&, TProject& p) {
    ASSERT_TRUE(p.EnsureSpareFrames());
    testing::PaintFrames(p);
}

void WithAlpha(TProjectManager&, TProject& p) {
    ASSERT_TRUE(p.EnableAlpha(true, false, 8));
    testing::PaintFrames(p);
}

// A bit is set where x * (y + 1) is divisible by 3: the whole of columns 0, 3, 6 and so on, and in
// other columns rows 2, 5 and so on. For example (1, 2) gives 3 and is set; (1, 1) gives 2 and is
// not.
void WithMask(TProjectManager&, TProject& p) {
    ASSERT_TRUE(p.EnableMask(true));
    for (int32_t y = 0; y < p.Height(); ++y)
        for (int32_t x = 0; x < p.Width(); ++x)
            if ((x * y + x) % 3 == 0) p.GetMask()->SetBit(x, y);
}

void WithTileMap(TProjectManager&, TProject& p) {
    // Four distinct 8 x 8 blocks repeated, one of them mirrored.
    for (int n = 1; n <= p.FrameCount(); ++n) {
        TFrame& frame = *p.ColorFrame(n);
        for (int32_t y = 0; y < frame.Height(); ++y)
            for (int32_t x = 0; x < frame.Width(); ++x) {
                // Blocks rotate with the cell and the frame number. Block 0 is all zero and block
                // 3 reads its columns reversed. Pixel values top out at 7 * 8 + 7 + 3 * 40 = 183,
                // which fits a byte. For example x = 9, y = 0, n = 1 gives block 2, lx 1, value
                // 88.
                const int block = (x / 8 + y / 8 + n) % 4;
                const int32_t lx = block == 3 ? 7 - x % 8 : x % 8;
                frame.SetPixel(x, y, uint8_t(block == 0 ? 0 : (lx * 8 + y % 8 + block * 40)));
            }
    }
    ASSERT_TRUE(CreateTileMapEngine(p, 8, 8, 300));
    TTileMapEngine& engine = *EngineOf(&p);
    engine.SetAllowMirrorX(true);
    engine.exportTilesPerLine = 3;
    // The map is rebuilt after the mirror and export settings are set. The tag placed on library
    // entry 1 then checks that per-tile data survives the round trip.
    engine.RebuildAll();
    engine.Library().Get(1)->tag = 0xBEEF;
}

void WithGrids(TProjectManager&, TProject& p) {
    p.grids.enabled = true;
    p.grids.count = 3;
    p.grids.layers[0].mode = 1;
    // Six cells for the 3 x 2 pattern passed below.
    const std::vector<uint8_t> cells = {1, 0, 2, 0, 3, 0};
    ASSERT_TRUE(p.grids.layers[0].SetPattern(3, 2, cells));
    p.grids.layers[1].SetBox(5, 7);
    p.grids.layers[1].horizontalRule = false;
    p.grids.layers[2].color = 0x123456;
    p.grids.patternRepeatColor = 0x0000FF;
    p.lockGrid.snapXStep = 12;
    p.lockGrid.alignTop = 3;
    TSymmetry* symmetry = EnsureSymmetry(p.lockGrid);
    symmetry->SetCentre(40, -30);
    symmetry->SetDots(9);
    symmetry->SetKind(TSymmetry::kCyclic);
    TPatternDrawProcessor* pattern = EnsurePatternProcessor(p);
    pattern->repeatX = 7;
    pattern->shiftMode = TPatternDrawProcessor::kShiftVertical;
    pattern->relation = 4;
}

void WithStencil(TProjectManager&, TProject& p) {
    p.Stencil().Clear();
    // Indices at both ends of 0..255 plus two inside; the settings keep the stencil as a
    // 256-character key.
    for (int i : {0, 17, 200, 255})
        p.Stencil().Add(i);
}

void WithSettings(TProjectManager&, TProject& p) {
    p.zoomLevel = 3.25f;
    p.pixelWidth = 2;
    p.viewportLeft = 17;
    p.SetCurrentFrame(2);
    p.firstFrame = 2;
    p.lastFrame = 3;
    p.transparentColor = 9;
    p.SetTransparency(true);
    p.GradientOf(kLayerColour, 5).SetRange(30, 10);
    p.GradientOf(kLayerColour, 5).speed = 12;
    p.GradientOf(kLayerColour, 64).enabled = true;
    p.depths.greenBits = 5;
    p.backgroundColor = 77;
    p.SetEqualPalettes(kLayerColour, false);
    p.autoBackupFiles = 4;
    p.animationFile = "/somewhere/walk.flc";
    p.animationFileType = "flc";
    p.animationStripRows = 2;
    // Frame 3 exists because MakeProject was asked for three frames.
    p.ColorFrame(3)->fileName = "/somewhere/3.png";
    p.ColorFrame(3)->fileType = "png";
    p.lightTable.enabled = true;
    p.lightTable.backgroundGreen = 99;
}

class ProjectFileTest : public ::testing::TestWithParam<RoundTrip> {
protected:
    testing::FakeServices services;
    TempFolder folder;
    TProjectManager manager;
};

// The project is saved as an archive with a CountingMember, then loaded into a new project from
// the same manager and compared field by field. The streamed parts.front() is evaluated only when
// the expectation fails, which is exactly when parts is non-empty.
TEST_P(ProjectFileTest, RoundTripKeepsEveryFieldAndPixel) {
    TProject& saved = testing::MakeProject(manager, 32, 24, 3);
    GetParam().build(manager, saved);
    const std::string path = folder / "p.qlp";
    CountingMember brushes;
    TProjectFileContext context{&manager, {&brushes}};
    ASSERT_EQ(SaveProjectFile(saved, path, context), "");
    TProject& loaded = *manager.NewProject();
    const TProjectLoadResult result = LoadProjectFile(path, loaded, context);
    ASSERT_TRUE(result.Ok()) << result.fatal;
    EXPECT_TRUE(result.parts.empty()) << result.parts.front();
    testing::ExpectSameProject(saved, loaded);
    // The same CountingMember both saved and loaded, so its bytes must be 'B' followed by the
    // frame count.
    EXPECT_EQ(brushes.loaded, (std::vector<uint8_t>{'B', uint8_t(saved.FrameCount())}));
    // The same project through the plain form, except the tile maps only the archive carries.
    if (saved.IsTileMap()) return;
    const std::string plain = folder / "plain.qlp";
    ASSERT_EQ(SavePlainProjectFile(saved, plain, context), "");
    TProject& again = *manager.NewProject();
    const TProjectLoadResult second = LoadProjectFile(plain, again, context);
    ASSERT_TRUE(second.Ok()) << second.fatal;
    EXPECT_TRUE(second.parts.empty()) << second.parts.front();
    testing::ExpectSameProject(saved, again);
}

// The generator turns each RoundTrip name into the test's suffix, so names must be unique and
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Parts, ProjectFileTest,
    ::testing::Values(RoundTrip{"oneFrame", [](TProjectManager&, TProject& p) { p.SetFrameCount(1, false, false); }},
                      RoundTrip{"spareFrame", WithSpare}, RoundTrip{"alpha", WithAlpha},
                      RoundTrip{"mask", WithMask}, RoundTrip{"tileMap", WithTileMap},
                      RoundTrip{"grids", WithGrids}, RoundTrip{"stencil", WithStencil},
                      RoundTrip{"settings", WithSettings}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

class ProjectArchiveTest : public ::testing::Test {
protected:
    testing::FakeServices services;
    TempFolder folder;
    TProjectManager manager;
};

// The archive must pass unzip's test, list its members in order, and use method 8 (deflate) with
// no folder entries. Its settings must parse with configparser in strict mode, which rejects
// repeated sections and keys. optionxform=str keeps key case.
TEST_F(ProjectArchiveTest, OutsideToolsReadTheArchiveAndItsMembers) {
    TProject& project = testing::MakeProject(manager, 40, 30, 3);
    ASSERT_TRUE(project.EnsureSpareFrames());
    ASSERT_TRUE(project.EnableAlpha(true, false, 8));
    testing::PaintFrames(project);
    ASSERT_TRUE(project.EnableMask(true));
    const std::string path = folder / "tools.qlp";
    ASSERT_EQ(SaveProjectFile(project, path), "");
    EXPECT_TRUE(testing::Run("unzip -tq '" + path + "' > /dev/null"));
    EXPECT_EQ(ArchiveNames(path), (std::vector<std::string>{"~quillet.qlp", "~quillet.qld", "~quillet.alpha.qld",
                                                            "~quillet.msk"}));
    // Deflated at the highest level, no directories.
    const std::string methods = Capture(
        "/usr/bin/python3 -c \"import zipfile,sys; print(set((i.compress_type, i.is_dir()) for i in zipfile.ZipFile(sys.argv[1]).infolist()))\" '" +
        path + "'");
    EXPECT_EQ(methods, "{(8, False)}\n");
    ASSERT_TRUE(testing::Run("cd '" + folder.Path() + "' && unzip -q tools.qlp -d out"));
    const std::string settings = Capture(
        "/usr/bin/python3 -c \"import configparser,sys; c=configparser.RawConfigParser(strict=True); c.optionxform=str; "
        "c.read(sys.argv[1]); s=c['settings']; print(c['_ident_ql_project']['version'], s['spareFrame'], s['mask'], "
        "s['enableAlpha'], len(s['stencil']), c.sections())\" '" +
        folder / "out/~quillet.qlp" + "'");
    // Version 2; spareFrame, mask and enableAlpha all 1; a 256-character stencil; four sections in
    // this order.
    EXPECT_EQ(settings, "2 1 1 1 256 ['_ident_ql_project', 'settings', 'options', 'lighttable']\n");
    // Four frames (the spare frame first) and the ring frame that closes the loop.
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height "
                      "-of csv=p=0 '" + folder / "out/~quillet.qld" + "'"),
              "40,30,5\n");
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                      "-of csv=p=0 '" + folder / "out/~quillet.alpha.qld" + "'"),
              "5\n");
    // identify reports depth 1 for the mask: one bit per pixel.
    EXPECT_EQ(Capture("identify -format '%w %h %z' '" + folder / "out/~quillet.msk" + "'"), "40 30 1");
}

// One frame, no mask, so no .msk member. The extra member follows the animation. The settings
// still carry a stencil of 256 zeros and mask=0.
TEST_F(ProjectArchiveTest, OneFrameProjectStoresTheThreeMembersAndNoMask) {
    TProject& project = testing::MakeProject(manager, 8, 8, 1);
    CountingMember brushes;
    const std::string path = folder / "one.qlp";
    ASSERT_EQ(SaveProjectFile(project, path, {&manager, {&brushes}}), "");
    EXPECT_EQ(ArchiveNames(path), (std::vector<std::string>{"~quillet.qlp", "~quillet.qld", "~quillet.brc"}));
    const std::string mask = Capture(
        "/usr/bin/python3 -c \"import zipfile,sys; t=zipfile.ZipFile(sys.argv[1]).read('~quillet.qlp').decode(); "
        "print([l for l in t.splitlines() if l.startswith('mask=') or l.startswith('stencil=')])\" '" + path + "'");
    EXPECT_EQ(mask, "['stencil=" + std::string(256, '0') + "', 'mask=0']\n");
}

TEST_F(ProjectArchiveTest, DetectsTheFormByTheFirstBytes) {
    struct Case {
        std::string bytes;
        ProjectFileForm form;
    } cases[] = {
        {"; comment\r\n[_ident_ql_project]\r\nversion=2\r\n", ProjectFileForm::Plain},
        {"[settings]\r\nenableAlpha=0\r\n", ProjectFileForm::Plain},
        {"PK\x03\x04rest", ProjectFileForm::Archive},
        {"GIF89a", ProjectFileForm::None},
        {std::string("x\0[_ident_ql_project]", 21), ProjectFileForm::None}, // after a zero byte it is no text
    };
    // form starts as Archive on each call, so a detection that left it untouched would fail the
    // Plain and None cases.
    for (const Case& c : cases) {
        const std::string path = folder / "detect.qlp";
        testing::StoreBytes(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        std::string error;
        ProjectFileForm form = ProjectFileForm::Archive;
        EXPECT_TRUE(DetectProjectFileForm(path, error, form)) << c.bytes;
        EXPECT_EQ(form, c.form) << c.bytes;
    }
    std::string error;
    ProjectFileForm form;
    // A missing file makes detection itself fail, with the path in brackets in the error.
    EXPECT_FALSE(DetectProjectFileForm(folder / "missing.qlp", error, form));
    EXPECT_EQ(error, "Error opening File! [" + folder / "missing.qlp" + "]");
    // A picture is no project: the message names the file after a blank line, and nothing is read.
    TProject& project = *manager.NewProject();
    // detect.qlp still holds the last case, the text with a zero byte, which detects as None. The
    // load is refused with a CRLF blank line before the path.
    const TProjectLoadResult result = LoadProjectFile(folder / "detect.qlp", project);
    EXPECT_EQ(result.fatal, "Could not load Project due to an invalid File.\r\n\r\n" + folder / "detect.qlp");
}

// A plain save writes its animation and mask beside the settings file, named after it.
TEST_F(ProjectArchiveTest, PlainFormWithSettingsFirstLoadsItsFilesBeside) {
    TProject& source = testing::MakeProject(manager, 16, 12, 2);
    ASSERT_TRUE(source.EnableMask(true));
    source.GetMask()->SetBit(3, 4);
    const std::string path = folder / "old.qlp";
    ASSERT_EQ(SavePlainProjectFile(source, path), "");
    EXPECT_TRUE(std::filesystem::exists(folder / "old.qld"));
    EXPECT_TRUE(std::filesystem::exists(folder / "old.msk"));
    // An older file without the identification section.
    std::vector<uint8_t> text = LoadBytes(path);
    std::string body(text.begin(), text.end());
    // Dropping everything before "[settings]" imitates an older file whose text starts with the
    // settings section.
    body = body.substr(body.find("[settings]"));
    testing::StoreBytes(path, std::vector<uint8_t>(body.begin(), body.end()));
    TProject& loaded = *manager.NewProject();
    const TProjectLoadResult result = LoadProjectFile(path, loaded);
    ASSERT_TRUE(result.Ok()) << result.fatal;
    EXPECT_EQ(loaded.FrameCount(), 2);
    ASSERT_TRUE(loaded.HasMask());
    // The set bit comes back and its right-hand neighbour stays clear, so the mask was read bit
    // for bit.
    EXPECT_TRUE(loaded.GetMask()->GetBit(3, 4));
    EXPECT_FALSE(loaded.GetMask()->GetBit(4, 4));
}

// The plain form carries no tile map. A map file planted in the project's folder and in the system
// temporary folder must not be used. The load reports the map as missing and opens the pictures
// alone.
TEST_F(ProjectArchiveTest, PlainTileMapProjectNeverTakesMapsFromTheTemporaryFolder) {
    TProject& source = testing::MakeProject(manager, 16, 16, 1);
    WithTileMap(manager, source);
    const std::string path = folder / "tiles.qlp";
    ASSERT_EQ(SavePlainProjectFile(source, path), "");
    // Map files planted where an older reader looked for them.
    for (const std::string& dir : {folder.Path(), std::filesystem::temp_directory_path().string()})
        testing::StoreBytes(dir + "/~tilemap-1.stm", {'S', 'T', 'M', 'P', 2, 0, 2, 0});
    TProject& loaded = *manager.NewProject();
    const TProjectLoadResult result = LoadProjectFile(path, loaded);
    // The planted file in the shared temporary folder is removed before the assertions, so a
    // failed assertion does not leave it behind.
    std::filesystem::remove(std::filesystem::temp_directory_path() / "~tilemap-1.stm");
    ASSERT_TRUE(result.Ok()) << result.fatal;
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_NE(result.parts[0].find("~tilemap-1.stm"), std::string::npos) << result.parts[0];
    // The pictures are there; the project opens as a plain animation.
    EXPECT_FALSE(loaded.IsTileMap());
    EXPECT_EQ(EngineOf(&loaded), nullptr);
    // 16 x 16 = 256 pixels of the first frame compared byte for byte.
    EXPECT_TRUE(std::equal(source.ColorFrame(1)->Pixels(), source.ColorFrame(1)->Pixels() + 256,
                           loaded.ColorFrame(1)->Pixels()));
}

// With sync mode off the save is refused with this message, and the target file is never created.
TEST_F(ProjectArchiveTest, TileMapProjectWithSyncModeOffIsRefused) {
    TProject& project = testing::MakeProject(manager, 16, 16, 1);
    WithTileMap(manager, project);
    EngineOf(&project)->syncMode = false;
    const std::string path = folder / "sync.qlp";
    EXPECT_EQ(SaveProjectFile(project, path),
              "Before saving the project please reactivate the tile sync mode so that all changes are properly "
              "stored into the tile map and library.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- failed saves leave the previous file as it was

class FailedSaveTest : public ProjectArchiveTest {
protected:
    // A 20 x 20, two-frame project is saved as keep.qlp and its bytes recorded. A different 30 x
    // 10, four-frame project is then built to save over it.
    void SetUp() override {
        TProject& old = testing::MakeProject(manager, 20, 20, 2);
        path = folder / "keep.qlp";
        ASSERT_EQ(SaveProjectFile(old, path), "");
        before = LoadBytes(path);
        project = &testing::MakeProject(manager, 30, 10, 4);
    }
    // Clears the fault hook so later tests save normally.
    void TearDown() override { SetSaveFaultForTesting(nullptr); }
    // The old file byte-identical and nothing else left in its folder.
    void ExpectUntouched() {
        EXPECT_EQ(LoadBytes(path), before);
        // Every entry in the folder must be keep.qlp, so temporary files from the failed save must
        // be gone.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_EQ(entry.path().filename(), "keep.qlp");
    }
    std::string path;
    std::vector<uint8_t> before;
    TProject* project = nullptr;
};

TEST_F(FailedSaveTest, AnInjectedFailureAtAnyStepKeepsThePreviousFile) {
    for (const char* step : {"member", "archive", "sync", "rename"}) {
        // The hook returns ENOSPC only at the named step and 0 at every other step. The lambda
        // copies `step`, so each pass fails at a different stage.
        SetSaveFaultForTesting([step](std::string_view at) { return at == step ? ENOSPC : 0; });
        const std::string error = SaveProjectFile(*project, path);
        EXPECT_NE(error, "") << step;
        ExpectUntouched();
    }
}

TEST_F(FailedSaveTest, AFullDiskKeepsThePreviousFile) {
    // A file-size limit makes every write beyond it fail as a full disk does.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 1500 bytes.
        rlimit limit{1500, 1500};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit leaves at once without the parent's exit handlers or buffers. 0 means the save
        // succeeded, 3 means it returned an error.
        _exit(SaveProjectFile(*project, path).empty() ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The child must exit normally with 3: the save reported the failure rather than crashing or
    // succeeding.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    ExpectUntouched();
}

TEST_F(FailedSaveTest, AFolderThatCannotBeWrittenKeepsThePreviousFile) {
    // A target whose folder is a file cannot be written, even by root.
    const std::string error = SaveProjectFile(*project, path + "/inside.qlp");
    EXPECT_NE(error, "");
    ExpectUntouched();
    // A target that is a folder is not replaced.
    std::filesystem::create_directory(folder / "dir.qlp");
    EXPECT_NE(SaveProjectFile(*project, folder / "dir.qlp"), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.qlp"));
    // The folder is removed so ExpectUntouched sees only keep.qlp.
    std::filesystem::remove(folder / "dir.qlp");
    ExpectUntouched();
}

TEST_F(ProjectArchiveTest, EmergencyBackupsKeepNamesAndFlagsAndNeverReplaceFiles) {
    TProject& modified = testing::MakeProject(manager, 8, 8, 2);
    modified.SetFileName(folder / "mine.qlp");
    modified.SetModified(true);
    TProject& clean = testing::MakeProject(manager, 8, 8, 1);
    clean.SetModified(false);
    const std::string backups = folder / "rescue/";
    std::filesystem::create_directory(backups);
    testing::StoreBytes(backups + "emergency_backup_0.qlp", {'o', 'l', 'd'});
    const TProjectWriter writer = [](const TProject& p, const std::string& file) { return SaveProjectFile(p, file); };
    // `modified` has changes and `clean` has none. Only the modified project is written, and the
    // existing emergency_backup_0.qlp is left in place under a new name.
    const std::vector<std::string> written = manager.WriteEmergencyBackups(backups, writer);
    ASSERT_EQ(written, std::vector<std::string>{backups + "emergency_backup_0_2.qlp"});
    EXPECT_EQ(LoadBytes(backups + "emergency_backup_0.qlp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Writing a backup changes neither the project's file name nor its modified flag.
    EXPECT_EQ(modified.FileName(), folder / "mine.qlp");
    EXPECT_TRUE(modified.IsModified());
    TProject& back = *manager.NewProject();
    ASSERT_TRUE(LoadProjectFile(written[0], back).Ok());
    testing::ExpectSameProject(modified, back);
    // Exactly one error message is reported through the services, and it names the backup folder.
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    EXPECT_NE(services.messages.Errors()[0].find(backups), std::string::npos);
}

} // namespace
} // namespace quillet

namespace quillet {
namespace {

TEST(ProjectFileMode, NewFilesTakeTheUsersDefaultAndReplacedFilesKeepTheirMode) {
    testing::FakeServices services;
    testing::TempFolder folder;
    TProjectManager manager;
    TProject& project = testing::MakeProject(manager, 4, 4, 1);
    // With umask 027 a new file gets 0640. The second save must keep the 0604 set by chmod rather
    // than apply the umask again.
    const mode_t mask = umask(027);
    const std::string path = folder / "mode.qlp";
    ASSERT_EQ(SaveProjectFile(project, path), "");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    chmod(path.c_str(), 0604);
    ASSERT_EQ(SaveProjectFile(project, path), "");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // The previous umask is restored so later tests create files as before.
    umask(mask);
}

} // namespace
} // namespace quillet
