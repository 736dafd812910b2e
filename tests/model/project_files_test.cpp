// Backups of project files and the bounded reading of display grids.
#include "model/project.h"
#include "model/project_manager.h"

#include "formats/temp_folder.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quillet {
namespace {

using testing::TempFolder;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(ProjectBackups, NamesFollowTheProjectFile) {
    EXPECT_EQ(TProject::BackupName("/w/a.qlp", 0), "/w/a.qlp");
    EXPECT_EQ(TProject::BackupName("/w/a.qlp", 1), "/w/a-backup#1.qlp");
    EXPECT_EQ(TProject::BackupName("/w/my.walk.qlp", 3), "/w/my.walk-backup#3.qlp");
}

TEST(ProjectBackups, RotationWaitsForTheIntervalOnTheClock) {
    testing::FakeServices fakes;
    TempFolder folder;
    const std::string file = folder / "a.qlp";
    TProject project;
    project.SetFileName(file);
    project.saved = true;
    project.autoBackupFiles = 2;
    project.autoBackupTime = 1; // minute
    // The clock starts at a large nonzero value. Step 0 advances it by nothing yet still expects a
    // rotation, so the first rotation of the session does not depend on elapsed time.
    fakes.clock.tickMs = 5'000'000;

    struct Step {
        int64_t advanceMs;
        std::string saved; // what the save after the rotation writes
        std::string backup1, backup2;
    };
    // Trace with two files kept: v1 is on disk. Step 0 rotates at once, so backup#1 is v1, then v2
    // is saved. At 30 s there is no rotation. At 60 s v1 moves to backup#2 and v3 becomes
    // backup#1. At 59.999 s after that rotation there is still none. One more millisecond reaches
    // exactly the interval, so v5 shifts in and v1 drops out.
    const Step steps[] = {
        {0, "v2", "v1", "<missing>"},      // the first save of a session rotates at once
        {30'000, "v3", "v1", "<missing>"}, // within the minute: no rotation
        {30'000, "v4", "v3", "v1"},        // a minute after the last rotation
        {59'999, "v5", "v3", "v1"},        {1, "v6", "v5", "v3"},
    };
    WriteText(file, "v1");
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        fakes.clock.Advance(step.advanceMs);
        // An empty string means the rotation reported no error.
        EXPECT_EQ(project.RotateAutoBackups(), "");
        // The save happens after the rotation, so each backup holds what was on disk before this
        // step's write.
        WriteText(file, step.saved);
        EXPECT_EQ(ReadText(TProject::BackupName(file, 1)), step.backup1);
        EXPECT_EQ(ReadText(TProject::BackupName(file, 2)), step.backup2);
        // autoBackupFiles is 2, so a third backup never appears.
        EXPECT_EQ(ReadText(TProject::BackupName(file, 3)), "<missing>");
    }
}

// Rotation is skipped for a project whose saved flag is false, even with three backups wanted, and
// for one that wants zero backups. In both cases the project file gets no backup#1 copy.
TEST(ProjectBackups, NoRotationWhenNotWantedOrNeverSaved) {
    testing::FakeServices fakes;
    TempFolder folder;
    const std::string file = folder / "b.qlp";
    WriteText(file, "x");
    struct Case {
        const char* name;
        bool saved;
        int files;
    };
    for (const Case& c : {Case{"never saved", false, 3}, Case{"no backups wanted", true, 0}}) {
        SCOPED_TRACE(c.name);
        TProject project;
        project.SetFileName(file);
        project.saved = c.saved;
        project.autoBackupFiles = c.files;
        EXPECT_EQ(project.RotateAutoBackups(), "");
        EXPECT_FALSE(std::filesystem::exists(TProject::BackupName(file, 1)));
    }
}

// Only projects that report changes reach the writer: the modified flag or the brushesModified
// callback. Going by the expected names, the modified projects are numbered 1, 2 and 3 in creation
// order. Name 1 is taken by the earlier file, so the first backup gets 1_2. The failed second
// project leaves name 2 unused, and the third gets 3.
TEST(EmergencyBackups, OnlyModifiedProjectsUnderFreshNames) {
    testing::FakeServices fakes;
    TempFolder folder;
    TProjectManager manager;
    TProject* clean = manager.NewProject();
    TProject* dirty = manager.NewProject();
    TProject* failing = manager.NewProject();
    TProject* brushes = manager.NewProject();
    clean->SetFileName("/w/clean.qlp");
    dirty->SetFileName("/w/dirty.qlp");
    dirty->SetModified(true);
    failing->SetModified(true);
    brushes->brushesModified = [] { return true; };
    // A file from an earlier crash is never replaced.
    WriteText(folder / "emergency_backup_1.qlp", "earlier");

    std::vector<int32_t> written;
    // Returns an error text for the project at failing and records the id of every project it
    // writes. The test can then check the write order, and that one failure does not stop the
    // projects after it.
    const auto writer = [&](const TProject& project, const std::string& path) -> std::string {
        if (&project == failing) return "disk full";
        written.push_back(project.Id());
        WriteText(path, "project " + std::to_string(project.Id()));
        return {};
    };
    const std::vector<std::string> paths = manager.WriteEmergencyBackups(folder.Path(), writer);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder / "emergency_backup_1_2.qlp");
    EXPECT_EQ(paths[1], folder / "emergency_backup_3.qlp");
    // The clean project never reaches the writer, and the failing one is refused before it is
    // recorded.
    EXPECT_EQ(written, (std::vector<int32_t>{dirty->Id(), brushes->Id()}));
    EXPECT_EQ(ReadText(folder / "emergency_backup_1.qlp"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(folder / "emergency_backup_2.qlp"))
        << "a failed backup leaves no file";
    // Writing an emergency backup leaves the project's own file name and modified flag as they
    // were.
    EXPECT_EQ(dirty->FileName(), "/w/dirty.qlp");
    EXPECT_TRUE(dirty->IsModified());
    EXPECT_FALSE(clean->IsModified());
    // The single error message contains the backup folder's path.
    ASSERT_EQ(fakes.messages.Errors().size(), 1u);
    EXPECT_NE(fakes.messages.Errors()[0].find(folder.Path()), std::string::npos);
}

// A new, unmodified project is not written. With no backup made, no message of any kind is shown.
TEST(EmergencyBackups, NothingWrittenMeansNoMessage) {
    testing::FakeServices fakes;
    TempFolder folder;
    TProjectManager manager;
    manager.NewProject();
    EXPECT_TRUE(manager
                    .WriteEmergencyBackups(folder.Path(),
                                           [](const TProject&, const std::string&) { return std::string(); })
                    .empty());
    EXPECT_TRUE(fakes.messages.shown.empty());
}

// An absolute XDG_DATA_HOME is used as the base of the data folder, and that folder is created. A
// relative value is ignored, and the folder falls back to .local/share under HOME.
TEST(EmergencyBackups, DataFolderFollowsXdg) {
    TempFolder folder;
    // Records whether an environment variable was set, and its value, on construction. On
    // destruction it sets the variable back or unsets it, so the test leaves the process
    // environment as it found it.
    struct SavedVariable {
        const char* name;
        std::string value;
        bool present;
        explicit SavedVariable(const char* n) : name(n), present(std::getenv(n) != nullptr) {
            if (present) value = std::getenv(n);
        }
        ~SavedVariable() {
            if (present)
                setenv(name, value.c_str(), 1);
            else
                unsetenv(name);
        }
    } xdg("XDG_DATA_HOME"), home("HOME");

    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    const std::string data = UserDataFolder();
    // The returned folder path ends with a separator.
    EXPECT_EQ(data, folder.Path() + "/Ostrel/Quillet 6/");
    EXPECT_TRUE(std::filesystem::is_directory(data));
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(UserDataFolder(), folder / "home/.local/share/Ostrel/Quillet 6/");
}

// An INI-like store in memory.
class MapStore : public TPropertyContainerFacade {
public:
    // Keys are section and key joined by a slash. Booleans are stored as "1" or "0", integers as
    // decimal text.
    std::map<std::string, std::string> values;
    static std::string Key(const std::string& s, const std::string& k) { return s + "/" + k; }
    // Any text other than "1" reads as false. A missing key returns the default d.
    bool ReadBool(const std::string& s, const std::string& k, bool d) override {
        auto it = values.find(Key(s, k));
        return it == values.end() ? d : it->second == "1";
    }
    int64_t ReadInteger(const std::string& s, const std::string& k, int64_t d) override {
        auto it = values.find(Key(s, k));
        // std::stoll throws on text that does not begin with a number or does not fit in int64_t,
        // so every integer the tests store is plain decimal.
        return it == values.end() ? d : std::stoll(it->second);
    }
    std::string ReadString(const std::string& s, const std::string& k, const std::string& d) override {
        auto it = values.find(Key(s, k));
        return it == values.end() ? d : it->second;
    }
    void WriteBool(const std::string& s, const std::string& k, bool v) override {
        values[Key(s, k)] = v ? "1" : "0";
    }
    void WriteInteger(const std::string& s, const std::string& k, int64_t v) override {
        values[Key(s, k)] = std::to_string(v);
    }
    void WriteString(const std::string& s, const std::string& k, const std::string& v) override {
        values[Key(s, k)] = v;
    }
    bool ValueExists(const std::string& s, const std::string& k) override {
        return values.count(Key(s, k)) > 0;
    }
};

// Writes the default grids with grid 3 enabled and recoloured, then reads them back into fresh
// grids whose first pattern was emptied. A matching pattern on layer 0 therefore can only have
// come from the store.
TEST(DisplayGrids, WriteThenReadKeepsEveryGrid) {
    TDisplayGrids grids;
    grids.enabled = true;
    grids.layers[3].enabled = true;
    grids.layers[3].color = 0x123456;
    MapStore store;
    WriteDisplayGrids(store, "project", grids);
    // Each pattern row is stored as two hex digits per cell. With the default pattern width of 64,
    // one row is 128 characters.
    EXPECT_EQ(store.values["project/drawgrid.layer-0.pattern-0"].size(), 128u);
    TDisplayGrids read;
    read.layers[0].patternCells.clear();
    ReadDisplayGrids(store, "project", read);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.count, 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.layers[size_t(i)].mode, grids.layers[size_t(i)].mode);
        EXPECT_EQ(read.layers[size_t(i)].color, grids.layers[size_t(i)].color);
        EXPECT_EQ(read.layers[size_t(i)].enabled, grids.layers[size_t(i)].enabled);
        // Mode 1 grids carry a pattern and the others a box width, so only the field the mode uses
        // is compared.
        if (grids.layers[size_t(i)].mode == 1)
            EXPECT_EQ(read.layers[size_t(i)].patternCells, grids.layers[size_t(i)].patternCells);
        else
            EXPECT_EQ(read.layers[size_t(i)].boxWidth, grids.layers[size_t(i)].boxWidth);
    }
}

// A stored count far beyond what a writer can produce must not drive the loop: only the indices a
// writer can have used are looked at.
TEST(DisplayGrids, AHugeStoredCountIsBoundedBeforeTheLoop) {
    // Counts ValueExists calls, so the test can measure how many grid indices ReadDisplayGrids
    // probes.
    struct CountingStore : MapStore {
        int64_t lookups = 0;
        bool ValueExists(const std::string& s, const std::string& k) override {
            ++lookups;
            return MapStore::ValueExists(s, k);
        }
    };
    CountingStore store;
    // The stored count claims 200 million grids, but only index 2 has a mode. One grid is read,
    // and at most kMaxLayers keys are probed because the count is clamped before the loop.
    store.values = {{"s/drawgrid.gridCount", "200000000"}, {"s/drawgrid.layer-2.mode", "0"}};
    TDisplayGrids grids;
    ReadDisplayGrids(store, "s", grids);
    EXPECT_EQ(grids.count, 1);
    EXPECT_LE(store.lookups, TDisplayGrids::kMaxLayers);
}

TEST(DisplayGrids, OutsizedRecordsAreBoundedOrSkipped) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        int count;
        int32_t firstPatternWidth, firstPatternHeight;
    };
    const std::string p = "s/drawgrid.layer-";
    // A count of a million with 40 grids that have a mode but no pattern size. Reading stops at
    // kMaxLayers, and a missing pattern size reads as 1 by 1.
    auto manyGrids = [&] {
        std::map<std::string, std::string> v{{"s/drawgrid.gridCount", "1000000"}};
        for (int i = 0; i < 40; ++i)
            v[p + std::to_string(i) + ".mode"] = "0";
        return v;
    };
    // Traces: 300 by 300 is too large, so that grid is skipped and the 3 by 2 grid becomes layer
    // 0. A width of -1 and a size of 4294967296, which does not fit int32_t, skip both grids,
    // leaving a count of 0. In the last case index 0 has no mode and is skipped, and index 1 has
    // width 2 and a missing height of 1.
    const Case cases[] = {
        {"no grid count keeps the defaults", {}, 10, 64, 32},
        {"negative grid count keeps the defaults", {{"s/drawgrid.gridCount", "-4"}}, 10, 64, 32},
        {"more grids than fit", manyGrids(), TDisplayGrids::kMaxLayers, 1, 1},
        {"pattern larger than a grid holds",
         {{"s/drawgrid.gridCount", "2"},
          {p + "0.mode", "1"},
          {p + "0.patternWidth", "300"},
          {p + "0.patternHeight", "300"},
          {p + "1.mode", "1"},
          {p + "1.patternWidth", "3"},
          {p + "1.patternHeight", "2"},
          {p + "1.pattern-0", "0A0B0C"}},
         1,
         3,
         2},
        {"negative and overflowing sizes",
         {{"s/drawgrid.gridCount", "2"},
          {p + "0.mode", "1"},
          {p + "0.patternWidth", "-1"},
          {p + "1.mode", "1"},
          {p + "1.patternWidth", "4294967296"},
          {p + "1.patternHeight", "4294967296"}},
         0,
         0,
         0},
        {"grid without a mode is skipped",
         {{"s/drawgrid.gridCount", "2"}, {p + "1.mode", "1"}, {p + "1.patternWidth", "2"}},
         1,
         2,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapStore store;
        store.values = c.values;
        TDisplayGrids grids;
        ReadDisplayGrids(store, "s", grids);
        EXPECT_EQ(grids.count, c.count);
        // With no grid read, layer 0 is not compared at all.
        if (c.count > 0) {
            EXPECT_EQ(grids.layers[0].patternWidth, c.firstPatternWidth);
            EXPECT_EQ(grids.layers[0].patternHeight, c.firstPatternHeight);
            // The cell vector always holds exactly width times height cells.
            EXPECT_EQ(grids.layers[0].patternCells.size(),
                      size_t(c.firstPatternWidth) * size_t(c.firstPatternHeight));
        }
    }
    // The hex rows fill the cells; bad or missing digits leave 0.
    MapStore store;
    // "0a" reads as 10 and "FF" as 255, so hex digits are accepted in either case. "zz" is not hex
    // and gives 0, and the missing second row leaves its three cells at 0.
    store.values = {{"s/drawgrid.gridCount", "1"},
                    {p + "0.mode", "1"},
                    {p + "0.patternWidth", "3"},
                    {p + "0.patternHeight", "2"},
                    {p + "0.pattern-0", "0aFFzz"}};
    TDisplayGrids grids;
    ReadDisplayGrids(store, "s", grids);
    EXPECT_EQ(grids.layers[0].patternCells, (std::vector<uint8_t>{10, 255, 0, 0, 0, 0}));
}

} // namespace
} // namespace quillet
