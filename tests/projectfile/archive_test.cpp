// Hostile archives are refused as a whole and leave nothing behind; names of other files are stored
// relative to the project file.
#include "projectfile/project_fixtures.h"

#include "base/tempdir.h"
#include "formats/temp_folder.h"
#include "projectfile/project_file.h"
#include "projectfile/relative_path.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillet {
namespace {

using testing::TempFolder;

// Writes an archive with python's zipfile: `members` is a python list of (name, bytes) pairs.
void MakeZip(const std::string& path, const std::string& members) {
    // Each member is written through a ZipInfo built from its raw name, so names such as
    // "../evil.qld", absolute paths and repeated names reach the archive unchanged. Warnings are
    // silenced because zipfile warns when a name repeats.
    const std::string script = "import zipfile,sys,warnings\nwarnings.simplefilter('ignore')\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                               "for n,b in " + members + ":\n    z.writestr(zipfile.ZipInfo(n),b,zipfile.ZIP_DEFLATED)\n"
                               "z.close()\n";
    // The script is stored beside the archive as path + ".py" and run with the archive path as its
    // argument. ASSERT_TRUE in a void helper only returns from MakeZip.
    testing::StoreBytes(path + ".py", std::vector<uint8_t>(script.begin(), script.end()));
    ASSERT_TRUE(testing::Run("/usr/bin/python3 '" + path + ".py' '" + path + "'"));
}

// rfind(prefix, 0) == 0 is a prefix test, so only entries of PrivateTempDir() whose names start
// with "load-" are counted.
size_t LeftoverFolders() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PrivateTempDir()))
        if (entry.path().filename().string().rfind("load-", 0) == 0) ++count;
    return count;
}

// Each case is an archive that must be refused: a member that climbs out of the folder (parent,
// absolute, backslash), a member in a subfolder, a repeated settings member, an oversized settings
// member, or settings that are missing or not text. `expected` only has to appear somewhere in
// result.fatal.
TEST(HostileArchive, IsRefusedWholeAndLeavesNothingBehind) {
    testing::FakeServices services;
    TempFolder folder;
    // A Python bytes literal holding an identification section with version 2 and an empty
    // settings section, with CRLF line ends. The backslashes are doubled so that Python, not C++,
    // reads the \r\n escapes.
    const std::string settings = "b'[_ident_ql_project]\\r\\nversion=2\\r\\n[settings]\\r\\n'";
    struct Case {
        const char* name;
        std::string members;
        const char* expected; // part of the error text
    } cases[] = {
        {"parent", "[('~quillet.qlp'," + settings + "),('../evil.qld',b'x')]", "path"},
        {"absolute", "[('~quillet.qlp'," + settings + "),('/tmp/evil.qld',b'x')]", "path"},
        {"backslash", "[('~quillet.qlp'," + settings + "),('..\\\\evil',b'x')]", "path"},
        {"folder", "[('~quillet.qlp'," + settings + "),('sub/~quillet.qld',b'x')]", "path"},
        {"duplicate", "[('~quillet.qlp'," + settings + "),('~quillet.qlp'," + settings + ")]", "Could not unzip"},
        {"oversized", "[('~quillet.qlp',b'[settings]'+b' '*(17<<20))]", "too large"},
        {"noSettings", "[('~quillet.qld',b'x')]", "invalid"},
        {"settingsNotText", "[('~quillet.qlp',b'GIF89a')]", "invalid"},
    };
    // Counted once before the loop, so the final comparison covers the entries left by every case
    // together.
    const size_t before = LeftoverFolders();
    for (const Case& c : cases) {
        // Each case writes its own archive name, so an archive from an earlier case is never
        // reread.
        const std::string path = folder / (std::string(c.name) + ".qlp");
        MakeZip(path, c.members);
        // A fresh manager and project for each case. The Width() check against 16 shows that a
        // refused load does not change the project.
        TProjectManager manager;
        TProject& project = *manager.NewProject();
        const TProjectLoadResult result = LoadProjectFile(path, project);
        EXPECT_NE(result.fatal.find(c.expected), std::string::npos) << c.name << ": " << result.fatal;
        EXPECT_EQ(project.Width(), 16) << c.name;
        // Neither the parent-folder target nor the absolute target may exist afterwards, so no
        // member was written outside the unpacking place.
        EXPECT_FALSE(std::filesystem::exists(folder / "evil.qld")) << c.name;
        EXPECT_FALSE(std::filesystem::exists("/tmp/evil.qld")) << c.name;
    }
    EXPECT_EQ(LeftoverFolders(), before);
}

TEST(HostileArchive, CorruptOrCutArchivesFailCleanly) {
    testing::FakeServices services;
    TempFolder folder;
    TProjectManager manager;
    TProject& source = testing::MakeProject(manager, 64, 48, 3);
    const std::string path = folder / "good.qlp";
    ASSERT_EQ(SaveProjectFile(source, path), "");
    const std::vector<uint8_t> good = testing::LoadBytes(path);
    // The fixed part of a zip local header is 30 bytes, so the cut at 30 keeps at most the first
    // header without its name. The other two cuts lose the middle of the data and the central
    // directory.
    for (size_t cut : {good.size() / 2, good.size() - 10, size_t(30)}) {
        testing::StoreBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        TProject& project = *manager.NewProject();
        const TProjectLoadResult result = LoadProjectFile(path, project);
        // Ok() with no missing parts would mean a complete load. A fatal error or a non-empty
        // parts list both count as a clean failure.
        EXPECT_FALSE(result.Ok() && result.parts.empty()) << "cut at " << cut;
    }
    // A flipped byte inside the compressed animation fails its checksum.
    std::vector<uint8_t> flipped = good;
    // XOR with 0x55 changes four bits of the byte at size / 2.
    flipped[flipped.size() / 2] ^= 0x55;
    testing::StoreBytes(path, flipped);
    TProject& project = *manager.NewProject();
    const TProjectLoadResult result = LoadProjectFile(path, project);
    EXPECT_FALSE(result.Ok() && result.parts.empty());
}

// A readme and a tile map member with an unreferenced number sit beside settings that have no
// settings section. They must be skipped rather than refuse the archive, and there is no animation
// member.
TEST(HostileArchive, UnknownSafeMembersAreSkipped) {
    testing::FakeServices services;
    TempFolder folder;
    const std::string path = folder / "extra.qlp";
    MakeZip(path, "[('~quillet.qlp',b'[_ident_ql_project]\\r\\nversion=2\\r\\n'),('readme.txt',b'hello'),"
                  "('~tilemap-007.stm',b'x')]");
    TProjectManager manager;
    TProject& project = *manager.NewProject();
    const TProjectLoadResult result = LoadProjectFile(path, project);
    EXPECT_TRUE(result.Ok()) << result.fatal;
    // Without an animation the project keeps its frame and says what is missing.
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_NE(result.parts[0].find("~quillet.qld"), std::string::npos);
}

// Each row gives the project file, the other file, and the stored form. "/a/xy" against "/a/xz"
// shows the common part is found by whole folders, not by characters. "/a" against "/b" shares
// only the root and stays absolute. A relative name is stored as given.
TEST(RelativePath, StoresAndResolvesNamesAgainstTheProjectFile) {
    struct Case {
        const char* project;
        const char* other;
        const char* stored;
    } cases[] = {
        {"/a/x/p.qlp", "/a/b/c/o.qlp", "../b/c/o.qlp"},
        {"/a/x/p.qlp", "/a/x/o.qlp", "o.qlp"},
        {"/a/x/y/p.qlp", "/a/x/o.qlp", "../o.qlp"},
        {"/a/xy/p.qlp", "/a/xz/o.qlp", "../xz/o.qlp"},
        {"/a/p.qlp", "/b/o.qlp", "/b/o.qlp"},
        {"/a/p.qlp", "rel/o.qlp", "rel/o.qlp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativeProjectPath(c.project, c.other), c.stored) << c.project << " " << c.other;
        // Only absolute names are resolved back and compared. A relative stored name resolves to a
        // path under the project's folder, not to its original text.
        if (c.other[0] == '/') {
            EXPECT_EQ(ResolveProjectPath(c.project, c.stored), c.other) << c.stored;
        }
    }
    // Backslashes count as separators: from /a/x, ".." goes up to /a, then into b.
    EXPECT_EQ(ResolveProjectPath("/a/x/p.qlp", "..\\b\\o.qlp"), "/a/b/o.qlp");
    // Climbing above the root stops there: from /a, three ".." steps end at "/".
    EXPECT_EQ(ResolveProjectPath("/a/p.qlp", "../../../o.qlp"), "/o.qlp");
    EXPECT_EQ(ResolveProjectPath("/a/p.qlp", ""), "");
}

// Layers 0 and 3 point at main itself, layer 1 at an untitled project, and layer 2 at a saved
// project in a sibling folder. The untitled layer is dropped on save, so the later layers move
// down one index.
TEST(RelativePath, LayersOfOtherProjectsAreStoredRelativeAndUntitledOnesSkipped) {
    testing::FakeServices services;
    TempFolder folder;
    std::filesystem::create_directories(folder / "main");
    std::filesystem::create_directories(folder / "sub");
    TProjectManager manager;
    TProject& other = testing::MakeProject(manager, 8, 8, 1);
    other.SetFileName(folder / "sub/other.qlp");
    // `other` gets a file name and the saved flag; `untitled` gets neither.
    other.saved = true;
    TProject& untitled = testing::MakeProject(manager, 8, 8, 1);
    TProject& main = testing::MakeProject(manager, 8, 8, 2);
    TLightTableSettings& table = main.lightTable;
    table.layerCount = 4;
    table.layers[0] = {};
    table.layers[0].projectId = main.Id();
    table.layers[1] = {};
    table.layers[1].projectId = untitled.Id();
    table.layers[2] = {};
    table.layers[2].projectId = other.Id();
    table.layers[2].frameMode = 2;
    table.layers[2].x = 5;
    table.layers[2].SetName("the other one");
    table.layers[3] = {};
    table.layers[3].projectId = main.Id();
    table.layers[3].opacity = 40;
    const std::string path = folder / "main/p.qlp";
    // The context carries the manager so layer project ids can be turned into file names on save
    // and back into projects on load. The empty list means no extra members.
    ASSERT_EQ(SaveProjectFile(main, path, {&manager, {}}), "");
    const std::string text = testing::Capture(
        "/usr/bin/python3 -c \"import zipfile,sys; print(zipfile.ZipFile(sys.argv[1]).read('~quillet.qlp').decode())\" '" + path + "'");
    // The saved layer 2 is written under the zero-based key layer1_. Its name is relative to
    // main/p.qlp: up one folder, then into sub.
    EXPECT_NE(text.find("layerCount=3\r\n"), std::string::npos);
    EXPECT_NE(text.find("layer1_projectFilename=../sub/other.qlp\r\n"), std::string::npos);
    TProject& loaded = *manager.NewProject();
    loaded.SetFileName(path);
    ASSERT_TRUE(LoadProjectFile(path, loaded, {&manager, {}}).Ok());
    ASSERT_EQ(loaded.lightTable.layerCount, 3);
    // Layers that pointed at main come back pointing at the loaded project itself, not at main.
    EXPECT_EQ(loaded.lightTable.layers[0].projectId, loaded.Id());
    EXPECT_EQ(loaded.lightTable.layers[1].projectId, other.Id());
    EXPECT_EQ(loaded.lightTable.layers[1].projectFile, folder / "sub/other.qlp");
    EXPECT_EQ(loaded.lightTable.layers[1].frameMode, 2);
    EXPECT_EQ(loaded.lightTable.layers[1].x, 5);
    EXPECT_EQ(loaded.lightTable.layers[1].name, "the other one");
    EXPECT_EQ(loaded.lightTable.layers[2].projectId, loaded.Id());
    EXPECT_EQ(loaded.lightTable.layers[2].opacity, 40);
}

} // namespace
} // namespace quillet
